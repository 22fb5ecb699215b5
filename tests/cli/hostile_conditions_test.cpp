// kelvor-cli where files, streams and settings are not what a command hopes for: it
// never destroys a file, never aborts, can always be stopped, and says what failed.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A child kelvor-cli with its output in files, for tests that signal it.
class Child {
 public:
  Child(const std::vector<std::string>& args, const fs::path& out, const fs::path& err)
      : pid_(StartCli(args, [&] {
          std::freopen(out.c_str(), "w", stdout);
          std::freopen(err.c_str(), "w", stderr);
        })) {}
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  bool WaitForCpu(std::chrono::milliseconds cpu, std::chrono::seconds limit) {
    return kelvor::testing::WaitForCpu(pid_, cpu, limit);
  }
  // Waits up to limit for the exit; the exit code, or -1 when it did not end in time
  // (then it is killed).
  int Wait(std::chrono::milliseconds limit, rusage* usage = nullptr) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    rusage ignored{};
    while (::wait4(pid_, &status, WNOHANG, usage ? usage : &ignored) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

class HostileConditions : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("kelvor-hostile-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    base_ = ReadWholeFile(fs::path(KELVOR_TEST_DATA_DIR) / "small-quadratic.json");
    kvx_ = (folder_ / "small.kvx").string();
    ASSERT_EQ(Run("import " + std::string(KELVOR_TEST_DATA_DIR) + "/small-quadratic.json " + kvx_).exitCode, 0);
  }
  void TearDown() override { fs::remove_all(folder_); }

  CliResult Run(const std::string& args) { return kelvor::testing::RunCli(args); }
  // The small test environment with some fields replaced, as a JSON twin.
  std::string Variant(const std::string& name, const std::string& fields) {
    nlohmann::json json = nlohmann::json::parse(base_);
    json.update(nlohmann::json::parse("{" + fields + "}"));
    const fs::path path = folder_ / (name + ".json");
    std::ofstream(path, std::ios::binary) << json.dump(2);
    return path.string();
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // Runs a shell command line that starts with kelvor-cli's arguments and sets up its
  // own standard output; standard error is captured.
  CliResult Shell(const std::string& tail) {
    std::string command = "'";
    command += KELVOR_CLI;
    command += "' " + tail + " 2>'" + Path("shell-err") + "'";
    const int status = std::system(command.c_str());
    CliResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadWholeFile(folder_ / "shell-err");
    return result;
  }

  // Runs kelvor-cli with args (not through a shell), its output into files; as nobody
  // when the test runs as root, who may write any file.
  CliResult RunUnprivileged(const std::vector<std::string>& args) {
    const fs::path out = folder_ / "unprivileged-out";
    const fs::path err = folder_ / "unprivileged-err";
    const pid_t pid = StartCli(args, [&] {
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(err.c_str(), "w", stderr);
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
    });
    int status = 0;
    ::waitpid(pid, &status, 0);
    CliResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadWholeFile(out);
    result.err = ReadWholeFile(err);
    return result;
  }
  // The names in the test's folder that start with a dot: temporaries of saves.
  std::vector<std::string> HiddenFiles(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
  std::string base_;
  std::string kvx_;
};

TEST_F(HostileConditions, WritersGoThroughLinksAndRefuseWhatIsNoFile) {
  // A symbolic link stays a link; the file it names gets the content.
  const fs::path real = folder_ / "real.kvx";
  std::ofstream(real) << "old";
  fs::create_symlink("real.kvx", folder_ / "link.kvx");
  const std::string json = std::string(KELVOR_TEST_DATA_DIR) + "/small-quadratic.json";
  ASSERT_EQ(Run("import " + json + " " + Path("link.kvx")).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.kvx"));
  EXPECT_EQ(ReadWholeFile(real), ReadWholeFile(kvx_));

  // A FIFO or a device is refused with exit 2 and left as it was.
  const fs::path fifo = folder_ / "fifo.kvx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& target : {fifo.string(), std::string("/dev/null")}) {
    const CliResult refused = Run("import " + json + " " + target);
    EXPECT_EQ(refused.exitCode, 2) << target;
    EXPECT_NE(refused.err.find("is not a regular file"), std::string::npos) << refused.err;
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // The C sources of a run follow the same rule, checked before the run starts.
  fs::create_directories(folder_ / "c");
  ASSERT_EQ(::mkfifo((folder_ / "c" / "rank-03.c").c_str(), 0600), 0);
  const CliResult run = Run("run " + kvx_ + " --seed 7 --json --c-out " + Path("c"));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kelvor-cli: Could not write to file " + Path("c") +
                         "/rank-03.c: it exists and is not a regular file\n");
  EXPECT_TRUE(fs::is_fifo(folder_ / "c" / "rank-03.c"));
  EXPECT_FALSE(fs::exists(folder_ / "c" / "rank-01.c"));
}

TEST_F(HostileConditions, AFolderGivenAsInputIsReportedNotFatal) {
  const std::string dir = folder_.string();
  for (const std::string& args : {"export " + dir, "tree " + dir, "eval " + dir, "import " + dir + " " + Path("o.kvx"),
                                 "check " + dir, "run " + dir, "eval - --functions " + dir}) {
    const CliResult result = Run(args);
    EXPECT_EQ(result.exitCode, 2) << args;
    EXPECT_EQ(result.err, "kelvor-cli: cannot read " + dir + ": Is a directory\n") << args;
  }
  // One unreadable file among several does not lose the others.
  const CliResult batch = Run("check " + kvx_ + " " + dir + " " + kvx_);
  EXPECT_EQ(batch.exitCode, 2);
  EXPECT_EQ(batch.out, kvx_ + ": ready\n" + dir + ": unreadable\n" + kvx_ + ": ready\n");
}

TEST_F(HostileConditions, AFailedWriteToStandardOutputExitsOne) {
  const std::string text = Path("text.txt");
  std::ofstream(text) << "&x := 1;";
  for (const std::string& args : {"export " + kvx_, "tree " + text, "eval " + text, "run " + kvx_ + " --seed 7 --json",
                                 "run " + kvx_ + " --seed 7", std::string("random --seed 1 --count 1000000")}) {
    const CliResult result = Shell(args + " >/dev/full");
    EXPECT_EQ(result.exitCode, 1) << args;
    EXPECT_EQ(result.err, "kelvor-cli: cannot write to standard output: No space left on device\n") << args;
  }
  // A closed pipe ends quietly, as Unix tools do.
  const CliResult piped = Shell("random --seed 1 --count 100000000 | head -c 1 >/dev/null");
  EXPECT_EQ(piped.err, "");
}

TEST_F(HostileConditions, SettingsThatCannotRunAreRefused) {
  struct Case {
    const char* fields;
    const char* message;
  };
  for (const Case& c : {
           Case{R"("maxDepth": 65)", "The maximum depth (maxDepth) is 65; at most 64 is allowed.\n"},
           Case{R"("populationSize": 0)", "The population size (populationSize) is 0; a run needs at least 1 Individual.\n"},
           Case{R"("populationSize": 1000000)",
                "The population size (populationSize) of 1000000 is too large to fit in memory with these settings; "
                "at most 524285 Individuals fit.\n"},
           Case{R"("maxUnproductiveGenerations": -1)",
                "The maximum number of unproductive generations (maxUnproductiveGenerations) is -1; it must be 0 or "
                "more, or the run never ends.\n"},
           Case{R"("shrinkageGenerations": -2)",
                "The number of shrinkage generations (shrinkageGenerations) is -2; it must be 0 or more, or the run "
                "never ends.\n"},
           Case{R"("selectedBuiltins": ["Function +", "Function ^"])",
                "The selected built-in \"Function ^\" (selectedBuiltins) is not one of the built-in functions and "
                "statements Kelvor offers.\n"},
       }) {
    const std::string path = Variant("refused", c.fields);
    const CliResult check = Run("check " + path);
    EXPECT_EQ(check.exitCode, 1) << c.fields;
    EXPECT_EQ(check.err, c.message);
    EXPECT_EQ(Run("run " + path).exitCode, 1) << c.fields;
  }
  // A loop without an evaluation limit is allowed, with a warning.
  const std::string loops = Variant("loops", R"("maxEvaluations": 0, "baseProgram": "RPB();", "selectableAttributes": true,
      "attributes": [{"name": "Result", "type": "Number", "persistent": false, "available": true}],
      "selectedBuiltins": ["Statement While", "Statement :=", "Function +", "B-Function >"])");
  const CliResult warned = Run("check " + loops);
  EXPECT_EQ(warned.exitCode, 0) << warned.err;
  EXPECT_NE(warned.err.find("Warning: the loop While is selected and there is no evaluation limit"),
            std::string::npos)
      << warned.err;
}

TEST_F(HostileConditions, DeepTreesStayWithinTheirNodeLimit) {
  // Full trees of depth 64 would never fit in memory; each is held to the node limit.
  const std::string deep = Variant("deep", R"("maxDepth": 64, "generationStrategy": 0, "populationSize": 4,
      "honorRollSize": 2, "maxEvaluations": 0)");
  Child child({"run", deep, "--seed", "1", "--json", "--max-generations", "2"}, folder_ / "out", folder_ / "err");
  rusage usage{};
  ASSERT_EQ(child.Wait(std::chrono::minutes(5), &usage), 0) << ReadWholeFile(folder_ / "err");
  const auto lines = Lines(ReadWholeFile(folder_ / "out"));
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    std::smatch size;
    ASSERT_TRUE(std::regex_search(lines[i], size, std::regex("\"maxSize\":([0-9]+)")));
    EXPECT_LE(std::stoi(size[1]), 100000);
    EXPECT_GT(std::stoi(size[1]), 50000);
  }
  // Ten trees of 100,000 nodes and what testing them needs: far below a gigabyte of
  // data, whatever the sanitizers add.
  EXPECT_LT(usage.ru_maxrss, 2L << 20) << "KiB";
}

TEST_F(HostileConditions, CtrlCEndsEveryKindOfRunAtOnce) {
  struct Case {
    const char* name;
    const char* fields;
  };
  for (const Case& c : {Case{"endless-loop", R"("baseProgram": "While (TRUE) { &Result := RPB(); }",
                                               "maxEvaluations": 0)"},
                        Case{"huge-tournament", R"("tournamentSize": 2147483647, "selectionStrategy": 1)"}}) {
    const std::string path = Variant(c.name, c.fields);
    Child child({"run", path, "--seed", "1", "--json"}, folder_ / "out", folder_ / "err");
    ASSERT_TRUE(child.WaitForCpu(std::chrono::milliseconds(300), std::chrono::seconds(30))) << c.name;
    child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(std::chrono::seconds(1)), 130) << c.name;
    const auto lines = Lines(ReadWholeFile(folder_ / "out"));
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines.back().rfind("{\"event\":\"end\",\"completed\":false,\"status\":\"**SIMULATION CANCELED**\","
                                 "\"stoppedBy\":\"interrupt\",\"seed\":1,",
                                 0),
              0u)
        << lines.back().substr(0, 200);
    EXPECT_EQ(lines.back().substr(lines.back().size() - 2), "]}");
    EXPECT_EQ(ReadWholeFile(folder_ / "err"), "stopping\xE2\x80\xA6\n") << c.name;
  }
}

TEST_F(HostileConditions, AResumedRunGoesOnAsIfNeverStopped) {
  const std::regex seconds("\"seconds\":[-0-9.e+]+,");
  for (const std::string& file : {std::string(KELVOR_EXAMPLES_DIR) + "/quartic.kvx",
                                 std::string(KELVOR_TEST_DATA_DIR) + "/statements.json"}) {
    const std::string whole =
        std::regex_replace(Run("run " + file + " --seed 4 --json --max-generations 12 --threads 1").out, seconds, "");
    const CliResult first =
        Run("run " + file + " --seed 4 --json --max-generations 3 --checkpoint " + Path("run.ckpt"));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const CliResult resumed = Run("run --resume " + Path("run.ckpt") + " --json --max-generations 12 --threads 2");
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    // From generation 3 (saved as bred, before its testing) to the end, the same lines.
    const std::string rest = std::regex_replace(resumed.out, seconds, "");
    ASSERT_GE(whole.size(), rest.size());
    EXPECT_EQ(whole.substr(whole.size() - rest.size()), rest) << file;
    EXPECT_EQ(rest.rfind("{\"event\":\"generation\",\"generation\":3,", 0), 0u) << rest.substr(0, 80);
  }
  // A run killed at any moment leaves its last checkpoint whole.
  const std::string endless = std::string(" ") + KELVOR_SOURCE_DIR + "/bench/quartic-500.kvx";
  Child child({"run", endless.substr(1), "--seed", "6", "--json", "--checkpoint", Path("killed.ckpt")},
              folder_ / "out", folder_ / "err");
  // Killed once it has saved a checkpoint and gone on for a while.
  for (int wait = 0; wait < 3000 && !fs::exists(Path("killed.ckpt")); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  child.WaitForCpu(std::chrono::milliseconds(300), std::chrono::seconds(10));
  child.Signal(SIGKILL);
  child.Wait(std::chrono::seconds(5));
  const CliResult goOn = Run("run --resume " + Path("killed.ckpt") + " --json --max-generations 200");
  ASSERT_EQ(goOn.exitCode, 0) << goOn.err;
  std::smatch first;
  ASSERT_TRUE(std::regex_search(goOn.out, first, std::regex("\"generation\":([0-9]+),")));
  const std::string whole = std::regex_replace(
      Run("run" + endless + " --seed 6 --json --max-generations 200").out, seconds, "");
  const std::string rest = std::regex_replace(goOn.out, seconds, "");
  EXPECT_EQ(whole.substr(whole.size() - rest.size()), rest) << "resumed at generation " << first[1];
  // Not a checkpoint, or a damaged one: a clear error.
  std::ofstream(Path("bad.ckpt")) << "KELVOR CHECKPOINT\n garbage";
  for (const std::string& bad : {Path("bad.ckpt"), kvx_, Path("absent.ckpt")}) {
    const CliResult refused = Run("run --resume " + bad);
    EXPECT_EQ(refused.exitCode, 2) << bad;
    EXPECT_EQ(refused.err.rfind("kelvor-cli: cannot resume from " + bad + ": ", 0), 0u) << refused.err;
  }
  EXPECT_EQ(Run("run " + kvx_ + " --resume " + Path("run.ckpt")).exitCode, 2);
  // A checkpoint given where an environment belongs says how to go on with it.
  const CliResult asEnvironment = Run("run " + Path("run.ckpt"));
  EXPECT_EQ(asEnvironment.exitCode, 2);
  EXPECT_EQ(asEnvironment.err, "kelvor-cli: " + Path("run.ckpt") +
                                   " is a checkpoint, not an environment; continue its run with kelvor-cli run "
                                   "--resume " + Path("run.ckpt") + "\n");
}

TEST_F(HostileConditions, SeedsAreCheckedAndAlwaysReported) {
  for (const char* bad : {"-1", "18446744073709551616", "1.5", "0x10", "7abc"}) {
    const CliResult result = Run("run " + kvx_ + " --json --seed " + bad);
    EXPECT_EQ(result.exitCode, 2) << bad;
    EXPECT_NE(result.err.find("--seed takes a whole number from 0 to 18446744073709551615"), std::string::npos);
  }
  const CliResult largest = Run("run " + kvx_ + " --json --max-generations 1 --seed 18446744073709551615");
  EXPECT_NE(largest.out.find("\"seed\":4294967295,"), std::string::npos) << largest.err;

  // Without --seed the run tells its seed, and that seed replays it.
  const CliResult unseeded = Run("run " + kvx_ + " --json");
  std::smatch seed;
  ASSERT_TRUE(std::regex_search(unseeded.out, seed, std::regex("\"seed\":([0-9]+),")));
  const CliResult replay = Run("run " + kvx_ + " --json --seed " + seed[1].str());
  const std::regex seconds("\"seconds\":[-0-9.e+]+");
  EXPECT_EQ(std::regex_replace(unseeded.out, seconds, ""), std::regex_replace(replay.out, seconds, ""));
  EXPECT_EQ(Lines(Run("run " + kvx_ + " --seed 5").out).front(), "Seed: 5");
}

TEST_F(HostileConditions, MessagesSayWhatToDo) {
  struct Case {
    std::string args;
    std::string err;
  };
  for (const Case& c : {
           Case{"frobnicate", "kelvor-cli: unknown command 'frobnicate'; the commands are tree, eval, export, import, "
                              "check, run, batch, random, cases, trace, render (kelvor-cli --help describes them)\n"},
           Case{"run " + kvx_ + " --max-generations 0",
                "kelvor-cli: --max-generations takes a whole number of generations from 1 to 2147483647, not '0'\n"},
           Case{"eval - --functions " + Path("absent.kvx"),
                "kelvor-cli: cannot read " + Path("absent.kvx") + ": No such file or directory\n"},
       }) {
    const CliResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.args;
    EXPECT_EQ(result.err, c.err);
  }
  // A JSON twin is read where an environment is expected, whatever its name.
  fs::copy_file(std::string(KELVOR_TEST_DATA_DIR) + "/small-quadratic.json", folder_ / "twin.kvx");
  for (const std::string& path : {std::string(KELVOR_TEST_DATA_DIR) + "/small-quadratic.json", Path("twin.kvx")})
    EXPECT_EQ(Run("check " + path).exitCode, 0) << path;
  std::ofstream(Path("broken.kvx")) << "{\"populationSize\": \"many\"}";
  const CliResult broken = Run("check " + Path("broken.kvx"));
  EXPECT_EQ(broken.exitCode, 2);
  EXPECT_NE(broken.err.find("is neither a .kvx file nor a JSON twin"), std::string::npos) << broken.err;
}

TEST_F(HostileConditions, TextsFromFilesCannotControlTheTerminal) {
  // A user function's name with an escape sequence and a line break, in the message
  // about its body.
  const std::string path = Variant("escape", R"("userFunctions": [{"name": "F\u001b[2J\nx", "returnType": "Number",
      "selected": false, "body": "&&&", "parameters": []}])");
  const CliResult result = Run("check " + path);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Error while compiling function F\\x1b[2J\nx\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
}

TEST_F(HostileConditions, ATerminalGetsATableAndABar) {
  const std::string plain = RunOnTerminal({"run", kvx_, "--seed", "3", "--max-generations", "3"});
  const std::string header = "  Gen  Best of gen    Best ever  Avg fitness   Avg size      Time";
  ASSERT_NE(plain.find(header), std::string::npos) << plain;
  EXPECT_EQ(plain.find(header), plain.rfind(header));  // printed once
  EXPECT_TRUE(std::regex_search(plain, std::regex("(\n|\\[2K) +3 +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+s\r?\n")));
  EXPECT_NE(plain.find("\r\x1b[2K["), std::string::npos);  // the live bar
  EXPECT_EQ(plain.find("Average Individual Fitness"), std::string::npos);
  const std::string verbose = RunOnTerminal({"run", kvx_, "--seed", "3", "--max-generations", "3", "--verbose"});
  EXPECT_NE(verbose.find("Average Individual Fitness"), std::string::npos);
  EXPECT_NE(verbose.find(header), std::string::npos);
}


// 1. A batch started again keeps a run only when its output is whole: a line that is no
// JSON, generation lines missing, or a file cut to its end event makes the seed run
// again, and the run made again is the same run.
TEST_F(HostileConditions, ARestartedBatchRunsDamagedRunFilesAgain) {
  const std::string out = Path("runs");
  const std::string env = Variant("long", R"("fitnessThreshold": 0, "maxUnproductiveGenerations": 1000)");
  const std::string batch = "batch " + env + " --seeds 1-4 --max-generations 12 --out " + out;
  const CliResult first = Run(batch + " --json");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const auto seedFile = [&out](int seed) { return fs::path(out) / ("seed-" + std::to_string(seed) + ".jsonl"); };
  std::vector<std::string> whole;
  for (int seed = 1; seed <= 4; ++seed) whole.push_back(ReadWholeFile(seedFile(seed)));
  std::vector<std::string> lines = Lines(whole[1]);
  ASSERT_GE(lines.size(), 12u);
  // Seed 2: a line of garbage in the middle.
  lines.insert(lines.begin() + 5, "{\"event\":\"generation\",garbage");
  std::string damaged;
  for (const std::string& line : lines) damaged += line + "\n";
  std::ofstream(seedFile(2), std::ios::binary) << damaged;
  // Seed 3: only its end event is left.
  std::ofstream(seedFile(3), std::ios::binary) << Lines(whole[2]).back() << "\n";
  // Seed 4: generation lines 3 to 8 deleted.
  lines = Lines(whole[3]);
  lines.erase(lines.begin() + 2, lines.begin() + 8);
  damaged.clear();
  for (const std::string& line : lines) damaged += line + "\n";
  std::ofstream(seedFile(4), std::ios::binary) << damaged;

  const CliResult again = Run(batch);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  const std::vector<std::string> shown = Lines(again.out);
  ASSERT_GE(shown.size(), 4u);
  for (int seed = 1; seed <= 4; ++seed) {
    EXPECT_EQ(shown[static_cast<size_t>(seed - 1)].ends_with(" (kept from an earlier batch)"), seed == 1)
        << shown[static_cast<size_t>(seed - 1)];
  }
  const std::regex seconds("\"seconds\":[-0-9.e+]+");
  for (int seed = 1; seed <= 4; ++seed)
    EXPECT_EQ(std::regex_replace(ReadWholeFile(seedFile(seed)), seconds, ""),
              std::regex_replace(whole[static_cast<size_t>(seed - 1)], seconds, ""))
        << "seed " << seed;
}

// 2. A .kvx file whose JSON twin would be larger than Kelvor reads is refused where it is
// read, so that `export` never writes a twin that `import` and a batch's own
// environment.json refuse.
TEST_F(HostileConditions, AnEnvironmentWhoseTwinWouldBeTooLargeIsRefused) {
  // A description of twelve million control characters: 12 MiB as .kvx, 72 MiB as JSON.
  // Made in the .kvx bytes: the description's one-byte length and text become the long
  // form (0xFF, 0xFFFF, a 32-bit length) and the long text.
  nlohmann::json json = nlohmann::json::parse(base_);
  json["description"] = "PLACEHOLDER";
  std::ofstream(Path("large.json"), std::ios::binary) << json.dump();
  ASSERT_EQ(Run("import " + Path("large.json") + " " + Path("large.kvx")).exitCode, 0);
  std::string bytes = ReadWholeFile(Path("large.kvx"));
  const size_t at = bytes.find("\x0bPLACEHOLDER");
  ASSERT_NE(at, std::string::npos);
  const uint32_t length = 12000000;
  std::string text = "\xff\xff\xff";
  for (int shift = 0; shift < 32; shift += 8) text += static_cast<char>((length >> shift) & 0xFF);
  text.append(length, '\x01');
  bytes.replace(at, 12, text);
  std::ofstream(Path("large.kvx"), std::ios::binary) << bytes;
  const std::string message =
      Path("large.kvx") + ": its JSON twin would be larger than 64 MiB, the most Kelvor reads from one file\n";
  for (const std::string& args : {"check " + Path("large.kvx"), "export " + Path("large.kvx"),
                                 "batch " + Path("large.kvx") + " --seeds 1 --out " + Path("runs")}) {
    const CliResult refused = Run(args);
    EXPECT_EQ(refused.exitCode, 2) << args;
    EXPECT_NE(refused.err.find(message), std::string::npos) << args << ": " << refused.err;
    EXPECT_EQ(refused.out, "") << args;
  }
  EXPECT_FALSE(fs::exists(Path("runs")));
}

// 3. A writer replaces a file only where the user may write it: a read-only file in a
// folder anyone may write (owned by root, when the test runs as root) is refused, and
// left as it was, by every writer.
TEST_F(HostileConditions, WritersReplaceOnlyFilesTheUserMayWrite) {
  fs::permissions(folder_, fs::perms::all);
  fs::create_directories(folder_ / "c");
  fs::permissions(folder_ / "c", fs::perms::all);
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const std::string json = std::string(KELVOR_TEST_DATA_DIR) + "/small-quadratic.json";
  struct Case {
    std::vector<std::string> args;
    fs::path target;
    std::string before;  // what the message says first
  };
  for (const Case& c : {
           Case{{"import", json, Path("ro.kvx")}, Path("ro.kvx"), "kelvor-cli: "},
           Case{{"run", kvx_, "--seed", "1", "--json", "--checkpoint", Path("ro.ck")}, Path("ro.ck"),
                "kelvor-cli: cannot write the checkpoint: "},
           Case{{"run", kvx_, "--seed", "1", "--json", "--c-out", Path("c")}, folder_ / "c" / "rank-01.c",
                "kelvor-cli: "},
           Case{{"batch", kvx_, "--seeds", "1", "--csv", Path("ro.csv")}, Path("ro.csv"), "kelvor-cli: "},
       }) {
    std::ofstream(c.target) << "theirs";
    fs::permissions(c.target, readOnly);
    const CliResult refused = RunUnprivileged(c.args);
    EXPECT_EQ(refused.exitCode, 2) << c.args[0] << " " << refused.err;
    EXPECT_EQ(refused.err, c.before + c.target.string() + " is not writable\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(ReadWholeFile(c.target), "theirs");
    EXPECT_EQ(fs::status(c.target).permissions(), readOnly);
  }
  EXPECT_EQ(HiddenFiles(folder_), std::vector<std::string>{});
}

// 4. A checkpoint that cannot be written stops the run: refused before generation 1 when
// the target cannot take it; a save that fails later (a full disk; here the file size
// limit) ends the run with an error, and the last checkpoint is left as it was.
TEST_F(HostileConditions, ACheckpointThatCannotBeWrittenStopsTheRun) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  for (const std::string& target : {folder_.string(), Path("fifo"), std::string("/dev/null"), Path("absent/ck")}) {
    const CliResult refused = Run("run " + kvx_ + " --seed 1 --json --checkpoint " + target);
    EXPECT_EQ(refused.exitCode, 2) << target;
    EXPECT_EQ(refused.out, "") << target;
    EXPECT_EQ(refused.err.rfind("kelvor-cli: cannot write the checkpoint: Could not write to file " + target + ": ", 0),
              0u)
        << refused.err;
    EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
  }
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));

  const std::string checkpoint = Path("run.ck");
  ASSERT_EQ(Run("run " + kvx_ + " --seed 1 --json --max-generations 3 --checkpoint " + checkpoint).exitCode, 0);
  const std::string saved = ReadWholeFile(checkpoint);
  const std::string command = "( trap '' XFSZ; ulimit -f 1; '" + std::string(KELVOR_CLI) + "' run " + kvx_ +
                              " --seed 1 --json --checkpoint " + checkpoint + " 2>'" + Path("err") +
                              "'; echo $? >'" + Path("code") + "' ) | cat >'" + Path("out") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadWholeFile(Path("code")), "1\n") << ReadWholeFile(Path("err"));
  const std::vector<std::string> lines = Lines(ReadWholeFile(Path("out")));
  ASSERT_EQ(lines.size(), 2u);  // the first generation, then the end
  EXPECT_EQ(lines[1].rfind(R"({"event":"end","completed":false,"status":"**SIMULATION CANCELED**","stoppedBy":"error",)", 0),
            0u)
      << lines[1].substr(0, 120);
  EXPECT_EQ(ReadWholeFile(Path("err")), "kelvor-cli: cannot write the checkpoint: Could not write to file " + checkpoint +
                                            ": File too large\nThe run was stopped because its checkpoint could not "
                                            "be saved.\n");
  EXPECT_EQ(ReadWholeFile(checkpoint), saved);
  EXPECT_EQ(HiddenFiles(folder_), std::vector<std::string>{});
}

// 5. Saves leave no temporaries behind: what a save cut short left (and the numbered
// ones of earlier versions) goes with the next run or batch; SIGTERM and SIGHUP stop a
// run or a batch as Ctrl+C does, so that they never cut a save short.
TEST_F(HostileConditions, StopSignalsAndCutSavesLeaveNoDebris) {
  const std::string checkpoint = Path("run.ck");
  for (const char* stale : {".run.ck.saving", ".run.ck.saving-0", ".run.ck.saving-16"})
    std::ofstream(folder_ / stale) << "debris";
  ASSERT_EQ(Run("run " + kvx_ + " --seed 1 --json --max-generations 3 --checkpoint " + checkpoint).exitCode, 0);
  EXPECT_EQ(HiddenFiles(folder_), std::vector<std::string>{});

  const std::string endless =
      Variant("endless", R"("baseProgram": "While (TRUE) { &Result := RPB(); }", "maxEvaluations": 0)");
  for (const int signal : {SIGTERM, SIGHUP}) {
    Child child({"run", endless, "--seed", "1", "--json", "--checkpoint", checkpoint}, folder_ / "out",
                folder_ / "err");
    ASSERT_TRUE(child.WaitForCpu(std::chrono::milliseconds(300), std::chrono::seconds(30)));
    child.Signal(signal);
    EXPECT_EQ(child.Wait(std::chrono::seconds(2)), 128 + signal) << signal;
    const auto lines = Lines(ReadWholeFile(folder_ / "out"));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(R"("stoppedBy":"interrupt")"), std::string::npos) << lines.back().substr(0, 120);
    EXPECT_EQ(ReadWholeFile(folder_ / "err"), "stopping\xE2\x80\xA6\n");
  }
  Child batch({"batch", endless, "--seeds", "1-2", "--jobs", "2", "--json", "--out", Path("runs")}, folder_ / "out",
              folder_ / "err");
  ASSERT_TRUE(batch.WaitForCpu(std::chrono::milliseconds(400), std::chrono::seconds(30)));
  batch.Signal(SIGTERM);
  EXPECT_EQ(batch.Wait(std::chrono::seconds(2)), 143);
  EXPECT_EQ(Lines(ReadWholeFile(folder_ / "out")).back().rfind(R"({"event":"summary","seeds":2,"runs":0,)", 0), 0u);

  // A batch folder: temporaries of its own files go, other files stay.
  const std::string out = Path("kept");
  ASSERT_EQ(Run("batch " + kvx_ + " --seeds 1-2 --max-generations 3 --out " + out).exitCode, 0);
  for (const char* stale : {".seed-1.checkpoint.saving-0", ".seed-2.jsonl.saving", ".environment.json.saving-3"})
    std::ofstream(fs::path(out) / stale) << "debris";
  std::ofstream(fs::path(out) / ".notes.saving") << "someone else's";
  ASSERT_EQ(Run("batch " + kvx_ + " --seeds 1-2 --max-generations 3 --out " + out).exitCode, 0);
  EXPECT_EQ(HiddenFiles(out), std::vector<std::string>{".notes.saving"});
}

// 7. No output may replace a file the command reads, however it is spelt (a link, a hard
// link, another path), nor one of the files a batch keeps in its --out folder.
TEST_F(HostileConditions, OutputsNeverReplaceInputs) {
  const std::string out = Path("runs");
  ASSERT_EQ(Run("batch " + kvx_ + " --seeds 1 --max-generations 2 --out " + out).exitCode, 0);
  fs::create_symlink("small.kvx", folder_ / "link.kvx");
  fs::create_hard_link(kvx_, folder_ / "hard.kvx");
  fs::create_hard_link(kvx_, fs::path(out) / "seed-5.checkpoint");
  fs::create_directories(folder_ / "c");
  fs::create_symlink("../small.kvx", folder_ / "c" / "rank-02.c");
  fs::create_symlink("runs/seed-1.jsonl", folder_ / "to-seed");
  const std::string json = std::string(KELVOR_TEST_DATA_DIR) + "/small-quadratic.json";
  fs::copy_file(json, folder_ / "twin.json");
  struct Case {
    std::string args;
    std::string message;
  };
  const std::string environment = ", the environment the ";
  for (const Case& c : {
           Case{"batch " + kvx_ + " --seeds 1 --csv " + kvx_,
                "--csv " + kvx_ + " is the same file as " + kvx_ + environment + "batch reads"},
           Case{"batch " + kvx_ + " --seeds 1 --csv " + Path("hard.kvx"),
                "--csv " + Path("hard.kvx") + " is the same file as " + kvx_ + environment + "batch reads"},
           Case{"run " + kvx_ + " --seed 1 --checkpoint " + kvx_,
                "--checkpoint " + kvx_ + " is the same file as " + kvx_ + environment + "run reads"},
           Case{"run " + Path("link.kvx") + " --seed 1 --checkpoint " + folder_.string() + "/./small.kvx",
                "--checkpoint " + folder_.string() + "/./small.kvx is the same file as " + Path("link.kvx") +
                    environment + "run reads"},
           Case{"run " + kvx_ + " --seed 1 --c-out " + Path("c"),
                "--c-out " + Path("c") + "/rank-02.c is the same file as " + kvx_ + environment + "run reads"},
           Case{"run " + kvx_ + " --seed 1 --portable-c-out " + Path("c"),
                "--portable-c-out " + Path("c") + "/rank-02.c is the same file as " + kvx_ + environment +
                    "run reads"},
           Case{"batch " + kvx_ + " --seeds 1 --out " + out + " --csv " + out + "/environment.json",
                "--csv " + out + "/environment.json is one of the files the batch keeps in " + out + " (--out)"},
           Case{"batch " + kvx_ + " --seeds 1 --out " + out + " --csv " + out + "/seed-1.jsonl",
                "--csv " + out + "/seed-1.jsonl is one of the files the batch keeps in " + out + " (--out)"},
           Case{"batch " + kvx_ + " --seeds 1 --out " + out + " --csv " + out + "/seed-7.run.json",
                "--csv " + out + "/seed-7.run.json is one of the files the batch keeps in " + out + " (--out)"},
           Case{"batch " + kvx_ + " --seeds 1 --out " + out + " --csv " + Path("to-seed"),
                "--csv " + Path("to-seed") + " is one of the files the batch keeps in " + out + " (--out)"},
           Case{"batch " + Path("hard.kvx") + " --seeds 1 --out " + out,
                "--out " + out + "/seed-5.checkpoint is the same file as " + Path("hard.kvx") + environment +
                    "batch reads"},
           Case{"import " + Path("twin.json") + " " + Path("twin.json"),
                Path("twin.json") + " is the same file as " + Path("twin.json") + ", the JSON twin import reads"},
       }) {
    const std::string kvx = ReadWholeFile(kvx_);
    const std::string kept = ReadWholeFile(fs::path(out) / "environment.json");
    const CliResult refused = Run(c.args);
    EXPECT_EQ(refused.exitCode, 2) << c.args;
    EXPECT_EQ(refused.err, "kelvor-cli: " + c.message + "; give another file\n") << c.args;
    EXPECT_EQ(ReadWholeFile(kvx_), kvx);
    EXPECT_EQ(ReadWholeFile(fs::path(out) / "environment.json"), kept);
  }
  EXPECT_EQ(ReadWholeFile(folder_ / "twin.json"), ReadWholeFile(json));
  // Both kinds of C source are named rank-NN.c: one folder would keep only one kind.
  const CliResult shared = Run("run " + kvx_ + " --seed 1 --c-out " + Path("sources") + " --portable-c-out " +
                               folder_.string() + "/./sources");
  EXPECT_EQ(shared.exitCode, 2);
  EXPECT_EQ(shared.err, "kelvor-cli: --portable-c-out " + folder_.string() +
                            "/./sources is the folder of --c-out; give another folder\n");
  // A run goes on saving to the checkpoint it resumed from, and a batch replays the
  // environment its folder keeps.
  ASSERT_EQ(Run("run " + kvx_ + " --seed 1 --max-generations 2 --checkpoint " + Path("ck")).exitCode, 0);
  EXPECT_EQ(Run("run --resume " + Path("ck") + " --max-generations 4 --checkpoint " + Path("ck")).exitCode, 0);
  const CliResult replay = Run("batch " + out + "/environment.json --seeds 1 --max-generations 2 --out " + out);
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
}

// Smaller points: arguments are UTF-8 and echoed as such; a resumed run's generation
// limit must lie beyond its checkpoint; eval has an evaluation limit of its own.
TEST_F(HostileConditions, ArgumentsLimitsAndResumesSayWhatTheyMean) {
  const CliResult seeds = Run("batch " + kvx_ + " --seeds '\xD9\xA1'");
  EXPECT_EQ(seeds.exitCode, 2);
  EXPECT_NE(seeds.err.find(", not '\xD9\xA1'\n"), std::string::npos) << seeds.err;
  const CliResult control = Run("run " + kvx_ + " --seed \"$(printf '\\033[2J\\377')\"");
  EXPECT_NE(control.err.find(", not '\\x1b[2J\\xff'\n"), std::string::npos) << control.err;
  const CliResult path = Run("check " + Path("\xC3\xA9t\xC3\xA9.kvx"));
  EXPECT_EQ(path.err, "kelvor-cli: cannot read " + Path("\xC3\xA9t\xC3\xA9.kvx") + ": No such file or directory\n");

  ASSERT_EQ(Run("run " + kvx_ + " --seed 1 --max-generations 3 --checkpoint " + Path("ck")).exitCode, 0);
  for (const char* limit : {"1", "2"}) {
    const CliResult refused = Run("run --resume " + Path("ck") + " --json --max-generations " + limit);
    EXPECT_EQ(refused.exitCode, 2) << limit;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "kelvor-cli: --max-generations " + std::string(limit) + " was reached before the checkpoint " +
                               Path("ck") + " was saved, after generation 2; give more than 2\n");
  }
  EXPECT_EQ(Lines(Run("run --resume " + Path("ck") + " --json --max-generations 3").out).size(), 2u);

  std::ofstream(Path("loop.txt")) << "While (TRUE) { &x := &x + 1; }";
  Child eval({"eval", Path("loop.txt"), "--attr", "x:Number=0"}, folder_ / "out", folder_ / "err");
  ASSERT_EQ(eval.Wait(std::chrono::minutes(3)), 0);
  const nlohmann::json result = nlohmann::json::parse(ReadWholeFile(folder_ / "out"));
  EXPECT_GT(result["evaluations"].get<int64_t>(), 10000000);
  EXPECT_LT(result["evaluations"].get<int64_t>(), 10000010);
  EXPECT_EQ(ReadWholeFile(folder_ / "err"),
            "kelvor-cli: the text was stopped at the evaluation limit of 10000000 (--limit N sets another, --limit 0 "
            "none)\n");
}

}  // namespace
