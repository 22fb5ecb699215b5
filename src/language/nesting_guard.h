#pragma once
// Counts parser recursion so that deep nesting, or a character that no lexer rule
// consumes (which would make the parser call itself forever), ends the compile with
// an error instead of exhausting the stack.

#include "language/compiled_program.h"

namespace kelvor {

class NestingGuard {
 public:
  explicit NestingGuard(CompiledProgram& program);
  ~NestingGuard() { --program_.nesting_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  CompiledProgram& program_;
};

}  // namespace kelvor
