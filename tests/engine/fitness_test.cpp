#include "engine/fitness.h"

#include <gtest/gtest.h>

#include "engine/generation.h"
#include "engine_fixture.h"

namespace kelvor {
namespace {

using testing::EngineFixture;

ProgramNode::Ptr Arg0() { return MakeNode(NodeCode::AttributeRef, "Argument0"); }

struct FitnessCase {
  const char* what;
  const char* base;
  const char* raw;
  const char* standardized;
  double expected;
};

TEST(TestFitness, FormulasAndRows) {
  const FitnessCase cases[] = {
      {"perfect tree", "&Result := RPB();", "abs(&Result - &Target)", "&Raw", 1.0},
      {"negative standardized counts by its size", "&Result := RPB();", "0", "-3", 0.25},
      {"TRUE adds one", "&Result := RPB();", "&Result = &Target", "&Raw", 1.0 / 3.0},
      {"no number counts as zero", "&Result := RPB();", "\"abc\"", "&Raw", 1.0},
      {"unusable standardized value", "&Result := RPB();", "0", "\"nan\"", 0.0},
  };
  for (const FitnessCase& c : cases) {
    EngineFixture fx;
    fx.env.baseProgram = c.base;
    fx.env.rawFitnessFormula = c.raw;
    fx.env.standardizedFitnessFormula = c.standardized;
    fx.AddRow("1", "1");
    fx.AddRow("2", "2");
    Simulation& sim = fx.Make();
    ASSERT_TRUE(fx.compiled) << c.what;
    Individual individual;
    individual.tree = Arg0();
    DeclareIndividualAttributes(sim, individual);
    EXPECT_DOUBLE_EQ(TestFitness(sim, individual), c.expected) << c.what;
  }
}

TEST(TestFitness, PersistentAttributesCarryOverCasesOnly) {
  EngineFixture fx;
  fx.env.attributes.push_back({"Counter", "Number", true, false});
  fx.env.baseProgram = "&Counter := &Counter + 1; &Result := RPB();";
  fx.env.rawFitnessFormula = "&Counter";
  fx.env.standardizedFitnessFormula = "&Raw";
  fx.AddRow("1", "1");
  fx.AddRow("2", "2");
  fx.AddRow("3", "3");
  Simulation& sim = fx.Make();
  ASSERT_TRUE(fx.compiled);
  Individual individual;
  individual.tree = Arg0();
  DeclareIndividualAttributes(sim, individual);
  EXPECT_DOUBLE_EQ(TestFitness(sim, individual), 1.0 / 7.0);  // 1 + 2 + 3
  // Everything back to "0", the case attributes gone.
  ASSERT_EQ(individual.attributes.Count(), 2);
  EXPECT_EQ(individual.attributes.Get("Counter"), "0");
  EXPECT_EQ(individual.attributes.Get("Result"), "0");
  EXPECT_EQ(individual.attributes.GetType("Argument0"), DataType::None);
  EXPECT_EQ(individual.attributes.GetType("Raw"), DataType::None);
  EXPECT_DOUBLE_EQ(TestFitness(sim, individual), 1.0 / 7.0);
}

TEST(TestFitness, OnlyTheUsedArgumentsAreDeclared) {
  EngineFixture fx;
  fx.env.argumentCount = 2;
  // Argument2 is not declared, so it reads as the empty text (0), not as the row's 7.
  fx.env.baseProgram = "&Result := RPB(); &Seen := &Argument1 + &Argument2;";
  fx.env.attributes.push_back({"Seen", "Number", true, false});
  fx.env.rawFitnessFormula = "&Seen";
  fx.env.standardizedFitnessFormula = "&Raw";
  fx.AddRow("1", "1");
  fx.env.targetRows[0].args[1] = "5";
  fx.env.targetRows[0].args[2] = "7";
  Simulation& sim = fx.Make();
  ASSERT_TRUE(fx.compiled);
  Individual individual;
  individual.tree = Arg0();
  DeclareIndividualAttributes(sim, individual);
  EXPECT_DOUBLE_EQ(TestFitness(sim, individual), 1.0 / 6.0);
}

TEST(TestFitness, WithoutRowsNothingRuns) {
  EngineFixture fx;
  fx.env.standardizedFitnessFormula = "&Raw";
  Simulation& sim = fx.Make();
  Individual individual;
  individual.tree = Arg0();
  DeclareIndividualAttributes(sim, individual);
  EXPECT_DOUBLE_EQ(TestFitness(sim, individual), 1.0);
  EXPECT_EQ(sim.evaluations, 1);  // the standardized formula's one node
}

TEST(TestFitness, ShrinkageBlendsInTheDepth) {
  EngineFixture fx;
  fx.env.minDepth = 2;
  fx.env.maxDepth = 4;
  fx.AddRow("1", "1");
  Simulation& sim = fx.Make();
  sim.generationMode = kShrinkageMode;
  Individual shallow;
  shallow.tree = MakeNode(NodeCode::Add, "+", Arg0(), MakeNode(NodeCode::NumberConstant, "0"));
  DeclareIndividualAttributes(sim, shallow);
  EXPECT_DOUBLE_EQ(TestFitness(sim, shallow), 0.8 + 0.2);
  Individual deep;
  deep.tree = MakeNode(NodeCode::Add, "+", Arg0(),
                       MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::Multiply, "*", Arg0(),
                                                             MakeNode(NodeCode::NumberConstant, "0")),
                                MakeNode(NodeCode::NumberConstant, "0")));
  DeclareIndividualAttributes(sim, deep);
  EXPECT_DOUBLE_EQ(TestFitness(sim, deep), 0.8 + 0.2 / 3.0);
}

TEST(TestFitness, CountsEveryEvaluation) {
  EngineFixture fx;
  fx.AddRow("1", "1");
  fx.AddRow("2", "2");
  Simulation& sim = fx.Make();
  Individual individual;
  individual.tree = Arg0();
  DeclareIndividualAttributes(sim, individual);
  TestFitness(sim, individual);
  // Per case: Assign, RPB, Argument0 (3) and abs, -, &Result, &Target (4); then &Raw.
  EXPECT_EQ(sim.evaluations, 2 * (3 + 4) + 1);
}

}  // namespace
}  // namespace kelvor
