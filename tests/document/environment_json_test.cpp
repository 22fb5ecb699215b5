/*
 * Tests the JSON form of an environment: EnvironmentToJson writes it, EnvironmentFromJson reads
 * it, and EnvironmentJsonSize, EnvironmentFileSize and CheckEnvironmentFileSizes predict the size
 * of each form. The two forms must carry the same content, so importing an export gives the same
 * .kvx bytes and exporting an import gives the same JSON. Import checks the type, range and count
 * of each field and names a failing field by its path, leaving the target unchanged. Reading a
 * .kvx file is tied to the JSON limit, since a file whose JSON twin would exceed
 * kMaxInputFileBytes is refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/file_io.h"
#include "document/environment.h"
#include "document/environment_file.h"
#include "document/environment_json.h"

namespace kelvor {
namespace {

// Imports JSON, reports a failed import as a test failure with its error text, and returns the
// result either way.
Environment FromJson(const std::string& json) {
  Environment env;
  std::string error;
  EXPECT_TRUE(EnvironmentFromJson(json, env, error)) << error;
  return env;
}

TEST(EnvironmentJson, MissingFieldsTakeTheirInitialValues) {
  EXPECT_EQ(FromJson("{}"), Environment{});
  // Fields may be left out at any depth: the single row given takes Number for its unstated
  // argument types.
  const Environment env = FromJson(R"({"name": "q", "maxDepth": 6, "targetRows": [{"target": "1"}]})");
  EXPECT_EQ(env.name, "q");
  EXPECT_EQ(env.maxDepth, 6);
  EXPECT_EQ(env.minDepth, 2);
  ASSERT_EQ(env.targetRows.size(), 1u);
  EXPECT_EQ(env.targetRows[0].target, "1");
  EXPECT_EQ(env.targetRows[0].argTypes[3], DataType::Number);
}

TEST(EnvironmentJson, ExportUsesTheModelsNamesAndShapes) {
  Environment env;
  using enum DataType;
  env.targetRows.push_back({{"1", " ", " ", " ", " ", " "}, "2", {Number, Number, Number, Number, Number, Boolean}, String});
  env.attributes.push_back({"x", "Number", true, false});
  env.userFunctions.push_back({"f", "Number", true, "&f := &a;", {{"a", "Number"}}});
  env.selectedBuiltins[0] = "Function +";
  env.selectedBuiltins[1] = "Function -";
  env.selectedBuiltinCount = 1;
  const std::string json = EnvironmentToJson(env);
  // Export writes type codes as numbers (Number 0, Boolean 1, String 2) and the six args as a
  // list, in the order args, target, argTypes, targetType.
  EXPECT_NE(json.find(R"({"args": ["1", " ", " ", " ", " ", " "], "target": "2", "argTypes": [0, 0, 0, 0, 0, 1], "targetType": 2})"),
            std::string::npos) << json;
  EXPECT_NE(json.find(R"({"name": "x", "type": "Number", "persistent": true, "available": false})"),
            std::string::npos);
  EXPECT_NE(json.find(R"("returnType": "Number",)"), std::string::npos);
  EXPECT_NE(json.find(R"({"name": "a", "type": "Number"})"), std::string::npos);
  // selectedBuiltins lists only the first selectedBuiltinCount names, while selectedBuiltinSlots
  // lists every slot, with empty ones as "".
  EXPECT_NE(json.find(R"("selectedBuiltins": ["Function +"],)"), std::string::npos);
  EXPECT_NE(json.find(R"("selectedBuiltinSlots": ["Function +", "Function -", "", )"), std::string::npos);
  // The exported text ends with a newline.
  EXPECT_EQ(json.rfind("\n"), json.size() - 1);
}

TEST(EnvironmentJson, RoundTripsAreExact) {
  Environment env;
  // The explicit length of 15 keeps exactly these bytes: a control byte, DEL and three bytes above
  // 0x7F.
  env.name = std::string("bytes \x01\x7F\x80\xE9\xFF end", 15);
  env.description = "one\r\ntwo\r\n";
  env.mutationRatePercent = 0.1;
  // Negative zero, minus infinity, NaN, a tiny value and both int32 extremes check that numbers
  // pass through export without change.
  env.fitnessThreshold = -0.0;
  env.numericRangeLow = -std::numeric_limits<double>::infinity();
  env.numericRangeHigh = std::numeric_limits<double>::quiet_NaN();
  env.overselectionTopPercent = 1e-300;
  env.maxEvaluations = std::numeric_limits<int32_t>::min();
  env.populationSize = std::numeric_limits<int32_t>::max();
  using enum DataType;
  env.targetRows.push_back(
      {{"a", "b", "c", "d", "e", "f"}, "t", {Number, Boolean, String, DataTypeOfCode(0xFFFF), Number, Number},
       DataTypeOfCode(7)});
  env.userFunctions.push_back({"f", "Void", false, "", {}});
  // A slot beyond a count of 0 must survive too, carried by selectedBuiltinSlots.
  env.selectedBuiltins[99] = "left over";
  env.selectedBuiltinCount = 0;

  const std::string bytes = WriteEnvironment(env);
  const std::string json = EnvironmentToJson(env);
  Environment back;
  std::string error;
  ASSERT_TRUE(EnvironmentFromJson(json, back, error)) << error;
  EXPECT_EQ(WriteEnvironment(back), bytes);  // import of an export: same bytes
  EXPECT_EQ(EnvironmentToJson(back), json);  // export of an import: same JSON
  // JSON has no NaN number, so NaN is written as a text holding its 64-bit pattern in hex.
  EXPECT_NE(json.find(R"("numericRangeHigh": "0x7FF8000000000000")"), std::string::npos) << json;
  EXPECT_NE(json.find("\\u0001\x7F\xC2\x80\xC3\xA9\xC3\xBF end"), std::string::npos) << json;
}

TEST(EnvironmentJson, SelectedNamesWinOverTheSlots) {
  const Environment env = FromJson(
      R"({"selectedBuiltins": ["Function *"], "selectedBuiltinSlots": ["Function +", "Function -"]})");
  // Slots are filled from selectedBuiltinSlots first; then the names overwrite the leading slots
  // and set the count. Here "Function *" replaces "Function +" in slot 0, slot 1 keeps "Function
  // -", and the rest stay empty.
  EXPECT_EQ(env.selectedBuiltinCount, 1);
  EXPECT_EQ(env.selectedBuiltins[0], "Function *");
  EXPECT_EQ(env.selectedBuiltins[1], "Function -");
  EXPECT_EQ(env.selectedBuiltins[2], "");
}

TEST(EnvironmentJson, BadInputNamesTheField) {
  struct Case {
    std::string json;
    std::string reason;
  };
  // Builds a list of 101 attribute objects, one more than the limit of 100.
  const std::string tooMany = [] {
    std::string list = "[";
    for (int i = 0; i < 101; ++i) list += std::string(i ? "," : "") + R"({"name": "a"})";
    return list + "]";
  }();
  // Whole numbers must fit 32 bits, so 3000000000 fails, and type codes must fit 16 bits. Args and
  // parameters hold at most six entries. Unknown fields, such as the misspelt populatonSize, are
  // refused. Texts may hold only characters up to U+00FF, since each maps to one byte.
  const std::vector<Case> cases = {
      {R"({"name": 3})", R"(field "name": expected a text)"},
      {R"({"populationSize": "300"})", R"(field "populationSize": expected a whole number)"},
      {R"({"populationSize": 2.5})", R"(field "populationSize": expected a whole number)"},
      {R"({"populationSize": 3000000000})", R"(field "populationSize": expected a whole number)"},
      {R"({"mutationRatePercent": "five"})", R"(field "mutationRatePercent": expected a number)"},
      {R"({"useArguments": 1})", R"(field "useArguments": expected true or false)"},
      {R"({"targetRows": {}})", R"(field "targetRows": expected a list)"},
      {R"({"targetRows": [{"argTypes": [0, -1]}]})", R"(field "targetRows[0].argTypes[1]": expected a whole number from 0 to 65535)"},
      {R"({"targetRows": [{"args": ["1","2","3","4","5","6","7"]}]})", R"(field "targetRows[0].args": holds 7 entries)"},
      {R"({"targetRows": [3]})", R"(field "targetRows[0]": expected an object)"},
      {R"({"userFunctions": [{"parameters": [{},{},{},{},{},{},{}]}]})", R"(field "userFunctions[0].parameters": holds 7 entries, more than the limit of 6)"},
      {R"({"userFunctions": [{"parameters": [{"type": false}]}]})", R"(field "userFunctions[0].parameters[0].type": expected a text)"},
      {R"({"attributes": )" + tooMany + "}", R"(field "attributes": holds 101 entries)"},
      {R"({"attributes": [{"name": "a", "colour": "red"}]})", R"(field "attributes[0].colour": unknown field)"},
      {R"({"populatonSize": 3})", R"(field "populatonSize": unknown field)"},
      {R"({"name": "\u0100"})", R"(field "name": holds a character above U+00FF)"},
      {R"([])", R"x(field "(top level)": expected an object)x"},
      {R"({"name": )", "not valid JSON"},
      {"", "not valid JSON"},
  };
  for (const Case& c : cases) {
    Environment env;
    env.name = "untouched";
    std::string error;
    EXPECT_FALSE(EnvironmentFromJson(c.json, env, error)) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " -> " << error;
    // A failed import leaves the target untouched in every case.
    EXPECT_EQ(env.name, "untouched");
  }
}

// Export and import give each other back for every environment Kelvor reads: an
// environment is taken only when both its forms fit the 64 MiB that Kelvor reads from one
// file, and the sizes it checks are those of the files it writes.
TEST(EnvironmentJson, BothFormsOfAnEnvironmentFitWhatKelvorReads) {
  Environment env;
  env.name = std::string("\x01\"\\\b\f\n\r\t\x1f\x7f\x80\xff", 12);
  env.description = "one\r\ntwo";
  env.mutationRatePercent = 0.1;
  env.numericRangeHigh = std::numeric_limits<double>::quiet_NaN();
  using enum DataType;
  env.targetRows.push_back({{"1", "\x02", " ", " ", " ", " "}, "2", {Number, Number, Number, Number, Number, Boolean}, String});
  env.targetRows.emplace_back();
  env.attributes.push_back({"x", "Number", true, false});
  env.userFunctions.push_back({"f", "Number", true, "&f := &a;", {{"a", "Number"}}});
  env.userFunctions.push_back({"g", "Void", false, "", {}});
  env.selectedBuiltins[0] = "Function +";
  env.selectedBuiltinCount = 1;
  for (const Environment& e : {Environment{}, env}) {
    // Each predicted size must equal the length of the real output, for both a default and a
    // populated environment, control characters and NaN included.
    EXPECT_EQ(EnvironmentJsonSize(e), EnvironmentToJson(e).size());
    EXPECT_EQ(EnvironmentFileSize(e), WriteEnvironment(e).size());
  }


  // A description of control characters, six bytes each in JSON: a .kvx file whose twin
  // just fits is read, one a byte longer is refused (before, its twin was written and
  // could not be imported).
  const size_t fixed = EnvironmentJsonSize(Environment{});
  for (const bool over : {false, true}) {
    Environment large;
    large.description.assign((kMaxInputFileBytes - fixed) / 6 + (over ? 1 : 0), '\x01');
    const std::string bytes = WriteEnvironment(large);
    Environment read;
    std::string error;
    EXPECT_EQ(ReadEnvironment(bytes, read, error), !over);
    if (over) EXPECT_EQ(error, "its JSON twin would be larger than 64 MiB, the most Kelvor reads from one file");
    else EXPECT_LE(EnvironmentJsonSize(read), kMaxInputFileBytes);
  }

  // Fitness cases left out of a JSON file ("{}") take 21 bytes each in the .kvx file, so
  // a small JSON file may make one too large to read (shown against a limit of 1 MiB).
  constexpr size_t kMiB = size_t{1} << 20;
  Environment rows;
  // This many rows alone fill nearly the whole MiB (at 21 bytes a row, 49932 rows take 1048572
  // bytes), so the fixed fields push the file over.
  rows.targetRows.resize(kMiB / kMinTargetRowFileBytes);
  std::string reason;
  // The limit is passed as the last argument, so the check can be shown without building a 64 MiB
  // environment.
  EXPECT_FALSE(CheckEnvironmentFileSizes(rows, reason, kMiB));
  EXPECT_EQ(reason, "its .kvx file would be larger than 1 MiB, the most Kelvor reads from one file");
  // With 1000 rows, about 21000 bytes, the file fits easily.
  rows.targetRows.resize(1000);
  EXPECT_TRUE(CheckEnvironmentFileSizes(rows, reason, kMiB)) << reason;
}

}  // namespace
}  // namespace kelvor
