// kelvor-cli run and random, through the real binary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "cli_runner.h"

namespace {

struct Result {
  int exitCode = -1;
  std::string out;
};

// Runs kelvor-cli with arguments (a shell word list), capturing standard output.
Result RunCli(const std::string& arguments) {
  // Standard error is thrown away, so out holds only what the binary prints on standard output.
  // The arguments go through the shell as written and are split into words there.
  const std::string command = std::string(KELVOR_CLI) + " " + arguments + " 2>/dev/null";
  Result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = pclose(pipe);
  // pclose yields a wait status rather than the exit code. If the binary exits with 2, WEXITSTATUS
  // gives 2; death by a signal leaves exitCode at -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Each test works in its own temporary folder, named by process id and test name, so concurrent
// test processes and tests never share files. The folder holds the small quadratic environment,
// imported as a .kvx before the test body runs.
class RunCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvor-run-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    kvx_ = (dir_ / "small.kvx").string();
    // An assertion failure here stops the test before its body, since every test in the fixture
    // runs this .kvx.
    ASSERT_EQ(RunCli("import " + std::string(KELVOR_TEST_DATA_DIR) + "/small-quadratic.json " + kvx_).exitCode, 0);
  }
  // remove_all also deletes whatever the test wrote, such as the c folder from --c-out.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  std::string kvx_;
};

// The elapsed time differs from run to run, so it is set to a fixed value before outputs are
// compared. For example, "seconds":1.5e-3 becomes "seconds":0.
std::string WithoutSeconds(const std::string& text) {
  return std::regex_replace(text, std::regex("\"seconds\":[-0-9.e+]+"), "\"seconds\":0");
}

// A trailing newline does not produce an empty last element, so back() is the last line printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(RunCommand, SameSeedGivesTheSameJson) {
  const Result first = RunCli("run " + kvx_ + " --seed 7 --json");
  const Result second = RunCli("run " + kvx_ + " --seed 4294967303 --json");  // 7 modulo 2^32
  ASSERT_EQ(first.exitCode, 0);
  // Apart from the time, the two seeds must give byte-identical output.
  EXPECT_EQ(WithoutSeconds(first.out), WithoutSeconds(second.out));
  const auto lines = Lines(first.out);
  ASSERT_GE(lines.size(), 2u);
  // rfind with start position 0 can only match at position 0, so comparing its result with 0 is a
  // starts-with test.
  EXPECT_EQ(lines.front().rfind("{\"event\":\"generation\",\"generation\":1,\"mode\":\"Breeding\"", 0), 0u);
  // The last line is the end event: completion flag, status text, honor roll starting at rank 1,
  // and each entry's C source.
  EXPECT_NE(lines.back().find("\"completed\":true"), std::string::npos);
  EXPECT_NE(lines.back().find("SIMULATION COMPLETE: "), std::string::npos);
  EXPECT_NE(lines.back().find("\"rank\":1,"), std::string::npos);
  EXPECT_NE(lines.back().find("\"cSource\":\""), std::string::npos);
}

TEST_F(RunCommand, MaxGenerationsReportsEveryGeneration) {
  for (int limit : {1, 3}) {
    const Result result = RunCli("run " + kvx_ + " --seed 3 --json --max-generations " + std::to_string(limit));
    ASSERT_EQ(result.exitCode, 0);
    const auto lines = Lines(result.out);
    // With a limit of 3 this expects 4 lines: generations 1, 2 and 3, then the end event.
    ASSERT_EQ(lines.size(), static_cast<size_t>(limit) + 1);  // each generation's statistics, then the end
    // lines[limit - 1] is the last generation line; with a limit of 1 that is lines[0].
    EXPECT_EQ(lines[static_cast<size_t>(limit) - 1].rfind(
                  "{\"event\":\"generation\",\"generation\":" + std::to_string(limit) + ",", 0),
              0u);
    // Reaching the generation limit counts as not completed. On failure, the first 200 characters
    // of the end line are shown.
    EXPECT_NE(lines.back().find("\"completed\":false,\"status\":\"**SIMULATION CANCELED**\",\"stoppedBy\":"
                                "\"max-generations\",\"seed\":3,\"generations\":" +
                                std::to_string(limit) + ","),
              std::string::npos)
        << lines.back().substr(0, 200);
  }
}

// --skip-draws moves the seeded stream on before the run, as earlier runs of a desktop
// session did; 0 changes nothing.
TEST_F(RunCommand, SkipDrawsStartsTheRunLaterInTheStream) {
  const Result plain = RunCli("run " + kvx_ + " --seed 7 --json");
  const Result none = RunCli("run " + kvx_ + " --seed 7 --skip-draws 0 --json");
  // A skip of 0 must give exactly the output of no skip at all.
  EXPECT_EQ(WithoutSeconds(plain.out), WithoutSeconds(none.out));
  const Result later = RunCli("run " + kvx_ + " --seed 7 --skip-draws 5000 --json");
  ASSERT_EQ(later.exitCode, 0);
  EXPECT_NE(WithoutSeconds(plain.out), WithoutSeconds(later.out));
  EXPECT_NE(Lines(later.out).back().find("\"seed\":7,\"skipDraws\":5000,"), std::string::npos);
  // Two runs with the same seed and skip must agree, so the skip is repeatable.
  EXPECT_EQ(WithoutSeconds(later.out), WithoutSeconds(RunCli("run " + kvx_ + " --seed 7 --skip-draws 5000 --json").out));
  // Without --json, the first text line names the seed and the number of skipped draws.
  EXPECT_EQ(Lines(RunCli("run " + kvx_ + " --seed 7 --skip-draws 12").out).front(), "Seed: 7, after 12 draws");
  // Each value must be refused as a usage error (exit 2): a negative number, 2^64 (one past the
  // largest 64-bit count), exponent notation, and a non-number.
  for (const char* bad : {"-1", "18446744073709551616", "1e3", "x"}) {
    EXPECT_EQ(RunCli("run " + kvx_ + " --seed 7 --skip-draws " + bad).exitCode, 2) << bad;
  }
}

TEST_F(RunCommand, TextOutputEndsWithTheHonorRoll) {
  // --c-out writes one C file per honor-roll entry, named with a two-digit rank such as rank-01.c.
  const Result result = RunCli("run " + kvx_ + " --seed 7 --c-out " + (dir_ / "c").string());
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("Current Generation:1\n"), std::string::npos);
  EXPECT_NE(result.out.find("Average Individual Fitness: "), std::string::npos);
  EXPECT_NE(result.out.find("Honor Roll\n 1. id "), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "c" / "rank-01.c"));
  EXPECT_EQ(result.out.find('\r'), std::string::npos);  // no redrawn bar into a pipe
}

TEST_F(RunCommand, ErrorsAndRefusals) {
  // Usage errors exit with 2: a missing file, no file at all, and a generation limit of 0.
  EXPECT_EQ(RunCli("run " + (dir_ / "missing.kvx").string()).exitCode, 2);
  EXPECT_EQ(RunCli("run").exitCode, 2);
  EXPECT_EQ(RunCli("run " + kvx_ + " --max-generations 0").exitCode, 2);
  // An environment without a standardized formula is refused by preparation.
  std::ifstream in(std::string(KELVOR_TEST_DATA_DIR) + "/small-quadratic.json");
  std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The edited environment still imports (exit 0), but the run refuses it with exit 1, which
  // separates a failure in preparation from a usage error (2).
  json = std::regex_replace(json, std::regex("\"standardizedFitnessFormula\": \"&Raw\""),
                            "\"standardizedFitnessFormula\": \"\"");
  const auto broken = dir_ / "broken.json";
  std::ofstream(broken) << json;
  ASSERT_EQ(RunCli("import " + broken.string() + " " + (dir_ / "broken.kvx").string()).exitCode, 0);
  EXPECT_EQ(RunCli("run " + (dir_ / "broken.kvx").string()).exitCode, 1);
}

// Pins the exact winner of one seeded run on a shipped example: rank 1 must be id 2038 with
// fitness 1.
TEST(RunExample, QuarticWithSeed7FindsASolution) {
  const Result result = RunCli("run " + std::string(KELVOR_EXAMPLES_DIR) + "/quartic.kvx --seed 7 --json");
  ASSERT_EQ(result.exitCode, 0);
  const std::string end = Lines(result.out).back();
  EXPECT_NE(end.find("\"completed\":true"), std::string::npos);
  // On failure, the first 400 characters of the end line are shown.
  EXPECT_NE(end.find("{\"rank\":1,\"id\":2038,\"fitness\":1,"), std::string::npos) << end.substr(0, 400);
}

// Runs on 2 and 3 threads must match the single-thread run byte for byte, apart from the time.
// This covers four examples and one environment run straight from JSON.
TEST(RunThreads, EveryExampleGivesTheSameOutputOnAnyNumberOfThreads) {
  std::vector<std::string> files;
  for (const char* name : {"quartic", "multiplexer", "factorial", "sextic"})
    files.push_back(std::string(KELVOR_EXAMPLES_DIR) + "/" + name + ".kvx");
  files.push_back(std::string(KELVOR_TEST_DATA_DIR) + "/statements.json");
  for (const std::string& file : files) {
    const std::string one = WithoutSeconds(RunCli("run " + file + " --seed 3 --json --threads 1").out);
    // If the single-thread run never reached its end event, comparing the other runs against it
    // would prove nothing, so the test stops here.
    ASSERT_NE(one.find("\"event\":\"end\""), std::string::npos) << file;
    for (const char* threads : {"2", "3"})
      EXPECT_EQ(WithoutSeconds(RunCli("run " + file + " --seed 3 --json --threads " + threads).out), one)
          << file << " on " << threads << " threads";
  }
  // Zero threads is a usage error.
  EXPECT_EQ(RunCli("run " + files.front() + " --threads 0").exitCode, 2);
}

TEST(RandomCommand, WordsAndDoubles) {
  // Seed 0 pins these first three words, one per line.
  EXPECT_EQ(RunCli("random --seed 0 --count 3").out, "181098056\n2693552888\n1109610203\n");
  // 4294967296 is 2^32, which reduces to 0 modulo 2^32, so it must print the same first word as
  // seed 0.
  EXPECT_EQ(RunCli("random --seed 4294967296 --count 1").out, "181098056\n");
  EXPECT_EQ(RunCli("random --seed 0 --count 1 --doubles").out, "0.04216517694294453\n");
  // A count of 0 prints nothing at all, not even a newline.
  EXPECT_EQ(RunCli("random --seed 0 --count 0").out, "");
  // Leaving out --seed is a usage error.
  EXPECT_EQ(RunCli("random --count 2").exitCode, 2);
}

}  // namespace
