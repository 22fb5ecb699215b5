#pragma once
// An offspring as breeding describes it before any node is copied: a parent's tree with
// at most two subtrees put in place of others, crossover's and then mutation's. Every
// random draw of breeding can be made on such a description (the run's thread keeps
// them in order), while the copying is left to whichever thread tests the offspring.

#include <array>
#include <cstdint>
#include <vector>

#include "core/program_node.h"
#include "engine/individual.h"

namespace kelvor {

// One subtree put in place of another.
struct Graft {
  std::vector<uint8_t> route;           // the slots from the root to the replaced subtree; empty: no graft
  const ProgramNode* shared = nullptr;  // a subtree of another parent, copied in
  ProgramNode::Ptr owned;               // a new subtree, moved in

  bool Active() const { return !route.empty(); }
  const ProgramNode* Subtree() const { return owned ? owned.get() : shared; }
  // Keeps the route's memory for the next graft.
  void Clear() {
    route.clear();
    shared = nullptr;
    owned.reset();
  }
};

struct OffspringPlan {
  static constexpr int kCrossover = 0;
  static constexpr int kMutation = 1;

  const ProgramNode* base = nullptr;  // the parent's tree (null: the offspring has none)
  bool pending = false;               // not built yet
  std::array<Graft, 2> grafts;        // applied in this order: mutation's may lie inside crossover's

  void Reset(const ProgramNode* tree) {
    base = tree;
    pending = true;
    for (Graft& graft : grafts) graft.Clear();
  }
};

// A node of the tree a plan describes, with where it lies along each graft's route.
struct PlanCursor {
  const ProgramNode* node = nullptr;
  std::array<int16_t, 2> along{-1, -1};  // nodes of the route above this one; -1: off the route
  bool fresh = false;                    // inside a grafted subtree

  bool OffRoutes() const { return along[0] < 0 && along[1] < 0; }
};

PlanCursor PlanRoot(const OffspringPlan& plan);
// Child k of a node of the described tree (its node is null where the slot is empty).
PlanCursor PlanChild(const OffspringPlan& plan, const PlanCursor& at, int k);
// Depth and node count of the described subtree below at, as MeasureTree gives them.
TreeShape MeasurePlan(const OffspringPlan& plan, const PlanCursor& at);

// The node count of the described tree, as MeasurePlan gives it from the root, found
// from the sizes of what the grafts put in and take out.
int64_t PlannedSize(const OffspringPlan& plan);

// The described tree, copied in one walk and laid out in one block (node by node when
// too large for one): the replaced subtrees are never copied. Empties the plan.
ProgramNode::Ptr BuildPlannedTree(OffspringPlan& plan);

}  // namespace kelvor
