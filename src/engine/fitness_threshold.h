#pragma once
// The one test of whether a run is solved: its best fitness lies within the
// environment's fitness threshold of 1. The run loop ends on it and highlights the best
// fitness with it; a batch counts solved runs with it.

#include <cmath>

namespace kelvor {

inline bool MeetsFitnessThreshold(double fitness, double threshold) { return std::fabs(fitness - 1) < threshold; }

}  // namespace kelvor
