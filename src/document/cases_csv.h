// Fitness cases from a CSV file and back (RFC 4180: quoted fields with commas, quotes
// and line breaks inside, CR LF or LF, an optional UTF-8 byte order mark). Files are
// UTF-8; the cases hold Latin-1 bytes, so a character beyond Latin-1 is refused.
//
// Reading. Empty lines are skipped. The first row is a header when a field names an
// argument or the target ("Arg1", "Argument 2", "Target", in any case), or when none
// of its fields is a number while some column below it holds only numbers (or only
// TRUE and FALSE) where the first row has a name. The column named Target is the
// target; without one, the last column. Every other column is an argument, in the
// file's order: 1 to kMaxArguments of them, and every row has as many fields as the
// first. Each column is typed Number when all its values are numbers, Boolean when all
// are TRUE or FALSE (in any case), String otherwise, unless the caller gives the types.
// Texts are kept as written, except that a Boolean column's truth texts in other than
// capitals ("true", "no") are written in capitals, which is how the language reads them.
//
// Places. A refusal names the row as the line of the file where the record begins
// (counting every line, empty ones and the header too; a record whose quoted field
// spans lines is named by its first line), and the column from 1, left to right.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/environment.h"

namespace kelvor {

struct CsvCases {
  int argumentCount = 1;
  // Each case with its arguments past argumentCount " " and those arguments typed
  // Number, as the Targets page makes a new case.
  std::vector<TargetRow> rows;
  bool header = false;  // the first row was taken as a header
};

// The types of a file's columns as given by a user, left to right in the file.
using CsvColumnTypes = std::vector<DataType>;

// Reads the fitness cases of a CSV file's bytes. Nothing, with the reason (and its
// place: "row 4, column 2: ...") in error, when the file cannot give fitness cases.
// types, when given, holds one type per column of the file instead of the detected ones.
std::optional<CsvCases> ReadCasesCsv(std::string_view bytes, std::string& error,
                                     const CsvColumnTypes* types = nullptr);

// The fitness cases of environment as a CSV file: a header row "Arg1,…,ArgN,Target"
// for the argument count (1 to kMaxArguments; a count outside shows as the nearest),
// then one row per case, texts in UTF-8, lines ending in CR LF, a field quoted only
// when it holds a comma, a quote or a line break. ReadCasesCsv of it gives the same
// rows back when their columns read as the same types.
std::string WriteCasesCsv(const Environment& environment);

// Puts the file's cases in place of environment's. The number of arguments follows the
// file while environment has no fitness cases; while it has some, a file with another
// number is refused (as the Targets page refuses to change the number then), with the
// reason in error.
bool ReplaceCases(Environment& environment, CsvCases cases, std::string& error);

// "N,B,S" (or the names Number, Boolean, String, in any case) as column types; nothing
// when a word names no type.
std::optional<CsvColumnTypes> ParseCsvColumnTypes(std::string_view text);

}  // namespace kelvor
