/*
 * Tests the engine's breeding steps: type checks of candidate trees, crossover, mutation and the
 * breeding of a whole new generation. Each test sets options on an EngineFixture's env and calls
 * Make. It then applies one step to hand-built or generated trees and inspects the result through
 * Dump, Depth, Size or CheckTree. One crossover test runs the engine's Crossover against
 * PlainCrossover, a readable reference that must use the same random draws and yield the same
 * trees. The generation tests check that every new slot is filled and that the sorted parents are
 * emptied, or left whole when a stop request cuts breeding short.
 */
#include "engine/breeding.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/generation.h"
#include "engine/selection.h"
#include "engine_fixture.h"

namespace kelvor {
namespace {

using testing::EngineFixture;

// Shorthands for the two leaf kinds the tables use most: an attribute reference or a number
// constant, with the given text.
ProgramNode::Ptr Attr(const char* name) { return MakeNode(NodeCode::AttributeRef, name); }
ProgramNode::Ptr Num(const char* text) { return MakeNode(NodeCode::NumberConstant, text); }

// One row of the type-rule table. The tree comes from a factory, so each check builds a fresh
// tree. expected is the type demanded where the tree stands, and valid is CheckTree's required
// answer.
struct CheckCase {
  const char* what;
  std::function<ProgramNode::Ptr()> tree;
  DataType expected;
  bool valid;
};

TEST(CheckTree, TypeRules) {
  EngineFixture fx;
  fx.env.attributes = {{"Count", "Number", false, true}, {"Flag", "Boolean", false, true},
                       {"Text", "String", false, true}};
  fx.env.argumentCount = 3;
  fx.AddRow("1", "1");
  // Argument types come from the first target row. Argument0 is a Number, Argument1 a Boolean and
  // Argument2 a String, and the argument cases below depend on this.
  fx.env.targetRows[0].argTypes = {DataType::Number, DataType::Boolean, DataType::String};
  // Area returns a Number and takes one Number parameter. Log returns Void, so it must be refused
  // where a value is demanded.
  fx.functions.AddFunction("Area", DataType::Number);
  fx.functions.AddParameter("Area", "Height", DataType::Number);
  fx.functions.AddFunction("Log", DataType::Void);
  fx.Make(DataType::Void);
  // CheckTree looks attributes up in a store, so the declared attributes are gathered in the store
  // of a spare Individual.
  Individual holder;
  DeclareIndividualAttributes(fx.Rules(), holder);
  const AttributeStore& declared = holder.attributes;

  // The rules are not symmetric. A number constant passes in a Boolean place, but a Boolean
  // constant does not pass in a Number place. Pop may read from an argument but not write into
  // one. An If is accepted with its else branch and a follower, but not with its condition and one
  // branch alone.
  const CheckCase cases[] = {
      {"comparison of sums in a Boolean place",
       [] { return MakeNode(NodeCode::Compare, "<", MakeNode(NodeCode::Add, "+", Num("1"), Num("2")), Num("3")); },
       DataType::Boolean, true},
      {"sum in a Boolean place", [] { return MakeNode(NodeCode::Add, "+", Num("1"), Num("2")); }, DataType::Boolean,
       false},
      {"number constant as Boolean", [] { return Num("1"); }, DataType::Boolean, true},
      {"Boolean constant as number", [] { return MakeNode(NodeCode::BooleanConstant, "TRUE"); }, DataType::Number,
       false},
      {"Assign to an attribute",
       [] { return MakeNode(NodeCode::Assign, ":=", Attr("Count"), Num("1")); }, DataType::Void, true},
      {"Assign to Argument2", [] { return MakeNode(NodeCode::Assign, ":=", Attr("Argument2"), Num("1")); },
       DataType::Void, false},
      {"Push of a statement",
       [] { return MakeNode(NodeCode::Push, "Push", Attr("Count"), MakeNode(NodeCode::NoOp, "")); },
       DataType::Void, false},
      {"Pop from an argument", [] { return MakeNode(NodeCode::Pop, "Pop", Attr("Argument0"), Attr("Count")); },
       DataType::Void, true},
      {"Pop into an argument", [] { return MakeNode(NodeCode::Pop, "Pop", Attr("Count"), Attr("Argument0")); },
       DataType::Void, false},
      {"If with a NoOp else and a follower",
       [] {
         return MakeNode(NodeCode::If, "If", Attr("Flag"), MakeNode(NodeCode::NoOp, ""),
                         MakeNode(NodeCode::NoOp, ""), MakeNode(NodeCode::NoOp, ""));
       },
       DataType::Void, true},
      {"If without else", [] { return MakeNode(NodeCode::If, "If", Attr("Flag"), MakeNode(NodeCode::NoOp, "")); },
       DataType::Void, false},
      {"Boolean argument as condition", [] { return Attr("Argument1"); }, DataType::Boolean, true},
      {"String argument as number", [] { return Attr("Argument2"); }, DataType::Number, false},
      {"undeclared attribute", [] { return Attr("Nobody"); }, DataType::Number, false},
      {"String attribute", [] { return Attr("Text"); }, DataType::String, true},
      {"user function with its parameter", [] { return MakeNode(NodeCode::FunctionCall, "Area", Num("2")); },
       DataType::AnyValue, true},
      {"user function missing its argument", [] { return MakeNode(NodeCode::FunctionCall, "Area"); },
       DataType::Number, false},
      {"Void function as a value", [] { return MakeNode(NodeCode::FunctionCall, "Log"); }, DataType::Number,
       false},
      {"Negate only in a Number place", [] { return MakeNode(NodeCode::Negate, "-", Num("1")); },
       DataType::AnyValue, false},
      {"missing tree", [] { return ProgramNode::Ptr(); }, DataType::Number, false},
  };
  for (const CheckCase& c : cases) {
    auto tree = c.tree();
    // Streaming the case's text names the failing row, since all rows share one EXPECT.
    EXPECT_EQ(CheckTree(fx.Rules(), tree.get(), c.expected, declared), c.valid) << c.what;
  }
}

// A root without children offers no crossover point, so neither parent changes, even though the
// other parent has points.
TEST(Crossover, RootWithoutChildrenLeavesBothUnchanged) {
  EngineFixture fx;
  fx.Make();
  Individual a, b;
  a.tree = Num("1");
  b.tree = MakeNode(NodeCode::Add, "+", Num("2"), Num("3"));
  Crossover(fx.random, fx.Ops(), a, b);
  EXPECT_EQ(Dump(a.tree.get()), "NumberConstant(\"1\")");
  EXPECT_EQ(Dump(b.tree.get()), "Add(\"+\", NumberConstant(\"2\"), NumberConstant(\"3\"))");
}

TEST(Crossover, ExchangesSubtreesOfTheSameTag) {
  EngineFixture fx;
  fx.env.minDepth = 2;
  fx.env.maxDepth = 4;
  fx.Make();
  Individual a, b;
  a.tree = MakeNode(NodeCode::Add, "+", Num("1"), Num("2"));
  b.tree = MakeNode(NodeCode::Multiply, "*", Num("3"), Num("4"));
  Crossover(fx.random, fx.Ops(), a, b);
  // Every point is a Number constant, so the tags agree and the sizes stay.
  EXPECT_EQ(a.tree->Size(), 3);
  EXPECT_EQ(b.tree->Size(), 3);
  EXPECT_EQ(a.tree->GetCode(), NodeCode::Add);
  EXPECT_EQ(b.tree->GetCode(), NodeCode::Multiply);
  const std::string texts = a.tree->GetChild(0)->GetText() + a.tree->GetChild(1)->GetText() +
                            b.tree->GetChild(0)->GetText() + b.tree->GetChild(1)->GetText();
  // All four leaves differ. Any exchange of one leaf for another breaks the order "1234", so an
  // unchanged string means nothing was exchanged.
  EXPECT_NE(texts, "1234");
}

TEST(Crossover, OffspringBeyondTheDepthLimitKeepsItsParentsTree) {
  EngineFixture fx;
  fx.env.minDepth = 2;
  fx.env.maxDepth = 2;
  fx.Make();
  // Repeated so that many random points are drawn; the limits admit only depth 2.
  for (int i = 0; i < 30; ++i) {
    Individual a, b;
    a.tree = MakeNode(NodeCode::Add, "+", Num("1"), Num("2"));
    b.tree = MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::Add, "+", Num("3"), Num("4")), Num("5"));
    Crossover(fx.random, fx.Ops(), a, b);
    // Offspring of a that grow past depth 2 are put back, so a keeps depth 2 in every round.
    EXPECT_EQ(a.tree->Depth(), 2);  // a deeper result would have been refused
    // b starts at depth 3, already beyond the limit. An offspring of b stands only if it fits the
    // limits, so b keeps depth 3 or shrinks.
    EXPECT_LE(b.tree->Depth(), 3);
  }
}

// Crossover as it reads most plainly: measure both trees, exchange, measure the
// offspring and undo where one leaves the depth limits. The engine's version must give
// the same trees and draw the same numbers.
void PlainCrossover(MersenneRandom& random, const RunRules& rules, Individual& a, Individual& b) {
  ProgramNode* node = a.tree.get();
  ProgramNode* node2 = b.tree.get();
  int level = 1, k = 0;
  DataType tagA = DataType::None;
  // The walk in a picks a slot and descends until level reaches steps or the picked child is a
  // leaf. For example, with steps 2 and a root whose picked child has children, it descends once
  // and picks a slot of that child.
  const int steps = random.RandomIndex(MeasureTree(a.tree.get()).depth) + 1;
  // steps is drawn before this check. A leaf root therefore still consumes the draw, as the
  // engine's version must.
  const bool aHasPoint = node->ChildCount() > 0;
  if (aHasPoint) {
    for (;;) {
      k = random.RandomIndex(node->ChildCount());
      // ChildTag gives the type that node demands in slot k. After the walk, RefineTag narrows it
      // using the chosen subtree and a's attributes.
      tagA = ChildTag(rules, *node, k);
      if (node->GetChild(k)->ChildCount() == 0 || level == steps) break;
      ++level;
      node = node->GetChild(k);
    }
    tagA = RefineTag(rules, tagA, *node->GetChild(k), a.attributes);
  }
  int level2 = 1, k2 = 0;
  DataType tagB = DataType::None;
  // b's steps is drawn even when a had no point, so both draws happen before the early return
  // below.
  const int steps2 = random.RandomIndex(MeasureTree(b.tree.get()).depth) + 1;
  const bool bHasPoint = node2->ChildCount() > 0;
  if (bHasPoint) {
    for (;;) {
      k2 = random.RandomIndex(node2->ChildCount());
      tagB = ChildTag(rules, *node2, k2);
      // b's walk accepts a slot whose tag equals a's refined tag once level2 reaches steps2.
      // Otherwise it stops at the first leaf child, which may come sooner and leave tagB different
      // from tagA.
      if (tagB == tagA && level2 >= steps2) break;
      if (node2->GetChild(k2)->ChildCount() == 0) break;
      ++level2;
      node2 = node2->GetChild(k2);
    }
    tagB = RefineTag(rules, tagB, *node2->GetChild(k2), b.attributes);
  }
  if (!aHasPoint || !bHasPoint) return;
  const int minDepth = rules.Env().minDepth;
  // The env maximum is capped by kMaxTreeDepth, so no offspring can pass that cap whatever the env
  // says.
  const int maxDepth = std::min(rules.Env().maxDepth, RunRules::kMaxTreeDepth);
  auto within = [&](const ProgramNode* tree) {
    const int depth = MeasureTree(tree).depth;
    return minDepth <= depth && depth <= maxDepth;
  };
  // With equal tags the subtrees are swapped. A parent whose offspring leaves the limits gets back
  // a copy of its old subtree, which now sits in the other tree. The other parent keeps its
  // offspring, and when both leave the limits the swap is simply undone.
  if (tagB == tagA) {
    std::swap(node->Slot(k), node2->Slot(k2));
    const bool keepA = within(a.tree.get());
    const bool keepB = within(b.tree.get());
    if (!keepA && !keepB) {
      std::swap(node->Slot(k), node2->Slot(k2));
    } else if (!keepA) {
      // After the swap, node2's slot holds a's old subtree, so this copy restores a while b keeps
      // its offspring.
      node->SetChild(k, node2->GetChild(k2)->Copy());
    } else if (!keepB) {
      node2->SetChild(k2, node->GetChild(k)->Copy());
    }
  } else {
    // With different tags only a changes. It receives a copy of b's subtree and gets its old child
    // back if it leaves the limits, while b is never touched.
    ProgramNode::Ptr old = node->TakeChild(k);
    node->SetChild(k, node2->GetChild(k2)->Copy());
    if (!within(a.tree.get())) node->SetChild(k, std::move(old));
  }
}

TEST(Crossover, DecidesTheDepthLimitsAsMeasuringTheOffspringWould) {
  // Parents of depth 3 to 8 with Number and Boolean subtrees, crossed under limits that are
  // met, exceeded and undershot, so that every way of deciding a limit is taken.
  EngineFixture fx;
  fx.env.minDepth = 3;
  fx.env.maxDepth = 8;
  fx.Select({"+", "*", "-", ">", "<", "&&", "not"});
  fx.Make();
  fx.mode = kBreedingMode;
  struct Limits {
    int minDepth;
    int maxDepth;
  };
  // These limits are sometimes met by both parents and sometimes already broken by one. This way
  // swaps are kept, undone, or kept on one side only.
  const Limits limits[] = {{1, 8}, {1, 4}, {2, 3}, {3, 6}, {5, 7}, {6, 8}, {1, 2}, {4, 4}};
  int exchanged = 0;
  int kept = 0;
  for (int round = 0; round < 600; ++round) {
    Individual a, b;
    // round % 3 and round % 5 mix full and grown parents, so the depths vary from round to round.
    a.tree = round % 3 == 0 ? FullSubtree(fx.random, fx.Ops(), 1, DataType::AnyValue)
                            : GrowSubtree(fx.random, fx.Ops(), 1, DataType::AnyValue);
    b.tree = round % 5 == 0 ? FullSubtree(fx.random, fx.Ops(), 1, DataType::AnyValue)
                            : GrowSubtree(fx.random, fx.Ops(), 1, DataType::AnyValue);
    const Limits& limit = limits[round % std::size(limits)];
    fx.env.minDepth = limit.minDepth;
    fx.env.maxDepth = limit.maxDepth;
    Individual plainA, plainB;
    plainA.tree = a.tree->Copy();
    plainB.tree = b.tree->Copy();
    const std::string beforeA = Dump(a.tree.get());
    const std::string beforeB = Dump(b.tree.get());
    // Both generators get the same seed each round. The extra draw after crossover then shows
    // whether both versions consumed equally many numbers.
    MersenneRandom engineRandom(static_cast<uint32_t>(round + 1));
    MersenneRandom plainRandom(static_cast<uint32_t>(round + 1));
    // Odd rounds pass the parents' depths in, and even rounds leave Crossover to find them. Both
    // forms must match the reference.
    if (round % 2 == 0) {
      Crossover(engineRandom, fx.Ops(), a, b);
    } else {
      Crossover(engineRandom, fx.Ops(), a, b, a.tree->Depth(), b.tree->Depth());
    }
    PlainCrossover(plainRandom, fx.Rules(), plainA, plainB);
    ASSERT_EQ(Dump(a.tree.get()), Dump(plainA.tree.get())) << "round " << round;
    ASSERT_EQ(Dump(b.tree.get()), Dump(plainB.tree.get())) << "round " << round;
    EXPECT_EQ(engineRandom.RandomIndex(1 << 30), plainRandom.RandomIndex(1 << 30)) << "round " << round;
    if (Dump(a.tree.get()) != beforeA || Dump(b.tree.get()) != beforeB) {
      ++exchanged;
    } else {
      ++kept;
    }
  }
  // Both counts must exceed 100 of the 600 rounds, so the comparison covers offspring that stand
  // and offspring that are refused.
  EXPECT_GT(exchanged, 100);
  EXPECT_GT(kept, 100);
}

TEST(Crossover, OneTreeDoesNotCrossWithItself) {
  EngineFixture fx;
  fx.Make();
  Individual a;
  a.tree = MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::Add, "+", Num("1"), Num("2")), Num("3"));
  // Passing the same Individual as both parents must leave its tree exactly as it was.
  Crossover(fx.random, fx.Ops(), a, a);
  EXPECT_EQ(Dump(a.tree.get()),
            "Add(\"+\", Add(\"+\", NumberConstant(\"1\"), NumberConstant(\"2\")), NumberConstant(\"3\"))");
}

TEST(Mutate, ReplacesASubtreeBelowTheRoot) {
  EngineFixture fx;
  fx.env.minDepth = 2;
  fx.env.maxDepth = 3;
  fx.Select({"+"});
  fx.Make();
  fx.mode = kBreedingMode;
  Individual x;
  x.tree = MakeNode(NodeCode::Add, "+", Num("1"), Num("2"));
  Mutate(fx.random, fx.Ops(), x);
  // The root is never the mutation point, so an Add stays at the top. Only "+" is offered, and the
  // depth stays within the maximum of 3.
  ASSERT_EQ(x.tree->GetCode(), NodeCode::Add);
  EXPECT_LE(x.tree->Depth(), 3);
  Individual leaf;
  leaf.tree = Num("9");
  // A lone leaf has no point below the root, so mutation leaves it unchanged.
  Mutate(fx.random, fx.Ops(), leaf);
  EXPECT_EQ(Dump(leaf.tree.get()), "NumberConstant(\"9\")");
}

// A mutation point that is a chained Pop (a Pop's own tag is 6) or a Replace chained
// after a Replace (tag 4 in slot 4) asks for a type that no function returns, so the
// request ends in the fallback node after its 256 attempts. That node stands where a
// statement belongs: a NoOp keeps the offspring well typed. The draws are those of any
// request that ends there (steps, the point, 256 attempts); the node takes none.
TEST(Mutate, AStatementPlaceThatNoFunctionFillsGetsANoOp) {
  struct Case {
    const char* what;
    std::function<ProgramNode::Ptr()> tree;
    uint32_t seed;  // one whose point is the chained statement
    std::string offspring;
  };
  const Case cases[] = {
      {"chained Pop",
       [] {
         return MakeNode(NodeCode::Pop, "Pop", Attr("Text"), Attr("Text"),
                         MakeNode(NodeCode::Pop, "Pop", Attr("Stack"), Attr("Count"), MakeNode(NodeCode::NoOp, "")));
       },
       6, "Pop(\"Pop\", AttributeRef(\"Text\"), AttributeRef(\"Text\"), NoOp(\"\"))"},
      {"Replace after a Replace",
       [] {
         return MakeNode(NodeCode::Replace, "Replace", Attr("Text"), MakeNode(NodeCode::StringConstant, "ab"), Num("1"),
                         Num("1"),
                         MakeNode(NodeCode::Replace, "Replace", Attr("Text"), MakeNode(NodeCode::StringConstant, "cd"),
                                  Num("2"), Num("2")));
       },
       28,
       "Replace(\"Replace\", AttributeRef(\"Text\"), StringConstant(\"ab\"), NumberConstant(\"1\"), "
       "NumberConstant(\"1\"), NoOp(\"\"))"},
  };
  for (const Case& c : cases) {
    EngineFixture fx;
    fx.env.attributes = {{"Stack", "Number", false, true}, {"Count", "Number", false, true},
                         {"Text", "String", false, true}};
    fx.env.selectableAttributes = true;
    // Below the minimum depth every request grows a function node first; only "+" and
    // the statements are offered, none of which returns 4 or 6.
    fx.env.minDepth = 6;
    fx.env.maxDepth = 6;
    fx.Select({"+", "Pop", "Replace"});
    fx.Make(DataType::Void);
    fx.mode = kBreedingMode;
    fx.random.Seed(c.seed);
    Individual x;
    // Declares Stack, Count and Text in x's store, so the CheckTree call below can resolve the
    // tree's attributes.
    DeclareIndividualAttributes(fx.Rules(), x);
    x.tree = c.tree();
    Mutate(fx.random, fx.Ops(), x);
    EXPECT_EQ(Dump(x.tree.get()), c.offspring) << c.what;
    // Checking the whole offspring as a Void statement shows that the NoOp fits where the chained
    // statement stood.
    EXPECT_TRUE(CheckTree(fx.Rules(), x.tree.get(), DataType::Void, x.attributes)) << c.what;
    EXPECT_EQ(fx.random.Draws(), 1u + 1u + 256u) << c.what;
  }
  // Value requests keep their constants.
  EXPECT_EQ(Dump(FallbackNode(DataType::Number).get()), "NumberConstant(\"1\")");
  EXPECT_EQ(Dump(FallbackNode(DataType::AnyValue).get()), "NumberConstant(\"1\")");
  EXPECT_EQ(Dump(FallbackNode(DataType::Boolean).get()), "BooleanConstant(\"1\")");
  EXPECT_EQ(Dump(FallbackNode(DataType::String).get()), "StringConstant(\"1\")");
  // The statement-like requests Void, None and Attribute all get a NoOp. Streaming DataTypeCode
  // names the request that failed.
  for (const DataType statement : {DataType::Void, DataType::None, DataType::Attribute})
    EXPECT_EQ(Dump(FallbackNode(statement).get()), "NoOp(\"\")") << DataTypeCode(statement);
}

TEST(BreedNewGeneration, FillsEverySlotAndEmptiesTheSortedArray) {
  // Sizes 1 and 5 are odd, so the last slot can hold only one child of a crossover pair.
  for (int size : {1, 2, 5}) {
    EngineFixture fx;
    fx.env.populationSize = size;
    fx.env.minDepth = 2;
    fx.env.maxDepth = 4;
    fx.env.selectionStrategy = SelectionStrategy::Tournament;
    fx.env.tournamentSize = 2;
    fx.env.mutationRatePercent = 100;
    fx.Select({"+", "*"});
    fx.Make();
    std::vector<Individual> population = fx.InitialPopulation(size);
    std::vector<Individual> sorted(population.size());
    fx.mode = kBreedingMode;
    // Every individual gets the same fitness before sorting, so no difference in fitness decides
    // the order of sorted.
    for (Individual& individual : population) individual.fitness = 0.5;
    SortPopulation(fx.Ops(), population, sorted);
    const int before = fx.nextIdentifier;
    BreedNewGeneration(fx.random, fx.Ops(), Parents{sorted, 0.5 * size}, population, fx.nextIdentifier);
    for (const Individual& individual : population) {
      ASSERT_NE(individual.tree, nullptr);
      // An individual that fails IsValid is accepted only if its identifier was numbered before
      // this call.
      EXPECT_TRUE(IsValid(fx.Rules(), individual) || individual.identifier < before);
      EXPECT_EQ(individual.attributes.Count(), 1);
    }
    // Breeding takes every parent out of sorted. Each sorted entry ends without a tree and with
    // identifier -1.
    for (const Individual& individual : sorted) {
      EXPECT_EQ(individual.tree, nullptr);
      EXPECT_EQ(individual.identifier, -1);
    }
    // Crossover numbers its pair even when the last slot drops the second child.
    EXPECT_EQ((fx.nextIdentifier - before) % 2, 0);
    // The host must have been told the final slot count, and the last status shown must be the
    // cleanup of the old generation.
    EXPECT_EQ(fx.host.slotsFinal, size);
    EXPECT_EQ(fx.display.statuses.back(), "CLEANING OLD POPULATION");
  }
}

// A stop request ends breeding at once, among the attempts of one crossover too (deep
// trees may fail hundreds, each copying both parents), and leaves the old generation to
// the end of the run instead of freeing it node by node, which for a gigabyte of trees
// takes a second.
TEST(BreedNewGeneration, AStopRequestEndsItAtOnce) {
  EngineFixture fx;
  fx.env.selectionStrategy = SelectionStrategy::Tournament;
  fx.env.tournamentSize = 2;
  // With a mutation rate of 0, crossover breeds every slot, and the assert below also relies on
  // this for the first slot.
  fx.env.mutationRatePercent = 0;
  fx.Make();
  fx.mode = kBreedingMode;
  std::vector<Individual> population(static_cast<size_t>(fx.env.populationSize));
  std::vector<Individual> sorted(population.size());
  // Trees no check passes (an undeclared attribute), so every crossover attempt fails.
  for (Individual& individual : sorted) {
    individual.tree = Attr("Nobody");
    individual.fitness = 0.5;
  }
  ASSERT_LT(MersenneRandom(1).NextDouble(), 0.9);  // the first slot is bred by crossover
  fx.pump.stopAt = fx.pump.count + 2;              // heard at the second attempt
  BreedNewGeneration(fx.random, fx.Ops(), Parents{sorted, 0.5 * static_cast<double>(sorted.size())}, population,
                     fx.nextIdentifier);
  EXPECT_TRUE(fx.host.stopRequested);
  // Breeding stopped inside the first slot's crossover, so that slot never received a tree.
  EXPECT_EQ(population[0].tree, nullptr);
  // The parents keep their trees after a stop, and the cleanup status is never shown.
  for (const Individual& individual : sorted) EXPECT_NE(individual.tree, nullptr);
  for (const std::string& status : fx.display.statuses) EXPECT_NE(status, "CLEANING OLD POPULATION");
}

}  // namespace
}  // namespace kelvor
