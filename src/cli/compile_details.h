#pragma once
// The detail lines kelvor-cli prints after a compile failure's message lines (tree,
// eval, check): where the text failed and why, the source line, and a caret under the
// column:
//
//   at line 3, column 9 of the base program: unexpected character '#'
//     &y := 2 # 3;
//             ^
//
// each line beginning with two spaces, so that the language's own message stays the
// first line of standard error.
#include <string>
#include <string_view>

#include "language/compile_failure.h"

namespace kelvor::cli {

// The detail lines for failure in text (Latin-1 bytes), each ending in a line feed;
// textName ("the base program", "user function Square") is left out when empty.
std::string CompileDetailLines(const CompileFailure& failure, std::string_view text, std::string_view textName);

// Prints them to standard error.
void PrintCompileDetails(const CompileFailure& failure, std::string_view text, std::string_view textName);

}  // namespace kelvor::cli
