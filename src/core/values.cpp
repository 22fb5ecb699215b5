#include "core/values.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace kelvor {

bool IsTrue(std::string_view text) {
  return text == "TRUE" || text == "1" || text == "T" || text == "YES" || text == "Y";
}

double ToNumber(const std::string& text) {
  if (IsTrue(text)) return 1.0;
  return std::strtod(text.c_str(), nullptr);
}

int BoolCode(std::string_view text) {
  if (IsTrue(text)) return 1;
  if (text == "FALSE" || text == "F" || text == "0" || text == "NO" || text == "N") return 0;
  return -1;
}

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Consumes a non-empty run of digits; false when there is none.
bool Digits(std::string_view text, size_t& at) {
  const size_t start = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at > start;
}
}  // namespace

bool IsNumberText(std::string_view text) {
  size_t at = 0;
  if (!Digits(text, at)) return false;
  if (at == text.size()) return true;
  if (text[at++] != '.' || !Digits(text, at)) return false;
  if (at == text.size()) return true;
  if (text[at++] != 'e') return false;
  if (at < text.size() && text[at] == '-') ++at;
  return Digits(text, at) && at == text.size();
}

long ToWholeNumber(const std::string& text) {
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return value;  // strtol saturates at LONG_MIN/LONG_MAX instead of overflowing
}

std::string FormatNumber(double value) {
  char buffer[400];  // "%f" of the largest double is 316 characters
  const int n = std::snprintf(buffer, sizeof buffer, "%f", value);
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string FormatInteger(long value) {
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%ld", value);
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace kelvor
