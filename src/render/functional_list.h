#pragma once
// The one-line prefix notation of a program tree.

#include <string>

#include "core/program_node.h"

namespace kelvor {

// Constants and attribute references are their bare text; every other node is
// " text(child, child, ...)" over its leading children, so « +(x, 1)». Null gives "".
// Iterative: any depth is fine.
std::string NodeToFunctionalList(const ProgramNode* node);

}  // namespace kelvor
