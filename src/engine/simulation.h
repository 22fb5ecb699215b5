#pragma once
// The run of an environment: the Simulation with its population and honor roll, and
// the interfaces through which a run reports (RunDisplay) and keeps its caller
// responsive (MessagePump). The engine never prints.

#include <atomic>
#include <bitset>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/messages.h"
#include "document/environment_doc.h"
#include "engine/individual.h"
#include "engine/offspring_plan.h"
#include "engine/operator_context.h"
#include "engine/random.h"

namespace kelvor {

class CEnvironmentDoc;
struct FitnessContext;
class SlotTesting;

// The places of the run display that each show one formatted text.
enum class TextPlace {
  StartTime,           // "Start Time: %02d:%02d:%02d"
  CurrentGeneration,   // "Current Generation:%d"
  TotalTime,           // "Total Exec Time: %02d:%02d:%02d"
  GenerationTime,      // "Generation Exec Time: %02d:%02d:%02d"
  UnproductiveCount,   // "Current Unproductive Gens: %d of %d       "
  ShrinkageCount,      // "Current Shrinkage Gens: %d of %d       "
  AverageFitness,      // "Average Individual Fitness: %1.4f"
  AverageDepth,        // "Average Individual Node Depth: %2.2f (Min %d, Max %d)    "
  AverageSize,         // "Average Invidual Node Size: %2.2f (Min %d, Max %d)    "
};

// The figures of one generation's statistics step, for displays that keep numbers
// rather than texts (the command line's JSON output).
struct GenerationStatistics {
  int generation = 0;
  int mode = kBreedingMode;  // the mode in which the generation was tested
  double totalFitness = 0;
  double averageFitness = 0;
  double bestOfGeneration = 0;
  double bestEver = 0;
  double averageDepth = 0;
  int minDepth = 0;
  int maxDepth = 0;
  double averageSize = 0;
  int minSize = 0;
  int maxSize = 0;
  int unproductive = 0;
  int shrinkageCount = 0;
  int64_t evaluations = 0;  // made in the run by the end of this generation's test
};

// Receives every report of one run; no engine decision depends on it.
class RunDisplay {
 public:
  virtual ~RunDisplay() = default;
  virtual void BeginRun() {}
  virtual void ShowStatus(const std::string& /*text*/) {}
  virtual void ShowProgress(int /*done*/, int /*total*/) {}
  virtual void ShowText(TextPlace /*place*/, const std::string& /*text*/) {}
  virtual void BeginGeneration() {}
  virtual void PlotFitness(int /*slot*/, double /*fitness*/) {}
  virtual void ShowGenerationBest(double /*fitness*/) {}
  virtual void ShowBestFitness(double /*fitness*/, bool /*highlighted*/) {}
  virtual void KeepPicture() {}
  virtual void EndRun() {}
  // After the statistics texts of a generation have been shown.
  virtual void ShowGenerationStatistics(const GenerationStatistics& /*statistics*/) {}
};

// Dispatches at most one pending message of the caller's event loop, and tells whether
// the run is to stop now (Ctrl+C, a batch ending); the run then stops as it does for
// stopRequested.
class MessagePump {
 public:
  virtual ~MessagePump() = default;
  virtual bool PumpOneMessage() = 0;
};

class NullMessagePump final : public MessagePump {
 public:
  bool PumpOneMessage() override { return false; }
};

// The prepared state of a document that PrepareForRun has made ready.
PreparedRun PreparedRunOf(CEnvironmentDoc& document);

// Why a run ended.
enum class StopReason {
  None,            // not ended yet
  Termination,     // the environment's own rules completed it
  MaxGenerations,  // the generation limit of stopAfterGeneration was reached
  Interrupt,       // stopRequested: the Stop command, Ctrl+C
  Error,           // the engine could not go on (no terminal possible, out of memory)
};

// Everything a run needs to go on from the start of a generation exactly as it would
// have gone on: taken between generations (for a checkpoint) and given to a new
// Simulation of the same prepared environment before its Run. The environment itself
// (whose mutation rate a run changes) is kept by whoever keeps the state.
struct RunState {
  int generation = 0;  // generations tested and bred so far
  int generationMode = kBreedingMode;
  double bestEver = 0;
  int unproductive = 0;
  int shrinkage = 0;
  int nextIdentifier = 0;
  int64_t evaluations = 0;
  uint32_t shownMessages = 0;  // the messages shown once, as bits
  MersenneRandom::State random;
  std::vector<Individual> population;
  std::vector<Individual> honorRoll;
};

class Simulation final : private OperatorHost {
 public:
  // Populations and honor rolls beyond this are not allocated (their size comes from a
  // file); the check before a run refuses such environments.
  static constexpr int kMaxPopulation = 1000000;
  static constexpr int kMaxTreeDepth = RunRules::kMaxTreeDepth;

  Simulation(const PreparedRun& prepared, RunDisplay& display, MessagePump& pump, MessageSink& messages,
             MersenneRandom& random);
  ~Simulation() override;
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // The whole run: true when it completed, false when it was stopped.
  bool Run();

  // Set by the Stop command, from the run's thread or any other, and when the pump asks
  // to stop. On a cache line of its own (the member after it starts the next line):
  // testing threads read it all the time, and the run's thread writes the fields around
  // it all the time.
  alignas(64) std::atomic<bool> stopRequested = false;

  // Ends the run after this generation's statistics and termination step (0: never),
  // as cancelled with stoppedBy MaxGenerations unless the run completed there.
  alignas(64) int stopAfterGeneration = 0;
  // Threads that test fitness (1: the run's own thread only). Any number gives the same
  // run, report for report.
  int threads = 1;
  // Whether unchanged copies of tested Individuals take their test's results instead of
  // being tested again (the same results; tests switch it off to compare), and how many
  // did so in the last Run.
  bool repeatKnownTests = true;
  std::atomic<int64_t> repeatedTests = 0;
  // When set, Run has the slots tested by what this makes (instead of its own threads):
  // other processes, say. It must give the results a one-thread run would have.
  std::function<std::unique_ptr<SlotTesting>(Simulation&)> makeSlotTesting;

  // Called after the breeding of every checkpointEvery-th generation, when the next
  // generation is about to be tested: the moment a run can be saved (SaveState) and
  // later gone on with. Such a generation's slots are not tested while it is bred, so
  // that the state holds them as bred.
  std::function<void(Simulation&)> onCheckpoint;
  int checkpointEvery = 1;
  // The state at the start of the next generation; between generations only.
  RunState SaveState() const;
  // Makes Run go on from state (taken from a run of the same prepared environment)
  // instead of starting with a new population: with that generation's testing. False,
  // changing nothing, when the state does not fit this run's population and honor roll.
  bool ResumeFrom(RunState state);

  // Results of the last Run.
  int generations = 0;
  int64_t evaluations = 0;  // Evaluate calls of every program run
  std::string finalStatus;
  StopReason stoppedBy = StopReason::None;

  // The honor roll, best first, and the population as they stand.
  const std::vector<Individual>& HonorRoll() const { return honorRoll_; }
  const std::vector<Individual>& Population() const { return population_; }
  // The run's rules, resolved from the prepared environment when the run was made.
  const RunRules& Rules() const { return rules_; }

  // ---- For slot testing (testing_pool.h, tests on other processes) --------------------
  // The Individual in population slot i, to be tested where the slot testing decides:
  // breeding only describes its tree, which is built here, by the thread that has the
  // slot.
  Individual& SlotToTest(int i);
  // SlotToTest(i) tested with context: its fitness, shape and Evaluate calls. An
  // unchanged copy of an Individual whose test would come out the same is not tested
  // again (fitness.h: RepeatKnownTest).
  double TestSlot(FitnessContext& context, int i, bool shrinking, TreeShape& shape, int64_t& evaluations);
  // What fitness testing uses on the run's own thread (fitness.h).
  FitnessContext& MainFitnessContext() { return *mainContext_; }
  // Pumps one message; a pump that asks to stop sets stopRequested.
  void PumpMessage() {
    if (pump_.PumpOneMessage()) stopRequested = true;
  }
  // Ends the run at its next stop test because the engine cannot go on; text is shown.
  void StopWithError(int key, const std::string& text) override;

 private:
  // The steps of a run.
  bool RunGenerations();
  void MakeInitialPopulation();
  void GoOnFromState();
  void TestGeneration(GenerationStatistics& figures);  // fills the figures of the testing
  void ShowTotalTime();
  void CountGeneration(GenerationStatistics& figures);  // the unproductive and shrinkage counts
  void ReportGeneration(const GenerationStatistics& figures);
  bool ApplyTerminationRules();  // true when the run is complete
  void EnterShrinkageMode();
  void BreedNextGeneration();
  void HonorRollUpdate(const Individual& individual, double fitness);
  // Builds every tree breeding described and nobody has built yet; only while no other
  // thread builds.
  void BuildPendingSlots();
  void ShowStartTime();
  OperatorContext Operators() { return OperatorContext{rules_, generationMode_, growth_, *this}; }
  class Watch;

  // What the operators may do to the run (OperatorHost).
  bool StopSeen() override {
    PumpMessage();
    return stopRequested;
  }
  bool StopRequested() const override { return stopRequested; }
  void ShowMessageOnce(int key, const std::string& text) override;
  void ShowProgress(int done, int total) override { display_.ShowProgress(done, total); }
  void ShowStatus(const std::string& text) override { display_.ShowStatus(text); }
  void SlotsFinal(int count) override;

  // The settings the run loop reads, taken from the environment when the run is made.
  struct RunSettings {
    int maxUnproductiveGenerations = 0;
    int shrinkageGenerations = 0;
    double fitnessThreshold = 0;
    int minDepth = 0;
  };
  // The run loop's counters.
  struct RunCounters {
    int generation = 0;
    double bestEver = 0;      // the best fitness of the run
    double previousBest = 0;  // bestEver before this generation's testing
    int unproductive = 0;
    int shrinkage = 0;
    std::time_t start = 0;
    std::time_t generationStart = 0;
    long totalSeconds = 0;
    std::string totalTimeText;
  };
  RunSettings settings_;
  RunCounters counters_;
  std::unique_ptr<RunState> resume_;  // counters to go on from, until Run takes them
  bool holdSlots_ = false;            // breeding must not hand slots over yet

  const RunRules rules_;
  RunDisplay& display_;
  MessagePump& pump_;
  MessageSink& messages_;
  MersenneRandom& random_;
  int generationMode_ = kInitialMode;
  std::vector<Individual> honorRoll_;
  std::vector<Individual> population_;
  std::vector<Individual> sortedPopulation_;  // the parents, until every offspring is built
  std::vector<OffspringPlan> plans_;          // one per population slot
  int nextIdentifier_ = 0;
  double totalFitness_ = 0;
  std::unique_ptr<FitnessContext> mainContext_;
  std::unique_ptr<SlotTesting> pool_;  // during Run, with more than one thread or makeSlotTesting
  std::bitset<32> shownMessages_;
  alignas(64) GrowthBudget growth_;  // written for every node generated: apart from what tests read
};

}  // namespace kelvor
