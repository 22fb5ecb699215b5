#pragma once
// The fixed, ordered list of built-in statement and function names.

#include <array>
#include <string_view>

namespace kelvor {

inline constexpr std::array<std::string_view, 32> kBuiltinNames = {
    "Map", "If",  "If-Else", "While", "DoUntil", "Push", "Pop",   "Replace",
    "Declare", ":=", "+",    "-",     "/",       "*",    "%",     "sin",
    "cos", "tan", "log",     "sqrt",  "round",   "trunc", "abs",  "not",
    "&&",  "||",  ">",       "<",     ">=",      "<=",   "!=",    "="};

// Exact, case-sensitive membership in kBuiltinNames.
bool IsBuiltinName(std::string_view name);

}  // namespace kelvor
