#pragma once
// One compiled text of the environment language: the text, and the program tree a
// Parser (parser.h) made of it or where and why it failed. Once compiled, the tree does
// not change, so any number of ProgramRunners (program_runner.h) may run it at once.

#include <optional>
#include <string>

#include "core/messages.h"
#include "core/program_node.h"
#include "language/compile_failure.h"

namespace kelvor {

class CompiledProgram {
 public:
  CompiledProgram() = default;
  CompiledProgram(const CompiledProgram&) = delete;
  CompiledProgram& operator=(const CompiledProgram&) = delete;

  // Compiles text; true when a tree was produced. A compile error is shown through
  // messages as "Error in compile: " + its message.
  bool Compile(const std::string& text, MessageSink& messages);
  const std::string& SourceText() const { return source_; }
  // The compiled tree; null when none.
  const ProgramNode* Tree() const { return tree_.get(); }
  // Where and why the last Compile failed (compile_failure.h); null after a compile
  // that succeeded, and before the first.
  const CompileFailure* Failure() const { return failure_ ? &*failure_ : nullptr; }

 private:
  std::string source_;
  ProgramNode::Ptr tree_;
  std::optional<CompileFailure> failure_;
};

}  // namespace kelvor
