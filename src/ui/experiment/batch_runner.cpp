/*
 * Runs a batch on a thread of its own. Start launches Drive, which prepares the output folder and
 * sorts the seeds into runs to skip, resume or start. It then feeds the rest to an
 * experiment::RunQueue and drains that queue's results. The run threads write best Individuals and
 * progress into bests_ and progress_ under mutex_, and Drive takes them out as runs end or at each
 * progress interval. When a folder is set, Drive saves each run's output and record. Every
 * callback reaches the window through Post, and finished is posted after the queue has been
 * destroyed.
 */
#include "ui/experiment/batch_runner.h"

#include <QMetaObject>
#include <chrono>

#include "core/file_io.h"
#include "document/environment_doc.h"
#include "engine/simulation.h"
#include "experiment/batch_text.h"
#include "experiment/run_queue.h"

namespace kelvor::ui {

using Clock = std::chrono::steady_clock;

CBatchRunner::CBatchRunner(BatchPlan plan, Callbacks callbacks, QObject* parent)
    : QObject(parent), plan_(std::move(plan)), callbacks_(std::move(callbacks)) {
  // This map lets the run threads turn a seed back into its index. A seed listed twice keeps its
  // first index, because emplace leaves an existing key alone.
  for (size_t i = 0; i < plan_.seeds.size(); ++i) indexOf_.emplace(plan_.seeds[i], i);
}

CBatchRunner::~CBatchRunner() {
  // stop_ is set before the join so that Drive tells the queue to stop at its next Take, which
  // comes within 50 ms.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void CBatchRunner::Start() {
  // A second Start while the thread exists does nothing.
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Drive(); });
}

void CBatchRunner::Post(std::function<void()> call) {
  // A call posted to this object is dropped when the object goes first.
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

bool CBatchRunner::KeepRunFiles(const EndedRun& run, const std::string& output, std::string& error) const {
  // The output first: a record without it is never trusted.
  return SaveFileReplacing(experiment::SeedOutputPath(plan_.folder, run.record.seed).string(), output, error) &&
         SaveFileReplacing(experiment::SeedRecordPath(plan_.folder, run.record.seed).string(),
                           experiment::RecordJson(run.record), error);
}

// The batch of `kelvor-cli batch --seeds ... --jobs ... [--max-generations G] [--out
// FOLDER]`, step by step as it makes it.
void CBatchRunner::Drive() {
  // Every exit from Drive goes through finish. over_ is set on the window's thread just before
  // finished, so Running turns false when the window learns of the end.
  const auto finish = [this](std::string error) {
    Post([this, error = std::move(error)] {
      over_ = true;
      if (callbacks_.finished) callbacks_.finished(error);
    });
  };
  const bool keepOutput = !plan_.folder.empty();
  // PrepareOutputFolder sets trusted. Only a trusted folder's earlier records are consulted;
  // otherwise every seed runs from its start.
  bool trusted = false;
  if (keepOutput) {
    std::string error;
    if (!experiment::PrepareOutputFolder(plan_.folder, plan_.environment, trusted, error,
                                         [](std::string_view text) {
                                           std::string quoted(1, '\'');
                                           quoted.append(text);
                                           return quoted += '\'';
                                         })) {
      finish(error);
      return;
    }
    // Temporaries that saves cut short are removed, as the command line removes them.
    std::error_code ec;
    // Passing ec turns a folder that cannot be listed into an empty loop instead of an exception.
    // A failed removal is ignored.
    for (const auto& entry : std::filesystem::directory_iterator(plan_.folder, ec)) {
      if (experiment::IsFolderTemporaryName(entry.path().filename().string())) {
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
      }
    }
  }

  std::vector<experiment::QueuedRun> toRun;
  for (size_t i = 0; i < plan_.seeds.size(); ++i) {
    // Each run carries its index into plan_.seeds, so its result finds its row whatever order the
    // queue finishes in.
    experiment::QueuedRun run{i, std::nullopt};
    if (trusted) {
      experiment::SeedPlan seedPlan = experiment::PlanSeed(plan_.folder, plan_.seeds[i], plan_.maxGenerations,
                                                           plan_.environment);
      if (seedPlan.start == experiment::SeedStart::Skip) {
        // A skipped seed never enters the queue. It is reported as ended and kept, with the
        // folder's record and a null best.
        EndedRun kept{i, std::move(seedPlan.record), true, 0, {}, nullptr};
        Post([this, kept = std::move(kept)] {
          if (callbacks_.ended) callbacks_.ended(kept);
        });
        continue;
      }
      // A resumed run goes on from the checkpoint that PlanSeed found.
      if (seedPlan.start == experiment::SeedStart::Resume) run.resume = std::move(seedPlan.checkpoint);
    }
    toRun.push_back(std::move(run));
  }
  // When every seed was kept, no queue is made and the batch finishes at once with no error.
  if (toRun.empty()) {
    finish({});
    return;
  }

  experiment::SeedRunSettings settings;
  settings.maxGenerations = plan_.maxGenerations;
  settings.keepOutput = keepOutput;
  settings.checkpointFolder = plan_.folder;
  // On the run threads: the best Individual is copied before the run's trees go.
  settings.finished = [this](uint32_t seed, const CEnvironmentDoc&, const Simulation& simulation) {
    const auto& roll = simulation.HonorRoll();
    // A run with an empty roll, or with no tree in its first entry, stores nothing, and its
    // EndedRun keeps a null best.
    if (roll.empty() || !roll.front().tree) return;
    auto best = std::make_shared<Individual>();
    CopyIndividual(*best, roll.front());
    std::lock_guard lock(mutex_);
    bests_[seed] = std::move(best);
  };
  settings.generationReported = [this](uint32_t seed, const GenerationStatistics& statistics) {
    // at throws for a seed that is not in the plan. The lookup needs no lock because indexOf_ no
    // longer changes.
    const size_t index = indexOf_.at(seed);
    std::lock_guard lock(mutex_);
    // Only each run's latest report is kept, and the driving thread sends whatever is there at
    // each interval.
    progress_[index] = RunProgress{index, statistics.generation, statistics.bestEver};
  };

  std::string failure;
  {
    // The queue gets interrupts_, which nothing here raises. Stopping goes through queue.stop, set
    // from this thread.
    experiment::RunQueue queue(plan_.environment, plan_.seeds, std::move(toRun), settings, plan_.jobs, interrupts_);
    auto lastProgress = Clock::now();
    for (bool ended = false; !ended;) {
      // Take waits at most 50 ms, so stop_ and the progress interval are checked at least that
      // often even while no run ends.
      std::vector<experiment::SeedResult> results = queue.Take(std::chrono::milliseconds(50), ended);
      if (stop_) queue.stop = true;
      for (experiment::SeedResult& result : results) {
        EndedRun run;
        run.index = result.index;
        run.record = std::move(result.record);
        run.messages = std::move(result.messages);
        run.resumedAfter = result.resumedAfter;
        {
          std::lock_guard lock(mutex_);
          // The best is moved out and erased, so bests_ holds only runs still going.
          if (auto found = bests_.find(run.record.seed); found != bests_.end()) {
            run.best = std::move(found->second);
            bests_.erase(found);
          }
          // Erased so that later progress reports no longer list a run that has ended.
          progress_.erase(run.index);
        }
        std::string error;
        // A failed save stops the queue, and the last such error is the one reported. The run is
        // still posted to the window.
        if (keepOutput && !KeepRunFiles(run, result.output, error)) {
          // As on the command line, a batch that cannot keep its runs ends.
          failure = error;
          queue.stop = true;
        }
        Post([this, run = std::move(run)] {
          if (callbacks_.ended) callbacks_.ended(run);
        });
      }
      // Progress goes out at most every 200 ms, and once more when the queue has ended.
      if (Clock::now() - lastProgress >= std::chrono::milliseconds(kProgressIntervalMs) || ended) {
        lastProgress = Clock::now();
        std::vector<RunProgress> going;
        {
          std::lock_guard lock(mutex_);
          for (const auto& [index, progress] : progress_) going.push_back(progress);
        }
        // Nothing is posted when no run has reported progress.
        if (!going.empty()) {
          Post([this, going = std::move(going)] {
            if (callbacks_.progress) callbacks_.progress(going);
          });
        }
      }
    }
  }  // the queue waits for its workers here
  // This point comes only after the queue's destructor, so no run thread still touches bests_ or
  // progress_.
  finish(failure);
}

}  // namespace kelvor::ui
