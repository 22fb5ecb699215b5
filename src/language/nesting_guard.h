#pragma once
// Counts parser recursion so that deep nesting ends the compile with an error instead
// of exhausting the stack.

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
