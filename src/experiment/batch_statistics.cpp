/*
 * Computes a batch's statistics from the finished runs' outcomes. Summarize makes one pass over
 * the runs to gather best fitness values and solution points. It then fills the summary's centres,
 * success rate and Wilson interval. Next it builds the cumulative success curve and passes that
 * curve to ComputationalEffort, which calls RunsRequired for each generation. The functions keep
 * no state; the effort depends on the curve being built first.
 */
#include "experiment/batch_statistics.h"

#include <algorithm>
#include <cmath>

namespace kelvor::experiment {

namespace {

// The normal quantile of 97.5 %, for a two-sided 95 % interval.
constexpr double kZ95 = 1.959963984540054;

}  // namespace

// With 0 successes in 10 runs, p is 0, the centre is about 0.139 and the half width about 0.139.
// This gives roughly [0, 0.278], and the clamp absorbs any rounding below 0.
std::optional<Interval> WilsonInterval(int successes, int runs) {
  if (runs <= 0) return std::nullopt;
  const double n = runs;
  const double p = static_cast<double>(successes) / n;
  const double z2 = kZ95 * kZ95;
  const double denominator = 1 + z2 / n;
  const double centre = (p + z2 / (2 * n)) / denominator;
  const double half = kZ95 / denominator * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
  // Rounding must not carry a bound past 0 or 1.
  return Interval{std::clamp(centre - half, 0.0, 1.0), std::clamp(centre + half, 0.0, 1.0)};
}

std::vector<double> CumulativeSuccess(const std::vector<RunOutcome>& runs, int generations) {
  std::vector<double> curve(static_cast<size_t>(std::max(generations, 0)), 0.0);
  if (runs.empty() || curve.empty()) return curve;
  // firstSolved[g] counts the runs that first solved in generation g + 1. A solution past
  // generations is left out.
  std::vector<int> firstSolved(curve.size(), 0);
  for (const RunOutcome& run : runs)
    if (run.solutionGeneration >= 1 && run.solutionGeneration <= generations)
      ++firstSolved[static_cast<size_t>(run.solutionGeneration - 1)];
  int solved = 0;
  for (size_t i = 0; i < curve.size(); ++i) {
    solved += firstSolved[i];
    curve[i] = static_cast<double>(solved) / static_cast<double>(runs.size());
  }
  return curve;
}

std::optional<int64_t> RunsRequired(double p, double z) {
  // !(p > 0) also turns NaN away.
  if (!(p > 0)) return std::nullopt;
  if (p >= 1) return 1;  // ln(1 − p) would be −∞ and the quotient 0
  const double quotient = std::log1p(-z) / std::log1p(-p);
  // For p = 0.9 and z = 0.99, the quotient is 2 up to rounding. Subtracting 1e-9 keeps ceil at 2
  // instead of 3.
  constexpr double kRounding = 1e-9;
  return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(quotient - kRounding)));
}

std::optional<Effort> ComputationalEffort(const std::vector<double>& curve, int64_t populationSize, double z) {
  std::optional<Effort> best;
  for (size_t i = 0; i < curve.size(); ++i) {
    const std::optional<int64_t> r = RunsRequired(curve[i], z);
    if (!r) continue;
    const double individuals =
        static_cast<double>(populationSize) * static_cast<double>(i + 1) * static_cast<double>(*r);
    // The strict < keeps the earliest generation when two give the same effort.
    if (!best || individuals < best->individuals) best = Effort{individuals, static_cast<int>(i), *r};
  }
  return best;
}

std::optional<Centre> CentreOf(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double value : values) sum += value;
  const size_t middle = values.size() / 2;
  // For an even count, the median is the mean of the two middle values: {1, 2, 3, 4} gives 2.5.
  const double median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  return Centre{sum / static_cast<double>(values.size()), median};
}

BatchSummary Summarize(const std::vector<RunOutcome>& runs, int64_t populationSize, double z) {
  BatchSummary summary;
  summary.runs = static_cast<int>(runs.size());
  summary.populationSize = populationSize;
  summary.z = z;
  std::vector<double> bests;
  std::vector<double> generations;
  std::vector<double> evaluations;
  int lastGeneration = 0;
  for (const RunOutcome& run : runs) {
    if (!std::isnan(run.bestFitness)) bests.push_back(run.bestFitness);
    // solutionGeneration is included too, so the curve always reaches every run's solution.
    lastGeneration = std::max({lastGeneration, run.generations, run.solutionGeneration});
    if (run.solutionGeneration < 1) continue;
    ++summary.solved;
    generations.push_back(run.solutionGeneration);
    evaluations.push_back(static_cast<double>(run.solutionEvaluations));
  }
  // successRate stays 0 when there are no runs.
  if (summary.runs > 0) summary.successRate = static_cast<double>(summary.solved) / summary.runs;
  summary.successInterval = WilsonInterval(summary.solved, summary.runs);
  if (!bests.empty()) summary.bestFitness = *std::max_element(bests.begin(), bests.end());
  summary.bestFitnessCentre = CentreOf(bests);
  summary.generationsToSolution = CentreOf(generations);
  summary.evaluationsToSolution = CentreOf(evaluations);
  summary.successCurve = CumulativeSuccess(runs, lastGeneration);
  summary.effort = ComputationalEffort(summary.successCurve, populationSize, z);
  return summary;
}

}  // namespace kelvor::experiment
