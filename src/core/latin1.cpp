/*
 * Converts between Latin-1 byte strings and UTF-8. Latin1ToUtf8 turns each high byte into two
 * bytes, DecodeUtf8 checks and reads one character, and Utf8ToLatin1 walks UTF-8 text with it,
 * failing on anything above U+00FF.
 */
#include "core/latin1.h"

namespace kelvor {

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // Byte 0xE9 becomes 0xC3 0xA9: its top two bits go into the lead byte and its low six bits
      // into the continuation byte.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

Utf8Character DecodeUtf8(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  // Leads 0xC0 and 0xC1 would only start overlong two-byte forms, and 0x80–0xBF and 0xF5–0xFF
  // start nothing, so all of these get length 0.
  const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  uint32_t code = length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
  bool whole = length != 0 && at + length <= text.size();
  for (size_t k = 1; whole && k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    whole = (next & 0xC0) == 0x80;
    code = (code << 6) | (next & 0x3Fu);
  }
  // Overlong three- and four-byte forms and surrogates are caught only after the code point is
  // built.
  whole = whole && !(length == 3 && code < 0x800) && !(length == 4 && (code < 0x10000 || code > 0x10FFFF)) &&
          !(code >= 0xD800 && code <= 0xDFFF);
  return whole ? Utf8Character{code, length} : Utf8Character{};
}

std::optional<std::string> Utf8ToLatin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Character character = DecodeUtf8(utf8, i);
    if (character.length == 0 || character.code > 0xFF) return std::nullopt;
    out += static_cast<char>(character.code);
    i += character.length;
  }
  return out;
}

}  // namespace kelvor
