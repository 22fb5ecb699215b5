#pragma once
// Breeding the next generation from the sorted one: crossover with a type check,
// reproduction, and mutation.

#include <span>

#include "core/program_node.h"
#include "engine/individual.h"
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
// a and b hold copies of their parents' trees; exchanges a subtree between them.
void Crossover(MersenneRandom& random, const OperatorContext& context, Individual& a, Individual& b);
// The same, for trees whose depths (as MeasureTree gives them) the caller knows.
void Crossover(MersenneRandom& random, const OperatorContext& context, Individual& a, Individual& b, int depthA,
               int depthB);
// Replaces one random subtree of x's tree with a newly grown one.
void Mutate(MersenneRandom& random, const OperatorContext& context, Individual& x);

// The type tag of child k of a node with this code and text (the first tag rule).
DataType ChildTag(const RunRules& rules, const ProgramNode& parent, int k);
// The first rule's tag refined for the node itself: an attribute's declared type, an
// argument's column type.
DataType RefineTag(const RunRules& rules, DataType tag, const ProgramNode& node, const AttributeStore& store);
// The type-consistency check.
bool CheckTree(const RunRules& rules, const ProgramNode* node, DataType expected, const AttributeStore& store);
bool IsValid(const RunRules& rules, const Individual& individual);

}  // namespace kelvor
