/*
 * Tests that FillProgramTree and AddSubtree lay out a ProgramTreeModel as flat items linked by
 * parent and child indices. The model gets a main tree heading, a result branch heading and one
 * heading per listed user function. Outline walks the model to indented text so that whole trees
 * compare as strings. The fixture keeps the owning node pointers and gives RenderInput only raw
 * pointers, set in SetUp.
 */
#include "render/program_tree_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_test_trees.h"

namespace kelvor {
namespace {

using namespace kelvor::test;

// The model in indented text form, one item per line, for whole-tree comparisons.
std::string Outline(const ProgramTreeModel& model) {
  std::string out;
  std::vector<std::pair<int, int>> stack;  // item, depth
  const std::vector<int> roots = model.TopLevel();
  // Roots are pushed in reverse so the first root is popped first, giving document order; roots
  // [0, 5] go on as 5 then 0.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.emplace_back(*it, 0);
  while (!stack.empty()) {
    auto [item, depth] = stack.back();
    stack.pop_back();
    // Two spaces per level, so "p" at depth 2 prints as four spaces then "p".
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + model.At(item).text + "\n";
    const auto& children = model.At(item).children;
    // Children are also pushed in reverse, so each item's children print in their stored order,
    // before that item's later siblings.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.emplace_back(*it, depth + 1);
  }
  return out;
}

struct TreeFixture : ::testing::Test {
  ProgramNode::Ptr base = MakeNode(NodeCode::If, "If", Attr("p"), Rpb(), NoOp());
  ProgramNode::Ptr branch = MakeNode(NodeCode::Add, "+", Attr("x"), Num("1"));
  ProgramNode::Ptr fBody = Assign("F", Str("s"));
  RenderInput input;

  void SetUp() override {
    input.baseTree = base.get();
    input.branch = branch.get();
  }
};

TEST_F(TreeFixture, WithoutUserFunctionsTwoTopLevelItems) {
  ProgramTreeModel model;
  FillProgramTree(model, input);
  EXPECT_EQ(Outline(model),
            "Main Program Tree\n"
            "  If\n"
            "    p\n"
            "    RPB\n"
            "    No-op\n"
            "Result Branch\n"
            "  +\n"
            "    x\n"
            "    1\n");
  EXPECT_EQ(model.TopLevel().size(), 2u);
}

TEST_F(TreeFixture, UserFunctionsInEnvironmentOrderAndFillingTwiceShowsItemsOnce) {
  input.functions.Add({"F", DataType::String, {}, fBody.get()});
  // "Missing" has no entry in functions, so its heading appears with no children.
  input.userFunctionNames = {"F", "Missing"};
  ProgramTreeModel model;
  FillProgramTree(model, input);
  const std::string first = Outline(model);
  // A second fill into the same model must give the same outline, not a doubled one.
  FillProgramTree(model, input);
  EXPECT_EQ(Outline(model), first);
  EXPECT_EQ(first,
            "Main Program Tree\n"
            "  If\n"
            "    p\n"
            "    RPB\n"
            "    No-op\n"
            "Result Branch\n"
            "  +\n"
            "    x\n"
            "    1\n"
            "User Function F\n"
            "  Assign\n"
            "    F\n"
            "    s\n"
            "User Function Missing\n");
}

TEST_F(TreeFixture, ParentsComeBeforeTheirChildren) {
  ProgramTreeModel model;
  FillProgramTree(model, input);
  for (int i = 0; i < model.Count(); ++i) {
    // This also holds for top-level items, so their parent value must be below their own index;
    // item 0 needs a negative one.
    EXPECT_LT(model.At(i).parent, i);
    for (int child : model.At(i).children) EXPECT_EQ(model.At(child).parent, i);
  }
}

TEST_F(TreeFixture, WithoutPreparedStateTheMainItemIsEmpty) {
  // With both trees null, only the two headings remain, with no children.
  input.baseTree = nullptr;
  input.branch = nullptr;
  ProgramTreeModel model;
  FillProgramTree(model, input);
  EXPECT_EQ(Outline(model), "Main Program Tree\nResult Branch\n");
}

TEST(ProgramTree, VeryLongStatementChain) {
  constexpr int kLength = 100000;
  // Each Assign nests the next in slot 2, so the tree is kLength levels deep.
  auto chain = AssignChain(kLength);
  ProgramTreeModel model;
  AddSubtree(model, ProgramTreeModel::kNoParent, chain.get());
  // Each link gives three items (Assign, x, 1): 3 × 100000 = 300000.
  EXPECT_EQ(model.Count(), 3 * kLength);
  // In this preorder layout the deepest Assign's "1" comes last.
  EXPECT_EQ(model.At(model.Count() - 1).text, "1");
}

}  // namespace
}  // namespace kelvor
