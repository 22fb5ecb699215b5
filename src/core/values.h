#pragma once
// Every run-time value is a text; these are the rules that read and write them.

#include <string>
#include <string_view>

namespace kelvor {

// True exactly for "TRUE", "1", "T", "YES", "Y".
bool IsTrue(std::string_view text);
// 1.0 for the true-texts; otherwise the C atof value of the text (0.0 when none).
double ToNumber(const std::string& text);
// 1 for the true-texts, 0 for "FALSE", "F", "0", "NO", "N", -1 otherwise.
int BoolCode(std::string_view text);
// digits [ "." digits [ "e" ["-"] digits ] ], every part non-empty.
bool IsNumberText(std::string_view text);
// The C atoi rule: leading blanks, optional sign, leading digits; 0 when none.
// Saturates instead of overflowing.
long ToWholeNumber(const std::string& text);

// The C "%f" text of a double (six decimals).
std::string FormatNumber(double value);
// The C "%ld" text.
std::string FormatInteger(long value);

inline constexpr std::string_view kTrueText = "TRUE";
inline constexpr std::string_view kFalseText = "FALSE";

}  // namespace kelvor
