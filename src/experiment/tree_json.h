#pragma once
// A program tree as one JSON object: {"code":C,"text":"T","children":[...]} with the
// ten slots as null or a node, trailing nulls dropped.

#include <string>

#include "core/program_node.h"
#include "experiment/json_line.h"  // JsonString, which the tree uses and callers with it

namespace kelvor::experiment {

// Written without recursion: a statement chain may be as deep as the program is long.
std::string TreeToJson(const ProgramNode* root);

}  // namespace kelvor::experiment
