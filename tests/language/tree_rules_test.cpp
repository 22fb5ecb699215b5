/*
 * Checks the tree rules against hand-built and compiled trees. ChildContext is compared slot by
 * slot with type codes turned into DataTypes by DataTypeOfCode. FindRpb and RpbContext locate an
 * RPB() call and the type its slot expects, moving past a call whose parent slot gives code 4.
 * AllCallsKnown and AllAttributesDeclared check names against a FunctionTable and a list. Every
 * walk visits a node's children only up to its first empty slot, and all four walks handle a chain
 * of 100001 assignments.
 */
#include "language/tree_rules.h"

#include <gtest/gtest.h>

#include "core/node_codes.h"
#include "language/compiled_program.h"
#include "support/recording_message_sink.h"

namespace kelvor {
namespace {

// Builds a childless node; it serves for every terminal and for the RPB() calls below.
ProgramNode::Ptr Leaf(int32_t code, std::string text) { return MakeNode(code, std::move(text)); }

TEST(TreeRules, ChildContextTable) {
  FunctionTable table;
  // Only f is registered, with a String return, so a FunctionCall of f expects code 2 in its
  // slots; the unregistered g gives 4, the same code that unknown node codes such as 10 and 99
  // give.
  table.AddFunction("f", DataType::String);
  struct Case {
    int32_t code;
    const char* text;
    int k;
    int expected;  // the code, as the table of slot contexts gives it
  };
  using namespace NodeCode;
  for (const Case& c : {Case{Add, "+", 0, 0}, {Modulo, "%", 1, 0}, {Compare, "=", 1, 0}, {NumberConstant, "", 0, 0},
                        {MathFunction, "sin", 0, 0}, {Not, "not", 0, 1}, {Or, "||", 1, 1}, {BooleanConstant, "", 0, 1},
                        {StringConstant, "", 0, 2}, {FunctionCall, "f", 3, 2}, {FunctionCall, "g", 0, 4},
                        {AttributeRef, "", 0, 6}, {Pop, "Pop", 1, 6}, {If, "If", 0, 1}, {If, "If", 2, 3},
                        {While, "While", 1, 3}, {DoUntil, "Do-Until", 0, 3}, {DoUntil, "Do-Until", 1, 1},
                        {Assign, ":=", 0, 6}, {Push, "Push", 1, 5}, {Replace, "Replace", 0, 6},
                        {Replace, "Replace", 1, 2}, {Replace, "Replace", 3, 0}, {Replace, "Replace", 4, 4},
                        {GetAt, "GetAt", 0, 6}, {GetAt, "GetAt", 2, 0}, {GetAt, "GetAt", 3, 3}, {NoOp, "", 0, 3},
                        {Negate, "-", 0, 4}, {RpbCall, "RPB", 0, 4}, {Map, "Map", 1, 4}, {Value, "Value", 0, 4},
                        {Declare, "Declare", 0, 4}, {10, "", 0, 4}, {99, "", 0, 4}}) {
    // The failure message names the node code and the slot, since the cases carry no names.
    EXPECT_EQ(ChildContext(c.code, c.text, c.k, table), DataTypeOfCode(c.expected)) << c.code << " slot " << c.k;
  }
}

TEST(TreeRules, FindRpbAndItsContext) {
  FunctionTable table;
  RecordingMessageSink messages;
  CompiledProgram program;
  // There are two RPB() calls: a statement chained in the then-block and the value assigned in the
  // else-block.
  ASSERT_TRUE(program.Compile("If (&x > 2) { &y := 1; RPB(); } Else { &y := RPB(); }", messages));
  const ProgramNode* rpb = FindRpb(program.Tree());
  ASSERT_NE(rpb, nullptr);
  // The first RPB() is chained after the assignment inside the then-block: slot 2 of
  // an Assign expects the attribute's own type.
  EXPECT_EQ(RpbContext(program.Tree(), table), DataType::AnyValue);

  // Compiling again into the same program replaces its tree; a While's condition slot expects a
  // truth.
  ASSERT_TRUE(program.Compile("While (RPB()) { &x := 1; }", messages));
  EXPECT_EQ(RpbContext(program.Tree(), table), DataType::Boolean);
  ASSERT_TRUE(program.Compile("RPB()", messages));
  EXPECT_EQ(RpbContext(program.Tree(), table), DataType::Void);  // the whole program: a statement
  ASSERT_TRUE(program.Compile("&x := 1;", messages));
  // Without any RPB() call there is no node to find and no context.
  EXPECT_EQ(FindRpb(program.Tree()), nullptr);
  EXPECT_EQ(RpbContext(program.Tree(), table), DataType::None);
}

TEST(TreeRules, ANegatedRpbGivesNoContextAndTheSearchGoesOn) {
  FunctionTable table;
  // Add(Negate(RPB), Not(RPB)): the first RPB's parent says 4, so the second decides.
  auto tree = MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::Negate, "-", Leaf(NodeCode::RpbCall, "RPB")),
                       MakeNode(NodeCode::Not, "not", Leaf(NodeCode::RpbCall, "RPB")));
  EXPECT_EQ(RpbContext(tree.get(), table), DataType::Boolean);
}

TEST(TreeRules, RulesStopAtTheFirstEmptySlot) {
  FunctionTable table;
  auto tree = MakeNode(NodeCode::Add, "+");
  tree->SetChild(1, Leaf(NodeCode::FunctionCall, "unknown"));
  tree->GetChild(1)->AppendChild(Leaf(NodeCode::RpbCall, "RPB"));
  // With slot 0 empty the walk never reaches slot 1, so neither the unknown call nor the RPB()
  // under it is seen.
  EXPECT_TRUE(AllCallsKnown(tree.get(), table));
  EXPECT_EQ(FindRpb(tree.get()), nullptr);
  // Filling slot 0 exposes slot 1: the unregistered call now fails the check, and its RPB()
  // argument is found.
  tree->SetChild(0, Leaf(NodeCode::AttributeRef, "a"));
  EXPECT_FALSE(AllCallsKnown(tree.get(), table));
  EXPECT_EQ(FindRpb(tree.get()), tree->GetChild(1)->GetChild(0));
  EXPECT_EQ(RpbContext(tree.get(), table), DataType::None);  // a FunctionCall's slots follow its return type
  table.AddFunction("unknown", DataType::Boolean);
  EXPECT_TRUE(AllCallsKnown(tree.get(), table));
  EXPECT_EQ(RpbContext(tree.get(), table), DataType::Boolean);
  EXPECT_FALSE(AllAttributesDeclared(tree.get(), {"b"}));
  EXPECT_TRUE(AllAttributesDeclared(tree.get(), {"b", "a"}));
  // Attribute names must match in case: a list holding only A does not declare a.
  EXPECT_FALSE(AllAttributesDeclared(tree.get(), {"A"}));
}

TEST(TreeRules, DeepChainsAreWalkedWithoutRecursion) {
  constexpr int kLength = 100000;
  auto root = MakeNode(NodeCode::Assign, "Assign", Leaf(NodeCode::AttributeRef, "x"), Leaf(NodeCode::NumberConstant, "1"));
  ProgramNode* last = root.get();
  for (int i = 1; i < kLength; ++i) {
    auto next = MakeNode(NodeCode::Assign, "Assign", Leaf(NodeCode::AttributeRef, "x"), Leaf(NodeCode::NumberConstant, "1"));
    ProgramNode* raw = next.get();
    last->SetChild(2, std::move(next));
    last = raw;
  }
  last->SetChild(2, MakeNode(NodeCode::Assign, "Assign", Leaf(NodeCode::AttributeRef, "x"), Leaf(NodeCode::RpbCall, "RPB")));
  FunctionTable table;
  EXPECT_NE(FindRpb(root.get()), nullptr);
  EXPECT_EQ(RpbContext(root.get(), table), DataType::AnyValue);
  EXPECT_TRUE(AllCallsKnown(root.get(), table));
  EXPECT_TRUE(AllAttributesDeclared(root.get(), {"x"}));
}

}  // namespace
}  // namespace kelvor
