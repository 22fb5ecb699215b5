#pragma once
// A program tree as one JSON object: {"code":C,"text":"T","children":[...]} with the
// ten slots as null or a node, trailing nulls dropped.

#include <string>
#include <string_view>

#include "core/program_node.h"

namespace kelvor::cli {

// Written without recursion: a statement chain may be as deep as the program is long.
std::string TreeToJson(const ProgramNode* root);

// A byte string as a JSON string literal (bytes read as Latin-1), quotes included.
std::string JsonString(std::string_view bytes);

}  // namespace kelvor::cli
