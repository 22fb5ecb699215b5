#pragma once
// Fitness testing: an Individual's tree run in the base program against every fitness
// case, turned into one adjusted fitness in [0, 1] (1 is perfect).

#include <vector>

#include "engine/simulation.h"
#include "language/case_run.h"
#include "language/program_runner.h"

namespace kelvor {

// What fitness testing keeps from one Individual to the next, so that it allocates
// nothing per Individual once the buffers have grown.
struct FitnessScratch {
  std::vector<AttributeStore::Place> resetPlaces;
  std::vector<double> arguments[6];  // each case's number of ArgumentN, made once per run
  std::vector<double> targets;       // each case's target number, made once per run
  CaseRunScratch cases;
  int64_t individualsAtOnce = 0;  // Individuals whose cases ran in one pass
};

// What one thread needs to test Individuals: runners of its own for the base program
// and the two formulas (they only borrow the trees, which no run changes), its buffers,
// and a count of the Evaluate calls it made. Contexts share nothing that a test writes,
// so several threads can test different Individuals of a run at once.
struct FitnessContext {
  explicit FitnessContext(const Simulation& simulation);
  FitnessContext(const FitnessContext&) = delete;
  FitnessContext& operator=(const FitnessContext&) = delete;
  void SetWatch(EvaluationWatch* watch);

  ProgramRunner runner;
  ProgramRunner raw;
  ProgramRunner standardized;
  FitnessScratch scratch;
  CaseColumns columns;  // the case values as one-pass runs read them, in scratch
  int64_t evaluations = 0;
};

// Runs every fitness case for individual and returns its fitness: with the depth term
// of shrinkage mode when shrinking. Leaves the store with the environment's attributes,
// all "0", and the case attributes removed; adds the Evaluate calls made to
// context.evaluations. shape, when given, receives the tree's depth and size (as
// MeasureTree gives them), taken from the walk that made its compact code where there
// was one.
double TestFitness(const Simulation& simulation, FitnessContext& context, Individual& individual, bool shrinking,
                   TreeShape* shape);
// The same on the run's own context (thread of the run loop), in the run's current
// mode, adding the evaluations to simulation.evaluations.
double TestFitness(Simulation& simulation, Individual& individual, TreeShape* shape = nullptr);

// The names the base program and formulas use for the case values.
inline constexpr const char* kArgumentNames[6] = {"Argument0", "Argument1", "Argument2",
                                                  "Argument3", "Argument4", "Argument5"};

}  // namespace kelvor
