#pragma once
// Fitness testing: an Individual's tree run in the base program against every fitness
// case, turned into one adjusted fitness in [0, 1] (1 is perfect).

#include <array>
#include <atomic>
#include <vector>

#include "engine/fitness_cases.h"
#include "engine/individual.h"
#include "engine/operator_context.h"
#include "language/case_run.h"
#include "language/program_runner.h"

namespace kelvor {

// What fitness testing keeps from one Individual to the next, so that it allocates
// nothing per Individual once the buffers have grown.
struct FitnessScratch {
  // Where the names a test writes were last found; each is looked up again when the
  // store it is used on is another one or has changed its entries.
  std::vector<AttributeStore::Place> resetPlaces;
  std::array<AttributeStore::Place, kArgumentNames.size()> argumentPlaces{};
  AttributeStore::Place targetPlace;
  std::vector<AttributeStore::Place> lastCasePlaces;  // what a one-pass run writes after its cases
  AttributeStore::Place rawPlace;
  CaseRunScratch cases;
  int64_t individualsAtOnce = 0;  // Individuals whose cases ran in one pass
};

// What one thread needs to test Individuals: runners of its own for the base program
// and the two formulas (they only borrow the trees, which no run changes), its buffers,
// and a count of the Evaluate calls it made. Contexts share nothing that a test writes,
// so several threads can test different Individuals of a run at once.
struct FitnessContext {
  // stop ends a test midway (its result is then not used); both outlive the context.
  FitnessContext(const RunRules& rules, const std::atomic<bool>& stop);
  FitnessContext(const FitnessContext&) = delete;
  FitnessContext& operator=(const FitnessContext&) = delete;
  void SetWatch(EvaluationWatch* watch);

  const RunRules& rules;
  const std::atomic<bool>& stop;
  // Whether the cases of a simple base program may run in one pass, with the same
  // results; tests switch it off to compare.
  bool caseBatches = true;
  ProgramRunner runner;
  ProgramRunner raw;
  ProgramRunner standardized;
  FitnessScratch scratch;
  CaseColumns columns;  // the case values as one-pass runs read them, in the run's table
  // Where an Individual whose store holds just the run's declarations is tested: those
  // and the case attributes, declared once and emptied between tests rather than
  // declared and removed for each. testStoreVersion is its version while it holds
  // exactly them, 0 when it must be declared again. Without useTestStore every test
  // runs in the Individual's own store, with the same results; tests switch it off to
  // compare.
  bool useTestStore = true;
  AttributeStore testStore;
  uint64_t testStoreVersion = 0;
  int64_t evaluations = 0;
};

// Runs every fitness case for individual and returns its fitness: with the depth term
// of shrinkage mode when shrinking. Leaves the store with the environment's attributes,
// all "0", and the case attributes removed; adds the Evaluate calls made to
// context.evaluations. shape, when given, receives the tree's depth and size (as
// MeasureTree gives them), taken from the walk that made its compact code where there
// was one. Records in individual.tested what the test gave and whether an unchanged
// copy's test would give the same.
double TestFitness(FitnessContext& context, Individual& individual, bool shrinking, TreeShape* shape = nullptr);

// What TestFitness would give for an unchanged copy of a tested Individual (breeding
// copies its fitness, shape and record), without running anything: true, with the
// fitness, the shape and the Evaluate calls the test made and the store as a test leaves
// it, when the record says the test can be repeated in this mode and the store holds
// exactly the run's declarations, empty; false, changing nothing, otherwise.
bool RepeatKnownTest(const RunRules& rules, Individual& individual, bool shrinking, double& fitness, TreeShape* shape,
                     int64_t& evaluations);

}  // namespace kelvor
