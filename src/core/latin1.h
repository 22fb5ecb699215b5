#pragma once
// Texts are byte strings. Where they meet UTF-8 (JSON files, the command line) each
// byte stands for the character of the same code (Latin-1), so that every byte survives.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvor {

// The character that starts at text[at]: its code point and how many bytes it takes.
// length is 0 where no well-formed UTF-8 starts there (a stray or cut sequence, an
// overlong form, a surrogate, a code point beyond U+10FFFF); code is then meaningless.
struct Utf8Character {
  uint32_t code = 0;
  size_t length = 0;
};
Utf8Character DecodeUtf8(std::string_view text, size_t at);

std::string Latin1ToUtf8(std::string_view bytes);
// The reverse; nothing when a character lies above U+00FF or the UTF-8 is malformed.
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

}  // namespace kelvor
