#pragma once
// The value of an arithmetic or math node before it becomes text. The tree interpreter
// and the compact numeric code both compute it here, so the two cannot drift apart.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/node_codes.h"
#include "core/six_decimals.h"
#include "core/values.h"

namespace kelvor {

struct NumericValue {
  enum Kind : uint8_t { kReal, kWhole, kDivisionByZero, kUnknownFunction };
  Kind kind = kReal;
  double real = 0.0;
  long whole = 0;

  static NumericValue Real(double value) { return {kReal, value, 0}; }
  static NumericValue Whole(long value) { return {kWhole, 0.0, value}; }

  std::string Text() const {
    switch (kind) {
      case kReal: return FormatNumber(real);
      case kWhole: return FormatInteger(whole);
      case kDivisionByZero: return "1.0";
      case kUnknownFunction: return "UNKNOWN FUNCTION";
    }
    return {};
  }
  // ToNumber(Text()).
  double Number() const {
    switch (kind) {
      case kReal: return RoundToSixDecimals(real);
      case kWhole: return static_cast<double>(whole);
      case kDivisionByZero: return 1.0;
      case kUnknownFunction: return 0.0;
    }
    return 0.0;
  }
  // IsTrue(Text()): a "%f" text never is; a whole number is when it is 1.
  bool Truth() const { return kind == kWhole && whole == 1; }
};

enum class MathName : uint8_t { kSin, kCos, kTan, kLog, kSqrt, kAbs, kRound, kTrunc, kUnknown };

// The math function a MathFunction node's text names.
MathName MathNameOf(std::string_view name);

// Truncation toward zero into 32 bits; values beyond the range saturate and NaN gives 0,
// so that no conversion is undefined.
inline int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The codes whose value is a NumericValue, and those of them with two operands.
inline bool IsBinaryArithmeticCode(int32_t code) {
  using namespace NodeCode;
  return code == Add || code == Subtract || code == Multiply || code == Divide || code == Modulo;
}
inline bool IsArithmeticCode(int32_t code) {
  return IsBinaryArithmeticCode(code) || code == NodeCode::Negate || code == NodeCode::MathFunction;
}

// The real value of the four operations and Negate before it is rounded to its text.
// Each is written only here: ApplyArithmetic, the compact code and its case rows all
// call these, so that the three cannot drift apart.
inline double AddReal(double a, double b) { return a + b; }
inline double SubtractReal(double a, double b) { return a - b; }
inline double MultiplyReal(double a, double b) { return a * b; }
inline double DivideReal(double a, double b) { return a / b; }  // b is not 0
inline double NegateReal(double a) { return -1.0 * a; }
// The number a division's text reads back as; a zero divisor gives the text "1.0".
inline double DivideNumber(double a, double b) { return b == 0.0 ? 1.0 : RoundToSixDecimals(DivideReal(a, b)); }

// The value of an arithmetic node (codes Add..Negate, MathFunction) from the numbers of
// its operands; b is unused by Negate and MathFunction.
NumericValue ApplyArithmetic(int32_t code, MathName math, double a, double b);

}  // namespace kelvor
