// Breeding on plans against breeding on copies: for random crossovers and mutations of
// bred populations of every example, the plan draws the same numbers and builds the same
// trees, and its check (only the grafts and the paths to them, where the parent passed)
// gives the whole-tree check's verdict.
#include "engine/offspring_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/environment_doc.h"
#include "engine/breeding.h"
#include "engine/generation.h"
#include "engine/selection.h"
#include "engine/simulation.h"
#include "engine_fixture.h"

namespace kelvor {
namespace {

using testing::CountingPump;
using testing::RecordingDisplay;
using testing::TestHost;

// Tallies over all trials of one file and limit; each offspring counts once in valid or invalid.
struct Verdicts {
  int trials = 0;
  int changed = 0;  // offspring with a graft
  int valid = 0;
  int invalid = 0;
};

// One offspring pair both ways from the same stream state.
void CompareOnce(const RunRules& rules, OperatorContext operators, MersenneRandom& random, const Individual& parentA,
                 const Individual& parentB, bool mutateA, bool mutateB, Verdicts& verdicts) {
  // Both ways must start from the same stream state, so their draws can be compared word by word.
  const MersenneRandom::State start = random.SaveState();
  Individual a;
  Individual b;
  // The attribute tables declared here are the ones passed to both ways and to every check below.
  DeclareIndividualAttributes(rules, a);
  DeclareIndividualAttributes(rules, b);
  int depthA = 0;
  int depthB = 0;
  // Copy reports the depth of the copied tree, which Crossover takes as input.
  a.tree = parentA.tree->Copy(depthA);
  b.tree = parentB.tree->Copy(depthB);
  Crossover(random, operators, a, b, depthA, depthB);
  if (mutateA) Mutate(random, operators, a);
  if (mutateB) Mutate(random, operators, b);
  // The word after the copy-based breeding marks the stream's position, so the plans must use up
  // exactly as many draws.
  const uint32_t afterCopies = random.NextWord();

  random.RestoreState(start);
  OffspringPlan planA;
  OffspringPlan planB;
  // Plans start from the untouched parents, not from the already bred copies.
  planA.Reset(parentA.tree.get());
  planB.Reset(parentB.tree.get());
  PlanCrossover(random, operators, MeasureTree(parentA.tree.get()), MeasureTree(parentB.tree.get()), a.attributes,
                b.attributes, planA, planB);
  if (mutateA) PlanMutation(random, operators, planA, a.attributes);
  if (mutateB) PlanMutation(random, operators, planB, b.attributes);
  ASSERT_EQ(random.NextWord(), afterCopies) << "the plans drew other numbers";

  const DataType context = rules.Prepared().rpbContext;
  for (auto [plan, copy, parent] : {std::tuple{&planA, &a, &parentA}, std::tuple{&planB, &b, &parentB}}) {
    const bool parentValid = CheckTree(rules, parent->tree.get(), context, copy->attributes);
    const bool whole = CheckTree(rules, copy->tree.get(), context, copy->attributes);
    // The plan's check must match the whole-tree check both when the parent is credited as valid
    // and when it is not.
    ASSERT_EQ(CheckPlan(rules, *plan, copy->attributes, parentValid), whole) << Dump(copy->tree.get());
    ASSERT_EQ(CheckPlan(rules, *plan, copy->attributes, false), whole) << Dump(copy->tree.get());
    ++verdicts.trials;
    // A trial counts as changed if either the crossover graft or the mutation graft is active.
    if (plan->grafts[0].Active() || plan->grafts[1].Active()) ++verdicts.changed;
    ++(whole ? verdicts.valid : verdicts.invalid);
    // The size worked out for the plan must equal a walk that measures the planned tree from its
    // root.
    ASSERT_EQ(PlannedSize(*plan), MeasurePlan(*plan, PlanRoot(*plan)).size);
    const ProgramNode::Ptr built = BuildPlannedTree(*plan);
    // Building the plan must give the very tree that breeding on the copy produced.
    ASSERT_EQ(Dump(built.get()), Dump(copy->tree.get()));
    // The built tree knows its size from its block; the walk counts it.
    ASSERT_EQ(built->Size(), MeasureTree(built.get()).size);
  }
}

TEST(OffspringPlan, BreedsAndChecksAsCopiesDoForEveryExample) {
  const std::vector<std::string> files = testing::ShippedEnvironmentFiles();
  ASSERT_GE(files.size(), 7u);
  for (const std::string& file : files) {
    // With the node limit of the file, and with one that binds.
    for (const int64_t nodeLimit : {int64_t{0}, int64_t{24}}) {
      SCOPED_TRACE(file + " node limit " + std::to_string(nodeLimit));
      CEnvironmentDoc document;
      std::string error;
      ASSERT_TRUE(document.OpenFile(file, error)) << error;
      // A small population and honor roll keep 300 trials per file quick.
      document.environment.populationSize = 40;
      document.environment.honorRollSize = 2;
      RecordingMessageSink messages;
      ASSERT_TRUE(document.PrepareForRun(messages));
      RecordingDisplay display;
      CountingPump pump;
      MersenneRandom random(5);
      PreparedRun prepared = PreparedRunOf(document);
      // A limit of 0 keeps the file's own limit; 24 is small enough to constrain most offspring.
      if (nodeLimit > 0) prepared.treeNodeLimit = nodeLimit;
      const RunRules rules(prepared);
      GrowthBudget growth;
      TestHost host(display, pump, messages);
      // An initial population and two bred generations (of equal fitness: no test is
      // needed), so that the parents include offspring of every kind.
      std::vector<Individual> population(40);
      int nextIdentifier = 0;
      for (Individual& individual : population) {
        individual.tree = GenerateInitialTree(random, OperatorContext{rules, kInitialMode, growth, host});
        individual.identifier = nextIdentifier++;
        DeclareIndividualAttributes(rules, individual);
      }
      const OperatorContext operators{rules, kBreedingMode, growth, host};
      for (int generation = 0; generation < 2; ++generation) {
        // Giving every individual the same fitness lets sorting and breeding go ahead without
        // running any test.
        for (Individual& individual : population) individual.fitness = 0.5;
        std::vector<Individual> sorted(population.size());
        SortPopulation(operators, population, sorted);
        BreedNewGeneration(random, operators, Parents{sorted, 20.0}, population, nextIdentifier);
      }
      // A separate stream picks the parents, so that random advances only through breeding.
      MersenneRandom draws(17);
      Verdicts verdicts;
      for (int trial = 0; trial < 300; ++trial) {
        const Individual& parentA = population[static_cast<size_t>(draws.RandomIndex(40))];
        const Individual& parentB = population[static_cast<size_t>(draws.RandomIndex(40))];
        ASSERT_TRUE(parentA.tree && parentB.tree);
        // Mutation of A runs in two of every three trials, and mutation of B when trial % 4 == 1,
        // so every mix of the two occurs.
        CompareOnce(rules, operators, random, parentA, parentB, trial % 3 != 0, trial % 4 == 1, verdicts);
        // A fatal ASSERT inside CompareOnce leaves only that helper, so the test returns here to
        // stop the loop.
        if (::testing::Test::HasFatalFailure()) return;
      }
      // More than half of the offspring must carry a graft, so the agreement above is not just
      // untouched copies.
      EXPECT_GT(verdicts.changed, verdicts.trials / 2);
      EXPECT_GT(verdicts.valid, 0);
    }
  }
}

// Hand-made cases where the path decides: an assignment whose value slot receives a
// statement (which the rule forbids), a value put where a statement chain goes on, and
// a graft inside a graft.
TEST(OffspringPlan, CheckSeesWhatTheGraftsBreak) {
  testing::EngineFixture fx;
  // Declares a Number attribute X for both assignments to target.
  fx.env.attributes.push_back({"X", "Number", false, true});
  fx.Make(DataType::Void);
  Individual store;
  DeclareIndividualAttributes(fx.Rules(), store);
  auto number = [] { return MakeNode(NodeCode::NumberConstant, "1"); };
  auto assign = [&] {
    return MakeNode(NodeCode::Assign, ":=", MakeNode(NodeCode::AttributeRef, "X"), number(),
                    MakeNode(NodeCode::Assign, ":=", MakeNode(NodeCode::AttributeRef, "X"), number()));
  };
  // The parent is X := 1 chained to a second X := 1; route {1} is the root's value slot, {2} the
  // chained statement and {2, 1} that statement's value.
  const ProgramNode::Ptr parent = assign();
  ASSERT_TRUE(CheckTree(fx.Rules(), parent.get(), DataType::Void, store.attributes));
  const ProgramNode::Ptr statement = MakeNode(NodeCode::NoOp, "");
  const ProgramNode::Ptr value = number();
  struct Case {
    const char* what;
    std::vector<uint8_t> crossRoute;
    const ProgramNode* crossSubtree;
    std::vector<uint8_t> mutateRoute;
    bool mutateWithStatement;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"a value replaced by a value", {1}, value.get(), {}, false, true},
      {"a value replaced by a statement", {1}, statement.get(), {}, false, false},
      {"the chained statement replaced by a value", {2}, value.get(), {}, false, false},
      {"the chained statement's value replaced by a statement", {2, 1}, statement.get(), {}, false, false},
      {"the chained statement replaced by one", {2}, statement.get(), {}, false, true},
      {"a statement put in, then its place given a value", {2}, statement.get(), {2}, false, false},
      {"a bad value replaced with its statement", {2, 1}, statement.get(), {2}, true, true},
      {"a good graft, a bad value put inside it", {2}, parent.get(), {2, 1}, true, false},
      {"a good graft, a good value put inside it", {2}, parent.get(), {2, 1}, false, true},
  };
  for (const Case& c : cases) {
    OffspringPlan plan;
    plan.Reset(parent.get());
    // Graft 0 stands for a crossover that refers to another tree's subtree without owning it.
    plan.grafts[0].route = c.crossRoute;
    plan.grafts[0].shared = c.crossSubtree;
    if (!c.mutateRoute.empty()) {
      plan.grafts[1].route = c.mutateRoute;
      // Graft 1 stands for a mutation and owns its new subtree, a whole assignment or a bare
      // number.
      plan.grafts[1].owned = c.mutateWithStatement ? assign() : number();
    }
    EXPECT_EQ(CheckPlan(fx.Rules(), plan, store.attributes, true), c.valid) << c.what;
    const ProgramNode::Ptr built = BuildPlannedTree(plan);
    // The tree built from the plan must get the same verdict from the whole-tree check as the plan
    // got.
    EXPECT_EQ(CheckTree(fx.Rules(), built.get(), DataType::Void, store.attributes), c.valid) << c.what;
  }
}

}  // namespace
}  // namespace kelvor
