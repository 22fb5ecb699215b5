/*
 * Converts environment values to and from widget text so that both directions are exact. Byte
 * strings map one byte to one Latin-1 character. MultiLineBytes keeps the bytes it last showed, so
 * Take can return them untouched or rebuild line breaks after an edit; Show must come before Take.
 * Numbers are written with std::to_chars and read with a scanner around std::from_chars, so the C
 * locale affects neither. FormatDouble checks its fixed text by reading it back through
 * ReadLeadingDouble, so the two must stay consistent.
 */
#include "ui/page_text.h"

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
    if (c.unicode() > 0xFF) return std::nullopt;
    bytes.push_back(static_cast<char>(c.unicode()));
  }
  return bytes;
}

// Turns every break into "\n" and records what it met: crlf for any CR LF pair, bare for a lone CR
// or a lone LF. "a\r\nb\nc" sets both, so bareLineFeeds_ is false and an edit goes back with CR LF
// throughout. "a\nb" sets only bare, so LF is kept. A text with no break at all gets CR LF.
QString MultiLineBytes::Show(const std::string& bytes) {
  original_ = bytes;
  bool crlf = false;
  bool bare = false;
  std::string normal;
  normal.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        ++i;
        crlf = true;
      } else {
        bare = true;
      }
      normal.push_back('\n');
    } else {
      if (bytes[i] == '\n') bare = true;
      normal.push_back(bytes[i]);
    }
  }
  bareLineFeeds_ = bare && !crlf;
  shown_ = FromBytes(normal);
  return shown_;
}

std::optional<std::string> MultiLineBytes::Take(const QString& shown) const {
  // An unedited text returns the exact original bytes, so mixed breaks and lone CRs survive a load
  // and save.
  if (shown == shown_) return original_;
  auto bytes = ToBytes(shown);
  // A character above U+00FF gives nothing. A text shown from bare breaks only comes back with LF,
  // which turns lone CRs into LF. Any other text gets a CR before each LF.
  if (!bytes || bareLineFeeds_) return bytes;
  std::string crlf;
  crlf.reserve(bytes->size());
  for (const char c : *bytes) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  return crlf;
}

QString FormatInt(int64_t value) { return QString::number(value); }

namespace {

QString CharsToString(const char* begin, const char* end) {
  return QString::fromLatin1(begin, static_cast<qsizetype>(end - begin));
}

// Compares bit patterns, so -0.0 and 0.0 differ and "-0.000000" passes only for a negative zero;
// any NaN matches any NaN.
bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

QString FormatDouble(double value) {
  // std::to_chars is "%f" and shortest round trip without the locale's say.
  char buffer[400];
  // 0.5 gives "0.500000", which reads back as 0.5 and is kept. 1e-7 gives "0.000000", which reads
  // back as 0, so the shortest form "1e-07" is used. The buffer holds the largest double's 309
  // integer digits with sign, point and six decimals.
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
  // When the digits do not fit the buffer the text is empty before padding. FormatFixed(2.5, 5, 1)
  // gives "  2.5".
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
  // The limit is 2147483648 after a minus and 2147483647 otherwise. Clamping at each digit keeps
  // magnitude * 10 inside int64, so "-99999999999" gives INT32_MIN. "", "-" and "abc" give 0, and
  // " 42abc" gives 42.
  const int64_t bound = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  while (at < text.size() && IsDigit(text[at])) {
    magnitude = std::min(bound, magnitude * 10 + (text[at] - '0'));
    ++at;
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

double ReadLeadingDouble(std::string_view text) {
  size_t at = 0;
  const bool negative = SkipSpaceAndSign(text, at);
  const std::string_view rest = text.substr(at);
  double value = 0;
  if (StartsWithNoCase(rest, "inf")) {
    value = std::numeric_limits<double>::infinity();
  } else if (StartsWithNoCase(rest, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    // from_chars reads exactly digits, a decimal point and an exponent, and never
    // looks at the locale. It refuses a sign, which was taken above.
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value,
                                        std::chars_format::general);
    // result.ptr ends the matched number, so the sign after its exponent decides: "1e-400" gives 0
    // and "1e400" gives infinity.
    if (result.ec == std::errc::result_out_of_range) {
      // Too large gives infinity, too small zero, as strtod would.
      const std::string_view number(rest.data(), static_cast<size_t>(result.ptr - rest.data()));
      const size_t e = number.find_first_of("eE");
      const bool tinyExponent = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
      value = tinyExponent ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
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

}  // namespace kelvor::ui
