#include "language/compiled_program.h"

#include <utility>

#include "language/parser.h"

namespace kelvor {

bool CompiledProgram::Compile(const std::string& text, MessageSink& messages) {
  source_ = text;
  tree_.reset();  // the old tree goes before the parser builds the new one
  Parser::Result result = Parser::Parse(source_);
  tree_ = std::move(result.tree);
  failure_ = std::move(result.failure);
  // Every message the parser raises says something; a failure without one is silent.
  if (failure_ && !failure_->message.empty()) messages.ShowMessage("Error in compile: " + failure_->message);
  return tree_ != nullptr;
}

}  // namespace kelvor
