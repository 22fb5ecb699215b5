#pragma once
// The program tree view of an individual as plain data: items with a text and a parent,
// kept in insertion order so that a tree widget can be filled in one pass (every parent
// comes before its children, and siblings come in display order).

#include <string>
#include <vector>

#include "core/program_node.h"
#include "render/render_inputs.h"

namespace kelvor {

class ProgramTreeModel {
 public:
  static constexpr int kNoParent = -1;

  struct Item {
    std::string text;
    const ProgramNode* node = nullptr;  // the node shown; null for a heading
    int parent = kNoParent;
    std::vector<int> children;  // indexes into the item list, in display order
  };

  void Clear() { items_.clear(); }
  // Appends an item as the last child of `parent` (kNoParent for a top-level item) and
  // returns its index.
  int AddItem(int parent, std::string text, const ProgramNode* node = nullptr);

  int Count() const { return static_cast<int>(items_.size()); }
  const Item& At(int index) const { return items_[static_cast<size_t>(index)]; }
  const std::vector<Item>& Items() const { return items_; }
  // The indexes of the top-level items, in order.
  std::vector<int> TopLevel() const;

 private:
  std::vector<Item> items_;
};

// Adds `node` and its whole subtree (leading children, in slot order) as the last child
// of `parent`; each item shows its node's own text. Null adds nothing. Iterative.
void AddSubtree(ProgramTreeModel& model, int parent, const ProgramNode* node);

// Empties the model and fills it with "Main Program Tree" (the base program as compiled,
// RPB() shown as its own node), "Result Branch" (the individual's branch) and one
// "User Function %s" per listed user function with its compiled body. A function without
// a compiled body gets its item with nothing below it; with no prepared state the main
// item is empty as well.
void FillProgramTree(ProgramTreeModel& model, const RenderInput& input);

}  // namespace kelvor
