#pragma once
// One seeded run: the request that names it (and gives the command that replays it)
// and the one object that makes it, for `kelvor-cli run`, every run of a batch (here or
// on another rank) and the window's Execute. It prints nothing: what the run reports
// goes to the caller's observer, which also says when to stop.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/checkpoint.h"
#include "engine/simulation.h"

namespace kelvor {
class CEnvironmentDoc;
class SlotTesting;
}  // namespace kelvor

namespace kelvor::experiment {

// Where and how often a run saves itself.
struct CheckpointPolicy {
  std::filesystem::path file;  // empty: no checkpoints
  // Generations between saves; 0: at the first generation start once `seconds` have
  // passed since the run started or last saved.
  int every = 1;
  double seconds = 10;
};

// Everything that decides which run is made.
struct RunRequest {
  // The environment's file, for the replay command (empty: the environment has none).
  std::string environmentPath;
  uint32_t seed = 0;
  uint64_t skipDraws = 0;  // words drawn from the seeded generator before the run
  int maxGenerations = 0;  // 0: no limit
  // Threads that test fitness; any number gives the same run. A run spread over ranks
  // tests on the ranks instead, one thread each, whatever this says.
  static constexpr int kOnePerCore = 0;
  int threads = kOnePerCore;
  CheckpointPolicy checkpoint;
  std::optional<Checkpoint> resume;  // go on with this run instead of starting it

  // threads, with kOnePerCore made the number of cores (at least 1).
  int ThreadCount() const;
  // The command that replays the run, as argument words for a shell or a process:
  // kelvor-cli run FILE --seed S --skip-draws D [--max-generations G] --json.
  std::vector<std::string> ReplayCommand() const;
};

// Receives every report of one run, and is asked at every pump point whether to stop.
class RunObserver : public RunDisplay {
 public:
  // Asked at every pump point (every Individual, and every few thousand evaluations
  // inside a long one), and between slices of the draws skipped before the run: true
  // stops the run at its next stop test.
  virtual bool StopNow() { return false; }
  // A checkpoint could not be saved: the run stops; the last one saved is left as it was.
  virtual void CheckpointFailed(const std::string& /*error*/) {}
  // After a generation's statistics step. Override this rather than
  // ShowGenerationStatistics, which keeps the history first.
  virtual void GenerationReported(const GenerationStatistics& /*statistics*/) {}

  void ShowGenerationStatistics(const GenerationStatistics& statistics) final;
  // The statistics of every generation reported so far (a resumed run's from its
  // start): a checkpoint carries them.
  const std::vector<GenerationStatistics>& History() const { return history_; }

 private:
  friend class SeededRun;
  std::vector<GenerationStatistics> history_;
};

// How a run ended.
enum class RunEnd {
  Completed,        // the environment's rules completed it
  Stopped,          // the generation limit, a stop, or an error ended it
  StoppedSkipping,  // stopped while skipping draws, before the run began
  StateDoesNotFit,  // the resume state does not fit the prepared environment
};

class SeededRun {
 public:
  // document is prepared (PrepareForRun) and outlives this, as do observer and messages.
  // Without random the run draws from a generator of its own; with it (the window's,
  // one stream for a whole session) it draws from that one, which is left where the
  // run left it.
  SeededRun(RunRequest request, CEnvironmentDoc& document, RunObserver& observer, MessageSink& messages);
  SeededRun(RunRequest request, CEnvironmentDoc& document, RunObserver& observer, MessageSink& messages,
            MersenneRandom& random);
  ~SeededRun();
  SeededRun(const SeededRun&) = delete;
  SeededRun& operator=(const SeededRun&) = delete;

  // Has the tests made by what make returns (other ranks) instead of the run's threads.
  void SpreadTests(std::function<std::unique_ptr<SlotTesting>(Simulation&)> make);

  // Seeds the generator and skips the draws (nothing when it stands there already),
  // takes the resume state, and runs to the end.
  RunEnd Run();

  const RunRequest& Request() const { return request_; }
  // The run's simulation: its results and honor roll after Run, until this goes.
  Simulation& GetSimulation() { return *simulation_; }
  const Simulation& GetSimulation() const { return *simulation_; }
  double Seconds() const { return seconds_; }  // of the run itself

 private:
  class StopPump;
  SeededRun(RunRequest request, CEnvironmentDoc& document, RunObserver& observer, MessageSink& messages,
            std::unique_ptr<MersenneRandom> own, MersenneRandom* callers);
  void SaveCheckpoint(Simulation& running);

  RunRequest request_;
  CEnvironmentDoc& document_;
  RunObserver& observer_;
  std::unique_ptr<MersenneRandom> ownRandom_;
  MersenneRandom& random_;
  std::unique_ptr<StopPump> pump_;
  std::unique_ptr<Simulation> simulation_;
  double seconds_ = 0;
  std::chrono::steady_clock::time_point lastSave_{};  // the run's start, or its last save
};

}  // namespace kelvor::experiment
