/*
 * Turns a run's reports into rows for the run charts. The run calls BeginRun, then
 * BeginGeneration, PlotFitness for each tested Individual, and ShowGenerationStatistics for each
 * generation, and finally EndRun. PlotFitness fills fitness_ with the current generation's fitness
 * values, and ShowGenerationStatistics turns them into that row's worst value. Diversity is
 * measured only while a chart asks for it. Every change raises revision_, so a viewer can compare
 * revisions and redraw only when something is new. Csv writes the rows out with the same header
 * that EmptyCsv gives alone.
 */
#include "ui/charts/run_series.h"

#include <QElapsedTimer>
#include <QStringList>
#include <cmath>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/program_node.h"
#include "engine/operator_context.h"
#include "ui/run/run_panel.h"

namespace kelvor::ui {

namespace {

// Starts a monotonic clock on the first call; the static is initialised only once. Only
// differences between readings are used, such as the start of a run against a report, so the
// clock's origin does not matter.
int64_t NowNs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return clock.nsecsElapsed();
}

// A hash of the tree's shape and node texts, walked with a stack of its own: trees can
// be deeper than the call stack allows.
uint64_t TreeHash(const ProgramNode* root) {
  // Seeds the hash, and mix folds each value into it with shifts, so both the values and their
  // order change the result.
  uint64_t hash = 1469598103934665603ULL;
  auto mix = [&hash](uint64_t value) {
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  };
  std::vector<const ProgramNode*> stack{root};
  while (!stack.empty()) {
    const ProgramNode* node = stack.back();
    stack.pop_back();
    // An empty slot adds a fixed marker, so trees that differ only in where an empty child sits
    // hash differently.
    if (node == nullptr) {
      mix(0x5bd1e995);
      continue;
    }
    mix(static_cast<uint32_t>(node->GetCode()));
    mix(std::hash<std::string_view>{}(node->GetText()));
    const int end = node->SlotEnd();
    mix(static_cast<uint64_t>(end));
    // Children are pushed last to first, so they are popped first to last. Together with the slot
    // count mixed above, this encodes the tree's shape in preorder.
    for (int i = end - 1; i >= 0; --i) stack.push_back(node->GetChild(i));
  }
  return hash;
}

// Seventeen significant digits let every double written to the CSV be read back as exactly the
// same value.
QString Number(double value) { return QString::number(value, 'g', 17); }

}  // namespace

// Reuses the panel's listener when it is already a series. Otherwise a new series replaces it, and
// the pointer is fetched back from the panel because the unique_ptr has moved into the panel.
CRunSeries* CRunSeries::Of(CRunPanel& panel) {
  if (auto* series = dynamic_cast<CRunSeries*>(panel.RunListener())) return series;
  panel.SetRunListener(std::make_unique<CRunSeries>(panel));
  return dynamic_cast<CRunSeries*>(panel.RunListener());
}

// Counts distinct tree hashes over the population size; for example, 10 individuals with 4
// distinct hashes give 0.4. An empty population gives 0 rather than dividing by zero.
double CRunSeries::Diversity(const std::vector<Individual>& population) {
  if (population.empty()) return 0;
  std::unordered_set<uint64_t> distinct;
  distinct.reserve(population.size());
  for (const Individual& individual : population) distinct.insert(TreeHash(individual.tree.get()));
  return static_cast<double>(distinct.size()) / static_cast<double>(population.size());
}

void CRunSeries::BeginRun() {
  rows_.clear();
  fitness_.clear();
  freshGeneration_ = false;
  shrinkageStart_ = 0;
  threshold_ = 0;
  // The threshold stays 0 when no simulation or prepared environment is held.
  if (const Simulation* simulation = panel_.HeldSimulation()) {
    if (const Environment* environment = simulation->Rules().Prepared().environment)
      threshold_ = environment->fitnessThreshold;
  }
  running_ = true;
  startNs_ = NowNs();
  ++revision_;
}

void CRunSeries::BeginGeneration() { freshGeneration_ = true; }

void CRunSeries::PlotFitness(int slot, double fitness) {
  // The last generation's picture stays until the new one has something to show.
  if (freshGeneration_) {
    // The previous generation's values are cleared only at the first value of the next generation,
    // so the charts keep showing the old picture until then.
    fitness_.clear();
    freshGeneration_ = false;
  }
  if (slot < 0) return;
  const auto index = static_cast<size_t>(slot);
  // Slots not reported yet are filled with NaN, and the worst-value scan skips them. For example,
  // if slot 5 arrives first, slots 0 to 4 become NaN.
  if (index >= fitness_.size()) fitness_.resize(index + 1, std::nan(""));
  fitness_[index] = fitness;
  ++revision_;
}

void CRunSeries::ShowGenerationStatistics(const GenerationStatistics& statistics) {
  RunChartRow row;
  row.generation = statistics.generation;
  row.shrinking = statistics.mode == kShrinkageMode;
  row.best = statistics.bestOfGeneration;
  row.average = statistics.averageFitness;
  row.bestSoFar = statistics.bestEver;
  row.averageSize = statistics.averageSize;
  row.maxSize = statistics.maxSize;
  row.averageDepth = statistics.averageDepth;
  row.maxDepth = statistics.maxDepth;
  row.evaluations = statistics.evaluations;
  row.seconds = static_cast<double>(NowNs() - startNs_) / 1e9;
  // The worst value is the minimum of the non-NaN fitness values; when there are none, row.worst
  // keeps its default of 0.
  bool any = false;
  for (double f : fitness_) {
    if (std::isnan(f)) continue;
    row.worst = any ? std::min(row.worst, f) : f;
    any = true;
  }
  // Without a wanted diversity or a held simulation, the row keeps its NaN diversity, which Csv
  // writes as an empty field.
  if (const Simulation* simulation = panel_.HeldSimulation(); simulation != nullptr && diversityWanted_)
    row.diversity = Diversity(simulation->Population());
  // Set only once, at the first shrinking row, because afterwards shrinkageStart_ is no longer 0.
  if (row.shrinking && shrinkageStart_ == 0) shrinkageStart_ = row.generation;
  rows_.push_back(row);
  ++revision_;
}

void CRunSeries::EndRun() {
  running_ = false;
  ++revision_;
  emit RunEnded();
}

QString CRunSeries::EmptyCsv() {
  return QStringLiteral("generation,best,average,worst,best so far,average size,max size,"
                        "average depth,max depth,diversity,evaluations,seconds\n");
}

QString CRunSeries::Csv() const {
  // The header is trimmed of its newline so that the join below puts exactly one newline between
  // lines, with one more added at the end.
  QStringList lines{EmptyCsv().trimmed()};
  for (const RunChartRow& r : rows_) {
    lines << QStringList{QString::number(r.generation), Number(r.best),        Number(r.average),
                         Number(r.worst),               Number(r.bestSoFar),   Number(r.averageSize),
                         QString::number(r.maxSize),    Number(r.averageDepth), QString::number(r.maxDepth),
                         std::isnan(r.diversity) ? QString() : Number(r.diversity), QString::number(r.evaluations),
                         QString::number(r.seconds, 'f', 3)}
                 .join(QLatin1Char(','));
  }
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace kelvor::ui
