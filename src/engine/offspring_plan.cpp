#include "engine/offspring_plan.h"

#include <algorithm>
#include <utility>

#include "core/inline_stack.h"

namespace kelvor {

PlanCursor PlanRoot(const OffspringPlan& plan) {
  PlanCursor root;
  root.node = plan.base;
  for (size_t g = 0; g < plan.grafts.size(); ++g) root.along[g] = plan.grafts[g].Active() ? 0 : -1;
  return root;
}

PlanCursor PlanChild(const OffspringPlan& plan, const PlanCursor& at, int k) {
  PlanCursor child;
  child.node = at.node->GetChild(k);
  child.fresh = at.fresh;
  int replacedBy = -1;
  for (size_t g = 0; g < plan.grafts.size(); ++g) {
    if (at.along[g] < 0) continue;
    const std::vector<uint8_t>& route = plan.grafts[g].route;
    const auto d = static_cast<size_t>(at.along[g]);
    if (route[d] != k) continue;
    if (d + 1 == route.size())
      replacedBy = static_cast<int>(g);  // the later graft wins: it was made on the earlier one's result
    else
      child.along[g] = static_cast<int16_t>(d + 1);
  }
  if (replacedBy >= 0) {
    child.node = plan.grafts[static_cast<size_t>(replacedBy)].Subtree();
    child.fresh = true;
    child.along[static_cast<size_t>(replacedBy)] = -1;
    // What lay below the mutation's point is gone, crossover's route with it.
    if (replacedBy == OffspringPlan::kMutation) child.along = {-1, -1};
  }
  return child;
}

TreeShape MeasurePlan(const OffspringPlan& plan, const PlanCursor& at) {
  TreeShape shape;
  if (!at.node) return shape;
  struct Frame {
    PlanCursor cursor;
    int depth;
  };
  InlineStack<Frame, 64> pending;
  pending.Push({at, 1});
  while (!pending.Empty()) {
    const Frame frame = pending.Pop();
    ++shape.size;
    shape.depth = std::max(shape.depth, frame.depth);
    const int end = frame.cursor.node->SlotEnd();
    for (int k = 0; k < end; ++k)
      if (frame.cursor.node->GetChild(k)) pending.Push({PlanChild(plan, frame.cursor, k), frame.depth + 1});
  }
  return shape;
}

ProgramNode::Ptr BuildPlannedTree(OffspringPlan& plan) {
  plan.pending = false;
  if (!plan.base) return nullptr;
  struct Frame {
    PlanCursor from;
    ProgramNode* to;
  };
  const PlanCursor root = PlanRoot(plan);
  ProgramNode::Ptr tree = root.node->CopyNode();
  InlineStack<Frame, 64> stack;
  stack.Push({root, tree.get()});
  ProgramNode::Ptr& generated = plan.grafts[OffspringPlan::kMutation].owned;
  while (!stack.Empty()) {
    const Frame frame = stack.Pop();
    const int end = frame.from.node->SlotEnd();
    for (int k = 0; k < end; ++k) {
      if (!frame.from.node->GetChild(k)) continue;
      const PlanCursor child = PlanChild(plan, frame.from, k);
      ProgramNode::Ptr& slot = frame.to->Slot(k);
      if (generated && child.node == generated.get()) {
        slot = std::move(generated);  // made for this offspring alone
        continue;
      }
      if (child.OffRoutes()) {
        slot = child.node->Copy();  // nothing below is grafted
        continue;
      }
      slot = child.node->CopyNode();
      if (child.node->HasChildren()) stack.Push({child, slot.get()});
    }
  }
  for (Graft& graft : plan.grafts) graft.Clear();
  plan.base = nullptr;
  return tree;
}

}  // namespace kelvor
