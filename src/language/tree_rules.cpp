/*
 * Answers static questions about a program tree by walking its nodes without recursion. AllNodes
 * hands every node reachable through leading child slots to a predicate and stops at the first
 * false. FindRpb, AllCallsKnown and AllAttributesDeclared are built on it. RpbContext keeps its
 * own stack so that a child's answer can travel back to its parent, and asks ChildContext for the
 * type the parent's slot expects.
 */
#include "language/tree_rules.h"

#include <algorithm>

#include "core/node_codes.h"
#include "core/tree_walk.h"

namespace kelvor {

namespace {
// Every node reachable through leading slots, node before children; stops early when
// visit returns false.
template <typename Visit>
bool AllNodes(const ProgramNode* tree, Visit visit) {
  // Maps the predicate's bool onto the walker's continue or stop choice, so the result is true
  // only when every visited node passed.
  return WalkTree(
      tree, [&visit](const ProgramNode* node, int) { return visit(node) ? WalkNext::Children : WalkNext::Stop; },
      WalkSlots::Leading);
}
}  // namespace

DataType ChildContext(int32_t code, const std::string& text, int k, const FunctionTable& functions) {
  using namespace NodeCode;
  switch (code) {
    case Add: case Subtract: case Multiply: case Divide: case Modulo:
    case Compare: case NumberConstant: case MathFunction:
      return DataType::Number;
    case Not: case And: case Or: case BooleanConstant:
      return DataType::Boolean;
    case StringConstant:
      return DataType::String;
    case FunctionCall:
      return functions.ReturnType(text);
    case AttributeRef: case Pop:
      return DataType::Attribute;
    case If: case While:
      // Slot 0 of If and While is the condition and later slots are statements, while DoUntil
      // keeps its condition in slot 1.
      return k == 0 ? DataType::Boolean : DataType::Void;
    case DoUntil:
      return k == 1 ? DataType::Boolean : DataType::Void;
    case Assign: case Push:
      return k == 0 ? DataType::Attribute : DataType::AnyValue;
    case Replace:
      if (k == 0) return DataType::Attribute;
      if (k == 1) return DataType::String;
      if (k == 2 || k == 3) return DataType::Number;
      return DataType::None;
    case GetAt:
      if (k == 0) return DataType::Attribute;
      if (k == 1 || k == 2) return DataType::Number;
      return BuiltinReturnType("GetAt");
    case NoOp:
      return DataType::Void;
    default:
      return DataType::None;
  }
}

const ProgramNode* FindRpb(const ProgramNode* tree) {
  const ProgramNode* found = nullptr;
  AllNodes(tree, [&found](const ProgramNode* node) {
    // Returning true keeps the walk going; the first RpbCall stores itself and stops the walk, so
    // any later one is ignored.
    if (node->GetCode() != NodeCode::RpbCall) return true;
    found = node;
    return false;
  });
  return found;
}

DataType RpbContext(const ProgramNode* tree, const FunctionTable& functions) {
  if (!tree) return DataType::None;
  // What a frame returns when its node is the RPB() itself: no type, "ask my parent".
  constexpr auto kIsRpb = static_cast<DataType>(7);
  // An explicit stack of (node, child being examined); result carries the value the
  // last finished frame returned.
  struct Frame {
    const ProgramNode* node;
    int k;  // -1 before the node itself was looked at
  };
  std::vector<Frame> stack{{tree, -1}};
  DataType result = DataType::None;
  while (!stack.empty()) {
    const size_t top = stack.size() - 1;
    const ProgramNode* node = stack[top].node;
    int& k = stack[top].k;
    // On a frame's first visit an RPB() answers the marker at once. A node without child 0 has no
    // leading children and answers None. Any other node descends into child 0.
    if (k < 0) {
      if (node->GetCode() == NodeCode::RpbCall) {
        result = kIsRpb;
        stack.pop_back();
      } else if (!node->GetChild(0)) {
        result = DataType::None;
        stack.pop_back();
      } else {
        k = 0;
        stack.push_back({node->GetChild(0), -1});
      }
      continue;
    }
    // Child k has returned result.
    if (result == kIsRpb) {
      result = ChildContext(node->GetCode(), node->GetText(), k, functions);
      stack.pop_back();
    } else if (result != DataType::None) {
      stack.pop_back();
    } else if (k + 1 < ProgramNode::kSlots && node->GetChild(k + 1)) {
      ++k;
      stack.push_back({node->GetChild(k), -1});
    } else {
      stack.pop_back();  // result stays None
    }
  }
  // A marker that survives to the root means the whole tree is the RPB() itself.
  return result == kIsRpb ? DataType::Void : result;
}

bool AllCallsKnown(const ProgramNode* tree, const FunctionTable& functions) {
  return AllNodes(tree, [&functions](const ProgramNode* node) {
    return node->GetCode() != NodeCode::FunctionCall || functions.Exists(node->GetText());
  });
}

bool AllAttributesDeclared(const ProgramNode* tree, const std::vector<std::string>& names) {
  return AllNodes(tree, [&names](const ProgramNode* node) {
    return node->GetCode() != NodeCode::AttributeRef ||
           std::find(names.begin(), names.end(), node->GetText()) != names.end();
  });
}

}  // namespace kelvor
