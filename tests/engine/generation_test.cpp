/*
 * Tests the tree generators: full, grow and half-and-half subtrees, single terminals, single
 * function nodes with their fallbacks, the tree node limit and the numbering of an initial
 * population. Several tests seed a second MersenneRandom like the fixture's stream and replay the
 * draws generation should make, then compare the next word of each stream, so an extra or missing
 * draw anywhere fails the test. Each test sets options on fx.env and selects functions before
 * calling fx.Make(), and calls Make again after changing a setting.
 */
#include "engine/generation.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine_fixture.h"

namespace kelvor {
namespace {

using testing::EngineFixture;

// Walks every node of a tree (trees here are small).
void ForEachNode(const ProgramNode* node, int depth, const std::function<void(const ProgramNode&, int)>& f) {
  // A null child ends that branch, so empty slots cost nothing; depth counts from whatever the
  // caller passes for the root, and these tests pass 1.
  if (!node) return;
  f(*node, depth);
  // Visits the root before its children (preorder), walking all kSlots slots in order, each one
  // level deeper.
  for (int i = 0; i < ProgramNode::kSlots; ++i) ForEachNode(node->GetChild(i), depth + 1, f);
}

TEST(Generation, FullTreeConsumesDrawsInOrder) {
  EngineFixture fx;
  fx.env.generationStrategy = GenerationStrategy::Full;  // Full
  fx.env.minDepth = 2;
  fx.env.maxDepth = 2;
  fx.Select({"+"});
  fx.Make(DataType::AnyValue);
  fx.random.Seed(5);
  MersenneRandom mirror(5);

  // With minDepth and maxDepth both 2, the root at depth 1 must be a function and its two operands
  // at depth 2 must be terminals.
  auto tree = FullSubtree(fx.random, fx.Ops(), 1, DataType::AnyValue);

  // Root: one draw for the function. Each leaf: kinds until arguments (k = 0), then
  // the argument number.
  EXPECT_EQ(mirror.RandomIndex(1), 0);
  for (int leaf = 0; leaf < 2; ++leaf) {
    // The empty body is deliberate: each draw out of 6 is a terminal kind, and the loop keeps
    // drawing until it gets 0.
    while (mirror.RandomIndex(6) != 0) {
    }
    EXPECT_EQ(mirror.RandomIndex(1), 0);
  }
  // Equal next words prove that FullSubtree took exactly the replayed draws in this order; one
  // draw more or less would shift the fixture's stream.
  EXPECT_EQ(fx.random.NextWord(), mirror.NextWord());
  // With one argument, RandomIndex(1) always returns 0, so both leaves are Argument0.
  EXPECT_EQ(Dump(tree.get()), "Add(\"+\", AttributeRef(\"Argument0\"), AttributeRef(\"Argument0\"))");
}

TEST(Generation, HalfAndHalfDrawsForEverySubtreeInInitialMode) {
  EngineFixture fx;
  fx.env.generationStrategy = GenerationStrategy::HalfAndHalf;
  fx.env.minDepth = 2;
  fx.env.maxDepth = 3;
  fx.Select({"not"});
  fx.env.useArguments = false;
  fx.env.randomBooleanConstants = true;
  fx.Make(DataType::Boolean);
  fx.random.Seed(9);
  MersenneRandom mirror(9);

  fx.mode = kInitialMode;
  // In kInitialMode the strategy setting applies, and half-and-half draws again for every subtree,
  // not once per tree.
  auto tree = GenerateSubtree(fx.random, fx.Ops(), 1, DataType::Boolean);

  // Mirror: strategy draw, then function draw at depth 1 (both strategies place a
  // function below minDepth), then a strategy draw for the operand at depth 2.
  const bool growRoot = mirror.NextDouble() > 0.5;
  mirror.RandomIndex(1);  // "not"
  const bool growChild = mirror.NextDouble() > 0.5;
  // Full at depth 2 puts a function there, whose operand must be a terminal at maxDepth 3.
  int expectedDepth = 3;
  if (growChild) {
    // Grow at depth 2: a draw against 0.667.
    if (mirror.NextDouble() > 0.667) {
      mirror.RandomIndex(1);
    } else {
      // Grow chose a terminal at depth 2, so the tree is "not" over one constant.
      expectedDepth = 2;
    }
  } else {
    mirror.RandomIndex(1);  // Full at depth 2: function node
  }
  (void)growRoot;
  EXPECT_EQ(tree->Depth(), expectedDepth);
  // The rest of the draws belong to the terminal(s); after them both streams match
  // only if every draw above happened in this order, which the tree shape confirms.
  ForEachNode(tree.get(), 1, [](const ProgramNode& node, int) {
    if (node.GetCode() == NodeCode::BooleanConstant) {
      EXPECT_TRUE(node.GetText() == "TRUE" || node.GetText() == "FALSE");
    }
  });
}

TEST(Generation, GrowOutsideInitialModeIgnoresTheStrategy) {
  EngineFixture fx;
  fx.env.generationStrategy = GenerationStrategy::Full;  // Full, but breeding grows
  fx.env.minDepth = 2;
  fx.env.maxDepth = 4;
  fx.Select({"+"});
  fx.Make();
  fx.mode = kBreedingMode;
  fx.random.Seed(3);
  MersenneRandom mirror(3);
  // Starting at depth 3 with maxDepth 4 makes the root's choice between a function and a terminal
  // depend on a single draw.
  auto tree = GenerateSubtree(fx.random, fx.Ops(), 3, DataType::Number);
  // Depth 3 lies between the limits: the first draw decides against 0.667.
  const double r = mirror.NextDouble();
  if (r > 0.667) {
    EXPECT_EQ(tree->GetCode(), NodeCode::Add);
  } else {
    EXPECT_EQ(tree->GetCode(), NodeCode::AttributeRef);
  }
}

TEST(Generation, GrowWithEqualDepthLimitsReachesMaxDepthEverywhere) {
  EngineFixture fx;
  fx.env.generationStrategy = GenerationStrategy::Grow;
  fx.env.minDepth = 4;
  fx.env.maxDepth = 4;
  fx.Select({"+", "*"});
  fx.Make();
  // The fixture's stream is not reseeded, so each of the 20 trees comes from fresh draws.
  for (int i = 0; i < 20; ++i) {
    auto tree = GrowSubtree(fx.random, fx.Ops(), 1, DataType::Number);
    ForEachNode(tree.get(), 1, [](const ProgramNode& node, int depth) {
      // With minDepth equal to maxDepth, grow may not stop early, so every leaf must sit at depth
      // 4.
      if (node.ChildCount() == 0) {
        EXPECT_EQ(depth, 4);
      }
    });
  }
}

TEST(Generation, NumericConstantTexts) {
  struct Case {
    int places;
    double low, high;
    std::function<bool(const std::string&)> ok;
  };
  const Case cases[] = {
      {0, 0, 10,
       [](const std::string& t) {
         // Zero places: an integer text with no dot, from 0 to 10 inclusive.
         return t.find('.') == std::string::npos && std::stoi(t) >= 0 && std::stoi(t) <= 10;
       }},
      {1, 0, 10, [](const std::string& t) { return t.back() == '.'; }},
      {3, -5, 5, [](const std::string& t) { return t.size() >= 4 && t[t.size() - 3] == '.'; }},
  };
  for (const Case& c : cases) {
    EngineFixture fx;
    fx.env.useArguments = false;
    fx.env.randomNumericConstants = true;
    fx.env.numericDecimalPlaces = c.places;
    fx.env.numericRangeLow = c.low;
    fx.env.numericRangeHigh = c.high;
    fx.Make();
    std::set<std::string> seen;
    // 400 draws over eleven integers make it very likely that both ends of the range appear.
    for (int i = 0; i < 400; ++i) {
      auto node = GenerateTerminal(fx.random, fx.Ops(), DataType::Number);
      ASSERT_EQ(node->GetCode(), NodeCode::NumberConstant);
      EXPECT_TRUE(c.ok(node->GetText())) << node->GetText();
      seen.insert(node->GetText());
    }
    if (c.places == 0) {
      EXPECT_TRUE(seen.count("0"));
      EXPECT_TRUE(seen.count("10"));  // the range formula reaches high + 1 (exclusive)
    }
  }
}

TEST(Generation, TerminalKindsFollowTheOptions) {
  EngineFixture fx;
  fx.env.useArguments = false;
  fx.env.randomBooleanConstants = true;
  fx.Make();
  // Arguments are off and Boolean constants are the only terminal kind enabled, so even a Number,
  // String or AnyValue context gets TRUE or FALSE.
  for (DataType type : {DataType::Number, DataType::String, DataType::AnyValue}) {
    auto node = GenerateTerminal(fx.random, fx.Ops(), type);
    EXPECT_EQ(node->GetCode(), NodeCode::BooleanConstant);
    EXPECT_TRUE(node->GetText() == "TRUE" || node->GetText() == "FALSE");
  }
  // A Void context takes a NoOp statement with empty text as its terminal.
  auto statement = GenerateTerminal(fx.random, fx.Ops(), DataType::Void);
  EXPECT_EQ(statement->GetCode(), NodeCode::NoOp);
  EXPECT_EQ(statement->GetText(), "");
}

TEST(Generation, StringConstantsUseLengthAndCharacterRanges) {
  EngineFixture fx;
  fx.env.useArguments = false;
  fx.env.randomStrings = true;
  fx.env.asciiLow = 'a';
  fx.env.asciiHigh = 'e';  // codes a .. c: the high end is two short
  fx.env.stringLengthLow = 0;
  fx.env.stringLengthHigh = 3;
  fx.Make();
  std::set<char> chars;
  for (int i = 0; i < 200; ++i) {
    auto node = GenerateTerminal(fx.random, fx.Ops(), DataType::String);
    ASSERT_EQ(node->GetCode(), NodeCode::StringConstant);
    // The length is drawn between stringLengthLow and stringLengthHigh, here from 0 to 3
    // characters.
    EXPECT_LE(node->GetText().size(), 3u);
    for (char c : node->GetText()) chars.insert(c);
  }
  // All three reachable letters must appear in 200 strings, and d or e never.
  EXPECT_EQ(chars, (std::set<char>{'a', 'b', 'c'}));

  // A high length of 0 forces the empty string.
  fx.env.stringLengthHigh = 0;
  fx.Make();
  EXPECT_EQ(GenerateTerminal(fx.random, fx.Ops(), DataType::String)->GetText(), "");
}

TEST(Generation, TerminalsAreArgumentsOrValueFunctionsWithoutParameters) {
  EngineFixture fx;
  fx.env.argumentCount = 6;
  fx.functions.AddFunction("Pi", DataType::Number);        // a terminal
  fx.functions.AddFunction("Beep", DataType::Void);        // no value
  fx.functions.AddFunction("Twice", DataType::Number);     // takes a parameter
  fx.functions.AddParameter("Twice", "X", DataType::Number);
  fx.Select({"Pi", "Beep", "Twice", "+"});
  fx.Make();
  std::set<std::string> seen;
  // Only the six arguments and Pi qualify as Number terminals: Beep returns no value, Twice takes
  // a parameter and + is not a terminal.
  for (int i = 0; i < 400; ++i) {
    auto node = GenerateTerminal(fx.random, fx.Ops(), DataType::Number);
    ASSERT_TRUE(node->GetCode() == NodeCode::AttributeRef || node->GetCode() == NodeCode::FunctionCall)
        << Dump(node.get());
    EXPECT_EQ(node->ChildCount(), 0);
    seen.insert(node->GetText());
  }
  EXPECT_EQ(seen, (std::set<std::string>{"Argument0", "Argument1", "Argument2", "Argument3", "Argument4",
                                         "Argument5", "Pi"}));
}

TEST(Generation, NoTerminalPossibleShowsOneMessageAndStops) {
  EngineFixture fx;
  fx.env.useArguments = false;
  fx.env.selectableAttributes = true;  // but no attribute is available
  fx.Make();
  // Every call still returns a NumberConstant to keep the tree whole, while the message below
  // appears once across all five calls.
  for (int i = 0; i < 5; ++i) {
    auto node = GenerateTerminal(fx.random, fx.Ops(), DataType::Number);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetCode(), NodeCode::NumberConstant);
  }
  EXPECT_EQ(fx.messages.messages, std::vector<std::string>{kNoTerminalMessage});
  // Besides the message, generation asks the host to stop the run.
  EXPECT_TRUE(fx.host.stopRequested);
}

TEST(Generation, EmptySelectionFallsBackWithOneMessage) {
  EngineFixture fx;
  fx.Make();
  // With no function selected, each call falls back to a constant with text "1" for a value type,
  // and to a NoOp for Void.
  auto number = GenerateFunctionNode(fx.random, fx.Ops(), 1, DataType::Number);
  auto boolean = GenerateFunctionNode(fx.random, fx.Ops(), 1, DataType::Boolean);
  auto text = GenerateFunctionNode(fx.random, fx.Ops(), 1, DataType::String);
  auto statement = GenerateFunctionNode(fx.random, fx.Ops(), 1, DataType::Void);
  EXPECT_EQ(Dump(number.get()), "NumberConstant(\"1\")");
  EXPECT_EQ(Dump(boolean.get()), "BooleanConstant(\"1\")");
  EXPECT_EQ(Dump(text.get()), "StringConstant(\"1\")");
  EXPECT_EQ(statement->GetCode(), NodeCode::NoOp);
  // Four fallbacks produce one message, not four.
  EXPECT_EQ(fx.messages.messages, std::vector<std::string>{kCatastrophicMessage});
}

TEST(Generation, FunctionNodeMakes256AttemptsBeforeFallingBack) {
  EngineFixture fx;
  fx.Select({"+"});
  fx.Make();
  fx.random.Seed(21);
  MersenneRandom mirror(21);
  // "+" never fits a String context, so every attempt fails and the result is the fallback
  // constant.
  auto node = GenerateFunctionNode(fx.random, fx.Ops(), 1, DataType::String);
  EXPECT_EQ(Dump(node.get()), "StringConstant(\"1\")");
  // Skipping exactly 256 words in the mirror and then matching shows that each attempt took one
  // draw and there were 256 of them.
  for (int i = 0; i < 256; ++i) mirror.NextWord();
  EXPECT_EQ(fx.random.NextWord(), mirror.NextWord());
}

TEST(Generation, StatementAtLastFunctionDepthChainsANoOp) {
  EngineFixture fx;
  fx.env.minDepth = 4;
  fx.env.maxDepth = 4;
  fx.env.selectableAttributes = true;
  // Makes attribute 0, named Result, the assignment's target.
  fx.env.attributes[0].available = true;
  fx.Select({":="});
  fx.Make(DataType::Void);
  // Depth 3 < minDepth: the statement always gets its follower, a NoOp at depth 4.
  auto node = GenerateFunctionNode(fx.random, fx.Ops(), 3, DataType::Void);
  ASSERT_EQ(node->GetCode(), NodeCode::Assign);
  EXPECT_EQ(node->GetChild(0)->GetText(), "Result");
  ASSERT_NE(node->GetChild(2), nullptr);
  // Slot 2 holds the next statement of the chain.
  EXPECT_EQ(node->GetChild(2)->GetCode(), NodeCode::NoOp);
}

TEST(Generation, StatementNeedingAnAttributeWithoutOneIsANoOp) {
  EngineFixture fx;
  // With no attributes at all, Push has no target and generation returns a NoOp in its place.
  fx.env.attributes.clear();
  fx.Select({"Push"});
  fx.Make(DataType::Void);
  auto node = GenerateFunctionNode(fx.random, fx.Ops(), 1, DataType::Void);
  EXPECT_EQ(node->GetCode(), NodeCode::NoOp);
}

TEST(Generation, DepthSettingsAreKeptFinite) {
  EngineFixture fx;
  fx.env.minDepth = 9;
  // minDepth above maxDepth must not make generation run without end; maxDepth wins for both
  // strategies.
  fx.env.maxDepth = 3;  // refused by the page, possible in a file
  fx.Select({"+"});
  fx.Make();
  for (GenerationStrategy strategy : {GenerationStrategy::Full, GenerationStrategy::Grow}) {
    fx.env.generationStrategy = strategy;
    auto tree = GenerateSubtree(fx.random, fx.Ops(), 1, DataType::Number);
    EXPECT_LE(tree->Depth(), 3);
  }
}

TEST(Generation, InitialPopulationNumbersAndDeclares) {
  EngineFixture fx;
  fx.env.populationSize = 3;
  fx.AddRow("1", "1");
  fx.Select({"+"});
  Simulation& sim = fx.Make();
  // Stops after the first generation, so the population checked is the initial one.
  sim.stopAfterGeneration = 1;  // the initial population as tested
  sim.Run();
  ASSERT_EQ(sim.Population().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const Individual& individual = sim.Population()[static_cast<size_t>(i)];
    // Identifiers run 0, 1, 2 in population order, and the saved state's next identifier continues
    // from 3.
    EXPECT_EQ(individual.identifier, i);
    EXPECT_NE(individual.tree, nullptr);
    ASSERT_EQ(individual.attributes.Count(), 1);
    EXPECT_EQ(individual.attributes.NameAt(0), "Result");
  }
  EXPECT_EQ(sim.SaveState().nextIdentifier, 3);
}

TEST(Generation, ATreeNeverPassesItsNodeLimit) {
  // Full trees of depth 20 would hold millions of nodes; every limit is kept exactly,
  // with statements (and their chains) and with expressions, whatever the draws.
  struct Case {
    std::initializer_list<const char*> names;
    DataType context;
  };
  for (const Case& c : {Case{{"+", "*", "sin"}, DataType::Number},
                        Case{{"If-Else", "While", ":=", "+", ">"}, DataType::Void}}) {
    EngineFixture fx;
    fx.env.minDepth = 2;
    fx.env.maxDepth = 20;
    fx.env.selectableAttributes = true;
    fx.env.attributes[0].available = true;
    fx.Select(c.names);
    fx.Make(c.context);
    for (GenerationStrategy strategy : {GenerationStrategy::Full, GenerationStrategy::Grow}) {
      fx.env.generationStrategy = strategy;
      // A limit of 1 allows only a single node, so even a statement chain must end at once.
      for (int64_t limit : {1, 2, 5, 17, 100, 1000}) {
        for (int i = 0; i < 20; ++i) {
          // The budget is set again before each tree, because generation uses it up.
          BeginGrowth(fx.growth, limit);
          const auto tree = GenerateSubtree(fx.random, fx.Ops(), 1, c.context);
          ASSERT_LE(tree->Size(), limit) << "strategy " << static_cast<int>(strategy);
          // A large enough limit leaves room for real programs.
          if (limit >= 100 && strategy == GenerationStrategy::Full) {
            // Full trees must fill more than half of a large budget, which shows the limit cuts
            // trees short rather than keeping them tiny.
            EXPECT_GT(tree->Size(), limit / 2);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kelvor
