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

class DocumentCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              (std::string("kelvor-cli-doc-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  Outcome Run(const std::string& arguments) { return kelvor::testing::RunCli(arguments); }
  fs::path Write(const std::string& name, const std::string& content) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string Example(const std::string& name) {
    return (fs::path(KELVOR_EXAMPLES_DIR) / name).string();
  }
  fs::path folder_;
};

TEST_F(DocumentCommands, CheckPassesEveryExample) {
  std::string all;
  for (const char* name : {"quartic", "multiplexer", "factorial", "sextic", "noisy-plane"}) {
    const Outcome one = Run("check " + Example(std::string(name) + ".kvx"));
    EXPECT_EQ(one.exitCode, 0) << name << ": " << one.err;
    EXPECT_EQ(one.err, "") << name;
    all.append(" ").append(Example(std::string(name) + ".kvx"));
  }
  const Outcome many = Run("check" + all);
  EXPECT_EQ(many.exitCode, 0) << many.err;
  EXPECT_NE(many.out.find("quartic.kvx: ready"), std::string::npos) << many.out;
}

TEST_F(DocumentCommands, CheckReportsRefusalAndUnreadableFiles) {
  // An environment without a standardized formula is refused with the check's message.
  const fs::path json = Write("refused.json", R"({"baseProgram": "&Argument0 := RPB();"})");
  ASSERT_EQ(Run("import " + json.string() + " " + (folder_ / "refused.kvx").string()).exitCode, 0);
  const Outcome refused = Run("check " + (folder_ / "refused.kvx").string());
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "Must have a Standardized Fitness Formula.\n");

  const fs::path broken = Write("broken.kvx", std::string("\x01\x00\x09" "abc", 6));
  const Outcome unreadable = Run("check " + broken.string());
  EXPECT_EQ(unreadable.exitCode, 2);
  EXPECT_NE(unreadable.err.find("ends inside the name"), std::string::npos) << unreadable.err;

  const Outcome absent = Run("check " + (folder_ / "absent.kvx").string());
  EXPECT_EQ(absent.exitCode, 2);
  EXPECT_EQ(absent.err, "kelvor-cli: cannot read " + (folder_ / "absent.kvx").string() + ": No such file or directory\n");
  // Several files: the worst outcome decides.
  EXPECT_EQ(Run("check " + Example("quartic.kvx") + " " + (folder_ / "refused.kvx").string()).exitCode, 1);
}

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
  ASSERT_EQ(exported.exitCode, 0);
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
  json.replace(json.find("&n * &n;"), 8, "&n * &n");
  const fs::path functions = Write("functions.json", json);
  const Outcome eval = Run("eval --functions " + functions.string() + " " + Write("call.txt", "Square(3)").string());
  EXPECT_EQ(eval.exitCode, 1);
  EXPECT_EQ(eval.err,
            "Error in compile: Expected ';'\n"
            "Error while compiling function Square\n"
            "  at line 1, column 19 of user function Square: unexpected end of the text\n"
            "  &Square := &n * &n\n"
            "                    ^\n");
}

TEST_F(DocumentCommands, ExportAndImportRoundTrip) {
  for (const char* name : {"quartic", "multiplexer", "factorial", "sextic", "noisy-plane"}) {
    const Outcome exported = Run("export " + Example(std::string(name) + ".kvx"));
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out, ReadWholeFile(Example(std::string(name) + ".json"))) << name;
    const fs::path kvx = folder_ / "back.kvx";
    ASSERT_EQ(Run("import " + Example(std::string(name) + ".json") + " " + kvx.string()).exitCode, 0);
    EXPECT_EQ(ReadWholeFile(kvx), ReadWholeFile(Example(std::string(name) + ".kvx"))) << name;
  }
}

// The cases of every example out as CSV and back in: the same .kvx and JSON twin.
TEST_F(DocumentCommands, CasesExportThenImportGivesTheSameFiles) {
  for (const char* name : {"quartic", "multiplexer", "factorial", "sextic", "noisy-plane"}) {
    SCOPED_TRACE(name);
    const std::string kvx = Example(std::string(name) + ".kvx");
    const Outcome printed = Run("cases export " + kvx);
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_TRUE(printed.out.starts_with("Arg1,")) << printed.out.substr(0, 40);
    const fs::path csv = folder_ / "cases.csv";
    ASSERT_EQ(Run("cases export " + kvx + " --out " + csv.string()).exitCode, 0);
    EXPECT_EQ(ReadWholeFile(csv), printed.out);

    const fs::path back = folder_ / "back.kvx";
    const Outcome imported = Run("cases import " + kvx + " " + csv.string() + " --out " + back.string());
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(ReadWholeFile(back), ReadWholeFile(kvx));
    const fs::path json = folder_ / "back.json";
    ASSERT_EQ(Run("cases import " + kvx + " " + csv.string() + " --out " + json.string()).exitCode, 0);
    EXPECT_EQ(ReadWholeFile(json), ReadWholeFile(Example(std::string(name) + ".json")));
  }
}

// The shipped data set makes the shipped example from an environment without cases.
TEST_F(DocumentCommands, CasesImportFillsAnEnvironmentWithoutCases) {
  const std::string plane = ReadWholeFile(Example("noisy-plane.json"));
  const size_t rows = plane.find("\"targetRows\": [");
  const size_t end = plane.find("\n  ],\n", rows);
  ASSERT_NE(end, std::string::npos);
  std::string empty = plane.substr(0, rows) + "\"targetRows\": [],\n" + plane.substr(end + 6);
  // A count of 1 as a new environment has: it follows the file.
  const size_t count = empty.find("\"argumentCount\": 2");
  ASSERT_NE(count, std::string::npos);
  empty.replace(count, 18, "\"argumentCount\": 1");
  const fs::path made = folder_ / "made.kvx";
  const Outcome imported = Run("cases import " + Write("empty.json", empty).string() + " " +
                               Example("noisy-plane.csv") + " --out " + made.string());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(ReadWholeFile(made), ReadWholeFile(Example("noisy-plane.kvx")));
}

TEST_F(DocumentCommands, CasesImportRefusesWithTheRowAndColumn) {
  const fs::path out = folder_ / "out.kvx";
  const struct {
    std::string args;
    int exitCode;
    std::string err;
  } cases[] = {
      {"cases import " + Example("quartic.kvx") + " " + Example("noisy-plane.csv") + " --out " + out.string(), 1,
       "kelvor-cli: " + Example("noisy-plane.csv") +
           ": the file's fitness cases have 2 arguments and the environment's have 1; the number of arguments "
           "changes only while there are no fitness cases\n"},
      {"cases import " + Example("quartic.kvx") + " " + Write("bad.csv", "x,y\n1,2\n3,abc\n").string() +
           " --out " + out.string() + " --types N,N",
       1,
       "kelvor-cli: " + (folder_ / "bad.csv").string() +
           ": row 3, column 2: 'abc' is not a number, and the column's values are numbers\n"},
      {"cases import " + Example("quartic.kvx") + " " + Write("wide.csv", "1,2,3,4,5,6,7,8\n").string() +
           " --out " + out.string(),
       1,
       "kelvor-cli: " + (folder_ / "wide.csv").string() +
           ": row 1, column 8: a fitness case has at most 6 arguments and a target, but this row has more than 7 "
           "columns\n"},
      {"cases import " + Example("quartic.kvx") + " " + Example("noisy-plane.csv") + " --out " + out.string() +
           " --types N,X",
       2, "kelvor-cli: --types takes N, B or S for each column, separated by commas, not 'N,X'\n"},
      {"cases import " + Example("quartic.kvx") + " " + (folder_ / "absent.csv").string() + " --out " + out.string(),
       2, "kelvor-cli: cannot read " + (folder_ / "absent.csv").string() + ": No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_FALSE(fs::exists(out));
  }
}

// cases import and export write a new file: never the environment or the CSV they read.
TEST_F(DocumentCommands, CasesCommandsNeverReplaceTheirInputs) {
  const fs::path environment = folder_ / "q.kvx";
  fs::copy_file(Example("quartic.kvx"), environment);
  const fs::path csv = folder_ / "q.csv";
  ASSERT_EQ(Run("cases export " + environment.string() + " --out " + csv.string()).exitCode, 0);
  const std::string before = ReadWholeFile(environment), csvBefore = ReadWholeFile(csv);
  const struct {
    std::string args;
    std::string err;
  } cases[] = {
      {"cases export " + environment.string() + " --out " + environment.string(),
       "kelvor-cli: --out " + environment.string() + " is the same file as " + environment.string() +
           ", the environment cases export reads; give another file\n"},
      {"cases import " + environment.string() + " " + csv.string() + " --out " + environment.string(),
       "kelvor-cli: --out " + environment.string() + " is the same file as " + environment.string() +
           ", the environment cases import reads; give another file\n"},
      {"cases import " + environment.string() + " " + csv.string() + " --out " + csv.string(),
       "kelvor-cli: --out " + csv.string() + " is the same file as " + csv.string() +
           ", the CSV file cases import reads; give another file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.err, c.err);
  }
  EXPECT_EQ(ReadWholeFile(environment), before);
  EXPECT_EQ(ReadWholeFile(csv), csvBefore);
}

TEST_F(DocumentCommands, ImportRefusesBadJsonAndKeepsTheOldFile) {
  const fs::path target = folder_ / "keep.kvx";
  ASSERT_EQ(Run("import " + Write("ok.json", "{}").string() + " " + target.string()).exitCode, 0);
  const std::string before = ReadWholeFile(target);
  EXPECT_EQ(before.size(), 313u);
  const Outcome bad = Run("import " + Write("bad.json", R"({"maxDepth": "7"})").string() + " " + target.string());
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("field \"maxDepth\""), std::string::npos) << bad.err;
  EXPECT_EQ(ReadWholeFile(target), before);
}

TEST_F(DocumentCommands, EvalUsesTheUserFunctionsOfAnEnvironment) {
  const fs::path text = Write("call.txt", "Square(3)");
  const Outcome outcome = Run("eval --functions " + Example("sextic.kvx") + " " + text.string());
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("\"result\":\"9.000000\""), std::string::npos) << outcome.out;
}

}  // namespace
