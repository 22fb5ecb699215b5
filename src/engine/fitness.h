#pragma once
// Fitness testing: an Individual's tree run in the base program against every fitness
// case, turned into one adjusted fitness in [0, 1] (1 is perfect).

#include "engine/simulation.h"

namespace kelvor {

// Runs every fitness case for individual and returns its fitness. Leaves the store with
// the environment's attributes, all "0", and the case attributes removed. Adds the
// Evaluate calls made to simulation.evaluations.
double TestFitness(Simulation& simulation, Individual& individual);

// The names the base program and formulas use for the case values.
inline constexpr const char* kArgumentNames[6] = {"Argument0", "Argument1", "Argument2",
                                                  "Argument3", "Argument4", "Argument5"};

}  // namespace kelvor
