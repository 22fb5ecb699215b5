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

namespace {
int SubtreeSize(const ProgramNode* node) { return node ? node->Size() : 0; }
}  // namespace

int64_t PlannedSize(const OffspringPlan& plan) {
  if (!plan.base) return 0;
  int64_t size = plan.base->Size();
  const Graft& crossover = plan.grafts[OffspringPlan::kCrossover];
  const Graft& mutation = plan.grafts[OffspringPlan::kMutation];
  const ProgramNode* crossed = nullptr;  // the subtree crossover takes out
  if (crossover.Active()) {
    crossed = plan.base;
    for (const uint8_t k : crossover.route) crossed = crossed ? crossed->GetChild(k) : nullptr;
    size += SubtreeSize(crossover.Subtree()) - SubtreeSize(crossed);
  }
  if (mutation.Active()) {
    // The subtree mutation takes out, in the tree as crossover leaves it.
    PlanCursor at = PlanRoot(plan);
    at.along[OffspringPlan::kMutation] = -1;
    for (const uint8_t k : mutation.route) {
      if (!at.node) break;
      at = PlanChild(plan, at, k);
    }
    int64_t replaced = SubtreeSize(at.node);
    // Crossover's point lies further down: the part it exchanged is counted as exchanged.
    if (at.node && at.along[OffspringPlan::kCrossover] >= 0)
      replaced += SubtreeSize(crossover.Subtree()) - SubtreeSize(crossed);
    size += SubtreeSize(mutation.Subtree()) - replaced;
  }
  return size;
}

namespace {

// The same tree, node by node, for a tree too large for one block.
ProgramNode::Ptr BuildNodeByNode(OffspringPlan& plan, const PlanCursor& root) {
  struct Frame {
    PlanCursor from;
    ProgramNode* to;
  };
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
  return tree;
}

// The tree laid out in one block, in preorder: the nodes on a graft's route one by one,
// every other subtree as a whole copy (one run of nodes when it lies in an unchanged
// block). Mutation's new subtree is copied in too, so that the block stays whole.
ProgramNode::Ptr BuildInOneBlock(const OffspringPlan& plan, const PlanCursor& root, int size) {
  struct Frame {
    PlanCursor from;
    ProgramNode* to;
    int next;  // the first slot not yet built
  };
  TreeBlockBuilder builder(size);
  InlineStack<Frame, 64> stack;
  stack.Push({root, builder.Open(*root.node, nullptr, 0), 0});
  while (!stack.Empty()) {
    Frame frame = stack.Pop();
    const ProgramNode* from = frame.from.node;
    const int end = from->SlotEnd();
    int k = frame.next;
    while (k < end && !from->GetChild(k)) ++k;
    if (k >= end) {
      builder.Close(frame.to);
      continue;
    }
    frame.next = k + 1;
    stack.Push(frame);
    const PlanCursor child = PlanChild(plan, frame.from, k);
    if (child.OffRoutes()) {
      builder.AddTree(*child.node, frame.to, k);  // nothing below is grafted
      continue;
    }
    stack.Push({child, builder.Open(*child.node, frame.to, k), 0});
  }
  return builder.Finish();
}

}  // namespace

ProgramNode::Ptr BuildPlannedTree(OffspringPlan& plan) {
  plan.pending = false;
  if (!plan.base) return nullptr;
  const PlanCursor root = PlanRoot(plan);
  const int64_t size = PlannedSize(plan);
  ProgramNode::Ptr tree = size <= TreeBlockBuilder::kMaxNodes ? BuildInOneBlock(plan, root, static_cast<int>(size))
                                                              : BuildNodeByNode(plan, root);
  for (Graft& graft : plan.grafts) graft.Clear();
  plan.base = nullptr;
  return tree;
}

}  // namespace kelvor
