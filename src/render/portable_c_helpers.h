#pragma once
// The C helpers of portable C: Kelvor's value rules, the writing of results and the
// reading of cases, each a small static C function with the helpers it needs.

#include <string_view>
#include <vector>

namespace kelvor::portable_c {

enum Helper : int {
  kWriteNumber,
  kRound6,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kNegate,
  kInt32,
  kModulo,
  kWholePart,
  kRound,
  kTrunc,
  kSin,
  kCos,
  kTan,
  kLog,
  kSqrt,
  kAbs,
  kWholeTruth,
  kDecimalTruth,
  kIsTrue,
  kBoolCode,
  kNumber,
  kIsNumberText,
  kTextsEqual,
  kAsReal,
  kAsWhole,
  kQuotient,
  kAsTruth,
  kAsNumberText,
  kAsTruthText,
  kAsText,
  kReadLine,
  kReadTruth,
  kHelperCount
};

struct HelperText {
  std::vector<Helper> needs;
  std::string_view code;
};

// The helper's C text; every helper it needs comes earlier in the enumeration.
const HelperText& HelperOf(Helper helper);

// main: the arguments of one case on the command line, or one case per line of
// standard input (after kv_read_line and kv_case).
extern const std::string_view kMainFunction;

}  // namespace kelvor::portable_c
