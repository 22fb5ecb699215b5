#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/compiled_program.h"

namespace kelvor {
namespace {

// Every token of a text up to the empty token; a character no rule takes ends the list
// with "stuck", since the lexer then keeps giving the same token.
std::vector<std::string> Tokens(const std::string& text) {
  CompiledProgram program;
  program.PrepareSource(text);
  std::vector<std::string> tokens;
  for (;;) {
    const size_t before = program.RemainingInput().size();
    program.NextToken();
    if (program.CurrentToken().empty()) break;
    if (program.RemainingInput().size() == before) {
      tokens.push_back("stuck");
      break;
    }
    tokens.push_back(program.CurrentToken());
  }
  return tokens;
}

using Strings = std::vector<std::string>;

TEST(Lexer, Rules) {
  struct Case {
    std::string text;
    Strings tokens;
  };
  const Case cases[] = {
      {"&x:=&x+1;", {"&x", ":=", "&x", "+", "1", ";"}},
      {"& x := & x + 1 ;", {"&x", ":=", "&x", "+", "1", ";"}},
      {"{}(),;\"+-*/%", {"{", "}", "(", ")", ",", ";", "\"", "+", "-", "*", "/", "%"}},
      {"nothing", {"not", "hing"}},
      {"TRUEvalue", {"TRUE", "value"}},
      {"FALSEx", {"FALSE", "x"}},
      {"Values", {"Value", "s"}},
      {"x>=1", {"x", ">=", "1"}},
      {"x=>1", {"x", "=", ">", "1"}},
      {"a<>b!=c<=d<e", {"a", "<>", "b", "!=", "c", "<=", "d", "<", "e"}},
      {"&&X", {"&&", "X"}},
      {"a||b!|c", {"a", "||", "b", "!|", "c"}},
      {"12.50e-3", {"12.50e-3"}},
      {"1.2.3", {"1.2", "stuck"}},  // a number ends at its second "."
      {"5.;1e5;7e", {"5.", ";", "1e5", ";", "7e"}},
      {"-5", {"-", "5"}},
      {"&", {"&"}},
      {"&1a2", {"&1a2"}},
      {"If (x) Else", {"If", "(", "x", ")", "Else"}},
      {"a\tb\r\nc", {"abc"}},  // whitespace separates nothing
      {"x!y", {"x", "stuck"}},
      {"x:y", {"x", "stuck"}},
      {"x_y", {"x", "stuck"}},
      {"x\xE9y", {"x", "stuck"}},
      {std::string("x\0y", 3), {"x", "stuck"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(Lexer, EmptyAndUnusableStartGiveTheEmptyToken) {
  for (const char* text : {"", "#x", "   "}) {
    CompiledProgram program;
    program.PrepareSource(text);
    program.NextToken();
    EXPECT_EQ(program.CurrentToken(), "") << text;
  }
}

TEST(Lexer, AnUnusableCharacterIsNotConsumedAndKeepsTheToken) {
  CompiledProgram program;
  program.PrepareSource(std::string("ab\0c", 4));
  program.NextToken();
  EXPECT_EQ(program.CurrentToken(), "ab");
  program.NextToken();
  EXPECT_EQ(program.CurrentToken(), "ab");
  EXPECT_EQ(program.RemainingInput(), std::string_view("\0c", 2));
}

TEST(Lexer, PreparedOffsetsMapBackToTheText) {
  // Blanks, tabs and line breaks outside quotes are gone from the prepared text; those
  // inside quotes stay, and so does everything after an unmatched quote.
  const std::string text = " &x :=\t\"a b\" ;\r\n  y \"c d";
  CompiledProgram program;
  program.PrepareSource(text);
  const std::string prepared(program.RemainingInput());
  ASSERT_EQ(prepared, "&x:=\"a b\";y\"c d");
  for (size_t i = 0; i < prepared.size(); ++i) {
    const size_t offset = CompiledProgram::SourceOffset(text, i);
    ASSERT_LT(offset, text.size());
    EXPECT_EQ(text[offset], prepared[i]) << i;
    if (i > 0) {
      EXPECT_GT(offset, CompiledProgram::SourceOffset(text, i - 1)) << i;
    }
  }
  EXPECT_EQ(CompiledProgram::SourceOffset(text, prepared.size()), text.size());
  EXPECT_EQ(CompiledProgram::SourceOffset("&x;  \n", 3), 3u);  // the end: after the last character
}

TEST(Lexer, WhitespaceSurvivesOnlyInsideQuotes) {
  CompiledProgram program;
  program.PrepareSource("&s := \"a b\t c\" ; x y");
  EXPECT_EQ(program.RemainingInput(), "&s:=\"a b\t c\";xy");
  program.PrepareSource("&s := \"a b ; x y");  // unmatched quote: the rest is untouched
  EXPECT_EQ(program.RemainingInput(), "&s:=\"a b ; x y");
}

}  // namespace
}  // namespace kelvor
