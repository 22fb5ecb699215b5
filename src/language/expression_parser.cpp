// Expression parser. The grammar is deliberately unconventional: the right operand of
// "+", "-", comparisons, "&&" and "||" is a whole Boolean-level expression (so they
// group to the right), while "*", "/" and "%" group to the left over primaries.
#include <array>
#include <memory>

#include "core/builtins.h"
#include "core/values.h"
#include "language/compiled_program.h"
#include "language/nesting_guard.h"
#include "language/tokens.h"

namespace kelvor {

namespace {
using Ptr = ProgramNode::Ptr;

// A token counts as a math function only when it is a builtin whose uses include the math flag;
// any other identifier, builtin or not, is left to ParsePrimary's call branch.
bool IsMathName(const std::string& token) {
  const BuiltinInfo* builtin = FindBuiltin(token);
  return builtin && (builtin->uses & BuiltinUse::kMath);
}

// "=" is in this set, so an "=" that ParseExpression's string-term path did not take is parsed
// here as a numeric comparison, grouping right like the others.
bool IsComparisonToken(const std::string& token) {
  return token == "<" || token == ">" || token == "!=" || token == "<>" || token == ">=" ||
         token == "<=" || token == "=";
}
}  // namespace

// expression -> string-term "=" string-term | or-level
ProgramNode::Ptr CompiledProgram::ParseExpression() {
  // The state is saved so that, when no string term starts here or "=" is not followed by one,
  // every token read on this path is given back and the whole expression is parsed again from the
  // same place as an or-level.
  LexerState saved = Save();
  Ptr left = ParseStringTerm();
  // Only "=" can follow a string term here; any other token returns the term alone, so a string
  // literal or GetAt never becomes an operand of "+", "&&" or "||".
  if (left && token_ == "=") {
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

// string-term -> '"' characters '"' | "GetAt" "(" attribute "," additive "," additive ")"
ProgramNode::Ptr CompiledProgram::ParseStringTerm() {
  // The literal is cut straight from the input, from at_ up to the next quote character, so its
  // characters are never tokenized and it cannot contain a quote; at_ then moves past the closing
  // quote before the next token is read.
  if (token_ == "\"") {
    const size_t close = input_.find('"', at_);
    if (close == std::string::npos) Fail("Error - mismatched quotes");
    auto literal = std::make_unique<ProgramNode>(NodeCode::StringConstant, input_.substr(at_, close - at_));
    at_ = close + 1;
    NextToken();
    return literal;
  }
  if (token_ == "GetAt") {
    NextToken();
    if (token_ != "(") Fail("Expected '(' after GetAt function");
    auto node = std::make_unique<ProgramNode>(NodeCode::GetAt, "GetAt");
    NextToken();
    Ptr attribute = ParseAttribute();
    if (!attribute) Fail("Expected valid Attribute as first argument of GetAt");
    node->SetChild(0, std::move(attribute));
    if (token_ != ",") Fail("Expected ',' in GetAt call");
    NextToken();
    Ptr start = ParseAdditive();
    // A bad start or length gives nullptr rather than a failure, and the tokens already read stay
    // read until ParseExpression restores its saved state.
    if (!start) return nullptr;
    node->SetChild(1, std::move(start));
    if (token_ != ",") Fail("Expected ',' in GetAt call");
    NextToken();
    Ptr length = ParseAdditive();
    if (!length) return nullptr;
    node->SetChild(2, std::move(length));
    if (token_ != ")") Fail("Expected ')' in GetAt call");
    NextToken();
    return node;
  }
  return nullptr;
}

// or-level -> "not" or-level | and-level { "||" or-level }
ProgramNode::Ptr CompiledProgram::ParseOrLevel() {
  NestingGuard guard(*this);
  // "not" takes a whole or-level, so "not &A || &B" negates the Or of both, not just &A.
  if (token_ == "not") {
    auto node = std::make_unique<ProgramNode>(NodeCode::Not, "not");
    NextToken();
    Ptr operand = ParseOrLevel();
    if (!operand) return nullptr;
    node->SetChild(0, std::move(operand));
    return node;
  }
  Ptr left = ParseAndLevel();
  // The right operand is itself an or-level that takes every later "||", so the chain groups to
  // the right: "&A || &B || &C" becomes Or(&A, Or(&B, &C)).
  while (left && token_ == "||") {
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

// and-level -> comparison { "&&" or-level }
ProgramNode::Ptr CompiledProgram::ParseAndLevel() {
  Ptr left = ParseComparison();
  // The right operand is an or-level, so "&A && &B || &C" becomes And(&A, Or(&B, &C)), not
  // Or(And(&A, &B), &C).
  while (left && token_ == "&&") {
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

// comparison -> additive { comparison-operator or-level }
ProgramNode::Ptr CompiledProgram::ParseComparison() {
  Ptr left = ParseAdditive();
  if (!left) return nullptr;
  // With an or-level on the right, "&A < 1 && &B" parses as Compare(&A, And(1, &B)).
  while (IsComparisonToken(token_)) {
    auto node = std::make_unique<ProgramNode>(NodeCode::Compare, token_);
    node->SetChild(0, std::move(left));
    NextToken();
    Ptr right = ParseOrLevel();
    if (!right) return nullptr;
    node->SetChild(1, std::move(right));
    left = std::move(node);
  }
  return left;
}

// additive -> multiplicative { ("+" | "-") or-level }
ProgramNode::Ptr CompiledProgram::ParseAdditive() {
  NestingGuard guard(*this);
  // An empty token marks the end of input; nothing further is tried.
  if (token_.empty()) return nullptr;
  Ptr left = ParseMultiplicative();
  // Any token whose first character is '+' or '-' counts as the operator. Since the right side is
  // an or-level, "5 - 2 + 1" is Subtract(5, Add(2, 1)) and gives 2, not 4.
  while (!token_.empty() && (token_[0] == '+' || token_[0] == '-')) {
    if (!left) return nullptr;
    auto node = std::make_unique<ProgramNode>(token_[0] == '+' ? NodeCode::Add : NodeCode::Subtract, token_);
    node->SetChild(0, std::move(left));
    NextToken();
    Ptr right = ParseOrLevel();
    // A missing right operand after "+" or "-" stops compilation, where the other levels only
    // return nullptr.
    if (!right) Fail("Invalid numeric expression after +/- token");
    node->SetChild(1, std::move(right));
    left = std::move(node);
  }
  return left;
}

// multiplicative -> primary { ("*" | "/" | "%") primary }
ProgramNode::Ptr CompiledProgram::ParseMultiplicative() {
  LexerState saved = Save();
  if (token_.empty()) return nullptr;
  Ptr left = ParsePrimary();
  // Here the operands are primaries, so the chain groups left: "8 / 4 / 2" is Divide(Divide(8, 4),
  // 2), giving 1.
  while (!token_.empty() && (token_[0] == '*' || token_[0] == '/' || token_[0] == '%')) {
    // An operator with no left operand gives back every token this level read before returning
    // nullptr.
    if (!left) {
      Restore(std::move(saved));
      return nullptr;
    }
    const int32_t code = token_[0] == '*' ? NodeCode::Multiply : token_[0] == '/' ? NodeCode::Divide : NodeCode::Modulo;
    auto node = std::make_unique<ProgramNode>(code, token_);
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

// primary -> "(" or-level ")" | attribute | ["-"] ( number | math "(" additive ")" |
//            "TRUE" | "FALSE" | call )
ProgramNode::Ptr CompiledProgram::ParsePrimary() {
  LexerState saved = Save();
  if (token_.empty()) return nullptr;
  // Parentheses restore left grouping where it is wanted: "(5 - 2) + 1" is Add(Subtract(5, 2), 1).
  if (token_ == "(") {
    NextToken();
    Ptr inner = ParseOrLevel();
    if (!inner || token_ != ")") return nullptr;
    NextToken();
    return inner;
  }
  // The node text drops the leading '&', as in ParseAttribute; because this test comes before the
  // "-" branch, a minus is never read in front of an attribute.
  if (IsAttributeToken(token_)) {
    auto node = std::make_unique<ProgramNode>(NodeCode::AttributeRef, token_.substr(1));
    NextToken();
    return node;
  }
  Ptr negate;
  if (token_ == "-") {
    negate = std::make_unique<ProgramNode>(NodeCode::Negate, "-");
    NextToken();
  }
  Ptr operand;
  if (IsNumberText(token_)) {
    operand = std::make_unique<ProgramNode>(NodeCode::NumberConstant, token_);
    NextToken();
  } else if (IsMathName(token_)) {
    auto node = std::make_unique<ProgramNode>(NodeCode::MathFunction, token_);
    NextToken();
    if (token_ != "(") Fail("Expected '(' after unary Math function");
    NextToken();
    Ptr argument = ParseAdditive();
    if (token_ != ")" || !argument) return nullptr;
    NextToken();
    node->SetChild(0, std::move(argument));
    operand = std::move(node);
  } else if (token_ == "TRUE" || token_ == "FALSE") {
    // The constants are stored as the texts "1" and "0".
    operand = std::make_unique<ProgramNode>(NodeCode::BooleanConstant, token_ == "TRUE" ? "1" : "0");
    NextToken();
  } else if (IsIdentifierToken(token_)) {
    operand = ParseCall();
    // A failed call gives back every token read since this primary began, including a leading "-".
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

// call -> name "(" [ expression { "," expression } ] ")"
ProgramNode::Ptr CompiledProgram::ParseCall() {
  // An expression is tried as a string term first and as an or-level after, and both
  // may come to the same call: a call parses to the same tree (or fails) whenever it is
  // parsed from the same place, so each is parsed once and given again from the memo.
  // Without this, calls nested inside each other's arguments would be parsed 2^depth
  // times.
  const size_t start = at_;
  // On a memo hit the earlier parse's reach is merged, the lexer jumps to where that parse ended,
  // and a deep copy is returned so each caller owns its own tree.
  if (const auto known = callMemo_.find(start); known != callMemo_.end()) {
    MergeReach(known->second.reach);
    if (!known->second.tree) return nullptr;
    Restore(known->second.end);
    return known->second.tree->Copy();
  }
  // The memo keeps how far this call alone read, so that a later attempt that is given
  // the call from the memo reaches as far as one that parses it.
  const Reach before = reach_;
  // The reach is cleared so that it records only what this call reads, which is what the memo
  // keeps.
  reach_ = {};
  Ptr call;
  try {
    call = ParseCallOnce();
  } catch (const CompilationException&) {
    MergeReach(before);
    throw;
  }
  // Failed calls are stored too, with no tree, so a second attempt from the same place returns
  // nullptr without parsing again.
  callMemo_.emplace(start, CallMemo{call ? call->Copy() : nullptr, Save(), reach_});
  MergeReach(before);
  return call;
}

ProgramNode::Ptr CompiledProgram::ParseCallOnce() {
  const std::string name = token_;
  // The name "RPB" gets its own node code; every other name becomes an ordinary function call.
  auto node = std::make_unique<ProgramNode>(name == "RPB" ? NodeCode::RpbCall : NodeCode::FunctionCall, name);
  NextToken();
  if (token_ != "(") Fail("Expected '(' after function " + name);
  NextToken();
  if (token_ == ")") {
    NextToken();
    return node;
  }
  auto append = [&](Ptr argument) {
    // A call may carry at most kSlots arguments; the next one fails compilation.
    if (node->ChildCount() == ProgramNode::kSlots) Fail("Too many arguments in call of function " + name);
    node->AppendChild(std::move(argument));
  };
  Ptr argument = ParseExpression();
  // Each comma needs an argument before it, so "f(,1)" fails with an error instead of returning
  // nullptr.
  while (token_ == ",") {
    if (!argument) Fail("Invalid expression as argument of function " + name);
    NextToken();
    append(std::move(argument));
    argument = ParseExpression();
  }
  // The last argument is kept only when ")" follows it; otherwise the call is nullptr, and
  // ParseCall stores that in its memo.
  if (token_ == ")" && argument) {
    append(std::move(argument));
    NextToken();
    return node;
  }
  return nullptr;
}

// attribute -> "&" name
ProgramNode::Ptr CompiledProgram::ParseAttribute() {
  // A token that does not start with '&' is not consumed, so GetAt's caller can report its own
  // error.
  if (token_.empty() || token_[0] != '&') return nullptr;
  auto node = std::make_unique<ProgramNode>(NodeCode::AttributeRef, token_.substr(1));
  NextToken();
  return node;
}

}  // namespace kelvor
