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

// The data type slot k of a node with this code and text expects (AnyValue: the
// attribute's own type, Attribute: an AttributeRef).
DataType ChildContext(int32_t code, const std::string& text, int k, const FunctionTable& functions);
// The first RpbCall node in depth-first order (node before children), or null.
const ProgramNode* FindRpb(const ProgramNode* tree);
// The context in which tree generation grows the first RPB(): the one its parent gives
// it, or Void when the RPB() is the whole program (a statement); None when no RPB()
// decides one.
DataType RpbContext(const ProgramNode* tree, const FunctionTable& functions);
// False when a FunctionCall names a function that is not in the table.
bool AllCallsKnown(const ProgramNode* tree, const FunctionTable& functions);
// False when an AttributeRef's text is none of names.
bool AllAttributesDeclared(const ProgramNode* tree, const std::vector<std::string>& names);

}  // namespace kelvor
