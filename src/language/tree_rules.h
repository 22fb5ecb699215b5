#pragma once
// Static rules about program trees: the data type each child slot expects, where
// RPB() is and what it must produce, and whether every call and attribute is known.
// All of them walk the leading (non-empty) slots without recursion.

#include <cstdint>
#include <string>
#include <vector>

#include "core/program_node.h"
#include "language/function_table.h"

namespace kelvor {

// The data-type code slot k of a node with this code and text expects (5: the
// attribute's own type, 6: an AttributeRef).
int ChildContext(int32_t code, const std::string& text, int k, const FunctionTable& functions);
// The first RpbCall node in depth-first order (node before children), or null.
const ProgramNode* FindRpb(const ProgramNode* tree);
// 7 when tree itself is an RpbCall; otherwise the context its parent gives the first
// RPB() that decides one; 4 when none does.
int RpbContext(const ProgramNode* tree, const FunctionTable& functions);
// False when a FunctionCall names a function that is not in the table.
bool AllCallsKnown(const ProgramNode* tree, const FunctionTable& functions);
// False when an AttributeRef's text is none of names.
bool AllAttributesDeclared(const ProgramNode* tree, const std::vector<std::string>& names);

}  // namespace kelvor
