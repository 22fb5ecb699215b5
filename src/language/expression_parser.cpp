// Expression parser. The grammar is deliberately unconventional: the right operand of
// "+", "-", comparisons, "&&" and "||" is a whole Boolean-level expression (so they
// group to the right), while "*", "/" and "%" group to the left over primaries.
#include <array>
#include <memory>

#include "core/builtins.h"
#include "core/values.h"
#include "language/parser.h"
#include "language/tokens.h"

namespace kelvor {

namespace {
using Ptr = ProgramNode::Ptr;

bool IsMathName(const std::string& token) {
  const BuiltinInfo* builtin = FindBuiltin(token);
  return builtin && (builtin->uses & BuiltinUse::kMath);
}

bool IsComparisonToken(const std::string& token) {
  return token == "<" || token == ">" || token == "!=" || token == "<>" || token == ">=" ||
         token == "<=" || token == "=";
}
}  // namespace

ProgramNode::Ptr Parser::ParseExpression() {
  // expression -> string-term "=" string-term | or-level
  Lexer::State saved = Save();
  Ptr left = ParseStringTerm();
  if (left && Token() == "=") {
    auto compare = std::make_unique<ProgramNode>(NodeCode::Compare, "=");
    compare->SetChild(0, std::move(left));
    NextToken();
    if (Ptr right = ParseStringTerm()) {
      compare->SetChild(1, std::move(right));
      return compare;
    }
  } else if (left) {
    return left;
  }
  Restore(std::move(saved));
  return ParseOrLevel();
}

ProgramNode::Ptr Parser::ParseStringTerm() {
  // string-term -> '"' characters '"' | "GetAt" "(" attribute "," additive "," additive ")"
  if (Token() == "\"") {
    std::string text;
    if (!lexer_.ReadQuoted(text)) Fail("Error - mismatched quotes");
    auto literal = std::make_unique<ProgramNode>(NodeCode::StringConstant, text);
    NextToken();
    return literal;
  }
  if (Token() == "GetAt") {
    NextToken();
    if (Token() != "(") Fail("Expected '(' after GetAt function");
    auto node = std::make_unique<ProgramNode>(NodeCode::GetAt, "GetAt");
    NextToken();
    Ptr attribute = ParseAttribute();
    if (!attribute) Fail("Expected valid Attribute as first argument of GetAt");
    node->SetChild(0, std::move(attribute));
    if (Token() != ",") Fail("Expected ',' in GetAt call");
    NextToken();
    Ptr start = ParseAdditive();
    if (!start) return nullptr;
    node->SetChild(1, std::move(start));
    if (Token() != ",") Fail("Expected ',' in GetAt call");
    NextToken();
    Ptr length = ParseAdditive();
    if (!length) return nullptr;
    node->SetChild(2, std::move(length));
    if (Token() != ")") Fail("Expected ')' in GetAt call");
    NextToken();
    return node;
  }
  return nullptr;
}

ProgramNode::Ptr Parser::ParseOrLevel() {
  // or-level -> "not" or-level | and-level { "||" or-level }
  NestingGuard guard(*this);
  if (Token() == "not") {
    auto node = std::make_unique<ProgramNode>(NodeCode::Not, "not");
    NextToken();
    Ptr operand = ParseOrLevel();
    if (!operand) return nullptr;
    node->SetChild(0, std::move(operand));
    return node;
  }
  Ptr left = ParseAndLevel();
  while (left && Token() == "||") {
    auto node = std::make_unique<ProgramNode>(NodeCode::Or, "||");
    node->SetChild(0, std::move(left));
    NextToken();
    Ptr right = ParseOrLevel();
    if (!right) return nullptr;
    node->SetChild(1, std::move(right));
    left = std::move(node);
  }
  return left;
}

ProgramNode::Ptr Parser::ParseAndLevel() {
  // and-level -> comparison { "&&" or-level }
  Ptr left = ParseComparison();
  while (left && Token() == "&&") {
    auto node = std::make_unique<ProgramNode>(NodeCode::And, "&&");
    NextToken();
    node->SetChild(0, std::move(left));
    Ptr right = ParseOrLevel();
    if (!right) return nullptr;
    node->SetChild(1, std::move(right));
    left = std::move(node);
  }
  return left;
}

ProgramNode::Ptr Parser::ParseComparison() {
  // comparison -> additive { comparison-operator or-level }
  Ptr left = ParseAdditive();
  if (!left) return nullptr;
  while (IsComparisonToken(Token())) {
    auto node = std::make_unique<ProgramNode>(NodeCode::Compare, Token());
    node->SetChild(0, std::move(left));
    NextToken();
    Ptr right = ParseOrLevel();
    if (!right) return nullptr;
    node->SetChild(1, std::move(right));
    left = std::move(node);
  }
  return left;
}

ProgramNode::Ptr Parser::ParseAdditive() {
  // additive -> multiplicative { ("+" | "-") or-level }
  NestingGuard guard(*this);
  if (Token().empty()) return nullptr;
  Ptr left = ParseMultiplicative();
  while (!Token().empty() && (Token()[0] == '+' || Token()[0] == '-')) {
    if (!left) return nullptr;
    auto node = std::make_unique<ProgramNode>(Token()[0] == '+' ? NodeCode::Add : NodeCode::Subtract, Token());
    node->SetChild(0, std::move(left));
    NextToken();
    Ptr right = ParseOrLevel();
    if (!right) Fail("Invalid numeric expression after +/- token");
    node->SetChild(1, std::move(right));
    left = std::move(node);
  }
  return left;
}

ProgramNode::Ptr Parser::ParseMultiplicative() {
  // multiplicative -> primary { ("*" | "/" | "%") primary }
  Lexer::State saved = Save();
  if (Token().empty()) return nullptr;
  Ptr left = ParsePrimary();
  while (!Token().empty() && (Token()[0] == '*' || Token()[0] == '/' || Token()[0] == '%')) {
    if (!left) {
      Restore(std::move(saved));
      return nullptr;
    }
    const int32_t code = Token()[0] == '*' ? NodeCode::Multiply : Token()[0] == '/' ? NodeCode::Divide : NodeCode::Modulo;
    auto node = std::make_unique<ProgramNode>(code, Token());
    node->SetChild(0, std::move(left));
    NextToken();
    Ptr right = ParsePrimary();
    if (!right) return nullptr;
    node->SetChild(1, std::move(right));
    left = std::move(node);
  }
  if (left) return left;
  Restore(std::move(saved));
  return nullptr;
}

ProgramNode::Ptr Parser::ParsePrimary() {
  // primary -> "(" or-level ")" | attribute | ["-"] ( number | math "(" additive ")" |
  //            "TRUE" | "FALSE" | call )
  Lexer::State saved = Save();
  if (Token().empty()) return nullptr;
  if (Token() == "(") {
    NextToken();
    Ptr inner = ParseOrLevel();
    if (!inner || Token() != ")") return nullptr;
    NextToken();
    return inner;
  }
  if (IsAttributeToken(Token())) {
    auto node = std::make_unique<ProgramNode>(NodeCode::AttributeRef, Token().substr(1));
    NextToken();
    return node;
  }
  Ptr negate;
  if (Token() == "-") {
    negate = std::make_unique<ProgramNode>(NodeCode::Negate, "-");
    NextToken();
  }
  Ptr operand;
  if (IsNumberText(Token())) {
    operand = std::make_unique<ProgramNode>(NodeCode::NumberConstant, Token());
    NextToken();
  } else if (IsMathName(Token())) {
    auto node = std::make_unique<ProgramNode>(NodeCode::MathFunction, Token());
    NextToken();
    if (Token() != "(") Fail("Expected '(' after unary Math function");
    NextToken();
    Ptr argument = ParseAdditive();
    if (Token() != ")" || !argument) return nullptr;
    NextToken();
    node->SetChild(0, std::move(argument));
    operand = std::move(node);
  } else if (Token() == "TRUE" || Token() == "FALSE") {
    operand = std::make_unique<ProgramNode>(NodeCode::BooleanConstant, Token() == "TRUE" ? "1" : "0");
    NextToken();
  } else if (IsIdentifierToken(Token())) {
    operand = ParseCall();
    if (!operand) {
      Restore(std::move(saved));
      return nullptr;
    }
  }
  if (!operand) return nullptr;
  if (!negate) return operand;
  negate->SetChild(0, std::move(operand));
  return negate;
}

ProgramNode::Ptr Parser::ParseCall() {
  // call -> name "(" [ expression { "," expression } ] ")", read once from each place
  // An expression is tried as a string term first and as an or-level after, and both
  // may come to the same call: a call parses to the same tree (or fails) whenever it is
  // parsed from the same place, so each is parsed once and given again from the memo.
  // Without this, calls nested inside each other's arguments would be parsed 2^depth
  // times.
  const size_t start = lexer_.Position();
  if (const auto known = callMemo_.find(start); known != callMemo_.end()) {
    lexer_.MergeReach(known->second.reach);
    if (!known->second.tree) return nullptr;
    Restore(known->second.end);
    return known->second.tree->Copy();
  }
  // The memo keeps how far this call alone read, so that a later attempt that is given
  // the call from the memo reaches as far as one that parses it.
  const Lexer::Reach before = lexer_.Reached();
  lexer_.SetReached({});
  Ptr call;
  try {
    call = ParseCallOnce();
  } catch (const CompilationException&) {
    lexer_.MergeReach(before);
    throw;
  }
  callMemo_.emplace(start, CallMemo{call ? call->Copy() : nullptr, Save(), lexer_.Reached()});
  lexer_.MergeReach(before);
  return call;
}

ProgramNode::Ptr Parser::ParseCallOnce() {
  // call -> name "(" [ expression { "," expression } ] ")"
  const std::string name = Token();
  auto node = std::make_unique<ProgramNode>(name == "RPB" ? NodeCode::RpbCall : NodeCode::FunctionCall, name);
  NextToken();
  if (Token() != "(") Fail("Expected '(' after function " + name);
  NextToken();
  if (Token() == ")") {
    NextToken();
    return node;
  }
  auto append = [&](Ptr argument) {
    if (node->ChildCount() == ProgramNode::kSlots) Fail("Too many arguments in call of function " + name);
    node->AppendChild(std::move(argument));
  };
  Ptr argument = ParseExpression();
  while (Token() == ",") {
    if (!argument) Fail("Invalid expression as argument of function " + name);
    NextToken();
    append(std::move(argument));
    argument = ParseExpression();
  }
  if (Token() == ")" && argument) {
    append(std::move(argument));
    NextToken();
    return node;
  }
  return nullptr;
}

ProgramNode::Ptr Parser::ParseAttribute() {
  // attribute -> "&" name
  if (Token().empty() || Token()[0] != '&') return nullptr;
  auto node = std::make_unique<ProgramNode>(NodeCode::AttributeRef, Token().substr(1));
  NextToken();
  return node;
}

}  // namespace kelvor
