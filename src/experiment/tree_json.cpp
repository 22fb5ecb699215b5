/*
 * Writes a program tree as JSON from an explicit stack of frames, each holding a node, its next
 * slot and one past its last filled slot; a frame closes its object when the slot reaches that
 * end.
 */
#include "experiment/tree_json.h"

#include <vector>

#include "experiment/json_line.h"

namespace kelvor::experiment {

std::string TreeToJson(const ProgramNode* root) {
  if (!root) return "null";
  struct Frame {
    const ProgramNode* node;
    int slot;
    int end;  // one past the last filled slot
  };
  std::string out;
  auto open = [&out](const ProgramNode* node) {
    out += "{\"code\":" + std::to_string(node->GetCode()) + ",\"text\":" + JsonString(node->GetText()) +
           ",\"children\":[";
    int end = 0;
    // Children in slots 0 and 2 give end 3, written as child, null, child, with the later empty
    // slots dropped.
    for (int i = 0; i < ProgramNode::kSlots; ++i)
      if (node->GetChild(i)) end = i + 1;
    return Frame{node, 0, end};
  };
  std::vector<Frame> stack{open(root)};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.slot == top.end) {
      out += "]}";
      stack.pop_back();
      continue;
    }
    if (top.slot > 0) out += ",";
    const ProgramNode* child = top.node->GetChild(top.slot++);
    if (child)
      stack.push_back(open(child));
    else
      out += "null";
  }
  return out;
}

}  // namespace kelvor::experiment
