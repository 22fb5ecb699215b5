// A batch experiment started from the window: the runs of `kelvor-cli batch`, made by
// its run queue on worker threads and driven by a thread of the runner's own, so that
// the window stays responsive. Only results cross over to the window's thread, as
// queued calls; the runner's callbacks are called there.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "document/environment.h"
#include "engine/individual.h"
#include "experiment/batch_records.h"

namespace kelvor::ui {

// Everything that decides the runs of a batch, as `kelvor-cli batch` takes it.
struct BatchPlan {
  Environment environment;
  std::vector<uint32_t> seeds;
  int jobs = 1;
  int maxGenerations = 0;        // 0: no limit
  std::filesystem::path folder;  // the --out folder; empty: none
};

// A run going: its last generation tested and the best fitness so far.
struct RunProgress {
  size_t index = 0;
  int generation = 0;
  double bestFitness = 0;
};

// A run that ended, or was kept from an earlier batch in the folder.
struct EndedRun {
  size_t index = 0;
  experiment::BatchRecord record;
  bool kept = false;                  // kept from an earlier batch in the folder
  int resumedAfter = 0;               // generations made before the checkpoint it went on from
  std::vector<std::string> messages;  // what the run showed
  std::shared_ptr<const Individual> best;  // its best Individual; null for a kept run or none
};

class CBatchRunner final : public QObject {
 public:
  struct Callbacks {
    std::function<void(const std::vector<RunProgress>&)> progress;
    std::function<void(EndedRun)> ended;
    // The batch is over; error says why it could not start or stopped early.
    std::function<void(const std::string& error)> finished;
  };

  CBatchRunner(BatchPlan plan, Callbacks callbacks, QObject* parent = nullptr);
  // Stops the runs going and waits for them.
  ~CBatchRunner() override;

  void Start();
  // Ends the batch: no run starts any more, and those going stop at their next stop test.
  void Stop() { stop_ = true; }
  bool Running() const { return thread_.joinable() && !over_; }
  const BatchPlan& Plan() const { return plan_; }

  static constexpr int kProgressIntervalMs = 200;

 private:
  void Drive();
  // Calls call on the window's thread, unless the runner has gone by then.
  void Post(std::function<void()> call);
  bool KeepRunFiles(const EndedRun& run, const std::string& output, std::string& error) const;

  const BatchPlan plan_;
  const Callbacks callbacks_;
  std::unordered_map<uint32_t, size_t> indexOf_;  // seed -> index; read-only once started
  std::atomic<bool> stop_{false};
  std::atomic<int> interrupts_{0};  // never raised: Stop is the window's only way to end a batch
  bool over_ = false;               // on the window's thread: finished was called

  // Filled by the run threads, emptied by the driving thread.
  std::mutex mutex_;
  std::unordered_map<uint32_t, std::shared_ptr<const Individual>> bests_;
  std::unordered_map<size_t, RunProgress> progress_;

  std::thread thread_;
};

}  // namespace kelvor::ui
