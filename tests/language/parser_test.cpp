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
      {"&x := f(#);", "Unexpected character '#'"},
      {"not #", "Unexpected character '#'"},
      {std::string("not \x01", 5), "Unexpected character (code 1)"},
      {"not \xFF", "Unexpected character (code 255)"},
      // Met where the lexer finds it, behind whatever the parser had taken: after a
      // complete statement, inside a call the parser has a rule for, past deep nesting.
      {"&x := 1; #", "Unexpected character '#'"},
      {"GetAt #", "Unexpected character '#'"},
      {std::string(50, '(') + "#", "Unexpected character '#'"},
      // Inside quotes every byte is text.
      {"&s := \"#\"; &t := #;", "Unexpected character '#'"},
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
