// Statement parser and the compile entry. A text is an expression when it parses as
// one completely; otherwise it is a statement list. Statements are chained: each holds
// the next one in the slot after its operands.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "language/compiled_program.h"
#include "language/nesting_guard.h"
#include "language/tokens.h"

namespace kelvor {

namespace {
using Ptr = ProgramNode::Ptr;
}  // namespace

NestingGuard::NestingGuard(CompiledProgram& program) : program_(program) {
  if (++program_.nesting_ <= CompiledProgram::kMaxNesting) return;
  --program_.nesting_;
  if (program_.stuck_) {
    // The parser went round on the token before a character no rule consumes (as
    // after «not #» or «(#»), which would never end: name the character that stopped it.
    const auto c = static_cast<unsigned char>(program_.input_[program_.at_]);
    char text[64];
    if (c > 32 && c < 127)
      std::snprintf(text, sizeof text, "Unexpected character '%c'", c);
    else
      std::snprintf(text, sizeof text, "Unexpected character (code %u)", c);
    program_.Fail(text);
  }
  program_.nestedTooDeeply_ = true;
  program_.Fail("Program is nested too deeply (more than " + std::to_string(CompiledProgram::kMaxNesting) +
                " levels)");
}

void CompiledProgram::Fail(std::string message) const { throw CompilationException(std::move(message)); }

bool CompiledProgram::Compile(const std::string& text, MessageSink& messages) {
  source_ = text;
  failure_.reset();
  try {
    owned_ = CompileSource();
    if (!owned_) failure_ = FailureAtReach("");
  } catch (const CompilationException& error) {
    owned_.reset();
    failure_ = FailureAtReach(error.message);
    messages.ShowMessage("Error in compile: " + error.message);
  }
  tree_ = owned_.get();
  input_.clear();
  input_.shrink_to_fit();
  callMemo_.clear();
  return tree_ != nullptr;
}

CompileFailure CompiledProgram::FailureAtReach(std::string message) const {
  CompileFailure failure;
  failure.message = std::move(message);
  const bool blank = input_.empty();
  // An unusable character is the cause wherever it was met; otherwise the furthest
  // place the deciding attempt read.
  const Reach& read =
      expressionReach_.valid && (!reach_.valid || expressionReach_.point > reach_.point) ? expressionReach_ : reach_;
  const Reach& place = unusable_.valid && !nestedTooDeeply_ ? unusable_ : read;
  size_t start = input_.size();
  size_t end = input_.size();
  if (place.valid) {
    start = std::min(place.point, input_.size());
    end = std::min(place.end, input_.size());
  }
  if (nestedTooDeeply_)
    failure.cause = CompileFailure::Cause::NestedTooDeeply;
  else if (place.valid && place.stuck)
    failure.cause = CompileFailure::Cause::UnusableCharacter;
  else if (blank)
    failure.cause = CompileFailure::Cause::EmptyText;
  else if (start >= input_.size())
    failure.cause = CompileFailure::Cause::EndOfText;
  else
    failure.cause = CompileFailure::Cause::UnexpectedToken;
  failure.token = input_.substr(start, end - start);
  // Map the token back to the text as written: from its first character to just
  // after its last one (blanks the lexer deleted may lie between).
  failure.offset = SourceOffset(source_, start);
  failure.length = end > start ? SourceOffset(source_, end - 1) + 1 - failure.offset : 0;
  if (blank) failure.offset = 0;
  LineAndColumn(source_, failure.offset, failure.line, failure.column);
  LineAndColumn(source_, failure.offset + failure.length, failure.endLine, failure.endColumn);
  return failure;
}

ProgramNode::Ptr CompiledProgram::CompileSource() {
  owned_.reset();
  tree_ = nullptr;
  token_.clear();
  tokenStart_ = 0;
  stuck_ = false;
  nesting_ = 0;
  nestedTooDeeply_ = false;
  reach_ = {};
  unusable_ = {};
  expressionReach_ = {};
  callMemo_.clear();
  input_ = source_;
  at_ = 0;
  if (!source_.empty()) PrepareSource(source_);
  return ParseProgram();
}

// program -> expression | statement-list
ProgramNode::Ptr CompiledProgram::ParseProgram() {
  NextToken();
  if (token_.empty()) return nullptr;
  LexerState saved = Save();
  Ptr expression = ParseExpression();
  if (expression && token_ != ";" && RemainingInput().empty()) return expression;
  // A failure points at the furthest place the statement attempt read, since that
  // attempt decides; but when the text did not even read as an expression and the
  // expression got further (a formula such as «1 / (1 + &Raw»), that place is the one.
  // An expression that read whole but was followed by more is a statement read as a
  // call («Declare(&n, "Integer");»), and says nothing.
  expressionReach_ = expression ? Reach{} : reach_;
  expression.reset();
  Restore(std::move(saved));
  reach_ = {};
  NoteReach();
  Ptr list = ParseStatementList();
  if (list && RemainingInput().empty()) return list;
  return nullptr;
}

// block -> "{" statement-list "}"
ProgramNode::Ptr CompiledProgram::ParseBlock() {
  if (token_ != "{") return nullptr;
  NestingGuard guard(*this);
  NextToken();
  Ptr list = ParseStatementList();
  if (!list) return nullptr;
  if (token_ != "}") Fail("Expected '}'");
  NextToken();
  return list;
}

// statement-list -> block | statement { statement } [ block ]
// Built in a loop rather than by recursion: a program may hold any number of statements.
ProgramNode::Ptr CompiledProgram::ParseStatementList() {
  if (Ptr block = ParseBlock()) return block;
  Ptr first = ParseStatement();
  if (!first || RemainingInput().empty() || token_ == "}") return first;
  ProgramNode* last = first.get();
  auto chain = [&](Ptr next) {
    if (last->ChildCount() == ProgramNode::kSlots)
      Fail("Too many arguments in call of function " + last->GetText());
    ProgramNode* added = next.get();
    last->AppendChild(std::move(next));
    last = added;
  };
  for (;;) {
    if (Ptr block = ParseBlock()) {
      chain(std::move(block));
      return first;
    }
    Ptr next = ParseStatement();
    if (!next) return nullptr;
    chain(std::move(next));
    if (RemainingInput().empty() || token_ == "}") return first;
  }
}

// statement -> assign ";" | map | if | while | do-until | push ";" | pop ";" |
//              replace ";" | declare ";" | call ";"
ProgramNode::Ptr CompiledProgram::ParseStatement() {
  Ptr statement;
  if (IsAttributeToken(token_)) {
    statement = ParseAssign();
    if (!statement) return nullptr;
    if (token_ != ";") Fail("Expected ';'");
    NextToken();
    return statement;
  }
  if (token_ == "Map") return ParseMap();
  if (token_ == "If") return ParseIf();
  if (token_ == "While") return ParseWhile();
  if (token_ == "DoUntil") return ParseDoUntil();
  if (token_ == "Push")
    statement = ParsePush();
  else if (token_ == "Pop")
    statement = ParsePop();
  else if (token_ == "Replace")
    statement = ParseReplace();
  else if (token_ == "Declare")
    statement = ParseDeclare();
  else
    statement = ParseCall();
  if (!statement || token_ != ";") return nullptr;
  NextToken();
  return statement;
}

// assign -> attribute ":=" expression
ProgramNode::Ptr CompiledProgram::ParseAssign() {
  Ptr attribute = ParseAttribute();
  if (!attribute || token_ != ":=") return nullptr;
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::Assign, "Assign");
  node->SetChild(0, std::move(attribute));
  Ptr value = ParseExpression();
  if (!value) Fail("Invalid Expression in Assign statement");
  node->SetChild(1, std::move(value));
  return node;
}

// map -> "Map" "(" attribute ")" "{" value-list "}"
ProgramNode::Ptr CompiledProgram::ParseMap() {
  NextToken();
  if (token_ != "(") Fail("Expected '(' in Map statement");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::Map, "Map");
  Ptr attribute = ParseAttribute();
  if (!attribute) Fail("Expected valid Attribute (&<attr> format)");
  node->SetChild(0, std::move(attribute));
  if (token_ != ")") Fail("Expected ')' in Map Statement");
  NextToken();
  if (token_ != "{") Fail("Expected '{' in Map Statement");
  NextToken();
  Ptr values = ParseValueList();
  if (!values) return nullptr;
  if (token_ != "}") Fail("Expected '}'in Map Statement");
  node->SetChild(1, std::move(values));
  NextToken();
  return node;
}

// value-list -> value { value }; each Value holds the next one in its slot 2.
ProgramNode::Ptr CompiledProgram::ParseValueList() {
  Ptr first = ParseValue();
  ProgramNode* last = first.get();
  while (last && token_ != "}") {
    Ptr next = ParseValue();
    ProgramNode* added = next.get();
    last->SetChild(2, std::move(next));
    last = added;
  }
  return first;
}

// value -> "Value" expression block
ProgramNode::Ptr CompiledProgram::ParseValue() {
  if (token_ != "Value") Fail("Expected 'Value'");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::Value, "Value");
  Ptr label = ParseExpression();
  if (!label) Fail("Expected valid expression in Value statement");
  node->SetChild(0, std::move(label));
  Ptr block = ParseBlock();
  if (!block) return nullptr;
  node->SetChild(1, std::move(block));
  return node;
}

// if -> "If" "(" expression ")" block [ "Else" block ]
ProgramNode::Ptr CompiledProgram::ParseIf() {
  NextToken();
  if (token_ != "(") Fail("Expected '(' in If statement");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::If, "If");
  Ptr condition = ParseExpression();
  if (!condition) return nullptr;
  node->SetChild(0, std::move(condition));
  if (token_ != ")") Fail("Expected ')' in If Statement");
  NextToken();
  Ptr then = ParseBlock();
  if (!then) return nullptr;
  node->SetChild(1, std::move(then));
  if (token_ == "Else") {
    NextToken();
    Ptr otherwise = ParseBlock();
    if (!otherwise) return nullptr;
    node->SetChild(2, std::move(otherwise));
  } else {
    node->SetChild(2, std::make_unique<ProgramNode>(NodeCode::NoOp, "No-op"));
  }
  return node;
}

// while -> "While" "(" or-level ")" block
ProgramNode::Ptr CompiledProgram::ParseWhile() {
  NextToken();
  if (token_ != "(") Fail("Expected '(' after While statement");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::While, "While");
  Ptr condition = ParseOrLevel();
  if (!condition) return nullptr;
  node->SetChild(0, std::move(condition));
  if (token_ != ")") Fail("Expected ')' after While statement");
  NextToken();
  Ptr body = ParseBlock();
  if (!body) Fail("Expected complex statement after While statement");
  node->SetChild(1, std::move(body));
  return node;
}

// do-until -> "DoUntil" "(" or-level ")" block; the body is stored first (slot 0).
ProgramNode::Ptr CompiledProgram::ParseDoUntil() {
  NextToken();
  if (token_ != "(") Fail("Expected '(' after DoUntil");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::DoUntil, "Do-Until");
  Ptr condition = ParseOrLevel();
  if (!condition) return nullptr;
  node->SetChild(1, std::move(condition));
  if (token_ != ")") Fail("Expected ')' after expression in DoUntil");
  NextToken();
  Ptr body = ParseBlock();
  if (!body) Fail("Expected complex statement after DoUntil");
  node->SetChild(0, std::move(body));
  return node;
}

// push -> "Push" "(" attribute "," expression ")"
ProgramNode::Ptr CompiledProgram::ParsePush() {
  NextToken();
  if (token_ != "(") Fail("Expected '(' after Push statement");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::Push, "Push");
  Ptr attribute = ParseAttribute();
  if (!attribute) Fail("First argument of Push is not an Attribute ");
  if (token_ != ",") Fail("Expected ',' in Push statement");
  node->SetChild(0, std::move(attribute));
  NextToken();
  Ptr value = ParseExpression();
  if (!value) Fail("Expected valid expression as second argument of Push");
  if (token_ != ")") Fail("Expected ')' after Push statement");
  node->SetChild(1, std::move(value));
  NextToken();
  return node;
}

// pop -> "Pop" "(" attribute "," attribute ")"
ProgramNode::Ptr CompiledProgram::ParsePop() {
  NextToken();
  if (token_ != "(") Fail("Expected '(' after Pop statement");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::Pop, "Pop");
  Ptr stack = ParseAttribute();
  if (!stack) Fail("Expected attribute as first argument of Pop statement");
  node->SetChild(0, std::move(stack));
  if (token_ != ",") Fail("Expected ',' after first Pop argument");
  NextToken();
  Ptr target = ParseAttribute();
  if (!target) Fail("Expected attribute as second argument of Pop statement");
  node->SetChild(1, std::move(target));
  if (token_ != ")") Fail("Expected ')' after second argument of Pop statement");
  NextToken();
  return node;
}

// replace -> "Replace" "(" attribute "," string-term "," additive "," additive ")"
ProgramNode::Ptr CompiledProgram::ParseReplace() {
  NextToken();
  if (token_ != "(") Fail("Expected '(' after Replace statement");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::Replace, "Replace");
  Ptr attribute = ParseAttribute();
  if (!attribute) Fail("Expected valid attribute as first argument of Replace statement");
  if (token_ != ",") Fail("Expected ',' after first argument of Replace statement");
  node->SetChild(0, std::move(attribute));
  NextToken();
  Ptr source = ParseStringTerm();
  if (!source) Fail("Expected valid string argument in Replace statement");
  if (token_ != ",") Fail("Expected ',' after second argument in Replace statement");
  node->SetChild(1, std::move(source));
  NextToken();
  Ptr start = ParseAdditive();
  if (!start) return nullptr;
  if (token_ != ",") Fail("Expected ',' after third argument in Replace statement");
  node->SetChild(2, std::move(start));
  NextToken();
  Ptr length = ParseAdditive();
  if (!length) return nullptr;
  if (token_ != ")") Fail("Expected ')' after Replace statement");
  node->SetChild(3, std::move(length));
  NextToken();
  return node;
}

// declare -> "Declare" "(" attribute "," '"' ("Number" | "Boolean" | "String") '"' ")"
ProgramNode::Ptr CompiledProgram::ParseDeclare() {
  NextToken();
  if (token_ != "(") Fail("Expected '(' after Declare statement");
  NextToken();
  Ptr attribute = ParseAttribute();
  if (!attribute) Fail("Expected valid Attribute in Declare statement");
  if (token_ != ",") Fail("Expected ',' in Declare statement");
  auto node = std::make_unique<ProgramNode>(NodeCode::Declare, "Declare");
  node->SetChild(0, std::move(attribute));
  NextToken();
  if (token_ != "\"") Fail("Declare's types need to be enclosed in quotation marks");
  NextToken();
  if (token_ != "Number" && token_ != "Boolean" && token_ != "String")
    Fail("bad type declaration in Declare: " + token_);
  node->SetChild(1, std::make_unique<ProgramNode>(NodeCode::StringConstant, token_));
  NextToken();
  if (token_ != "\"") Fail("Declare's types need to be enclosed in quotation marks");
  NextToken();
  if (token_ != ")") Fail("Expected ')' after Declare statement");
  NextToken();
  return node;
}

}  // namespace kelvor
