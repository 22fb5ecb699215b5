/*
 * Computes the values of arithmetic and math nodes for both the tree interpreter and compact code.
 * MathNameOf turns a function's name into a MathName, and ApplyArithmetic combines the operand
 * numbers through the header's shared real helpers. Division by zero and unknown codes or function
 * names get kinds of their own, which Text and Number then turn into fixed texts and numbers.
 */
#include "language/numeric_value.h"

namespace kelvor {

namespace {
struct MathSpelling {
  std::string_view name;
  MathName kind;
};
}  // namespace

// The first letter and the length pick the one known name to compare with, instead
// of a compare per known name.
MathName MathNameOf(std::string_view name) {
  const bool three = name.size() == 3;
  MathSpelling candidate{};
  // An empty name takes the default case and so is kUnknown. Only 's' and 't' start two known
  // names, and the length tells those two apart.
  switch (name.empty() ? '\0' : name[0]) {
    case 's': candidate = three ? MathSpelling{"sin", MathName::kSin} : MathSpelling{"sqrt", MathName::kSqrt}; break;
    case 't': candidate = three ? MathSpelling{"tan", MathName::kTan} : MathSpelling{"trunc", MathName::kTrunc}; break;
    case 'c': candidate = {"cos", MathName::kCos}; break;
    case 'l': candidate = {"log", MathName::kLog}; break;
    case 'a': candidate = {"abs", MathName::kAbs}; break;
    case 'r': candidate = {"round", MathName::kRound}; break;
    default: return MathName::kUnknown;
  }
  // The length alone does not decide: for "stan" the 's' case takes "sqrt", which differs, so the
  // result is kUnknown.
  return name == candidate.name ? candidate.kind : MathName::kUnknown;
}

NumericValue ApplyArithmetic(int32_t code, MathName math, double a, double b) {
  using namespace NodeCode;
  switch (code) {
    case Add: return NumericValue::Real(AddReal(a, b));
    case Subtract: return NumericValue::Real(SubtractReal(a, b));
    case Multiply: return NumericValue::Real(MultiplyReal(a, b));
    case Divide:
      if (b == 0.0) return NumericValue{NumericValue::kDivisionByZero};
      return NumericValue::Real(DivideReal(a, b));
    case Modulo: {
      const int64_t x = TruncateToInt32(a);
      int64_t y = TruncateToInt32(b);
      // A zero divisor becomes 1, so 7 mod 0 gives 7 % 1 = 0 instead of a fault.
      if (y == 0) y = 1;
      return NumericValue::Whole(static_cast<long>(x % y));  // 64-bit: INT32_MIN % -1 is fine
    }
    case Negate: return NumericValue::Real(NegateReal(a));
    case MathFunction:
      switch (math) {
        case MathName::kSin: return NumericValue::Real(std::sin(a));
        case MathName::kCos: return NumericValue::Real(std::cos(a));
        case MathName::kTan: return NumericValue::Real(std::tan(a));
        case MathName::kLog: return NumericValue::Real(std::log(a));
        case MathName::kSqrt: return NumericValue::Real(std::sqrt(a));
        case MathName::kAbs: return NumericValue::Real(std::fabs(a));
        case MathName::kRound: return NumericValue::Whole(WholePartOfSixDecimals(a + 0.5));
        case MathName::kTrunc: return NumericValue::Whole(WholePartOfSixDecimals(a));
        case MathName::kUnknown: break;
      }
      return NumericValue{NumericValue::kUnknownFunction};
    default:
      return NumericValue{NumericValue::kUnknownFunction};
  }
}

}  // namespace kelvor
