// Lexer: a token is just a string; whitespace outside quotes is deleted before
// tokenizing, and "not", "TRUE", "FALSE" and "Value" are recognized as prefixes.
#include <string_view>

#include "language/compiled_program.h"
#include "language/tokens.h"

namespace kelvor {

namespace {
// Whether PrepareSource deletes c; quoted tells whether c stands inside quotes and is
// brought up to date for the character after it.
bool DeletedBlank(char c, bool& quoted) {
  if (c == '"') quoted = !quoted;
  return !quoted && (c == '\n' || c == '\r' || c == ' ' || c == '\t');
}
}  // namespace

void CompiledProgram::PrepareSource(const std::string& text) {
  input_.clear();
  input_.reserve(text.size());
  bool quoted = false;
  for (const char c : text) {
    if (!DeletedBlank(c, quoted)) input_ += c;
  }
  at_ = 0;
  tokenStart_ = 0;
  stuck_ = false;
}

size_t CompiledProgram::SourceOffset(const std::string& text, size_t prepared) {
  // Blanks are deleted only when the text is not empty; an empty text has no offsets.
  bool quoted = false;
  size_t kept = 0;
  size_t afterLastKept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (DeletedBlank(text[i], quoted)) continue;
    if (kept == prepared) return i;
    ++kept;
    afterLastKept = i + 1;
  }
  return afterLastKept;  // the end of the prepared input: just after its last character
}

void CompiledProgram::NextToken() {
  const std::string_view rest = RemainingInput();
  stuck_ = false;
  if (rest.empty()) {
    token_.clear();
    tokenStart_ = at_;
    NoteReach();
    return;
  }
  auto take = [this](size_t n) {
    token_ = std::string(input_, at_, n);
    tokenStart_ = at_;
    at_ += n;
    NoteReach();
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
  // No rule consumes this character: nothing is consumed and the token keeps its
  // previous value. The parser then fails on a token that does not fit, with the
  // language's message for that place or none; the character is remembered as the
  // cause, and as the reason when the parser goes round on the token until its
  // nesting limit.
  stuck_ = true;
  NoteReach();
}

void CompiledProgram::NoteReach() {
  // A stuck lexer stands at the unusable character, past its token.
  const size_t point = stuck_ ? at_ : tokenStart_;
  const Reach here{true, point, stuck_ ? at_ + 1 : at_, stuck_};
  // An unusable character is the cause of the failure wherever the parser met it
  // (the text cannot compile with it): it is kept apart from the statement attempt's
  // reach, which starts afresh.
  if (stuck_ && !(unusable_.valid && point <= unusable_.point)) unusable_ = here;
  MergeReach(here);
}

void CompiledProgram::MergeReach(const Reach& other) {
  if (other.valid && (!reach_.valid || other.point > reach_.point)) reach_ = other;
}

}  // namespace kelvor
