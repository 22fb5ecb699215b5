// Lexer: a token is just a string; whitespace outside quotes is deleted before
// tokenizing, and "not", "TRUE", "FALSE" and "Value" are recognized as prefixes.
#include <cstdio>
#include <string_view>

#include "language/compiled_program.h"
#include "language/tokens.h"

namespace kelvor {

void CompiledProgram::PrepareSource(const std::string& text) {
  input_.clear();
  input_.reserve(text.size());
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '\n' || c == '\r' || c == ' ' || c == '\t')) continue;
    input_ += c;
  }
  at_ = 0;
}

void CompiledProgram::NextToken() {
  const std::string_view rest = RemainingInput();
  if (rest.empty()) {
    token_.clear();
    return;
  }
  auto take = [this](size_t n) {
    token_ = std::string(input_, at_, n);
    at_ += n;
  };
  auto startsWith = [&rest](std::string_view prefix) { return rest.substr(0, prefix.size()) == prefix; };

  const char c = rest[0];
  switch (c) {
    case '{': case '}': case '(': case ')': case ',': case ';': case '"':
    case '+': case '-': case '*': case '/': case '%':
      return take(1);
    default:
      break;
  }
  if (startsWith(":=")) return take(2);
  for (const std::string_view two : {">=", "<=", "<>", "!="})
    if (startsWith(two)) return take(2);
  if (c == '>' || c == '<' || c == '=') return take(1);
  if (startsWith("not")) return take(3);
  for (const std::string_view two : {"||", "&&", "!|"})
    if (startsWith(two)) return take(2);
  if (startsWith("TRUE")) return take(4);
  if (startsWith("FALSE")) return take(5);
  if (startsWith("Value")) return take(5);
  if (c == '&' || IsLetter(c)) {
    size_t n = 1;
    while (n < rest.size() && IsLetterOrDigit(rest[n])) ++n;
    return take(n);
  }
  if (IsDigit(c)) {
    size_t n = 0;
    while (n < rest.size() && IsDigit(rest[n])) ++n;
    if (n < rest.size() && rest[n] == '.') {
      ++n;
      while (n < rest.size() && IsDigit(rest[n])) ++n;
    }
    if (n < rest.size() && rest[n] == 'e') {
      ++n;
      if (n < rest.size() && rest[n] == '-') ++n;
      while (n < rest.size() && IsDigit(rest[n])) ++n;
    }
    return take(n);
  }
  // No rule consumes this character, so no text holding it outside quotes can compile:
  // say so here, where it is met, rather than leave the parser to go round on the token.
  const auto code = static_cast<unsigned char>(c);
  char text[64];
  if (code > 32 && code < 127)
    std::snprintf(text, sizeof text, "Unexpected character '%c'", c);
  else
    std::snprintf(text, sizeof text, "Unexpected character (code %u)", code);
  Fail(text);
}

}  // namespace kelvor
