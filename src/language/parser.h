#pragma once
// The parser of the environment language: reads one text into a program tree, or says
// where and why it could not (compile_failure.h). A Parser lives for one text only;
// CompiledProgram::Compile makes one and keeps what it gives.
//
// A text is an expression when it parses as one completely; otherwise it is a
// statement list (expression_parser.cpp, statement_parser.cpp; each parse function
// opens with its grammar rule). Every compile error goes through Fail, and Parse is
// where it ends.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/program_node.h"
#include "language/compile_failure.h"
#include "language/lexer.h"

namespace kelvor {

class Parser {
 public:
  // Parser recursion deeper than this ends the compile with an error of our own,
  // so that no text can exhaust the stack.
  static constexpr int kMaxNesting = 400;

  // The tree of a text, or null and where and why it failed. The failure's message is
  // empty when the text failed without one of the language's messages.
  struct Result {
    ProgramNode::Ptr tree;
    std::optional<CompileFailure> failure;
  };
  static Result Parse(const std::string& text);

 private:
  explicit Parser(const std::string& text);
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The one carrier of compile errors; thrown by Fail, caught by Parse (ParseCall
  // passes it on after it has noted how far it read).
  struct CompilationException {
    std::string message;
  };
  [[noreturn]] static void Fail(std::string message);
  // The failure at the furthest place reached, with the language's message (or none).
  CompileFailure FailureAtReach(std::string message) const;

  // Counts parser recursion so that deep nesting ends the compile with an error
  // instead of exhausting the stack.
  class NestingGuard {
   public:
    explicit NestingGuard(Parser& parser);
    ~NestingGuard() { --parser_.nesting_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    Parser& parser_;
  };

  // The lexer as the parse functions use it.
  const std::string& Token() const { return lexer_.CurrentToken(); }
  void NextToken() { lexer_.NextToken(); }
  Lexer::State Save() const { return lexer_.Save(); }
  void Restore(Lexer::State state) { lexer_.Restore(std::move(state)); }
  bool AtEnd() const { return lexer_.RemainingInput().empty(); }

  // Expression parser (expression_parser.cpp).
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

  // Statement parser (statement_parser.cpp).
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

  const std::string& source_;  // the text as given, for the places of failures
  Lexer lexer_;
  int nesting_ = 0;
  bool nestedTooDeeply_ = false;
  Lexer::Reach expressionReach_;  // how far a failed expression attempt read
  // Each call parsed so far, by the input position after its name: its tree (none when
  // it failed) and where the lexer stood after it.
  struct CallMemo {
    ProgramNode::Ptr tree;
    Lexer::State end;
    Lexer::Reach reach;  // the furthest place reached while parsing it
  };
  std::map<size_t, CallMemo> callMemo_;
};

}  // namespace kelvor
