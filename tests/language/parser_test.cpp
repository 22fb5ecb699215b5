#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/compiled_program.h"
#include "support/recording_message_sink.h"

namespace kelvor {
namespace {

struct Outcome {
  bool compiled;
  std::string tree;                   // Dump of the tree, when compiled
  std::vector<std::string> messages;  // what Compile showed
};

Outcome CompileText(const std::string& text) {
  RecordingMessageSink messages;
  CompiledProgram program;
  const bool compiled = program.Compile(text, messages);
  EXPECT_EQ(compiled, program.Tree() != nullptr);
  return {compiled, compiled ? Dump(program.Tree()) : "", messages.messages};
}

// Short names for the expected dumps.
std::string N(const char* text) { return std::string("NumberConstant(\"") + text + "\")"; }
std::string A(const char* name) { return std::string("AttributeRef(\"") + name + "\")"; }

TEST(Parser, GroupingAndShapes) {
  struct Case {
    const char* text;
    std::string tree;
  };
  const Case cases[] = {
      // "+", "-" and comparisons take a whole Boolean-level right operand.
      {"10 - 3 - 2", "Subtract(\"-\", " + N("10") + ", Subtract(\"-\", " + N("3") + ", " + N("2") + "))"},
      {"1 + 2 < 4", "Add(\"+\", " + N("1") + ", Compare(\"<\", " + N("2") + ", " + N("4") + "))"},
      {"2 + 3 * 4", "Add(\"+\", " + N("2") + ", Multiply(\"*\", " + N("3") + ", " + N("4") + "))"},
      // "*", "/" and "%" group to the left.
      {"8 / 4 / 2", "Divide(\"/\", Divide(\"/\", " + N("8") + ", " + N("4") + "), " + N("2") + ")"},
      {"7 % 3 * 2", "Multiply(\"*\", Modulo(\"%\", " + N("7") + ", " + N("3") + "), " + N("2") + ")"},
      {"&a < &b && &c < &d",
       "Compare(\"<\", " + A("a") + ", And(\"&&\", " + A("b") + ", Compare(\"<\", " + A("c") + ", " + A("d") + ")))"},
      {"(&a < &b) && (&c < &d)",
       "And(\"&&\", Compare(\"<\", " + A("a") + ", " + A("b") + "), Compare(\"<\", " + A("c") + ", " + A("d") + "))"},
      {"&a || &b || &c", "Or(\"||\", " + A("a") + ", Or(\"||\", " + A("b") + ", " + A("c") + "))"},
      {"not &a && &b", "Not(\"not\", And(\"&&\", " + A("a") + ", " + A("b") + "))"},
      {"&a <> TRUE", "Compare(\"<>\", " + A("a") + ", BooleanConstant(\"1\"))"},
      {"\"abc\" = GetAt(&s, 1, 3)",
       "Compare(\"=\", StringConstant(\"abc\"), GetAt(\"GetAt\", " + A("s") + ", " + N("1") + ", " + N("3") + "))"},
      {"\"a b\"", "StringConstant(\"a b\")"},
      {"-5", "Negate(\"-\", " + N("5") + ")"},
      {"-sin(&x)", "Negate(\"-\", MathFunction(\"sin\", " + A("x") + "))"},
      {"-TRUE", "Negate(\"-\", BooleanConstant(\"1\"))"},
      {"FALSE", "BooleanConstant(\"0\")"},
      {"f()", "FunctionCall(\"f\")"},
      {"RPB()", "RpbCall(\"RPB\")"},
      {"f(1, &x)", "FunctionCall(\"f\", " + N("1") + ", " + A("x") + ")"},
      {"&Raw", A("Raw")},
      {"&Raw )", A("Raw")},  // one stray last token is ignored
      {"abs(&Target - &Result)", "MathFunction(\"abs\", Subtract(\"-\", " + A("Target") + ", " + A("Result") + "))"},
      {"Push(&s, 1)", "FunctionCall(\"Push\", " + A("s") + ", " + N("1") + ")"},
      // Statements chain through the slot after their operands.
      {"&x := 1; &y := 2;",
       "Assign(\"Assign\", " + A("x") + ", " + N("1") + ", Assign(\"Assign\", " + A("y") + ", " + N("2") + "))"},
      {"If (&x > 2) { RPB(); }", "If(\"If\", Compare(\">\", " + A("x") + ", " + N("2") + "), RpbCall(\"RPB\"), NoOp(\"No-op\"))"},
      {"If (&x > 2) { &y := 1; } Else { &y := 2; }",
       "If(\"If\", Compare(\">\", " + A("x") + ", " + N("2") + "), Assign(\"Assign\", " + A("y") + ", " + N("1") +
           "), Assign(\"Assign\", " + A("y") + ", " + N("2") + "))"},
      {"DoUntil (&i > 3) { &i := &i + 1; }",
       "DoUntil(\"Do-Until\", Assign(\"Assign\", " + A("i") + ", Add(\"+\", " + A("i") + ", " + N("1") +
           ")), Compare(\">\", " + A("i") + ", " + N("3") + "))"},
      {"While (&i < 3) { &i := 1; } &j := 2;",
       "While(\"While\", Compare(\"<\", " + A("i") + ", " + N("3") + "), Assign(\"Assign\", " + A("i") + ", " +
           N("1") + "), Assign(\"Assign\", " + A("j") + ", " + N("2") + "))"},
      {"Declare(&n, \"Number\");", "Declare(\"Declare\", " + A("n") + ", StringConstant(\"Number\"))"},
      {"Map(&k) { Value 1 { &y := 2; } Value 2 { &y := 3; } }",
       "Map(\"Map\", " + A("k") + ", Value(\"Value\", " + N("1") + ", Assign(\"Assign\", " + A("y") + ", " + N("2") +
           "), Value(\"Value\", " + N("2") + ", Assign(\"Assign\", " + A("y") + ", " + N("3") + "))))"},
      {"&z := 0; Push(&s, 1); Pop(&s, &t);",
       "Assign(\"Assign\", " + A("z") + ", " + N("0") + ", Push(\"Push\", " + A("s") + ", " + N("1") + ", Pop(\"Pop\", " +
           A("s") + ", " + A("t") + ")))"},
      {"&z := 0; Replace(&s, \"ab\", 1, 2);",
       "Assign(\"Assign\", " + A("z") + ", " + N("0") + ", Replace(\"Replace\", " + A("s") + ", StringConstant(\"ab\"), " +
           N("1") + ", " + N("2") + "))"},
      // A call's next statement goes in the slot after its arguments.
      {"f(1); &x := 2;", "FunctionCall(\"f\", " + N("1") + ", Assign(\"Assign\", " + A("x") + ", " + N("2") + "))"},
      {"f(); &x := 2;", "FunctionCall(\"f\", Assign(\"Assign\", " + A("x") + ", " + N("2") + "))"},
      {"{ &x := 1; }", "Assign(\"Assign\", " + A("x") + ", " + N("1") + ")"},
      {"&x := 1; { &y := 2; }", "Assign(\"Assign\", " + A("x") + ", " + N("1") + ", Assign(\"Assign\", " + A("y") + ", " + N("2") + "))"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = CompileText(c.text);
    EXPECT_TRUE(outcome.compiled) << c.text;
    EXPECT_EQ(outcome.tree, c.tree) << c.text;
    EXPECT_TRUE(outcome.messages.empty()) << c.text;
  }
}

TEST(Parser, EveryRaisedMessage) {
  struct Case {
    const char* text;
    std::string message;
  };
  // Statement texts start with an assignment so that the expression attempt, which would
  // read a leading keyword as a call, does not raise first.
  const Case cases[] = {
      {"&s := \"abc", "Error - mismatched quotes"},
      {"&q := GetAt;", "Expected '(' after GetAt function"},
      {"&q := GetAt(1, 2, 3);", "Expected valid Attribute as first argument of GetAt"},
      {"&q := GetAt(&s; 1, 2);", "Expected ',' in GetAt call"},
      {"&q := GetAt(&s, 1; 2);", "Expected ',' in GetAt call"},
      {"&q := GetAt(&s, 1, 2;", "Expected ')' in GetAt call"},
      {"&x := 1 + ;", "Invalid numeric expression after +/- token"},
      {"sin &x", "Expected '(' after unary Math function"},
      {"x + 1", "Expected '(' after function x"},
      {"f(,1)", "Invalid expression as argument of function f"},
      {"f(1,,2)", "Invalid expression as argument of function f"},
      {"&x := 1", "Expected ';'"},
      {"&x := ;", "Invalid Expression in Assign statement"},
      {"&z := 0; If (&x > 2) { &y := 1; ", "Expected '}'"},
      {"If (&x > 2) { }", "Expected '(' after function }"},
      {"&z := 0; Map &k) { Value 1 { &y := 2; } }", "Expected '(' in Map statement"},
      {"&z := 0; Map(k) { Value 1 { &y := 2; } }", "Expected valid Attribute (&<attr> format)"},
      {"&z := 0; Map(&k { Value 1 { &y := 2; } }", "Expected ')' in Map Statement"},
      {"&z := 0; Map(&k) Value 1 { &y := 2; } }", "Expected '{' in Map Statement"},
      {"&z := 0; Map(&k) { Value 1 { &y := 2; } Value 2 ; }", "Expected '}'in Map Statement"},
      {"&z := 0; Map(&k) { 1 { &y := 2; } }", "Expected 'Value'"},
      {"&z := 0; Map(&k) { Value ; }", "Expected valid expression in Value statement"},
      {"&z := 0; If &x > 2) { &y := 1; }", "Expected '(' in If statement"},
      {"&z := 0; If (&x > 2 { &y := 1; }", "Expected ')' in If Statement"},
      {"&z := 0; While &x) { &y := 1; }", "Expected '(' after While statement"},
      {"&z := 0; While (&x { &y := 1; }", "Expected ')' after While statement"},
      {"&z := 0; While (&x) &y := 1;", "Expected complex statement after While statement"},
      {"&z := 0; DoUntil &x) { &y := 1; }", "Expected '(' after DoUntil"},
      {"&z := 0; DoUntil (&x { &y := 1; }", "Expected ')' after expression in DoUntil"},
      {"&z := 0; DoUntil (&x) &y := 1;", "Expected complex statement after DoUntil"},
      {"&z := 0; Push &s, 1);", "Expected '(' after Push statement"},
      {"&z := 0; Push(s, 1);", "First argument of Push is not an Attribute "},
      {"&z := 0; Push(&s; 1);", "Expected ',' in Push statement"},
      {"&z := 0; Push(&s, );", "Expected valid expression as second argument of Push"},
      {"&z := 0; Push(&s, 1;", "Expected ')' after Push statement"},
      {"&z := 0; Pop &s, &t);", "Expected '(' after Pop statement"},
      {"&z := 0; Pop(s, &t);", "Expected attribute as first argument of Pop statement"},
      {"&z := 0; Pop(&s; &t);", "Expected ',' after first Pop argument"},
      {"&z := 0; Pop(&s, t);", "Expected attribute as second argument of Pop statement"},
      {"&z := 0; Pop(&s, &t;", "Expected ')' after second argument of Pop statement"},
      {"&z := 0; Replace &s, \"a\", 1, 1);", "Expected '(' after Replace statement"},
      {"&z := 0; Replace(s, \"a\", 1, 1);", "Expected valid attribute as first argument of Replace statement"},
      {"&z := 0; Replace(&s; \"a\", 1, 1);", "Expected ',' after first argument of Replace statement"},
      {"&z := 0; Replace(&s, &t, 1, 1);", "Expected valid string argument in Replace statement"},
      {"&z := 0; Replace(&s, \"a\"; 1, 1);", "Expected ',' after second argument in Replace statement"},
      {"&z := 0; Replace(&s, \"a\", 1; 1);", "Expected ',' after third argument in Replace statement"},
      {"&z := 0; Replace(&s, \"a\", 1, 1;", "Expected ')' after Replace statement"},
      {"&z := 0; Declare &n, \"Number\");", "Expected '(' after Declare statement"},
      {"&z := 0; Declare(n, \"Number\");", "Expected valid Attribute in Declare statement"},
      {"&z := 0; Declare(&n; \"Number\");", "Expected ',' in Declare statement"},
      {"&z := 0; Declare(&n, Number);", "Declare's types need to be enclosed in quotation marks"},
      {"&z := 0; Declare(&n, \"Number);", "Declare's types need to be enclosed in quotation marks"},
      {"&z := 0; Declare(&n, \"Integer\");", "bad type declaration in Declare: Integer"},
      {"&z := 0; Declare(&n, \"Number\";", "Expected ')' after Declare statement"},
      // What is no expression is tried as a statement, and any other first token as a call name.
      {"+3", "Expected '(' after function +"},
      {"-&x", "Expected '(' after function -"},
      {"(&x", "Expected '(' after function ("},
      // A statement that begins like a call is read as one by the expression attempt.
      {"Replace(&s, \"ab\", , 2);", "Invalid expression as argument of function Replace"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = CompileText(c.text);
    EXPECT_FALSE(outcome.compiled) << c.text;
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"Error in compile: " + c.message}) << c.text;
  }
}

TEST(Parser, SilentFailures) {
  for (const char* text : {"", "  \r\n\t ", "&Raw;", "f(1,)", "&s = \"abc\"",
                           "&x := 1; Push(&s, 1) &y := 2;", "&x := 1; Replace(&s, \"ab\", , 2);",
                           "&x := 1; If (&x) &y := 1;", "&x := 1; If () { &y := 1; }",
                           "If (&x > 2) { &y := 1; } Else If (&x > 1) { &y := 2; }", "&x := 1; f(1)",
                           "{ &x := 1; } &y := 2;"}) {
    const Outcome outcome = CompileText(text);
    EXPECT_FALSE(outcome.compiled) << text;
    EXPECT_TRUE(outcome.messages.empty()) << text << ": " << (outcome.messages.empty() ? "" : outcome.messages[0]);
  }
}

TEST(Parser, HostileInputEndsWithOurOwnError) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {std::string(100'000, '('), "Program is nested too deeply (more than 400 levels)"},
      {std::string(100'000, '{'), "Program is nested too deeply (more than 400 levels)"},
      {"&x := " + std::string(5'000, '-') + "1;", "Invalid Expression in Assign statement"},
      // A character no lexer rule consumes leaves the token as it was; where the parser
      // would then go round on that token for ever, it stops with a message of its own.
      {"&x := f(#);", "Unexpected character '#'"},
      {"not #", "Unexpected character '#'"},
      {std::string("not \x01", 5), "Unexpected character (code 1)"},
      {"not \xFF", "Unexpected character (code 255)"},
      {std::string(50, '(') + "#", "Unexpected character '#'"},
      {"&x := 1; { #", "Unexpected character '#'"},
      {"f(1,2,3,4,5,6,7,8,9,10,11)", "Too many arguments in call of function f"},
      {"&z := 0; f(1,2,3,4,5,6,7,8,9,10); &y := 1;", "Too many arguments in call of function f"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = CompileText(c.text);
    EXPECT_FALSE(outcome.compiled) << c.text.substr(0, 40);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"Error in compile: " + c.message}) << c.text.substr(0, 40);
  }
  EXPECT_TRUE(CompileText("&s := \"# and \x01\";").compiled);
  // An argument is tried as a string term (GetAt) and, when that fails, as a call of
  // a function named GetAt: a text that fails at every level after its inner call must
  // still be settled at once, not after 2^depth attempts.
  std::string failing;
  for (int i = 0; i < 60; ++i) failing += "f(GetAt(&x,";
  failing += "1";
  for (int i = 0; i < 60; ++i) failing += ",2)*)";
  EXPECT_FALSE(CompileText(failing).compiled);
  std::string nested;
  for (int i = 0; i < 60; ++i) nested += "f(";
  EXPECT_TRUE(CompileText(nested + "1" + std::string(60, ')')).compiled);
  // Ten arguments is the most a call can hold.
  EXPECT_TRUE(CompileText("f(1,2,3,4,5,6,7,8,9,10)").compiled);
}

// A character that no lexer rule consumes (outside quotes) is not consumed: the token
// stays what it was, the parser meets a token that does not fit, and the text fails
// with the message the parser has for that place, or without one. Each failure names
// the character and its place.
TEST(Parser, UnusableCharactersGiveTheParsersMessageOrNone) {
  struct Case {
    std::string text;
    std::string message;  // empty: the text fails without a message
    int column;           // of the unusable character, on line 1
    std::string cause;
  };
  const Case cases[] = {
      {"&x := .5;", "Invalid Expression in Assign statement", 7, "unexpected character '.'"},
      {"1.2.3", "Expected '(' after function 1.2", 4, "unexpected character '.'"},
      {"#x", "", 1, "unexpected character '#'"},
      {"&x := 1; &y\xE9 := 2;", "", 12, "unexpected character (code 233)"},
      {std::string("&x\0 := 1;", 9), "", 3, "unexpected character (code 0)"},
      {"&x := 1; #", "Expected '(' after function ;", 10, "unexpected character '#'"},
      {"GetAt #", "Expected '(' after GetAt function", 7, "unexpected character '#'"},
      {"&s := \"#\"; &t := #;", "Invalid Expression in Assign statement", 18, "unexpected character '#'"},
      {"&x := 1_000;", "Expected ';'", 8, "unexpected character '_'"},
      {"&x := 2 ! 3;", "Expected ';'", 9, "unexpected character '!'"},
      {"&a := &b : 1;", "Expected ';'", 10, "unexpected character ':'"},
      {"x!y", "Expected '(' after function x", 2, "unexpected character '!'"},
      {"sin #", "Expected '(' after unary Math function", 5, "unexpected character '#'"},
      {"TRUE.", "Expected '(' after function TRUE", 5, "unexpected character '.'"},
      {"&Raw #", "", 6, "unexpected character '#'"},
      {"&a || #", "", 7, "unexpected character '#'"},
      {"&x := 1; &y := 2 #", "Expected ';'", 18, "unexpected character '#'"},
      {"&s := \"a\" #;", "Expected ';'", 11, "unexpected character '#'"},
      {"&s := \"a\" = #", "Invalid Expression in Assign statement", 13, "unexpected character '#'"},
      {"Push(&s, 1); #", "Expected '(' after function ;", 14, "unexpected character '#'"},
      {"{ &x := 1; #", "Expected '(' after function ;", 12, "unexpected character '#'"},
      {"&x := -#;", "Invalid Expression in Assign statement", 8, "unexpected character '#'"},
      {"&x := 1 + #;", "Invalid numeric expression after +/- token", 11, "unexpected character '#'"},
      {"&x := 2 * #;", "Invalid Expression in Assign statement", 11, "unexpected character '#'"},
      {"&x := f(1, #);", "Invalid expression as argument of function f", 12, "unexpected character '#'"},
      {"&z := 0; Declare(&n, \"Number\"#);", "Expected ')' after Declare statement", 30,
       "unexpected character '#'"},
      {"&x := 1; If (&x > 2) { &y := 1; } Else #", "", 40, "unexpected character '#'"},
      {"If (&x > 2) { &y := 1; } #", "", 26, "unexpected character '#'"},
      {"Push(&s, 1 #", "Expected ')' after Push statement", 12, "unexpected character '#'"},
      {"&x := 1; Pop(&s, &t\x7F);", "Expected ')' after second argument of Pop statement", 20,
       "unexpected character (code 127)"},
      // Where the parser would go round on the token for ever, it names the character.
      {"not #", "Unexpected character '#'", 5, "unexpected character '#'"},
      {"&x := sin(#);", "Unexpected character '#'", 11, "unexpected character '#'"},
      {"&x := f(#);", "Unexpected character '#'", 9, "unexpected character '#'"},
  };
  for (const Case& c : cases) {
    RecordingMessageSink messages;
    CompiledProgram program;
    EXPECT_FALSE(program.Compile(c.text, messages)) << c.text;
    const std::vector<std::string> shown =
        c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Error in compile: " + c.message};
    EXPECT_EQ(messages.messages, shown) << c.text;
    const CompileFailure* failure = program.Failure();
    ASSERT_NE(failure, nullptr) << c.text;
    EXPECT_EQ(failure->message, c.message) << c.text;
    EXPECT_EQ(failure->cause, CompileFailure::Cause::UnusableCharacter) << c.text;
    EXPECT_EQ(failure->line, 1) << c.text;
    EXPECT_EQ(failure->column, c.column) << c.text;
    EXPECT_EQ(failure->length, 1u) << c.text;
    EXPECT_EQ(failure->offset, static_cast<size_t>(c.column - 1)) << c.text;
    EXPECT_EQ(DescribeCause(*failure), c.cause) << c.text;
  }
  // Inside quotes every byte is text.
  EXPECT_TRUE(CompileText("&s := \"# and \x01 and \xE9\";").compiled);
}

// Every failure knows its place in the text as written (blanks and line breaks the
// lexer deleted included) and the token it stopped at; the message stays the parser's.
TEST(Parser, FailuresKnowTheirPlace) {
  using Cause = CompileFailure::Cause;
  struct Case {
    std::string text;
    std::string message;  // empty: no message
    int line, column, endLine, endColumn;
    Cause cause;
    std::string token;
  };
  const Case cases[] = {
      {"&x := 1;\n&y := 2;\n&z := #;", "Invalid Expression in Assign statement", 3, 7, 3, 8,
       Cause::UnusableCharacter, "#"},
      {"&x := 1;\n\t&y := ;", "Invalid Expression in Assign statement", 2, 8, 2, 9, Cause::UnexpectedToken, ";"},
      {"&x := 1;\r\n&y := 2\r\n&z := 3;", "Expected ';'", 3, 1, 3, 3, Cause::UnexpectedToken, "&z"},
      {"&x := 1;\r&y := ;", "Invalid Expression in Assign statement", 2, 7, 2, 8, Cause::UnexpectedToken, ";"},
      // Blanks inside quotes are text; the columns after them count them.
      {"&s := \"a  b  c\"; &t := \"x y\" + ;", "Expected ';'", 1, 30, 1, 31, Cause::UnexpectedToken, "+"},
      {"&s := \"abc", "Error - mismatched quotes", 1, 7, 1, 8, Cause::UnexpectedToken, "\""},
      // Inside nested blocks.
      {"If (&x > 1) {\n  While (&i < 3) {\n    &i := &i + ;\n  }\n}", "Invalid numeric expression after +/- token", 3,
       16, 3, 17, Cause::UnexpectedToken, ";"},
      {"If (&x > 1) {\n  If (&y > 2) {\n    &z := 1;\n  }\n", "Expected '}'", 4, 4, 4, 4, Cause::EndOfText, ""},
      {"&x := 1;\nIf (&x > 2) {\n  &y := 1;\n\n", "Expected '}'", 3, 11, 3, 11, Cause::EndOfText, ""},
      // A token the lexer joined across blanks spans them, across lines too.
      {"&x := 1 fo o;", "Expected ';'", 1, 9, 1, 13, Cause::UnexpectedToken, "foo"},
      {"&x := 1 fo\r\no;", "Expected ';'", 1, 9, 2, 2, Cause::UnexpectedToken, "foo"},
      // The furthest token read, not where the parser backed up to.
      {"&x := (1;", "Invalid Expression in Assign statement", 1, 9, 1, 10, Cause::UnexpectedToken, ";"},
      {"&x := f(1, 2;", "Invalid Expression in Assign statement", 1, 13, 1, 14, Cause::UnexpectedToken, ";"},
      // A text that is no expression points where the expression stopped when that is
      // further than the statement reading got; one that read whole as an expression
      // (a statement read as a call) points where the statement reading stopped.
      {"1 / (1 + &Raw", "Expected '(' after function 1", 1, 14, 1, 14, Cause::EndOfText, ""},
      {"(&a + 1)) * 2", "Expected '(' after function (", 1, 2, 1, 4, Cause::UnexpectedToken, "&a"},
      {"Declare(&n, \"Integer\");", "bad type declaration in Declare: Integer", 1, 14, 1, 21, Cause::UnexpectedToken,
       "Integer"},
      // Failures without a message.
      {"&x := 1; If (&x) &y := 1;", "", 1, 18, 1, 20, Cause::UnexpectedToken, "&y"},
      {"If (&x > 2) { &y := 1; } Else If (&x > 1) { &y := 2; }", "", 1, 43, 1, 44, Cause::UnexpectedToken, "{"},
      {"&Raw;", "", 1, 5, 1, 6, Cause::UnexpectedToken, ";"},
      {"&x := 1; f(1)", "", 1, 14, 1, 14, Cause::EndOfText, ""},
      {"", "", 1, 1, 1, 1, Cause::EmptyText, ""},
      {"  \r\n\t ", "", 1, 1, 1, 1, Cause::EmptyText, ""},
  };
  for (const Case& c : cases) {
    RecordingMessageSink messages;
    CompiledProgram program;
    EXPECT_FALSE(program.Compile(c.text, messages)) << c.text;
    EXPECT_EQ(messages.messages.size(), c.message.empty() ? 0u : 1u) << c.text;
    const CompileFailure* failure = program.Failure();
    ASSERT_NE(failure, nullptr) << c.text;
    EXPECT_EQ(failure->message, c.message) << c.text;
    EXPECT_EQ(failure->cause, c.cause) << c.text;
    EXPECT_EQ(failure->token, c.token) << c.text;
    EXPECT_EQ(std::vector<int>({failure->line, failure->column, failure->endLine, failure->endColumn}),
              std::vector<int>({c.line, c.column, c.endLine, c.endColumn}))
        << c.text;
    // The offset and length select the token in the text itself.
    ASSERT_LE(failure->offset + failure->length, c.text.size()) << c.text;
    if (!c.token.empty()) {
      std::string selected = c.text.substr(failure->offset, failure->length);
      std::erase_if(selected, [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; });
      EXPECT_EQ(selected, c.token) << c.text;
    }
  }
  // A compile that succeeds forgets the last failure.
  RecordingMessageSink messages;
  CompiledProgram program;
  EXPECT_EQ(program.Failure(), nullptr);
  EXPECT_FALSE(program.Compile("&x := ;", messages));
  EXPECT_NE(program.Failure(), nullptr);
  EXPECT_TRUE(program.Compile("&x := 1;", messages));
  EXPECT_EQ(program.Failure(), nullptr);
  // Nesting past the limit names the token where it was reached.
  EXPECT_FALSE(program.Compile("&x := 1;\n&y := " + std::string(1000, '(') + "1;", messages));
  ASSERT_NE(program.Failure(), nullptr);
  EXPECT_EQ(program.Failure()->cause, CompileFailure::Cause::NestedTooDeeply);
  EXPECT_EQ(program.Failure()->line, 2);
  EXPECT_EQ(DescribeCause(*program.Failure()), "nested too deeply at '('");
}

TEST(CompileFailure, LinesAndColumns) {
  const std::string text = "ab\n\tcd\r\nef\rgh";
  struct Case {
    size_t offset;
    int line, column;
    const char* lineText;
  };
  for (const Case& c : {Case{0, 1, 1, "ab"}, Case{2, 1, 3, "ab"}, Case{3, 2, 1, "\tcd"}, Case{5, 2, 3, "\tcd"},
                        Case{8, 3, 1, "ef"}, Case{11, 4, 1, "gh"}, Case{13, 4, 3, "gh"}, Case{99, 4, 3, "gh"}}) {
    int line = 0;
    int column = 0;
    LineAndColumn(text, c.offset, line, column);
    EXPECT_EQ(line, c.line) << c.offset;
    EXPECT_EQ(column, c.column) << c.offset;
    EXPECT_EQ(LineAt(text, c.offset), c.lineText) << c.offset;
  }
}

TEST(Parser, LongProgramsCompileInLinearTime) {
  // 20,000 statements: the chain is built without recursion and the lexer state is
  // saved without copying the remaining input.
  std::string text;
  for (int i = 0; i < 20'000; ++i) text += "&x := &x + 1;\n";
  RecordingMessageSink messages;
  CompiledProgram program;
  ASSERT_TRUE(program.Compile(text, messages));
  EXPECT_EQ(program.Tree()->Depth(), 20'000 + 2);
}

TEST(Parser, RecompileReplacesTheTree) {
  RecordingMessageSink messages;
  CompiledProgram program;
  ASSERT_TRUE(program.Compile("&x := 1;", messages));
  EXPECT_FALSE(program.Compile("&x := ;", messages));
  EXPECT_EQ(program.Tree(), nullptr);
  EXPECT_EQ(program.SourceText(), "&x := ;");
  ASSERT_TRUE(program.Compile("1 + 2", messages));
  EXPECT_EQ(program.Tree()->GetCode(), NodeCode::Add);
}

}  // namespace
}  // namespace kelvor
