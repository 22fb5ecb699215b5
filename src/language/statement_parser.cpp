// Statement parser. A text is an expression when it parses as one completely;
// otherwise it is a statement list. Statements are chained: each holds the next one in
// the slot after its operands.
#include <memory>
#include <utility>

#include "language/parser.h"
#include "language/tokens.h"

namespace kelvor {

namespace {
using Ptr = ProgramNode::Ptr;
}  // namespace

ProgramNode::Ptr Parser::ParseProgram() {
  // program -> expression | statement-list
  NextToken();
  if (Token().empty()) return nullptr;
  Lexer::State saved = Save();
  Ptr expression = ParseExpression();
  if (expression && Token() != ";" && AtEnd()) return expression;
  // A failure points at the furthest place the statement attempt read, since that
  // attempt decides; but when the text did not even read as an expression and the
  // expression got further (a formula such as «1 / (1 + &Raw»), that place is the one.
  // An expression that read whole but was followed by more is a statement read as a
  // call («Declare(&n, "Integer");»), and says nothing.
  expressionReach_ = expression ? Lexer::Reach{} : lexer_.Reached();
  expression.reset();
  Restore(std::move(saved));
  lexer_.SetReached({});
  lexer_.NoteReach();
  Ptr list = ParseStatementList();
  if (list && AtEnd()) return list;
  return nullptr;
}

ProgramNode::Ptr Parser::ParseBlock() {
  // block -> "{" statement-list "}"
  if (Token() != "{") return nullptr;
  NestingGuard guard(*this);
  NextToken();
  Ptr list = ParseStatementList();
  if (!list) return nullptr;
  if (Token() != "}") Fail("Expected '}'");
  NextToken();
  return list;
}

ProgramNode::Ptr Parser::ParseStatementList() {
  // statement-list -> block | statement { statement } [ block ]
  // Built in a loop rather than by recursion: a program may hold any number of statements.
  if (Ptr block = ParseBlock()) return block;
  Ptr first = ParseStatement();
  if (!first || AtEnd() || Token() == "}") return first;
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
    if (AtEnd() || Token() == "}") return first;
  }
}

ProgramNode::Ptr Parser::ParseStatement() {
  // statement -> assign ";" | map | if | while | do-until | push ";" | pop ";" |
  //              replace ";" | declare ";" | call ";"
  Ptr statement;
  if (IsAttributeToken(Token())) {
    statement = ParseAssign();
    if (!statement) return nullptr;
    if (Token() != ";") Fail("Expected ';'");
    NextToken();
    return statement;
  }
  if (Token() == "Map") return ParseMap();
  if (Token() == "If") return ParseIf();
  if (Token() == "While") return ParseWhile();
  if (Token() == "DoUntil") return ParseDoUntil();
  if (Token() == "Push")
    statement = ParsePush();
  else if (Token() == "Pop")
    statement = ParsePop();
  else if (Token() == "Replace")
    statement = ParseReplace();
  else if (Token() == "Declare")
    statement = ParseDeclare();
  else
    statement = ParseCall();
  if (!statement || Token() != ";") return nullptr;
  NextToken();
  return statement;
}

ProgramNode::Ptr Parser::ParseAssign() {
  // assign -> attribute ":=" expression
  Ptr attribute = ParseAttribute();
  if (!attribute || Token() != ":=") return nullptr;
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::Assign, "Assign");
  node->SetChild(0, std::move(attribute));
  Ptr value = ParseExpression();
  if (!value) Fail("Invalid Expression in Assign statement");
  node->SetChild(1, std::move(value));
  return node;
}

ProgramNode::Ptr Parser::ParseMap() {
  // map -> "Map" "(" attribute ")" "{" value-list "}"
  NextToken();
  if (Token() != "(") Fail("Expected '(' in Map statement");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::Map, "Map");
  Ptr attribute = ParseAttribute();
  if (!attribute) Fail("Expected valid Attribute (&<attr> format)");
  node->SetChild(0, std::move(attribute));
  if (Token() != ")") Fail("Expected ')' in Map Statement");
  NextToken();
  if (Token() != "{") Fail("Expected '{' in Map Statement");
  NextToken();
  Ptr values = ParseValueList();
  if (!values) return nullptr;
  if (Token() != "}") Fail("Expected '}'in Map Statement");
  node->SetChild(1, std::move(values));
  NextToken();
  return node;
}

ProgramNode::Ptr Parser::ParseValueList() {
  // value-list -> value { value }; each Value holds the next one in its slot 2.
  Ptr first = ParseValue();
  ProgramNode* last = first.get();
  while (last && Token() != "}") {
    Ptr next = ParseValue();
    ProgramNode* added = next.get();
    last->SetChild(2, std::move(next));
    last = added;
  }
  return first;
}

ProgramNode::Ptr Parser::ParseValue() {
  // value -> "Value" expression block
  if (Token() != "Value") Fail("Expected 'Value'");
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

ProgramNode::Ptr Parser::ParseIf() {
  // if -> "If" "(" expression ")" block [ "Else" block ]
  NextToken();
  if (Token() != "(") Fail("Expected '(' in If statement");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::If, "If");
  Ptr condition = ParseExpression();
  if (!condition) return nullptr;
  node->SetChild(0, std::move(condition));
  if (Token() != ")") Fail("Expected ')' in If Statement");
  NextToken();
  Ptr then = ParseBlock();
  if (!then) return nullptr;
  node->SetChild(1, std::move(then));
  if (Token() == "Else") {
    NextToken();
    Ptr otherwise = ParseBlock();
    if (!otherwise) return nullptr;
    node->SetChild(2, std::move(otherwise));
  } else {
    node->SetChild(2, std::make_unique<ProgramNode>(NodeCode::NoOp, "No-op"));
  }
  return node;
}

ProgramNode::Ptr Parser::ParseWhile() {
  // while -> "While" "(" or-level ")" block
  NextToken();
  if (Token() != "(") Fail("Expected '(' after While statement");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::While, "While");
  Ptr condition = ParseOrLevel();
  if (!condition) return nullptr;
  node->SetChild(0, std::move(condition));
  if (Token() != ")") Fail("Expected ')' after While statement");
  NextToken();
  Ptr body = ParseBlock();
  if (!body) Fail("Expected complex statement after While statement");
  node->SetChild(1, std::move(body));
  return node;
}

ProgramNode::Ptr Parser::ParseDoUntil() {
  // do-until -> "DoUntil" "(" or-level ")" block; the body is stored first (slot 0).
  NextToken();
  if (Token() != "(") Fail("Expected '(' after DoUntil");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::DoUntil, "Do-Until");
  Ptr condition = ParseOrLevel();
  if (!condition) return nullptr;
  node->SetChild(1, std::move(condition));
  if (Token() != ")") Fail("Expected ')' after expression in DoUntil");
  NextToken();
  Ptr body = ParseBlock();
  if (!body) Fail("Expected complex statement after DoUntil");
  node->SetChild(0, std::move(body));
  return node;
}

ProgramNode::Ptr Parser::ParsePush() {
  // push -> "Push" "(" attribute "," expression ")"
  NextToken();
  if (Token() != "(") Fail("Expected '(' after Push statement");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::Push, "Push");
  Ptr attribute = ParseAttribute();
  if (!attribute) Fail("First argument of Push is not an Attribute ");
  if (Token() != ",") Fail("Expected ',' in Push statement");
  node->SetChild(0, std::move(attribute));
  NextToken();
  Ptr value = ParseExpression();
  if (!value) Fail("Expected valid expression as second argument of Push");
  if (Token() != ")") Fail("Expected ')' after Push statement");
  node->SetChild(1, std::move(value));
  NextToken();
  return node;
}

ProgramNode::Ptr Parser::ParsePop() {
  // pop -> "Pop" "(" attribute "," attribute ")"
  NextToken();
  if (Token() != "(") Fail("Expected '(' after Pop statement");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::Pop, "Pop");
  Ptr stack = ParseAttribute();
  if (!stack) Fail("Expected attribute as first argument of Pop statement");
  node->SetChild(0, std::move(stack));
  if (Token() != ",") Fail("Expected ',' after first Pop argument");
  NextToken();
  Ptr target = ParseAttribute();
  if (!target) Fail("Expected attribute as second argument of Pop statement");
  node->SetChild(1, std::move(target));
  if (Token() != ")") Fail("Expected ')' after second argument of Pop statement");
  NextToken();
  return node;
}

ProgramNode::Ptr Parser::ParseReplace() {
  // replace -> "Replace" "(" attribute "," string-term "," additive "," additive ")"
  NextToken();
  if (Token() != "(") Fail("Expected '(' after Replace statement");
  NextToken();
  auto node = std::make_unique<ProgramNode>(NodeCode::Replace, "Replace");
  Ptr attribute = ParseAttribute();
  if (!attribute) Fail("Expected valid attribute as first argument of Replace statement");
  if (Token() != ",") Fail("Expected ',' after first argument of Replace statement");
  node->SetChild(0, std::move(attribute));
  NextToken();
  Ptr source = ParseStringTerm();
  if (!source) Fail("Expected valid string argument in Replace statement");
  if (Token() != ",") Fail("Expected ',' after second argument in Replace statement");
  node->SetChild(1, std::move(source));
  NextToken();
  Ptr start = ParseAdditive();
  if (!start) return nullptr;
  if (Token() != ",") Fail("Expected ',' after third argument in Replace statement");
  node->SetChild(2, std::move(start));
  NextToken();
  Ptr length = ParseAdditive();
  if (!length) return nullptr;
  if (Token() != ")") Fail("Expected ')' after Replace statement");
  node->SetChild(3, std::move(length));
  NextToken();
  return node;
}

ProgramNode::Ptr Parser::ParseDeclare() {
  // declare -> "Declare" "(" attribute "," '"' ("Number" | "Boolean" | "String") '"' ")"
  NextToken();
  if (Token() != "(") Fail("Expected '(' after Declare statement");
  NextToken();
  Ptr attribute = ParseAttribute();
  if (!attribute) Fail("Expected valid Attribute in Declare statement");
  if (Token() != ",") Fail("Expected ',' in Declare statement");
  auto node = std::make_unique<ProgramNode>(NodeCode::Declare, "Declare");
  node->SetChild(0, std::move(attribute));
  NextToken();
  if (Token() != "\"") Fail("Declare's types need to be enclosed in quotation marks");
  NextToken();
  if (Token() != "Number" && Token() != "Boolean" && Token() != "String")
    Fail("bad type declaration in Declare: " + Token());
  node->SetChild(1, std::make_unique<ProgramNode>(NodeCode::StringConstant, Token()));
  NextToken();
  if (Token() != "\"") Fail("Declare's types need to be enclosed in quotation marks");
  NextToken();
  if (Token() != ")") Fail("Expected ')' after Declare statement");
  NextToken();
  return node;
}

}  // namespace kelvor
