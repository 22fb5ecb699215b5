#include "engine/breeding.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "core/tree_walk.h"
#include "document/environment.h"
#include "engine/generation.h"
#include "engine/selection.h"
#include "language/function_table.h"
#include "language/tree_rules.h"

namespace kelvor {

namespace {

bool IsArgumentName(const std::string& text) { return text.starts_with("Argument"); }

// The column type of "Argument0" … "Argument5"; None for any other text.
DataType ArgumentTag(const RunRules& rules, const std::string& text) {
  if (text.size() == 9 && text.starts_with("Argument") && text[8] >= '0' && text[8] <= '5')
    return rules.ArgumentType(text[8] - '0');
  return DataType::None;
}

// What a slot expecting a number takes: Number itself, any value, and a truth value
// (a number reads as true or false).
bool TakesNumber(DataType expected) {
  return expected == DataType::Number || expected == DataType::AnyValue || expected == DataType::Boolean;
}
// Number and AnyValue slots take arithmetic; Boolean and AnyValue slots take logic.
bool TakesArithmetic(DataType expected) { return expected == DataType::Number || expected == DataType::AnyValue; }
bool TakesLogic(DataType expected) { return expected == DataType::Boolean || expected == DataType::AnyValue; }

// A node whose type is known satisfies an expected tag.
bool TypeFits(DataType type, DataType expected) {
  switch (type) {
    case DataType::Number:
      return TakesNumber(expected);
    case DataType::Boolean:
      return expected == DataType::Boolean;
    case DataType::String:
      return expected == DataType::String;
    default:
      return false;
  }
}

}  // namespace

DataType ChildTag(const RunRules& rules, const ProgramNode& parent, int k) {
  const ProgramNode* child = parent.GetChild(k);
  if (!child) return DataType::None;
  // The tag comes from the child's own code and text at its own position.
  return ChildContext(child->GetCode(), child->GetText(), k, rules.Functions());
}

DataType RefineTag(const RunRules& rules, DataType tag, const ProgramNode& node, const AttributeStore& store) {
  if (node.GetCode() == NodeCode::AttributeRef) tag = store.GetType(node.GetText());
  if (tag == DataType::None && IsArgumentName(node.GetText())) tag = ArgumentTag(rules, node.GetText());
  return tag;
}

namespace {

// The type rules of one node. children.Node(k) is child k, children.Passes(k, tag)
// whether it passes the check against tag, and children.Fails(k, tag) whether it does not
// (asked apart, so that a check that takes unchanged subtrees as they were can answer
// both).
template <class Children>
bool CheckNode(const RunRules& rules, const ProgramNode* node, DataType expected, const AttributeStore& store,
               const Children& children) {
  using enum DataType;
  auto passes = [&](int k, DataType tag) { return children.Passes(k, tag); };
  auto present = [&](int k) { return children.Node(k) != nullptr; };
  auto nextOk = [&](int k) { return !present(k) || passes(k, Void); };
  auto attributeRef = [&](int k) { return present(k) && children.Node(k)->GetCode() == NodeCode::AttributeRef; };
  switch (node->GetCode()) {
    case NodeCode::Add:
    case NodeCode::Subtract:
    case NodeCode::Multiply:
    case NodeCode::Divide:
    case NodeCode::Modulo:
      return TakesArithmetic(expected) && passes(0, AnyValue) && passes(1, AnyValue);
    case NodeCode::Negate:
      return expected == Number && passes(0, Number);
    case NodeCode::Not:
      return TakesLogic(expected) && passes(0, Boolean);
    case NodeCode::And:
    case NodeCode::Or:
      return TakesLogic(expected) && passes(0, Boolean) && passes(1, Boolean);
    case NodeCode::Compare:
      return TakesLogic(expected) && passes(0, Number) && passes(1, Number);
    case NodeCode::NumberConstant:
      return TakesNumber(expected);
    case NodeCode::BooleanConstant:
      return expected == Boolean;
    case NodeCode::StringConstant:
      return expected == String;
    case NodeCode::MathFunction:
      return TakesArithmetic(expected) && passes(0, AnyValue);
    case NodeCode::FunctionCall: {
      const FunctionTable& functions = rules.Functions();
      const std::string& name = node->GetText();
      switch (functions.ReturnType(name)) {
        case Number:
          if (!TakesNumber(expected)) return false;
          break;
        case Boolean:
          if (expected != Boolean) return false;
          break;
        case String:
          if (expected != String) return false;
          break;
        case Void:
          if (expected != Void) return false;
          break;
        default:
          break;
      }
      const int count = functions.ParamCount(name);
      for (int p = 0; p < count; ++p) {
        // More parameters than slots cannot be held by any node.
        if (p >= ProgramNode::kSlots || !passes(p, functions.ParamType(name, p))) return false;
      }
      return true;
    }
    case NodeCode::AttributeRef: {
      const std::string& text = node->GetText();
      if (IsArgumentName(text)) {
        const DataType type = ArgumentTag(rules, text);
        if (IsValueType(type)) return TypeFits(type, expected);
      }
      const AttributeStore::Entry* entry = store.Find(text);
      return entry && TypeFits(entry->type, expected);
    }
    case NodeCode::If:
      return expected == Void && present(0) && present(1) && present(2) && passes(0, Boolean) && passes(1, Void) &&
             passes(2, Void) && nextOk(3);
    case NodeCode::While:
      return expected == Void && passes(0, Boolean) && passes(1, Void) && nextOk(2);
    case NodeCode::DoUntil:
      return expected == Void && passes(0, Void) && passes(1, Boolean) && nextOk(2);
    case NodeCode::Assign:
    case NodeCode::Push:
      return expected == Void && attributeRef(0) && present(1) && !IsArgumentName(children.Node(0)->GetText()) &&
             children.Fails(1, Void) && nextOk(2);
    case NodeCode::Pop:
      return expected == Void && attributeRef(0) && attributeRef(1) &&
             !IsArgumentName(children.Node(1)->GetText()) && nextOk(2);
    case NodeCode::Replace:
      return expected == Void && attributeRef(0) && passes(1, String) && passes(2, AnyValue) && passes(3, AnyValue) &&
             nextOk(4);
    case NodeCode::GetAt:
      return expected == String && attributeRef(0) && passes(1, AnyValue) && passes(2, AnyValue);
    case NodeCode::NoOp:
      return expected == Void;
    default:
      return false;
  }
}

// The children of a node of a whole tree.
struct TreeChildren {
  const RunRules& rules;
  const ProgramNode& node;
  const AttributeStore& store;
  const ProgramNode* Node(int k) const { return node.GetChild(k); }
  bool Passes(int k, DataType tag) const { return CheckTree(rules, node.GetChild(k), tag, store); }
  bool Fails(int k, DataType tag) const { return !Passes(k, tag); }
};

bool CheckPlanAt(const RunRules& rules, const OffspringPlan& plan, const PlanCursor& at, DataType expected,
                 const AttributeStore& store, bool baseValid, bool negated);

// The children of a node of a planned tree.
struct PlanChildren {
  const RunRules& rules;
  const OffspringPlan& plan;
  const PlanCursor& at;
  const AttributeStore& store;
  bool baseValid;
  const ProgramNode* Node(int k) const { return PlanChild(plan, at, k).node; }
  bool Passes(int k, DataType tag) const {
    return CheckPlanAt(rules, plan, PlanChild(plan, at, k), tag, store, baseValid, false);
  }
  bool Fails(int k, DataType tag) const {
    return !CheckPlanAt(rules, plan, PlanChild(plan, at, k), tag, store, baseValid, true);
  }
};

// A subtree that no graft touched stands where it stood in the base tree, against the
// same tag (a node's tags for its children come from the node itself). When the base
// tree passed the check, every rule about such a subtree held there, so it holds
// here: the answer is the one that rule needed (negated: the subtree was to fail).
bool CheckPlanAt(const RunRules& rules, const OffspringPlan& plan, const PlanCursor& at, DataType expected,
                 const AttributeStore& store, bool baseValid, bool negated) {
  if (!at.node) return false;
  if (baseValid && !at.fresh && at.OffRoutes()) return !negated;
  return CheckNode(rules, at.node, expected, store, PlanChildren{rules, plan, at, store, baseValid});
}

}  // namespace

bool CheckTree(const RunRules& rules, const ProgramNode* node, DataType expected, const AttributeStore& store) {
  if (!node) return false;
  return CheckNode(rules, node, expected, store, TreeChildren{rules, *node, store});
}

bool CheckPlan(const RunRules& rules, const OffspringPlan& plan, const AttributeStore& store, bool baseValid) {
  return CheckPlanAt(rules, plan, PlanRoot(plan), rules.Prepared().rpbContext, store, baseValid, false);
}

bool IsValid(const RunRules& rules, const Individual& individual) {
  return CheckTree(rules, individual.tree.get(), rules.Prepared().rpbContext, individual.attributes);
}

namespace {

// Depth of the tree with the subtree in parent's slot left out.
int DepthWithout(const ProgramNode* tree, const ProgramNode* parent, int slot) {
  const ProgramNode* left = parent->GetChild(slot);
  int deepest = 0;
  WalkTree(tree, [&](const ProgramNode* node, int depth) {
    if (node == left) return WalkNext::SkipChildren;
    deepest = std::max(deepest, depth);
    return WalkNext::Children;
  });
  return deepest;
}

// One side of an exchange: the tree, its depth, and the chosen slot with its subtree's
// depth (the subtree's root lies at parentLevel + 1).
struct ExchangeSide {
  const ProgramNode* tree;
  int depth;
  const ProgramNode* parent;
  int slot;
  int parentLevel;
  int subtreeDepth;
};

// Whether the tree stays within the depth limits once its chosen subtree is replaced by
// one insertedDepth deep. The tree's depth, the subtree's and the path to it decide
// this without a walk, except when the subtree held the tree's deepest node and the new
// one reaches less deep: then the depth of the rest may matter.
bool WithinLimitsAfterExchange(const ExchangeSide& side, int insertedDepth, int minDepth, int maxDepth) {
  const int reach = side.parentLevel + insertedDepth;
  int depth = 0;
  if (reach >= side.depth || side.parentLevel + side.subtreeDepth < side.depth) {
    // The rest of the tree keeps its depth, or the new subtree goes at least as deep.
    depth = std::max(side.depth, reach);
  } else if (reach >= minDepth && side.depth <= maxDepth) {
    return true;  // the new depth lies between reach and the old depth
  } else {
    depth = std::max(DepthWithout(side.tree, side.parent, side.slot), reach);
  }
  return minDepth <= depth && depth <= maxDepth;
}

}  // namespace

void Crossover(MersenneRandom& random, const OperatorContext& context, Individual& a, Individual& b) {
  const int depthA = MeasureTree(a.tree.get()).depth;
  const int depthB = MeasureTree(b.tree.get()).depth;
  Crossover(random, context, a, b, depthA, depthB);
}

void Crossover(MersenneRandom& random, const OperatorContext& context, Individual& a, Individual& b, int depthA,
               int depthB) {
  ProgramNode* ca = a.tree.get();
  ProgramNode* cb = b.tree.get();
  // One tree cannot give and take a subtree at once (the exchange could put a subtree
  // inside itself).
  if (!ca || !cb || ca == cb) return;

  ProgramNode* node = ca;
  int level = 1;
  int k = 0;
  DataType tagA = DataType::None;
  const int steps = random.RandomIndex(depthA) + 1;
  const bool aHasPoint = node->ChildCount() > 0;
  if (aHasPoint) {
    for (;;) {
      k = random.RandomIndex(node->ChildCount());
      tagA = ChildTag(context.rules, *node, k);
      if (node->GetChild(k)->ChildCount() == 0) break;
      if (level == steps) break;
      ++level;
      node = node->GetChild(k);
    }
    tagA = RefineTag(context.rules, tagA, *node->GetChild(k), a.attributes);
  }

  ProgramNode* node2 = cb;
  int level2 = 1;
  int k2 = 0;
  DataType tagB = DataType::None;
  const int steps2 = random.RandomIndex(depthB) + 1;
  const bool bHasPoint = node2->ChildCount() > 0;
  if (bHasPoint) {
    for (;;) {
      k2 = random.RandomIndex(node2->ChildCount());
      tagB = ChildTag(context.rules, *node2, k2);
      if (tagB == tagA && level2 >= steps2) break;
      if (node2->GetChild(k2)->ChildCount() == 0) break;
      ++level2;
      node2 = node2->GetChild(k2);
    }
    tagB = RefineTag(context.rules, tagB, *node2->GetChild(k2), b.attributes);
  }

  // A tree whose root has no children offers no point: both keep their copies.
  if (!aHasPoint || !bHasPoint) return;

  // a and b already hold copies of their parents' trees, so the exchange is made on
  // them directly, and only where the offspring stays within the depth limits; that
  // gives the same trees as exchanging on second copies and measuring them.
  const int minDepth = context.rules.Env().minDepth;
  const int maxDepth = std::min(context.rules.Env().maxDepth, RunRules::kMaxTreeDepth);
  const TreeShape subtreeA = MeasureTree(node->GetChild(k));
  const TreeShape subtreeB = MeasureTree(node2->GetChild(k2));
  const ExchangeSide sideA{ca, depthA, node, k, level, subtreeA.depth};
  const ExchangeSide sideB{cb, depthB, node2, k2, level2, subtreeB.depth};
  bool keepA = WithinLimitsAfterExchange(sideA, sideB.subtreeDepth, minDepth, maxDepth);
  // Where the node limit binds, an offspring must also stay within it.
  int64_t sizeA = 0;
  int64_t sizeB = 0;
  if (context.rules.NodeLimitBinds()) {
    sizeA = MeasureTree(ca).size;
    sizeB = MeasureTree(cb).size;
    keepA = keepA && sizeA - subtreeA.size + subtreeB.size <= context.rules.TreeNodeLimit();
  }

  if (tagB == tagA) {
    bool keepB = WithinLimitsAfterExchange(sideB, sideA.subtreeDepth, minDepth, maxDepth);
    if (context.rules.NodeLimitBinds())
      keepB = keepB && sizeB - subtreeB.size + subtreeA.size <= context.rules.TreeNodeLimit();
    if (keepA && keepB) {
      std::swap(node->Slot(k), node2->Slot(k2));
    } else if (keepA) {
      node->SetChild(k, node2->GetChild(k2)->Copy());  // B keeps its own subtree
    } else if (keepB) {
      node2->SetChild(k2, node->GetChild(k)->Copy());
    }
  } else if (keepA) {
    // Only A receives; B keeps its tree.
    node->SetChild(k, node2->GetChild(k2)->Copy());
  }
}

void Mutate(MersenneRandom& random, const OperatorContext& context, Individual& x) {
  // The copy would replace the tree unconditionally, so the tree is changed in place.
  ProgramNode* node = x.tree.get();
  if (!node) return;
  int level = 1;
  const int steps = random.RandomIndex(context.rules.Env().maxDepth);
  // A root without children offers no point; the tree stays as it is.
  if (node->ChildCount() == 0) return;
  int k = 0;
  DataType tag = DataType::None;
  for (;;) {
    k = random.RandomIndex(node->ChildCount());
    tag = ChildTag(context.rules, *node, k);
    if (node->GetChild(k)->ChildCount() == 0) break;
    if (level >= steps) break;
    ++level;
    node = node->GetChild(k);
  }
  tag = RefineTag(context.rules, tag, *node->GetChild(k), x.attributes);
  int64_t limit = INT64_MAX;
  if (context.rules.NodeLimitBinds()) {
    // The new subtree may take the place of the old one and what the tree has left.
    const int64_t kept = MeasureTree(x.tree.get()).size - MeasureTree(node->GetChild(k)).size;
    limit = context.rules.TreeNodeLimit() - kept;
  }
  BeginGrowth(context.growth, limit);
  node->SetChild(k, GenerateSubtree(random, context, level + 1, tag));
}

void PlanCrossover(MersenneRandom& random, const OperatorContext& context, const TreeShape& shapeA,
                   const TreeShape& shapeB, const AttributeStore& storeA, const AttributeStore& storeB,
                   OffspringPlan& a, OffspringPlan& b) {
  const ProgramNode* ca = a.base;
  const ProgramNode* cb = b.base;
  if (!ca || !cb) return;
  Graft& graftA = a.grafts[OffspringPlan::kCrossover];
  Graft& graftB = b.grafts[OffspringPlan::kCrossover];

  const ProgramNode* node = ca;
  int level = 1;
  int k = 0;
  DataType tagA = DataType::None;
  const int steps = random.RandomIndex(shapeA.depth) + 1;
  const bool aHasPoint = node->ChildCount() > 0;
  if (aHasPoint) {
    for (;;) {
      k = random.RandomIndex(node->ChildCount());
      tagA = ChildTag(context.rules, *node, k);
      if (node->GetChild(k)->ChildCount() == 0) break;
      if (level == steps) break;
      ++level;
      graftA.route.push_back(static_cast<uint8_t>(k));
      node = node->GetChild(k);
    }
    graftA.route.push_back(static_cast<uint8_t>(k));
    tagA = RefineTag(context.rules, tagA, *node->GetChild(k), storeA);
  }

  const ProgramNode* node2 = cb;
  int level2 = 1;
  int k2 = 0;
  DataType tagB = DataType::None;
  const int steps2 = random.RandomIndex(shapeB.depth) + 1;
  const bool bHasPoint = node2->ChildCount() > 0;
  if (bHasPoint) {
    for (;;) {
      k2 = random.RandomIndex(node2->ChildCount());
      tagB = ChildTag(context.rules, *node2, k2);
      if (tagB == tagA && level2 >= steps2) break;
      if (node2->GetChild(k2)->ChildCount() == 0) break;
      ++level2;
      graftB.route.push_back(static_cast<uint8_t>(k2));
      node2 = node2->GetChild(k2);
    }
    graftB.route.push_back(static_cast<uint8_t>(k2));
    tagB = RefineTag(context.rules, tagB, *node2->GetChild(k2), storeB);
  }

  bool keepA = aHasPoint && bHasPoint;
  bool keepB = keepA && tagB == tagA;
  if (keepA) {
    const int minDepth = context.rules.Env().minDepth;
    const int maxDepth = std::min(context.rules.Env().maxDepth, RunRules::kMaxTreeDepth);
    const TreeShape subtreeA = MeasureTree(node->GetChild(k));
    const TreeShape subtreeB = MeasureTree(node2->GetChild(k2));
    const ExchangeSide sideA{ca, shapeA.depth, node, k, level, subtreeA.depth};
    const ExchangeSide sideB{cb, shapeB.depth, node2, k2, level2, subtreeB.depth};
    keepA = WithinLimitsAfterExchange(sideA, sideB.subtreeDepth, minDepth, maxDepth);
    const bool limited = context.rules.NodeLimitBinds();
    const int64_t nodeLimit = context.rules.TreeNodeLimit();
    if (limited) keepA = keepA && int64_t{shapeA.size} - subtreeA.size + subtreeB.size <= nodeLimit;
    if (keepB) {
      keepB = WithinLimitsAfterExchange(sideB, sideA.subtreeDepth, minDepth, maxDepth);
      if (limited) keepB = keepB && int64_t{shapeB.size} - subtreeB.size + subtreeA.size <= nodeLimit;
    }
  }
  // Each offspring that receives takes the other parent's subtree as it was.
  if (keepA)
    graftA.shared = node2->GetChild(k2);
  else
    graftA.Clear();
  if (keepB)
    graftB.shared = node->GetChild(k);
  else
    graftB.Clear();
}

void PlanMutation(MersenneRandom& random, const OperatorContext& context, OffspringPlan& x,
                  const AttributeStore& store) {
  const RunRules& rules = context.rules;
  // Taken before the mutation's route is written, so that the walk sees the tree as
  // crossover left it.
  const PlanCursor root = PlanRoot(x);
  if (!root.node) return;
  int level = 1;
  const int steps = random.RandomIndex(rules.Env().maxDepth);
  if (root.node->ChildCount() == 0) return;
  Graft& graft = x.grafts[OffspringPlan::kMutation];
  graft.Clear();
  PlanCursor at = root;
  PlanCursor child;
  int k = 0;
  DataType tag = DataType::None;
  for (;;) {
    k = random.RandomIndex(at.node->ChildCount());
    child = PlanChild(x, at, k);
    tag = ChildContext(child.node->GetCode(), child.node->GetText(), k, rules.Functions());
    if (child.node->ChildCount() == 0) break;
    if (level >= steps) break;
    ++level;
    graft.route.push_back(static_cast<uint8_t>(k));
    at = child;
  }
  graft.route.push_back(static_cast<uint8_t>(k));
  tag = RefineTag(rules, tag, *child.node, store);
  int64_t limit = INT64_MAX;
  if (rules.NodeLimitBinds()) {
    const int64_t kept = MeasurePlan(x, root).size - MeasurePlan(x, child).size;
    limit = rules.TreeNodeLimit() - kept;
  }
  BeginGrowth(context.growth, limit);
  graft.owned = GenerateSubtree(random, context, level + 1, tag);
}

namespace {
// What breeding asks of a parent, found once per generation.
struct ParentFacts {
  TreeShape shape;
  bool measured = false;
  int8_t valid = -1;  // whether its tree passes the check; -1: not looked at yet
};

// A mutated copy is a new tree: neither its check nor its test carries over.
void ForgetTests(Individual& slot) {
  slot.shape = {};
  slot.checked = false;
  slot.tested = {};
}
}  // namespace

void PlanNewGeneration(MersenneRandom& random, const OperatorContext& context, Parents parents,
                       std::span<Individual> population, std::span<OffspringPlan> plans, int& nextIdentifier) {
  const RunRules& rules = context.rules;
  OperatorHost& host = context.host;
  const std::span<Individual> sorted = parents.sorted;
  const int n = static_cast<int>(population.size());
  const double mutationChance = rules.Env().mutationRatePercent * 0.01;

  Individual a;
  Individual b;
  OffspringPlan planA;
  OffspringPlan planB;
  std::vector<ParentFacts> facts(sorted.size());
  auto shapeOf = [&](int p) -> const TreeShape& {
    ParentFacts& f = facts[static_cast<size_t>(p)];
    if (!f.measured) {
      const Individual& parent = sorted[static_cast<size_t>(p)];
      f.shape = parent.shape.size > 0 ? parent.shape : MeasureTree(parent.tree.get());
      f.measured = true;
    }
    return f.shape;
  };
  // Every offspring store holds the same declarations, so one verdict serves both.
  auto validOf = [&](int p) {
    ParentFacts& f = facts[static_cast<size_t>(p)];
    if (f.valid < 0) {
      const Individual& parent = sorted[static_cast<size_t>(p)];
      f.valid = parent.checked || CheckTree(rules, parent.tree.get(), rules.Prepared().rpbContext, a.attributes);
    }
    return f.valid == 1;
  };
  // A copied parent's fitness, identifier and declarations; its tree comes from the plan.
  auto takeParent = [&](int i, const Individual& parent) -> Individual& {
    Individual& slot = population[static_cast<size_t>(i)];
    slot.fitness = parent.fitness;
    slot.identifier = parent.identifier;
    slot.tree.reset();
    // Until a mutation changes the tree, what is known of the parent's holds for it.
    slot.shape = parent.shape;
    slot.checked = parent.checked;
    slot.tested = parent.tested;
    CopyDeclarations(slot.attributes, parent.attributes);
    plans[static_cast<size_t>(i)].Reset(parent.tree.get());
    return slot;
  };
  auto takeOffspring = [&](int i, Individual& offspring, OffspringPlan& plan) {
    Individual& slot = population[static_cast<size_t>(i)];
    slot.fitness = offspring.fitness;
    slot.identifier = offspring.identifier;
    slot.tree.reset();
    slot.shape = {};
    slot.checked = true;
    slot.tested = {};
    std::swap(slot.attributes, offspring.attributes);
    std::swap(plans[static_cast<size_t>(i)], plan);
  };

  for (int i = 0; i < n; ++i) {
    // A stop request ends breeding here; the run loop then ends the run.
    if (host.StopSeen()) break;
    host.ShowProgress(i, n);
    if (random.NextDouble() < 0.9) {
      for (Individual* offspring : {&a, &b}) {
        offspring->fitness = 0;
        offspring->attributes.Clear();
        DeclareIndividualAttributes(rules, *offspring);
        offspring->attributes.ClearValues();
      }
      a.identifier = nextIdentifier++;
      b.identifier = nextIdentifier++;
      bool success = false;
      int p1 = 0;
      for (int attempt = 0; attempt < 500 && !success; ++attempt) {
        // Deep trees may fail hundreds of attempts: a stop request ends them.
        if (attempt > 0 && host.StopSeen()) break;
        p1 = SelectIndex(random, context, sorted, parents.totalFitness);
        const int p2 = SelectIndex(random, context, sorted, parents.totalFitness);
        planA.Reset(sorted[static_cast<size_t>(p1)].tree.get());
        planB.Reset(sorted[static_cast<size_t>(p2)].tree.get());
        if (planA.base && planB.base)
          PlanCrossover(random, context, shapeOf(p1), shapeOf(p2), a.attributes, b.attributes, planA, planB);
        if (random.NextDouble() < mutationChance) PlanMutation(random, context, planA, a.attributes);
        if (random.NextDouble() < mutationChance) PlanMutation(random, context, planB, b.attributes);
        // Only the grafts and the paths to them can break a rule the parent kept.
        success = CheckPlan(rules, planA, a.attributes, planA.base && validOf(p1)) &&
                  CheckPlan(rules, planB, b.attributes, planB.base && validOf(p2));
      }
      if (!success && host.StopRequested()) break;
      if (success) {
        takeOffspring(i, a, planA);
        if (i < n - 1) {
          ++i;
          takeOffspring(i, b, planB);
        }
      } else {
        Individual& slot = takeParent(i, sorted[static_cast<size_t>(p1)]);
        OffspringPlan& plan = plans[static_cast<size_t>(i)];
        PlanMutation(random, context, plan, slot.attributes);
        if (plan.grafts[OffspringPlan::kMutation].Active()) ForgetTests(slot);
      }
    } else {
      Individual& slot =
          takeParent(i, sorted[static_cast<size_t>(SelectIndex(random, context, sorted, parents.totalFitness))]);
      OffspringPlan& plan = plans[static_cast<size_t>(i)];
      if (random.NextDouble() < mutationChance) PlanMutation(random, context, plan, slot.attributes);
      if (plan.grafts[OffspringPlan::kMutation].Active()) ForgetTests(slot);
    }
    host.SlotsFinal(i + 1);
  }
  if (!host.StopRequested()) host.ShowStatus("CLEANING OLD POPULATION");
}

void BuildOffspring(OffspringPlan& plan, Individual& slot) {
  if (plan.pending) slot.tree = BuildPlannedTree(plan);
}

std::vector<ProgramNode::Ptr> ReleaseParents(std::span<Individual> sorted) {
  std::vector<ProgramNode::Ptr> trees;
  trees.reserve(sorted.size());
  for (Individual& individual : sorted) {
    if (individual.tree) trees.push_back(std::move(individual.tree));
    individual.identifier = -1;
    individual.attributes.Clear();
  }
  return trees;
}

void BreedNewGeneration(MersenneRandom& random, const OperatorContext& context, Parents parents,
                        std::span<Individual> population, int& nextIdentifier) {
  std::vector<OffspringPlan> plans(population.size());
  PlanNewGeneration(random, context, parents, population, plans, nextIdentifier);
  for (size_t i = 0; i < plans.size(); ++i) BuildOffspring(plans[i], population[i]);
  // A stopped run ends with this generation unfinished: its old trees go with the run
  // (or with the process, which need not free them), not one node at a time now, which
  // for a gigabyte of trees takes a second.
  if (!context.host.StopRequested()) ReleaseParents(parents.sorted);
}

}  // namespace kelvor
