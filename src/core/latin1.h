#pragma once
// Texts are byte strings. Where they meet UTF-8 (JSON files, the command line) each
// byte stands for the character of the same code (Latin-1), so that every byte survives.

#include <optional>
#include <string>
#include <string_view>

namespace kelvor {

std::string Latin1ToUtf8(std::string_view bytes);
// The reverse; nothing when a character lies above U+00FF or the UTF-8 is malformed.
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

}  // namespace kelvor
