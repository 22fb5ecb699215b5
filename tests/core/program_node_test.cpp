#include "core/program_node.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/builtins.h"
#include "core/node_text.h"
#include "core/tree_walk.h"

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

TEST(ProgramNode, WideSlotsBehaveLikeTheFirstFour) {
  // Slots past the fourth live in a block of their own: gaps, copies, swaps and freeing
  // must not see the difference.
  ProgramNode call(NodeCode::FunctionCall, "f");
  EXPECT_EQ(call.TakeChild(7), nullptr);  // an unused wide slot
  EXPECT_EQ(call.SlotEnd(), 0);
  for (int k = 0; k < 6; ++k) call.AppendChild(MakeNode(NodeCode::NumberConstant, std::to_string(k)));
  call.SetChild(9, MakeNode(NodeCode::Negate, "-", MakeNode(NodeCode::NumberConstant, "9")));
  EXPECT_EQ(call.ChildCount(), 6);
  EXPECT_EQ(call.SlotEnd(), 10);
  EXPECT_EQ(call.Size(), 9);
  EXPECT_EQ(call.Depth(), 3);
  auto copy = call.Copy();
  EXPECT_EQ(Dump(copy.get()), Dump(&call));
  EXPECT_EQ(Dump(copy.get()),
            "FunctionCall(\"f\", NumberConstant(\"0\"), NumberConstant(\"1\"), NumberConstant(\"2\"), "
            "NumberConstant(\"3\"), NumberConstant(\"4\"), NumberConstant(\"5\"), _, _, _, "
            "Negate(\"-\", NumberConstant(\"9\")))");
  std::swap(copy->Slot(1), copy->Slot(9));
  EXPECT_EQ(copy->GetChild(1)->GetCode(), NodeCode::Negate);
  EXPECT_EQ(copy->GetChild(9)->GetText(), "1");
  copy->SetChild(9, nullptr);
  copy->SetChild(5, nullptr);
  EXPECT_EQ(copy->SlotEnd(), 5);
  EXPECT_EQ(call.TakeChild(9)->Size(), 2);
  EXPECT_EQ(call.SlotEnd(), 6);

  // A long chain through the last wide slot is freed without recursion.
  auto root = std::make_unique<ProgramNode>(NodeCode::NoOp, "");
  ProgramNode* last = root.get();
  for (int i = 1; i < 100'000; ++i) {
    last->SetChild(9, std::make_unique<ProgramNode>(NodeCode::NoOp, ""));
    last = last->GetChild(9);
  }
  EXPECT_EQ(root->Copy()->Depth(), 100'000);
}

TEST(ProgramNode, TextsAreSharedWhenShortAndOwnedWhenLong) {
  const std::string longText(kMaxInternedTextLength + 1, 'x');
  ProgramNode a(NodeCode::AttributeRef, "&x");
  ProgramNode b(NodeCode::AttributeRef, std::string("&") + "x");
  EXPECT_EQ(&a.GetText(), &b.GetText());
  ProgramNode c(NodeCode::StringConstant, longText);
  EXPECT_EQ(c.GetText(), longText);
  EXPECT_NE(&c.GetText(), &ProgramNode(NodeCode::StringConstant, longText).GetText());
  auto copy = c.Copy();
  EXPECT_EQ(copy->GetText(), longText);
  EXPECT_NE(&copy->GetText(), &c.GetText());  // each node frees its own

  // Setting a text from a view of the node's own text.
  c.SetText(std::string_view(c.GetText()).substr(1));
  EXPECT_EQ(c.GetText(), longText.substr(1));
  c.SetText(std::string_view(c.GetText()).substr(0, 3));
  EXPECT_EQ(c.GetText(), "xxx");
  EXPECT_EQ(&c.GetText(), &ProgramNode(NodeCode::StringConstant, "xxx").GetText());
  EXPECT_EQ(ProgramNode().GetText(), "");

  // Another thread finds the same shared text.
  const std::string* there = nullptr;
  std::thread([&there] { there = &ProgramNode(NodeCode::AttributeRef, "&x").GetText(); }).join();
  EXPECT_EQ(there, &a.GetText());
}

TEST(ProgramNode, TheSharedTextsAreBounded) {
  // Random constants and strings can make new texts without end: once the store is full,
  // nodes keep texts of their own and stay correct.
  size_t made = 0;
  std::string text = "t";
  while (InternNodeText(text)) {
    text.resize(1);
    text.append(std::to_string(++made));
  }
  EXPECT_LE(InternedNodeTexts(), kMaxInternedTexts);
  EXPECT_GT(made, kMaxInternedTexts / 2);
  ProgramNode late(NodeCode::NumberConstant, "0.123456");
  EXPECT_EQ(late.GetText(), "0.123456");
  EXPECT_EQ(late.Copy()->GetText(), "0.123456");
  ProgramNode known(NodeCode::NumberConstant, "t1");  // interned before: still shared
  EXPECT_EQ(&known.GetText(), InternNodeText("t1"));
}

// ---- Trees copied into one block ----

// A tree with what a block must free itself: an owned text and wide slots (with a gap).
ProgramNode::Ptr MixedTree() {
  auto call = MakeNode(NodeCode::FunctionCall, "f", MakeNode(NodeCode::NumberConstant, "1"),
                       MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::NumberConstant, "2"),
                                MakeNode(NodeCode::StringConstant, std::string(kMaxInternedTextLength + 5, 's'))));
  call->SetChild(7, MakeNode(NodeCode::Negate, "-", MakeNode(NodeCode::NumberConstant, "7")));
  return MakeNode(NodeCode::Assign, ":=", MakeNode(NodeCode::AttributeRef, "x"), std::move(call),
                  MakeNode(NodeCode::NoOp, ""));
}

// Every node's Size against a walk from it, and the addresses of the tree's nodes.
std::set<const ProgramNode*> CheckSizes(const ProgramNode* tree) {
  std::set<const ProgramNode*> nodes;
  WalkTree(tree, [&nodes](const ProgramNode* node, int) {
    int walked = 0;
    WalkTree(node, [&walked](const ProgramNode*, int) { ++walked; });
    EXPECT_EQ(node->Size(), walked) << Dump(node);
    nodes.insert(node);
  });
  return nodes;
}

TEST(TreeBlock, CopiesOfCopiesAndOfSubtreesShareNothing) {
  const auto tree = MixedTree();
  const auto first = tree->Copy();         // from nodes made alone
  const auto second = first->Copy();       // from a block, as one run
  const auto inner = first->GetChild(1)->Copy();  // a run from inside a block
  for (const auto* copy : {&first, &second}) EXPECT_EQ(Dump(copy->get()), Dump(tree.get()));
  EXPECT_EQ(Dump(inner.get()), Dump(tree->GetChild(1)));
  const auto a = CheckSizes(first.get());
  const auto b = CheckSizes(second.get());
  const auto c = CheckSizes(inner.get());
  std::set<const ProgramNode*> all = a;
  all.insert(b.begin(), b.end());
  all.insert(c.begin(), c.end());
  EXPECT_EQ(all.size(), a.size() + b.size() + c.size());
  const auto* longText = &tree->GetChild(1)->GetChild(1)->GetChild(1)->GetText();
  EXPECT_NE(&second->GetChild(1)->GetChild(1)->GetChild(1)->GetText(), longText);
  EXPECT_NE(&inner->GetChild(1)->GetChild(1)->GetText(), longText);
  EXPECT_EQ(inner->GetChild(7)->GetChild(0)->GetText(), "7");
}

TEST(TreeBlock, ChangedBlocksFreeTheirNodesOneByOne) {
  // Subtrees taken out of a block, swapped between blocks, put into one and given new
  // texts: each piece stays valid after the rest is freed (the sanitizers watch for
  // uses after free and leaks).
  auto a = MixedTree()->Copy();
  auto b = MixedTree()->Copy();
  const int before = a->Size();
  auto taken = a->GetChild(1)->TakeChild(1);
  EXPECT_EQ(a->Size(), before - 3);  // counted again, not taken from the block
  EXPECT_EQ(taken->Size(), 3);
  std::swap(a->Slot(0), b->GetChild(1)->Slot(7));
  b->GetChild(1)->SetChild(2, MakeNode(NodeCode::NumberConstant, "3"));
  b->SetText(std::string(kMaxInternedTextLength + 9, 't'));
  CheckSizes(a.get());
  CheckSizes(b.get());
  a.reset();
  EXPECT_EQ(Dump(b->GetChild(1)->GetChild(7)), "AttributeRef(\"x\")");
  EXPECT_EQ(b->GetText().size(), kMaxInternedTextLength + 9);
  b.reset();
  EXPECT_EQ(Dump(taken->GetChild(0)), "NumberConstant(\"2\")");
  // A block made the child of a node made alone is freed with it.
  auto holder = MakeNode(NodeCode::Not, "not");
  holder->SetChild(0, std::move(taken));
  EXPECT_EQ(holder->Size(), 4);
  holder.reset();

  // Pieces of one block freed on two threads at once.
  auto tree = MixedTree()->Copy();
  auto piece = tree->GetChild(1)->TakeChild(0);
  auto other = tree->GetChild(1)->TakeChild(7);
  std::thread worker([&piece, &other] {
    piece.reset();
    other.reset();
  });
  tree.reset();
  worker.join();
}

TEST(TreeBlock, BlocksUpToTheLimitAndBeyond) {
  // A chain of add nodes, each with a leaf beside it: 2n - 1 nodes.
  auto chain = [](int n) {
    auto root = std::make_unique<ProgramNode>(NodeCode::Add, "+");
    ProgramNode* last = root.get();
    for (int i = 1; i < n; ++i) {
      last->SetChild(1, std::make_unique<ProgramNode>(NodeCode::NumberConstant, "1"));
      last->SetChild(0, std::make_unique<ProgramNode>(NodeCode::Add, "+"));
      last = last->GetChild(0);
    }
    return root;
  };
  const int atLimit = (TreeBlockBuilder::kMaxNodes + 1) / 2;
  for (const int n : {atLimit, atLimit + 1}) {
    const auto tree = chain(n);
    const auto copy = tree->Copy();
    const auto again = copy->Copy();
    EXPECT_EQ(copy->Size(), 2 * n - 1);
    EXPECT_EQ(again->Size(), 2 * n - 1);
    EXPECT_EQ(again->Depth(), n);
    EXPECT_EQ(copy->GetChild(0)->Copy()->Size(), 2 * n - 3);
  }
}

TEST(TreeBlockBuilder, LaysOutInPreorderAndFreesWhatItMadeWhenDropped) {
  const auto tree = MixedTree();
  {
    TreeBlockBuilder builder(tree->Size());
    ProgramNode* root = builder.Open(*tree, nullptr, 0);
    builder.AddTree(*tree->GetChild(0), root, 0);
    builder.AddTree(*tree->GetChild(1), root, 1);
    // Not finished: the nodes made so far, the owned text among them, are freed.
  }
  TreeBlockBuilder builder(tree->Size() + 3);  // room to spare is left unused
  ProgramNode* root = builder.Open(*tree, nullptr, 0);
  for (int k = 0; k < 3; ++k) builder.AddTree(*tree->GetChild(k), root, k);
  builder.Close(root);
  const auto built = builder.Finish();
  EXPECT_EQ(Dump(built.get()), Dump(tree.get()));
  CheckSizes(built.get());
  // Misuse stops the program rather than leave a block whose layout is not what it says.
  const std::vector<std::function<void()>> misuses = {
      [&] {  // more nodes than the size given
        TreeBlockBuilder tooSmall(2);
        ProgramNode* top = tooSmall.Open(*tree, nullptr, 0);
        tooSmall.AddTree(*tree->GetChild(1), top, 0);
      },
      [&] {  // a node below one that is closed
        TreeBlockBuilder b(tree->Size());
        ProgramNode* top = b.Open(*tree, nullptr, 0);
        ProgramNode* inner = b.Open(*tree->GetChild(1), top, 1);
        b.Close(inner);
        b.AddTree(*tree->GetChild(0), inner, 0);
      },
      [&] {  // a slot filled twice
        TreeBlockBuilder b(tree->Size());
        ProgramNode* top = b.Open(*tree, nullptr, 0);
        b.AddTree(*tree->GetChild(0), top, 0);
        b.AddTree(*tree->GetChild(2), top, 0);
      },
      [&] {  // a second root
        TreeBlockBuilder b(tree->Size());
        b.AddTree(*tree->GetChild(0), nullptr, 0);
        b.AddTree(*tree->GetChild(2), nullptr, 0);
      },
      [&] {  // closed out of order
        TreeBlockBuilder b(tree->Size());
        ProgramNode* top = b.Open(*tree, nullptr, 0);
        b.Open(*tree->GetChild(1), top, 1);
        b.Close(top);
      },
      [&] {  // finished with a node open
        TreeBlockBuilder b(tree->Size());
        b.Open(*tree, nullptr, 0);
        b.Finish();
      },
  };
  for (const auto& misuse : misuses) EXPECT_DEATH(misuse(), "");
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
