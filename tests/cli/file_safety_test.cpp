// kelvor-cli's files under hostile conditions, as a review found them: damaged run files,
// outsized twins, files the user may not write, checkpoints that cannot be written,
// temporaries of saves cut short, and outputs that would replace inputs.
#include "hostile_conditions.h"

namespace {

using namespace kelvor::testing::hostile;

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
    const kelvor::testing::StopResult stop = child.Stop(signal);
    EXPECT_EQ(stop.exitCode, 128 + signal) << signal;
    EXPECT_LT(stop.cpuAfterSignalMs, kelvor::testing::kStopCpuMs) << signal;
    const auto lines = Lines(ReadWholeFile(folder_ / "out"));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(R"("stoppedBy":"interrupt")"), std::string::npos) << lines.back().substr(0, 120);
    EXPECT_EQ(ReadWholeFile(folder_ / "err"), "stopping\xE2\x80\xA6\n");
  }
  Child batch({"batch", endless, "--seeds", "1-2", "--jobs", "2", "--json", "--out", Path("runs")}, folder_ / "out",
              folder_ / "err");
  ASSERT_TRUE(batch.WaitForCpu(std::chrono::milliseconds(400), std::chrono::seconds(30)));
  const kelvor::testing::StopResult stop = batch.Stop(SIGTERM);
  EXPECT_EQ(stop.exitCode, 143);
  EXPECT_LT(stop.cpuAfterSignalMs, kelvor::testing::kStopCpuMs);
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
