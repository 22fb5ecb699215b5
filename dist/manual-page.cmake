# Makes a manual page from a program's --help and --version with help2man, at build time:
#   cmake -DHELP2MAN=... -DPROGRAM=... -DINCLUDE=FILE.h2m -DSOURCE=TEXT -DEPOCH=SECONDS
#         -DOUTPUT=PAGE [-DKELVOR_CLI=PATH] -P manual-page.cmake
# The page's date is EPOCH's (the release's), so that a rebuild gives the same page. A
# subsection heading loses the colon that marks it in the help text.
cmake_minimum_required(VERSION 3.25)
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
if(DEFINED KELVOR_CLI)
  set(ENV{KELVOR_CLI} "${KELVOR_CLI}")
endif()
execute_process(
  COMMAND "${HELP2MAN}" --no-info "--include=${INCLUDE}" "--source=${SOURCE}" "--output=${OUTPUT}.new" "${PROGRAM}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man could not describe ${PROGRAM}")
endif()
file(READ "${OUTPUT}.new" page)
string(REGEX REPLACE "(\n\\.SS \"[^\"\n]*):\"" "\\1\"" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
file(REMOVE "${OUTPUT}.new")
