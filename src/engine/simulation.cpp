#include "engine/simulation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <new>

#include "core/tree_walk.h"
#include "core/values.h"
#include "document/environment.h"
#include "document/environment_doc.h"
#include "document/run_limits.h"
#include "engine/breeding.h"
#include "engine/fitness.h"
#include "engine/generation.h"
#include "engine/random.h"
#include "engine/selection.h"
#include "engine/testing_pool.h"
#include "language/program_runner.h"
#include "language/function_table.h"

namespace kelvor {

namespace {

std::string Format(const char* format, auto... values) {
  char buffer[256];
  const int length = std::snprintf(buffer, sizeof buffer, format, values...);
  return std::string(buffer, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof buffer) - 1)));
}

std::string ClockText(const char* format, long seconds) {
  seconds = std::max(0L, seconds);
  return Format(format, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
}

// The start of a run in local time, as a fresh and a resumed run show it.
std::string StartTimeText(std::time_t start) {
  std::tm local{};
  localtime_r(&start, &local);
  return Format("Start Time: %02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

int ClampedSize(int32_t size) { return std::clamp<int32_t>(size, 0, Simulation::kMaxPopulation); }

// Nodes of a full tree of this depth whose every node has fanout operands, or more than
// ceiling when that is larger.
int64_t WorstCaseNodes(int depth, int fanout, int64_t ceiling) {
  int64_t total = 0;
  int64_t level = 1;
  for (int d = 0; d < depth; ++d) {
    total += level;
    if (total > ceiling) return ceiling + 1;
    level *= std::max(fanout, 0);
    if (level > ceiling) level = ceiling + 1;
  }
  return total;
}

// Message keys for ShowMessageOnce beyond those of generation.
constexpr int kOutOfMemoryKey = 8;

}  // namespace

// Lets a long program run see a stop request: the pump runs at the interpreter's
// watch points, and a request ends the run in progress.
class Simulation::Watch final : public EvaluationWatch {
 public:
  explicit Watch(Simulation& simulation) : simulation_(simulation) { Attach(this); }
  ~Watch() override { Attach(nullptr); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  bool StopNow() override { return simulation_.StopSeen(); }

 private:
  void Attach(EvaluationWatch* watch) { simulation_.mainContext_->SetWatch(watch); }
  Simulation& simulation_;
};

TreeShape MeasureTree(const ProgramNode* tree) {
  TreeShape shape;
  WalkTree(tree, [&shape](const ProgramNode*, int depth) {
    ++shape.size;
    if (depth > shape.depth) shape.depth = depth;
  });
  return shape;
}

void CopyDeclarations(AttributeStore& target, const AttributeStore& source) {
  if (&target == &source) return;
  target.Clear();
  for (const auto& entry : source.Entries()) target.Declare(entry.type, entry.name, 0);
}

void CopyIndividual(Individual& target, const Individual& source) {
  if (&target == &source) return;
  target.fitness = source.fitness;
  target.identifier = source.identifier;
  target.tree = source.tree ? source.tree->Copy() : nullptr;
  CopyDeclarations(target.attributes, source.attributes);
}

PreparedRun PreparedRunOf(CEnvironmentDoc& document) {
  PreparedRun prepared;
  prepared.environment = &document.environment;
  prepared.baseProgramCode = document.baseProgramCode.get();
  prepared.rawFitnessCode = document.rawFitnessCode.get();
  prepared.standardizedFitnessCode = document.standardizedFitnessCode.get();
  prepared.functionTable = &document.functionTable;
  prepared.selectableFunctions = &document.selectableFunctions;
  prepared.rpbContext = document.rpbContext;
  prepared.treeNodeLimit = TreeNodeLimit(document.environment);
  return prepared;
}

Simulation::Simulation(const PreparedRun& prepared, RunDisplay& runDisplay, MessagePump& pump,
                       MessageSink& messages, MersenneRandom& random)
    : display(runDisplay), prepared_(prepared), pump_(pump), messages_(messages), random_(random) {
  const Environment& env = *prepared_.environment;
  population.resize(static_cast<size_t>(ClampedSize(env.populationSize)));
  sortedPopulation.resize(population.size());
  honorRoll.resize(static_cast<size_t>(ClampedSize(env.honorRollSize)));


  settings_.maxUnproductiveGenerations = env.maxUnproductiveGenerations;
  settings_.shrinkageGenerations = env.shrinkageGenerations;
  settings_.fitnessThreshold = env.fitnessThreshold;
  settings_.minDepth = env.minDepth;
  maxDepth_ = std::clamp(env.maxDepth, 1, kMaxTreeDepth);
  minDepth_ = std::clamp(env.minDepth, 1, maxDepth_);
  argumentCount_ = std::clamp(env.argumentCount, 1, 6);

  for (const TargetRow& row : env.targetRows) {
    std::array<double, 7>& numbers = caseNumbers_.emplace_back();
    for (size_t n = 0; n < 6; ++n) numbers[n] = ToNumber(row.args[n]);
    numbers[6] = ToNumber(row.target);
  }
  for (const AttributeDecl& attribute : env.attributes) {
    attributeDecls_.emplace_back(attribute.name, DataTypeFromName(attribute.type));
    if (!attribute.persistent) resetNames_.push_back(attribute.name);
    if (attribute.available) hasAvailableAttribute_ = true;
  }

  const FunctionTable& functions = *prepared_.functionTable;
  bool zeroParameterTerminal = false;
  if (prepared_.selectableFunctions) {
    for (const SelectableFunction& entry : prepared_.selectableFunctions->Entries()) {
      SelectableInfo info;
      info.name = entry.name;
      info.isUserFunction = entry.isUserFunction;
      info.returnType = entry.isUserFunction ? functions.ReturnType(entry.name) : BuiltinReturnType(entry.name);
      info.builtin = entry.isUserFunction ? -1 : BuiltinGenerationIndex(entry.name);
      info.zeroParameterValue = functions.Exists(entry.name) && functions.ReturnType(entry.name) != DataType::Void &&
                                functions.ParamCount(entry.name) == 0;
      if (info.zeroParameterValue) zeroParameterTerminal = true;
      int fanout = 0;
      if (info.isUserFunction) {
        fanout = std::clamp(functions.ParamCount(entry.name), 0, ProgramNode::kSlots - 1) +
                 (info.returnType == DataType::Void ? 1 : 0);
      } else if (info.builtin >= 0) {
        fanout = BuiltinFanout(info.builtin);
      }
      maxFanout_ = std::max(maxFanout_, fanout);
      selectable_.push_back(std::move(info));
    }
  }
  // Trees are counted only where the depth limit alone does not keep them within the
  // node limit; ordinary settings never need it.
  treeNodeLimit_ = std::max<int64_t>(1, prepared_.treeNodeLimit > 0 ? prepared_.treeNodeLimit : kelvor::TreeNodeLimit(env));
  nodeLimitBinds_ = WorstCaseNodes(maxDepth_, maxFanout_, treeNodeLimit_) > treeNodeLimit_;
  mainContext_ = std::make_unique<FitnessContext>(*this);
  // Whether the terminal draw can ever end: some kind must be switched on and able to
  // make a node.
  terminalPossible_ = env.useArguments || env.randomStrings || env.randomBooleanConstants ||
                      env.randomNumericConstants || (env.selectableAttributes && hasAvailableAttribute_) ||
                      zeroParameterTerminal;
}

Simulation::~Simulation() = default;

ProgramRunner& Simulation::Runner() { return mainContext_->runner; }
FitnessScratch& Simulation::FitnessBuffers() { return mainContext_->scratch; }

void Simulation::SlotsFinal(int count) {
  // Handed over a few at a time: each hand-over may wake a thread, which costs more than
  // testing an ordinary Individual.
  constexpr int kChunk = 8;
  if (pool_ && !holdSlots_ && (count % kChunk == 0 || count == static_cast<int>(population.size())))
    pool_->Publish(count);
}

namespace {
// A copy of an Individual as it is, store values included (CopyIndividual only declares).
Individual ExactCopy(const Individual& individual) {
  Individual copy;
  copy.fitness = individual.fitness;
  copy.identifier = individual.identifier;
  copy.tree = individual.tree ? individual.tree->Copy() : nullptr;
  copy.attributes = individual.attributes;
  return copy;
}
}  // namespace

RunState Simulation::SaveState() const {
  RunState state;
  state.generation = counters_.generation;
  state.generationMode = generationMode;
  state.bestEver = counters_.bestEver;
  state.unproductive = counters_.unproductive;
  state.shrinkage = counters_.shrinkage;
  state.nextIdentifier = nextIdentifier;
  state.evaluations = evaluations;
  state.shownMessages = static_cast<uint32_t>(shownMessages_.to_ulong());
  state.random = random_.SaveState();
  for (const Individual& individual : population) state.population.push_back(ExactCopy(individual));
  for (const Individual& entry : honorRoll) state.honorRoll.push_back(ExactCopy(entry));
  return state;
}

bool Simulation::ResumeFrom(RunState state) {
  if (state.population.size() != population.size() || state.honorRoll.size() != honorRoll.size()) return false;
  population = std::move(state.population);
  honorRoll = std::move(state.honorRoll);
  generationMode = state.generationMode;
  nextIdentifier = state.nextIdentifier;
  shownMessages_ = std::bitset<32>(state.shownMessages);
  random_.RestoreState(state.random);
  resume_ = std::make_unique<RunState>(std::move(state));
  return true;
}

DataType Simulation::ArgumentType(int n) const {
  const Environment& env = *prepared_.environment;
  if (n < 0 || n >= 6 || env.targetRows.empty()) return DataType::Number;
  return env.targetRows.front().argTypes[static_cast<size_t>(n)];
}

void Simulation::ShowMessageOnce(int key, const std::string& text) {
  // A key outside the set is shown every time rather than shift past the bits.
  if (key >= 0 && key < static_cast<int>(shownMessages_.size())) {
    if (shownMessages_.test(static_cast<size_t>(key))) return;
    shownMessages_.set(static_cast<size_t>(key));
  }
  messages_.ShowMessage(text);
}

void Simulation::StopWithError(int key, const std::string& text) {
  ShowMessageOnce(key, text);
  stopRequested = true;
  if (stoppedBy == StopReason::None) stoppedBy = StopReason::Error;
}

void Simulation::HonorRollUpdate(const Individual& individual, double fitness) {
  const int h = static_cast<int>(honorRoll.size());
  if (h < 1) return;
  const Individual& last = honorRoll[static_cast<size_t>(h - 1)];
  bool qualifies = fitness > last.fitness;
  if (!qualifies && generationMode == kShrinkageMode && fitness == last.fitness) {
    // An entry without a tree counts as deeper than any tree.
    qualifies = !last.tree || MeasureTree(individual.tree.get()).depth <
                                  MeasureTree(last.tree.get()).depth;
  }
  if (!qualifies) return;
  // Entries of lower or equal fitness shift down one place (the last one drops out);
  // moving them gives the same roll as copying them one by one.
  int k = h - 1;
  while (k > 0 && !(fitness < honorRoll[static_cast<size_t>(k - 1)].fitness)) {
    honorRoll[static_cast<size_t>(k)] = std::move(honorRoll[static_cast<size_t>(k - 1)]);
    --k;
  }
  CopyIndividual(honorRoll[static_cast<size_t>(k)], individual);
}

bool Simulation::Run() {
  display.BeginRun();
  generations = 0;
  evaluations = 0;
  stoppedBy = StopReason::None;
  bool completed = false;
  {
    Watch watch(*this);
    try {
      if (makeSlotTesting)
        pool_ = makeSlotTesting(*this);
      else if (threads > 1)
        pool_ = std::make_unique<TestingPool>(*this, threads);
      completed = RunGenerations();
      pool_.reset();
    } catch (const std::bad_alloc&) {
      // The trees are what fills memory: let them go, so that the report can be made.
      pool_.reset();
      mainContext_->runner.SetRpbTree(nullptr);
      std::vector<Individual>().swap(population);
      std::vector<Individual>().swap(sortedPopulation);
      completed = false;
      stoppedBy = StopReason::Error;
      ShowMessageOnce(kOutOfMemoryKey, "The run ran out of memory and was cancelled.");
    }
  }
  if (!completed && stoppedBy == StopReason::None) stoppedBy = StopReason::Interrupt;
  finalStatus = completed ? Format("SIMULATION COMPLETE: %d TOTAL GENERATIONS", generations)
                          : std::string("**SIMULATION CANCELED**");
  display.ShowStatus(finalStatus);
  display.EndRun();
  return completed;
}

// The run loop, step by step: the initial population, then generations of testing,
// reporting, the termination and shrinkage rules, sorting and breeding. True when the
// run completed; false when it was stopped.
bool Simulation::RunGenerations() {
  counters_ = RunCounters{};
  counters_.start = std::time(nullptr);
  // Without a prepared state there is nothing to test: the run ends at once.
  if (!prepared_.baseProgramCode || !prepared_.rawFitnessCode || !prepared_.standardizedFitnessCode ||
      !prepared_.functionTable) {
    stopRequested = true;
    stoppedBy = StopReason::Error;
  }
  if (resume_) {
    GoOnFromState();
  } else {
    MakeInitialPopulation();
  }
  for (;;) {
    if (stopRequested) return false;
    GenerationStatistics figures;
    TestGeneration(figures);
    CountGeneration(figures);
    if (stopRequested) return false;
    ReportGeneration(figures);
    if (ApplyTerminationRules()) {
      stoppedBy = StopReason::Termination;
      return true;
    }
    if (stopAfterGeneration > 0 && counters_.generation >= stopAfterGeneration) {
      stoppedBy = StopReason::MaxGenerations;
      return false;
    }
    BreedNextGeneration();
  }
}

void Simulation::GoOnFromState() {
  counters_.generation = resume_->generation;
  counters_.bestEver = resume_->bestEver;
  counters_.unproductive = resume_->unproductive;
  counters_.shrinkage = resume_->shrinkage;
  generations = resume_->generation;
  evaluations = resume_->evaluations;
  resume_.reset();
  display.ShowText(TextPlace::StartTime, StartTimeText(counters_.start));
  if (pool_) {
    pool_->BeginRound(static_cast<int>(population.size()), generationMode == kShrinkageMode);
    pool_->Publish(static_cast<int>(population.size()));
  }
}

void Simulation::MakeInitialPopulation() {
  display.ShowStatus("INITIAL POPULATION GENERATION");
  display.KeepPicture();
  if (pool_) pool_->BeginRound(static_cast<int>(population.size()), false);
  GenerateInitialPopulation(random_, *this);
  generationMode = kBreedingMode;
  display.ShowText(TextPlace::StartTime, StartTimeText(counters_.start));
  pump_.PumpOneMessage();
}

void Simulation::TestGeneration(GenerationStatistics& figures) {
  const int generation = ++counters_.generation;
  generations = generation;
  display.BeginGeneration();
  display.ShowText(TextPlace::CurrentGeneration, Format("Current Generation:%d", generation));
  counters_.generationStart = std::time(nullptr);

  totalFitness = 0;
  figures.generation = generation;
  figures.mode = generationMode;
  figures.minDepth = figures.minSize = 9999;
  double depthSum = 0;
  double sizeSum = 0;
  display.ShowStatus(Format("FITNESS TESTING%s", generationMode == kShrinkageMode ? " - SHRINKAGE MODE" : ""));
  counters_.previousBest = counters_.bestEver;

  const int populationSize = static_cast<int>(population.size());
  for (int i = 0; i < populationSize; ++i) {
    pump_.PumpOneMessage();
    if (stopRequested) break;
    if (i % 2 == 1) {
      display.ShowProgress(i, populationSize);
      ShowTotalTime();
    }
    Individual& individual = population[static_cast<size_t>(i)];
    TreeShape shape;
    double f = 0;
    if (pool_) {
      const SlotTesting::Result result = pool_->Take(i);
      if (result.interrupted) break;
      evaluations += result.evaluations;
      f = result.fitness;
      shape = result.shape;
    } else {
      f = TestFitness(*this, individual, &shape);
    }
    // A stop request that ended the test midway leaves no result to use.
    if (stopRequested) break;
    individual.fitness = f;
    totalFitness += f;
    depthSum += shape.depth;
    sizeSum += shape.size;
    figures.minDepth = std::min(figures.minDepth, shape.depth);
    figures.maxDepth = std::max(figures.maxDepth, shape.depth);
    figures.minSize = std::min(figures.minSize, shape.size);
    figures.maxSize = std::max(figures.maxSize, shape.size);
    if (f > figures.bestOfGeneration) {
      figures.bestOfGeneration = f;
      display.ShowGenerationBest(f);
    }
    display.PlotFitness(i, f);
    if (f >= counters_.bestEver) {
      counters_.bestEver = f;
      display.ShowBestFitness(counters_.bestEver, std::fabs(counters_.bestEver - 1) < settings_.fitnessThreshold);
    }
    HonorRollUpdate(individual, f);
    if (i % 2 == 1) display.KeepPicture();
  }
  // Averages are taken over the whole population, or over 1 when it is empty.
  const double n = populationSize == 0 ? 1.0 : static_cast<double>(populationSize);
  figures.totalFitness = totalFitness;
  figures.averageFitness = totalFitness / n;
  figures.averageDepth = depthSum / n;
  figures.averageSize = sizeSum / n;
  figures.bestEver = counters_.bestEver;
}

void Simulation::ShowTotalTime() {
  // The text changes once a second at most, so it is formatted only then.
  const long seconds = static_cast<long>(std::time(nullptr) - counters_.start);
  if (seconds != counters_.totalSeconds || counters_.totalTimeText.empty()) {
    counters_.totalSeconds = seconds;
    counters_.totalTimeText = ClockText("Total Exec Time: %02d:%02d:%02d", seconds);
  }
  display.ShowText(TextPlace::TotalTime, counters_.totalTimeText);
}

void Simulation::CountGeneration(GenerationStatistics& figures) {
  display.ShowProgress(0, 1);
  if (generationMode == kShrinkageMode) ++counters_.shrinkage;
  // Exact equality: a generation that found nothing better is unproductive.
  counters_.unproductive = counters_.bestEver == counters_.previousBest ? counters_.unproductive + 1 : 0;
  figures.unproductive = counters_.unproductive;
  figures.shrinkageCount = counters_.shrinkage;
  figures.evaluations = evaluations;
  display.ShowText(TextPlace::GenerationTime,
                   ClockText("Generation Exec Time: %02d:%02d:%02d",
                             static_cast<long>(std::time(nullptr) - counters_.generationStart)));
}

void Simulation::ReportGeneration(const GenerationStatistics& figures) {
  display.ShowText(TextPlace::UnproductiveCount, Format("Current Unproductive Gens: %d of %d       ",
                                                        counters_.unproductive, settings_.maxUnproductiveGenerations));
  if (generationMode == kShrinkageMode)
    display.ShowText(TextPlace::ShrinkageCount, Format("Current Shrinkage Gens: %d of %d       ", counters_.shrinkage,
                                                       settings_.shrinkageGenerations));
  // The numbers are written as "%1.4f" and "%2.2f" write them in the C locale (never
  // shorter than the widths), whatever locale the process has.
  display.ShowText(TextPlace::AverageFitness,
                   "Average Individual Fitness: " + FormatFixed(figures.averageFitness, 4));
  display.ShowText(TextPlace::AverageDepth, Format("Average Individual Node Depth: %s (Min %d, Max %d)    ",
                                                   FormatFixed(figures.averageDepth, 2).c_str(), figures.minDepth,
                                                   figures.maxDepth));
  display.ShowText(TextPlace::AverageSize, Format("Average Invidual Node Size: %s (Min %d, Max %d)    ",
                                                  FormatFixed(figures.averageSize, 2).c_str(), figures.minSize,
                                                  figures.maxSize));
  display.ShowGenerationStatistics(figures);
}

bool Simulation::ApplyTerminationRules() {
  const bool targetMet = std::fabs(counters_.bestEver - 1) < settings_.fitnessThreshold;
  const bool unproductiveLimit = counters_.unproductive == settings_.maxUnproductiveGenerations;
  const bool shrinkageLimit = counters_.shrinkage == settings_.shrinkageGenerations;
  if (!targetMet && !unproductiveLimit && !shrinkageLimit) return false;
  // Without an entry holding a tree the best depth is unknown: not at the minimum.
  const bool bestAtMinimum =
      !honorRoll.empty() && honorRoll.front().tree && honorRoll.front().tree->Depth() == settings_.minDepth;
  if (bestAtMinimum) return true;
  if (generationMode != kShrinkageMode) {
    EnterShrinkageMode();
    return false;
  }
  return unproductiveLimit || shrinkageLimit;
}

void Simulation::EnterShrinkageMode() {
  generationMode = kShrinkageMode;
  counters_.unproductive = 0;
  counters_.shrinkage = 0;
  // The one place where a run changes its environment, on purpose: shrinking breeds
  // with five times the mutation rate, and the environment keeps that rate afterwards.
  Env().mutationRatePercent *= 5.0;
}

void Simulation::BreedNextGeneration() {
  display.ShowStatus("SORTING");
  SortPopulation(*this);
  display.ShowStatus("BREEDING NEW GENERATION");
  display.KeepPicture();
  const int size = static_cast<int>(population.size());
  // A generation to be saved is tested only once it has been saved as bred.
  holdSlots_ = onCheckpoint && checkpointEvery > 0 && counters_.generation % checkpointEvery == 0;
  if (pool_) pool_->BeginRound(size, generationMode == kShrinkageMode);
  BreedNewGeneration(random_, *this);
  display.ShowProgress(0, 1);
  display.KeepPicture();
  pump_.PumpOneMessage();
  if (holdSlots_) {
    holdSlots_ = false;
    if (!stopRequested) onCheckpoint(*this);
    if (pool_) pool_->Publish(size);
  }
}

}  // namespace kelvor
