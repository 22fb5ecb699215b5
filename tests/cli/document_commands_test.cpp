// kelvor-cli export, import and check, run as a user would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli_runner.h"

namespace {

namespace fs = std::filesystem;

using Outcome = kelvor::testing::CliResult;
using kelvor::testing::ReadWholeFile;

// Fixture that gives each test its own temporary folder, named after the test, and deletes that
// folder when the test ends.
class DocumentCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              (std::string("kelvor-cli-doc-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Deleting before creating keeps files left by an earlier, interrupted run of the same test
    // out of this one.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  Outcome Run(const std::string& arguments) { return kelvor::testing::RunCli(arguments); }
  // Binary mode writes embedded NUL bytes and "\r\n" unchanged. The ofstream is a temporary, so it
  // is closed and flushed at the end of the statement, before any later Run reads the file.
  fs::path Write(const std::string& name, const std::string& content) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Resolves an example name against the KELVOR_EXAMPLES_DIR macro, which the build supplies.
  static std::string Example(const std::string& name) {
    return (fs::path(KELVOR_EXAMPLES_DIR) / name).string();
  }
  fs::path folder_;
};

TEST_F(DocumentCommands, CheckPassesEveryExample) {
  std::string all;
  for (const char* name : {"quartic", "multiplexer", "factorial", "sextic"}) {
    const Outcome one = Run("check " + Example(std::string(name) + ".kvx"));
    EXPECT_EQ(one.exitCode, 0) << name << ": " << one.err;
    EXPECT_EQ(one.err, "") << name;
    // Each name is appended with a leading space, so "check" + all reads "check a b c d".
    all.append(" ").append(Example(std::string(name) + ".kvx"));
  }
  const Outcome many = Run("check" + all);
  EXPECT_EQ(many.exitCode, 0) << many.err;
  EXPECT_NE(many.out.find("quartic.kvx: ready"), std::string::npos) << many.out;
}

// Exit code 1 means check refused a readable environment; 2 means the file could not be read or
// decoded.
TEST_F(DocumentCommands, CheckReportsRefusalAndUnreadableFiles) {
  // An environment without a standardized formula is refused with the check's message.
  const fs::path json = Write("refused.json", R"({"baseProgram": "&Argument0 := RPB();"})");
  // Import accepts a JSON twin that has only a base program; the refusal comes later, from check.
  ASSERT_EQ(Run("import " + json.string() + " " + (folder_ / "refused.kvx").string()).exitCode, 0);
  const Outcome refused = Run("check " + (folder_ / "refused.kvx").string());
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "Must have a Standardized Fitness Formula.\n");

  // The explicit length of 6 keeps the embedded zero byte, which would otherwise end the literal
  // early. The file stops before its name is complete.
  const fs::path broken = Write("broken.kvx", std::string("\x01\x00\x09" "abc", 6));
  const Outcome unreadable = Run("check " + broken.string());
  EXPECT_EQ(unreadable.exitCode, 2);
  EXPECT_NE(unreadable.err.find("ends inside the name"), std::string::npos) << unreadable.err;

  const Outcome absent = Run("check " + (folder_ / "absent.kvx").string());
  EXPECT_EQ(absent.exitCode, 2);
  // The reason after the path is the system's text for a missing file.
  EXPECT_EQ(absent.err, "kelvor-cli: cannot read " + (folder_ / "absent.kvx").string() + ": No such file or directory\n");
  // Several files: the worst outcome decides.
  EXPECT_EQ(Run("check " + Example("quartic.kvx") + " " + (folder_ / "refused.kvx").string()).exitCode, 1);
}

// Out-of-range rates only warn, so the exit code stays 0. An empty warning means stderr must stay
// empty.
TEST_F(DocumentCommands, CheckWarnsOfAMutationRateOutsideZeroToHundredAndOfAnEmptyBaseProgram) {
  const std::string quartic = ReadWholeFile(Example("quartic.json"));
  const struct {
    const char* rate;
    const char* warning;
  } cases[] = {
      {"-5", "Warning: the mutation rate (mutationRatePercent) is -5 %, outside 0 to 100 %; a run mutates as it would "
             "at 0 %, that is never.\n"},
      {"150.5", "Warning: the mutation rate (mutationRatePercent) is 150.5 %, outside 0 to 100 %; a run mutates as it "
                "would at 100 %.\n"},
      {"\"0x7ff8000000000000\"", "Warning: the mutation rate (mutationRatePercent) is nan, not a number; a run "
                                 "mutates as it would at 0 %, that is never.\n"},
      {"100", ""},
      {"0", ""},
  };
  for (const auto& c : cases) {
    std::string json = quartic;
    const std::string field = "\"mutationRatePercent\": 5.0";
    // Assumes quartic.json spells the field exactly as "mutationRatePercent": 5.0. If it does not,
    // find returns npos and replace throws std::out_of_range.
    json.replace(json.find(field), field.size(), std::string("\"mutationRatePercent\": ") + c.rate);
    const fs::path path = Write("rate.json", json);
    const Outcome checked = Run("check " + path.string());
    EXPECT_EQ(checked.exitCode, 0) << c.rate;
    EXPECT_EQ(checked.err, c.warning) << c.rate;
  }

  const fs::path empty = Write("empty.json", "{}");
  const Outcome refused = Run("check " + empty.string());
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            "Base Program has errors.  Cannot execute\n"
            "The base program is empty: write one with RPB() where the evolved code is to go.\n"
            "  at line 1, column 1 of the base program: the text is empty\n");
}

// check names the text that failed in its detail lines, after the messages as the
// preparation shows them.
TEST_F(DocumentCommands, CheckPointsAtTheTextThatDoesNotCompile) {
  // The sextic example, whose four texts are changed one at a time.
  const Outcome exported = Run("export " + Example("sextic.kvx"));
  // Asserting here stops the test before the cases run against an empty text.
  ASSERT_EQ(exported.exitCode, 0);
  // The exported JSON of the sextic example. Each case starts from a fresh copy of it, so only one
  // text is broken at a time.
  const std::string sound = exported.out;
  struct Case {
    const char* field;
    std::string replacement;
    std::string err;
  };
  const Case cases[] = {
      {"\"baseProgram\": \"&Result := RPB();\"", "\"baseProgram\": \"&x := 1;\\r\\n&Result := RPB() #;\"",
       "Error in compile: Expected ';'\n"
       "Base Program has errors.  Cannot execute\n"
       "  at line 2, column 18 of the base program: unexpected character '#'\n"
       "  &Result := RPB() #;\n"
       "                   ^\n"},
      {"\"body\": \"&Square := &n * &n;\"", "\"body\": \"&Square := &n * ;\"",
       "Error in compile: Invalid Expression in Assign statement\n"
       "Error while compiling function Square\n"
       "  at line 1, column 17 of user function Square: unexpected token ';'\n"
       "  &Square := &n * ;\n"
       "                  ^\n"},
      {"\"rawFitnessFormula\": \"abs(&Target - &Result)\"", "\"rawFitnessFormula\": \"abs(&Target - &Result\"",
       "Could not compile Raw Fitness Formula\n"
       "  at line 1, column 22 of the raw fitness formula: unexpected end of the text\n"
       "  abs(&Target - &Result\n"
       "                       ^\n"},
      {"\"standardizedFitnessFormula\": \"&Raw\"", "\"standardizedFitnessFormula\": \"1 / (1 + &Raw) #\"",
       // The statement attempt reads the formula as a call of "1"; the character that
       // stopped the expression is what the place names.
       "Error in compile: Expected '(' after function 1\n"
       "Could not compile Standardized Fitness Formula\n"
       "  at line 1, column 16 of the standardized fitness formula: unexpected character '#'\n"
       "  1 / (1 + &Raw) #\n"
       "                 ^\n"},
  };
  for (const Case& c : cases) {
    std::string json = sound;
    const size_t at = json.find(c.field);
    // Fails clearly if the export spells a field differently, for example with other spacing after
    // the colon.
    ASSERT_NE(at, std::string::npos) << c.field;
    json.replace(at, std::string(c.field).size(), c.replacement);
    const fs::path path = Write("failing.json", json);
    const Outcome outcome = Run("check " + path.string());
    EXPECT_EQ(outcome.exitCode, 1) << c.field;
    EXPECT_EQ(outcome.err, c.err) << c.field;
  }
  // The sound environment is ready.
  EXPECT_EQ(Run("check " + Write("sound.json", sound).string()).exitCode, 0);

  // eval names a user function of --functions that does not compile.
  std::string json = sound;
  // 8 is the length of "&n * &n;". Dropping the ';' leaves an 18-character body, so the text ends
  // at column 19, the column the expected detail names.
  json.replace(json.find("&n * &n;"), 8, "&n * &n");
  const fs::path functions = Write("functions.json", json);
  // eval --functions takes its user functions from an environment file, here a JSON twin.
  const Outcome eval = Run("eval --functions " + functions.string() + " " + Write("call.txt", "Square(3)").string());
  EXPECT_EQ(eval.exitCode, 1);
  EXPECT_EQ(eval.err,
            "Error in compile: Expected ';'\n"
            "Error while compiling function Square\n"
            "  at line 1, column 19 of user function Square: unexpected end of the text\n"
            "  &Square := &n * &n\n"
            "                    ^\n");
}

// Export must match the committed .json byte for byte, and importing that .json must rebuild the
// .kvx byte for byte. back.kvx is overwritten on each pass.
TEST_F(DocumentCommands, ExportAndImportRoundTrip) {
  for (const char* name : {"quartic", "multiplexer", "factorial", "sextic"}) {
    const Outcome exported = Run("export " + Example(std::string(name) + ".kvx"));
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out, ReadWholeFile(Example(std::string(name) + ".json"))) << name;
    const fs::path kvx = folder_ / "back.kvx";
    ASSERT_EQ(Run("import " + Example(std::string(name) + ".json") + " " + kvx.string()).exitCode, 0);
    EXPECT_EQ(ReadWholeFile(kvx), ReadWholeFile(Example(std::string(name) + ".kvx"))) << name;
  }
}

TEST_F(DocumentCommands, ImportRefusesBadJsonAndKeepsTheOldFile) {
  const fs::path target = folder_ / "keep.kvx";
  // Importing "{}" writes an all-defaults environment, whose size is pinned at 313 bytes.
  ASSERT_EQ(Run("import " + Write("ok.json", "{}").string() + " " + target.string()).exitCode, 0);
  const std::string before = ReadWholeFile(target);
  EXPECT_EQ(before.size(), 313u);
  // maxDepth given as a string rather than a number is refused with exit 2 and a message naming
  // the field. The earlier target must stay exactly as it was.
  const Outcome bad = Run("import " + Write("bad.json", R"({"maxDepth": "7"})").string() + " " + target.string());
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("field \"maxDepth\""), std::string::npos) << bad.err;
  EXPECT_EQ(ReadWholeFile(target), before);
}

TEST_F(DocumentCommands, EvalUsesTheUserFunctionsOfAnEnvironment) {
  const fs::path text = Write("call.txt", "Square(3)");
  const Outcome outcome = Run("eval --functions " + Example("sextic.kvx") + " " + text.string());
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  // Square(3) from the sextic environment gives 9, printed with six decimals.
  EXPECT_NE(outcome.out.find("\"result\":\"9.000000\""), std::string::npos) << outcome.out;
}

}  // namespace
