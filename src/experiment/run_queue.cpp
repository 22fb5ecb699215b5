#include "experiment/run_queue.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "experiment/run_events.h"
#include "document/environment_doc.h"
#include "engine/fitness_threshold.h"
#include "engine/simulation.h"
#include "experiment/seeded_run.h"

namespace kelvor::experiment {

namespace {

// Keeps the messages of a run, which the main thread prints: never two threads at once.
class KeptMessages final : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { texts.push_back(text); }
  bool AskYesNo(const std::string& text) override {
    texts.push_back(text + " (answered No)");
    return false;
  }
  std::vector<std::string> texts;
};

// Watches one run's generations: the best fitness so far, when it first passed the
// threshold, and (when the output is kept) the generation lines of `run --json`. It
// stops the run after Ctrl+C or once the batch must end.
class SeedObserver final : public RunObserver {
 public:
  SeedObserver(uint32_t seed, double threshold, const SeedRunSettings& settings, const std::atomic<bool>& stop,
               const std::atomic<int>& interrupts)
      : seed_(seed), threshold_(threshold), keepOutput_(settings.keepOutput), reported_(settings.generationReported),
        stop_(stop), interrupts_(interrupts) {}
  bool StopNow() override {
    return interrupts_.load(std::memory_order_relaxed) > 0 || stop_.load(std::memory_order_relaxed);
  }
  void CheckpointFailed(const std::string& error) override { failures.push_back("cannot write its checkpoint: " + error); }
  void GenerationReported(const GenerationStatistics& s) override {
    if (keepOutput_) output += GenerationEvent(s);
    bestFitness = s.bestEver;
    if (solutionGeneration == 0 && MeetsFitnessThreshold(s.bestEver, threshold_)) {
      solutionGeneration = s.generation;
      solutionEvaluations = s.evaluations;
    }
    if (reported_) reported_(seed_, s);
  }
  std::string output;
  std::vector<std::string> failures;
  double bestFitness = std::numeric_limits<double>::quiet_NaN();
  int solutionGeneration = 0;
  int64_t solutionEvaluations = 0;

 private:
  uint32_t seed_;
  double threshold_;
  bool keepOutput_;
  const std::function<void(uint32_t, const GenerationStatistics&)>& reported_;
  const std::atomic<bool>& stop_;
  const std::atomic<int>& interrupts_;
};

}  // namespace

// Each run has its own copy of the environment (shrinkage changes its mutation rate),
// its own prepared programs and generator, and tests fitness on its own thread only:
// the runs are the batch's parallelism.
void RunSeed(const Environment& environment, uint32_t seed, const SeedRunSettings& settings,
             std::optional<Checkpoint> resume, const std::atomic<bool>& stop, const std::atomic<int>& interrupts,
             const std::function<void(SeedResult)>& deliver) {
  SeedResult result;
  BatchRecord& record = result.record;
  record.seed = seed;
  CEnvironmentDoc document;
  // A resumed run goes on with the environment as the run had changed it.
  document.environment = resume ? resume->environment : environment;
  KeptMessages messages;
  if (!document.PrepareForRun(messages)) {
    // The batch prepared the same environment before it started; this cannot happen.
    record.stoppedBy = StopReason::Error;
    result.messages = std::move(messages.texts);
    deliver(std::move(result));
    return;
  }
  SeedObserver observer(seed, environment.fitnessThreshold, settings, stop, interrupts);
  // The generations before the checkpoint are reported as the uninterrupted run reported them.
  if (resume) {
    result.resumedAfter = resume->state.generation;
    for (const GenerationStatistics& statistics : resume->history) observer.GenerationReported(statistics);
  }
  RunRequest request;
  request.seed = seed;
  request.maxGenerations = settings.maxGenerations;
  request.threads = 1;
  request.resume = std::move(resume);
  if (!settings.checkpointFolder.empty()) {
    request.checkpoint.file = SeedCheckpointPath(settings.checkpointFolder, seed);
    request.checkpoint.every = settings.checkpointEvery;
    request.checkpoint.seconds = kCheckpointSeconds;
  }
  SeededRun run(std::move(request), document, observer, messages);
  const RunEnd end = run.Run();
  if (end == RunEnd::StateDoesNotFit) {
    // The batch read the checkpoint against this environment; a mismatch here is a fault.
    record.stoppedBy = StopReason::Error;
    result.messages.push_back("its checkpoint does not fit the environment");
    deliver(std::move(result));
    return;
  }
  const Simulation& simulation = run.GetSimulation();
  const bool completed = end == RunEnd::Completed;
  if (settings.finished) settings.finished(seed, document, simulation);
  const std::vector<HonorRollReport> roll = ReportHonorRoll(document, simulation);

  record.completed = completed;
  record.status = simulation.finalStatus;
  record.stoppedBy = simulation.stoppedBy;
  record.generations = simulation.generations;
  record.evaluations = simulation.evaluations;
  record.seconds = run.Seconds();
  record.bestFitness = observer.bestFitness;
  // Solved means the run's best fitness meets the threshold; the engine's figure only
  // grows, so it has met it since the generation where it first did.
  if (!std::isnan(observer.bestFitness) && MeetsFitnessThreshold(observer.bestFitness, environment.fitnessThreshold)) {
    record.solutionGeneration = observer.solutionGeneration;
    record.solutionEvaluations = observer.solutionEvaluations;
  }
  if (!roll.empty()) record.functionalList = roll.front().functionalList;
  if (settings.keepOutput)
    result.output = observer.output + EndEvent(simulation, completed, document.environment, seed, 0, run.Seconds(), roll);
  // A run that did not finish (interrupted, or stopped by an error) keeps its checkpoint
  // to go on from; a finished one has no more use for it.
  if (!settings.checkpointFolder.empty() && record.Finished()) {
    std::error_code ignored;
    std::filesystem::remove(SeedCheckpointPath(settings.checkpointFolder, seed), ignored);
  }
  for (std::string& text : observer.failures) result.messages.push_back(std::move(text));
  for (std::string& text : messages.texts) result.messages.push_back(std::move(text));
  deliver(std::move(result));
}

SeedResult RunSeed(const Environment& environment, uint32_t seed, const SeedRunSettings& settings,
                   std::optional<Checkpoint> resume, const std::atomic<bool>& stop,
                   const std::atomic<int>& interrupts) {
  SeedResult result;
  RunSeed(environment, seed, settings, std::move(resume), stop, interrupts,
          [&result](SeedResult delivered) { result = std::move(delivered); });
  return result;
}

RunQueue::RunQueue(const Environment& environment, const std::vector<uint32_t>& seeds, std::vector<QueuedRun> runs,
                   const SeedRunSettings& settings, int jobs, const std::atomic<int>& interrupts)
    : environment_(environment), seeds_(seeds), runs_(std::move(runs)), settings_(settings), interrupts_(interrupts) {
  const int workers = std::min<int>(jobs, static_cast<int>(runs_.size()));
  for (int n = 0; n < workers; ++n) workers_.emplace_back([this] { Work(); });
}

RunQueue::~RunQueue() {
  stop.store(true);
  for (std::thread& worker : workers_) worker.join();
}

bool RunQueue::Ended() const {
  return running_ == 0 && elsewhere_ == 0 && (stop.load() || interrupts_.load() > 0 || next_ == runs_.size());
}

std::vector<SeedResult> RunQueue::Take(std::chrono::milliseconds wait, bool& ended) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, wait, [this] { return !results_.empty() || Ended(); });
  std::vector<SeedResult> taken(std::make_move_iterator(results_.begin()), std::make_move_iterator(results_.end()));
  results_.clear();
  ended = Ended();
  return taken;
}

std::optional<QueuedRun> RunQueue::Claim() {
  std::lock_guard lock(mutex_);
  if (stop.load() || interrupts_.load() > 0 || next_ == runs_.size()) return std::nullopt;
  ++elsewhere_;
  return std::move(runs_[next_++]);
}

void RunQueue::Deliver(SeedResult result) {
  {
    std::lock_guard lock(mutex_);
    --elsewhere_;
    results_.push_back(std::move(result));
  }
  arrived_.notify_one();
}

void RunQueue::Work() {
  for (;;) {
    QueuedRun run;
    {
      std::lock_guard lock(mutex_);
      if (stop.load() || interrupts_.load() > 0 || next_ == runs_.size()) break;
      run = std::move(runs_[next_++]);
      ++running_;
    }
    const size_t index = run.index;
    RunSeed(environment_, seeds_[index], settings_, std::move(run.resume), stop, interrupts_,
            [this, index](SeedResult result) {
              result.index = index;
              {
                std::lock_guard lock(mutex_);
                --running_;
                results_.push_back(std::move(result));
              }
              arrived_.notify_one();
            });
  }
  // Nothing more comes from this worker: a batch stopped while it freed its run's trees
  // may have ended already.
  arrived_.notify_one();
}

}  // namespace kelvor::experiment
