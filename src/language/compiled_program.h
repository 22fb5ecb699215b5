#pragma once
// One compiled text of the environment language: it compiles the text into a program
// tree (lexer, expression and statement parsers). Once compiled, the tree does not
// change, so any number of ProgramRunners (program_runner.h) may run it at once.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "core/program_node.h"
#include "language/compile_failure.h"

namespace kelvor {

// The one carrier of compile errors; thrown by value, caught only by Compile (a parser
// that notes where it stopped passes it on).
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
  // Where and why the last Compile failed (compile_failure.h); null after a compile
  // that succeeded, and before the first.
  const CompileFailure* Failure() const { return failure_ ? &*failure_ : nullptr; }

  // Lexer: the remaining input is the prepared source from position at_ on.
  void PrepareSource(const std::string& text);
  void NextToken();
  const std::string& CurrentToken() const { return token_; }
  std::string_view RemainingInput() const { return std::string_view(input_).substr(at_); }
  // The byte offset in text of the character at offset prepared of PrepareSource(text)'s
  // result; the end of that result maps to just after its last character.
  static size_t SourceOffset(const std::string& text, size_t prepared);

 private:
  // The lexer state the parsers save and restore: the remaining input and the current
  // token, with where the token starts and whether the lexer stands at a character no
  // rule consumes (these two only say where and why a compile failed).
  struct LexerState {
    size_t at;
    std::string token;
    size_t tokenStart;
    bool stuck;
  };
  LexerState Save() const { return {at_, token_, tokenStart_, stuck_}; }
  void Restore(LexerState state) {
    at_ = state.at;
    token_ = std::move(state.token);
    tokenStart_ = state.tokenStart;
    stuck_ = state.stuck;
  }
  [[noreturn]] void Fail(std::string message) const;
  ProgramNode::Ptr CompileSource();
  // Keeps the furthest place the lexer has reached in the current attempt.
  void NoteReach();
  struct Reach;
  void MergeReach(const Reach& other);
  // The failure at the furthest place reached, with the language's message (or none).
  CompileFailure FailureAtReach(std::string message) const;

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
  size_t tokenStart_ = 0;
  bool stuck_ = false;  // the last NextToken met a character no rule consumes
  int nesting_ = 0;
  bool nestedTooDeeply_ = false;
  // The furthest place the lexer reached: a token's start, or an unusable character.
  struct Reach {
    bool valid = false;
    size_t point = 0;
    size_t end = 0;
    bool stuck = false;
  } reach_;
  Reach unusable_;          // the furthest unusable character met in any attempt
  Reach expressionReach_;  // how far a failed expression attempt read
  std::optional<CompileFailure> failure_;
  // Each call parsed so far, by the input position after its name: its tree (none when
  // it failed) and where the lexer stood after it.
  struct CallMemo {
    ProgramNode::Ptr tree;
    LexerState end;
    Reach reach;  // the furthest place reached while parsing it
  };
  std::map<size_t, CallMemo> callMemo_;
};

}  // namespace kelvor
