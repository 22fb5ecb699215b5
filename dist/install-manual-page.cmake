# Installs a manual page made at build time, gzip-compressed as Debian keeps manual pages,
# with @DATADIR@ replaced by the data folder under the prefix installed to: a page then
# names the folders of its own installation (/usr/share for the Debian package). Run by
# `cmake --install` with PAGE (the page made), STAGE (a scratch folder), DATADIR and
# MANDIR (relative to the prefix) set.
cmake_policy(VERSION 3.25)  # @VAR@ in quoted texts stays as it is
file(READ "${PAGE}" page)
string(REPLACE "@DATADIR@" "${CMAKE_INSTALL_PREFIX}/${DATADIR}" page "${page}")
get_filename_component(name "${PAGE}" NAME)
file(MAKE_DIRECTORY "${STAGE}")
file(WRITE "${STAGE}/${name}" "${page}")
execute_process(COMMAND gzip -9nf "${STAGE}/${name}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${STAGE}/${name}")
endif()
file(INSTALL "${STAGE}/${name}.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${MANDIR}/man1"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
