#include "core/program_node.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kelvor {

std::string_view NodeCodeName(int32_t code) {
  switch (code) {
#define KELVOR_CODE_NAME(value, name, text) \
  case value:                               \
    return #name;
    KELVOR_NODE_CODES(KELVOR_CODE_NAME)
#undef KELVOR_CODE_NAME
    default:
      return "";
  }
}

int DataTypeFromName(std::string_view name) {
  if (name == "Number") return DataType::Number;
  if (name == "Boolean") return DataType::Boolean;
  if (name == "String") return DataType::String;
  if (name == "Void") return DataType::Void;
  return DataType::None;
}

std::string_view DataTypeName(int type) {
  switch (type) {
    case DataType::Number: return "Number";
    case DataType::Boolean: return "Boolean";
    case DataType::String: return "String";
    case DataType::Void: return "Void";
    default: return "";
  }
}

ProgramNode::~ProgramNode() {
  // Detach the subtrees onto an explicit stack; every node freed from it has empty
  // slots by then, so no destructor below recurses.
  std::vector<Ptr> pending;
  for (auto& child : children_)
    if (child) pending.push_back(std::move(child));
  while (!pending.empty()) {
    Ptr node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->children_)
      if (child) pending.push_back(std::move(child));
  }
}

void ProgramNode::AppendChild(Ptr node) {
  const int slot = ChildCount();
  if (slot < kSlots) SetChild(slot, std::move(node));
}

int ProgramNode::ChildCount() const {
  int n = 0;
  while (n < kSlots && children_[static_cast<size_t>(n)]) ++n;
  return n;
}

int ProgramNode::Depth() const {
  std::vector<std::pair<const ProgramNode*, int>> stack{{this, 1}};
  int deepest = 0;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    for (const auto& child : node->children_)
      if (child) stack.emplace_back(child.get(), depth + 1);
  }
  return deepest;
}

int ProgramNode::Size() const {
  std::vector<const ProgramNode*> stack{this};
  int size = 0;
  while (!stack.empty()) {
    const ProgramNode* node = stack.back();
    stack.pop_back();
    ++size;
    for (const auto& child : node->children_)
      if (child) stack.push_back(child.get());
  }
  return size;
}

ProgramNode::Ptr ProgramNode::Copy() const {
  auto root = std::make_unique<ProgramNode>(token_.code, token_.text);
  std::vector<std::pair<const ProgramNode*, ProgramNode*>> stack;
  stack.reserve(64);  // enough for most trees without growing
  stack.emplace_back(this, root.get());
  while (!stack.empty()) {
    auto [from, to] = stack.back();
    stack.pop_back();
    for (size_t i = 0; i < kSlots; ++i) {
      if (const ProgramNode* child = from->children_[i].get()) {
        to->children_[i] = std::make_unique<ProgramNode>(child->token_.code, child->token_.text);
        stack.emplace_back(child, to->children_[i].get());
      }
    }
  }
  return root;
}

std::string Dump(const ProgramNode* node) {
  if (!node) return "null";
  std::string out;
  // Each frame is a node whose children are being written and the next slot to look at.
  struct Frame {
    const ProgramNode* node;
    int slot;
    int last;
  };
  auto open = [&out](const ProgramNode* n) {
    const std::string_view name = NodeCodeName(n->GetCode());
    out += name.empty() ? "Code" + std::to_string(n->GetCode()) : std::string(name);
    out += "(\"" + n->GetText() + "\"";
    int last = -1;
    for (int i = 0; i < ProgramNode::kSlots; ++i)
      if (n->GetChild(i)) last = i;
    return Frame{n, 0, last};
  };
  std::vector<Frame> stack{open(node)};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.slot > top.last) {
      out += ")";
      stack.pop_back();
      continue;
    }
    const ProgramNode* child = top.node->GetChild(top.slot++);
    out += ", ";
    if (child)
      stack.push_back(open(child));
    else
      out += "_";
  }
  return out;
}

}  // namespace kelvor
