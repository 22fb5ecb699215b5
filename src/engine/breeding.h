#pragma once
// Breeding the next generation from the sorted one: crossover with a type check,
// reproduction, and mutation.

#include <span>
#include <vector>

#include "core/program_node.h"
#include "engine/individual.h"
#include "engine/offspring_plan.h"
#include "engine/operator_context.h"
#include "engine/random.h"

namespace kelvor {

// The generation breeding draws from: sorted best first, with its total fitness.
struct Parents {
  std::span<Individual> sorted;
  double totalFitness = 0;
};

// Fills every slot of population from parents.sorted, numbering the offspring from
// nextIdentifier on, then empties parents.sorted. A stop request ends it at once,
// leaving both as they are.
void BreedNewGeneration(MersenneRandom& random, const OperatorContext& context, Parents parents,
                        std::span<Individual> population, int& nextIdentifier);
// The same with every random draw made, but each slot's tree only described by
// plans[i] (plans has population's size): slot i gets its tree from BuildOffspring,
// which may run on any thread once the slot is final, as long as parents.sorted stays
// as it is until every slot is built; ReleaseParents empties it then, handing back its
// trees to be freed.
void PlanNewGeneration(MersenneRandom& random, const OperatorContext& context, Parents parents,
                       std::span<Individual> population, std::span<OffspringPlan> plans, int& nextIdentifier);
void BuildOffspring(OffspringPlan& plan, Individual& slot);
std::vector<ProgramNode::Ptr> ReleaseParents(std::span<Individual> sorted);
// a and b hold copies of their parents' trees; exchanges a subtree between them.
void Crossover(MersenneRandom& random, const OperatorContext& context, Individual& a, Individual& b);
// The same, for trees whose depths (as MeasureTree gives them) the caller knows.
void Crossover(MersenneRandom& random, const OperatorContext& context, Individual& a, Individual& b, int depthA,
               int depthB);
// Replaces one random subtree of x's tree with a newly grown one.
void Mutate(MersenneRandom& random, const OperatorContext& context, Individual& x);

// Crossover and Mutate made on plans whose bases are the parents' trees (shapeA and
// shapeB their MeasureTree): the same draws, and plans that build the same trees.
// Crossover's points are drawn on the parents; mutation's on the tree as the plan
// leaves it, its new subtree generated here, in the order of the run's draws.
void PlanCrossover(MersenneRandom& random, const OperatorContext& context, const TreeShape& shapeA,
                   const TreeShape& shapeB, const AttributeStore& storeA, const AttributeStore& storeB,
                   OffspringPlan& a, OffspringPlan& b);
void PlanMutation(MersenneRandom& random, const OperatorContext& context, OffspringPlan& x,
                  const AttributeStore& store);

// The type tag of child k of a node with this code and text (the first tag rule).
DataType ChildTag(const RunRules& rules, const ProgramNode& parent, int k);
// The first rule's tag refined for the node itself: an attribute's declared type, an
// argument's column type.
DataType RefineTag(const RunRules& rules, DataType tag, const ProgramNode& node, const AttributeStore& store);
// The type-consistency check.
bool CheckTree(const RunRules& rules, const ProgramNode* node, DataType expected, const AttributeStore& store);
bool IsValid(const RunRules& rules, const Individual& individual);
// The check of the tree a plan describes, as CheckTree would make it on the built tree.
// When the base tree passes the check (baseValid), only the grafted subtrees and the
// paths to them are looked at.
bool CheckPlan(const RunRules& rules, const OffspringPlan& plan, const AttributeStore& store, bool baseValid);

}  // namespace kelvor
