// kelvor-cli batch: one run of an environment per seed, several at a time, each the
// run that `kelvor-cli run ENV --seed S` makes; then the success statistics of them all.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "distribute/batch_ranks.h"
#include "distribute/environment_digest.h"
#include "experiment/batch_records.h"
#include "experiment/batch_statistics.h"
#include "experiment/batch_text.h"
#include "experiment/run_queue.h"
#include "core/file_io.h"
#include "document/environment_doc.h"
#include "document/environment_json.h"
#include "document/run_limits.h"

namespace kelvor::cli {

using namespace kelvor::experiment;
using namespace kelvor::distribute;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct BatchOptions {
  std::string path;
  std::string seedsText;
  std::string jobsText;
  std::string maxGenerationsText;
  std::string checkpointEveryText;
  bool json = false;
  std::string csv;
  std::string out;
};

// The seeds of --seeds, or nothing after a usage error (shown).
std::optional<std::vector<uint32_t>> ReadSeeds(const std::string& text) {
  std::string why;
  auto seeds = ParseSeeds(text, why);
  if (!seeds) std::cerr << "kelvor-cli: --seeds " << why << ", not '" << ArgumentText(text) << "'\n";
  return seeds;
}

// The progress line of a terminal: runs done of the total, solved so far, elapsed and
// an estimate of what is left from the pace of the runs made in this batch.
std::string ProgressLine(int done, int total, int solved, int ranHere, int toRun, double elapsed) {
  std::string line = "\r\x1b[2KRuns " + std::to_string(done) + " of " + std::to_string(total) + " done, " +
                     std::to_string(solved) + " solved, " + ClockText(elapsed) + " elapsed";
  if (ranHere > 0 && ranHere < toRun) line += ", about " + ClockText(elapsed / ranHere * (toRun - ranHere)) + " left";
  return line;
}

// Prepares the output folder (see experiment::PrepareOutputFolder); false after a
// refusal, which is shown.
bool PrepareOutputFolder(const fs::path& folder, const Environment& environment, bool& trusted) {
  std::string error;
  if (experiment::PrepareOutputFolder(folder, environment, trusted, error,
                                      [](std::string_view text) { return ArgumentText(text); }))
    return true;
  std::cerr << "kelvor-cli: " << error << "\n";
  return false;
}

// Whether path can take the file that is written after the last run, so that a batch
// does not find out only then.
bool CheckLaterFile(const std::string& path) {
  std::string error;
  if (CheckOutputFile(path, error)) return true;
  std::cerr << "kelvor-cli: " << ArgumentText(error) << "\n";
  return false;
}

// No file the batch writes may replace one it reads or one of the output folder's own
// (refused with a message): --csv is neither the environment nor one of the folder's
// files, even one still to come, and the environment is no seed's file of the folder.
// Temporaries that saves cut short left in the folder are removed.
bool CheckFolderFiles(const BatchOptions& options) {
  const fs::path folder = options.out;
  const std::vector<InputFile> environment{{options.path, "the environment the batch reads"}};
  const auto refuseCsvInFolder = [&options] {
    std::cerr << "kelvor-cli: --csv " << ArgumentText(options.csv) << " is one of the files the batch keeps in "
              << ArgumentText(options.out) << " (--out); give another file\n";
    return false;
  };
  if (!options.csv.empty()) {
    if (!OutputSparesInputs("--csv", options.csv, environment)) return false;
    const fs::path followed = FollowLinks(options.csv);
    const fs::path parent = followed.has_parent_path() ? followed.parent_path() : fs::path(".");
    if (!folder.empty() && IsFolderFileName(followed.filename().string()) && SameFile(parent, folder)) {
      return refuseCsvInFolder();
    }
  }
  if (folder.empty()) return true;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (IsFolderTemporaryName(name)) {
      fs::remove(entry.path(), ec);
      continue;
    }
    if (!IsFolderFileName(name)) continue;
    // The folder's own environment.json is the environment it ran: reading it is how a
    // batch is replayed, and it is written only when missing.
    if (name != "environment.json" && !OutputSparesInputs("--out", entry.path().string(), environment)) return false;
    if (!options.csv.empty() && SameFile(entry.path(), options.csv)) {
      return refuseCsvInFolder();
    }
  }
  return true;
}

// Writes a run's output and the batch's record of it into the output folder, the
// output first: a record without it is never trusted. False after a failure, which is
// reported.
bool KeepRunFiles(const fs::path& folder, const SeedResult& result) {
  std::string error;
  if (SaveFileReplacing(SeedOutputPath(folder, result.record.seed).string(), result.output, error) &&
      SaveFileReplacing(SeedRecordPath(folder, result.record.seed).string(), RecordJson(result.record), error))
    return true;
  std::cerr << "kelvor-cli: " << ArgumentText(error) << "\n";
  return false;
}

// What every rank of a batch over several processes must have alike: the options that
// decide which runs are made and how.
uint64_t BatchSettingsDigest(const BatchOptions& options) {
  uint64_t hash = kFnv1aOffset;
  for (const std::string* text : {&options.seedsText, &options.maxGenerationsText, &options.checkpointEveryText,
                                  &options.out}) {
    hash = Fnv1a(*text, hash);
    hash = Fnv1a(std::string_view("\0", 1), hash);
  }
  return hash;
}

// Reads the options of a batch as rank 0 reads them; false after a usage error.
bool ReadRunSettings(const BatchOptions& options, SeedRunSettings& settings) {
  constexpr std::string_view kGenerations = "a whole number of generations from 1 to 2147483647";
  if (!ReadOptionalNumber("--max-generations", options.maxGenerationsText, 1, INT32_MAX, kGenerations,
                          settings.maxGenerations) ||
      !ReadOptionalNumber("--checkpoint-every", options.checkpointEveryText, 1, INT32_MAX, kGenerations,
                          settings.checkpointEvery))
    return false;
  if (settings.checkpointEvery > 0 && options.out.empty()) {
    std::cerr << "kelvor-cli: --checkpoint-every needs --out, the folder that keeps the checkpoints\n";
    return false;
  }
  settings.keepOutput = !options.out.empty();
  settings.checkpointFolder = options.out;
  return true;
}

// A rank other than 0: reads the same environment and options as rank 0, silently (rank
// 0 speaks for the batch), then makes the runs rank 0 gives it.
int ServeBatchRank(const BatchOptions& options, RankGroup& ranks) {
  std::cerr.setstate(std::ios::failbit);
  StopSignals signals(StopSignals::Set::OtherRank);
  RankReport mine;
  mine.settingsDigest = BatchSettingsDigest(options);
  SeedRunSettings settings;
  Environment environment;
  std::string error;
  mine.prepared = ReadSeeds(options.seedsText) && options.jobsText.empty() && ReadRunSettings(options, settings) &&
                  LoadEnvironmentInput(options.path, environment, error);
  if (mine.prepared) {
    CEnvironmentDoc check;
    check.environment = environment;
    SilentMessageSink silent;
    mine.prepared = check.PrepareForRun(silent);
    if (!mine.prepared) error = "its check refused the environment";
  }
  if (mine.prepared)
    mine.environmentDigest = EnvironmentDigest(environment);
  else
    mine.reason = error.empty() ? "its options could not be read" : error;
  if (!ranks.Agree(mine, error)) return kExitOk;  // rank 0 says why
  ServeBatch(ranks, environment, settings, StopSignals::Count());
  return kExitOk;
}

int RunBatch(const BatchOptions& options) {
  // Under mpirun every rank runs this command: rank 0 hands out the runs, makes some and
  // reports; the others make the runs they are given.
  const std::unique_ptr<RankGroup> ranks = JoinRankGroup();
  const bool spread = ranks && ranks->Size() > 1;
  if (spread && ranks->Rank() != 0) return ServeBatchRank(options, *ranks);

  const auto seeds = ReadSeeds(options.seedsText);
  if (!seeds) return kExitUsage;
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (spread) {
    jobs = 1;
    if (!options.jobsText.empty()) {
      std::cerr << "kelvor-cli: under mpirun each rank makes one run at a time; start as many ranks as runs at a "
                   "time instead of giving --jobs\n";
      return kExitUsage;
    }
  }
  if (!options.jobsText.empty()) {
    const auto value = ReadNumberOption("--jobs", options.jobsText, 1, 256, "a whole number from 1 to 256");
    if (!value) return kExitUsage;
    jobs = static_cast<int>(*value);
  }
  SeedRunSettings settings;
  if (!ReadRunSettings(options, settings)) return kExitUsage;
  const int maxGenerations = settings.maxGenerations;

  Environment environment;
  std::string error;
  if (!LoadEnvironmentInput(options.path, environment, error)) {
    std::cerr << "kelvor-cli: " << error << "\n";
    return kExitUsage;
  }
  {
    // Once here, so that a refusal and the warnings are shown once, not once per run.
    CEnvironmentDoc check;
    check.environment = environment;
    StderrMessageSink messages;
    if (!check.PrepareForRun(messages)) return kExitRefused;
    for (const std::string& warning : RunSettingWarnings(check.environment)) std::cerr << TerminalText(warning) << "\n";
  }

  if (!options.csv.empty() && !CheckLaterFile(options.csv)) return kExitUsage;
  const bool keepOutput = !options.out.empty();
  const fs::path folder = options.out;
  bool trusted = false;
  if (keepOutput && !PrepareOutputFolder(folder, environment, trusted)) return kExitUsage;
  if (!CheckFolderFiles(options)) return kExitUsage;
  if (spread) {
    std::string refusal;
    const RankReport mine{true, EnvironmentDigest(environment), BatchSettingsDigest(options), {}};
    if (!ranks->Agree(mine, refusal)) {
      std::cerr << "kelvor-cli: " << TerminalText(refusal) << "\n";
      return kExitUsage;
    }
  }

  const size_t total = seeds->size();
  // Each seed's record once its run has ended, with what its line says after it.
  struct Ended {
    BatchRecord record;
    std::string note;  // kept from an earlier batch, or resumed from a checkpoint
  };
  std::vector<std::optional<Ended>> records(total);
  std::vector<QueuedRun> toRun;
  for (size_t i = 0; i < total; ++i) {
    QueuedRun run{i, std::nullopt};
    if (trusted) {
      SeedPlan plan = PlanSeed(folder, (*seeds)[i], maxGenerations, environment);
      if (plan.start == SeedStart::Skip) {
        records[i] = Ended{std::move(plan.record), "kept from an earlier batch"};
        continue;
      }
      if (plan.start == SeedStart::Resume) run.resume = std::move(plan.checkpoint);
    }
    toRun.push_back(std::move(run));
  }

  // Under mpirun rank 0 writes through mpirun, which may give it a terminal of its own
  // whatever mpirun's output is: it writes as into a file.
  const bool terminal = !options.json && !spread && isatty(STDOUT_FILENO);
  bool outputFailed = false;
  bool filesFailed = false;
  const auto emit = [&outputFailed](const std::string& text) {
    if (!WriteStandardOutput(text)) outputFailed = true;
  };
  // Records are shown in the order of the seeds, each once it and all before it have
  // ended, so that the output does not depend on --jobs.
  size_t shown = 0;
  const auto showReady = [&](bool all) {
    for (; shown < total && (records[shown] || all); ++shown) {
      if (!records[shown]) continue;
      if (options.json) emit(RecordJson(records[shown]->record));
      else if (!terminal) emit(RunLine(records[shown]->record, records[shown]->note));
    }
  };
  showReady(false);

  // mpirun passes SIGUSR1 on to every rank (its own Ctrl+C ends them all at once), and
  // ends them with SIGTERM: counted, so that the batch can say which runs it lost.
  StopSignals signals(spread ? StopSignals::Set::UnderMpirun : StopSignals::Set::OneProcess, spread);
  std::atomic<int>& interrupts = StopSignals::Count();
  const auto start = Clock::now();
  int done = static_cast<int>(total - toRun.size());
  int solved = 0;
  for (const auto& ended : records)
    if (ended && ended->record.Solved()) ++solved;
  int ranHere = 0;
  const int toRunCount = static_cast<int>(toRun.size());
  bool drawn = false;
  bool runErrors = false;
  // Kept to the end: its workers may still be freeing the trees of runs they delivered.
  std::optional<RunQueue> runs;
  if (!toRun.empty()) {
    RunQueue& queue = runs.emplace(environment, *seeds, std::move(toRun), settings, jobs, interrupts);
    std::optional<RemoteRuns> remote;
    if (spread) remote.emplace(*ranks, queue, *seeds);
    auto lastDraw = Clock::now() - std::chrono::seconds(1);
    for (bool ended = false; !ended;) {
      if (remote) remote->Poll();
      // Other ranks' messages are looked for between waits.
      std::vector<SeedResult> results = queue.Take(std::chrono::milliseconds(remote ? 2 : 100), ended);
      for (SeedResult& result : results) {
        BatchRecord& record = result.record;
        if (drawn && !result.messages.empty()) {
          emit("\r\x1b[2K");  // no message starts in the middle of the progress line
          drawn = false;
        }
        for (const std::string& message : result.messages)
          std::cerr << "seed " << record.seed << ": " << TerminalText(message, true) << "\n";
        if (record.stoppedBy == StopReason::Error) runErrors = true;
        if (keepOutput && !KeepRunFiles(folder, result)) filesFailed = true;
        // An interrupted run is reported, but it is not done: a batch started again makes it.
        if (record.stoppedBy != StopReason::Interrupt) {
          ++done;
          ++ranHere;
          if (record.Solved()) ++solved;
        }
        records[result.index] =
            Ended{std::move(record),
                  result.resumedAfter > 0 ? "resumed after generation " + std::to_string(result.resumedAfter) : ""};
      }
      if (interrupts > 0 || outputFailed || filesFailed) queue.stop = true;
      showReady(false);
      if (StopSignals::Terminations() > 0) {
        // What is left of this process's life goes to saying which runs did not finish.
        std::string unfinished;
        for (size_t i = 0; i < total; ++i)
          if (!records[i] || records[i]->record.stoppedBy == StopReason::Interrupt)
            unfinished += (unfinished.empty() ? "" : ", ") + std::to_string((*seeds)[i]);
        std::cerr << "kelvor-cli: the batch was ended by mpirun (a rank ended early, or mpirun was stopped); "
                     "seeds not finished: "
                  << unfinished
                  << (keepOutput ? "; start the batch again with the same --out to make them"
                                 : "; with --out, a batch started again makes only the runs it lacks")
                  << std::endl;
        std::_Exit(kExitRefused);
      }
      if (terminal && (!results.empty() || Clock::now() - lastDraw >= std::chrono::milliseconds(500))) {
        lastDraw = Clock::now();
        const double elapsed = std::chrono::duration<double>(lastDraw - start).count();
        emit(ProgressLine(done, static_cast<int>(total), solved, ranHere, toRunCount, elapsed));
        drawn = true;
      }
    }
  }
  const bool interrupted = interrupts > 0;
  signals.Restore();
  if (spread) ranks->Release();
  if (drawn) emit("\r\x1b[2K");
  showReady(true);

  std::vector<RunOutcome> outcomes;
  std::string csv = CsvHeader();
  for (const auto& ended : records) {
    if (!ended) continue;
    csv += CsvRow(ended->record);
    if (ended->record.Finished()) outcomes.push_back(ended->record.Outcome());
  }
  const BatchSummary summary = Summarize(outcomes, environment.populationSize);
  const int seedCount = static_cast<int>(total);
  emit(options.json ? SummaryJson(summary, seedCount) : SummaryText(summary, seedCount, terminal));
  if (!options.csv.empty() && !SaveFileReplacing(options.csv, csv, error)) {
    std::cerr << "kelvor-cli: " << ArgumentText(error) << "\n";
    filesFailed = true;
  }
  int code = runErrors ? kExitRefused : kExitOk;
  if (outputFailed) code = FinishOutput(kExitOk);
  else if (interrupted) code = StopSignals::ExitCode();
  else if (filesFailed) code = kExitUsage;
  // Every file is closed; under mpirun the ranks are released as the process ends.
  return ranks ? code : LeaveWithoutFreeing(code);
}

}  // namespace

void RegisterBatchCommand(CLI::App& app, Action& action) {
  auto options = std::make_shared<BatchOptions>();
  auto* command = app.add_subcommand("batch", "Run an environment once per seed and report the success statistics");
  command->add_option("file", options->path, "the environment (.kvx, or its JSON twin)")->required();
  command->add_option("--seeds", options->seedsText,
                      "the seeds: A-B, A,B,C or a mix such as 1-10,20; each run is the run of --seed S")
      ->required();
  command->add_option("--jobs", options->jobsText, "runs at a time, each on its own thread (default: one per core)");
  command->add_option("--max-generations", options->maxGenerationsText,
                      "stop each run once this many generations have been tested and reported");
  command->add_flag("--json", options->json, "JSON Lines on standard output: one record per run, then the summary");
  command->add_option("--csv", options->csv, "write the table of runs to this file");
  command->add_option("--out", options->out,
                      "keep each run's --json output in this folder as seed-S.jsonl; a batch started again with "
                      "it skips the runs it finished and resumes the others from their checkpoints");
  command->add_option("--checkpoint-every", options->checkpointEveryText,
                      "with --out: save each run every this many generations (default: every 10 seconds)");
  command->callback([&action, options] {
    action = [options] { return RunBatch(*options); };
  });
}

}  // namespace kelvor::cli
