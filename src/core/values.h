#pragma once
// Every run-time value is a text; these are the rules that read and write them.

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvor {

// True exactly for "TRUE", "1", "T", "YES", "Y".
bool IsTrue(std::string_view text);
// 1.0 for the true-texts; otherwise the C atof value of the text (0.0 when none).
double ToNumber(const std::string& text);
// The C atof value of the text (0.0 when none).
double AtofValue(const std::string& text);
// 1 for the true-texts, 0 for "FALSE", "F", "0", "NO", "N", -1 otherwise.
int BoolCode(std::string_view text);
// digits [ "." digits [ "e" ["-"] digits ] ], every part non-empty.
bool IsNumberText(std::string_view text);
// The C atoi rule: leading blanks, optional sign, leading digits; 0 when none.
// Saturates instead of overflowing.
long ToWholeNumber(const std::string& text);
// The same rule clamped to the range of int, as C atoi reads it.
int ToInt(const std::string& text);

// The C "%f" text of a double (six decimals).
std::string FormatNumber(double value);
// The longest "%f" text: the largest double has 309 integer digits.
inline constexpr size_t kMaxNumberTextLength = 320;
// Writes the "%f" text into buffer (room for kMaxNumberTextLength + 1); returns its length.
size_t FormatNumberTo(double value, char* buffer);
namespace detail {
// Below this, x * 1e6 stays under 2^52, where every double step is at most 0.5 and
// the integers are exact.
inline constexpr double kFastFormatLimit = 4503599627.0;

// round-half-even of the exact product x * 10^6 (|x| < kFastFormatLimit): the value
// glibc's "%f" prints, scaled to a whole number (held exactly in the double).
inline double RoundedMicrosValue(double x) {
  constexpr double kScale = 1e6;  // 15625 * 64: 14 significant bits, so x_hi * kScale is exact
  const double p = x * kScale;
  // |p| < 2^52, so p + 2^52 (with p's sign) lands where the doubles are the whole
  // numbers: the addition rounds p half-to-even exactly as nearbyint does in the
  // default rounding mode, without a library call.
  const double shift = std::copysign(4503599627370496.0, p);
  double r = (p + shift) - shift;
  const double t = p - r;  // exact; a multiple of ulp(p) <= 0.5
  // Only an exact half in p can be pushed off its tie, by the residual e of
  // p = fl(x * 1e6); Dekker's product gives e without relying on a hardware fma.
  if (t == 0.5 || t == -0.5) [[unlikely]] {
    const double split = 134217729.0 * x;  // 2^27 + 1
    const double hi = split - (split - x);
    const double lo = x - hi;
    const double e = (hi * kScale - p) + lo * kScale;
    if (t == 0.5 && e > 0) r += 1.0;
    if (t == -0.5 && e < 0) r -= 1.0;
  }
  return r;
}

double RoundToSixDecimalsBeyondFastRange(double value);
}  // namespace detail

// ToNumber(FormatNumber(value)) without building the text. Inline: every arithmetic
// result a program reads as a number passes through here.
inline double RoundToSixDecimals(double value) {
  if (std::fabs(value) < detail::kFastFormatLimit) {
    // The text's digits over 10^6, one correctly rounded division: what strtod reads.
    return std::copysign(std::fabs(detail::RoundedMicrosValue(value)) / 1e6, value);
  }
  return detail::RoundToSixDecimalsBeyondFastRange(value);
}
// The whole number that the C atol rule reads from FormatNumber(value): the integer
// part of the six-decimal text, saturated to long; 0 for inf and nan.
long WholePartOfSixDecimals(double value);
// The C "%ld" text.
std::string FormatInteger(long value);

inline constexpr std::string_view kTrueText = "TRUE";
inline constexpr std::string_view kFalseText = "FALSE";

}  // namespace kelvor
