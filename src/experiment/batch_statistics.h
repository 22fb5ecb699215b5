#pragma once
// The statistics of a batch of seeded runs of one environment: the success rate with
// its Wilson score interval, the cumulative probability of success by generation and
// Koza's computational effort. Plain arithmetic over finished runs.
//
// Generations: Kelvor numbers them from 1 (the initial population is tested as
// generation 1); Koza numbers them from 0. So Koza's generation i is Kelvor's
// generation i + 1, and i + 1 is the number of generations a run has tested by then.

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace kelvor::experiment {

// What the statistics take from one finished run.
struct RunOutcome {
  double bestFitness = std::numeric_limits<double>::quiet_NaN();  // NaN: no generation was tested
  int generations = 0;                                            // generations tested
  int solutionGeneration = 0;       // the first generation whose best passed the threshold; 0: not solved
  int64_t solutionEvaluations = 0;  // evaluations up to the end of that generation
};

struct Interval {
  double low = 0;
  double high = 0;
};

// The 95 % Wilson score interval of a success rate; nothing without runs.
std::optional<Interval> WilsonInterval(int successes, int runs);

// P(M, i) for i = 0 … generations − 1: the share of the runs that had a solution by
// Kelvor's generation i + 1. Every run counts in the denominator, solved or not.
std::vector<double> CumulativeSuccess(const std::vector<RunOutcome>& runs, int generations);

// R(z): how many independent runs find a solution with probability z when one run
// finds it with probability p, ⌈ln(1 − z) ÷ ln(1 − p)⌉; 1 when p is 1, nothing when p
// is 0. A quotient that is a whole number up to rounding error counts as that number
// (p = 0.9 needs 2 runs for z = 0.99, not 3).
std::optional<int64_t> RunsRequired(double p, double z);

struct Effort {
  double individuals = 0;  // M × (i + 1) × R(z); a double, as it can pass 2^63
  int i = 0;               // Koza's generation where the minimum is first reached
  int64_t runsRequired = 0;
};

// I(M, i, z) minimised over the curve; nothing when no run succeeded.
std::optional<Effort> ComputationalEffort(const std::vector<double>& curve, int64_t populationSize, double z);

// Mean and median of some values; nothing for none.
struct Centre {
  double mean = 0;
  double median = 0;
};
std::optional<Centre> CentreOf(std::vector<double> values);

inline constexpr double kEffortProbability = 0.99;

struct BatchSummary {
  int runs = 0;
  int solved = 0;
  double successRate = 0;  // 0 without runs
  std::optional<Interval> successInterval;
  std::optional<double> bestFitness;  // the best of the runs' best fitness values
  std::optional<Centre> bestFitnessCentre;
  std::optional<Centre> generationsToSolution;
  std::optional<Centre> evaluationsToSolution;
  int64_t populationSize = 0;
  double z = kEffortProbability;
  std::vector<double> successCurve;  // P(M, i), up to the last generation any run tested
  std::optional<Effort> effort;
};

BatchSummary Summarize(const std::vector<RunOutcome>& runs, int64_t populationSize, double z = kEffortProbability);

}  // namespace kelvor::experiment
