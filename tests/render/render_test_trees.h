#pragma once
// Small builders for hand-made program trees in the render tests.

#include <string>
#include <utility>

#include "core/node_codes.h"
#include "core/program_node.h"

namespace kelvor::test {

inline ProgramNode::Ptr Num(std::string text) { return MakeNode(NodeCode::NumberConstant, std::move(text)); }
inline ProgramNode::Ptr Attr(std::string name) { return MakeNode(NodeCode::AttributeRef, std::move(name)); }
inline ProgramNode::Ptr Str(std::string text) { return MakeNode(NodeCode::StringConstant, std::move(text)); }
inline ProgramNode::Ptr NoOp() { return MakeNode(NodeCode::NoOp, "No-op"); }
inline ProgramNode::Ptr Rpb() { return MakeNode(NodeCode::RpbCall, "RPB"); }

template <typename... Next>
ProgramNode::Ptr Assign(std::string target, ProgramNode::Ptr value, Next&&... next) {
  return MakeNode(NodeCode::Assign, "Assign", Attr(std::move(target)), std::move(value),
                  std::forward<Next>(next)...);
}

// A chain of `length` assignments x := 1, each holding the next in slot 2.
inline ProgramNode::Ptr AssignChain(int length) {
  ProgramNode::Ptr first = Assign("x", Num("1"));
  ProgramNode* last = first.get();
  for (int i = 1; i < length; ++i) {
    last->AppendChild(Assign("x", Num("1")));
    last = last->GetChild(2);
  }
  return first;
}

}  // namespace kelvor::test
