#include "cli/batch_runner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cli/run_output.h"
#include "core/file_io.h"
#include "document/environment_doc.h"
#include "engine/random.h"
#include "engine/simulation.h"

namespace kelvor::cli {

namespace {

using Clock = std::chrono::steady_clock;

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

// Stops a run at its next stop test after Ctrl+C or once the batch must end.
class BatchPump final : public MessagePump {
 public:
  BatchPump(const std::atomic<bool>& stop, const std::atomic<int>& interrupts)
      : stop_(stop), interrupts_(interrupts) {}
  bool PumpOneMessage() override {
    return interrupts_.load(std::memory_order_relaxed) > 0 || stop_.load(std::memory_order_relaxed);
  }

 private:
  const std::atomic<bool>& stop_;
  const std::atomic<int>& interrupts_;
};

// Watches one run's generations: the best fitness so far, when it first passed the
// threshold, the statistics a checkpoint carries and (when the output is kept) the
// generation lines of `run --json`.
class SeedDisplay final : public RunDisplay {
 public:
  SeedDisplay(double threshold, bool keepOutput) : threshold_(threshold), keepOutput_(keepOutput) {}
  void ShowGenerationStatistics(const GenerationStatistics& s) override {
    history.push_back(s);
    if (keepOutput_) output += GenerationEvent(s);
    bestFitness = s.bestEver;
    if (solutionGeneration == 0 && PassesThreshold(s.bestEver, threshold_)) {
      solutionGeneration = s.generation;
      solutionEvaluations = s.evaluations;
    }
  }
  std::vector<GenerationStatistics> history;
  std::string output;
  double bestFitness = std::numeric_limits<double>::quiet_NaN();
  int solutionGeneration = 0;
  int64_t solutionEvaluations = 0;

 private:
  double threshold_;
  bool keepOutput_;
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
    record.stoppedBy = "error";
    result.messages = std::move(messages.texts);
    deliver(std::move(result));
    return;
  }
  MersenneRandom random(seed);
  SeedDisplay display(environment.fitnessThreshold, settings.keepOutput);
  // The generations before the checkpoint are reported as the uninterrupted run reported them.
  if (resume) {
    result.resumedAfter = resume->state.generation;
    for (const GenerationStatistics& statistics : resume->history) display.ShowGenerationStatistics(statistics);
  }
  BatchPump pump(stop, interrupts);
  Simulation simulation(PreparedRunOf(document), display, pump, messages, random);
  simulation.stopAfterGeneration = settings.maxGenerations;
  simulation.threads = 1;
  if (resume && !simulation.ResumeFrom(std::move(resume->state))) {
    // The batch read the checkpoint against this environment; a mismatch here is a fault.
    record.stoppedBy = "error";
    result.messages.push_back("its checkpoint does not fit the environment");
    deliver(std::move(result));
    return;
  }

  const std::filesystem::path checkpointPath =
      settings.checkpointFolder.empty() ? std::filesystem::path() : SeedCheckpointPath(settings.checkpointFolder, seed);
  auto lastSave = Clock::now();
  if (!checkpointPath.empty()) {
    simulation.checkpointEvery = std::max(settings.checkpointEvery, 1);
    simulation.onCheckpoint = [&](Simulation& running) {
      if (settings.checkpointEvery == 0 &&
          std::chrono::duration<double>(Clock::now() - lastSave).count() < kCheckpointSeconds)
        return;
      lastSave = Clock::now();
      Checkpoint saved{document.environment, running.SaveState(), seed, 0, display.history};
      std::string error;
      // A run that cannot keep its checkpoint stops, as `run --checkpoint` does; the last
      // one saved stays for the batch started again.
      if (!SaveFileReplacing(checkpointPath.string(), WriteCheckpoint(saved), error)) {
        result.messages.push_back("cannot write its checkpoint: " + error);
        running.StopWithError(-1, "The run was stopped because its checkpoint could not be saved.");
      }
    };
  }

  const auto start = Clock::now();
  const bool completed = simulation.Run();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (settings.finished) settings.finished(document, simulation);
  const std::vector<HonorRollReport> roll = ReportHonorRoll(document, simulation);

  record.completed = completed;
  record.status = simulation.finalStatus;
  record.stoppedBy = StopReasonName(simulation.stoppedBy);
  record.generations = simulation.generations;
  record.evaluations = simulation.evaluations;
  record.seconds = seconds;
  record.bestFitness = display.bestFitness;
  // Solved means the run's best fitness passes the threshold; the engine's figure only
  // grows, so it has passed since the generation where it first did.
  if (!std::isnan(display.bestFitness) && PassesThreshold(display.bestFitness, environment.fitnessThreshold)) {
    record.solutionGeneration = display.solutionGeneration;
    record.solutionEvaluations = display.solutionEvaluations;
  }
  if (!roll.empty()) record.functionalList = roll.front().functionalList;
  if (settings.keepOutput)
    result.output = display.output + EndEvent(simulation, completed, document.environment, seed, 0, seconds, roll);
  // A run that did not finish (interrupted, or stopped by an error) keeps its checkpoint
  // to go on from; a finished one has no more use for it.
  if (!checkpointPath.empty() && record.Finished()) {
    std::error_code ignored;
    std::filesystem::remove(checkpointPath, ignored);
  }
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

}  // namespace kelvor::cli
