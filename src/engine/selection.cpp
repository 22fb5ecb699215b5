#include "engine/selection.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "document/environment.h"

namespace kelvor {

void SortPopulation(const OperatorContext& context, std::span<Individual> population, std::span<Individual> sorted) {
  const int n = static_cast<int>(population.size());
  // The heap holds indexes into the population: the same comparisons and swaps as on
  // the Individuals themselves give the same order, without moving their stores about.
  std::vector<int> heap(static_cast<size_t>(n));
  std::iota(heap.begin(), heap.end(), 0);
  // Positions count from 1.
  auto at = [&population, &heap](int p) -> Individual& {
    return population[static_cast<size_t>(heap[static_cast<size_t>(p - 1)])];
  };
  auto fitnessAt = [&at](int p) { return at(p).fitness; };
  auto swapAt = [&heap](int a, int b) {
    if (a != b) std::swap(heap[static_cast<size_t>(a - 1)], heap[static_cast<size_t>(b - 1)]);
  };

  for (int v = n; v >= 1; --v) {
    int c = v;
    int p = c / 2;
    while (p != 0) {
      if (fitnessAt(p) < fitnessAt(c)) swapAt(p, c);
      c = p;
      p /= 2;
    }
  }

  for (int k = 1; k <= n; ++k) {
    // A stop request leaves the sort unfinished; breeding then ends at once too.
    if (k % RunRules::kStopCheckInterval == 0 && context.host.StopSeen()) return;
    context.host.ShowProgress(k / 2, n);
    // The Individual at position 1 leaves the heap for good, so its tree can move into
    // the sorted array instead of being copied and then deleted.
    Individual& top = at(1);
    Individual& target = sorted[static_cast<size_t>(k - 1)];
    target.fitness = top.fitness;
    target.identifier = top.identifier;
    target.tree = std::move(top.tree);
    target.shape = top.shape;
    target.checked = top.checked;
    target.tested = top.tested;
    CopyDeclarations(target.attributes, top.attributes);
    swapAt(1, n - k + 1);
    const int m = n - k;
    int i = 1;
    while (2 * i <= m) {
      int child = 2 * i;
      if (child + 1 <= m && fitnessAt(child + 1) > fitnessAt(child)) child += 1;
      if (fitnessAt(i) <= fitnessAt(child)) {
        swapAt(i, child);
        i = child;
      } else {
        break;
      }
    }
  }

  for (int j = 0; j < n; ++j) {
    context.host.ShowProgress(n / 2 + j / 2, n);
    Individual& individual = population[static_cast<size_t>(j)];
    individual.tree.reset();
    individual.identifier = -1;
    individual.attributes.Clear();
  }
}

int SelectIndex(MersenneRandom& random, const OperatorContext& context, std::span<const Individual> sorted,
                double totalFitness) {
  const int n = static_cast<int>(sorted.size());
  const Environment& env = context.rules.Env();
  switch (env.selectionStrategy) {
    case SelectionStrategy::Fitness: {
      const double target = random.NextDouble() * totalFitness;
      double cum = 0;
      for (int i = 0; i < n; ++i) {
        cum += sorted[static_cast<size_t>(i)].fitness;
        if (cum > target) return i;
      }
      // Rounding can keep the walked sum from passing the target: the last one.
      return std::max(0, n - 1);
    }
    case SelectionStrategy::Tournament: {
      double best = 0.0;
      int bestIndex = 0;
      for (int t = 0; t < env.tournamentSize; ++t) {
        // A tournament may be far larger than the population (its size comes from a
        // file): a stop request ends it with the best drawn so far.
        if (t % RunRules::kStopCheckInterval == RunRules::kStopCheckInterval - 1 && context.host.StopSeen()) break;
        const int i = random.RandomIndex(n);
        if (i < n && sorted[static_cast<size_t>(i)].fitness > best) {
          best = sorted[static_cast<size_t>(i)].fitness;
          bestIndex = i;
        }
      }
      return bestIndex;
    }
    case SelectionStrategy::Overselection: {
      // Group I's size, kept within the array whatever percentage a file holds.
      const double groupSize = std::trunc(env.overselectionTopPercent * 0.01 * n);
      const int g = static_cast<int>(std::clamp(std::isnan(groupSize) ? 0.0 : groupSize, 0.0,
                                                static_cast<double>(n)));
      const double r = random.NextDouble();
      const int index = r * 10 < 8 ? random.RandomIndex(g) : g + random.RandomIndex(n - g);
      return std::clamp(index, 0, std::max(0, n - 1));
    }
    default:
      return 0;
  }
}

}  // namespace kelvor
