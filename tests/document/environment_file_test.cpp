/*
 * Tests the .kvx environment format: the bytes WriteEnvironment produces, the rules
 * ReadEnvironment follows when decoding, and the file wrappers SaveEnvironmentFile and
 * LoadEnvironmentFile. A stream is a run of little-endian 16-bit tags, each followed by a payload
 * whose shape the tag fixes, and it ends at tag 0. Streams built by hand with Bytes probe one
 * reader rule at a time, while RichEnvironment gives a fully populated value for round trips and
 * truncation sweeps. Each failing read is checked to give an error text and to leave the target
 * environment unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "document/environment.h"
#include "document/environment_file.h"

namespace kelvor {
namespace {

// Builds .kvx streams by hand.
class Bytes {
 public:
  // Tags use the same 16-bit little-endian encoding as type codes and flags.
  Bytes& Tag(uint16_t tag) { return U16(tag); }
  // Low byte first, so 0x0102 becomes the bytes 02 01.
  Bytes& U16(uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
    return *this;
  }
  // Casting to unsigned keeps the shifts from sign-extending, so -1 becomes FF FF FF FF.
  Bytes& Int(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int s = 0; s < 32; s += 8) out += static_cast<char>((u >> s) & 0xFF);
    return *this;
  }
  // Writes only the one-byte length form, which the reader takes for lengths 0 to 254; the longer
  // forms are shown in TextLengthPrefixes.
  Bytes& Text(std::string_view text) {  // short texts only
    out += static_cast<char>(text.size());
    out += text;
    return *this;
  }
  // Appends bytes as given, for escaped length prefixes, whole records or deliberate garbage that
  // the other helpers cannot express.
  Bytes& Raw(std::string_view raw) {
    out += raw;
    return *this;
  }
  // The stream built so far, taken by callers after the last chained call.
  std::string out;
};

// An environment with something in every list, the way the pages leave it.
Environment RichEnvironment() {
  Environment env;
  env.name = "Rich";
  env.description = "line one\r\nline two \xE9\xFF";
  env.mutationRatePercent = 2.5;
  env.populationSize = 300;
  env.fitnessThreshold = 0.99;
  env.generationStrategy = GenerationStrategy::HalfAndHalf;
  env.minDepth = 3;
  env.maxDepth = 7;
  env.argumentCount = 2;
  for (int i = 0; i < 3; ++i) {
    TargetRow row;
    row.args = {std::to_string(i), "x", " ", " ", " ", " "};
    row.target = std::to_string(i * i);
    row.argTypes = {DataType::Number, DataType::String, DataType::Number, DataType::Number, DataType::Number,
                    DataType::Number};
    row.targetType = DataType::Boolean;
    env.targetRows.push_back(row);
  }
  env.attributes.push_back({"Result", "Number", false, true});
  env.attributes.push_back({"Count", "Number", true, false});
  env.userFunctions.push_back(
      {"Area", "Number", true, "&Area := &Height * &Width;", {{"Height", "Number"}, {"Width", "Number"}}});
  env.userFunctions.push_back({"Nothing", "Void", false, "", {}});
  env.selectedBuiltins[0] = "Function +";
  env.selectedBuiltins[1] = "Statement If";
  env.selectedBuiltins[2] = "Function sin";  // deselected earlier: lingers beyond the count
  env.selectedBuiltinCount = 2;
  env.baseProgram = "&Result := RPB();";
  env.rawFitnessFormula = "abs(&Target - &Result)";
  env.standardizedFitnessFormula = "&Raw";
  env.randomNumericConstants = true;
  env.numericRangeLow = -1;
  env.numericRangeHigh = 1;
  return env;
}

// Decodes with ReadEnvironment and reports a failed read as a test failure that shows its error
// text, yet still returns the environment so the caller's comparisons run.
Environment Read(const std::string& bytes) {
  Environment env;
  std::string error;
  EXPECT_TRUE(ReadEnvironment(bytes, env, error)) << error;
  return env;
}

TEST(EnvironmentFile, NewEnvironmentIs313BytesInWriterTagOrder) {
  const std::string bytes = WriteEnvironment(Environment{});
  // 313 bytes = 39 tags at 2 bytes (78) + five empty texts (5) + five doubles (40) + five flags
  // (10) + nineteen ints (76) + tag 24's count and 100 one-byte empty slots (104).
  ASSERT_EQ(bytes.size(), 313u);
  // Walk the stream with the payload size of each tag of a new environment.
  auto payload = [](int tag) -> size_t {
    switch (tag) {
      case 1: case 2: case 21: case 22: case 23: return 1;          // empty text
      case 3: case 9: case 14: case 30: case 31: return 8;          // double
      case 27: case 28: case 32: case 33: case 38: return 2;        // flag
      case 18: case 19: case 26: return 0;                          // empty list
      case 24: return 4 + 100;                                      // count + 100 empty texts
      default: return 4;                                            // int
    }
  };
  std::vector<int> tags;
  size_t at = 0;
  for (;;) {
    ASSERT_LE(at + 2, bytes.size());
    // Rebuilds the little-endian tag; the uint8_t casts keep a byte above 0x7F from turning
    // negative.
    const int tag = static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
    tags.push_back(tag);
    at += 2;
    // Tag 0 has no payload and ends the stream, so the walk stops right after it.
    if (tag == 0) break;
    at += payload(tag);
  }
  // Ending exactly at the stream's end shows that no bytes follow tag 0 and that each payload size
  // above is right.
  EXPECT_EQ(at, bytes.size());
  // Tags mostly ascend, but the writer emits 12 before 11, 24 before 21, and each list count
  // before its records (17 before 18, 20 before 19, 25 before 26). The reader needs the count
  // first because it reads as many records as the count in force.
  const std::vector<int> order = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 11, 13,
                                  14, 15, 16, 17, 18, 20, 19, 24, 21, 22, 23, 25, 26,
                                  27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 0};
  EXPECT_EQ(tags, order);
  // Every initial value reads back.
  EXPECT_EQ(Read(bytes), Environment{});
}

TEST(EnvironmentFile, InitialValues) {
  const Environment env;
  EXPECT_EQ(env.generationStrategy, GenerationStrategy::Grow);
  EXPECT_EQ(env.selectionStrategy, SelectionStrategy::Fitness);
  EXPECT_EQ(env.overselectionTopPercent, 20.0);
  EXPECT_EQ(env.minDepth, 2);
  EXPECT_EQ(env.maxDepth, 2);
  EXPECT_EQ(env.argumentCount, 1);
  EXPECT_TRUE(env.useArguments);
  EXPECT_TRUE(env.selectableAttributes);
  EXPECT_FALSE(env.randomNumericConstants);
  EXPECT_EQ(env.populationSize, 0);
  EXPECT_EQ(env.selectedBuiltinCount, 0);
  EXPECT_TRUE(env.targetRows.empty());
}

TEST(EnvironmentFile, TextLengthPrefixes) {
  struct Case {
    size_t length;
    std::string prefix;
  };
  // Lengths 0 to 254 take one byte. From 255 to 65533 the length is 0xFF followed by a 16-bit
  // value, so 300 = 0x012C gives FF 2C 01. From 65534 on it is FF FF FF followed by a 32-bit
  // value, so 70000 = 0x00011170 gives 70 11 01 00. The 16-bit value FFFF thus announces the
  // 32-bit form, and FFFE is refused as 16-bit text.
  const std::vector<Case> cases = {
      {0, std::string("\x00", 1)},
      {254, "\xFE"},
      {255, std::string("\xFF\xFF\x00", 3)},
      {300, "\xFF\x2C\x01"},
      {65533, "\xFF\xFD\xFF"},
      {65534, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
      {70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7)},
  };
  for (const Case& c : cases) {
    Environment env;
    env.baseProgram.assign(c.length, 'x');
    const std::string bytes = WriteEnvironment(env);
    // Tag 21 follows the 100 selected-built-in slots.
    const std::string tag21 = std::string("\x15\x00", 2) + c.prefix;
    // In a default stream, tag 24 starts at offset 118; its count and 100 empty slots end at 224,
    // where tag 21 sits. Searching from 200 skips the earlier fields.
    const size_t at = bytes.find(tag21, 200);
    ASSERT_NE(at, std::string::npos) << c.length;
    EXPECT_EQ(bytes.substr(at + tag21.size(), c.length), env.baseProgram);
    // The empty text's one prefix byte gives way to the new prefix plus the text. For a length of
    // 300 that is 313 + 300 + 3 - 1 = 615.
    EXPECT_EQ(bytes.size(), 313 + c.length + c.prefix.size() - 1) << c.length;
    EXPECT_EQ(Read(bytes).baseProgram, env.baseProgram) << c.length;
  }
}

TEST(EnvironmentFile, RoundTripKeepsEveryField) {
  const Environment env = RichEnvironment();
  const std::string bytes = WriteEnvironment(env);
  const Environment back = Read(bytes);
  EXPECT_EQ(back, env);
  // Writing the value that was read back must give identical bytes, so the reader drops nothing
  // the writer stores.
  EXPECT_EQ(WriteEnvironment(back), bytes);
  // Slots beyond selectedBuiltinCount survive the round trip as well.
  EXPECT_EQ(back.selectedBuiltins[2], "Function sin");
}

TEST(EnvironmentFile, TargetRowAndFunctionRecordLayout) {
  Environment env;
  env.argumentCount = 2;
  TargetRow row;
  row.args = {"1", "2", " ", " ", " ", " "};
  row.target = "3";
  row.argTypes = {DataType::Number, DataType::Boolean, DataType::Number, DataType::Number, DataType::Number,
                  DataType::Number};
  row.targetType = DataType::String;
  env.targetRows.push_back(row);
  env.userFunctions.push_back({"f", "Void", true, "b", {{"p", "String"}}});
  const std::string bytes = WriteEnvironment(env);
  // A list is its count tag and count, then its record tag and records. A target row is seven
  // texts (six args, then the target) followed by seven 16-bit type codes in the same order; here
  // Number is 0, Boolean 1 and String 2. A function is its name, return type, flag, body,
  // parameter count and name/type pairs. Tag 24 follows at once.
  const std::string rowBytes = Bytes()
                                   .Tag(17).Int(1).Tag(18)
                                   .Text("1").Text("2").Text(" ").Text(" ").Text(" ").Text(" ").Text("3")
                                   .U16(0).U16(1).U16(0).U16(0).U16(0).U16(0).U16(2)
                                   .Tag(20).Int(1).Tag(19)
                                   .Text("f").Text("Void").U16(1).Text("b").Int(1).Text("p").Text("String")
                                   .Tag(24)
                                   .out;
  EXPECT_NE(bytes.find(rowBytes), std::string::npos);
}

TEST(EnvironmentFile, ReaderRules) {
  // Flags use bit 0 only.
  Environment env = Read(Bytes().Tag(27).U16(2).Tag(28).U16(3).Tag(0).out);
  // The value 2 has bit 0 clear, so the flag reads false although the value is nonzero; 3 has bit
  // 0 set.
  EXPECT_FALSE(env.selectableAttributes);
  EXPECT_TRUE(env.randomNumericConstants);

  // Tags above 38 carry nothing.
  env = Read(Bytes().Tag(40).Tag(1).Text("abc").Tag(999).Tag(0).out);
  // Tags 40 and 999 are skipped with no payload, so tag 1 is found right after tag 40.
  EXPECT_EQ(env.name, "abc");

  // A later tag wins; absent tags keep their initial value.
  env = Read(Bytes().Tag(1).Text("first").Tag(6).Int(10).Tag(1).Text("second").Tag(0).out);
  EXPECT_EQ(env.name, "second");
  EXPECT_EQ(env.populationSize, 10);
  // maxDepth keeps its initial 2 because the stream never sets it.
  EXPECT_EQ(env.maxDepth, 2);

  // Type codes widen without sign extension.
  env = Read(Bytes().Tag(17).Int(1).Tag(18)
                 .Text("a").Text("b").Text("c").Text("d").Text("e").Text("f").Text("t")
                 .U16(0xFFFF).U16(1).U16(2).U16(0).U16(0).U16(0).U16(0x8000).Tag(0).out);
  ASSERT_EQ(env.targetRows.size(), 1u);
  // The 16-bit code is kept as stored: 0xFFFF stays 65535 rather than -1 and 0x8000 stays 32768,
  // so codes outside the known types survive.
  EXPECT_EQ(DataTypeCode(env.targetRows[0].argTypes[0]), 0xFFFF);
  EXPECT_EQ(DataTypeCode(env.targetRows[0].targetType), 0x8000);

  // Bytes after tag 0 are not read.
  env = Read(Bytes().Tag(1).Text("x").Tag(0).Raw("garbage").out);
  // Bytes after tag 0 are ignored and cause no error.
  EXPECT_EQ(env.name, "x");
}

TEST(EnvironmentFile, ListsTakeTheCountInForce) {
  // Tag 18 before tag 17: the count is still 0, so no row is read and the row's bytes
  // are taken as further tags (here a tag 1 holding a name).
  Environment env = Read(Bytes().Tag(18).Tag(1).Text("row data").Tag(17).Int(1).Tag(0).out);
  EXPECT_TRUE(env.targetRows.empty());
  EXPECT_EQ(env.name, "row data");

  // A count without its records gives default entries.
  env = Read(Bytes().Tag(20).Int(2).Tag(25).Int(1).Tag(0).out);
  // Two default functions appear although no tag 19 came, and one default attribute appears
  // without tag 26.
  ASSERT_EQ(env.userFunctions.size(), 2u);
  EXPECT_EQ(env.userFunctions[1], UserFunction{});
  ASSERT_EQ(env.attributes.size(), 1u);

  // Entries beyond a lowered count are ignored; raising the count again shows them,
  // as the fixed arrays of the format do.
  env = Read(Bytes().Tag(25).Int(2).Tag(26)
                 .Text("a").Text("Number").U16(1).U16(0)
                 .Text("b").Text("String").U16(0).U16(1)
                 .Tag(25).Int(1).Tag(0).out);
  // Lowering the count to 1 hides attribute b.
  ASSERT_EQ(env.attributes.size(), 1u);
  EXPECT_EQ(env.attributes[0].name, "a");
  env = Read(Bytes().Tag(25).Int(2).Tag(26)
                 .Text("a").Text("Number").U16(1).U16(0)
                 .Text("b").Text("String").U16(0).U16(1)
                 .Tag(25).Int(1).Tag(25).Int(2).Tag(0).out);
  // Raising the count back to 2 brings b back with its stored flags, so entries past a lowered
  // count are kept rather than discarded.
  ASSERT_EQ(env.attributes.size(), 2u);
  EXPECT_EQ(env.attributes[1].name, "b");
  EXPECT_TRUE(env.attributes[1].available);

  // A second tag 18 replaces the list.
  const std::string row = Bytes().Text("1").Text("").Text("").Text("").Text("").Text("").Text("t")
                              .U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).out;
  // The first tag 18 reads two rows. After the count drops to 1, the second tag 18 reads one row,
  // and the list holds just that row, not three.
  env = Read(Bytes().Tag(17).Int(2).Tag(18).Raw(row).Raw(row).Tag(17).Int(1).Tag(18).Raw(row).Tag(0).out);
  EXPECT_EQ(env.targetRows.size(), 1u);
}

TEST(EnvironmentFile, BadInputIsRefusedWithAReason) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;  // a part of the error text
  };
  const std::string valid = WriteEnvironment(RichEnvironment());
  // Counts above 100 for functions, attributes and built-in slots are refused outright, as is a
  // parameter count of 7. A huge text length (0x7FFFFFF0) or row count (2147483647) must fail on
  // the missing data, and the error names the field or count being read. Each case also checks
  // that the name stays "untouched", so no partial result reaches the target.
  const std::vector<Case> cases = {
      {"empty file", "", "ends inside a tag"},
      {"one byte", "\x01", "ends inside a tag"},
      {"no tag 0", Bytes().Tag(1).Text("x").out, "ends inside a tag"},
      {"text cut short", Bytes().Tag(1).Raw("\x05" "ab").out, "ends inside the name"},
      {"huge text length", Bytes().Tag(21).Raw("\xFF\xFF\xFF\xF0\xFF\xFF\x7F").Tag(0).out,
       "ends inside the base program"},
      {"16-bit text", Bytes().Tag(1).Raw("\xFF\xFE\xFF").Raw("ab").Tag(0).out, "16-bit characters"},
      {"too many user functions", Bytes().Tag(20).Int(101).Tag(0).out, "exceeds the limit of 100"},
      {"too many attributes", Bytes().Tag(25).Int(101).Tag(0).out, "exceeds the limit of 100"},
      {"too many selected built-ins", Bytes().Tag(24).Int(101).Tag(0).out, "exceeds the limit of 100"},
      {"too many parameters",
       Bytes().Tag(20).Int(1).Tag(19).Text("f").Text("Void").U16(0).Text("").Int(7).Tag(0).out,
       "parameter count of user function \"f\" 7"},
      {"negative row count", Bytes().Tag(17).Int(-1).Tag(0).out, "negative number of target rows"},
      {"negative function count", Bytes().Tag(20).Int(-5).Tag(0).out, "negative number of user functions"},
      {"negative attribute count", Bytes().Tag(25).Int(-1).Tag(0).out, "negative number of attributes"},
      {"negative selected count", Bytes().Tag(24).Int(-1).Tag(0).out, "negative number of selected"},
      {"negative parameter count",
       Bytes().Tag(20).Int(1).Tag(19).Text("f").Text("Void").U16(0).Text("").Int(-1).Tag(0).out,
       "negative parameter count"},
      {"huge row count, little data",
       Bytes().Tag(17).Int(0x7FFFFFFF).Tag(18).Raw(std::string(40, '\0')).out,
       "before the 2147483647 target rows"},
      {"user functions cut short", Bytes().Tag(20).Int(100).Tag(19).Raw(std::string(40, '\0')).out,
       "before the 100 user functions"},
      {"attributes cut short", Bytes().Tag(25).Int(3).Tag(26).Text("a").Text("b").U16(0).out,
       "before the 3 attributes"},
      {"selected built-ins cut short", Bytes().Tag(24).Int(1).Text("Function +").out,
       "ends inside the selected built-ins"},
      {"garbage", "\x7F\x00garbage, not an environment", "ends inside"},
  };
  for (const Case& c : cases) {
    Environment env;
    env.name = "untouched";
    std::string error;
    EXPECT_FALSE(ReadEnvironment(c.bytes, env, error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(env.name, "untouched") << c.what;
  }
}

TEST(EnvironmentFile, EveryTruncationFailsAndLeavesTheTargetAlone) {
  const std::string valid = WriteEnvironment(RichEnvironment());
  // Every proper prefix lacks the closing tag 0, which the writer puts last. Each prefix, from the
  // empty stream to one byte short, must therefore fail.
  for (size_t size = 0; size < valid.size(); ++size) {
    Environment env;
    env.name = "untouched";
    std::string error;
    ASSERT_FALSE(ReadEnvironment(std::string_view(valid).substr(0, size), env, error)) << size;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(env.name, "untouched");
  }
}

// Gives each test its own empty folder under the system temp directory. The folder is named from
// the run's random seed and the test's name, so runs and tests do not share files, and it is wiped
// both before and after use.
class EnvironmentSave : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("kelvor-save-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Reads the whole file in binary mode, so its bytes are compared exactly as written.
  static std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Counts the folder's entries; a temporary file left beside the target would raise the count
  // above 1.
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder_),
                                             std::filesystem::directory_iterator()));
  }
  std::filesystem::path folder_;
};

TEST_F(EnvironmentSave, WritesAndReplacesTheFile) {
  const auto path = (folder_ / "env.kvx").string();
  std::string error;
  ASSERT_TRUE(SaveEnvironmentFile(path, Environment{}, error)) << error;
  // The first save creates a file of the default 313 bytes, and the second must replace it.
  EXPECT_EQ(Slurp(path).size(), 313u);
  ASSERT_TRUE(SaveEnvironmentFile(path, RichEnvironment(), error)) << error;
  Environment loaded;
  ASSERT_TRUE(LoadEnvironmentFile(path, loaded, error)) << error;
  EXPECT_EQ(loaded, RichEnvironment());
  EXPECT_EQ(EntryCount(), 1u);  // no temporary file left behind
}

TEST_F(EnvironmentSave, AFailedSaveKeepsTheOldFile) {
  // The target is a folder that is not empty, so the final replace fails after the
  // whole content was written.
  const auto target = folder_ / "busy.kvx";
  std::filesystem::create_directories(target / "inside");
  std::string error;
  EXPECT_FALSE(SaveEnvironmentFile(target.string(), RichEnvironment(), error));
  EXPECT_NE(error.find("Could not write to file "), std::string::npos) << error;
  // The old target, a folder with its subfolder, is still in place after the failed replace.
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
  // Only the busy folder remains, so the fully written content was not left behind as a stray
  // file.
  EXPECT_EQ(EntryCount(), 1u);

  // A folder that does not exist.
  EXPECT_FALSE(SaveEnvironmentFile((folder_ / "missing" / "x.kvx").string(), Environment{}, error));
  // This save fails at the start rather than at the replace, yet gives the same message.
  EXPECT_NE(error.find("Could not write to file "), std::string::npos);
}

TEST_F(EnvironmentSave, LoadReportsUnreadableFiles) {
  Environment env;
  env.name = "untouched";
  std::string error;
  EXPECT_FALSE(LoadEnvironmentFile((folder_ / "absent.kvx").string(), env, error));
  EXPECT_NE(error.find("cannot read "), std::string::npos);
  // Load errors read "cannot read", the path, a colon and the system's reason.
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  // A folder is no file: its reason, not an exception.
  EXPECT_FALSE(LoadEnvironmentFile(folder_.string(), env, error));
  // For a folder the whole message is known: the path followed by the system reason "Is a
  // directory".
  EXPECT_EQ(error, "cannot read " + folder_.string() + ": Is a directory");
  {
    // The unnamed stream creates an empty file and closes it at once, before the load.
    std::ofstream((folder_ / "empty.kvx").string());
  }
  EXPECT_FALSE(LoadEnvironmentFile((folder_ / "empty.kvx").string(), env, error));
  // A zero-byte file reaches ReadEnvironment, and its message for an empty stream comes through.
  EXPECT_NE(error.find("ends inside a tag"), std::string::npos);
  // The target's name survives all three failed loads.
  EXPECT_EQ(env.name, "untouched");
}

}  // namespace
}  // namespace kelvor
