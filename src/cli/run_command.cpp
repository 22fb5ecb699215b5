// kelvor-cli run: prepares an environment file as Execute does and runs its simulation
// to the end, with a live table on a terminal, plain lines, or JSON Lines.
#include <CLI/CLI.hpp>
#include <unistd.h>
#include <vector>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/portable_c_files.h"
#include "cli/stop_signals.h"
#include "core/file_io.h"
#include "distribute/environment_digest.h"
#include "distribute/rank_group.h"
#include "document/environment_doc.h"
#include "document/run_limits.h"
#include "engine/checkpoint.h"
#include "engine/random.h"
#include "engine/simulation.h"
#include "engine/slot_testing.h"
#include "experiment/run_events.h"
#include "experiment/seeded_run.h"

namespace kelvor::cli {

using namespace kelvor::experiment;
using namespace kelvor::distribute;

namespace {

struct RunOptions {
  std::string path;
  std::string seedText;
  std::string skipDrawsText;
  std::string maxGenerationsText;
  std::string threadsText;
  std::string checkpointPath;
  std::string checkpointEveryText;
  std::string resumePath;
  bool json = false;
  bool verbose = false;
  std::string cOut;
  std::string portableCOut;
};

// Standard output of a run: once a write fails, the run stops.
struct RunOutput {
  void Emit(const std::string& text) {
    if (!WriteStandardOutput(text)) failed = true;
  }
  bool failed = false;
};

// Ctrl+C (or another stop signal), or output that can no longer be written, stops the
// run at its next stop test; a checkpoint that cannot be written is said on standard error.
class CliRunObserver : public RunObserver {
 public:
  explicit CliRunObserver(RunOutput& output) : output_(output) {}
  bool StopNow() override { return StopSignals::Count().load(std::memory_order_relaxed) > 0 || output_.failed; }
  void CheckpointFailed(const std::string& error) override {
    std::cerr << "kelvor-cli: cannot write the checkpoint: " << ArgumentText(error) << "\n";
  }

 protected:
  RunOutput& output_;
};

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Text output. On a terminal: a table with one row per generation under a header, and
// a redrawn status and progress line below it (with --verbose, every statistics text as
// well). Elsewhere: the statistics texts of each generation as plain lines.
// The run's seed line comes first: "Seed: S" (", after D draws").
class TextRunDisplay final : public CliRunObserver {
 public:
  TextRunDisplay(bool terminal, bool verbose, std::string seedLine, RunOutput& output)
      : CliRunObserver(output), terminal_(terminal), verbose_(verbose), seedLine_(std::move(seedLine)) {}

  void BeginRun() override {
    output_.Emit(seedLine_ + "\n");
    start_ = std::chrono::steady_clock::now();
  }
  void ShowStatus(const std::string& text) override {
    status_ = text;
    if (terminal_) Redraw(true);
  }
  void ShowProgress(int done, int total) override {
    done_ = done;
    total_ = total;
    if (terminal_) Redraw(false);
  }
  void ShowText(TextPlace place, const std::string& text) override { texts_[place] = TrimRight(text); }
  void ShowBestFitness(double fitness, bool) override { best_ = fitness; }
  void GenerationReported(const GenerationStatistics& statistics) override {
    std::string out = ClearLine();
    if (!terminal_ || verbose_) out += StatisticsTexts(statistics);
    if (terminal_) {
      if (!headerShown_) {
        out += "  Gen  Best of gen    Best ever  Avg fitness   Avg size      Time\n";
        headerShown_ = true;
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
      char row[160];
      std::snprintf(row, sizeof row, "%5d  %11.4f  %11.4f  %11.4f  %9.2f  %7.1fs%s\n", statistics.generation,
                    statistics.bestOfGeneration, statistics.bestEver, statistics.averageFitness,
                    statistics.averageSize, seconds, statistics.mode == kShrinkageMode ? "  shrinkage" : "");
      out += row;
    }
    output_.Emit(out);
    if (terminal_) Redraw(true);
  }
  void EndRun() override {
    if (terminal_) output_.Emit(ClearLine());
  }

 private:
  std::string StatisticsTexts(const GenerationStatistics& statistics) {
    std::string out;
    for (TextPlace place : {TextPlace::CurrentGeneration, TextPlace::GenerationTime, TextPlace::TotalTime,
                            TextPlace::UnproductiveCount}) {
      out += texts_[place];
      out += '\n';
    }
    if (statistics.mode == kShrinkageMode || texts_.count(TextPlace::ShrinkageCount)) {
      out += texts_[TextPlace::ShrinkageCount];
      out += '\n';
    }
    for (TextPlace place : {TextPlace::AverageFitness, TextPlace::AverageDepth, TextPlace::AverageSize}) {
      out += texts_[place];
      out += '\n';
    }
    char best[64];
    std::snprintf(best, sizeof best, "Current Best Fitness: %1.4f\n\n", best_);
    out += best;
    return out;
  }
  std::string ClearLine() {
    if (!drawn_) return {};
    drawn_ = false;
    return "\r\x1b[2K";
  }
  void Redraw(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    constexpr int kWidth = 30;
    const double q = total_ > 0 ? std::clamp(static_cast<double>(done_) / total_, 0.0, 1.0) : 0.0;
    // The marks follow the percentage shown, so that 100 % fills them all.
    const int percent = static_cast<int>(std::lround(100 * q));
    const int filled = percent * kWidth / 100;
    std::string line = "\r\x1b[2K[";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kWidth - filled), ' ');
    char number[16];
    std::snprintf(number, sizeof number, "] %3d%% ", percent);
    line += number;
    line += TerminalText(status_);
    output_.Emit(line);
    drawn_ = true;
  }

  bool terminal_;
  bool verbose_;
  std::string seedLine_;
  bool drawn_ = false;
  bool headerShown_ = false;
  std::string status_;
  int done_ = 0;
  int total_ = 1;
  double best_ = 0;
  std::map<TextPlace, std::string> texts_;
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point lastDraw_{};
};

// JSON Lines: one line per generation's statistics step, written at once.
class JsonRunDisplay final : public CliRunObserver {
 public:
  using CliRunObserver::CliRunObserver;
  void GenerationReported(const GenerationStatistics& s) override { output_.Emit(GenerationEvent(s)); }
};

std::string HonorRollText(const Simulation& simulation, const std::vector<HonorRollReport>& roll) {
  std::string out = simulation.finalStatus + "\n";
  if (simulation.stoppedBy == StopReason::MaxGenerations)
    out += "Stopped after generation " + std::to_string(simulation.generations) + ", as --max-generations asked\n";
  if (!roll.empty()) out += "Honor Roll\n";
  for (const HonorRollReport& entry : roll) {
    char head[96];
    std::snprintf(head, sizeof head, "%2d. id %d  fitness %1.4f  depth %d  size %d  ", entry.rank, entry.identifier,
                  entry.fitness, entry.depth, entry.size);
    out += head + TerminalText(entry.functionalList) + "\n";
  }
  return out;
}

// Where --c-out keeps the C source of honor-roll entry rank: rank-NN.c.
std::string CSourcePath(const std::string& folder, int rank) {
  char name[32];
  std::snprintf(name, sizeof name, "rank-%02d.c", rank);
  return (std::filesystem::path(folder) / name).string();
}
// The rank of a rank-NN.c name; 0 for any other name.
int CSourceRank(const std::string& name) {
  if (name.size() < 8 || name.size() > 16 || !name.starts_with("rank-") || !name.ends_with(".c") ||
      name.find_first_not_of("0123456789", 5) != name.size() - 2)
    return 0;
  return std::stoi(name.substr(5));
}

// Makes folder ready for the rank-NN.c files option writes after the run: it exists, a
// first file can be written there, and no file the run will replace there is one it
// reads. False after saying why.
bool PrepareSourceFolder(std::string_view option, const std::string& folder, const char* what,
                         const std::vector<InputFile>& read, int honorRollSize) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    std::cerr << "kelvor-cli: cannot use " << ArgumentText(folder) << " as the folder for " << what << ": "
              << (ec ? ec.message() : "it is not a folder") << "\n";
    return false;
  }
  std::string reason;
  if (!CheckOutputFile(CSourcePath(folder, 1), reason)) {
    std::cerr << "kelvor-cli: " << ArgumentText(reason) << "\n";
    return false;
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string path = entry.path().string();
    const int rank = CSourceRank(entry.path().filename().string());
    if (rank == 0 || rank > honorRollSize) continue;
    if (!OutputSparesInputs(option, path, read)) return false;
    if (!CheckOutputFile(path, reason)) {
      std::cerr << "kelvor-cli: " << ArgumentText(reason) << "\n";
      return false;
    }
  }
  return true;
}

// Writes each honor-roll entry's C source as rank-NN.c in folder; false after a failure,
// which is reported.
bool WriteCSources(const std::string& folder, const std::vector<HonorRollReport>& roll) {
  bool ok = true;
  for (const HonorRollReport& entry : roll) {
    std::string error;
    if (!SaveFileReplacing(CSourcePath(folder, entry.rank), entry.cSource, error)) {
      std::cerr << "kelvor-cli: " << ArgumentText(error) << "\n";
      ok = false;
    }
  }
  return ok;
}

// What every rank of a run over several processes must have alike: the environment as
// prepared (EnvironmentDigest), and the options that decide which run it is.
uint64_t SettingsDigest(const RunOptions& options) {
  uint64_t hash = Fnv1a(options.seedText);
  hash = Fnv1a(std::string_view("\0", 1), hash);
  hash = Fnv1a(options.skipDrawsText, hash);
  hash = Fnv1a(std::string_view("\0", 1), hash);
  return Fnv1a(options.maxGenerationsText, hash);
}

// Keeps the first message, as the reason a rank gives for not being ready.
class FirstMessageSink final : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override {
    if (first.empty()) first = text;
  }
  bool AskYesNo(const std::string& text) override {
    ShowMessage(text);
    return false;
  }
  std::string first;
};

// A rank other than 0: reads and prepares the same environment as rank 0, silently
// (rank 0 reports for every rank), then tests what rank 0 sends until the run ends.
int ServeRun(const RunOptions& options, RankGroup& ranks) {
  // Rank 0 says when the run ends; a Ctrl+C that reaches this process too must not end
  // it first.
  StopSignals signals(StopSignals::Set::OtherRank);
  CEnvironmentDoc document;
  RankReport mine;
  mine.settingsDigest = SettingsDigest(options);
  std::string error;
  if (!options.resumePath.empty()) {
    std::string bytes;
    Checkpoint checkpoint;
    mine.prepared = ReadFileBytes(options.resumePath, bytes, error, kMaxCheckpointFileBytes) &&
                    ReadCheckpoint(bytes, checkpoint, error);
    if (mine.prepared) document.environment = std::move(checkpoint.environment);
  } else {
    mine.prepared = LoadEnvironmentInput(options.path, document.environment, error);
  }
  FirstMessageSink messages;
  if (mine.prepared && !document.PrepareForRun(messages)) {
    mine.prepared = false;
    error = messages.first.empty() ? "its check refused the environment" : messages.first;
  }
  if (mine.prepared)
    mine.environmentDigest = EnvironmentDigest(document.environment);
  else
    mine.reason = error;
  if (!ranks.Agree(mine, error)) return kExitOk;  // rank 0 says why

  // The run as rank 0 makes it, never run here: its tests draw no random numbers.
  RunObserver quiet;
  SilentMessageSink silent;
  RunRequest request;
  request.threads = 1;
  SeededRun run(std::move(request), document, quiet, silent);
  ranks.ServeTests(run.GetSimulation());
  return kExitOk;
}

int RunEnvironment(const RunOptions& options) {
  // Under mpirun every rank runs this command: rank 0 runs the simulation and reports,
  // the others test fitness for it.
  const std::unique_ptr<RankGroup> ranks = JoinRankGroup();
  const bool spread = ranks && ranks->Size() > 1;
  if (spread && ranks->Rank() != 0) return ServeRun(options, *ranks);

  std::optional<uint32_t> seed;
  if (!options.seedText.empty()) {
    const auto value = ReadNumberOption("--seed", options.seedText, 0, UINT64_MAX, kSeedRule);
    if (!value) return kExitUsage;
    seed = static_cast<uint32_t>(*value);
  }
  uint64_t skipDraws = 0;
  int maxGenerations = 0;
  int threads = RunRequest::kOnePerCore;
  int checkpointEvery = 1;
  constexpr std::string_view kGenerations = "a whole number of generations from 1 to 2147483647";
  if (!ReadOptionalNumber("--skip-draws", options.skipDrawsText, 0, UINT64_MAX,
                          "a whole number of draws from 0 to 18446744073709551615", skipDraws) ||
      !ReadOptionalNumber("--max-generations", options.maxGenerationsText, 1, INT32_MAX, kGenerations,
                          maxGenerations) ||
      !ReadOptionalNumber("--threads", options.threadsText, 1, 256, "a whole number from 1 to 256", threads) ||
      !ReadOptionalNumber("--checkpoint-every", options.checkpointEveryText, 1, INT32_MAX, kGenerations,
                          checkpointEvery))
    return kExitUsage;

  const bool resuming = !options.resumePath.empty();
  if (resuming == !options.path.empty() || (resuming && (seed || skipDraws > 0))) {
    std::cerr << "kelvor-cli: run takes an environment, or --resume with a checkpoint (which holds the environment "
                 "and the seed), not both\n";
    return kExitUsage;
  }
  CEnvironmentDoc document;
  std::string error;
  Checkpoint checkpoint;
  if (resuming) {
    std::string bytes;
    std::string reason;
    if (!ReadFileBytes(options.resumePath, bytes, reason, kMaxCheckpointFileBytes) ||
        !ReadCheckpoint(bytes, checkpoint, reason)) {
      std::cerr << "kelvor-cli: cannot resume from " << ArgumentText(options.resumePath) << ": " << TerminalText(reason)
                << "\n";
      return kExitUsage;
    }
    // The run goes on with the generation after the checkpoint's: a limit at or below
    // that one was reached before the checkpoint was saved.
    if (maxGenerations > 0 && maxGenerations <= checkpoint.state.generation) {
      std::cerr << "kelvor-cli: --max-generations " << maxGenerations << " was reached before the checkpoint "
                << ArgumentText(options.resumePath) << " was saved, after generation " << checkpoint.state.generation
                << "; give more than " << checkpoint.state.generation << "\n";
      return kExitUsage;
    }
    document.environment = checkpoint.environment;
    seed = checkpoint.seed;
    skipDraws = checkpoint.skipDraws;
  } else if (!LoadEnvironmentInput(options.path, document.environment, error)) {
    std::cerr << "kelvor-cli: " << error << "\n";
    return kExitUsage;
  }
  StderrMessageSink messages;
  if (!document.PrepareForRun(messages)) return kExitRefused;
  for (const std::string& warning : RunSettingWarnings(document.environment))
    std::cerr << TerminalText(warning) << "\n";
  const Environment& env = document.environment;
  // What is written after the run must be writable before it starts, and no output may
  // replace what the run reads.
  const std::vector<InputFile> inputs{{options.path, "the environment the run reads"},
                                      {options.resumePath, "the checkpoint the run goes on from"}};
  if (!options.checkpointPath.empty()) {
    // Resuming from the file it keeps saving to is how a run goes on and on.
    if (!OutputSparesInputs("--checkpoint", options.checkpointPath, {inputs.front()})) return kExitUsage;
    std::string reason;
    if (!CheckOutputFile(options.checkpointPath, reason)) {
      std::cerr << "kelvor-cli: cannot write the checkpoint: " << ArgumentText(reason) << "\n";
      return kExitUsage;
    }
  }
  {
    std::vector<InputFile> read = inputs;
    read.push_back({options.checkpointPath, "the run's checkpoint"});
    if (!options.cOut.empty() &&
        !PrepareSourceFolder("--c-out", options.cOut, "C sources", read, env.honorRollSize))
      return kExitUsage;
    if (!options.portableCOut.empty()) {
      // Both write rank-NN.c: one folder for both would keep only the second.
      if (!options.cOut.empty() && SameFile(options.cOut, options.portableCOut)) {
        std::cerr << "kelvor-cli: --portable-c-out " << ArgumentText(options.portableCOut)
                  << " is the folder of --c-out; give another folder\n";
        return kExitUsage;
      }
      if (!PrepareSourceFolder("--portable-c-out", options.portableCOut, "portable C", read, env.honorRollSize))
        return kExitUsage;
    }
  }
  if (spread) {
    std::string refusal;
    const RankReport mine{true, EnvironmentDigest(document.environment), SettingsDigest(options), {}};
    if (!ranks->Agree(mine, refusal)) {
      std::cerr << "kelvor-cli: " << TerminalText(refusal) << "\n";
      return kExitUsage;
    }
    if (!options.threadsText.empty())
      std::cerr << "kelvor-cli: note: under mpirun every rank tests on one thread; --threads is ignored\n";
  }

  // Without --seed the run takes the start-up seed, and says which, so that it can be
  // replayed. A resumed run's generator goes on where the checkpoint left it.
  RunRequest request;
  request.environmentPath = options.path;
  request.seed = seed ? *seed : StartupSeed();
  request.skipDraws = skipDraws;
  request.maxGenerations = maxGenerations;
  request.threads = threads;
  if (!options.checkpointPath.empty()) {
    request.checkpoint.file = options.checkpointPath;
    request.checkpoint.every = checkpointEvery;
  }
  if (resuming) request.resume = std::move(checkpoint);
  StopSignals signals(spread ? StopSignals::Set::UnderMpirun : StopSignals::Set::OneProcess);

  RunOutput output;
  // Under mpirun standard output is a pseudo-terminal of Open MPI's, whatever mpirun's
  // own output goes to (a file, mostly, on a cluster): plain lines, as into a file.
  const bool terminal = !options.json && isatty(STDOUT_FILENO) && !ranks;
  std::string seedLine = "Seed: " + std::to_string(request.seed);
  if (skipDraws > 0) seedLine += ", after " + std::to_string(skipDraws) + " draws";
  std::unique_ptr<CliRunObserver> observer;
  if (options.json) observer = std::make_unique<JsonRunDisplay>(output);
  else observer = std::make_unique<TextRunDisplay>(terminal, options.verbose, seedLine, output);
  SeededRun run(std::move(request), document, *observer, messages);
  if (spread) run.SpreadTests([&ranks](Simulation& running) { return ranks->MakeSlotTesting(running); });
  const RunEnd end = run.Run();
  if (end == RunEnd::StoppedSkipping) {
    signals.Restore();
    return StopSignals::ExitCode();
  }
  if (end == RunEnd::StateDoesNotFit) {
    std::cerr << "kelvor-cli: cannot resume from " << ArgumentText(options.resumePath)
              << ": its population or honor roll does not fit its environment\n";
    signals.Restore();
    return kExitUsage;
  }
  const bool completed = end == RunEnd::Completed;
  const bool interrupted = StopSignals::Count() > 0;
  signals.Restore();
  const Simulation& simulation = run.GetSimulation();
  const uint32_t runSeed = run.Request().seed;

  const std::vector<HonorRollReport> roll = ReportHonorRoll(document, simulation);
  int exitCode = kExitOk;
  if (!options.cOut.empty() && !WriteCSources(options.cOut, roll)) exitCode = kExitUsage;
  if (!options.portableCOut.empty() && !WritePortableCSources(options.portableCOut, document, simulation))
    exitCode = kExitUsage;
  if (options.json) {
    output.Emit(EndEvent(simulation, completed, env, runSeed, skipDraws, run.Seconds(), roll));
  } else {
    output.Emit(HonorRollText(simulation, roll));
  }
  if (output.failed) exitCode = FinishOutput(exitCode);
  else if (interrupted) exitCode = StopSignals::ExitCode();
  else if (exitCode == kExitOk && simulation.stoppedBy == StopReason::Error) exitCode = kExitRefused;
  // Every file is closed; under mpirun the ranks must still be told the run is over.
  return ranks ? exitCode : LeaveWithoutFreeing(exitCode);
}

}  // namespace

void RegisterRunCommand(CLI::App& app, Action& action) {
  auto options = std::make_shared<RunOptions>();
  auto* command = app.add_subcommand("run", "Run an environment's simulation to the end");
  command->add_option("file", options->path, "the environment (.kvx, or its JSON twin)");
  command->add_option("--seed", options->seedText,
                      "seed the generator: a whole number below 2^64, used modulo 2^32 (default: the start-up "
                      "seed, which the run reports)");
  command->add_option("--skip-draws", options->skipDrawsText,
                      "draw this many words from the seeded generator before the run, as the desktop "
                      "workbench's earlier runs of a session did (the window shows the number)");
  command->add_option("--max-generations", options->maxGenerationsText,
                      "stop once this many generations have been tested and reported");
  command->add_option("--threads", options->threadsText,
                      "threads that test fitness (default: one per core); every number gives the same run. Under "
                      "mpirun every rank tests on one thread: start one rank per core");
  command->add_flag("--json", options->json, "JSON Lines on standard output");
  command->add_flag("--verbose", options->verbose, "on a terminal, every statistics text besides the table");
  command->add_option("--c-out", options->cOut, "write each honor-roll entry's C source here");
  command->add_option("--portable-c-out", options->portableCOut,
                      "write each honor-roll entry as portable C here (a C99 program that computes what Kelvor "
                      "computes)");
  command->add_option("--checkpoint", options->checkpointPath,
                      "save the run to this file at the start of every checkpoint-every-th generation");
  command->add_option("--checkpoint-every", options->checkpointEveryText, "generations between checkpoints (1)");
  command->add_option("--resume", options->resumePath,
                      "go on with the run saved in this checkpoint file (instead of an environment)");
  command->callback([&action, options] {
    action = [options] { return RunEnvironment(*options); };
  });
}

}  // namespace kelvor::cli
