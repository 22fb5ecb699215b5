// Texts where they meet UTF-8: the one decoder under the command line and CSV files.
#include "core/latin1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvor {
namespace {

TEST(Utf8, DecodesWellFormedCharactersAndNothingElse) {
  struct Case {
    std::string text;
    uint32_t code;
    size_t length;  // 0: no character starts here
  };
  const std::vector<Case> cases = {
      {"A", 'A', 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xC3\xBF", 0xFF, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\x80", 0, 0},              // a continuation byte alone
      {"\xC0\x80", 0, 0},          // overlong forms
      {"\xC1\xBF", 0, 0},
      {"\xE0\x9F\xBF", 0, 0},
      {"\xF0\x8F\xBF\xBF", 0, 0},
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xE2\x82", 0, 0},          // cut short
      {"\xC3" "A", 0, 0},          // not followed by a continuation
  };
  for (const Case& c : cases) {
    const Utf8Character character = DecodeUtf8(c.text, 0);
    EXPECT_EQ(character.length, c.length) << testing::PrintToString(c.text);
    if (c.length != 0) {
      EXPECT_EQ(character.code, c.code) << testing::PrintToString(c.text);
    }
  }
  // It reads from where it is asked to and not past the text's end.
  EXPECT_EQ(DecodeUtf8(std::string_view("x\xC3\xA9", 3), 1).code, 0xE9u);
  EXPECT_EQ(DecodeUtf8(std::string_view("\xC3\xA9", 1), 0).length, 0u);
}

TEST(Utf8, Latin1TextsGoBothWays) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  EXPECT_EQ(Utf8ToLatin1(Latin1ToUtf8(every)), every);
  EXPECT_FALSE(Utf8ToLatin1("\xE2\x82\xAC").has_value());  // the euro sign lies above U+00FF
  EXPECT_FALSE(Utf8ToLatin1("caf\xE9").has_value());       // Latin-1, not UTF-8
  EXPECT_EQ(Utf8ToLatin1("caf\xC3\xA9"), "caf\xE9");
}

}  // namespace
}  // namespace kelvor
