#pragma once
// The records every step of the evolution engine shares: Individuals, the Simulation
// with its population and honor roll, and the interfaces through which a run reports
// (RunDisplay) and keeps its caller responsive (MessagePump). The engine never prints.

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/messages.h"
#include "engine/random.h"
#include "core/program_node.h"
#include "document/environment_doc.h"
#include "language/attribute_store.h"

namespace kelvor {

struct Environment;
class CEnvironmentDoc;
class CompiledProgram;
class ProgramRunner;
class FunctionTable;
class SelectableFunctionList;
struct FitnessContext;
struct FitnessScratch;
class SlotTesting;

struct Individual {
  double fitness = 0.0;
  ProgramNode::Ptr tree;
  int identifier = -1;
  AttributeStore attributes;
};

// target takes source's fitness, identifier and a deep copy of its tree; its store is
// rebuilt with source's declarations (all at level 0, values empty).
void CopyIndividual(Individual& target, const Individual& source);
// The store part of CopyIndividual.
void CopyDeclarations(AttributeStore& target, const AttributeStore& source);

// Depth (root 1) and node count of a tree, in one walk over all ten slots of every
// node; 0 and 0 for no tree.
struct TreeShape {
  int depth = 0;
  int size = 0;
};
TreeShape MeasureTree(const ProgramNode* tree);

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

enum GenerationMode : int { kInitialMode = 0, kBreedingMode = 1, kShrinkageMode = 2 };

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

// What a run reads from the prepared environment document. The compiled programs are
// only read: each testing thread runs their trees with runners of its own.
struct PreparedRun {
  Environment* environment = nullptr;
  const CompiledProgram* baseProgramCode = nullptr;
  const CompiledProgram* rawFitnessCode = nullptr;
  const CompiledProgram* standardizedFitnessCode = nullptr;
  const FunctionTable* functionTable = nullptr;
  const SelectableFunctionList* selectableFunctions = nullptr;
  DataType rpbContext = kNoRpbContext;
  // The most nodes one tree may hold (TreeNodeLimit of the environment); 0 takes it
  // from the environment.
  int64_t treeNodeLimit = 0;
};

// The prepared state of a document that PrepareForRun has made ready.
PreparedRun PreparedRunOf(CEnvironmentDoc& document);

// One selectable name, resolved once per run so that generation compares no texts.
struct SelectableInfo {
  std::string name;
  bool isUserFunction = false;
  DataType returnType = DataType::None;
  int builtin = -1;  // index into the built-in generation table, -1 when not listed
  // A function of the table that takes no parameters and returns a value: one that can
  // stand as a terminal.
  bool zeroParameterValue = false;
};

// Why a run ended.
enum class StopReason {
  None,            // not ended yet
  Termination,     // the environment's own rules completed it
  MaxGenerations,  // the generation limit of stopAfterGeneration was reached
  Interrupt,       // stopRequested: the Stop command, Ctrl+C
  Error,           // the engine could not go on (no terminal possible, out of memory)
};

// Nodes generation may still add to the tree it is building (see generation.cpp): every
// slot already promised to a parent (pending) gets at least one node, so a function is
// placed only where its operands still fit.
struct GrowthBudget {
  int64_t used = 0;
  int64_t pending = 0;
  int64_t limit = INT64_MAX;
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

class Simulation {
 public:
  // Populations and honor rolls beyond this are not allocated (their size comes from a
  // file); the check before a run refuses such environments.
  static constexpr int kMaxPopulation = 1000000;
  // Generated trees never go deeper than this, whatever depths a file holds, so that
  // the recursive generator and checks stay within the stack.
  static constexpr int kMaxTreeDepth = 256;
  // Long loops inside one step (selection, sorting) look for a stop request this often.
  static constexpr int kStopCheckInterval = 4096;

  Simulation(const PreparedRun& prepared, RunDisplay& display, MessagePump& pump,
             MessageSink& messages, MersenneRandom& random);
  virtual ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // The whole run: true when it completed, false when it was stopped.
  bool Run();

  // Set by the Stop command or Ctrl+C, from the run's thread or any other. On a cache
  // line of its own: testing threads read it all the time, and the run's thread writes
  // the fields around it all the time.
  alignas(64) std::atomic<bool> stopRequested = false;
  char stopRequestedLine_[63] = {};
  int generationMode = kInitialMode;
  std::vector<Individual> honorRoll;
  RunDisplay& display;
  std::vector<Individual> population;
  std::vector<Individual> sortedPopulation;
  int nextIdentifier = 0;
  double totalFitness = 0;

  // Ends the run after this generation's statistics and termination step (0: never),
  // as cancelled with stoppedBy MaxGenerations unless the run completed there.
  int stopAfterGeneration = 0;
  // Fitness testing may run all cases of a simple base program in one pass, with the
  // same results; tests switch it off to compare.
  bool caseBatches = true;
  // Threads that test fitness (1: the run's own thread only). Any number gives the same
  // run, report for report.
  int threads = 1;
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

  // ---- Used by the operators ---------------------------------------------------------
  Environment& Env() const { return *prepared_.environment; }
  const PreparedRun& Prepared() const { return prepared_; }
  MersenneRandom& Random() const { return random_; }
  const FunctionTable& Functions() const { return *prepared_.functionTable; }
  const std::vector<SelectableInfo>& Selectable() const { return selectable_; }
  // Depth limits as generation uses them (clamped to 1 .. kMaxTreeDepth).
  int MinDepth() const { return minDepth_; }
  int MaxDepth() const { return maxDepth_; }
  int ArgumentCount() const { return argumentCount_; }
  // Indexes of the attributes marked available for selection.
  bool HasAvailableAttribute() const { return hasAvailableAttribute_; }
  bool TerminalPossible() const { return terminalPossible_; }
  // Data type of ArgumentN from the first fitness case (Number without one).
  DataType ArgumentType(int n) const;
  // Shows text at most once per run (key picks the text).
  void ShowMessageOnce(int key, const std::string& text);
  // Ends the run at its next stop test because the engine cannot go on; text is shown.
  void StopWithError(int key, const std::string& text);
  // Pumps one message and tells whether a stop has been requested: for long loops.
  bool StopSeen() {
    PumpMessage();
    return stopRequested;
  }
  // Pumps one message; a pump that asks to stop sets stopRequested.
  void PumpMessage() {
    if (pump_.PumpOneMessage()) stopRequested = true;
  }
  // The most nodes one tree may hold in this run, and whether generation and breeding
  // must count nodes to keep to it (they need not when no tree the depth limit allows
  // can be that large).
  int64_t TreeNodeLimit() const { return treeNodeLimit_; }
  bool NodeLimitBinds() const { return nodeLimitBinds_; }
  // The most operands a selectable function or statement has, a chained statement
  // counted as one.
  int MaxFanout() const { return maxFanout_; }
  GrowthBudget& Growth() { return growth_; }
  // What fitness testing uses on the run's own thread (fitness.h): the runner of the
  // base program, the formulas' runners, buffers reused from one Individual to the next.
  FitnessContext& MainFitnessContext() { return *mainContext_; }
  ProgramRunner& Runner();
  FitnessScratch& FitnessBuffers();
  // Generation and breeding call this once the first count population slots are final,
  // so that other threads may test them meanwhile.
  void SlotsFinal(int count);
  // Names of the environment's non-persistent attributes, in order.
  const std::vector<std::string>& ResetNames() const { return resetNames_; }
  // Every declared attribute name with its type code, in order.
  const std::vector<std::pair<std::string, DataType>>& AttributeDecls() const { return attributeDecls_; }
  // ToNumber of each fitness case's six argument texts and its target (index 6),
  // read once per run instead of once per case and Individual.
  const std::vector<std::array<double, 7>>& CaseNumbers() const { return caseNumbers_; }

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
  class Watch;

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

  PreparedRun prepared_;
  MessagePump& pump_;
  MessageSink& messages_;
  MersenneRandom& random_;
  std::unique_ptr<FitnessContext> mainContext_;
  std::unique_ptr<SlotTesting> pool_;  // during Run, with more than one thread or makeSlotTesting
  std::vector<SelectableInfo> selectable_;
  std::vector<std::string> resetNames_;
  std::vector<std::pair<std::string, DataType>> attributeDecls_;
  std::vector<std::array<double, 7>> caseNumbers_;
  int minDepth_ = 1;
  int maxDepth_ = 1;
  int argumentCount_ = 1;
  bool hasAvailableAttribute_ = false;
  bool terminalPossible_ = true;
  std::bitset<32> shownMessages_;
  int64_t treeNodeLimit_ = INT64_MAX;
  bool nodeLimitBinds_ = false;
  int maxFanout_ = 0;
  alignas(64) GrowthBudget growth_;  // written for every node generated: apart from what tests read
};

}  // namespace kelvor
