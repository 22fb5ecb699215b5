#pragma once
// Sorting a tested generation best first, and choosing parents from the sorted array.

#include <span>

#include "engine/individual.h"
#include "engine/operator_context.h"
#include "engine/random.h"

namespace kelvor {

// Heap sort of population into sorted (of the same size), best first; empties the
// population. A stop request leaves it unfinished.
void SortPopulation(const OperatorContext& context, std::span<Individual> population, std::span<Individual> sorted);
// An index into sorted by the environment's selection strategy; totalFitness is the sum
// of their fitness values.
int SelectIndex(MersenneRandom& random, const OperatorContext& context, std::span<const Individual> sorted,
                double totalFitness);

}  // namespace kelvor
