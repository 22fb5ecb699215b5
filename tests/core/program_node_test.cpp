#include "core/program_node.h"

#include <gtest/gtest.h>

#include "core/builtins.h"

namespace kelvor {
namespace {

TEST(ProgramNode, LoneNodeHasDepthAndSizeOne) {
  ProgramNode node(NodeCode::NumberConstant, "3");
  EXPECT_EQ(node.Depth(), 1);
  EXPECT_EQ(node.Size(), 1);
  EXPECT_EQ(node.ChildCount(), 0);
}

TEST(ProgramNode, GapBeforeAFilledSlot) {
  // Slot 0 empty, slot 3 filled: ChildCount stops at the gap, the rest sees slot 3.
  ProgramNode node(NodeCode::If, "If");
  node.SetChild(3, MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::NumberConstant, "1"),
                            MakeNode(NodeCode::NumberConstant, "2")));
  EXPECT_EQ(node.ChildCount(), 0);
  EXPECT_EQ(node.Depth(), 3);
  EXPECT_EQ(node.Size(), 4);
  node.AppendChild(MakeNode(NodeCode::BooleanConstant, "1"));
  EXPECT_NE(node.GetChild(0), nullptr);
  EXPECT_EQ(node.ChildCount(), 1);

  auto copy = node.Copy();
  EXPECT_EQ(Dump(copy.get()), Dump(&node));
  EXPECT_EQ(copy->GetChild(1), nullptr);
  EXPECT_NE(copy->GetChild(3), node.GetChild(3));  // shares nothing
  EXPECT_EQ(Dump(copy.get()), "If(\"If\", BooleanConstant(\"1\"), _, _, Add(\"+\", NumberConstant(\"1\"), NumberConstant(\"2\")))");
}

TEST(ProgramNode, TakeChildMovesOwnership) {
  auto tree = MakeNode(NodeCode::Negate, "-", MakeNode(NodeCode::NumberConstant, "5"));
  auto taken = tree->TakeChild(0);
  EXPECT_EQ(tree->GetChild(0), nullptr);
  EXPECT_EQ(taken->GetText(), "5");
  std::swap(tree->Slot(0), taken);  // swapping subtrees, as crossover does
  EXPECT_EQ(tree->GetChild(0)->GetText(), "5");
  EXPECT_EQ(taken, nullptr);
}

TEST(ProgramNode, VeryDeepChainIsHandledWithoutRecursion) {
  // A chain as deep as a program with two hundred thousand statements: depth, size, copy and
  // destruction must not exhaust the stack.
  auto root = std::make_unique<ProgramNode>(NodeCode::NoOp, "");
  ProgramNode* last = root.get();
  for (int i = 1; i < 200'000; ++i) {
    last->SetChild(2, std::make_unique<ProgramNode>(NodeCode::NoOp, ""));
    last = last->GetChild(2);
  }
  EXPECT_EQ(root->Depth(), 200'000);
  EXPECT_EQ(root->Size(), 200'000);
  auto copy = root->Copy();
  EXPECT_EQ(copy->Size(), 200'000);
}

TEST(Builtins, ThirtyTwoNamesExactAndCaseSensitive) {
  EXPECT_EQ(kBuiltinNames.size(), 32u);
  EXPECT_TRUE(IsBuiltinName("If-Else"));
  EXPECT_TRUE(IsBuiltinName("||"));
  EXPECT_FALSE(IsBuiltinName("if"));
  EXPECT_FALSE(IsBuiltinName("<>"));
  EXPECT_FALSE(IsBuiltinName("GetAt"));
}

TEST(Builtins, TheTableGivesEveryList) {
  // The names in their fixed order, and the page's thirty items in the same order.
  EXPECT_EQ(kBuiltinNames.front(), "Map");
  EXPECT_EQ(kBuiltinNames[8], "Declare");
  EXPECT_EQ(kBuiltinNames.back(), "=");
  ASSERT_EQ(kSelectableBuiltinItems.size(), 30u);
  EXPECT_EQ(kSelectableBuiltinItems.front(), "Statement If");
  EXPECT_EQ(kSelectableBuiltinItems[7], "Statement :=");
  EXPECT_EQ(kSelectableBuiltinItems[8], "Function +");
  EXPECT_EQ(kSelectableBuiltinItems.back(), "B-Function =");
  for (const BuiltinInfo& row : kBuiltins) {
    EXPECT_EQ(FindBuiltin(row.name), &row) << row.name;  // each name once
    if (row.item.empty()) continue;
    // An item is its group and the name; statements chain, functions do not.
    const std::string_view group = row.item.substr(0, row.item.find(' '));
    EXPECT_EQ(BuiltinNameOfItem(row.item), row.name);
    EXPECT_EQ(group == "Statement", row.chains) << row.name;
    EXPECT_TRUE(group == "Statement" || group == "Function" || group == "B-Function") << row.item;
    EXPECT_EQ(group == "Function", row.returnType == DataType::Number) << row.name;
    EXPECT_GT(row.operandCount, 0) << row.name;
  }
  EXPECT_EQ(FindOfferedBuiltin("Map"), nullptr);
  EXPECT_NE(FindBuiltin("GetAt"), nullptr);
  EXPECT_EQ(FindBuiltin("GetAt")->returnType, DataType::Void);
}

TEST(DataTypes, NamesAndCodes) {
  EXPECT_EQ(DataTypeFromName("Number"), DataType::Number);
  EXPECT_EQ(DataTypeFromName("Void"), DataType::Void);
  EXPECT_EQ(DataTypeFromName("number"), DataType::None);
  EXPECT_EQ(DataTypeName(DataType::String), "String");
  EXPECT_EQ(DataTypeName(DataType::AnyValue), "");
  // What files hold: the codes, any value kept.
  EXPECT_EQ(DataTypeCode(DataType::Attribute), 6);
  EXPECT_EQ(DataTypeCode(DataTypeOfCode(0xFFFF)), 0xFFFF);
  EXPECT_EQ(NodeCodeName(NodeCode::Assign), "Assign");
  EXPECT_EQ(NodeCodeName(10), "");
}

}  // namespace
}  // namespace kelvor
