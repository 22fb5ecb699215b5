#pragma once
// C source rendering of an honor-roll individual inside its environment.

#include <string>

#include "core/program_node.h"
#include "render/render_inputs.h"

namespace kelvor {

// The text written for a node that C cannot express.
inline constexpr const char* kCErrorMarker = "<*ERROR*>";

// The complete C file: banner, attribute globals, user functions, the GetAt and Replace
// helpers the text needs, and main with every RPB() replaced by the branch. "\n" ends
// every line. Without a base tree (no prepared state) the result is a short comment
// saying so instead of a program.
std::string GenerateCSource(const RenderInput& input);

// The C text of one subtree; `level` is the tab indentation of the statements the node
// writes. RPB() nodes are replaced by `branch`; calls are resolved in `functions`.
// Iterative: the depth of the tree costs heap, not stack.
std::string NodeToC(const ProgramNode* node, int level, const ProgramNode* branch,
                    const FunctionCatalog& functions);

}  // namespace kelvor
