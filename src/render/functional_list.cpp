#include "render/functional_list.h"

#include <vector>

#include "core/node_codes.h"

namespace kelvor {

std::string NodeToFunctionalList(const ProgramNode* node) {
  if (node == nullptr) return {};
  // Each frame is a call form being written; `next` is the child to write next.
  struct Frame {
    const ProgramNode* node;
    int next;
    int count;
  };
  std::string out;
  std::vector<Frame> stack;
  auto open = [&](const ProgramNode* n) {
    if (NodeCode::IsTerminal(n->GetCode())) {
      out += n->GetText();
      return;
    }
    out += ' ';
    out += n->GetText();
    out += '(';
    stack.push_back({n, 0, n->ChildCount()});
  };
  open(node);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.count) {
      out += ')';
      stack.pop_back();
      continue;
    }
    if (frame.next > 0) out += ", ";
    const ProgramNode* child = frame.node->GetChild(frame.next++);
    open(child);  // may grow the stack; `frame` is not used afterwards
  }
  return out;
}

}  // namespace kelvor
