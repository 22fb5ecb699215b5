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
#include "engine/fitness_threshold.h"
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

int ClampedSize(int32_t size) { return std::clamp<int32_t>(size, 0, Simulation::kMaxPopulation); }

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

Simulation::Simulation(const PreparedRun& prepared, RunDisplay& display_, MessagePump& pump, MessageSink& messages,
                       MersenneRandom& random)
    : rules_(prepared), display_(display_), pump_(pump), messages_(messages), random_(random) {
  const Environment& env = *prepared.environment;
  population_.resize(static_cast<size_t>(ClampedSize(env.populationSize)));
  sortedPopulation_.resize(population_.size());
  plans_.resize(population_.size());
  honorRoll_.resize(static_cast<size_t>(ClampedSize(env.honorRollSize)));
  settings_.maxUnproductiveGenerations = env.maxUnproductiveGenerations;
  settings_.shrinkageGenerations = env.shrinkageGenerations;
  settings_.fitnessThreshold = env.fitnessThreshold;
  settings_.minDepth = env.minDepth;
  mainContext_ = std::make_unique<FitnessContext>(rules_, stopRequested);
}

Simulation::~Simulation() = default;

Individual& Simulation::SlotToTest(int i) {
  Individual& individual = population_[static_cast<size_t>(i)];
  BuildOffspring(plans_[static_cast<size_t>(i)], individual);
  return individual;
}

double Simulation::TestSlot(FitnessContext& context, int i, bool shrinking, TreeShape& shape, int64_t& evaluations) {
  Individual& individual = SlotToTest(i);
  double fitness = 0;
  if (repeatKnownTests && RepeatKnownTest(rules_, individual, shrinking, fitness, &shape, evaluations)) {
    repeatedTests.fetch_add(1, std::memory_order_relaxed);
    return fitness;
  }
  const int64_t before = context.evaluations;
  fitness = TestFitness(context, individual, shrinking, &shape);
  evaluations = context.evaluations - before;
  return fitness;
}

void Simulation::BuildPendingSlots() {
  for (size_t i = 0; i < plans_.size(); ++i) BuildOffspring(plans_[i], population_[i]);
}

void Simulation::SlotsFinal(int count) {
  // Handed over a few at a time: each hand-over may wake a thread, which costs more than
  // testing an ordinary Individual.
  constexpr int kChunk = 8;
  if (pool_ && !holdSlots_ && (count % kChunk == 0 || count == static_cast<int>(population_.size())))
    pool_->Publish(count);
}

namespace {
// A copy of an Individual as it is, store values included (CopyIndividual only declares).
Individual ExactCopy(const Individual& individual) {
  Individual copy;
  copy.fitness = individual.fitness;
  copy.identifier = individual.identifier;
  copy.tree = individual.tree ? individual.tree->Copy() : nullptr;
  copy.shape = individual.shape;
  copy.checked = individual.checked;
  copy.attributes = individual.attributes;
  return copy;
}
}  // namespace

RunState Simulation::SaveState() const {
  RunState state;
  state.generation = counters_.generation;
  state.generationMode = generationMode_;
  state.bestEver = counters_.bestEver;
  state.unproductive = counters_.unproductive;
  state.shrinkage = counters_.shrinkage;
  state.nextIdentifier = nextIdentifier_;
  state.evaluations = evaluations;
  state.shownMessages = static_cast<uint32_t>(shownMessages_.to_ulong());
  state.random = random_.SaveState();
  for (const Individual& individual : population_) state.population.push_back(ExactCopy(individual));
  for (const Individual& entry : honorRoll_) state.honorRoll.push_back(ExactCopy(entry));
  return state;
}

bool Simulation::ResumeFrom(RunState state) {
  if (state.population.size() != population_.size() || state.honorRoll.size() != honorRoll_.size()) return false;
  population_ = std::move(state.population);
  honorRoll_ = std::move(state.honorRoll);
  generationMode_ = state.generationMode;
  nextIdentifier_ = state.nextIdentifier;
  shownMessages_ = std::bitset<32>(state.shownMessages);
  random_.RestoreState(state.random);
  resume_ = std::make_unique<RunState>(std::move(state));
  return true;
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
  const int h = static_cast<int>(honorRoll_.size());
  if (h < 1) return;
  const Individual& last = honorRoll_[static_cast<size_t>(h - 1)];
  bool qualifies = fitness > last.fitness;
  if (!qualifies && generationMode_ == kShrinkageMode && fitness == last.fitness) {
    // An entry without a tree counts as deeper than any tree.
    qualifies = !last.tree || MeasureTree(individual.tree.get()).depth <
                                  MeasureTree(last.tree.get()).depth;
  }
  if (!qualifies) return;
  // Entries of lower or equal fitness shift down one place (the last one drops out);
  // moving them gives the same roll as copying them one by one.
  int k = h - 1;
  while (k > 0 && !(fitness < honorRoll_[static_cast<size_t>(k - 1)].fitness)) {
    honorRoll_[static_cast<size_t>(k)] = std::move(honorRoll_[static_cast<size_t>(k - 1)]);
    --k;
  }
  CopyIndividual(honorRoll_[static_cast<size_t>(k)], individual);
}

bool Simulation::Run() {
  display_.BeginRun();
  generations = 0;
  evaluations = 0;
  repeatedTests = 0;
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
      // A stopped run may leave slots bred but never tested.
      BuildPendingSlots();
    } catch (const std::bad_alloc&) {
      // The trees are what fills memory: let them go, so that the report can be made.
      pool_.reset();
      mainContext_->runner.SetRpbTree(nullptr);
      std::vector<OffspringPlan>().swap(plans_);
      std::vector<Individual>().swap(population_);
      std::vector<Individual>().swap(sortedPopulation_);
      completed = false;
      stoppedBy = StopReason::Error;
      ShowMessageOnce(kOutOfMemoryKey, "The run ran out of memory and was cancelled.");
    }
  }
  if (!completed && stoppedBy == StopReason::None) stoppedBy = StopReason::Interrupt;
  finalStatus = completed ? Format("SIMULATION COMPLETE: %d TOTAL GENERATIONS", generations)
                          : std::string("**SIMULATION CANCELED**");
  display_.ShowStatus(finalStatus);
  display_.EndRun();
  return completed;
}

// The run loop, step by step: the initial population, then generations of testing,
// reporting, the termination and shrinkage rules, sorting and breeding. True when the
// run completed; false when it was stopped.
bool Simulation::RunGenerations() {
  counters_ = RunCounters{};
  counters_.start = std::time(nullptr);
  // Without a prepared state there is nothing to test: the run ends at once.
  const PreparedRun& prepared = rules_.Prepared();
  if (!prepared.baseProgramCode || !prepared.rawFitnessCode || !prepared.standardizedFitnessCode ||
      !prepared.functionTable) {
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
  ShowStartTime();
  if (pool_) {
    pool_->BeginRound(static_cast<int>(population_.size()), generationMode_ == kShrinkageMode);
    pool_->Publish(static_cast<int>(population_.size()));
  }
}

void Simulation::ShowStartTime() {
  std::tm local{};
  localtime_r(&counters_.start, &local);
  display_.ShowText(TextPlace::StartTime,
                    Format("Start Time: %02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec));
}

void Simulation::MakeInitialPopulation() {
  display_.ShowStatus("INITIAL POPULATION GENERATION");
  display_.KeepPicture();
  const int count = static_cast<int>(population_.size());
  if (pool_) pool_->BeginRound(count, false);
  generationMode_ = kInitialMode;
  const OperatorContext operators = Operators();
  for (int i = 0; i < count; ++i) {
    PumpMessage();
    display_.ShowProgress(i, count);
    if (StopSeen()) break;
    Individual& individual = population_[static_cast<size_t>(i)];
    individual.tree = GenerateInitialTree(random_, operators);
    individual.shape = {};
    individual.checked = false;
    individual.tested = {};
    individual.identifier = nextIdentifier_++;
    individual.fitness = 0;
    individual.attributes.Clear();
    DeclareIndividualAttributes(rules_, individual);
    SlotsFinal(i + 1);
  }
  generationMode_ = kBreedingMode;
  ShowStartTime();
  PumpMessage();
}

void Simulation::TestGeneration(GenerationStatistics& figures) {
  const int generation = ++counters_.generation;
  generations = generation;
  display_.BeginGeneration();
  display_.ShowText(TextPlace::CurrentGeneration, Format("Current Generation:%d", generation));
  counters_.generationStart = std::time(nullptr);

  totalFitness_ = 0;
  figures.generation = generation;
  figures.mode = generationMode_;
  figures.minDepth = figures.minSize = 9999;
  double depthSum = 0;
  double sizeSum = 0;
  display_.ShowStatus(Format("FITNESS TESTING%s", generationMode_ == kShrinkageMode ? " - SHRINKAGE MODE" : ""));
  counters_.previousBest = counters_.bestEver;

  const int populationSize = static_cast<int>(population_.size());
  const bool shrinking = generationMode_ == kShrinkageMode;
  for (int i = 0; i < populationSize; ++i) {
    PumpMessage();
    if (stopRequested) break;
    if (i % 2 == 1) {
      display_.ShowProgress(i, populationSize);
      ShowTotalTime();
    }
    Individual& individual = population_[static_cast<size_t>(i)];
    TreeShape shape;
    double f = 0;
    if (pool_) {
      const SlotTesting::Result result = pool_->Take(i);
      if (result.interrupted) break;
      evaluations += result.evaluations;
      f = result.fitness;
      shape = result.shape;
    } else {
      int64_t made = 0;
      f = TestSlot(*mainContext_, i, shrinking, shape, made);
      evaluations += made;
    }
    // A stop request that ended the test midway leaves no result to use.
    if (stopRequested) break;
    individual.fitness = f;
    individual.shape = shape;
    totalFitness_ += f;
    depthSum += shape.depth;
    sizeSum += shape.size;
    figures.minDepth = std::min(figures.minDepth, shape.depth);
    figures.maxDepth = std::max(figures.maxDepth, shape.depth);
    figures.minSize = std::min(figures.minSize, shape.size);
    figures.maxSize = std::max(figures.maxSize, shape.size);
    if (f > figures.bestOfGeneration) {
      figures.bestOfGeneration = f;
      display_.ShowGenerationBest(f);
    }
    display_.PlotFitness(i, f);
    if (f >= counters_.bestEver) {
      counters_.bestEver = f;
      display_.ShowBestFitness(counters_.bestEver, MeetsFitnessThreshold(counters_.bestEver, settings_.fitnessThreshold));
    }
    HonorRollUpdate(individual, f);
    if (i % 2 == 1) display_.KeepPicture();
  }
  // Every offspring is built once the whole generation is tested: the parents can go.
  if (!stopRequested) {
    std::vector<ProgramNode::Ptr> parents = ReleaseParents(sortedPopulation_);
    if (pool_) pool_->Discard(std::move(parents));
  }
  // Averages are taken over the whole population, or over 1 when it is empty.
  const double n = populationSize == 0 ? 1.0 : static_cast<double>(populationSize);
  figures.totalFitness = totalFitness_;
  figures.averageFitness = totalFitness_ / n;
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
  display_.ShowText(TextPlace::TotalTime, counters_.totalTimeText);
}

void Simulation::CountGeneration(GenerationStatistics& figures) {
  display_.ShowProgress(0, 1);
  if (generationMode_ == kShrinkageMode) ++counters_.shrinkage;
  // Exact equality: a generation that found nothing better is unproductive.
  counters_.unproductive = counters_.bestEver == counters_.previousBest ? counters_.unproductive + 1 : 0;
  figures.unproductive = counters_.unproductive;
  figures.shrinkageCount = counters_.shrinkage;
  figures.evaluations = evaluations;
  display_.ShowText(TextPlace::GenerationTime,
                   ClockText("Generation Exec Time: %02d:%02d:%02d",
                             static_cast<long>(std::time(nullptr) - counters_.generationStart)));
}

void Simulation::ReportGeneration(const GenerationStatistics& figures) {
  display_.ShowText(TextPlace::UnproductiveCount, Format("Current Unproductive Gens: %d of %d       ",
                                                        counters_.unproductive, settings_.maxUnproductiveGenerations));
  if (generationMode_ == kShrinkageMode)
    display_.ShowText(TextPlace::ShrinkageCount, Format("Current Shrinkage Gens: %d of %d       ", counters_.shrinkage,
                                                       settings_.shrinkageGenerations));
  // The numbers are written as "%1.4f" and "%2.2f" write them in the C locale (never
  // shorter than the widths), whatever locale the process has.
  display_.ShowText(TextPlace::AverageFitness,
                   "Average Individual Fitness: " + FormatFixed(figures.averageFitness, 4));
  display_.ShowText(TextPlace::AverageDepth, Format("Average Individual Node Depth: %s (Min %d, Max %d)    ",
                                                   FormatFixed(figures.averageDepth, 2).c_str(), figures.minDepth,
                                                   figures.maxDepth));
  display_.ShowText(TextPlace::AverageSize, Format("Average Invidual Node Size: %s (Min %d, Max %d)    ",
                                                  FormatFixed(figures.averageSize, 2).c_str(), figures.minSize,
                                                  figures.maxSize));
  display_.ShowGenerationStatistics(figures);
}

bool Simulation::ApplyTerminationRules() {
  const bool targetMet = MeetsFitnessThreshold(counters_.bestEver, settings_.fitnessThreshold);
  const bool unproductiveLimit = counters_.unproductive == settings_.maxUnproductiveGenerations;
  const bool shrinkageLimit = counters_.shrinkage == settings_.shrinkageGenerations;
  if (!targetMet && !unproductiveLimit && !shrinkageLimit) return false;
  // Without an entry holding a tree the best depth is unknown: not at the minimum.
  const bool bestAtMinimum =
      !honorRoll_.empty() && honorRoll_.front().tree && honorRoll_.front().tree->Depth() == settings_.minDepth;
  if (bestAtMinimum) return true;
  if (generationMode_ != kShrinkageMode) {
    EnterShrinkageMode();
    return false;
  }
  return unproductiveLimit || shrinkageLimit;
}

void Simulation::EnterShrinkageMode() {
  generationMode_ = kShrinkageMode;
  counters_.unproductive = 0;
  counters_.shrinkage = 0;
  // The one place where a run changes its environment, on purpose: shrinking breeds
  // with five times the mutation rate, and the environment keeps that rate afterwards.
  rules_.Prepared().environment->mutationRatePercent *= 5.0;
}

void Simulation::BreedNextGeneration() {
  display_.ShowStatus("SORTING");
  const OperatorContext operators = Operators();
  SortPopulation(operators, population_, sortedPopulation_);
  display_.ShowStatus("BREEDING NEW GENERATION");
  display_.KeepPicture();
  const int size = static_cast<int>(population_.size());
  // A generation to be saved is tested only once it has been saved as bred.
  holdSlots_ = onCheckpoint && checkpointEvery > 0 && counters_.generation % checkpointEvery == 0;
  if (pool_) pool_->BeginRound(size, generationMode_ == kShrinkageMode);
  PlanNewGeneration(random_, operators, Parents{sortedPopulation_, totalFitness_}, population_, plans_,
                    nextIdentifier_);
  display_.ShowProgress(0, 1);
  display_.KeepPicture();
  PumpMessage();
  if (holdSlots_) {
    holdSlots_ = false;
    BuildPendingSlots();  // the state holds the trees as bred
    if (!stopRequested) onCheckpoint(*this);
    if (pool_) pool_->Publish(size);
  }
}

}  // namespace kelvor
