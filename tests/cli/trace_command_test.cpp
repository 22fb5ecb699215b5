// kelvor-cli trace, render --portable-c and run --portable-c-out, through the real binary.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace kelvor::testing {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Paths are wrapped in single quotes so that the shell passes each one as a single word. The
// fixture gives each test its own folder holding the small quadratic environment as a .kvx.
class TraceCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvor-trace-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    small_ = (dir_ / "small.kvx").string();
    ASSERT_EQ(RunCli("import '" + std::string(KELVOR_TEST_DATA_DIR) + "/small-quadratic.json' '" + small_ + "'")
                  .exitCode,
              0);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A program text in a file of its own.
  std::string Program(const std::string& name, const std::string& text) {
    // The text is written byte for byte, with no newline added. The returned path is already
    // quoted for the command line.
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return "'" + path + "'";
  }
  static std::string Example(const char* name) { return std::string("'") + KELVOR_EXAMPLES_DIR + "/" + name + "'"; }

  std::filesystem::path dir_;
  std::string small_;
};

TEST_F(TraceCommand, ShowsEveryStepOfACase) {
  // n! for n = 2, with the solution in place of RPB(): the loop runs twice.
  const CliResult result =
      RunCli("trace " + Example("factorial.kvx") + " --program " + Program("f.txt", "&F := &F * &N;") + " --case 3");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 6u);
  // lines[1] is not checked. Step lines carry a step number, with nesting shown by indentation.
  EXPECT_EQ(lines[0], "Case 3 of 8: &Argument0 = \"2\", &Target = \"2\"");
  EXPECT_EQ(lines[2], "       1  Assign");
  EXPECT_EQ(lines[3], "       2    1 = 1");
  // &F starts as "0" and becomes "1" after step 2.
  EXPECT_EQ(lines[4], "            &F: \"0\" -> \"1\"");
  EXPECT_NE(result.out.find("\n            While: iteration 2\n"), std::string::npos) << result.out;
  // In the second iteration the change sits deeper and prints as "2.000000", the text the
  // multiplication stored.
  EXPECT_NE(result.out.find("\n                  &F: \"1\" -> \"2.000000\"\n"), std::string::npos) << result.out;
  // The second-to-last line counts the nodes evaluated. The last line is the case's raw fitness
  // term, here 0.
  EXPECT_EQ(lines[lines.size() - 2], "Evaluations: 38");
  EXPECT_EQ(lines.back(), "Raw fitness term: 0.000000");
}

TEST_F(TraceCommand, JsonHasAnObjectPerStepAndTheRawTermLast) {
  const std::string program = Program("loop.txt", "&F := &F * &N;");
  const CliResult result = RunCli("trace " + Example("factorial.kvx") + " --program " + program + " --case 8 --json");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GT(lines.size(), 10u);
  int64_t evaluations = 0;
  // Every line except the last is a step object numbered 1, 2, 3 and so on. The last line is the
  // summary.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const nlohmann::json step = nlohmann::json::parse(lines[i]);
    EXPECT_EQ(step["step"], i + 1);
    // Keeps the count from the last node step, which must equal the summary's evaluation total.
    if (step["kind"] == "node") evaluations = step["count"];
  }
  const nlohmann::json last = nlohmann::json::parse(lines.back());
  EXPECT_EQ(last["case"], 8);
  EXPECT_EQ(last["evaluations"], evaluations);
  EXPECT_EQ(last["complete"], true);
  EXPECT_EQ(last["raw"], 0.0);  // 7! = 5040, as the target says
  const nlohmann::json first = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(first["kind"], "node");
  EXPECT_EQ(first["node"], "Assign");
  // The first step is the root Assign, at depth 1.
  EXPECT_EQ(first["depth"], 1);
}

// The honor-roll entry of a run: tracing every case and adding the raw terms gives the
// fitness the run reported for it (the standardized formula is &Raw).
TEST_F(TraceCommand, TracesTheEntryOfTheRunThatRunMakes) {
  const CliResult run = RunCli("run '" + small_ + "' --seed 7 --json");
  ASSERT_EQ(run.exitCode, 0);
  // The run's end event is its last line, and it holds the honor roll that the traces are checked
  // against.
  const nlohmann::json end = nlohmann::json::parse(Lines(run.out).back());
  for (const int rank : {1, 2}) {
    double raw = 0;
    // The small environment has 5 fitness cases, as the refusal message below states.
    for (int c = 1; c <= 5; ++c) {
      // --run-seed 7 --honor-roll K repeats the seed-7 run and traces its Kth honor-roll program.
      const CliResult trace = RunCli("trace '" + small_ + "' --run-seed 7 --honor-roll " + std::to_string(rank) +
                                     " --case " + std::to_string(c) + " --json");
      ASSERT_EQ(trace.exitCode, 0) << trace.err;
      raw += nlohmann::json::parse(Lines(trace.out).back())["raw"].get<double>();
    }
    char text[64];
    // The sum is rounded to six decimals through %f text and parsed back before the formula is
    // applied. For example, 0.1234567 becomes 0.123457, and the resulting double must match
    // exactly.
    std::snprintf(text, sizeof text, "%f", raw);
    // With a raw sum of 1.5 this gives 1 / 2.5 = 0.4; rank K is at index K - 1.
    EXPECT_EQ(1.0 / (1.0 + std::fabs(std::atof(text))), end["honorRoll"][rank - 1]["fitness"].get<double>()) << rank;
  }
}

TEST_F(TraceCommand, RefusesWhatItCannotTrace) {
  const std::string program = Program("p.txt", "&Argument0 * 2");
  struct Case {
    std::string arguments;
    int exitCode;
    const char* message;
  };
  // Each case gives its arguments, the expected exit code and text that standard error must
  // contain. Usage errors exit with 2; the program that fails to compile exits with 1.
  const std::vector<Case> cases = {
      {"--program " + program, 2, "trace needs --case N"},
      {"--case 1", 2, "trace takes --program FILE, or --run-seed S with --honor-roll K"},
      {"--program " + program + " --run-seed 7 --honor-roll 1 --case 1", 2, "trace takes --program FILE"},
      {"--run-seed 7 --case 1", 2, "trace takes --program FILE"},
      {"--program " + program + " --case 6", 2, "the environment has 5 fitness cases, not 6"},
      {"--program " + program + " --case 0", 2, "--case takes a fitness case from 1"},
      {"--run-seed 7 --honor-roll 9 --case 1", 2, "the run's honor roll holds 5 entries, not 9"},
      {"--program " + Program("bad.txt", "&x := ;") + " --case 1", 1, "Error in compile"},
  };
  for (const Case& c : cases) {
    const CliResult result = RunCli("trace '" + small_ + "' " + c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.arguments << "\n" << result.err;
  }
}

TEST_F(TraceCommand, RendersPortableC) {
  const CliResult c = RunCli("render '" + small_ + "' --program " + Program("p.txt", "&Argument0 * &Argument0 + 1") +
                             " --portable-c");
  ASSERT_EQ(c.exitCode, 0) << c.err;
  EXPECT_TRUE(c.out.starts_with("/*\n * Portable C of a program evolved by Kelvor.")) << c.out;
  // The function takes one double, as the program reads only &Argument0.
  EXPECT_NE(c.out.find("double kelvor_evolved(double arg1)"), std::string::npos);
  const CliResult refused =
      RunCli("render '" + small_ + "' --program " + Program("s.txt", "&Result := 2;") + " --portable-c");
  // A program with a statement is refused with exit 1 and exactly this message on standard error.
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "kelvor-cli: portable C cannot express this program: the statement Assign\n");
  // Here render, given a program but no --portable-c, exits with 2.
  EXPECT_EQ(RunCli("render '" + small_ + "' --program " + Program("q.txt", "1")).exitCode, 2);
}

TEST_F(TraceCommand, RunWritesPortableCForEveryHonorRollEntry) {
  const CliResult run =
      RunCli("run '" + small_ + "' --seed 7 --json --portable-c-out '" + (dir_ / "portable").string() + "'");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Five files, one per honor-roll entry, each starting with the same header comment.
  for (const char* name : {"rank-01.c", "rank-02.c", "rank-03.c", "rank-04.c", "rank-05.c"}) {
    std::ifstream in(dir_ / "portable" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(text.str().starts_with("/*\n * Portable C of a program evolved by Kelvor.")) << name;
  }
  // The run's output is the run's, with or without the files.
  const CliResult plain = RunCli("run '" + small_ + "' --seed 7 --json");
  const std::regex seconds("\"seconds\":[-0-9.e+]+");
  // The time is removed outright rather than zeroed. Writing the portable C files must not change
  // anything the run prints.
  EXPECT_EQ(std::regex_replace(run.out, seconds, ""), std::regex_replace(plain.out, seconds, ""));
}

}  // namespace
}  // namespace kelvor::testing
