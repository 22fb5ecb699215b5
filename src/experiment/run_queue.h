#pragma once
// The runs of a batch: each seed's run made exactly as `kelvor-cli run ENV --seed S`
// makes it, several at a time on worker threads, with the results handed to the one
// thread that prints and writes them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "experiment/batch_records.h"

namespace kelvor {
class CEnvironmentDoc;
class Simulation;
struct Environment;
}

namespace kelvor::experiment {

struct SeedResult {
  size_t index = 0;  // in the batch's list of seeds
  BatchRecord record;
  std::string output;                 // the run's `run --json` output, when kept
  std::vector<std::string> messages;  // what the run showed, for the caller to print
  int resumedAfter = 0;               // generations the run had made before its checkpoint
};

// How each run of a batch is made.
struct SeedRunSettings {
  int maxGenerations = 0;  // 0: no limit
  bool keepOutput = false;
  // When set, an unfinished run keeps its checkpoint here (seed-S.checkpoint), so that a
  // batch started again goes on with it; removed once the run ends.
  std::filesystem::path checkpointFolder;
  // Generations between checkpoints; 0: at the first generation start once
  // kCheckpointSeconds have passed since the run started or last saved.
  int checkpointEvery = 0;
  // When set, sees the run of seed once it has ended, with the document it was prepared
  // from: for a caller that needs more of the run than its record (its honor roll).
  std::function<void(uint32_t seed, const CEnvironmentDoc&, const Simulation&)> finished;
  // When set, told each generation's statistics of the run of seed as they come (a
  // resumed run's earlier ones first), on the run's thread: for a caller that shows
  // the runs as they go.
  std::function<void(uint32_t seed, const GenerationStatistics&)> generationReported;
};
inline constexpr double kCheckpointSeconds = 10;

// One complete run of seed, as `run ENV --seed S --max-generations G --json` makes it,
// from its start or from resume (a checkpoint of that run). It stops at its next stop
// test once stop is set or interrupts is above 0. The result goes to deliver before the
// run's trees are freed, which takes a second or more for the largest.
void RunSeed(const Environment& environment, uint32_t seed, const SeedRunSettings& settings,
             std::optional<Checkpoint> resume, const std::atomic<bool>& stop, const std::atomic<int>& interrupts,
             const std::function<void(SeedResult)>& deliver);
// The same, returning the result once the trees are freed.
SeedResult RunSeed(const Environment& environment, uint32_t seed, const SeedRunSettings& settings,
                   std::optional<Checkpoint> resume, const std::atomic<bool>& stop, const std::atomic<int>& interrupts);

// One run the queue makes: the seed's index, and the checkpoint to go on from.
struct QueuedRun {
  size_t index = 0;
  std::optional<Checkpoint> resume;
};

// Runs the queued seeds, in that order, at most jobs at a time, each on a worker thread
// of its own; the caller takes the results as they come.
class RunQueue {
 public:
  RunQueue(const Environment& environment, const std::vector<uint32_t>& seeds, std::vector<QueuedRun> runs,
           const SeedRunSettings& settings, int jobs, const std::atomic<int>& interrupts);
  ~RunQueue();  // stops the runs still going and waits for them
  RunQueue(const RunQueue&) = delete;
  RunQueue& operator=(const RunQueue&) = delete;

  // The results that came since the last call, waiting up to wait for one; ended is
  // set once no run will start any more, every run that started was delivered and every
  // result was taken (a worker may still be freeing its last run's trees).
  std::vector<SeedResult> Take(std::chrono::milliseconds wait, bool& ended);

  // For runs made elsewhere (other ranks): the next run to make, if any is left and the
  // batch goes on; its result comes back through Deliver.
  std::optional<QueuedRun> Claim();
  void Deliver(SeedResult result);

  // Set to end the batch: no run starts any more, and those running stop. Ctrl+C
  // (interrupts above 0) does the same.
  std::atomic<bool> stop{false};

 private:
  void Work();
  bool Ended() const;  // under mutex_

  const Environment& environment_;
  const std::vector<uint32_t>& seeds_;
  std::vector<QueuedRun> runs_;  // taken under mutex_
  const SeedRunSettings settings_;
  const std::atomic<int>& interrupts_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  size_t next_ = 0;                 // under mutex_
  int running_ = 0;                 // runs the workers started and did not deliver yet, under mutex_
  int elsewhere_ = 0;               // claimed runs not delivered yet, under mutex_
  std::deque<SeedResult> results_;  // under mutex_
  std::vector<std::thread> workers_;
};

}  // namespace kelvor::experiment
