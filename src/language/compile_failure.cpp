/*
 * Puts a compile failure into words and finds its place in the text as written. DescribeCause
 * picks a phrase by the failure's cause and quotes the token through CharacterWords or TokenWords.
 * LineAndColumn and LineAt turn a byte offset into a 1-based line and column, and into the line
 * that holds it; both treat an offset past the end as the end.
 */
#include "language/compile_failure.h"

#include <algorithm>
#include <cstdio>

namespace kelvor {

std::string CharacterWords(unsigned char c) {
  char text[32];
  // The bounds leave out the space and DEL, so a blank is named as (code 32) instead of being
  // shown as quotes around nothing.
  if (c > 32 && c < 127)
    std::snprintf(text, sizeof text, "'%c'", c);
  else
    std::snprintf(text, sizeof text, "(code %u)", c);
  return text;
}

namespace {

// Tokens are printable ASCII by construction; a very long one is cut short.
std::string TokenWords(std::string_view token) {
  constexpr size_t kShown = 60;
  // Appended rather than "'" + ...: GCC 12 warns falsely (-Wrestrict) on the operator+ form.
  std::string words = "'";
  words.append(token.substr(0, kShown));
  if (token.size() > kShown) words += "...";
  words += '\'';
  return words;
}
}  // namespace

std::string DescribeCause(const CompileFailure& failure) {
  switch (failure.cause) {
    case CompileFailure::Cause::UnusableCharacter:
      // An empty token is described as (code 0).
      return "unexpected character " +
             CharacterWords(failure.token.empty() ? 0 : static_cast<unsigned char>(failure.token[0]));
    case CompileFailure::Cause::UnexpectedToken:
      return "unexpected token " + TokenWords(failure.token);
    case CompileFailure::Cause::EndOfText:
      return "unexpected end of the text";
    case CompileFailure::Cause::EmptyText:
      return "the text is empty";
    case CompileFailure::Cause::NestedTooDeeply:
      return "nested too deeply at " + TokenWords(failure.token);
  }
  return {};
}

void LineAndColumn(std::string_view text, size_t offset, int& line, int& column) {
  offset = std::min(offset, text.size());
  line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset; ++i) {
    const char c = text[i];
    // CR LF is one line break, counted at its LF.
    if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      lineStart = i + 1;
    }
  }
  column = static_cast<int>(offset - lineStart) + 1;
}

std::string_view LineAt(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t start = offset;
  while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
  size_t end = offset;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  return text.substr(start, end - start);
}

}  // namespace kelvor
