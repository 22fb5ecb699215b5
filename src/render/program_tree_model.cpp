/*
 * Builds the flat item list of the program tree view. AddItem appends one item and links it under
 * its parent. AddSubtree walks a node tree pre-order through AddItem, so each item is appended
 * after the item it goes under. FillProgramTree clears the model, then adds the main tree, the
 * result branch and each listed user function as top-level headings with their subtrees below.
 */
#include "render/program_tree_model.h"

#include <utility>

namespace kelvor {

// The new index is the list size before the push, so the returned value is the item's own
// position; the parent index is not checked and must already be in the list.
int ProgramTreeModel::AddItem(int parent, std::string text, const ProgramNode* node) {
  const int index = Count();
  Item item;
  item.text = std::move(text);
  item.node = node;
  item.parent = parent;
  items_.push_back(std::move(item));
  // Appending to the parent's list keeps its children in the order they were added.
  if (parent != kNoParent) items_[static_cast<size_t>(parent)].children.push_back(index);
  return index;
}

std::vector<int> ProgramTreeModel::TopLevel() const {
  std::vector<int> roots;
  for (int i = 0; i < Count(); ++i)
    if (At(i).parent == kNoParent) roots.push_back(i);
  return roots;
}

void AddSubtree(ProgramTreeModel& model, int parent, const ProgramNode* node) {
  if (node == nullptr) return;
  // Pre-order with an explicit stack; children are pushed last-first so that they are
  // added in slot order.
  std::vector<std::pair<const ProgramNode*, int>> stack{{node, parent}};
  while (!stack.empty()) {
    // Each stack entry carries the item its node goes under; the children pushed below take the
    // new item as theirs.
    auto [current, under] = stack.back();
    stack.pop_back();
    const int item = model.AddItem(under, current->GetText(), current);
    // Children A, B, C are pushed C, B, A and so popped and added A, B, C.
    for (int k = current->ChildCount() - 1; k >= 0; --k)
      stack.emplace_back(current->GetChild(k), item);
  }
}

void FillProgramTree(ProgramTreeModel& model, const RenderInput& input) {
  model.Clear();
  const int main = model.AddItem(ProgramTreeModel::kNoParent, "Main Program Tree");
  AddSubtree(model, main, input.baseTree);
  const int branch = model.AddItem(ProgramTreeModel::kNoParent, "Result Branch");
  AddSubtree(model, branch, input.branch);
  for (const std::string& name : input.userFunctionNames) {
    const int item = model.AddItem(ProgramTreeModel::kNoParent, "User Function " + name);
    if (const FunctionSignature* function = input.functions.Find(name))
      AddSubtree(model, item, function->body);
  }
}

}  // namespace kelvor
