#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/compiled_program.h"

namespace kelvor {
namespace {

// Every token of a text, up to the empty token or until the lexer stops consuming.
std::vector<std::string> Tokens(const std::string& text) {
  CompiledProgram program;
  program.PrepareSource(text);
  std::vector<std::string> tokens;
  for (;;) {
    const size_t before = program.RemainingInput().size();
    program.NextToken();
    if (program.CurrentToken().empty() || (program.RemainingInput().size() == before && before > 0)) break;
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
      {"1.2.3", {"1.2"}},  // stops at the second "."
      {"5.;1e5;7e", {"5.", ";", "1e5", ";", "7e"}},
      {"-5", {"-", "5"}},
      {"&", {"&"}},
      {"&1a2", {"&1a2"}},
      {"If (x) Else", {"If", "(", "x", ")", "Else"}},
      {"a\tb\r\nc", {"abc"}},  // whitespace separates nothing
      {"x!y", {"x"}},
      {"x:y", {"x"}},
      {"x_y", {"x"}},
      {"x\xE9y", {"x"}},
      {std::string("x\0y", 3), {"x"}},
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

TEST(Lexer, NulByteIsAnOrdinaryUnusableCharacter) {
  CompiledProgram program;
  program.PrepareSource(std::string("ab\0c", 4));
  program.NextToken();
  EXPECT_EQ(program.CurrentToken(), "ab");
  program.NextToken();
  EXPECT_EQ(program.CurrentToken(), "ab");
  EXPECT_EQ(program.RemainingInput(), std::string_view("\0c", 2));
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
