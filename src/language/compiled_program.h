#pragma once
// One compiled text of the environment language: it compiles the text into a program
// tree (lexer, expression and statement parsers). Once compiled, the tree does not
// change, so any number of ProgramRunners (program_runner.h) may run it at once.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "core/program_node.h"

namespace kelvor {

// The one carrier of compile errors; thrown by value, caught only by Compile.
class CompilationException {
 public:
  explicit CompilationException(std::string text) : message(std::move(text)) {}
  std::string message;
};

class CompiledProgram {
 public:
  // Parser recursion deeper than this ends the compile with an error of our own,
  // so that no text can exhaust the stack.
  static constexpr int kMaxNesting = 400;

  CompiledProgram() = default;
  virtual ~CompiledProgram() = default;
  CompiledProgram(const CompiledProgram&) = delete;
  CompiledProgram& operator=(const CompiledProgram&) = delete;

  // ---- Compiling -------------------------------------------------------------------
  // Compiles text; true when a tree was produced. A compile error is shown through
  // messages as "Error in compile: " + its message.
  bool Compile(const std::string& text, MessageSink& messages);
  const std::string& SourceText() const { return source_; }
  // The compiled tree; null when none.
  const ProgramNode* Tree() const { return tree_; }

  // Lexer: the remaining input is source_ from position at_ on.
  void PrepareSource(const std::string& text);
  void NextToken();
  const std::string& CurrentToken() const { return token_; }
  std::string_view RemainingInput() const { return std::string_view(input_).substr(at_); }

 private:
  struct LexerState {
    size_t at;
    std::string token;
  };
  LexerState Save() const { return {at_, token_}; }
  void Restore(LexerState state) {
    at_ = state.at;
    token_ = std::move(state.token);
  }
  [[noreturn]] void Fail(std::string message) const;
  ProgramNode::Ptr CompileSource();

  // Expression parser.
  ProgramNode::Ptr ParseExpression();
  ProgramNode::Ptr ParseStringTerm();
  ProgramNode::Ptr ParseOrLevel();
  ProgramNode::Ptr ParseAndLevel();
  ProgramNode::Ptr ParseComparison();
  ProgramNode::Ptr ParseAdditive();
  ProgramNode::Ptr ParseMultiplicative();
  ProgramNode::Ptr ParsePrimary();
  ProgramNode::Ptr ParseCall();
  ProgramNode::Ptr ParseCallOnce();
  ProgramNode::Ptr ParseAttribute();

  // Statement parser.
  ProgramNode::Ptr ParseProgram();
  ProgramNode::Ptr ParseBlock();
  ProgramNode::Ptr ParseStatementList();
  ProgramNode::Ptr ParseStatement();
  ProgramNode::Ptr ParseAssign();
  ProgramNode::Ptr ParseMap();
  ProgramNode::Ptr ParseValueList();
  ProgramNode::Ptr ParseValue();
  ProgramNode::Ptr ParseIf();
  ProgramNode::Ptr ParseWhile();
  ProgramNode::Ptr ParseDoUntil();
  ProgramNode::Ptr ParsePush();
  ProgramNode::Ptr ParsePop();
  ProgramNode::Ptr ParseReplace();
  ProgramNode::Ptr ParseDeclare();

  friend class NestingGuard;

  // Compile state.
  std::string source_;
  ProgramNode::Ptr owned_;
  const ProgramNode* tree_ = nullptr;
  std::string input_;  // the prepared source; consumed from at_ on
  size_t at_ = 0;
  std::string token_;
  int nesting_ = 0;
  // Each call parsed so far, by the input position after its name: its tree (none when
  // it failed) and where the lexer stood after it.
  struct CallMemo {
    ProgramNode::Ptr tree;
    LexerState end;
  };
  std::map<size_t, CallMemo> callMemo_;
};

}  // namespace kelvor
