// kelvor-cli batch, through the real binary.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_runner.h"

namespace {

namespace fs = std::filesystem;
using kelvor::testing::CliResult;
using kelvor::testing::ReadWholeFile;
using kelvor::testing::RunOnTerminal;
using kelvor::testing::StartCli;
using nlohmann::json;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string WithoutSeconds(const std::string& text) {
  return std::regex_replace(text, std::regex("\"seconds\":[-0-9.e+]+"), "\"seconds\":0");
}

// The lines of a batch's --json output whose "event" is event.
std::vector<json> Events(const std::string& output, const std::string& event) {
  std::vector<json> events;
  for (const std::string& line : Lines(output)) {
    json parsed = json::parse(line, nullptr, false);
    if (parsed.is_object() && parsed.value("event", "") == event) events.push_back(std::move(parsed));
  }
  return events;
}

class BatchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kelvor-batch-test-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    base_ = ReadWholeFile(fs::path(KELVOR_TEST_DATA_DIR) / "small-quadratic.json");
    env_ = Path("small.json");
    std::ofstream(env_, std::ios::binary) << base_;
  }
  void TearDown() override { fs::remove_all(folder_); }

  CliResult Run(const std::string& args) { return kelvor::testing::RunCli(args); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // The small test environment with some fields replaced.
  std::string Variant(const std::string& name, const std::string& fields) {
    json environment = json::parse(base_);
    environment.update(json::parse("{" + fields + "}"));
    const std::string path = Path(name + ".json");
    std::ofstream(path, std::ios::binary) << environment.dump(2);
    return path;
  }

  fs::path folder_;
  std::string base_;
  std::string env_;
};

// Each run's record holds what `run --seed S` reports, and --out keeps exactly its
// output; that holds whatever --jobs is, and for a run ended by the generation limit.
TEST_F(BatchCommand, EachRunIsTheRunOfItsSeed) {
  for (const std::string limit : {"", " --max-generations 3"}) {
    const std::string out = Path("out" + std::to_string(limit.size()));
    const CliResult batch = Run("batch " + env_ + " --seeds 7,3 --json --jobs 2 --out " + out + limit);
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_EQ(batch.err, "");
    const std::vector<json> records = Events(batch.out, "run");
    ASSERT_EQ(records.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const uint32_t seed = i == 0 ? 7 : 3;
      const json& record = records[i];
      EXPECT_EQ(record["seed"], seed);  // in the order of --seeds
      const CliResult run = Run("run " + env_ + " --json --seed " + std::to_string(seed) + limit);
      ASSERT_EQ(run.exitCode, 0);
      const std::string kept = ReadWholeFile(fs::path(out) / ("seed-" + std::to_string(seed) + ".jsonl"));
      EXPECT_EQ(WithoutSeconds(kept), WithoutSeconds(run.out)) << "seed " << seed << limit;

      const std::vector<std::string> lines = Lines(run.out);
      const json end = json::parse(lines.back());
      for (const char* field : {"seed", "completed", "status", "stoppedBy", "generations", "evaluations"})
        EXPECT_EQ(record[field], end[field]) << field << ", seed " << seed << limit;
      EXPECT_EQ(record["bestFitness"], end["honorRoll"][0]["fitness"]);
      EXPECT_EQ(record["functionalList"], end["honorRoll"][0]["functionalList"]);
      // Solved from the generation whose best-ever fitness first came within the
      // threshold of 1.
      int firstSolved = 0;
      for (size_t g = 0; g + 1 < lines.size() && firstSolved == 0; ++g) {
        const double best = json::parse(lines[g])["bestEver"];
        if (std::fabs(best - 1) < 0.0001) firstSolved = static_cast<int>(g) + 1;
      }
      EXPECT_EQ(record["solved"], firstSolved > 0);
      EXPECT_EQ(record["solutionGeneration"], firstSolved > 0 ? json(firstSolved) : json());
    }
    const CliResult oneJob = Run("batch " + env_ + " --seeds 7,3 --json --jobs 1" + limit);
    EXPECT_EQ(WithoutSeconds(oneJob.out), WithoutSeconds(batch.out));
  }
}

// The summary's counts come from the records; a threshold nothing meets and one every
// Individual meets give the two ends of the success curve.
TEST_F(BatchCommand, SummaryOfNoSolutionsAndOfAllSolutions) {
  const CliResult some = Run("batch " + env_ + " --seeds 1-6 --json");
  ASSERT_EQ(some.exitCode, 0);
  const std::vector<json> records = Events(some.out, "run");
  ASSERT_EQ(records.size(), 6u);
  int solved = 0;
  for (const json& record : records) solved += record["solved"] ? 1 : 0;
  const json summary = Events(some.out, "summary").at(0);
  EXPECT_EQ(summary["seeds"], 6);
  EXPECT_EQ(summary["runs"], 6);
  EXPECT_EQ(summary["solved"], solved);
  EXPECT_EQ(summary["populationSize"], 30);
  EXPECT_EQ(summary["effort"].is_null(), solved == 0);
  EXPECT_EQ(json::parse(Lines(some.out).back())["event"], "summary");

  const CliResult none = Run("batch " + Variant("never", R"("fitnessThreshold": 0)") + " --seeds 1-3 --json");
  const json noneSummary = Events(none.out, "summary").at(0);
  EXPECT_EQ(noneSummary["solved"], 0);
  EXPECT_TRUE(noneSummary["effort"].is_null());
  EXPECT_EQ(noneSummary["successCurve"][0], 0);
  const CliResult noneText = Run("batch " + Variant("never", R"("fitnessThreshold": 0)") + " --seeds 1-3");
  EXPECT_NE(noneText.out.find("Solved: 0 (0.0 %; 95 % Wilson interval 0.0 % to 56.1 %)\n"), std::string::npos)
      << noneText.out;
  EXPECT_NE(noneText.out.find("Computational effort I(M, i, z) for M = 30, z = 0.99: not reached"), std::string::npos);

  // Every fitness lies within 2 of 1: all runs are solved by their first generation, so
  // P(M, 0) = 1 and one run of one generation is enough.
  const CliResult all = Run("batch " + Variant("always", R"("fitnessThreshold": 2)") + " --seeds 1-3 --json");
  const json allSummary = Events(all.out, "summary").at(0);
  EXPECT_EQ(allSummary["solved"], 3);
  EXPECT_EQ(allSummary["successCurve"][0], 1);
  EXPECT_EQ(allSummary["effort"], json::parse(R"({"individuals":30,"generation":1,"i":0,"runsRequired":1})"));
  EXPECT_EQ(allSummary["medianGenerationsToSolution"], 1);
  for (const json& record : Events(all.out, "run")) EXPECT_EQ(record["solutionGeneration"], 1);
}

TEST_F(BatchCommand, PlainOutputHasALinePerRunAndTheCsvATableRow) {
  const std::string csv = Path("runs.csv");
  const CliResult result = Run("batch " + env_ + " --seeds 4,5 --csv " + csv);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("seed 4: (solved in generation [0-9]+|not solved), best fitness "
                                                    "[0-9.]+, [0-9]+ generations?, [0-9]+ evaluations, [0-9.]+ s")))
      << lines[0];
  EXPECT_EQ(lines[1].rfind("seed 5: ", 0), 0u);
  EXPECT_EQ(lines[3], "Runs: 2 of 2 seeds finished");
  EXPECT_EQ(result.out.find('\r'), std::string::npos);

  const std::vector<std::string> rows = Lines(ReadWholeFile(csv));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0],
            "seed,completed,status,stoppedBy,generations,evaluations,seconds,bestFitness,solved,solutionGeneration,"
            "solutionEvaluations,functionalList");
  const json record = Events(Run("batch " + env_ + " --seeds 4 --json").out, "run").at(0);
  std::string functionalList = record["functionalList"];
  // Functional lists hold commas, so the cell is quoted.
  ASSERT_NE(functionalList.find(','), std::string::npos);
  EXPECT_EQ(rows[1].rfind("4,true,SIMULATION COMPLETE: ", 0), 0u) << rows[1];
  EXPECT_EQ(rows[1].substr(rows[1].size() - functionalList.size() - 2), "\"" + functionalList + "\"");
}

// A batch started again with the same folder keeps the runs it finished and makes the
// others again from the start: missing, cut short, interrupted or damaged ones, and
// those that another generation limit would end elsewhere.
TEST_F(BatchCommand, AnInterruptedBatchStartedAgainSkipsTheFinishedRuns) {
  const std::string out = Path("runs");
  const std::string batch = "batch " + env_ + " --seeds 1-5 --out " + out;
  const CliResult first = Run(batch + " --json");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_TRUE(fs::exists(fs::path(out) / "environment.json"));

  const auto seedFile = [&out](int seed, const char* suffix) {
    return fs::path(out) / ("seed-" + std::to_string(seed) + suffix);
  };
  fs::remove(seedFile(2, ".jsonl"));
  // Cut short, as a batch killed midway leaves no file half-written but may leave
  // files of an unfinished run.
  const std::string three = ReadWholeFile(seedFile(3, ".jsonl"));
  std::ofstream(seedFile(3, ".jsonl"), std::ios::binary) << three.substr(0, three.find('\n') + 1);
  std::string four = ReadWholeFile(seedFile(4, ".jsonl"));
  four = std::regex_replace(four, std::regex("\"stoppedBy\":\"[a-z-]+\""), "\"stoppedBy\":\"interrupt\"");
  std::ofstream(seedFile(4, ".jsonl"), std::ios::binary) << four;
  std::ofstream(seedFile(5, ".run.json"), std::ios::binary) << "{\"event\":\"run\",";

  const CliResult again = Run(batch);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  const std::vector<std::string> lines = Lines(again.out);
  ASSERT_GE(lines.size(), 5u);
  for (int seed = 1; seed <= 5; ++seed) {
    const bool kept = lines[static_cast<size_t>(seed - 1)].ends_with(" (kept from an earlier batch)");
    EXPECT_EQ(kept, seed == 1) << lines[static_cast<size_t>(seed - 1)];
  }
  // The runs made again are the same runs; kept records come back as they were, seconds
  // included.
  const CliResult third = Run(batch + " --json");
  EXPECT_EQ(WithoutSeconds(third.out), WithoutSeconds(first.out));
  EXPECT_EQ(Events(third.out, "run").at(0), Events(first.out, "run").at(0));
  for (const std::string& line : Lines(Run(batch).out)) {
    if (line.starts_with("seed ")) {
      EXPECT_TRUE(line.ends_with(" (kept from an earlier batch)")) << line;
    }
  }

  // A generation limit keeps the runs that ended within it and makes the others again.
  const json firstRecord = Events(first.out, "run").at(0);
  const int generations = firstRecord["generations"];
  const CliResult limited = Run(batch + " --max-generations " + std::to_string(generations));
  for (const std::string& line : Lines(limited.out)) {
    if (!line.starts_with("seed ")) continue;
    const int seed = std::stoi(line.substr(5));
    const int ran = Events(first.out, "run").at(static_cast<size_t>(seed - 1))["generations"];
    EXPECT_EQ(line.ends_with(" (kept from an earlier batch)"), ran <= generations) << line;
  }

  // A folder of another environment's runs is refused, and left as it was.
  const std::string other = Variant("other", R"("populationSize": 31)");
  const CliResult refused = Run("batch " + other + " --seeds 1-5 --out " + out);
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("holds runs of another environment"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");
}

// A batch killed while its runs are going resumes them from their checkpoints when it is
// started again: each resumed run's kept output and record are those of the run made
// without a break.
TEST_F(BatchCommand, AKilledBatchResumesItsRunsFromTheirCheckpoints) {
  const std::string env = Variant("long", R"("populationSize": 400, "fitnessThreshold": 0, "maxUnproductiveGenerations": 1000)");
  const std::string out = Path("runs");
  const std::vector<std::string> args{"batch", env, "--seeds", "1-2", "--jobs", "2", "--max-generations", "40",
                                      "--checkpoint-every", "1", "--out", out, "--json"};
  const fs::path checkpoint = fs::path(out) / "seed-1.checkpoint";
  const pid_t pid = StartCli(args, [] { std::freopen("/dev/null", "w", stdout); });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(checkpoint) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_TRUE(fs::exists(checkpoint)) << "the batch ended before it could be killed";

  std::string command;
  for (const std::string& arg : args) command += (command.empty() ? "" : " ") + arg;
  const CliResult again = Run(command);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_FALSE(fs::exists(checkpoint));  // a finished run has no more use for it
  const CliResult fresh = Run("batch " + env + " --seeds 1-2 --max-generations 40 --json");
  EXPECT_EQ(WithoutSeconds(again.out), WithoutSeconds(fresh.out));
  for (const char* seed : {"1", "2"}) {
    const CliResult run = Run("run " + env + " --json --max-generations 40 --seed " + seed);
    const std::string kept = ReadWholeFile(fs::path(out) / ("seed-" + std::string(seed) + ".jsonl"));
    EXPECT_EQ(WithoutSeconds(kept), WithoutSeconds(run.out)) << "seed " << seed;
  }
}

// Ctrl+C stops every run in progress at once, shows the summary of the finished ones and
// exits 130.
TEST_F(BatchCommand, CtrlCStopsEveryRunningRun) {
  const std::string endless =
      Variant("endless", R"("baseProgram": "While (TRUE) { &Result := RPB(); }", "maxEvaluations": 0)");
  const std::string out = Path("out");
  const std::string err = Path("err");
  const pid_t pid = StartCli({"batch", endless, "--seeds", "1-4", "--jobs", "2", "--json"}, [&] {
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(err.c_str(), "w", stderr);
  });
  // Both jobs are inside their endless runs once the batch has used some processor time.
  ASSERT_TRUE(kelvor::testing::WaitForCpu(pid, std::chrono::milliseconds(400), std::chrono::seconds(30)));
  const kelvor::testing::StopResult stop = kelvor::testing::StopAndWait(pid, SIGINT);
  ASSERT_TRUE(stop.exited);
  EXPECT_EQ(stop.exitCode, 130) << ReadWholeFile(err);
  EXPECT_LT(stop.cpuAfterSignalMs, kelvor::testing::kStopCpuMs);
  const std::string output = ReadWholeFile(out);
  // The two runs in progress end as interrupted runs; the two others never start.
  const std::vector<json> records = Events(output, "run");
  ASSERT_EQ(records.size(), 2u) << output;
  for (const json& record : records) EXPECT_EQ(record["stoppedBy"], "interrupt");
  const std::vector<json> summaries = Events(output, "summary");
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0]["seeds"], 4);
  EXPECT_EQ(summaries[0]["runs"], 0);
  EXPECT_EQ(summaries[0]["unfinished"], 4);
  EXPECT_EQ(ReadWholeFile(err), "stopping\xE2\x80\xA6\n");
}

TEST_F(BatchCommand, ATerminalGetsAProgressLineAndAChart) {
  const std::string shown = RunOnTerminal({"batch", Variant("always", R"("fitnessThreshold": 2)"), "--seeds", "1-3"});
  EXPECT_NE(shown.find("\r\x1b[2KRuns 3 of 3 done, 3 solved, "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("seed 1:"), std::string::npos);  // no line per run
  EXPECT_NE(shown.find("Runs: 3 of 3 seeds finished"), std::string::npos);
  EXPECT_NE(shown.find("  100 % |#"), std::string::npos) << shown;
}

TEST_F(BatchCommand, ErrorsAndRefusals) {
  struct Case {
    std::string args;
    int exitCode;
    std::string err;  // the start of standard error
  };
  fs::create_directories(folder_ / "folder");
  std::ofstream(Path("file")) << "x";
  const std::string refusedEnv = Variant("refused", R"("populationSize": 0)");
  for (const Case& c : {
           Case{"--seeds x", 2, "kelvor-cli: --seeds takes seeds as A-B or A,B,C"},
           Case{"--seeds 1,,2", 2, "kelvor-cli: --seeds takes seeds as A-B or A,B,C"},
           Case{"--seeds 1-", 2, "kelvor-cli: --seeds takes seeds as A-B or A,B,C"},
           Case{"--seeds=-3", 2, "kelvor-cli: --seeds takes seeds as A-B or A,B,C"},
           Case{"--seeds 5-3", 2, "kelvor-cli: --seeds takes ranges from the lower seed to the higher, not '5-3'\n"},
           Case{"--seeds 1-3,2", 2, "kelvor-cli: --seeds names the run of seed 2 twice"},
           Case{"--seeds 7,4294967303", 2, "kelvor-cli: --seeds names the run of seed 7 twice"},
           Case{"--seeds 0-18446744073709551615", 2, "kelvor-cli: --seeds takes at most 1000000 seeds"},
           Case{"--seeds 1 --jobs 0", 2, "kelvor-cli: --jobs takes a whole number from 1 to 256, not '0'\n"},
           Case{"--seeds 1 --max-generations 0", 2, "kelvor-cli: --max-generations takes a whole number"},
           Case{"--seeds 1 --csv " + Path("folder"), 2,
                "kelvor-cli: Could not write to file " + Path("folder") + ": it exists and is not a regular file\n"},
           Case{"--seeds 1 --csv " + Path("absent/runs.csv"), 2,
                "kelvor-cli: Could not write to file " + Path("absent/runs.csv") + ": No such file or directory\n"},
           Case{"--seeds 1 --out " + Path("file"), 2, "kelvor-cli: cannot use " + Path("file")},
       }) {
    const CliResult result = Run("batch " + env_ + " " + c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args;
    EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << c.args << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.args;
  }
  EXPECT_EQ(Run("batch " + env_).exitCode, 2);  // --seeds is required
  EXPECT_EQ(Run("batch " + Path("absent.kvx") + " --seeds 1").exitCode, 2);
  EXPECT_EQ(Run("batch " + refusedEnv + " --seeds 1").exitCode, 1);
  // Standard output that cannot be written ends the batch with exit 1.
  const std::string command = std::string("'") + KELVOR_CLI + "' batch " + env_ + " --seeds 1-2 --json >/dev/full 2>" +
                              Path("full-err");
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_EQ(ReadWholeFile(folder_ / "full-err"),
            "kelvor-cli: cannot write to standard output: No space left on device\n");
}

}  // namespace
