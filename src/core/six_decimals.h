#pragma once
// Rounding to six decimals as the "%f" text of a number and the number read back from it
// would: the fast path shared by the value rules, the attribute store and the compact
// numeric code, where every arithmetic result passes. Only those need these details.

#include <cmath>

namespace kelvor {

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
}  // namespace kelvor
