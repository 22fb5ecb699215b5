/*
 * Reads and writes the texts that every run-time value is: truth texts, numbers read and printed
 * as the C locale does with six decimals, whole numbers, and the rule of "=". Reading tries
 * ParseShortDecimal first and falls back to strtod_l in the C locale. Printing below
 * kFastFormatLimit builds the text from the rounded millionths of six_decimals.h, and uses
 * std::to_chars above it. The slow rounding and WholePartOfSixDecimals go back through
 * FormatNumber and the readers, so the fast paths and the text paths must agree digit for digit.
 */
#include "core/values.h"

#include "core/six_decimals.h"

#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace kelvor {

bool IsTrue(std::string_view text) {
  return text == "TRUE" || text == "1" || text == "T" || text == "YES" || text == "Y";
}

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The common shapes "[-]digits[.digits]" with at most 15 digits in all: the digits
// form an integer m < 2^53 and 10^k is exact, so m / 10^k is one correctly rounded
// division, the same double strtod gives. Anything else is left to strtod.
bool ParseShortDecimal(std::string_view text, double& value) {
  // Example: "-12.50" gives mantissa 1250 with 2 decimals, so 1250 / 100 = 12.5, then -12.5. "5."
  // is read as 5, while ".5", "+5", "1e3" and leading blanks are left to strtod.
  size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++at;
  uint64_t mantissa = 0;
  int digits = 0;
  const size_t integerStart = at;
  while (at < text.size() && IsDigit(text[at])) {
    mantissa = mantissa * 10 + static_cast<uint64_t>(text[at] - '0');
    ++digits;
    ++at;
  }
  if (at == integerStart) return false;
  int decimals = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && IsDigit(text[at])) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(text[at] - '0');
      ++digits;
      ++decimals;
      ++at;
      // Leaves the fraction loop at the sixteenth digit; an over-long integer part is caught by
      // the test below.
      if (digits > 15) return false;
    }
  }
  if (at != text.size() || digits > 15) return false;
  const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

int64_t RoundedMicros(double x) { return static_cast<int64_t>(detail::RoundedMicrosValue(x)); }

// Writes the decimal digits of value backwards ending at end; returns the first.
char* WriteDigitsBackwards(uint64_t value, char* end) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

// strtod as the C locale reads numbers, whatever locale the process has: a decimal
// comma locale must not change what a program's texts mean.
double ReadCNumber(const std::string& text) {
  // Made on first use and shared by every later call; strtod_l reads with this locale instead of
  // the process one.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

double ToNumber(const std::string& text) {
  double value;
  if (ParseShortDecimal(text, value)) return value;
  // Comes after ParseShortDecimal, so "1" is already 1 here; this catches "TRUE", "T", "YES" and
  // "Y", which strtod would read as 0.
  if (IsTrue(text)) return 1.0;
  return ReadCNumber(text);
}

double AtofValue(const std::string& text) {
  double value;
  if (ParseShortDecimal(text, value)) return value;
  return ReadCNumber(text);
}

double detail::RoundToSixDecimalsBeyondFastRange(double value) {
  // From 2^53 on, every double is whole, and its "%f" text is its exact digits plus ".000000", so
  // reading it back changes nothing; inf and nan are returned as they are.
  if (!std::isfinite(value) || std::fabs(value) >= 9007199254740992.0) return value;  // integers print exactly
  return ToNumber(FormatNumber(value));
}

long WholePartOfSixDecimals(double value) {
  // Integer division truncates toward zero, as atol stops at the point: 0.9999996 rounds to
  // 1000000 micros and gives 1, as its text "1.000000" does; -2.5 gives -2500000 micros and so -2.
  if (std::fabs(value) < detail::kFastFormatLimit) return static_cast<long>(RoundedMicros(value) / 1000000);
  return ToWholeNumber(FormatNumber(value));
}

int BoolCode(std::string_view text) {
  if (IsTrue(text)) return 1;
  if (text == "FALSE" || text == "F" || text == "0" || text == "NO" || text == "N") return 0;
  return -1;
}

namespace {
// Consumes a non-empty run of digits; false when there is none.
bool Digits(std::string_view text, size_t& at) {
  const size_t start = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at > start;
}
}  // namespace

bool IsNumberText(std::string_view text) {
  size_t at = 0;
  // Example: "3", "3.25" and "3.25e-2" pass; "3.", "3e5", "-3" and ".5" fail, since an exponent
  // needs a fraction before it and a sign may only follow 'e'.
  if (!Digits(text, at)) return false;
  if (at == text.size()) return true;
  if (text[at++] != '.' || !Digits(text, at)) return false;
  if (at == text.size()) return true;
  if (text[at++] != 'e') return false;
  if (at < text.size() && text[at] == '-') ++at;
  return Digits(text, at) && at == text.size();
}

bool TextsEqual(const std::string& left, const std::string& right) {
  const int leftCode = BoolCode(left);
  const int rightCode = BoolCode(right);
  // Both are truth texts, so "YES" equals "1" and "F" equals "NO"; "1" and "0" are compared this
  // way before they are tried as numbers.
  if (leftCode != -1 && rightCode != -1) return IsTrue(left) == IsTrue(right);
  if (IsNumberText(left) && IsNumberText(right)) return ToNumber(left) == ToNumber(right);
  return left == right;
}

long ToWholeNumber(const std::string& text) {
  // strtol saturates at LONG_MIN/LONG_MAX instead of overflowing.
  return std::strtol(text.c_str(), nullptr, 10);
}

int ToInt(const std::string& text) {
  const long value = ToWholeNumber(text);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::optional<uint64_t> ParseWholeNumber(std::string_view text, uint64_t low, uint64_t high) {
  // from_chars accepts no sign or blanks, and the first-digit test turns empty text away before
  // the call. An overflow comes back as an error and so as nothing.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

size_t FormatNumberTo(double value, char* buffer) {
  if (std::fabs(value) < detail::kFastFormatLimit) {
    const int64_t micros = RoundedMicros(value);
    // Example: 1.5 gives 1500000 micros; the fraction 500000 is written as six digits, then '.',
    // then "1", giving "1.500000".
    const uint64_t magnitude = static_cast<uint64_t>(micros < 0 ? -micros : micros);
    char scratch[32];
    char* const end = scratch + sizeof scratch;
    char* at = end;
    uint64_t fraction = magnitude % 1000000;
    for (int i = 0; i < 6; ++i) {
      *--at = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    *--at = '.';
    at = WriteDigitsBackwards(magnitude / 1000000, at);
    // The sign is taken from value, not micros, so a negative that rounds to zero still prints as
    // "-0.000000".
    if (std::signbit(value)) *--at = '-';  // glibc writes -0.000000 for small negatives
    const size_t length = static_cast<size_t>(end - at);
    for (size_t i = 0; i < length; ++i) buffer[i] = at[i];
    return length;
  }
  // The "%f" text as the C locale writes it, whatever locale the process has.
  const auto written = std::to_chars(buffer, buffer + kMaxNumberTextLength, value, std::chars_format::fixed, 6);
  return written.ec == std::errc() ? static_cast<size_t>(written.ptr - buffer) : 0;
}

std::string FormatFixed(double value, int decimals) {
  char buffer[kMaxNumberTextLength + 16];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return written.ec == std::errc() ? std::string(buffer, written.ptr) : std::string();
}

std::string FormatNumber(double value) {
  char buffer[kMaxNumberTextLength + 1];
  return std::string(buffer, FormatNumberTo(value, buffer));
}

std::string FormatInteger(long value) {
  char scratch[32];
  char* const end = scratch + sizeof scratch;
  const uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* at = WriteDigitsBackwards(magnitude, end);
  if (value < 0) *--at = '-';
  return std::string(at, end);
}

}  // namespace kelvor
