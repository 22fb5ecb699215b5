/*
 * Checks SortPopulation, which moves a population into a best-first array and empties the source
 * slots, and SelectIndex, which picks an index into that sorted array by the environment's
 * strategy. Sort orders are compared with a plain heap sort written here, ties included. The
 * selection tests replay the generator with a mirror built from the same seed to predict each
 * pick, so they depend on exactly which draws SelectIndex makes. EngineFixture supplies the
 * environment, the operations and the generator; its settings change before Make is called.
 */
#include "engine/selection.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace kelvor {
namespace {

using testing::EngineFixture;

// Gives population slot i the fitness values[i], identifier i and a one-node tree.
// A tested generation and the array it is sorted into.
struct Generation {
  std::vector<Individual> population;
  std::vector<Individual> sorted;
  double totalFitness = 0;
};

// Resizes both arrays to the value count and sums totalFitness for fitness-proportionate
// selection. Each tree's text is its slot number, and Result is set to "7" so the sort test can
// see that values are dropped.
void FillPopulation(Generation& gen, const std::vector<double>& values) {
  gen.population.resize(values.size());
  gen.sorted.resize(values.size());
  gen.totalFitness = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    Individual& individual = gen.population[i];
    individual.fitness = values[i];
    individual.identifier = static_cast<int>(i);
    individual.tree = MakeNode(NodeCode::NumberConstant, std::to_string(i));
    individual.attributes.Declare(DataType::Number, "Result", 0);
    individual.attributes.Set("Result", "7");
    gen.totalFitness += values[i];
  }
}

std::vector<int> SortedIdentifiers(const Generation& gen) {
  std::vector<int> ids;
  for (const Individual& individual : gen.sorted) ids.push_back(individual.identifier);
  return ids;
}

TEST(SortPopulation, OrdersBestFirstAndEmptiesThePopulation) {
  EngineFixture fx;
  fx.Make();
  Generation gen;
  FillPopulation(gen, {0.2, 0.9, 0.5, 0.1, 0.7});
  SortPopulation(fx.Ops(), gen.population, gen.sorted);
  // Fitnesses 0.9, 0.7, 0.5, 0.2 and 0.1 belong to identifiers 1, 4, 2, 0 and 3.
  EXPECT_EQ(SortedIdentifiers(gen), (std::vector<int>{1, 4, 2, 0, 3}));
  for (const Individual& individual : gen.sorted) {
    ASSERT_NE(individual.tree, nullptr);
    EXPECT_EQ(individual.tree->GetText(), std::to_string(individual.identifier));
    // Declarations are copied, values are not.
    EXPECT_EQ(individual.attributes.Count(), 1);
    EXPECT_EQ(individual.attributes.Get("Result"), "");
  }
  // Every source slot is left with a null tree, identifier -1 and no attributes.
  for (const Individual& individual : gen.population) {
    EXPECT_EQ(individual.tree, nullptr);
    EXPECT_EQ(individual.identifier, -1);
    EXPECT_EQ(individual.attributes.Count(), 0);
  }
}

TEST(SortPopulation, EqualFitnessGivesTheHeapSortsPermutation) {
  EngineFixture fx;
  fx.Make();
  Generation gen;
  FillPopulation(gen, {0.5, 0.5, 0.5, 0.5});
  SortPopulation(fx.Ops(), gen.population, gen.sorted);
  // The sift-down swaps on equal fitness, so the order is not the testing order.
  EXPECT_EQ(SortedIdentifiers(gen), (std::vector<int>{0, 1, 3, 2}));
}

// The heap sort as it reads most plainly, swapping (fitness, identifier) records.
std::vector<int> PlainHeapSortOrder(std::vector<std::pair<double, int>> records) {
  const int n = static_cast<int>(records.size());
  // Maps 1-based heap positions onto the vector.
  auto at = [&records](int p) -> std::pair<double, int>& { return records[static_cast<size_t>(p - 1)]; };
  // Builds a max-heap by sifting up from every position from n down to 1, swapping only when the
  // parent is strictly lower.
  for (int v = n; v >= 1; --v) {
    for (int c = v, p = c / 2; p != 0; c = p, p /= 2)
      if (at(p).first < at(c).first) std::swap(at(p), at(c));
  }
  std::vector<int> order;
  for (int k = 1; k <= n; ++k) {
    // Takes the root as the next best, swaps it with the last live slot, and shrinks the heap to
    // m.
    order.push_back(at(1).second);
    std::swap(at(1), at(n - k + 1));
    const int m = n - k;
    int i = 1;
    while (2 * i <= m) {
      int child = 2 * i;
      if (child + 1 <= m && at(child + 1).first > at(child).first) child += 1;
      // Keeps sifting while the parent is <= the child, so equal fitnesses swap too. With four
      // equal values this gives 0, 1, 3, 2, as the tie test expects.
      if (!(at(i).first <= at(child).first)) break;
      std::swap(at(i), at(child));
      i = child;
    }
  }
  return order;
}

TEST(SortPopulation, GivesThePlainHeapSortsOrderForAnyFitnessesAndTies) {
  MersenneRandom random(11);
  for (int size = 1; size <= 40; ++size) {
    // Values are RandomIndex(levels)/levels, so 2 levels allows only 0 and 0.5.
    for (int levels : {2, 5, 1000}) {  // few distinct values make many ties
      EngineFixture fx;
      fx.Make();
  Generation gen;
      std::vector<double> values;
      std::vector<std::pair<double, int>> records;
      for (int i = 0; i < size; ++i) {
        // Draws from the test's own generator, not from the fixture's.
        values.push_back(random.RandomIndex(levels) / static_cast<double>(levels));
        records.emplace_back(values.back(), i);
      }
      FillPopulation(gen, values);
      SortPopulation(fx.Ops(), gen.population, gen.sorted);
      ASSERT_EQ(SortedIdentifiers(gen), PlainHeapSortOrder(records)) << "size " << size << ", levels " << levels;
      // Each fitness must have travelled with its identifier.
      for (const Individual& individual : gen.sorted)
        EXPECT_EQ(individual.fitness, values[static_cast<size_t>(individual.identifier)]);
    }
  }
}

TEST(SelectIndex, TournamentPicksTheFirstOfTheBestDrawn) {
  EngineFixture fx;
  fx.env.selectionStrategy = SelectionStrategy::Tournament;
  fx.env.tournamentSize = 3;
  fx.Make();
  Generation gen;
  FillPopulation(gen, {0.9, 0.5, 0.5, 0.1});
  SortPopulation(fx.Ops(), gen.population, gen.sorted);  // 0.9, 0.5, 0.5, 0.1
  fx.random.Seed(4);
  MersenneRandom mirror(4);
  for (int call = 0; call < 50; ++call) {
    // Replays the tournament: three draws of RandomIndex(4), keeping the first index whose fitness
    // is strictly greater. With 0.5 at indices 1 and 2, drawing 2 and then 1 keeps 2.
    int expected = 0;
    double best = 0;
    for (int t = 0; t < 3; ++t) {
      const int i = mirror.RandomIndex(4);
      if (gen.sorted[static_cast<size_t>(i)].fitness > best) {
        best = gen.sorted[static_cast<size_t>(i)].fitness;
        expected = i;
      }
    }
    EXPECT_EQ(SelectIndex(fx.random, fx.Ops(), gen.sorted, gen.totalFitness), expected);
  }
  // A size of 0 draws nothing and returns the best.
  fx.env.tournamentSize = 0;
  // The best index comes back, and the next word agrees with the mirror's, so no draw was taken.
  EXPECT_EQ(SelectIndex(fx.random, fx.Ops(), gen.sorted, gen.totalFitness), 0);
  EXPECT_EQ(fx.random.NextWord(), mirror.NextWord());
}

TEST(SelectIndex, FitnessProportionateWalksTheSortedArray) {
  EngineFixture fx;
  fx.env.selectionStrategy = SelectionStrategy::Fitness;
  fx.Make();
  Generation gen;
  FillPopulation(gen, {0.25, 0.5, 0.25});
  SortPopulation(fx.Ops(), gen.population, gen.sorted);
  fx.random.Seed(8);
  MersenneRandom mirror(8);
  for (int call = 0; call < 50; ++call) {
    const double target = mirror.NextDouble();
    // The sorted fitnesses are 0.5, 0.25 and 0.25 with a total of 1, so one double per call falls
    // below the running sums 0.5 and 0.75; a target of 0.6 gives index 1.
    const int expected = target < 0.5 ? 0 : (target < 0.75 ? 1 : 2);
    EXPECT_EQ(SelectIndex(fx.random, fx.Ops(), gen.sorted, gen.totalFitness), expected);
  }
  // A total that the walk cannot pass ends on the last index.
  gen.totalFitness = 10;
  bool sawLast = false;
  // With a total of 10 the running sum never reaches most targets, so some calls end on index 2.
  for (int call = 0; call < 20; ++call) sawLast |= SelectIndex(fx.random, fx.Ops(), gen.sorted, gen.totalFitness) == 2;
  EXPECT_TRUE(sawLast);
}

TEST(SelectIndex, OverselectionStaysInsideTheArray) {
  struct Case {
    double percent;
    int low, high;  // allowed group-I results
  };
  // Percents of 0, above 100 and below 0 must all keep the index within 0 to 3.
  const Case cases[] = {{0, 0, 3}, {50, 0, 3}, {100, 0, 3}, {250, 0, 3}, {-10, 0, 3}};
  for (const Case& c : cases) {
    EngineFixture fx;
    fx.env.selectionStrategy = SelectionStrategy::Overselection;
    fx.env.overselectionTopPercent = c.percent;
    fx.Make();
  Generation gen;
    FillPopulation(gen, {0.4, 0.3, 0.2, 0.1});
    SortPopulation(fx.Ops(), gen.population, gen.sorted);
    for (int call = 0; call < 200; ++call) {
      const int index = SelectIndex(fx.random, fx.Ops(), gen.sorted, gen.totalFitness);
      EXPECT_GE(index, c.low);
      EXPECT_LE(index, c.high);
    }
  }
  // g = 0: every group-I draw gives 0.
  EngineFixture fx;
  fx.env.selectionStrategy = SelectionStrategy::Overselection;
  fx.env.overselectionTopPercent = 10;  // trunc(0.4) = 0
  fx.Make();
  Generation gen;
  FillPopulation(gen, {0.4, 0.3, 0.2, 0.1});
  SortPopulation(fx.Ops(), gen.population, gen.sorted);
  fx.random.Seed(2);
  MersenneRandom mirror(2);
  for (int call = 0; call < 50; ++call) {
    const bool groupOne = mirror.NextDouble() * 10 < 8;
    const int second = groupOne ? mirror.RandomIndex(0) : mirror.RandomIndex(4);
    EXPECT_EQ(SelectIndex(fx.random, fx.Ops(), gen.sorted, gen.totalFitness), second);
  }
}

TEST(SelectIndex, UnknownStrategyGivesTheBest) {
  EngineFixture fx;
  fx.env.selectionStrategy = static_cast<SelectionStrategy>(7);  // possible in a file
  fx.Make();
  Generation gen;
  FillPopulation(gen, {0.4, 0.3});
  SortPopulation(fx.Ops(), gen.population, gen.sorted);
  // Index 0, the best, is returned.
  EXPECT_EQ(SelectIndex(fx.random, fx.Ops(), gen.sorted, gen.totalFitness), 0);
}

}  // namespace
}  // namespace kelvor
