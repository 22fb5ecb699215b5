#pragma once
// Breeding the next generation from the sorted one: crossover with a type check,
// reproduction, and mutation.

#include "core/program_node.h"
#include "engine/random.h"
#include "engine/simulation.h"

namespace kelvor {

// Fills every population slot from sortedPopulation, then empties sortedPopulation. A
// stop request ends it at once, leaving both as they are.
void BreedNewGeneration(MersenneRandom& random, Simulation& simulation);
// a and b hold copies of their parents' trees; exchanges a subtree between them.
void Crossover(MersenneRandom& random, Simulation& simulation, Individual& a, Individual& b);
// The same, for trees whose depths (as MeasureTree gives them) the caller knows.
void Crossover(MersenneRandom& random, Simulation& simulation, Individual& a, Individual& b, int depthA,
               int depthB);
// Replaces one random subtree of x's tree with a newly grown one.
void Mutate(MersenneRandom& random, Simulation& simulation, Individual& x);

// The type tag of child k of a node with this code and text (the first tag rule).
DataType ChildTag(const Simulation& simulation, const ProgramNode& parent, int k);
// The first rule's tag refined for the node itself: an attribute's declared type, an
// argument's column type.
DataType RefineTag(const Simulation& simulation, DataType tag, const ProgramNode& node, const AttributeStore& store);
// The type-consistency check.
bool CheckTree(const Simulation& simulation, const ProgramNode* node, DataType expected,
               const AttributeStore& store);
bool IsValid(const Simulation& simulation, const Individual& individual);

}  // namespace kelvor
