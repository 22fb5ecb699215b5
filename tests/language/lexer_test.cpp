#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/compiled_program.h"

namespace kelvor {
namespace {

// Every token of a text up to the empty token; a character no rule takes ends the list
// with the lexer's error.
std::vector<std::string> Tokens(const std::string& text) {
  CompiledProgram program;
  program.PrepareSource(text);
  std::vector<std::string> tokens;
  try {
    for (program.NextToken(); !program.CurrentToken().empty(); program.NextToken())
      tokens.push_back(program.CurrentToken());
  } catch (const CompilationException& error) {
    tokens.push_back("error: " + error.message);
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
      {"1.2.3", {"1.2", "error: Unexpected character '.'"}},  // a number ends at its second "."
      {"5.;1e5;7e", {"5.", ";", "1e5", ";", "7e"}},
      {"-5", {"-", "5"}},
      {"&", {"&"}},
      {"&1a2", {"&1a2"}},
      {"If (x) Else", {"If", "(", "x", ")", "Else"}},
      {"a\tb\r\nc", {"abc"}},  // whitespace separates nothing
      {"x!y", {"x", "error: Unexpected character '!'"}},
      {"x:y", {"x", "error: Unexpected character ':'"}},
      {"x_y", {"x", "error: Unexpected character '_'"}},
      {"x\xE9y", {"x", "error: Unexpected character (code 233)"}},
      {std::string("x\0y", 3), {"x", "error: Unexpected character (code 0)"}},
      {"#x", {"error: Unexpected character '#'"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(Lexer, EmptyInputGivesTheEmptyToken) {
  for (const char* text : {"", "   "}) {
    CompiledProgram program;
    program.PrepareSource(text);
    program.NextToken();
    EXPECT_EQ(program.CurrentToken(), "") << text;
  }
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
