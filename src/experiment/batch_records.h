#pragma once
// The records of `kelvor-cli batch`: one per run (as a JSON line, a CSV row), the
// summary line, and the output folder that lets a batch started again skip the runs
// it already finished.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "experiment/batch_statistics.h"
#include "engine/checkpoint.h"
#include "engine/simulation.h"

namespace kelvor::experiment {

// One run of a batch. The fields it shares with the run's end event hold the same
// values as `run --seed S --json` gives.
struct BatchRecord {
  uint32_t seed = 0;
  bool completed = false;
  std::string status;     // the run's final status text
  StopReason stoppedBy = StopReason::None;  // in files by its name (StopReasonName)
  int generations = 0;
  int64_t evaluations = 0;
  double seconds = 0;
  double bestFitness = std::numeric_limits<double>::quiet_NaN();  // NaN: no generation was tested
  int solutionGeneration = 0;       // the first generation whose best passed the threshold; 0: not solved
  int64_t solutionEvaluations = 0;  // evaluations up to the end of that generation
  std::string functionalList;       // the best Individual's; empty without one

  bool Solved() const { return solutionGeneration > 0; }
  // Whether the run ran to its end: the environment's termination rules or the
  // generation limit ended it. Interrupted runs and runs the engine could not continue
  // are not counted in a batch's statistics.
  bool Finished() const { return stoppedBy == StopReason::Termination || stoppedBy == StopReason::MaxGenerations; }
  RunOutcome Outcome() const { return {bestFitness, generations, solutionGeneration, solutionEvaluations}; }
};

// {"event":"run",...}, newline included.
std::string RecordJson(const BatchRecord& record);
// The record of a RecordJson line; nothing for anything else.
std::optional<BatchRecord> RecordFromJson(std::string_view line);

// The per-run table: a header line and one row per record, comma-separated, texts as
// UTF-8 quoted where they need it.
std::string CsvHeader();
std::string CsvRow(const BatchRecord& record);

// {"event":"summary",...}, newline included. seeds is the number of seeds asked for.
std::string SummaryJson(const BatchSummary& summary, int seeds);

// The files of the output folder: each run's `run --json` output, the batch's record of
// it, and the environment the batch ran.
std::filesystem::path SeedOutputPath(const std::filesystem::path& folder, uint32_t seed);  // seed-S.jsonl
std::filesystem::path SeedRecordPath(const std::filesystem::path& folder, uint32_t seed);  // seed-S.run.json
std::filesystem::path FolderEnvironmentPath(const std::filesystem::path& folder);          // environment.json
// The checkpoint of a run still going: removed once the run ends (seed-S.checkpoint).
std::filesystem::path SeedCheckpointPath(const std::filesystem::path& folder, uint32_t seed);

// Whether name is the name of one of the output folder's files (environment.json,
// seed-S.jsonl, seed-S.run.json, seed-S.checkpoint), of any seed.
bool IsFolderFileName(std::string_view name);
// Whether name is that of a temporary file a save of one of them left (".NAME.saving",
// or ".NAME.saving-N" of older versions).
bool IsFolderTemporaryName(std::string_view name);

// What a batch does with one seed when its output folder may already hold a run of it.
enum class SeedStart {
  Skip,       // the folder holds the finished run: its record is used
  Resume,     // go on from the checkpoint of the run left unfinished
  FromStart,  // run it from its first generation
};
struct SeedPlan {
  SeedStart start = SeedStart::FromStart;
  BatchRecord record;     // for Skip
  Checkpoint checkpoint;  // for Resume
};

// The decision for one seed. It is skipped when the folder holds its finished run as
// this batch would make it: seed-S.run.json holds the batch's record of a run that the
// environment's rules ended (within maxGenerations, when that is set) or that
// maxGenerations itself ended, and seed-S.jsonl is that run's whole output (every line
// JSON, the generations numbered from 1 to the record's last, the end event the
// record's). A seed without its finished run resumes from seed-S.checkpoint when that is a
// sound checkpoint of this seed's run of environment (which the run would reach within
// maxGenerations). Every other seed - no files, damaged files, a checkpoint of another
// run - runs again from the start.
SeedPlan PlanSeed(const std::filesystem::path& folder, uint32_t seed, int maxGenerations,
                  const Environment& environment);

}  // namespace kelvor::experiment
