#pragma once
// The one walk over a program tree that the questions asking each node once share
// (depth, size, the first RPB(), undeclared names): a node before its children, the
// children left to right. Iterative: a deep tree or a long statement chain costs heap,
// not stack.

#include <type_traits>

#include "core/inline_stack.h"
#include "core/program_node.h"

namespace kelvor {

// What a visit asks of the walk next.
enum class WalkNext { Children, SkipChildren, Stop };

// Which slots lead to children: all ten, or those before the first empty one (the
// operands and the chained statement as the language writes them).
enum class WalkSlots { All, Leading };

// Calls visit(node, depth) for the nodes of tree (the root's depth is 1). visit returns
// a WalkNext, or nothing to go on everywhere. False when a visit stopped the walk.
template <class Visit>
bool WalkTree(const ProgramNode* tree, Visit&& visit, WalkSlots slots = WalkSlots::All) {
  struct Frame {
    const ProgramNode* node;
    int depth;
  };
  InlineStack<Frame, 64> pending;
  if (tree) pending.Push({tree, 1});
  while (!pending.Empty()) {
    const Frame frame = pending.Pop();
    WalkNext next = WalkNext::Children;
    if constexpr (std::is_void_v<std::invoke_result_t<Visit&, const ProgramNode*, int>>) {
      visit(frame.node, frame.depth);
    } else {
      next = visit(frame.node, frame.depth);
    }
    if (next == WalkNext::Stop) return false;
    if (next == WalkNext::SkipChildren || !frame.node->HasChildren()) continue;
    const int end = slots == WalkSlots::All ? frame.node->SlotEnd() : frame.node->ChildCount();
    // Pushed last to first, so that they come off the stack first to last.
    for (int k = end - 1; k >= 0; --k)
      if (const ProgramNode* child = frame.node->GetChild(k)) pending.Push({child, frame.depth + 1});
  }
  return true;
}

}  // namespace kelvor
