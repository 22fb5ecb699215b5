#pragma once
// Sorting a tested generation best first, and choosing parents from the sorted array.

#include "engine/random.h"
#include "engine/simulation.h"

namespace kelvor {

// Heap sort of the population into sortedPopulation, best first; empties the population.
void SortPopulation(Simulation& simulation);
// An index into sortedPopulation by the environment's selection strategy.
int SelectIndex(MersenneRandom& random, Simulation& simulation);

}  // namespace kelvor
