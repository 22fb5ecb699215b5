/*
 * Checks NodeToFunctionalList. Leaves render as their bare text, unquoted and unescaped. Every
 * other node renders as a space, its stored text and its children in parentheses, separated by
 * commas, only as far as the first empty slot. Null renders empty, and a chain of 100000
 * assignments renders whole.
 */
#include "render/functional_list.h"

#include <gtest/gtest.h>

#include <string>

#include "render_test_trees.h"

namespace kelvor {
namespace {

using namespace kelvor::test;

TEST(FunctionalList, AdditionOfAttributeAndConstant) {
  auto tree = MakeNode(NodeCode::Add, "+", Attr("x"), Num("1"));
  EXPECT_EQ(NodeToFunctionalList(tree.get()), " +(x, 1)");
}

TEST(FunctionalList, LeavesAreTheirBareText) {
  for (int32_t code : {NodeCode::NumberConstant, NodeCode::BooleanConstant,
                       NodeCode::StringConstant, NodeCode::AttributeRef}) {
    auto leaf = MakeNode(code, "a b\"c");
    EXPECT_EQ(NodeToFunctionalList(leaf.get()), "a b\"c") << code;
  }
}

TEST(FunctionalList, EveryOtherNodeIsACallFormWithItsStoredText) {
  // If-Else with a NoOp (generator text empty) and a user call without arguments.
  auto tree = MakeNode(NodeCode::If, "If-Else",
                       MakeNode(NodeCode::Compare, ">", Attr("x"),
                                MakeNode(NodeCode::MathFunction, "sin", Num("2"))),
                       MakeNode(NodeCode::FunctionCall, "Tick"), MakeNode(NodeCode::NoOp, ""));
  // Each call form starts with a space, so nested calls follow a comma with two spaces, and the
  // NoOp with empty text shows as bare parentheses.
  EXPECT_EQ(NodeToFunctionalList(tree.get()), " If-Else( >(x,  sin(2)),  Tick(),  ())");
}

TEST(FunctionalList, OnlyLeadingChildrenAreListed) {
  auto tree = MakeNode(NodeCode::Add, "+", Attr("x"));
  tree->SetChild(3, Num("9"));
  EXPECT_EQ(NodeToFunctionalList(tree.get()), " +(x)");
}

TEST(FunctionalList, NullIsEmpty) { EXPECT_EQ(NodeToFunctionalList(nullptr), ""); }

TEST(FunctionalList, VeryLongStatementChain) {
  constexpr int kLength = 100000;
  auto chain = AssignChain(kLength);
  const std::string text = NodeToFunctionalList(chain.get());
  EXPECT_EQ(text.substr(0, 32), " Assign(x, 1,  Assign(x, 1,  Ass");
  // The innermost call, then every enclosing call closes.
  const std::string closing(static_cast<size_t>(kLength - 1), ')');
  EXPECT_EQ(text.substr(text.size() - closing.size() - 13), " Assign(x, 1)" + closing);
  // Each of the 100000 assignments writes the 15 characters of " Assign(x, 1, )", except the
  // innermost, whose " Assign(x, 1)" lacks the trailing ", "; hence the minus 2.
  EXPECT_EQ(text.size(), static_cast<size_t>(kLength) * std::string(" Assign(x, 1, )").size() - 2);
}

}  // namespace
}  // namespace kelvor
