#pragma once
// Random program trees: the initial population and the subtrees mutation inserts.

#include <string>

#include "core/program_node.h"
#include "engine/random.h"
#include "engine/individual.h"
#include "engine/operator_context.h"

namespace kelvor {

// The tree of one Individual of the initial population, by the environment's strategy.
ProgramNode::Ptr GenerateInitialTree(MersenneRandom& random, const OperatorContext& context);
// A subtree rooted at depth that yields type, by the strategy that the generation mode
// and the environment select.
ProgramNode::Ptr GenerateSubtree(MersenneRandom& random, const OperatorContext& context, int depth, DataType type);
ProgramNode::Ptr GrowSubtree(MersenneRandom& random, const OperatorContext& context, int depth, DataType type);
ProgramNode::Ptr FullSubtree(MersenneRandom& random, const OperatorContext& context, int depth, DataType type);
ProgramNode::Ptr GenerateFunctionNode(MersenneRandom& random, const OperatorContext& context, int depth, DataType type);
// The node of the selectable entry at index (a built-in), with its operands.
ProgramNode::Ptr GenerateBuiltinNode(MersenneRandom& random, const OperatorContext& context, int index,
                                     int depth, DataType type);
ProgramNode::Ptr GenerateTerminal(MersenneRandom& random, const OperatorContext& context, DataType type);
// Index of a random selectable entry; -1 when the list is empty (after the message).
int GetRandomFunction(MersenneRandom& random, const OperatorContext& context);
void DeclareIndividualAttributes(const RunRules& rules, Individual& individual);

// The node that stands in when no function of the requested type exists: a constant
// "1" for Number, a value slot, Boolean and String; a NoOp for a statement and for
// the types no function returns (none, an attribute slot), which mutation asks for
// only where a statement stands.
ProgramNode::Ptr FallbackNode(DataType type);

// Index into the built-in generation table for a name, -1 when it is not listed.
int BuiltinGenerationIndex(const std::string& name);
// The operands of the built-in at that index, a chained statement counted as one.
int BuiltinFanout(int index);

// Starts the node count of one new tree or subtree that may hold at most limit nodes
// (RunRules::TreeNodeLimit unless the limit does not bind).
void BeginGrowth(GrowthBudget& growth, int64_t limit);

inline constexpr const char* kNoTerminalMessage =
    "No selectable terminal, and no zero-parameter function exists to return a terminal.";
inline constexpr const char* kCatastrophicMessage = "Catastrophic error in GetRandomFunction()";
inline constexpr const char* kCatastrophicName = "Catastrophic error!";

}  // namespace kelvor
