// kelvor-cli run over several processes started by mpirun, against the same run in
// one process.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "cli_runner.h"

namespace {

using kelvor::testing::CliResult;
using kelvor::testing::ReadWholeFile;
using kelvor::testing::RunCli;
using kelvor::testing::RunShell;

#ifdef KELVOR_MPIEXEC
constexpr bool kMpiBuilt = true;
constexpr const char* kMpiexec = KELVOR_MPIEXEC;
#else
constexpr bool kMpiBuilt = false;
constexpr const char* kMpiexec = "";
#endif

// mpirun as tests need it: as root too (CI runs as root), more ranks than cores, shared
// memory only (a container may have no usable network). Open MPI leaves some of its own
// memory to the operating system at exit, which LeakSanitizer would report: the
// suppressions name its libraries only, whose stacks need the slow unwinder to be known.
std::string Mpirun() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = std::string(asan ? asan : "") + ":fast_unwind_on_malloc=0";
  return "LSAN_OPTIONS=suppressions='" + std::string(KELVOR_TEST_DATA_DIR) +
         "/mpi-leaks.supp':print_suppressions=0 ASAN_OPTIONS='" + asanOptions + "' '" + kMpiexec +
         "' --oversubscribe --allow-run-as-root --mca btl self,vader --mca btl_vader_single_copy_mechanism none "
         "-x LSAN_OPTIONS -x ASAN_OPTIONS ";
}

std::string Cli() { return std::string("'") + KELVOR_CLI + "' "; }

CliResult RunOnRanks(int ranks, const std::string& args) {
  return RunShell(Mpirun() + "-np " + std::to_string(ranks) + " " + Cli() + args);
}

std::string WithoutTimes(const std::string& text) {
  const std::string json = std::regex_replace(text, std::regex("\"seconds\":[-0-9.e+]+"), "\"seconds\":0");
  return std::regex_replace(json, std::regex("Exec Time: [0-9:]+"), "Exec Time: -");
}

class MpiRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kMpiBuilt) GTEST_SKIP() << "kelvor-cli was built without MPI (KELVOR_MPI is OFF), or no mpirun was found: nothing "
                                 "to run over ranks";
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvor-mpi-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(MpiRun, ThreeRanksGiveTheOneProcessRun) {
  struct Case {
    std::string file;
    std::string options;
  };
  const std::string examples = KELVOR_EXAMPLES_DIR;
  const std::string data = KELVOR_TEST_DATA_DIR;
  const Case cases[] = {
      {examples + "/quartic.kvx", "--seed 3 --json"},
      {examples + "/quartic.kvx", "--seed 11 --max-generations 6"},  // the plain lines
      {data + "/statements.json", "--seed 3 --json"},                // persistent attributes
      {examples + "/multiplexer.kvx", "--seed 5 --json --max-generations 4"},
  };
  for (const Case& c : cases) {
    const CliResult one = RunCli("run " + c.file + " " + c.options + " --threads 1");
    ASSERT_EQ(one.exitCode, 0) << c.file << one.err;
    const CliResult three = RunOnRanks(3, "run " + c.file + " " + c.options);
    EXPECT_EQ(three.exitCode, 0) << c.file << " " << c.options << "\n" << three.err;
    EXPECT_EQ(WithoutTimes(three.out), WithoutTimes(one.out)) << c.file << " " << c.options;
    EXPECT_EQ(three.err, one.err) << c.file << " " << c.options;
  }
}

// kelvor-cli alone never loads MPI's libraries (they cost a run's start); only the
// ranks under mpirun run the build with MPI, as the tests above show.
TEST(MpiStart, AProcessAloneLoadsNoMpiLibrary) {
  const CliResult loaded = RunShell("LD_DEBUG=libs " + Cli() + "random --seed 1 --count 1");
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  ASSERT_NE(loaded.err.find("libc.so"), std::string::npos) << "the loader did not list what it loads";
  for (const char* library : {"libmpi", "libopen-pal", "libopen-rte", "libhwloc", "libevent", "libpmix"})
    EXPECT_EQ(loaded.err.find(library), std::string::npos) << library << " is loaded";
}

// A checkpoint holds every Individual's attribute store as its test left it: the stores
// that come back from the other ranks must be those of the one-process run.
TEST_F(MpiRun, CheckpointsAndResumedRunsMatchTheOneProcessRun) {
  const std::string file = std::string(KELVOR_TEST_DATA_DIR) + "/statements.json";
  const auto one = dir_ / "one.ckpt";
  const auto three = dir_ / "three.ckpt";
  ASSERT_EQ(RunCli("run " + file + " --seed 4 --json --max-generations 3 --checkpoint " + one.string()).exitCode, 0);
  ASSERT_EQ(RunOnRanks(3, "run " + file + " --seed 4 --json --max-generations 3 --checkpoint " + three.string())
                .exitCode,
            0);
  EXPECT_EQ(ReadWholeFile(three), ReadWholeFile(one));

  const CliResult resumedHere = RunCli("run --resume " + one.string() + " --json --max-generations 6");
  const CliResult resumedOnRanks = RunOnRanks(2, "run --resume " + one.string() + " --json --max-generations 6");
  ASSERT_EQ(resumedHere.exitCode, 0);
  EXPECT_EQ(resumedOnRanks.exitCode, 0) << resumedOnRanks.err;
  EXPECT_EQ(WithoutTimes(resumedOnRanks.out), WithoutTimes(resumedHere.out));
}

// Every rank must prepare what rank 0 prepared; rank 0 says which did not, before the
// first generation, and every rank ends.
TEST_F(MpiRun, RanksThatPreparedSomethingElseAreRefused) {
  const std::string quartic = std::string(KELVOR_EXAMPLES_DIR) + "/quartic.kvx";
  const std::string sextic = std::string(KELVOR_EXAMPLES_DIR) + "/sextic.kvx";
  const std::string missing = (dir_ / "missing.kvx").string();
  struct Case {
    std::string rank0;  // rank 0's arguments
    std::string rest;   // the other two ranks'
    std::string message;
  };
  const Case cases[] = {
      {"run " + quartic + " --seed 3", "run " + sextic + " --seed 3",
       "kelvor-cli: rank 1 read a different environment (digest "},
      {"run " + quartic + " --seed 3", "run " + missing + " --seed 3", "kelvor-cli: rank 1 could not prepare the run ("},
      {"run " + quartic + " --seed 3", "run " + quartic + " --seed 4", "kelvor-cli: rank 1 was started with other run options"},
  };
  for (const Case& c : cases) {
    const CliResult result =
        RunShell(Mpirun() + "-np 1 " + Cli() + c.rank0 + " : -np 2 " + Cli() + c.rest);
    EXPECT_EQ(result.exitCode, 2) << c.rest << "\n" << result.err;
    EXPECT_EQ(result.out, "") << c.rest;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // The same file under another name is the same environment.
  const auto copy = dir_ / "copy.kvx";
  std::filesystem::copy_file(quartic, copy);
  const CliResult same = RunShell(Mpirun() + "-np 1 " + Cli() + "run " + quartic +
                                  " --seed 3 --json --max-generations 2 : -np 1 " + Cli() + "run " + copy.string() +
                                  " --seed 3 --json --max-generations 2");
  EXPECT_EQ(same.exitCode, 0) << same.err;
  // Rank 0 refusing the run itself (a usage error) ends the other ranks as well.
  const CliResult usage = RunOnRanks(3, "run " + quartic + " --max-generations 0");
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_EQ(usage.out, "");
}

// A batch over ranks makes every run as a local batch does, prints what a local batch
// prints and keeps the same files; runs left unfinished go on from their checkpoints on
// whichever rank gets them.
TEST_F(MpiRun, ABatchOverThreeRanksIsTheLocalBatch) {
  const std::string quartic = std::string(KELVOR_EXAMPLES_DIR) + "/quartic.kvx";
  const std::string statements = std::string(KELVOR_TEST_DATA_DIR) + "/statements.json";
  for (const std::string& file : {quartic, statements}) {
    const std::string args = "batch " + file + " --seeds 1-7 --max-generations 6";
    const CliResult local = RunCli(args + " --json --jobs 2 --out " + (dir_ / "local").string());
    ASSERT_EQ(local.exitCode, 0) << local.err;
    const CliResult ranks = RunOnRanks(3, args + " --json --out " + (dir_ / "ranks").string());
    EXPECT_EQ(ranks.exitCode, 0) << ranks.err;
    EXPECT_EQ(WithoutTimes(ranks.out), WithoutTimes(local.out)) << file;
    for (int seed = 1; seed <= 7; ++seed) {
      const std::string name = "seed-" + std::to_string(seed) + ".jsonl";
      EXPECT_EQ(WithoutTimes(ReadWholeFile(dir_ / "ranks" / name)), WithoutTimes(ReadWholeFile(dir_ / "local" / name)))
          << file << " " << name;
    }
    std::filesystem::remove_all(dir_ / "local");
    std::filesystem::remove_all(dir_ / "ranks");
  }

  // Every seed left with a checkpoint (as a killed batch leaves them) goes on from it.
  const auto folder = dir_ / "resumed";
  ASSERT_EQ(RunCli("batch " + statements + " --seeds 1-4 --max-generations 8 --out " + folder.string()).exitCode, 0);
  for (int seed = 1; seed <= 4; ++seed) {
    const std::string stem = (folder / ("seed-" + std::to_string(seed))).string();
    std::filesystem::remove(stem + ".jsonl");
    ASSERT_EQ(RunCli("run " + statements + " --seed " + std::to_string(seed) +
                     " --max-generations 3 --threads 1 --checkpoint " + stem + ".checkpoint")
                  .exitCode,
              0);
  }
  const CliResult resumed = RunOnRanks(3, "batch " + statements + " --seeds 1-4 --max-generations 8 --out " +
                                              folder.string());
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  for (int seed = 1; seed <= 4; ++seed) {
    EXPECT_NE(resumed.out.find("seed " + std::to_string(seed) + ": "), std::string::npos);
    const CliResult run = RunCli("run " + statements + " --json --max-generations 8 --seed " + std::to_string(seed));
    EXPECT_EQ(WithoutTimes(ReadWholeFile(folder / ("seed-" + std::to_string(seed) + ".jsonl"))), WithoutTimes(run.out))
        << "seed " << seed;
  }
  EXPECT_NE(resumed.out.find("(resumed after generation 2)"), std::string::npos) << resumed.out;
}

// The ranks of a batch must read the same environment and options; rank 0 says which
// did not, and every rank ends.
TEST_F(MpiRun, ABatchRefusesRanksThatReadSomethingElse) {
  const std::string quartic = std::string(KELVOR_EXAMPLES_DIR) + "/quartic.kvx";
  const std::string sextic = std::string(KELVOR_EXAMPLES_DIR) + "/sextic.kvx";
  const CliResult other = RunShell(Mpirun() + "-np 1 " + Cli() + "batch " + quartic + " --seeds 1-3 : -np 2 " + Cli() +
                                   "batch " + sextic + " --seeds 1-3");
  EXPECT_EQ(other.exitCode, 2) << other.err;
  EXPECT_EQ(other.out, "");
  EXPECT_NE(other.err.find("kelvor-cli: rank 1 read a different environment (digest "), std::string::npos)
      << other.err;
  const CliResult jobs = RunOnRanks(2, "batch " + quartic + " --seeds 1-3 --jobs 2");
  EXPECT_EQ(jobs.exitCode, 2);
  EXPECT_NE(jobs.err.find("kelvor-cli: under mpirun each rank makes one run at a time"), std::string::npos)
      << jobs.err;
}

// A rank that dies ends the batch: mpirun ends every rank, and rank 0 first names the
// seeds that did not finish, whose checkpoints a batch started again goes on from.
TEST_F(MpiRun, ABatchThatLosesARankNamesItsUnfinishedSeeds) {
  const std::string folder = (dir_ / "runs").string();
  const std::string batch = Cli() + "batch " + KELVOR_SOURCE_DIR +
                            "/bench/quartic-2000.kvx --seeds 1-3 --max-generations 1000000 --checkpoint-every 1 "
                            "--out '" + folder + "'";
  // The third rank is a shell that starts the same command, then kills it once seed 1's
  // run has saved its first checkpoint (another seed's may come first, and then seed 1
  // would have none to go on from).
  const std::string dying = "sh -c \"" + batch + " & child=\\$!; until test -e '" + folder +
                            "'/seed-1.checkpoint; do sleep 0.05; done; kill -9 \\$child; wait \\$child\"";
  const std::string expected =
      "kelvor-cli: the batch was ended by mpirun (a rank ended early, or mpirun was stopped); "
      "seeds not finished: 1, 2, 3; start the batch again with the same --out to make them";
  // Now and then (about one run in seven on a busy machine) rank 0's last words do not
  // reach mpirun's output before mpirun ends the job: such a run is tried again.
  CliResult result;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::filesystem::remove_all(folder);
    result = RunShell(Mpirun() + "-np 2 " + batch + " : -np 1 " + dying);
    if (result.err.find(expected) != std::string::npos) break;
  }
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "runs" / "seed-1.checkpoint"));
}

// SIGUSR1 to mpirun (which passes it on) stops a run as Ctrl+C stops one process: rank 0
// reports, and the ranks testing for it end as well, mid-generation.
TEST_F(MpiRun, SigusrToMpirunStopsTheRunWithItsReport) {
  const auto out = dir_ / "out";
  const auto pid = dir_ / "pid";
  const auto rc = dir_ / "rc";
  const std::string run = Mpirun() + "-np 3 " + Cli() + "run " + KELVOR_SOURCE_DIR +
                          "/bench/quartic-2000.kvx --seed 1 --json --max-generations 1000000";
  const std::string script = run + " > '" + out.string() + "' 2>/dev/null & echo \\$! > '" + pid.string() +
                             "'; wait \\$!; echo \\$? > '" + rc.string() + "'";
  ASSERT_EQ(std::system(("sh -c \"" + script + "\" &").c_str()), 0);
  const auto waitFor = [](const std::function<bool()>& ready) {
    for (int i = 0; i < 1200 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return ready();
  };
  ASSERT_TRUE(waitFor([&] { return ReadWholeFile(out).find("\"generation\":2,") != std::string::npos; }));
  const pid_t mpirun = std::stoi(ReadWholeFile(pid));
  ASSERT_EQ(::kill(mpirun, SIGUSR1), 0);
  ASSERT_TRUE(waitFor([&] { return !ReadWholeFile(rc).empty(); })) << "the ranks did not end";
  EXPECT_EQ(std::stoi(ReadWholeFile(rc)), 130);
  const std::string output = ReadWholeFile(out);
  EXPECT_NE(output.find("\"stoppedBy\":\"interrupt\""), std::string::npos) << output.substr(output.size() - 300);
}

}  // namespace
