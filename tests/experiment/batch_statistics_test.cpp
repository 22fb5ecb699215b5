// The batch statistics against tables worked out by hand.
#include "experiment/batch_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kelvor::experiment {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A run that tested generations and first passed the threshold in solvedAt (0: never).
RunOutcome Outcome(double best, int generations, int solvedAt = 0, int64_t evaluations = 0) {
  return RunOutcome{best, generations, solvedAt, evaluations};
}

TEST(BatchStatistics, RunsRequiredForNinetyNinePercent) {
  struct Case {
    double p;
    std::optional<int64_t> runs;
  };
  for (const Case& c : {Case{0, std::nullopt},
                        Case{0.1, 44},   // 4.6052 / 0.1054 = 43.71
                        Case{0.3, 13},   // 4.6052 / 0.3567 = 12.91
                        Case{0.4, 10},   // 4.6052 / 0.5108 = 9.015
                        Case{0.5, 7},    // 6.644
                        Case{0.9, 2},    // exactly 2 in exact arithmetic: 0.1² = 0.01
                        Case{0.99, 1},   // exactly 1
                        Case{0.999, 1},  // 0.67: one run is already enough
                        Case{1, 1}}) {   // ln 0 would make the quotient 0
    EXPECT_EQ(RunsRequired(c.p, 0.99), c.runs) << "P = " << c.p;
  }
}

TEST(BatchStatistics, WilsonIntervals) {
  struct Case {
    int successes;
    int runs;
    double low;
    double high;
  };
  for (const Case& c : {Case{9, 30, 0.16665, 0.47876}, Case{4, 10, 0.16818, 0.68733}, Case{0, 10, 0, 0.27753},
                        Case{10, 10, 0.72247, 1}, Case{1, 1, 0.20655, 1}}) {
    const auto interval = WilsonInterval(c.successes, c.runs);
    ASSERT_TRUE(interval) << c.successes << "/" << c.runs;
    EXPECT_NEAR(interval->low, c.low, 1e-5) << c.successes << "/" << c.runs;
    EXPECT_NEAR(interval->high, c.high, 1e-5) << c.successes << "/" << c.runs;
    EXPECT_GE(interval->low, 0);
    EXPECT_LE(interval->high, 1);
  }
  EXPECT_FALSE(WilsonInterval(0, 0));
}

// Ten runs of a population of 100: solved in generations 1, 3, 3 and 5, six never.
//
//   generation  i  P(M, i)  R(0.99)  I(M, i, 0.99) = 100 × (i + 1) × R
//        1      0    0.1      44       4400
//        2      1    0.1      44       8800
//        3      2    0.3      13       3900   ← the minimum
//        4      3    0.3      13       5200
//        5      4    0.4      10       5000
//        6      5    0.4      10       6000
TEST(BatchStatistics, SomeRunsSolved) {
  const std::vector<RunOutcome> runs{
      Outcome(1, 4, 1, 1000),  Outcome(1, 6, 3, 3000),    Outcome(0.99995, 3, 3, 2000), Outcome(1, 6, 5, 5000),
      Outcome(0.5, 6),         Outcome(0.25, 6),          Outcome(0.75, 2),             Outcome(0.5, 6),
      Outcome(0.125, 6),       Outcome(0.5, 5)};
  const BatchSummary summary = Summarize(runs, 100);
  EXPECT_EQ(summary.runs, 10);
  EXPECT_EQ(summary.solved, 4);
  EXPECT_DOUBLE_EQ(summary.successRate, 0.4);
  ASSERT_TRUE(summary.successInterval);
  EXPECT_NEAR(summary.successInterval->low, 0.16818, 1e-5);
  const std::vector<double> curve{0.1, 0.1, 0.3, 0.3, 0.4, 0.4};
  ASSERT_EQ(summary.successCurve.size(), curve.size());
  for (size_t i = 0; i < curve.size(); ++i) EXPECT_DOUBLE_EQ(summary.successCurve[i], curve[i]) << "i = " << i;
  ASSERT_TRUE(summary.effort);
  EXPECT_EQ(summary.effort->individuals, 3900);
  EXPECT_EQ(summary.effort->i, 2);
  EXPECT_EQ(summary.effort->runsRequired, 13);

  EXPECT_EQ(summary.bestFitness, 1);
  ASSERT_TRUE(summary.bestFitnessCentre);
  EXPECT_NEAR(summary.bestFitnessCentre->mean, 0.662495, 1e-12);
  EXPECT_DOUBLE_EQ(summary.bestFitnessCentre->median, 0.625);  // (0.5 + 0.75) / 2
  ASSERT_TRUE(summary.generationsToSolution);
  EXPECT_DOUBLE_EQ(summary.generationsToSolution->mean, 3);
  EXPECT_DOUBLE_EQ(summary.generationsToSolution->median, 3);
  ASSERT_TRUE(summary.evaluationsToSolution);
  EXPECT_DOUBLE_EQ(summary.evaluationsToSolution->mean, 2750);
  EXPECT_DOUBLE_EQ(summary.evaluationsToSolution->median, 2500);
}

// Five runs of a population of 50, all solved: in generations 2, 2, 3, 4 and 4.
//
//   generation  i  P(M, i)  R(0.99)  I(M, i, 0.99) = 50 × (i + 1) × R
//        1      0    0        -        -
//        2      1    0.4      10       1000
//        3      2    0.6       6        900
//        4      3    1         1        200   ← the minimum
TEST(BatchStatistics, EveryRunSolved) {
  const std::vector<RunOutcome> runs{Outcome(1, 9, 2, 20), Outcome(1, 2, 2, 10), Outcome(1, 3, 3, 30),
                                     Outcome(1, 4, 4, 40), Outcome(1, 4, 4, 50)};
  const BatchSummary summary = Summarize(runs, 50);
  EXPECT_EQ(summary.solved, 5);
  EXPECT_DOUBLE_EQ(summary.successRate, 1);
  // The curve goes on to the last generation a run tested, at 1.
  const std::vector<double> curve{0, 0.4, 0.6, 1, 1, 1, 1, 1, 1};
  ASSERT_EQ(summary.successCurve.size(), curve.size());
  for (size_t i = 0; i < curve.size(); ++i) EXPECT_DOUBLE_EQ(summary.successCurve[i], curve[i]) << "i = " << i;
  ASSERT_TRUE(summary.effort);
  EXPECT_EQ(summary.effort->individuals, 200);
  EXPECT_EQ(summary.effort->i, 3);
  EXPECT_EQ(summary.effort->runsRequired, 1);
  EXPECT_DOUBLE_EQ(summary.generationsToSolution->median, 3);
  EXPECT_DOUBLE_EQ(summary.evaluationsToSolution->mean, 30);
}

// Ten runs, nine solved in generation 1: P = 0.9 needs two runs, so the effort is 2M.
TEST(BatchStatistics, AProbabilityThatNeedsExactlyTwoRuns) {
  std::vector<RunOutcome> runs(9, Outcome(1, 1, 1, 7));
  runs.push_back(Outcome(0.5, 1));
  const auto effort = Summarize(runs, 500).effort;
  ASSERT_TRUE(effort);
  EXPECT_EQ(effort->individuals, 1000);
  EXPECT_EQ(effort->runsRequired, 2);
}

TEST(BatchStatistics, NoRunSolved) {
  const BatchSummary summary = Summarize({Outcome(0.5, 3), Outcome(0.25, 5), Outcome(kNaN, 0)}, 100);
  EXPECT_EQ(summary.runs, 3);
  EXPECT_EQ(summary.solved, 0);
  EXPECT_EQ(summary.successRate, 0);
  EXPECT_EQ(summary.successCurve, std::vector<double>(5, 0.0));
  EXPECT_FALSE(summary.effort);
  EXPECT_FALSE(summary.generationsToSolution);
  EXPECT_FALSE(summary.evaluationsToSolution);
  // A run stopped before it tested anything has no best fitness to count.
  EXPECT_EQ(summary.bestFitness, 0.5);
  EXPECT_DOUBLE_EQ(summary.bestFitnessCentre->mean, 0.375);
  ASSERT_TRUE(summary.successInterval);
  EXPECT_EQ(summary.successInterval->low, 0);

  const BatchSummary none = Summarize({}, 100);
  EXPECT_EQ(none.runs, 0);
  EXPECT_FALSE(none.successInterval);
  EXPECT_FALSE(none.bestFitness);
  EXPECT_TRUE(none.successCurve.empty());
  EXPECT_FALSE(none.effort);
}

}  // namespace
}  // namespace kelvor::experiment
