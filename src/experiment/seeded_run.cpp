/*
 * Drives one seeded run of a prepared document. SeededRun builds a Simulation around the document,
 * the observer and a generator it owns or borrows. Run then seeds or resumes that generator and
 * runs the simulation. The observer keeps each generation's statistics as history, answers the
 * stop test through StopPump, and its history goes into every checkpoint, which the simulation
 * asks for through onCheckpoint.
 */
#include "experiment/seeded_run.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/file_io.h"
#include "document/environment_doc.h"
#include "engine/slot_testing.h"

namespace kelvor::experiment {

using Clock = std::chrono::steady_clock;

int RunRequest::ThreadCount() const {
  // hardware_concurrency may return 0, so one thread per core never means fewer than 1.
  if (threads != kOnePerCore) return threads;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<std::string> RunRequest::ReplayCommand() const {
  // --skip-draws is written even when it is 0; --max-generations is written only when above 0.
  std::vector<std::string> words{"kelvor-cli", "run", environmentPath.empty() ? "FILE.kvx" : environmentPath,
                                 "--seed",     std::to_string(seed),
                                 "--skip-draws", std::to_string(skipDraws)};
  if (maxGenerations > 0) words.insert(words.end(), {"--max-generations", std::to_string(maxGenerations)});
  words.push_back("--json");
  return words;
}

void RunObserver::ShowGenerationStatistics(const GenerationStatistics& statistics) {
  // The statistics are stored before GenerationReported sees them, and History() hands them to
  // each checkpoint.
  history_.push_back(statistics);
  GenerationReported(statistics);
}

// The run's one message pump: it asks the observer, and a yes stops the run at its
// next stop test.
class SeededRun::StopPump final : public MessagePump {
 public:
  explicit StopPump(RunObserver& observer) : observer_(observer) {}
  bool PumpOneMessage() override { return observer_.StopNow(); }

 private:
  RunObserver& observer_;
};

SeededRun::SeededRun(RunRequest request, CEnvironmentDoc& document, RunObserver& observer, MessageSink& messages)
    : SeededRun(std::move(request), document, observer, messages, std::make_unique<MersenneRandom>(), nullptr) {}

SeededRun::SeededRun(RunRequest request, CEnvironmentDoc& document, RunObserver& observer, MessageSink& messages,
                     MersenneRandom& random)
    : SeededRun(std::move(request), document, observer, messages, nullptr, &random) {}

SeededRun::SeededRun(RunRequest request, CEnvironmentDoc& document, RunObserver& observer, MessageSink& messages,
                     std::unique_ptr<MersenneRandom> own, MersenneRandom* callers)
    : request_(std::move(request)),
      document_(document),
      observer_(observer),
      ownRandom_(std::move(own)),
      random_(callers ? *callers : *ownRandom_),
      pump_(std::make_unique<StopPump>(observer)) {
  simulation_ = std::make_unique<Simulation>(PreparedRunOf(document_), observer_, *pump_, messages, random_);
  simulation_->stopAfterGeneration = request_.maxGenerations;
  simulation_->threads = request_.ThreadCount();
  if (!request_.checkpoint.file.empty()) {
    // Setting a checkpoint file turns checkpoints on. An every of 0 becomes 1 here, so the
    // simulation asks each generation, and SaveCheckpoint then waits for policy.seconds to pass.
    simulation_->checkpointEvery = std::max(request_.checkpoint.every, 1);
    simulation_->onCheckpoint = [this](Simulation& running) { SaveCheckpoint(running); };
  }
}

SeededRun::~SeededRun() = default;

void SeededRun::SpreadTests(std::function<std::unique_ptr<SlotTesting>(Simulation&)> make) {
  simulation_->makeSlotTesting = std::move(make);
}

RunEnd SeededRun::Run() {
  // A resumed run's generator goes on where the checkpoint left it (ResumeFrom); a new
  // one starts from the seed, after the draws a desktop session made before it. A
  // billion draws take a few seconds, so the observer is asked between slices.
  if (request_.resume) {
    // The history is restored first so that later checkpoints still hold the generations before
    // the resume. The generator is reseeded, then ResumeFrom sets it where the checkpoint left it.
    observer_.history_ = request_.resume->history;
    random_.Seed(request_.seed);
    if (!simulation_->ResumeFrom(std::move(request_.resume->state))) return RunEnd::StateDoesNotFit;
    request_.resume.reset();
  } else if (random_.SeedValue() != request_.seed || random_.Draws() != request_.skipDraws) {
    random_.Seed(request_.seed);
    constexpr uint64_t kSkipSlice = uint64_t{1} << 24;
    for (uint64_t left = request_.skipDraws; left > 0;) {
      if (observer_.StopNow()) return RunEnd::StoppedSkipping;
      // With skipDraws 50000000 the slices are 16777216, 16777216 and 16445568, with a stop test
      // before each.
      const uint64_t slice = std::min(left, kSkipSlice);
      random_.Discard(slice);
      left -= slice;
    }
  }
  const auto start = Clock::now();
  // lastSave_ restarts with the run, so the earliest time-based checkpoint comes policy.seconds
  // after the start.
  lastSave_ = start;
  const bool completed = simulation_->Run();
  seconds_ = std::chrono::duration<double>(Clock::now() - start).count();
  return completed ? RunEnd::Completed : RunEnd::Stopped;
}

void SeededRun::SaveCheckpoint(Simulation& running) {
  const CheckpointPolicy& policy = request_.checkpoint;
  // With every at 0, a save is made only once policy.seconds have passed since the last one;
  // otherwise each call saves.
  if (policy.every == 0) {
    if (std::chrono::duration<double>(Clock::now() - lastSave_).count() < policy.seconds) return;
    lastSave_ = Clock::now();
  }
  const Checkpoint saved{document_.environment, running.SaveState(), request_.seed, request_.skipDraws,
                         observer_.History()};
  std::string error;
  // A run whose checkpoints fail would lose all it made once stopped: it stops now.
  if (!SaveFileReplacing(policy.file.string(), WriteCheckpoint(saved), error)) {
    observer_.CheckpointFailed(error);
    running.StopWithError(-1, "The run was stopped because its checkpoint could not be saved.");
  }
}

}  // namespace kelvor::experiment
