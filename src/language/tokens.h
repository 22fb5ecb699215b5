#pragma once
// Token tests shared by the parsers.

#include <string_view>

namespace kelvor {

inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetterOrDigit(char c) { return IsLetter(c) || IsDigit(c); }

// "&" followed by letters and digits only (the lone "&" qualifies).
inline bool IsAttributeToken(std::string_view token) {
  if (token.empty() || token[0] != '&') return false;
  for (size_t i = 1; i < token.size(); ++i)
    if (!IsLetterOrDigit(token[i])) return false;
  return true;
}

// A letter followed by letters and digits.
inline bool IsIdentifierToken(std::string_view token) {
  if (token.empty() || !IsLetter(token[0])) return false;
  for (const char c : token)
    if (!IsLetterOrDigit(c)) return false;
  return true;
}

}  // namespace kelvor
