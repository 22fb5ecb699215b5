/*
 * Drives SeededRun over the quartic example to check that a run is fixed by its request. Make
 * builds a prepared document and runs it with either a caller's generator or one the run seeds
 * itself. It then gathers the honor roll, the history the observer kept and the stop reason into a
 * Made. Copy gives requests that can be handed to several Make calls. The tests set runs from an
 * already advanced generator against runs that skip draws, a run split by a checkpoint against one
 * made whole, and runs stopped by the observer or by a failed checkpoint write.
 */
#include "experiment/seeded_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "document/environment_doc.h"
#include "document/environment_file.h"
#include "engine/random.h"

namespace kelvor::experiment {
namespace {

// The quartic example, small enough for a few quick generations.
Environment Quartic() {
  std::string bytes;
  std::string error;
  Environment environment;
  EXPECT_TRUE(ReadFileBytes(std::string(KELVOR_SOURCE_DIR) + "/examples/quartic.kvx", bytes, error)) << error;
  EXPECT_TRUE(ReadEnvironment(bytes, environment, error)) << error;
  // A population of 60 keeps each generation quick; the rest of the example's settings are kept.
  environment.populationSize = 60;
  return environment;
}

class QuietSink final : public MessageSink {
 public:
  // Messages are kept rather than shown, and every question is answered no, so a run never waits
  // on a person.
  void ShowMessage(const std::string& text) override { texts.push_back(text); }
  bool AskYesNo(const std::string&) override { return false; }
  std::vector<std::string> texts;
};

// Stops once stopAfter pump points have passed (never for -1).
class CountingObserver final : public RunObserver {
 public:
  // With stopAfter at 30 the first 30 calls answer false and the 31st true; at -1 the counter
  // never moves.
  bool StopNow() override { return stopAfter >= 0 && ++pumps > stopAfter; }
  void CheckpointFailed(const std::string& error) override { failures.push_back(error); }
  int stopAfter = -1;
  int pumps = 0;
  std::vector<std::string> failures;
};

// A request without a resume state (which holds trees, and so is not copied).
RunRequest Copy(const RunRequest& request) {
  // Every field but the resume state is taken over, so a test can keep one request and hand Make a
  // fresh copy each time.
  RunRequest copy;
  copy.environmentPath = request.environmentPath;
  copy.seed = request.seed;
  copy.skipDraws = request.skipDraws;
  copy.maxGenerations = request.maxGenerations;
  copy.threads = request.threads;
  copy.checkpoint = request.checkpoint;
  return copy;
}

struct Made {
  RunEnd end = RunEnd::Stopped;
  std::vector<double> roll;  // honor-roll fitnesses
  std::vector<int> identifiers;
  std::vector<GenerationStatistics> history;
  StopReason stoppedBy = StopReason::None;
};

Made Make(RunRequest request, MersenneRandom* random = nullptr, CountingObserver* observer = nullptr,
          Environment environment = Quartic()) {
  CEnvironmentDoc document;
  document.environment = std::move(environment);
  QuietSink messages;
  EXPECT_TRUE(document.PrepareForRun(messages));
  CountingObserver own;
  CountingObserver& watching = observer ? *observer : own;
  // Given a generator, the run draws from it and leaves it advanced; otherwise it seeds its own
  // from the request.
  std::unique_ptr<SeededRun> run =
      random ? std::make_unique<SeededRun>(std::move(request), document, watching, messages, *random)
             : std::make_unique<SeededRun>(std::move(request), document, watching, messages);
  Made made;
  made.end = run->Run();
  for (const Individual& entry : run->GetSimulation().HonorRoll()) {
    made.roll.push_back(entry.fitness);
    made.identifiers.push_back(entry.identifier);
  }
  // The history comes from the observer, which holds one entry per generation the run made.
  made.history = watching.History();
  made.stoppedBy = run->GetSimulation().stoppedBy;
  return made;
}

TEST(RunRequest, ReplayCommandNamesTheRun) {
  RunRequest request;
  request.environmentPath = "runs/quartic.kvx";
  request.seed = 2069;
  request.skipDraws = 1380512;
  EXPECT_EQ(request.ReplayCommand(), (std::vector<std::string>{"kelvor-cli", "run", "runs/quartic.kvx", "--seed", "2069",
                                                               "--skip-draws", "1380512", "--json"}));
  // An empty path is written as FILE.kvx, and a generation limit, once set, adds its option before
  // --json.
  request.environmentPath.clear();
  request.maxGenerations = 5;
  EXPECT_EQ(request.ReplayCommand(), (std::vector<std::string>{"kelvor-cli", "run", "FILE.kvx", "--seed", "2069",
                                                               "--skip-draws", "1380512", "--max-generations", "5",
                                                               "--json"}));
}

TEST(RunRequest, OnePerCoreIsDecidedByTheRequest) {
  RunRequest request;
  // With threads unset the request decides the count itself, and it is at least one.
  EXPECT_GE(request.ThreadCount(), 1);
  request.threads = 3;
  EXPECT_EQ(request.ThreadCount(), 3);
}

// The window draws every run from one generator that stands where the last run left it;
// the command line seeds its own and skips the draws. Both make the same run.
TEST(SeededRun, AGeneratorAlreadyInPlaceMakesTheRunASkipMakes) {
  MersenneRandom session(41);
  session.Discard(777);
  RunRequest request;
  request.seed = 41;
  request.skipDraws = 777;
  request.maxGenerations = 3;
  const Made window = Make(Copy(request), &session);
  // Only the generator passed in moved on; the runs built without it start from seed 41 and skip
  // 777 draws themselves.
  EXPECT_GT(session.Draws(), 777u);  // the session's stream went on
  // One and three threads must give the same honor roll and identifiers, so the thread count has
  // no part in the result.
  for (const int threads : {1, 3}) {
    request.threads = threads;
    const Made cli = Make(Copy(request));
    EXPECT_EQ(cli.roll, window.roll) << threads;
    EXPECT_EQ(cli.identifiers, window.identifiers) << threads;
    ASSERT_EQ(cli.history.size(), 3u);
  }
  // One draw more gives different individuals, showing the skip count really changes the run.
  request.skipDraws = 778;
  EXPECT_NE(Make(Copy(request)).identifiers, window.identifiers);
}

TEST(SeededRun, TheObserverStopsTheRunAndTheSkipping) {
  RunRequest request;
  request.seed = 5;
  CountingObserver observer;
  observer.stopAfter = 30;
  const Made stopped = Make(Copy(request), nullptr, &observer);
  EXPECT_EQ(stopped.end, RunEnd::Stopped);
  EXPECT_EQ(stopped.stoppedBy, StopReason::Interrupt);

  // A skip of 2^40 draws is far longer than the two pump points the observer allows, so the run
  // stops while still skipping.
  request.skipDraws = uint64_t{1} << 40;  // far more than a test waits for
  CountingObserver early;
  early.stopAfter = 2;
  EXPECT_EQ(Make(Copy(request), nullptr, &early).end, RunEnd::StoppedSkipping);
}

// A run saved every generation and gone on with from its checkpoint ends as the run
// made in one go, history included.
TEST(SeededRun, ACheckpointGoesOnAsTheRunWould) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("seeded-run-" + std::to_string(::getpid()) + ".checkpoint");
  RunRequest whole;
  whole.seed = 9;
  whole.maxGenerations = 5;
  const Made once = Make(Copy(whole));

  RunRequest first = Copy(whole);
  first.maxGenerations = 3;
  first.checkpoint.file = file;
  first.checkpoint.every = 1;
  CountingObserver observer;
  Make(std::move(first), nullptr, &observer);
  EXPECT_TRUE(observer.failures.empty());
  std::string bytes;
  std::string error;
  Checkpoint checkpoint;
  ASSERT_TRUE(ReadFileBytes(file.string(), bytes, error, kMaxCheckpointFileBytes)) << error;
  ASSERT_TRUE(ReadCheckpoint(bytes, checkpoint, error)) << error;
  std::filesystem::remove(file);
  EXPECT_EQ(checkpoint.seed, 9u);
  // Saved after every generation, the checkpoint holds one history entry per finished generation.
  EXPECT_EQ(checkpoint.history.size(), static_cast<size_t>(checkpoint.state.generation));

  RunRequest resumed = Copy(whole);
  Environment environment = checkpoint.environment;
  resumed.resume = std::move(checkpoint);
  // The resumed run is given the environment saved in the checkpoint, not a freshly read one.
  const Made goneOn = Make(std::move(resumed), nullptr, nullptr, environment);
  EXPECT_EQ(goneOn.roll, once.roll);
  EXPECT_EQ(goneOn.identifiers, once.identifiers);
  ASSERT_EQ(goneOn.history.size(), once.history.size());
  for (size_t g = 0; g < once.history.size(); ++g)
    EXPECT_EQ(goneOn.history[g].totalFitness, once.history[g].totalFitness) << g;

  // A checkpoint that cannot be written stops the run and says why.
  RunRequest failing = Copy(whole);
  // A folder that does not exist makes the first save fail; the run then stops with Error and the
  // observer hears of it exactly once.
  failing.checkpoint.file = std::filesystem::path("/nonexistent-folder") / "x.checkpoint";
  CountingObserver told;
  const Made failed = Make(std::move(failing), nullptr, &told);
  EXPECT_EQ(failed.stoppedBy, StopReason::Error);
  EXPECT_EQ(told.failures.size(), 1u);
}

}  // namespace
}  // namespace kelvor::experiment
