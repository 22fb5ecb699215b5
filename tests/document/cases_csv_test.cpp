/*
 * Exercises reading fitness cases from CSV text and writing them back. ReadCasesCsv turns bytes
 * into a CsvCases of rows, each with its arguments, target and per-column DataType. It decides
 * whether the first line is a header and can take column types parsed by ParseCsvColumnTypes; when
 * it refuses, the error names the row and column. WriteCasesCsv writes an Environment's cases, and
 * ReplaceCases puts read cases into an Environment, so writing, reading and replacing must give
 * back the same Environment.
 */
#include "document/cases_csv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/environment_file.h"

namespace kelvor {
namespace {

// One expected row, holding only the used arguments, since every read row carries kMaxArguments
// slots.
struct Expected {
  std::vector<std::string> args;  // the first argumentCount arguments
  std::string target;
};

// Copies the first argumentCount arguments of each row with its target, so rows compare without
// their padding slots.
std::vector<Expected> Texts(const CsvCases& cases) {
  std::vector<Expected> out;
  for (const TargetRow& row : cases.rows) {
    Expected e;
    for (int k = 0; k < cases.argumentCount; ++k) e.args.push_back(row.args[static_cast<size_t>(k)]);
    e.target = row.target;
    out.push_back(e);
  }
  return out;
}

// Compares row by row once the counts match, naming the row index in any failure.
void ExpectRows(const CsvCases& cases, const std::vector<Expected>& expected) {
  const std::vector<Expected> got = Texts(cases);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t r = 0; r < got.size(); ++r) {
    EXPECT_EQ(got[r].args, expected[r].args) << "row " << r;
    EXPECT_EQ(got[r].target, expected[r].target) << "row " << r;
  }
}

// What RFC 4180 allows, and what files in the wild add to it.
TEST(CasesCsv, ReadsQuotedFieldsLineBreaksAndAByteOrderMark) {
  // A line of words above lines of numbers is a header, as is a line naming Target, while a file
  // of words throughout has none. A Target column is taken as the target wherever it stands, the
  // other columns become arguments in their order, blanks around a field are kept, and UTF-8 text
  // comes out as single Latin-1 bytes.
  const struct {
    const char* name;
    std::string bytes;
    bool header;
    std::vector<Expected> rows;
  } cases[] = {
      {"LF, header", "x,y\n1,2\n3,4\n", true, {{{"1"}, "2"}, {{"3"}, "4"}}},
      {"CR LF, no header, no final break", "1,2\r\n3,4", false, {{{"1"}, "2"}, {{"3"}, "4"}}},
      {"BOM and empty lines", "\xEF\xBB\xBF" "Arg1,Arg2,Target\r\n\r\n1,2,3\n\n\n4,5,6\n\n", true,
       {{{"1", "2"}, "3"}, {{"4", "5"}, "6"}}},
      {"quoted comma, quote and line breaks", "Arg1,Target\n\"x,1\",\"say \"\"hi\"\"\"\n\"two\r\nlines\",\"one\nmore\"\n", true,
       {{{"x,1"}, "say \"hi\""}, {{"two\r\nlines"}, "one\nmore"}}},
      {"blanks are part of a field", " 1 , a b \n2,c\n", false, {{{" 1 "}, " a b "}, {{"2"}, "c"}}},
      {"target named in the middle", "Target,x1,x2\n10,1,2\n20,3,4\n", true, {{{"1", "2"}, "10"}, {{"3", "4"}, "20"}}},
      {"header told by its numbers below", "width,height,area\n2,3,6\n4,5,20\n", true,
       {{{"2", "3"}, "6"}, {{"4", "5"}, "20"}}},
      {"words everywhere: no header", "red,apple\ngreen,pear\n", false, {{{"red"}, "apple"}, {{"green"}, "pear"}}},
      {"Latin-1 from UTF-8", "caf\xC3\xA9,\xC3\xBF\n", false, {{{"caf\xE9"}, "\xFF"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto read = ReadCasesCsv(c.bytes, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->header, c.header);
    ExpectRows(*read, c.rows);
    for (const TargetRow& row : read->rows) {
      // Slots beyond the argument count hold a single space in every read row.
      for (size_t k = static_cast<size_t>(read->argumentCount); k < kMaxArguments; ++k) EXPECT_EQ(row.args[k], " ");
    }
  }
}

TEST(CasesCsv, DetectsTheColumnTypesOrTakesTheGivenOnes) {
  std::string error;
  // Types are detected per column over all rows: 7 under name stays a String because a sits above
  // it, -3e2 reads as a Number, and true with FALSE makes a Boolean column.
  const auto read = ReadCasesCsv("x,flag,name,Target\n1.5,true,a,-2\n-3e2,FALSE,7,0.25\n", error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->argumentCount, 3);
  for (const TargetRow& row : read->rows) {
    EXPECT_EQ(row.argTypes[0], DataType::Number);
    EXPECT_EQ(row.argTypes[1], DataType::Boolean);
    EXPECT_EQ(row.argTypes[2], DataType::String);
    EXPECT_EQ(row.targetType, DataType::Number);
  }
  // The language reads truths in capitals.
  EXPECT_EQ(read->rows[0].args[1], "TRUE");

  const auto types = ParseCsvColumnTypes("S,string,n,B");
  ASSERT_TRUE(types);
  const auto given = ReadCasesCsv("1,2,3,yes\n4,5,6,no\n", error, &*types);
  ASSERT_TRUE(given) << error;
  EXPECT_EQ(given->rows[1].args[0], "4");
  EXPECT_EQ(given->rows[1].argTypes[0], DataType::String);
  EXPECT_EQ(given->rows[1].argTypes[1], DataType::String);
  EXPECT_EQ(given->rows[1].argTypes[2], DataType::Number);
  EXPECT_EQ(given->rows[1].targetType, DataType::Boolean);
  // The truth no in a Boolean column comes back in capitals.
  EXPECT_EQ(given->rows[1].target, "NO");

  // An unknown type, an empty list and an empty entry after a comma are each refused.
  EXPECT_FALSE(ParseCsvColumnTypes("N,X"));
  EXPECT_FALSE(ParseCsvColumnTypes(""));
  EXPECT_FALSE(ParseCsvColumnTypes("N,"));
}

// Every refusal names the line of the file where the record begins and the column.
TEST(CasesCsv, RefusesWithTheRowAndColumn) {
  const struct {
    const char* name;
    std::string bytes;
    const char* types;
    std::string error;
  } cases[] = {
      {"empty", "", nullptr, "the file holds no fitness cases: it is empty"},
      {"only empty lines", "\r\n\n\r\n", nullptr, "the file holds no fitness cases: it is empty"},
      {"one column", "x\n1\n", nullptr,
       "row 1, column 1: a fitness case needs at least one argument and a target, but this row has one column"},
      {"seven arguments", "1,2,3,4,5,6,7,8\n", nullptr,
       "row 1, column 8: a fitness case has at most 6 arguments and a target, but this row has more than 7 columns"},
      {"ragged, short", "a,b,c\n1,2,3\n\n4,5\n", nullptr, "row 4, column 3: this row has 2 columns where the first row has 3"},
      {"ragged, long", "1,2\n3,4,5\n", nullptr, "row 2, column 3: this row has 3 columns where the first row has 2"},
      {"beyond Latin-1", "x,y\n1,a\n2,\xE2\x82\xAC\n", nullptr,
       "row 3, column 2: the character U+20AC is not a Latin-1 character, and fitness cases hold only those"},
      {"not UTF-8", "1,\xE9t\xE9\n", nullptr, "row 1, column 2: the text is not UTF-8 (byte 233)"},
      {"not a number where a number was asked", "x,y\n1,2\n\"a\nb\",3\nc,4\n", "N,N",
       "row 3, column 1: 'a\nb' is not a number, and the column's values are numbers"},
      {"an empty number", "1,2\n,3\n", "N,N", "row 2, column 1: the field is empty, and the column's values are numbers"},
      {"not a truth", "1,TRUE\n2,maybe\n", "N,B",
       "row 2, column 2: 'maybe' is neither TRUE nor FALSE, and the column's values are truths"},
      {"types for another count", "1,2\n", "N,N,N", "the file has 2 columns, but 3 types were given"},
      {"unclosed quote", "x,y\n1,2\n3,\"4\n5,6\n", nullptr,
       "row 3, column 2: the quoted field is not closed: the file ends before its closing quote"},
      {"quote inside an unquoted field", "1,2\n3,a\"b\n", nullptr,
       "row 2, column 2: a quote stands where it cannot: a quoted field begins and ends with a quote (after a comma "
       "or at the start of a line, and before a comma or the end of the line), and a quote inside it is doubled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<CsvColumnTypes> types;
    // Types are parsed only where a case gives them; a null pointer lets ReadCasesCsv detect them.
    if (c.types != nullptr) types = ParseCsvColumnTypes(c.types);
    std::string error;
    EXPECT_FALSE(ReadCasesCsv(c.bytes, error, types ? &*types : nullptr));
    EXPECT_EQ(error, c.error);
  }
}

// Export, then import into the environment: the .kvx holds the same bytes.
TEST(CasesCsv, ExportThenImportGivesTheSameFileByteForByte) {
  // Five shipped examples and one built environment each go out as CSV, come back in, and go
  // through ReplaceCases into a copy; the copy must serialize to the same .kvx bytes and write the
  // same CSV again.
  std::vector<Environment> environments;
  for (const char* name : {"quartic", "multiplexer", "factorial", "sextic", "noisy-plane"}) {
    Environment env;
    std::string error;
    const std::string path = std::string(KELVOR_SOURCE_DIR) + "/examples/" + name + ".kvx";
    ASSERT_TRUE(LoadEnvironmentFile(path, env, error)) << name << ": " << error;
    ASSERT_FALSE(env.targetRows.empty()) << name;
    environments.push_back(env);
  }
  // Texts that need quoting, Latin-1 beyond ASCII, blanks kept, and truths.
  Environment texts;
  // All three columns are typed String, and because the .kvx bytes must match after reading back,
  // type detection must also find String for each column.
  texts.argumentCount = 2;
  for (const auto& [a, b, t] : std::vector<std::array<std::string, 3>>{
           {"a,b", "say \"x\"", "two\r\nlines"}, {" padded ", "caf\xE9", "\xFF"}, {"", "lone\rCR", "x"}}) {
    TargetRow row;
    // Unused argument slots hold one space, as ReadCasesCsv leaves them, so the copy compares
    // equal.
    row.args.fill(" ");
    row.args[0] = a;
    row.args[1] = b;
    row.target = t;
    row.argTypes[0] = row.argTypes[1] = DataType::String;
    row.targetType = DataType::String;
    texts.targetRows.push_back(row);
  }
  environments.push_back(texts);

  for (const Environment& env : environments) {
    // The first case's target tells the environments apart in a failure; each of them has at least
    // one case.
    SCOPED_TRACE(env.targetRows[0].target);
    const std::string csv = WriteCasesCsv(env);
    std::string error;
    const auto read = ReadCasesCsv(csv, error);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(read->header);
    Environment again = env;
    ASSERT_TRUE(ReplaceCases(again, *read, error)) << error;
    EXPECT_EQ(WriteEnvironment(again), WriteEnvironment(env));
    EXPECT_EQ(WriteCasesCsv(again), csv);
  }
}

// ReplaceCases takes the file's argument count into an environment that has no cases. When cases
// exist it refuses a different count and keeps the rows it had.
TEST(CasesCsv, TheArgumentCountFollowsTheFileOnlyWhileThereAreNoCases) {
  std::string error;
  const auto two = ReadCasesCsv("a,b,Target\n1,2,3\n", error);
  ASSERT_TRUE(two) << error;
  Environment empty;
  EXPECT_TRUE(ReplaceCases(empty, *two, error)) << error;
  EXPECT_EQ(empty.argumentCount, 2);
  ASSERT_EQ(empty.targetRows.size(), 1u);

  Environment one;
  one.argumentCount = 1;
  one.targetRows.resize(1);
  EXPECT_FALSE(ReplaceCases(one, *two, error));
  EXPECT_EQ(error,
            "the file's fitness cases have 2 arguments and the environment's have 1; the number of arguments changes "
            "only while there are no fitness cases");
  EXPECT_EQ(one.targetRows.size(), 1u);
}

// Only argumentCount arguments are written, under an Arg1, Arg2, Target header, with CR LF line
// ends; only the field holding a comma is quoted, and the Latin-1 byte of é is written as its two
// UTF-8 bytes.
TEST(CasesCsv, WritesAHeaderAndQuotesOnlyWhereNeeded) {
  Environment env;
  env.argumentCount = 2;
  TargetRow row;
  row.args = {"1", "x,y", " ", " ", " ", " "};
  row.target = "caf\xE9";
  env.targetRows.push_back(row);
  EXPECT_EQ(WriteCasesCsv(env), "Arg1,Arg2,Target\r\n1,\"x,y\",caf\xC3\xA9\r\n");
}

}  // namespace
}  // namespace kelvor
