// The parser's entry, its error funnel and the places of failures.
#include "language/parser.h"

#include <algorithm>
#include <utility>

namespace kelvor {

Parser::Parser(const std::string& text) : source_(text) { lexer_.PrepareSource(text); }

Parser::Result Parser::Parse(const std::string& text) {
  Parser parser(text);
  Result result;
  try {
    result.tree = parser.ParseProgram();
    if (!result.tree) result.failure = parser.FailureAtReach("");
  } catch (const CompilationException& error) {
    result.tree.reset();
    result.failure = parser.FailureAtReach(error.message);
  }
  return result;
}

void Parser::Fail(std::string message) { throw CompilationException{std::move(message)}; }

Parser::NestingGuard::NestingGuard(Parser& parser) : parser_(parser) {
  if (++parser_.nesting_ <= kMaxNesting) return;
  --parser_.nesting_;
  if (parser_.lexer_.Stuck()) {
    // The parser went round on the token before a character no rule consumes (as
    // after «not #» or «(#»), which would never end: name the character that stopped it.
    Fail("Unexpected character " +
         CharacterWords(static_cast<unsigned char>(parser_.lexer_.RemainingInput().front())));
  }
  parser_.nestedTooDeeply_ = true;
  Fail("Program is nested too deeply (more than " + std::to_string(kMaxNesting) + " levels)");
}

CompileFailure Parser::FailureAtReach(std::string message) const {
  CompileFailure failure;
  failure.message = std::move(message);
  const std::string& input = lexer_.PreparedInput();
  const bool blank = input.empty();
  // An unusable character is the cause wherever it was met; otherwise the furthest
  // place the deciding attempt read.
  const Lexer::Reach& reach = lexer_.Reached();
  const Lexer::Reach& unusable = lexer_.Unusable();
  const Lexer::Reach& read =
      expressionReach_.valid && (!reach.valid || expressionReach_.point > reach.point) ? expressionReach_ : reach;
  const Lexer::Reach& place = unusable.valid && !nestedTooDeeply_ ? unusable : read;
  size_t start = input.size();
  size_t end = input.size();
  if (place.valid) {
    start = std::min(place.point, input.size());
    end = std::min(place.end, input.size());
  }
  if (nestedTooDeeply_)
    failure.cause = CompileFailure::Cause::NestedTooDeeply;
  else if (place.valid && place.stuck)
    failure.cause = CompileFailure::Cause::UnusableCharacter;
  else if (blank)
    failure.cause = CompileFailure::Cause::EmptyText;
  else if (start >= input.size())
    failure.cause = CompileFailure::Cause::EndOfText;
  else
    failure.cause = CompileFailure::Cause::UnexpectedToken;
  failure.token = input.substr(start, end - start);
  // Map the token back to the text as written: from its first character to just
  // after its last one (blanks the lexer deleted may lie between).
  failure.offset = Lexer::SourceOffset(source_, start);
  failure.length = end > start ? Lexer::SourceOffset(source_, end - 1) + 1 - failure.offset : 0;
  if (blank) failure.offset = 0;
  LineAndColumn(source_, failure.offset, failure.line, failure.column);
  LineAndColumn(source_, failure.offset + failure.length, failure.endLine, failure.endColumn);
  return failure;
}

}  // namespace kelvor
