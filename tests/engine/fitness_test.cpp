#include "engine/fitness.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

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
    fx.Make();
    ASSERT_TRUE(fx.compiled) << c.what;
    Individual individual;
    individual.tree = Arg0();
    DeclareIndividualAttributes(fx.Rules(), individual);
    EXPECT_DOUBLE_EQ(fx.TestFitness(individual), c.expected) << c.what;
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
  fx.Make();
  ASSERT_TRUE(fx.compiled);
  Individual individual;
  individual.tree = Arg0();
  DeclareIndividualAttributes(fx.Rules(), individual);
  EXPECT_DOUBLE_EQ(fx.TestFitness(individual), 1.0 / 7.0);  // 1 + 2 + 3
  // Everything back to "0", the case attributes gone.
  ASSERT_EQ(individual.attributes.Count(), 2);
  EXPECT_EQ(individual.attributes.Get("Counter"), "0");
  EXPECT_EQ(individual.attributes.Get("Result"), "0");
  EXPECT_EQ(individual.attributes.GetType("Argument0"), DataType::None);
  EXPECT_EQ(individual.attributes.GetType("Raw"), DataType::None);
  EXPECT_DOUBLE_EQ(fx.TestFitness(individual), 1.0 / 7.0);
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
  fx.Make();
  ASSERT_TRUE(fx.compiled);
  Individual individual;
  individual.tree = Arg0();
  DeclareIndividualAttributes(fx.Rules(), individual);
  EXPECT_DOUBLE_EQ(fx.TestFitness(individual), 1.0 / 6.0);
}

TEST(TestFitness, WithoutRowsNothingRuns) {
  EngineFixture fx;
  fx.env.standardizedFitnessFormula = "&Raw";
  fx.Make();
  Individual individual;
  individual.tree = Arg0();
  DeclareIndividualAttributes(fx.Rules(), individual);
  EXPECT_DOUBLE_EQ(fx.TestFitness(individual), 1.0);
  EXPECT_EQ(fx.Tester().evaluations, 1);  // the standardized formula's one node
}

TEST(TestFitness, ShrinkageBlendsInTheDepth) {
  EngineFixture fx;
  fx.env.minDepth = 2;
  fx.env.maxDepth = 4;
  fx.AddRow("1", "1");
  fx.Make();
  fx.mode = kShrinkageMode;
  Individual shallow;
  shallow.tree = MakeNode(NodeCode::Add, "+", Arg0(), MakeNode(NodeCode::NumberConstant, "0"));
  DeclareIndividualAttributes(fx.Rules(), shallow);
  EXPECT_DOUBLE_EQ(fx.TestFitness(shallow), 0.8 + 0.2);
  Individual deep;
  deep.tree = MakeNode(NodeCode::Add, "+", Arg0(),
                       MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::Multiply, "*", Arg0(),
                                                             MakeNode(NodeCode::NumberConstant, "0")),
                                MakeNode(NodeCode::NumberConstant, "0")));
  DeclareIndividualAttributes(fx.Rules(), deep);
  EXPECT_DOUBLE_EQ(fx.TestFitness(deep), 0.8 + 0.2 / 3.0);
}

// Random arithmetic over the case attributes, the result, a persistent and a reset
// attribute, now and then with a node that only the tree interpreter runs.
ProgramNode::Ptr RandomTree(std::mt19937& random, int depth) {
  auto draw = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  if (depth <= 1 || draw(4) == 0) {
    static const char* const kNames[] = {"Argument0", "Result", "Target", "Memory", "Scratch", "Raw"};
    static const char* const kNumbers[] = {"2", "0", "0.5", "-1.25"};
    if (draw(3) == 0) return MakeNode(NodeCode::NumberConstant, kNumbers[draw(4)]);
    return MakeNode(NodeCode::AttributeRef, kNames[draw(draw(2) == 0 ? 6 : 2)]);
  }
  static const int32_t kCodes[] = {NodeCode::Add, NodeCode::Subtract, NodeCode::Multiply, NodeCode::Divide,
                                   NodeCode::Modulo, NodeCode::And};
  static const char* const kTexts[] = {"+", "-", "*", "/", "%", "&&"};
  const int op = draw(draw(10) == 0 ? 6 : 4);
  if (draw(8) == 0) return MakeNode(NodeCode::Negate, "-", RandomTree(random, depth - 1));
  return MakeNode(kCodes[op], kTexts[op], RandomTree(random, depth - 1), RandomTree(random, depth - 1));
}

// Tests the tree with its cases one by one and then all at once, each time as a new
// Individual holding these attribute values: fitness, evaluations and the reported
// shape must not tell the two ways apart.
void ExpectCasesAtOnceAsOneByOne(EngineFixture& fx, const ProgramNode& tree,
                                 std::initializer_list<std::pair<const char*, const char*>> values,
                                 const std::string& label) {
  double fitness[2];
  int64_t evaluations[2];
  const TreeShape measured = MeasureTree(&tree);
  for (int batches = 0; batches < 2; ++batches) {
    fx.Tester().caseBatches = batches == 1;
    Individual individual;
    individual.tree = tree.Copy();
    DeclareIndividualAttributes(fx.Rules(), individual);
    for (const auto& [name, value] : values) individual.attributes.Set(name, value);
    const int64_t before = fx.Tester().evaluations;
    TreeShape shape;
    fitness[batches] = fx.TestFitness(individual, &shape);
    evaluations[batches] = fx.Tester().evaluations - before;
    EXPECT_EQ(shape.depth, measured.depth) << label << " " << Dump(&tree);
    EXPECT_EQ(shape.size, measured.size) << label << " " << Dump(&tree);
  }
  EXPECT_EQ(fitness[1], fitness[0]) << label << " " << Dump(&tree);
  EXPECT_EQ(evaluations[1], evaluations[0]) << label << " " << Dump(&tree);
}

// All cases of a simple base program run in one pass where that gives exactly what
// running them one by one gives; everything that reads the state the cases leave
// (fitness, evaluations, the standardized formula's view of the last case) agrees.
TEST(TestFitness, CasesAtOnceMatchCasesOneByOne) {
  struct Variant {
    const char* base;
    const char* raw;
    bool resultPersistent;
    int32_t maxEvaluations;
    bool expectAtOnce;
  };
  const Variant variants[] = {
      {"&Result := RPB();", "abs(&Target - &Result)", false, 1000, true},
      {"&Result := RPB();", "abs(&Target - &Result)", true, 1000, true},
      {"&Result := RPB();", "&Result * &Memory + &Argument0 - &Scratch / (&Target + 3)", false, 0, true},
      {"&Result := RPB();", "abs(&Target - &Result)", false, 6, true},
      {"&Result := RPB(); &Memory := &Memory + 1;", "abs(&Target - &Result)", false, 1000, false},
      {"&Result := RPB();", "&Target != &Result", false, 1000, false},
  };
  std::mt19937 random(42);
  for (const Variant& v : variants) {
    EngineFixture fx;
    fx.env.baseProgram = v.base;
    fx.env.rawFitnessFormula = v.raw;
    fx.env.standardizedFitnessFormula = "&Raw + &Result * 3 + &Argument0 * 5 + &Target * 7 + &Memory + &Scratch";
    fx.env.maxEvaluations = v.maxEvaluations;
    fx.env.attributes[0].persistent = v.resultPersistent;
    fx.env.attributes.push_back({"Memory", "Number", true, false});
    fx.env.attributes.push_back({"Scratch", "Number", false, false});
    for (const char* x : {"-1", "0.25", "0", "3", "0.0000005"}) fx.AddRow(x, "1.5");
    fx.Make();
    ASSERT_TRUE(fx.compiled) << v.base;
    for (int t = 0; t < 300; ++t) {
      const auto tree = RandomTree(random, 1 + t % 5);
      ExpectCasesAtOnceAsOneByOne(fx, *tree, {{"Memory", "1.5"}, {"Result", "4"}},
                                  std::string(v.base) + " " + v.raw);
    }
    EXPECT_EQ(fx.Tester().scratch.individualsAtOnce > 0, v.expectAtOnce) << v.base << " " << v.raw;
  }
}

// Logic over the case attributes, the result and a persistent attribute, with "=" and
// "!=" between terminals: the multiplexer's kind of tree.
ProgramNode::Ptr RandomLogicTree(std::mt19937& random, int depth) {
  auto draw = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto leaf = [&draw] {
    static const char* const kNames[] = {"Argument0", "Argument1", "Argument0", "Result", "Target", "Memory"};
    if (draw(6) == 0) return MakeNode(NodeCode::BooleanConstant, draw(2) ? "TRUE" : "FALSE");
    return MakeNode(NodeCode::AttributeRef, kNames[draw(6)]);
  };
  if (depth <= 1 || draw(5) == 0) return leaf();
  switch (draw(6)) {
    case 0: return MakeNode(NodeCode::Not, "not", RandomLogicTree(random, depth - 1));
    case 1:
    case 2: return MakeNode(NodeCode::And, "&&", RandomLogicTree(random, depth - 1), RandomLogicTree(random, depth - 1));
    case 3:
    case 4: return MakeNode(NodeCode::Or, "||", RandomLogicTree(random, depth - 1), RandomLogicTree(random, depth - 1));
    default: return MakeNode(NodeCode::Compare, draw(2) ? "=" : "!=", leaf(), leaf());
  }
}

// Boolean cases run in one pass too, with And/Or skipping per case and "=" comparing
// truths, where every text involved is a Boolean text; the counts stay exact.
TEST(TestFitness, BooleanCasesAtOnceMatchCasesOneByOne) {
  struct Variant {
    const char* raw;
    const char* memory;
    const char* oddArgument;  // one case's Argument1, or null
    bool expectAtOnce;
  };
  const Variant variants[] = {
      {"&Target != &Result", "FALSE", nullptr, true},
      {"&Target = &Result", "1", nullptr, true},
      {"(&Target = &Result) && (&Argument1 || &Memory)", "Y", nullptr, true},
      {"&Target != &Result", "1.5", nullptr, true},          // Memory read as a truth runs; "=" on it does not
      {"&Target != &Result", "FALSE", "maybe", true},        // Argument1 as a truth or in "=": one by one
      {"&Target != &Argument1", "FALSE", "maybe", false},  // the formula always compares a text that is not Boolean
  };
  std::mt19937 random(5);
  for (const Variant& v : variants) {
    EngineFixture fx;
    fx.env.argumentCount = 2;
    fx.env.rawFitnessFormula = v.raw;
    fx.env.standardizedFitnessFormula = "&Raw + &Result * 3 + &Argument0 * 5 + &Target * 7 + &Memory";
    fx.env.attributes[0].type = "Boolean";
    fx.env.attributes.push_back({"Memory", "Boolean", true, false});
    const char* const texts[] = {"TRUE", "FALSE", "T", "0", "1", "NO", "Y", "F"};
    for (int c = 0; c < 16; ++c) {
      TargetRow row;
      row.args = {texts[c % 8], texts[(c / 2 + 3) % 8], " ", " ", " ", " "};
      if (v.oddArgument && c == 5) row.args[1] = v.oddArgument;
      row.target = texts[(c * 3) % 8];
      fx.env.targetRows.push_back(row);
    }
    fx.Make();
    ASSERT_TRUE(fx.compiled) << v.raw;
    for (int t = 0; t < 300; ++t) {
      const auto tree = RandomLogicTree(random, 2 + t % 6);
      ExpectCasesAtOnceAsOneByOne(fx, *tree, {{"Memory", v.memory}}, v.raw);
    }
    EXPECT_EQ(fx.Tester().scratch.individualsAtOnce > 0, v.expectAtOnce) << v.raw;
  }
}

// Logic over what a base program assigns before RPB() (A, C, D), the result and a
// persistent attribute.
ProgramNode::Ptr RandomPrefixReadingTree(std::mt19937& random, int depth) {
  auto draw = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto leaf = [&draw] {
    static const char* const kNames[] = {"A", "C", "D", "B", "Result", "Memory", "Argument0"};
    if (draw(8) == 0) return MakeNode(NodeCode::BooleanConstant, draw(2) ? "TRUE" : "FALSE");
    return MakeNode(NodeCode::AttributeRef, kNames[draw(draw(3) == 0 ? 7 : 3)]);
  };
  if (depth <= 1 || draw(5) == 0) return leaf();
  switch (draw(5)) {
    case 0: return MakeNode(NodeCode::Not, "not", RandomPrefixReadingTree(random, depth - 1));
    case 1: return MakeNode(NodeCode::And, "&&", RandomPrefixReadingTree(random, depth - 1),
                            RandomPrefixReadingTree(random, depth - 1));
    case 2: return MakeNode(NodeCode::Or, "||", RandomPrefixReadingTree(random, depth - 1),
                            RandomPrefixReadingTree(random, depth - 1));
    case 3: return MakeNode(NodeCode::Add, "+", RandomPrefixReadingTree(random, depth - 1), leaf());
    default: return MakeNode(NodeCode::Compare, draw(2) ? "=" : "!=", leaf(), leaf());
  }
}

// Assignments before "&Result := RPB();" that read only what each case sets are worked
// out once and read as columns (the 11-multiplexer's base program); anything that could
// make them differ between cases or Individuals runs the cases one by one. The
// standardized formula reads what the last case left.
TEST(TestFitness, AssignmentsBeforeRpbRunOnceForAllCases) {
  struct Variant {
    const char* base;
    int32_t maxEvaluations;
    bool expectAtOnce;
  };
  const char* const unpack =
      "&A := &Argument0 > 0; &B := &Argument1; &C := (&B % 2) > 0; &B := trunc(&B / 2); "
      "&D := (&B % 2) = 1 && &A; &Result := RPB();";
  const Variant variants[] = {
      {unpack, 1000, true},
      {unpack, 0, true},
      {unpack, 30, true},                                                     // some trees pass the limit
      {"&C := &A; &A := &Argument0 > 0; &D := &Result; &Result := RPB();", 1000, true},  // 0 before each case
      {"&A := &Target > 0; &Result := RPB();", 1000, false},                   // the previous case's target
      {"&A := &Memory; &Result := RPB();", 1000, false},                       // persistent: read
      {"&Memory := &Argument0 > 0; &Result := RPB();", 1000, false},          // persistent: written
      {"&A := &Argument0 > 0; &Argument0 := 1; &Result := RPB();", 1000, false},  // a case column written
      {"&A := RPB(); &Result := RPB();", 1000, false},
      {"&A := &Argument0 > 0; &Result := RPB(); &C := 1;", 1000, false},
  };
  std::mt19937 random(11);
  for (const Variant& v : variants) {
    EngineFixture fx;
    fx.env.argumentCount = 2;
    fx.env.baseProgram = v.base;
    fx.env.rawFitnessFormula = "&Target != &Result";
    fx.env.standardizedFitnessFormula = "&Raw + &Result * 3 + &B * 5 + (&A = &C) * 7 + &D * 11 + &Memory";
    fx.env.maxEvaluations = v.maxEvaluations;
    fx.env.attributes[0].type = "Boolean";
    fx.env.attributes.push_back({"Memory", "Boolean", true, false});
    for (const char* name : {"A", "C", "D"}) fx.env.attributes.push_back({name, "Boolean", false, false});
    fx.env.attributes.push_back({"B", "Number", false, false});
    for (int c = 0; c < 24; ++c) {
      TargetRow row;
      row.args = {c % 3 ? "1" : "0", std::to_string(c * 5 % 16), " ", " ", " ", " "};
      row.target = (c * 7) % 3 ? "TRUE" : "FALSE";
      fx.env.targetRows.push_back(row);
    }
    fx.Make();
    ASSERT_TRUE(fx.compiled) << v.base;
    for (int t = 0; t < 200; ++t) {
      const auto tree = RandomPrefixReadingTree(random, 1 + t % 6);
      ExpectCasesAtOnceAsOneByOne(fx, *tree, {{"Memory", t % 2 ? "TRUE" : "0"}}, v.base);
    }
    EXPECT_EQ(fx.Tester().scratch.individualsAtOnce > 0, v.expectAtOnce) << v.base;
  }
}

// The shape comes from the walk that made the tree's compact code, unless a node holds
// a subtree the code never reaches.
TEST(TestFitness, GivesTheTreesShape) {
  EngineFixture fx;
  fx.AddRow("1", "1");
  fx.Make();
  std::vector<ProgramNode::Ptr> trees;
  trees.push_back(MakeNode(NodeCode::Add, "+", Arg0(), MakeNode(NodeCode::Negate, "-", Arg0())));
  auto hidden = MakeNode(NodeCode::Negate, "-", Arg0());
  hidden->SetChild(3, MakeNode(NodeCode::Multiply, "*", Arg0(), Arg0()));  // beyond Negate's operand
  trees.push_back(std::move(hidden));
  auto leafWithChild = MakeNode(NodeCode::Add, "+", Arg0(), Arg0());
  leafWithChild->GetChild(1)->SetChild(0, Arg0());
  trees.push_back(std::move(leafWithChild));
  trees.push_back(MakeNode(NodeCode::Compare, "=", Arg0(), Arg0()));  // no compact code
  for (const auto& tree : trees) {
    Individual individual;
    individual.tree = tree->Copy();
    DeclareIndividualAttributes(fx.Rules(), individual);
    TreeShape shape;
    fx.TestFitness(individual, &shape);
    const TreeShape measured = MeasureTree(tree.get());
    EXPECT_EQ(shape.depth, measured.depth) << Dump(tree.get());
    EXPECT_EQ(shape.size, measured.size) << Dump(tree.get());
  }
}

TEST(TestFitness, CountsEveryEvaluation) {
  EngineFixture fx;
  fx.AddRow("1", "1");
  fx.AddRow("2", "2");
  fx.Make();
  Individual individual;
  individual.tree = Arg0();
  DeclareIndividualAttributes(fx.Rules(), individual);
  fx.TestFitness(individual);
  // Per case: Assign, RPB, Argument0 (3) and abs, -, &Result, &Target (4); then &Raw.
  EXPECT_EQ(fx.Tester().evaluations, 2 * (3 + 4) + 1);
}

// An unchanged copy as breeding makes it: the tree, what is known of it, and the
// store's declarations without values.
Individual CopyAsBred(const Individual& parent) {
  Individual copy;
  CopyIndividual(copy, parent);
  return copy;
}

std::vector<std::string> StoreTexts(const AttributeStore& store) {
  std::vector<std::string> texts;
  for (const auto& entry : store.Entries())
    texts.push_back(AttributeStore::Key(entry) + "=" + entry.Value());
  return texts;
}

TEST(RepeatKnownTest, GivesWhatTestingACopyGivesOrDeclines) {
  // Each base program is tested once from a new store; then an unchanged copy is tested
  // for real, and another takes the first test's results: the same fitness, shape,
  // count and store, or none where the test may come out otherwise for a copy.
  struct Case {
    const char* what;
    const char* base;
    bool persistent;
    bool repeatable;
  };
  const Case cases[] = {
      {"cases in one pass", "&Result := RPB();", false, true},
      {"statements on the interpreter", "&Result := 0; If (&Argument0 > 1) { &Result := RPB(); }", false, true},
      {"a persistent attribute starts empty in both", "&Counter := &Counter + RPB(); &Result := &Counter;", true, true},
      // Declared entries outlive the test, so a copy's store begins with more entries
      // than its parent's did.
      {"a declaration left in the store", "Declare(&Extra, \"Number\"); &Extra := RPB(); &Result := &Extra;", false,
       false},
  };
  for (const Case& c : cases) {
    for (const bool shrinking : {false, true}) {
      EngineFixture fx;
      fx.env.attributes.push_back({"Counter", "Number", c.persistent, false});
      fx.env.baseProgram = c.base;
      fx.AddRow("1", "2");
      fx.AddRow("2", "5");
      fx.AddRow("3", "10");
      fx.mode = shrinking ? kShrinkageMode : kBreedingMode;
      fx.Make();
      ASSERT_TRUE(fx.compiled) << c.what;
      Individual parent;
      parent.tree = MakeNode(NodeCode::Multiply, "*", Arg0(), Arg0());
      DeclareIndividualAttributes(fx.Rules(), parent);
      parent.fitness = fx.TestFitness(parent, &parent.shape);
      EXPECT_EQ(parent.tested.repeatable, c.repeatable) << c.what;
      EXPECT_EQ(parent.tested.shrinking, shrinking) << c.what;

      Individual tested = CopyAsBred(parent);
      const int64_t before = fx.Tester().evaluations;
      TreeShape shape;
      const double fitness = fx.TestFitness(tested, &shape);
      const int64_t evaluations = fx.Tester().evaluations - before;
      EXPECT_EQ(tested.tested.evaluations, evaluations) << c.what;

      Individual repeated = CopyAsBred(parent);
      double repeatedFitness = -1;
      TreeShape repeatedShape;
      int64_t repeatedEvaluations = -1;
      // Only in the mode the test was made in: shrinkage adds a depth term.
      EXPECT_FALSE(RepeatKnownTest(fx.Rules(), repeated, !shrinking, repeatedFitness, &repeatedShape,
                                   repeatedEvaluations))
          << c.what;
      ASSERT_EQ(RepeatKnownTest(fx.Rules(), repeated, shrinking, repeatedFitness, &repeatedShape, repeatedEvaluations),
                c.repeatable)
          << c.what;
      if (!c.repeatable) continue;
      EXPECT_EQ(repeatedFitness, fitness) << c.what;
      EXPECT_EQ(repeatedEvaluations, evaluations) << c.what;
      EXPECT_EQ(repeatedShape.depth, shape.depth) << c.what;
      EXPECT_EQ(repeatedShape.size, shape.size) << c.what;
      EXPECT_EQ(StoreTexts(repeated.attributes), StoreTexts(tested.attributes)) << c.what;

      // A store that is not the declarations alone, empty, is tested again.
      Individual written = CopyAsBred(parent);
      written.attributes.Set("Counter", "4");
      EXPECT_FALSE(RepeatKnownTest(fx.Rules(), written, shrinking, repeatedFitness, &repeatedShape,
                                   repeatedEvaluations))
          << c.what;
    }
  }
}

// Fitness testing keeps a store of its own from one Individual to the next: nothing a
// test leaves there, nor in the places it remembers, may reach the next test. Each
// Individual of a sequence, tested after the others in one context, comes out as it
// does tested alone, in its own store: fitness, count, record and the store it is left
// with.
TEST(TestFitness, ATestLeavesNothingForTheNext) {
  const char* const bases[] = {
      "&Result := RPB();",
      "&Result := 0; If (&Argument0 > 1) { &Result := RPB(); }",
      "&Counter := &Counter + RPB(); &Result := &Counter;",
      // Entries declared by the program outlive the test in the Individual's store.
      "Declare(&Extra, \"Number\"); &Extra := RPB(); &Result := &Extra;",
      // A second Raw in some cases only: the test's own one is then not the newest.
      "If (&Argument0 > 2) { Declare(&Raw, \"Number\"); &Raw := 7; } &Result := RPB();",
  };
  auto entries = [](const AttributeStore& store) {
    std::vector<std::string> texts;
    for (const auto& entry : store.Entries())
      texts.push_back(AttributeStore::Key(entry) + ":" + std::to_string(static_cast<int>(entry.type)) + "=" +
                      entry.Value());
    return texts;
  };
  std::mt19937 random(7);
  for (const char* base : bases) {
    EngineFixture fx;
    fx.env.attributes.push_back({"Counter", "Number", true, false});
    fx.env.baseProgram = base;
    fx.env.standardizedFitnessFormula = "&Raw + &Counter";
    for (const char* x : {"1", "2", "3", "-0.5"}) fx.AddRow(x, "2");
    fx.Make();
    ASSERT_TRUE(fx.compiled) << base;
    // New Individuals, and now and then one tested before, whose store then holds
    // values and so is tested where it is.
    std::vector<Individual> individuals(12);
    for (size_t i = 0; i < individuals.size(); ++i) {
      individuals[i].tree = i % 3 == 0 ? MakeNode(NodeCode::Multiply, "*", Arg0(), Arg0()) : RandomTree(random, 3);
      DeclareIndividualAttributes(fx.Rules(), individuals[i]);
    }
    for (size_t step = 0; step < 2 * individuals.size(); ++step) {
      Individual& individual = individuals[step % 2 == 0 ? step / 2 : (step * 5) % individuals.size()];
      Individual alone = CopyAsBred(individual);
      alone.attributes = individual.attributes;
      const std::string label = std::string(base) + " " + Dump(individual.tree.get());

      const int64_t before = fx.Tester().evaluations;
      const double fitness = fx.TestFitness(individual);
      const int64_t evaluations = fx.Tester().evaluations - before;
      FitnessContext context(fx.Rules(), fx.stop);
      context.useTestStore = false;
      const double aloneFitness = TestFitness(context, alone, false);

      EXPECT_EQ(fitness, aloneFitness) << label;
      EXPECT_EQ(evaluations, context.evaluations) << label;
      EXPECT_EQ(individual.tested.repeatable, alone.tested.repeatable) << label;
      EXPECT_EQ(entries(individual.attributes), entries(alone.attributes)) << label;
    }
  }
}

// The formula's inputs may be kept from one Individual to the next, but not a value it
// reads from the Individual's own store.
TEST(TestFitness, CasesAtOnceReadEachIndividualsOwnValues) {
  EngineFixture fx;
  fx.env.attributes.push_back({"Memory", "Number", true, false});
  fx.env.rawFitnessFormula = "abs(&Result - &Target) + &Memory";
  fx.AddRow("1", "1");
  fx.AddRow("2", "2");
  fx.Make();
  ASSERT_TRUE(fx.compiled);
  for (const int memory : {1, 5, 1, 0}) {
    Individual individual;
    individual.tree = MakeNode(NodeCode::Multiply, "*", Arg0(), MakeNode(NodeCode::NumberConstant, "1"));
    DeclareIndividualAttributes(fx.Rules(), individual);
    individual.attributes.Set("Memory", std::to_string(memory));
    EXPECT_DOUBLE_EQ(fx.TestFitness(individual), 1.0 / (1.0 + 2.0 * memory)) << memory;
  }
  EXPECT_EQ(fx.Tester().scratch.individualsAtOnce, 4);
}

}  // namespace
}  // namespace kelvor
