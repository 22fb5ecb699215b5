#pragma once
// Every run-time value is a text; these are the rules that read and write them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvor {

// True exactly for "TRUE", "1", "T", "YES", "Y".
bool IsTrue(std::string_view text);
// Numbers are read and written as the C locale does, whatever locale the process has.

// 1.0 for the true-texts; otherwise the C atof value of the text (0.0 when none).
double ToNumber(const std::string& text);
// The C atof value of the text (0.0 when none).
double AtofValue(const std::string& text);
// 1 for the true-texts, 0 for "FALSE", "F", "0", "NO", "N", -1 otherwise.
int BoolCode(std::string_view text);
// digits [ "." digits [ "e" ["-"] digits ] ], every part non-empty.
bool IsNumberText(std::string_view text);
// The rule of "=": two truth texts are equal as truths, two number texts as numbers,
// any other two as texts.
bool TextsEqual(const std::string& left, const std::string& right);
// The C atoi rule: leading blanks, optional sign, leading digits; 0 when none.
// Saturates instead of overflowing.
long ToWholeNumber(const std::string& text);
// The same rule clamped to the range of int, as C atoi reads it.
int ToInt(const std::string& text);
// A whole decimal number within [low, high] with nothing else around it, as options
// and seed lists take one; nothing otherwise (a sign, a fraction, an exponent, a value
// out of range).
std::optional<uint64_t> ParseWholeNumber(std::string_view text, uint64_t low, uint64_t high);

// The C "%f" text of a double (six decimals), as the C locale writes it.
std::string FormatNumber(double value);
// The C "%.Nf" text (decimals digits after the point), as the C locale writes it.
std::string FormatFixed(double value, int decimals);
// The longest "%f" text: the largest double has 309 integer digits.
inline constexpr size_t kMaxNumberTextLength = 320;
// Writes the "%f" text into buffer (room for kMaxNumberTextLength + 1); returns its length.
size_t FormatNumberTo(double value, char* buffer);
// The whole number that the C atol rule reads from FormatNumber(value): the integer
// part of the six-decimal text, saturated to long; 0 for inf and nan.
long WholePartOfSixDecimals(double value);
// The C "%ld" text.
std::string FormatInteger(long value);

inline constexpr std::string_view kTrueText = "TRUE";
inline constexpr std::string_view kFalseText = "FALSE";

}  // namespace kelvor
