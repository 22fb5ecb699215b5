// kelvor-cli where files, streams and settings are not what a command hopes for: it
// never destroys a file, never aborts, can always be stopped, and says what failed.
#include "hostile_conditions.h"

namespace {

using namespace kelvor::testing::hostile;

// A file reached through a link, a FIFO, a device and a FIFO among a run's C sources each test how
// a writer treats a path that is not a plain new file.
TEST_F(HostileConditions, WritersGoThroughLinksAndRefuseWhatIsNoFile) {
  // A symbolic link stays a link; the file it names gets the content.
  const fs::path real = folder_ / "real.kvx";
  std::ofstream(real) << "old";
  // The link's target is relative, so it resolves against the link's own folder, which is folder_
  // here.
  fs::create_symlink("real.kvx", folder_ / "link.kvx");
  const std::string json = std::string(KELVOR_TEST_DATA_DIR) + "/small-quadratic.json";
  ASSERT_EQ(Run("import " + json + " " + Path("link.kvx")).exitCode, 0);
  // The link must still be a link after the import, so the writer went through it rather than
  // replacing it with a regular file.
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.kvx"));
  // The file behind the link must have lost its "old" text and now hold the same bytes as kvx_.
  EXPECT_EQ(ReadWholeFile(real), ReadWholeFile(kvx_));

  // A FIFO or a device is refused with exit 2 and left as it was.
  const fs::path fifo = folder_ / "fifo.kvx";
  // Mode 0600 gives only the owner access; the call must succeed, or the refusal checked below
  // would prove nothing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // /dev/null is a character device, so the loop covers both kinds of special file.
  for (const std::string& target : {fifo.string(), std::string("/dev/null")}) {
    const CliResult refused = Run("import " + json + " " + target);
    EXPECT_EQ(refused.exitCode, 2) << target;
    EXPECT_NE(refused.err.find("is not a regular file"), std::string::npos) << refused.err;
  }
  // After both refusals each path must keep its kind; a writer that replaced either one would have
  // left a regular file in its place.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // The C sources of a run follow the same rule, checked before the run starts.
  fs::create_directories(folder_ / "c");
  // The FIFO takes the name of the third rank's source, so the first two could be written before
  // the check reached it.
  ASSERT_EQ(::mkfifo((folder_ / "c" / "rank-03.c").c_str(), 0600), 0);
  const CliResult run = Run("run " + kvx_ + " --seed 7 --json --c-out " + Path("c"));
  EXPECT_EQ(run.exitCode, 2);
  // Nothing on standard output means the run never started.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kelvor-cli: Could not write to file " + Path("c") +
                         "/rank-03.c: it exists and is not a regular file\n");
  EXPECT_TRUE(fs::is_fifo(folder_ / "c" / "rank-03.c"));
  // rank-01.c is absent, so every target was checked before any source was written.
  EXPECT_FALSE(fs::exists(folder_ / "c" / "rank-01.c"));
}

TEST_F(HostileConditions, AFolderGivenAsInputIsReportedNotFatal) {
  const std::string dir = folder_.string();
  // Every command that reads a file gets the folder, and so does the --functions option of eval;
  // each must give exit 2 and the same one-line message.
  for (const std::string& args : {"export " + dir, "tree " + dir, "eval " + dir, "import " + dir + " " + Path("o.kvx"),
                                 "check " + dir, "run " + dir, "eval - --functions " + dir}) {
    const CliResult result = Run(args);
    EXPECT_EQ(result.exitCode, 2) << args;
    EXPECT_EQ(result.err, "kelvor-cli: cannot read " + dir + ": Is a directory\n") << args;
  }
  // One unreadable file among several does not lose the others.
  const CliResult batch = Run("check " + kvx_ + " " + dir + " " + kvx_);
  EXPECT_EQ(batch.exitCode, 2);
  // Both readable files are still reported in their given order, while the unreadable one turns
  // the exit code into 2.
  EXPECT_EQ(batch.out, kvx_ + ": ready\n" + dir + ": unreadable\n" + kvx_ + ": ready\n");
}

TEST_F(HostileConditions, AFailedWriteToStandardOutputExitsOne) {
  const std::string text = Path("text.txt");
  std::ofstream(text) << "&x := 1;";
  for (const std::string& args : {"export " + kvx_, "tree " + text, "eval " + text, "run " + kvx_ + " --seed 7 --json",
                                 "run " + kvx_ + " --seed 7", std::string("random --seed 1 --count 1000000")}) {
    // /dev/full makes every write fail with "No space left on device"; Shell is used because the
    // redirection needs a shell.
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
           // Each field is one step past its limit (65 against at most 64, a population of 0, a
           // negative count) or names a built-in that does not exist.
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
    // Each case gets its own environment file with the field set; check and run must both refuse
    // it with exit 1, while read and usage errors elsewhere give 2.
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
  // A While loop with maxEvaluations 0 could run forever, yet check still succeeds and only prints
  // a warning on standard error.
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
  // The child's output goes to files so it can be read after the wait and shown if the wait fails.
  Child child({"run", deep, "--seed", "1", "--json", "--max-generations", "2"}, folder_ / "out", folder_ / "err");
  rusage usage{};
  ASSERT_EQ(child.Wait(std::chrono::minutes(5), &usage), 0) << ReadWholeFile(folder_ / "err");
  const auto lines = Lines(ReadWholeFile(folder_ / "out"));
  // Two generations give three lines; only the first two are searched for maxSize.
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    std::smatch size;
    ASSERT_TRUE(std::regex_search(lines[i], size, std::regex("\"maxSize\":([0-9]+)")));
    // Each generation's largest tree must be at most 100,000 nodes but more than 50,000, so the
    // limit is reached without being passed.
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
  // These are two ways of keeping a run busy: a While loop with no evaluation limit, and a
  // tournament of 2147483647 entrants.
  for (const Case& c : {Case{"endless-loop", R"("baseProgram": "While (TRUE) { &Result := RPB(); }",
                                               "maxEvaluations": 0)"},
                        Case{"huge-tournament", R"("tournamentSize": 2147483647, "selectionStrategy": 1)"}}) {
    const std::string path = Variant(c.name, c.fields);
    Child child({"run", path, "--seed", "1", "--json"}, folder_ / "out", folder_ / "err");
    // The signal is only sent once WaitForCpu reports success, so it arrives during the run and
    // not during start-up.
    ASSERT_TRUE(child.WaitForCpu(std::chrono::milliseconds(300), std::chrono::seconds(30))) << c.name;
    const kelvor::testing::StopResult stop = child.Stop(SIGINT);
    // 130 is 128 plus SIGINT's number 2, the shell's usual code for a process ended by Ctrl+C.
    EXPECT_EQ(stop.exitCode, 130) << c.name;
    EXPECT_LT(stop.cpuAfterSignalMs, kelvor::testing::kStopCpuMs) << c.name;
    const auto lines = Lines(ReadWholeFile(folder_ / "out"));
    ASSERT_FALSE(lines.empty()) << c.name;
    // rfind(prefix, 0) == 0 is a starts-with test: the last line must be the end event with the
    // interrupt as its cause.
    EXPECT_EQ(lines.back().rfind("{\"event\":\"end\",\"completed\":false,\"status\":\"**SIMULATION CANCELED**\","
                                 "\"stoppedBy\":\"interrupt\",\"seed\":1,",
                                 0),
              0u)
        << lines.back().substr(0, 200);
    // A last line ending in "]}" means the end event was written out whole, not cut off.
    EXPECT_EQ(lines.back().substr(lines.back().size() - 2), "]}");
    EXPECT_EQ(ReadWholeFile(folder_ / "err"), "stopping\xE2\x80\xA6\n") << c.name;
  }
}

TEST_F(HostileConditions, AResumedRunGoesOnAsIfNeverStopped) {
  // The timing fields differ from run to run, so they are removed before the outputs are compared.
  const std::regex seconds("\"seconds\":[-0-9.e+]+,");
  for (const std::string& file : {std::string(KELVOR_EXAMPLES_DIR) + "/quartic.kvx",
                                 std::string(KELVOR_TEST_DATA_DIR) + "/statements.json"}) {
    // The reference run goes to 12 generations on one thread, while the resumed run uses two
    // threads, so the thread count must not change the output.
    const std::string whole =
        std::regex_replace(Run("run " + file + " --seed 4 --json --max-generations 12 --threads 1").out, seconds, "");
    const CliResult first =
        Run("run " + file + " --seed 4 --json --max-generations 3 --checkpoint " + Path("run.ckpt"));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const CliResult resumed = Run("run --resume " + Path("run.ckpt") + " --json --max-generations 12 --threads 2");
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    // From generation 3 (saved as bred, before its testing) to the end, the same lines.
    const std::string rest = std::regex_replace(resumed.out, seconds, "");
    // Without this guard, a longer rest would make the substr start below zero; the size_t would
    // wrap and substr would throw.
    ASSERT_GE(whole.size(), rest.size());
    EXPECT_EQ(whole.substr(whole.size() - rest.size()), rest) << file;
    // The resumed output must start with generation 3, the generation the checkpoint saved.
    EXPECT_EQ(rest.rfind("{\"event\":\"generation\",\"generation\":3,", 0), 0u) << rest.substr(0, 80);
  }
  // A run killed at any moment leaves its last checkpoint whole.
  const std::string endless = std::string(" ") + KELVOR_SOURCE_DIR + "/bench/quartic-500.kvx";
  Child child({"run", endless.substr(1), "--seed", "6", "--json", "--checkpoint", Path("killed.ckpt")},
              folder_ / "out", folder_ / "err");
  // Killed once it has saved a checkpoint and gone on for a while.
  for (int wait = 0; wait < 3000 && !fs::exists(Path("killed.ckpt")); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait's result is ignored; whatever it returns, SIGKILL follows and gives the run no chance
  // to finish a write in progress.
  child.WaitForCpu(std::chrono::milliseconds(300), std::chrono::seconds(10));
  child.Signal(SIGKILL);
  child.Wait(std::chrono::seconds(5));
  // At most 200 generations in both the resumed run and the reference run, so the resumed output
  // can be compared with the reference's tail.
  const CliResult goOn = Run("run --resume " + Path("killed.ckpt") + " --json --max-generations 200");
  ASSERT_EQ(goOn.exitCode, 0) << goOn.err;
  std::smatch first;
  // The generation the resumed run starts from is captured only for the failure message.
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
  // An environment given together with --resume is refused as a usage error.
  EXPECT_EQ(Run("run " + kvx_ + " --resume " + Path("run.ckpt")).exitCode, 2);
  // A checkpoint given where an environment belongs says how to go on with it.
  const CliResult asEnvironment = Run("run " + Path("run.ckpt"));
  EXPECT_EQ(asEnvironment.exitCode, 2);
  EXPECT_EQ(asEnvironment.err, "kelvor-cli: " + Path("run.ckpt") +
                                   " is a checkpoint, not an environment; continue its run with kelvor-cli run "
                                   "--resume " + Path("run.ckpt") + "\n");
}

TEST_F(HostileConditions, SeedsAreCheckedAndAlwaysReported) {
  // The cases are a negative number, 2^64 (one past the largest), a fraction, a hex number and
  // trailing letters.
  for (const char* bad : {"-1", "18446744073709551616", "1.5", "0x10", "7abc"}) {
    const CliResult result = Run("run " + kvx_ + " --json --seed " + bad);
    EXPECT_EQ(result.exitCode, 2) << bad;
    EXPECT_NE(result.err.find("--seed takes a whole number from 0 to 18446744073709551615"), std::string::npos);
  }
  // 18446744073709551615 (2^64 − 1) is accepted, but the output is expected to report the seed as
  // 4294967295, which is 2^32 − 1.
  const CliResult largest = Run("run " + kvx_ + " --json --max-generations 1 --seed 18446744073709551615");
  EXPECT_NE(largest.out.find("\"seed\":4294967295,"), std::string::npos) << largest.err;

  // Without --seed the run tells its seed, and that seed replays it.
  const CliResult unseeded = Run("run " + kvx_ + " --json");
  std::smatch seed;
  // The seed chosen by an unseeded run is read back from its JSON output and used to replay it.
  ASSERT_TRUE(std::regex_search(unseeded.out, seed, std::regex("\"seed\":([0-9]+),")));
  const CliResult replay = Run("run " + kvx_ + " --json --seed " + seed[1].str());
  const std::regex seconds("\"seconds\":[-0-9.e+]+");
  EXPECT_EQ(std::regex_replace(unseeded.out, seconds, ""), std::regex_replace(replay.out, seconds, ""));
  // Plain text output also names the seed on its first line.
  EXPECT_EQ(Lines(Run("run " + kvx_ + " --seed 5").out).front(), "Seed: 5");
}

TEST_F(HostileConditions, MessagesSayWhatToDo) {
  struct Case {
    std::string args;
    std::string err;
  };
  for (const Case& c : {
           // Each message names what went wrong and where to look; --max-generations accepts 1 to
           // 2147483647, so 0 is refused.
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
  // A string where populationSize needs a number makes the file neither valid JSON settings nor a
  // .kvx file.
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
  // The escape byte must come out as the four characters \x1b, while the line break is kept as it
  // is.
  EXPECT_NE(result.err.find("Error while compiling function F\\x1b[2J\nx\n"), std::string::npos) << result.err;
  // No raw escape byte may appear anywhere on standard error.
  EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
}

TEST_F(HostileConditions, ATerminalGetsATableAndABar) {
  // With terminal output and no --verbose, the run shows a table and a progress bar.
  const std::string plain = RunOnTerminal({"run", kvx_, "--seed", "3", "--max-generations", "3"});
  const std::string header = "  Gen  Best of gen    Best ever  Avg fitness   Avg size      Time";
  ASSERT_NE(plain.find(header), std::string::npos) << plain;
  // The first and last match are at the same place, so the header appears only once.
  EXPECT_EQ(plain.find(header), plain.rfind(header));  // printed once
  // Generation 3's row must follow either a newline or the erase sequence that clears the bar
  // before the row is printed.
  EXPECT_TRUE(std::regex_search(plain, std::regex("(\n|\\[2K) +3 +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+s\r?\n")));
  EXPECT_NE(plain.find("\r\x1b[2K["), std::string::npos);  // the live bar
  // The long per-generation report appears only with --verbose, which keeps the table as well.
  EXPECT_EQ(plain.find("Average Individual Fitness"), std::string::npos);
  const std::string verbose = RunOnTerminal({"run", kvx_, "--seed", "3", "--max-generations", "3", "--verbose"});
  EXPECT_NE(verbose.find("Average Individual Fitness"), std::string::npos);
  EXPECT_NE(verbose.find(header), std::string::npos);
}

}  // namespace
