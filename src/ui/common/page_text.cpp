/*
 * Converts between the environment's byte strings and Qt text, one Latin-1 code per byte, and
 * formats and reads numbers with to_chars and from_chars so the process locale never changes the
 * notation. MultiLineBytes keeps the original lines and breaks from Show, and Take matches the
 * editor's lines against the shown ones to reuse untouched bytes. Reading comes in two strengths:
 * the ReadLeading functions stop quietly at the first foreign character, while the Parse functions
 * reject the text as a whole.
 */
#include "ui/common/page_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kelvor::ui {

QString FromBytes(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::optional<std::string> ToBytes(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (const QChar c : text) {
    // Any code above 0xFF would lose its upper bits in a char, so the whole conversion fails
    // rather than storing a wrong byte.
    if (c.unicode() > 0xFF) return std::nullopt;
    bytes.push_back(static_cast<char>(c.unicode()));
  }
  return bytes;
}

namespace {

// The lines of an editor's text.
QStringList EditorLines(const QString& text) {
  // Starts with one empty line, so an empty text gives one line and a trailing break gives a final
  // empty line, counting lines the same way Show does.
  QStringList lines(QString{});
  for (const QChar c : text) {
    if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
      lines.append(QString());
    } else {
      lines.last().append(c);
    }
  }
  return lines;
}

}  // namespace

QString MultiLineBytes::Show(const std::string& bytes) {
  // lines_ always ends with one more entry than breaks_. For example, "a\r\nb\n" gives the lines
  // a, b and "" and the breaks CR LF and LF.
  lines_.assign(1, std::string());
  breaks_.clear();
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      // A CR directly followed by LF is one break; a CR at the end or before any other byte stands
      // alone.
      const bool crlf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
      breaks_.push_back(crlf ? "\r\n" : std::string(1, bytes[i]));
      if (crlf) ++i;
      lines_.emplace_back();
    } else {
      lines_.back().push_back(bytes[i]);
    }
  }
  QString shown;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) shown += u'\n';
    shown += FromBytes(lines_[i]);
  }
  // Remembered so Take can tell which lines the user left as shown; Shown replaces it when the
  // editor reports its own form of this text.
  shownLines_ = EditorLines(shown);
  return shown;
}

void MultiLineBytes::Shown(const QString& editorText) { shownLines_ = EditorLines(editorText); }

std::optional<std::string> MultiLineBytes::Take(const QString& editorText) const {
  const QStringList now = EditorLines(editorText);
  const qsizetype n = static_cast<qsizetype>(lines_.size());
  const qsizetype k = now.size();
  // The lines at the start and at the end that are as they were shown.
  const qsizetype common = std::min<qsizetype>(std::min(n, shownLines_.size()), k);
  qsizetype prefix = 0;
  while (prefix < common && now[prefix] == shownLines_[prefix]) ++prefix;
  qsizetype suffix = 0;
  while (suffix < common - prefix && now[k - 1 - suffix] == shownLines_[shownLines_.size() - 1 - suffix]) ++suffix;
  // Null for an index outside breaks_, so the fallbacks below can try the next choice.
  const auto breakAt = [&](qsizetype i) -> const std::string* {
    return i >= 0 && i < static_cast<qsizetype>(breaks_.size()) ? &breaks_[static_cast<size_t>(i)] : nullptr;
  };

  std::string bytes;
  for (qsizetype i = 0; i < k; ++i) {
    if (i > 0) {
      // The break between lines i - 1 and i.
      const qsizetype j = i - 1;
      const std::string* lineBreak = nullptr;
      // Inside the unedited prefix, the break after line j is the original one.
      if (j < prefix) lineBreak = breakAt(j);
      if (lineBreak == nullptr && i >= k - suffix) lineBreak = breakAt(j + n - k);
      // An edited or added line takes the break at its own position, clamped to the last break
      // when the text grew beyond the original count.
      if (lineBreak == nullptr && !breaks_.empty())
        lineBreak = breakAt(std::clamp<qsizetype>(j, 0, static_cast<qsizetype>(breaks_.size()) - 1));
      // With no original breaks at all (a single-line original), new breaks are CR LF.
      bytes += lineBreak != nullptr ? *lineBreak : std::string("\r\n");
    }
    // Untouched lines keep their original bytes instead of a round trip through the editor's text.
    if (i < prefix) {
      bytes += lines_[static_cast<size_t>(i)];
    } else if (i >= k - suffix) {
      bytes += lines_[static_cast<size_t>(i + n - k)];
    } else {
      const std::optional<std::string> line = ToBytes(now[i]);
      // One unstorable character in any edited line fails the whole text.
      if (!line) return std::nullopt;
      bytes += *line;
    }
  }
  return bytes;
}

QString FormatInt(int64_t value) { return QString::number(value); }

namespace {

QString CharsToString(const char* begin, const char* end) {
  return QString::fromLatin1(begin, static_cast<qsizetype>(end - begin));
}

// Bitwise equality, so 0.0 and -0.0 differ; any NaN matches any NaN, since NaN never compares
// equal under ==.
bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

QString FormatDouble(double value) {
  // std::to_chars is "%f" and shortest round trip without the locale's say.
  char buffer[400];
  // Six fixed decimals are kept only when they read back to the same bits. For example, 0.1 gives
  // "0.100000", which reads back as the same double, but 3e-9 gives "0.000000", which reads back
  // as 0, so the shortest form "3e-09" is used.
  auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (fixed.ec == std::errc() &&
      SameDouble(ReadLeadingDouble(std::string_view(buffer, static_cast<size_t>(fixed.ptr - buffer))), value)) {
    return CharsToString(buffer, fixed.ptr);
  }
  auto shortest = std::to_chars(buffer, buffer + sizeof buffer, value);
  return CharsToString(buffer, shortest.ptr);
}

QString FormatFixed(double value, int width, int decimals) {
  char buffer[400];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // When to_chars reports no room, the text is empty and the result is only padding.
  QString text = end.ec == std::errc() ? CharsToString(buffer, end.ptr) : QString();
  while (text.size() < width) text.prepend(u' ');
  return text;
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips white space and a sign; true for a minus.
bool SkipSpaceAndSign(std::string_view text, size_t& at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  return negative;
}

bool StartsWithNoCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

int32_t ReadLeadingInt(std::string_view text) {
  size_t at = 0;
  const bool negative = SkipSpaceAndSign(text, at);
  int64_t magnitude = 0;
  // The largest magnitude the sign allows: 2147483648 after a minus, 2147483647 otherwise.
  // Clamping at each digit also keeps the int64 from overflowing on long digit runs.
  const int64_t bound = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  while (at < text.size() && IsDigit(text[at])) {
    magnitude = std::min(bound, magnitude * 10 + (text[at] - '0'));
    ++at;
  }
  // Negating 2147483648 yields exactly INT32_MIN, so the cast stays in range.
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

double ReadLeadingDouble(std::string_view text) {
  size_t at = 0;
  const bool negative = SkipSpaceAndSign(text, at);
  const std::string_view rest = text.substr(at);
  double value = 0;
  // Checked after the sign, so "-inf" and "+NaN" read. Only the first three letters are compared,
  // so "infinity" reads as infinity too.
  if (StartsWithNoCase(rest, "inf")) {
    value = std::numeric_limits<double>::infinity();
  } else if (StartsWithNoCase(rest, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    // from_chars reads exactly digits, a decimal point and an exponent, and never
    // looks at the locale. It refuses a sign, which was taken above.
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value,
                                        std::chars_format::general);
    // from_chars leaves value untouched when out of range, so it is chosen from the exponent's
    // sign: "1e-400" gives 0, "1e400" gives infinity.
    if (result.ec == std::errc::result_out_of_range) {
      // Too large gives infinity, too small zero, as strtod would.
      const std::string_view number(rest.data(), static_cast<size_t>(result.ptr - rest.data()));
      const size_t e = number.find_first_of("eE");
      const bool tinyExponent = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
      value = tinyExponent ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
      // Text without digits, such as "abc" or ".", reads as 0.
      value = 0;
    }
  }
  return negative ? -value : value;
}

int32_t ReadLeadingInt(const QString& text) {
  const QByteArray latin = text.toLatin1();
  return ReadLeadingInt(std::string_view(latin.constData(), static_cast<size_t>(latin.size())));
}

double ReadLeadingDouble(const QString& text) {
  const QByteArray latin = text.toLatin1();
  return ReadLeadingDouble(std::string_view(latin.constData(), static_cast<size_t>(latin.size())));
}

std::optional<int32_t> ParseWholeNumber(const QString& text) {
  const QString number = text.trimmed();
  // Blank is 0, but a lone sign is not a number.
  if (number.isEmpty()) return 0;
  qsizetype at = 0;
  if (number[0] == u'+' || number[0] == u'-') ++at;
  if (at == number.size()) return std::nullopt;
  int64_t magnitude = 0;
  for (; at < number.size(); ++at) {
    const QChar c = number[at];
    if (c < u'0' || c > u'9') return std::nullopt;
    magnitude = magnitude * 10 + (c.unicode() - u'0');
    // Cuts off long digit runs before the int64 could overflow; 2^32 lies beyond both int32 ends,
    // so the range test below still decides the exact limits.
    if (magnitude > int64_t{1} << 32) return std::nullopt;  // beyond any 32-bit value
  }
  const int64_t value = number[0] == u'-' ? -magnitude : magnitude;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<double> ParseNumber(const QString& text) {
  const QString number = text.trimmed();
  if (number.isEmpty()) return 0.0;
  const QByteArray latin = number.toLatin1();
  std::string_view rest(latin.constData(), static_cast<size_t>(latin.size()));
  // The text is non-empty after the check above, so front() has a character.
  const bool negative = rest.front() == '-';
  if (rest.front() == '+' || rest.front() == '-') rest.remove_prefix(1);
  // What the pages show for values without digits.
  const auto is = [&](std::string_view word) { return rest.size() == word.size() && StartsWithNoCase(rest, word); };
  if (is("inf") || is("infinity")) return negative ? -std::numeric_limits<double>::infinity()
                                                   : std::numeric_limits<double>::infinity();
  if (is("nan")) return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
  // Requires a digit or point first, so texts such as "+-1" or "abc" fail before from_chars.
  if (rest.empty() || !(IsDigit(rest.front()) || rest.front() == '.')) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
  // Trailing characters, as in "12abc" or "1 2", reject the whole field.
  if (result.ptr != rest.data() + rest.size()) return std::nullopt;
  if (result.ec == std::errc::result_out_of_range) {
    // Too small to tell from 0 is 0, as strtod has it; too large has no double.
    const size_t e = rest.find_first_of("eE");
    // Only an exponent with a minus counts as underflow; "1e999" has no double and fails.
    if (e == std::string_view::npos || e + 1 >= rest.size() || rest[e + 1] != '-') return std::nullopt;
    value = 0;
  } else if (result.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace kelvor::ui
