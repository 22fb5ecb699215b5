// The interpreter, mostly as a table of snippets and what they leave behind.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/node_codes.h"
#include "core/values.h"
#include "language/attribute_store.h"
#include "language/program_runner.h"
#include "language/function_table.h"
#include "support/recording_message_sink.h"

namespace kelvor {
namespace {

class Interpreter : public ::testing::Test {
 protected:
  // Every snippet sees these level-0 attributes, declared empty.
  void SetUp() override {
    for (const char* name : {"x", "y", "z", "n", "k"}) store.Declare(DataType::Number, name, 0);
    store.Declare(DataType::Boolean, "b", 0);
    for (const char* name : {"s", "t"}) store.Declare(DataType::String, name, 0);
  }

  // Compiles and runs source; fails the test when it does not compile.
  std::string Run(const std::string& source, int32_t limit = 0) {
    RecordingMessageSink messages;
    compiled = std::make_unique<CompiledProgram>();
    if (!compiled->Compile(source, messages)) {
      ADD_FAILURE() << "does not compile: " << source << (messages.messages.empty() ? "" : " " + messages.messages[0]);
      return "<no compile>";
    }
    program = std::make_unique<ProgramRunner>(*compiled);
    program->SetRpbTree(rpb.get());
    return program->RunProgram(store, functions, limit);
  }

  void AddFunction(const std::string& name, std::vector<std::string> parameters, const std::string& body) {
    RecordingMessageSink messages;
    ASSERT_TRUE(functions.AddFunction(name, DataType::Number));
    for (const auto& parameter : parameters) ASSERT_TRUE(functions.AddParameter(name, parameter, DataType::Number));
    ASSERT_TRUE(functions.CompileBody(name, body, messages)) << body;
  }

  AttributeStore store;
  FunctionTable functions;
  ProgramNode::Ptr rpb;
  std::unique_ptr<CompiledProgram> compiled;
  std::unique_ptr<ProgramRunner> program;
};

struct ExpressionCase {
  const char* source;
  const char* value;
};

// Expression texts and their values, row by row of the value rules.
TEST_F(Interpreter, ExpressionValues) {
  store.Set("s", "hello");
  store.Set("t", "2.5abc");
  for (const ExpressionCase& c : std::initializer_list<ExpressionCase>{
           {"1 + 2", "3.000000"},
           {"&t + 1", "3.500000"},
           {"TRUE + 2", "3.000000"},
           {"(7 - 2)", "5.000000"},
           {"10 - 3 - 2", "9.000000"},  // the right operand is a whole expression
           {"2 * 3.5", "7.000000"},
           {"5 / 0", "1.0"},
           {"0 / 5", "0.000000"},
           {"1 / 3", "0.333333"},
           {"2 / 3", "0.666667"},
           {"0.0000005 * 1", "0.000000"},  // ties go to even on the binary value
           {"0.0000015 * 1", "0.000002"},
           {"7 % 3", "1"},
           {"-7 % 3", "-1"},
           {"7.9 % 0", "0"},
           {"7.9 % 2.9", "1"},
           {"-3", "-3.000000"},
           {"-0", "-0.000000"},
           {"not TRUE", "FALSE"},
           {"not 0", "TRUE"},
           {"not &s", "TRUE"},
           {"TRUE && FALSE", "FALSE"},
           {"1 && TRUE", "TRUE"},
           {"FALSE || TRUE", "TRUE"},
           {"FALSE || 0", "FALSE"},
           {"3", "3"},
           {"TRUE", "1"},
           {"FALSE", "0"},
           {"\"a b\"", "a b"},
           {"&s", "hello"},
           {"&undeclared", ""},
           {"sin(0)", "0.000000"},
           {"cos(0)", "1.000000"},
           {"tan(0)", "0.000000"},
           {"log(1)", "0.000000"},
           {"sqrt(16)", "4.000000"},
           {"abs(-2.5)", "2.500000"},
           {"round(2.5)", "3"},
           {"round(-2.5)", "-2"},
           {"round(-2.7)", "-2"},
           {"round(0.4999999)", "1"},  // 0.9999999 prints as 1.000000
           {"trunc(-2.7)", "-2"},
           {"trunc(2.9999999)", "3"},
           {"trunc(1.0e20 * 1.0e20)", "9223372036854775807"},  // beyond long: saturates
           {"sqrt(-1)", "-nan"},
           {"log(0)", "-inf"},
           {"trunc(log(0))", "0"},
           {"2 % (1.0e20 * 1.0e20)", "2"},  // the modulus saturates to 2147483647
           {"GetAt(&s, 2, 3)", "ell"},
           {"GetAt(&s, 5, 1)", "o"},
           {"GetAt(&s, 0, 1)", "0"},
           {"GetAt(&s, 4, 3)", "0"},
           {"GetAt(&s, 6, 0)", "0"},
           {"GetAt(&s, 2, 0)", ""},
           {"GetAt(&s, 2, -5)", ""},
           {"GetAt(&s, 1, 99999999999)", "0"},
       }) {
    EXPECT_EQ(Run(c.source), c.value) << c.source;
  }
}

TEST_F(Interpreter, UnknownMathNameAndUnassignedCodes) {
  Run("&x := 1;");
  auto math = MakeNode(NodeCode::MathFunction, "exp", MakeNode(NodeCode::NumberConstant, "1"));
  EXPECT_EQ(program->Evaluate(math.get()), "UNKNOWN FUNCTION");
  auto sum = MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::MathFunction, "exp", MakeNode(NodeCode::NumberConstant, "1")),
                      MakeNode(NodeCode::NumberConstant, "1"));
  EXPECT_EQ(program->Evaluate(sum.get()), "1.000000");
  // Names that share a first letter or a length with a known one are still unknown.
  for (const char* name : {"", "s", "si", "sinh", "sqr", "sqrtt", "Sin", "c", "cosh", "t", "ta", "tanh", "trunk",
                           "lg", "logs", "ab", "abss", "r", "rounds", "x"}) {
    auto unknown = MakeNode(NodeCode::MathFunction, name, MakeNode(NodeCode::NumberConstant, "4"));
    EXPECT_EQ(program->Evaluate(unknown.get()), "UNKNOWN FUNCTION") << name;
  }
  for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
           {"sin", "-0.756802"}, {"cos", "-0.653644"}, {"tan", "1.157821"}, {"log", "1.386294"}, {"sqrt", "2.000000"},
           {"abs", "4.000000"}, {"round", "4"}, {"trunc", "4"}}) {
    auto known = MakeNode(NodeCode::MathFunction, name, MakeNode(NodeCode::NumberConstant, "4"));
    EXPECT_EQ(program->Evaluate(known.get()), value) << name;
  }
  for (int32_t code : {10, 15, 16, 18, 19, 31, 32, 33, 34, 35, 37, 1000, -1}) {
    auto node = MakeNode(code, "x", MakeNode(NodeCode::NumberConstant, "1"));
    EXPECT_EQ(program->Evaluate(node.get()), "") << code;
  }
  auto compare = MakeNode(NodeCode::Compare, "==", MakeNode(NodeCode::NumberConstant, "1"), MakeNode(NodeCode::NumberConstant, "1"));
  EXPECT_EQ(program->Evaluate(compare.get()), "");
}

TEST_F(Interpreter, Comparisons) {
  struct Case {
    const char* left;
    const char* op;
    const char* right;
    const char* value;
  };
  for (const Case& c : {
           Case{"1", "=", "TRUE", "TRUE"},      // step 1: both Boolean words
           {"0", "=", "FALSE", "TRUE"},
           {"YES", "=", "T", "TRUE"},
           {"N", "=", "TRUE", "FALSE"},
           {"3", "=", "3.000000", "TRUE"},      // step 2: both number texts
           {"2.5e-3", "=", "0.0025", "TRUE"},
           {"1", "=", "1.000000", "TRUE"},      // a Boolean word against a number
           {"-3", "=", "-3.000000", "FALSE"},   // step 3: signs make no number texts
           {"abc", "=", "abc", "TRUE"},
           {"abc", "=", "ABC", "FALSE"},
           {"abc", "!=", "ABC", "TRUE"},
           {"3", "<>", "3.000000", "FALSE"},
           {"abc", ">", "-1", "TRUE"},
           {"2", "<", "10", "TRUE"},
           {"2", "<=", "2.000000", "TRUE"},
           {"2", ">=", "3", "FALSE"},
       }) {
    store.Set("s", c.left);
    store.Set("t", c.right);
    EXPECT_EQ(Run(std::string("&s ") + c.op + " &t"), c.value) << c.left << c.op << c.right;
  }
}

TEST_F(Interpreter, AndOrShortCircuitWithoutCharging) {
  Run("FALSE && (1 = 1)");
  EXPECT_EQ(program->EvaluationCount(), 2);
  Run("TRUE || (1 = 1)");
  EXPECT_EQ(program->EvaluationCount(), 2);
  Run("TRUE && (1 = 1)");
  EXPECT_EQ(program->EvaluationCount(), 5);
}

struct StatementCase {
  const char* source;
  std::vector<std::pair<std::string, std::string>> expected;
};

TEST_F(Interpreter, Statements) {
  for (const StatementCase& c : std::initializer_list<StatementCase>{
           {"&x := 1; &y := &x + 1;", {{"x", "1"}, {"y", "2.000000"}}},
           {"&nope := 1; &x := 2;", {{"nope", ""}, {"x", "2"}}},
           {"&s := \"abc\";", {{"s", "abc"}}},
           {"If (not (&x > 2)) { &y := 1; } Else { &y := 2; }", {{"y", "1"}}},
           {"If (&x > 2) { &y := 1; } Else { &y := 2; }", {{"y", "2"}}},
           {"If (&x > 2) { &y := 1; } &z := 3;", {{"y", ""}, {"z", "3"}}},
           {"&n := 0; While (&n < 5) { &n := &n + 1; }", {{"n", "5.000000"}}},
           {"&n := 0; DoUntil (FALSE) { &n := &n + 1; }", {{"n", "1.000000"}}},
           {"&n := 0; DoUntil (&n < 3) { &n := &n + 1; }", {{"n", "3.000000"}}},
           {"Push(&s, 1); Push(&s, 2);", {{"s", "2|1|"}}},
           {"Push(&s, 1); Push(&s, 2); Pop(&s, &t);", {{"s", "1|"}, {"t", "2"}}},
           {"Push(&s, 1); Push(&s, 2); Pop(&s, &t); Pop(&s, &t);", {{"s", ""}, {"t", "1"}}},
           {"Push(&s, 1); Pop(&s, &t); Pop(&s, &t); &x := 9;", {{"s", ""}, {"t", "1"}, {"x", "9"}}},
           {"&s := \"abc\"; Pop(&s, &t);", {{"s", ""}, {"t", "abc"}}},
           {"&s := \"abcdef\"; Replace(&s, \"XY\", 3, 4);", {{"s", "abXYef"}}},
           {"&s := \"abcdef\"; Replace(&s, \"XYZ\", 2, 1);", {{"s", "aXYZ"}}},
           {"&s := \"abcdef\"; Replace(&s, \"XYZ\", 10, 1);", {{"s", "abcdefXYZ"}}},
           {"&s := \"abcdef\"; Replace(&s, \"XYZ\", 5, 3);", {{"s", "abcdXYZ"}}},  // step 3 appends past the end
           {"&s := \"abcdef\"; Replace(&s, \"XY\", 0, 4);", {{"s", "XYcdef"}}},    // below 1 counts as 1
           {"&s := \"abcdef\"; Replace(&s, \"XY\", -5, 4);", {{"s", "XYcdef"}}},
           {"&s := \"abcdef\"; Replace(&s, \"XYZ\", 3, 0);", {{"s", "abXYZ"}}},
           {"&s := \"abcdef\"; Replace(&s, \"XY\", 3, 0);", {{"s", "abcdef"}}},  // 2 > 2 fails; L = 0 copies nothing
           {"&k := 2; Map(&k) { Value 1 { &y := 1; } Value 2 { &y := 2; } }", {{"y", "2"}}},
           {"&k := 2.0; Map(&k) { Value 1 { &y := 1; } Value 2 { &y := 2; } }", {{"y", ""}}},
           {"&k := TRUE; Map(&k) { Value TRUE { &y := 1; } }", {{"y", "1"}}},  // label text "1" matches "1"
           {"&s := \"TRUE\"; Map(&s) { Value TRUE { &y := 1; } }", {{"y", ""}}},
           {"&s := \"k\"; Map(&s) { Value &k { &y := 1; } }", {{"y", "1"}}},     // an attribute label is its name
           {"&x := 1; Map(&x) { Value 1 { &y := 1; } Value 1 { &y := 2; } } &z := 3;", {{"y", "1"}, {"z", "3"}}},
           {"Declare(&q, \"Number\"); &q := 4;", {{"q", "4"}}},
       }) {
    SetUp();  // a fresh set of empty attributes on top of the old ones
    Run(c.source);
    for (const auto& [name, value] : c.expected) EXPECT_EQ(store.Get(name), value) << c.source << " -> " << name;
  }
}

TEST_F(Interpreter, DeclareAddsAFreshEntryEachRun) {
  Run("Declare(&q, \"Boolean\"); &q := TRUE;");
  EXPECT_EQ(store.GetType("q"), DataType::Boolean);
  const int count = store.Count();
  RecordingMessageSink messages;
  program->RunProgram(store, functions, 0);
  EXPECT_EQ(store.Count(), count + 1);
  EXPECT_EQ(store.Get("q"), "1");
  EXPECT_EQ(store.Entries()[static_cast<size_t>(count - 1)].Value(), "1");
  // A type name the parser never writes declares a String.
  auto declare = MakeNode(NodeCode::Declare, "Declare", MakeNode(NodeCode::AttributeRef, "w"),
                          MakeNode(NodeCode::StringConstant, "Integer"));
  program->SetTree(declare.get());
  program->RunProgram(store, functions, 0);
  EXPECT_EQ(store.GetType("w"), DataType::String);
}

TEST_F(Interpreter, PushKeepsTheFrontOfAnOverlongStack) {
  store.Set("s", "ab");
  Run("&n := 0; While (&n < 25) { Push(&s, &s); &n := &n + 1; }");  // doubles every round
  const std::string& stack = store.Get("s");
  EXPECT_EQ(stack.size(), ProgramRunner::kMaxValueLength);
  EXPECT_EQ(stack.substr(0, 6), "ab|ab|");
  store.Set("s", std::string(ProgramRunner::kMaxValueLength - 2, 'a'));
  Run("Push(&s, \"xyz\");");
  EXPECT_EQ(store.Get("s").size(), ProgramRunner::kMaxValueLength);
  EXPECT_EQ(store.Get("s").substr(0, 5), "xyz|a");
  // Replace appending the text to itself doubles it; it is capped the same way.
  store.Set("s", std::string(700000, 'b'));
  Run("Replace(&s, GetAt(&s, 1, 700000), 800000, 0);");
  EXPECT_EQ(store.Get("s").size(), ProgramRunner::kMaxValueLength);
}

TEST_F(Interpreter, ReplaceOverwriteCutsAt1024) {
  store.Set("s", std::string(2000, 'a'));
  Run("Replace(&s, \"XY\", 1, 2);");
  ASSERT_EQ(store.Get("s").size(), 1024u);
  EXPECT_EQ(store.Get("s").substr(0, 3), "XYa");
}

TEST_F(Interpreter, EvaluationLimit) {
  // Each Assign is one call and its value one more.
  Run("&x := 1; &y := 2; &z := 3;", 4);
  EXPECT_EQ(store.Get("x"), "1");
  EXPECT_EQ(store.Get("y"), "2");
  EXPECT_EQ(store.Get("z"), "");  // the fifth call, the third Assign, was refused
  EXPECT_EQ(program->EvaluationCount(), 5);
  Run("&x := 1; &y := 2; &z := 3;", 5);
  EXPECT_EQ(store.Get("z"), "TIMEOUTERROR");  // the sixth call, its value, was refused
  EXPECT_EQ(program->EvaluationCount(), 6);
  SetUp();
  Run("&x := 1; &y := 2; &z := 3;", 0);
  EXPECT_EQ(store.Get("z"), "3");
  EXPECT_EQ(program->EvaluationCount(), 6);
  EXPECT_EQ(Run("1 + 2", 2), "1.000000");  // the refused 2 reads as 0
  EXPECT_EQ(Run("1 + 2", 1), "0.000000");
  EXPECT_EQ(Run("1 + 2", -1), "TIMEOUTERROR");
}

TEST_F(Interpreter, EvaluationLimitStopsAnEndlessLoop) {
  // Assign, 0 and While take calls 1 to 3; each round takes five more (condition,
  // Assign, Add, &x, 1), so round r ends at call 3 + 5r.
  const std::string loop = "&x := 0; While (TRUE) { &x := &x + 1; }";
  Run(loop, 98);  // round 19 ends at 98; the next condition is refused
  EXPECT_EQ(store.Get("x"), "19.000000");
  EXPECT_EQ(program->EvaluationCount(), 99);
  Run(loop, 100);  // round 20's Add is call 101: the Assign stores the refusal
  EXPECT_EQ(store.Get("x"), "TIMEOUTERROR");
  EXPECT_EQ(program->EvaluationCount(), 102);
  Run(loop, 101);  // &x and 1 are refused and read as 0
  EXPECT_EQ(store.Get("x"), "0.000000");
  EXPECT_EQ(program->EvaluationCount(), 104);
  Run("&x := 5; &y := &x + 7;", 5);
  EXPECT_EQ(store.Get("y"), "5.000000");
  Run("&x := 5; &y := &x;", 3);
  EXPECT_EQ(store.Get("y"), "TIMEOUTERROR");
}

TEST_F(Interpreter, UserFunctions) {
  AddFunction("Area", {"Height", "Width"}, "&Area := &Height * &Width;");
  Run("&x := Area(3, 4);");
  EXPECT_EQ(store.Get("x"), "12.000000");
  EXPECT_EQ(store.Count(), 8);  // the call's level is gone again
  AddFunction("Peek", {"p"}, "&t := &p; &Peek := &x;");
  store.Set("x", "outer");
  Run("&z := Peek(7);");
  EXPECT_EQ(store.Get("t"), "7");       // the body assigns the caller's attributes
  EXPECT_EQ(store.Get("z"), "outer");   // and reads them when not shadowed
}

TEST_F(Interpreter, ArgumentsReadTheCalleesNewLevel) {
  AddFunction("f", {"x"}, "&f := &x;");
  store.Set("x", "5");
  Run("&y := f(&x);");
  EXPECT_EQ(store.Get("y"), "");
  AddFunction("g", {"a", "b"}, "&g := &b;");
  Run("&y := g(3, &a);");  // the second argument reads the first, already set
  EXPECT_EQ(store.Get("y"), "3");
  AddFunction("h", {"a"}, "&h := &a;");
  store.Declare(DataType::Number, "h", 0);
  store.Set("h", "outer");
  Run("&y := h(&h);");  // the new, empty return attribute shadows the caller's
  EXPECT_EQ(store.Get("y"), "");
}

// Attributes read as numbers come through the store's caches; a value changed by any
// statement, or hidden and uncovered by a call's level, must read anew.
TEST_F(Interpreter, NumbersReadAfterEveryKindOfWrite) {
  Run("&x := 1; &y := &x + 1; &x := 10; &z := &x + 1;");
  EXPECT_EQ(store.Get("y"), "2.000000");
  EXPECT_EQ(store.Get("z"), "11.000000");
  Run("&s := 3; &y := &s * 2; Push(&s, 4); &z := &s * 2;");  // "4|3" reads as 4
  EXPECT_EQ(store.Get("y"), "6.000000");
  EXPECT_EQ(store.Get("z"), "8.000000");
  Run("&y := &s * 2; Pop(&s, &t); &z := &s * 2; &n := &t + 0;");
  EXPECT_EQ(store.Get("y"), "8.000000");
  EXPECT_EQ(store.Get("z"), "6.000000");
  EXPECT_EQ(store.Get("n"), "4.000000");
  Run("&s := 12; &y := &s + 0; Replace(&s, \"9\", 1, 1); &z := &s + 0;");
  EXPECT_EQ(store.Get("y"), "12.000000");
  EXPECT_EQ(store.Get("z"), "92.000000");

  // Inside the call x is the parameter (a new level), afterwards the caller's again.
  AddFunction("twice", {"x"}, "&k := &x * 2; &twice := &x * 2;");
  store.Set("x", "100");
  Run("&y := &x + 0; &z := twice(7); &n := &x + 0;");
  EXPECT_EQ(store.Get("y"), "100.000000");
  EXPECT_EQ(store.Get("k"), "14.000000");
  EXPECT_EQ(store.Get("z"), "14.000000");
  EXPECT_EQ(store.Get("n"), "100.000000");
  Run("&y := twice(twice(&x));");
  EXPECT_EQ(store.Get("y"), "0.000000");  // the inner argument reads the callee's new, empty x
  EXPECT_EQ(store.Get("k"), "0.000000");
}

// The numeric run must read exactly what the text run yields, and count alike, for
// values of every kind and for runs cut short by the limit.
TEST_F(Interpreter, RunProgramNumberMatchesTheTextRun) {
  AddFunction("half", {"v"}, "&half := &v / 2;");
  AddFunction("deep", {"v"}, "&deep := deep(&v + 1);");  // ends at the call depth
  AddFunction("text", {"v"}, "&text := \"2.5x\";");
  store.Set("s", "2.5abc");
  for (const char* source : {"1 + 2", "abs(&x - 3)", "-0.947368421052632 * 3", "7 % 3", "TRUE", "\"YES\"",
                             "3 < 4", "not(1 = 1)", "&s", "half(9)", "half(1 / 3) * 3", "half(half(7) + 0.1)",
                             "deep(1)", "text(1) + 1", "half(&s)", "nothing(2)", "round(2.5)", "1 / 0", "exp(1)",
                             "&x := 2; &y := 3;", "(1 + 2) * (3 + 4) - 5"}) {
    for (int32_t limit : {0, 1, 2, 3, 5, 9, 40}) {
      const std::string text = Run(source, limit);
      const int64_t textCount = program->EvaluationCount();
      const double number = program->RunProgramNumber(store, functions, limit);
      EXPECT_EQ(number, ToNumber(text)) << source << " limit " << limit;
      EXPECT_EQ(program->EvaluationCount(), textCount) << source << " limit " << limit;
    }
  }
}

TEST_F(Interpreter, DynamicScopingSeesTheCallersLocals) {
  AddFunction("inner", {}, "&inner := &local;");
  AddFunction("outer", {"local"}, "&outer := inner();");
  Run("&y := outer(42);");
  EXPECT_EQ(store.Get("y"), "42");
}

TEST_F(Interpreter, RecursionStopsAtDepthFifty) {
  AddFunction("down", {"d"}, "&n := &n + 1; &down := down(&d);");
  store.Set("n", "0");
  Run("&y := down(1); &z := 2;");
  EXPECT_EQ(store.Get("n"), "50.000000");  // fifty bodies ran
  EXPECT_EQ(store.Get("y"), "0");          // the fifty-first call gave "0"
  EXPECT_EQ(store.Get("z"), "2");          // and the caller's chain went on
  EXPECT_EQ(store.Count(), 8);
  // A call as a statement still runs its chained statement at the depth limit.
  AddFunction("count", {}, "&k := &k + 1; count(); &z := &k;");
  store.Set("k", "0");
  Run("count();");
  EXPECT_EQ(store.Get("k"), "50.000000");
}

TEST_F(Interpreter, CallsThatCannotRunAreEmpty) {
  ASSERT_TRUE(functions.AddFunction("bodiless", DataType::Number));
  ASSERT_TRUE(functions.AddParameter("bodiless", "p", DataType::Number));
  Run("&x := 3; &y := bodiless(1); &z := 2;");
  EXPECT_EQ(store.Get("y"), "");
  EXPECT_EQ(store.Get("z"), "2");
  EXPECT_EQ(store.Count(), 8);
  Run("&y := missing(1); &z := 4;");
  EXPECT_EQ(store.Get("y"), "");
  EXPECT_EQ(store.Get("z"), "4");
  // As a statement, a missing function's chained statement cannot be located.
  Run("missing(1); &k := 5;");
  EXPECT_EQ(store.Get("k"), "");
}

TEST_F(Interpreter, RpbEvaluatesTheBorrowedTree) {
  rpb = MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::AttributeRef, "x"), MakeNode(NodeCode::NumberConstant, "1"));
  store.Set("x", "2");
  Run("&y := RPB(); &z := RPB(7);");
  EXPECT_EQ(store.Get("y"), "3.000000");
  EXPECT_EQ(store.Get("z"), "3.000000");
  // The statement chained after RPB(); is ignored.
  Run("RPB(); &k := 1;");
  EXPECT_EQ(store.Get("k"), "");
  // Inside a function body RPB() is the tree under test too.
  AddFunction("f", {}, "&f := RPB();");
  Run("&n := f();");
  EXPECT_EQ(store.Get("n"), "3.000000");
  rpb.reset();
  EXPECT_EQ(Run("RPB()"), "");
}

TEST_F(Interpreter, RunnersOnThreadsOfTheirOwnShareOneCompiledTree) {
  // What a run changes lives in the runner and the store, never in the compiled
  // program: runners on several threads run the same trees at once.
  RecordingMessageSink messages;
  CompiledProgram base;
  ASSERT_TRUE(base.Compile("&x := RPB(); &y := &x * 2; While (&n < 3) { &n := &n + 1; }", messages));
  CompiledProgram rpb;
  ASSERT_TRUE(rpb.Compile("&x + 1.5", messages));
  constexpr int kThreads = 3;
  std::vector<std::string> results(kThreads);
  std::vector<int64_t> counts(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      AttributeStore own;
      for (const char* name : {"x", "y", "n"}) own.Declare(DataType::Number, name, 0);
      own.Set("x", std::to_string(t));
      ProgramRunner runner(base);
      runner.SetRpbTree(rpb.Tree());
      for (int i = 0; i < 200; ++i) runner.RunProgram(own, functions, 0);
      results[static_cast<size_t>(t)] = own.Get("x") + " " + own.Get("y") + " " + own.Get("n");
      counts[static_cast<size_t>(t)] = runner.EvaluationCount();
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Each store went through the same 200 runs: x grows by 1.5 a run from its own start.
  EXPECT_EQ(results[0], "300.000000 600.000000 3.000000");
  EXPECT_EQ(results[2], "302.000000 604.000000 3.000000");
  EXPECT_EQ(counts[0], counts[2]);
  EXPECT_EQ(store.Get("x"), "");  // the fixture's store was never touched
}

TEST_F(Interpreter, LongStatementChainsRunWithoutRecursion) {
  std::string source;
  for (int i = 0; i < 100000; ++i) source += "&x := &x + 1;";
  store.Set("x", "0");
  Run(source);
  EXPECT_EQ(store.Get("x"), "100000.000000");
  EXPECT_EQ(program->EvaluationCount(), 400000);
}

TEST_F(Interpreter, NestingGuardEndsDeepRecursionLikeTheLimit) {
  // Each call nests a deeply parenthesised expression; fifty calls of it would nest
  // far beyond any stack. The guard ends the run as the evaluation limit does.
  std::string nested = "deep(&d)";
  for (int i = 0; i < 120; ++i) nested = "1 + " + nested;
  AddFunction("deep", {"d"}, "&deep := " + nested + ";");
  Run("&y := deep(0); &z := 1;");
  EXPECT_EQ(store.Get("z"), "");  // the run was ended
  EXPECT_EQ(store.Count(), 8);    // every call level was popped on the way out
  // A self-referring RPB() tree is caught the same way, even without a limit.
  RecordingMessageSink messages;
  CompiledProgram selfText;
  ASSERT_TRUE(selfText.Compile("&x := 1 + RPB();", messages));
  ProgramRunner self(selfText);
  self.SetRpbTree(selfText.Tree());
  EXPECT_EQ(self.RunProgram(store, functions, 0), "");
  // The next run starts afresh.
  Run("&z := 1;");
  EXPECT_EQ(store.Get("z"), "1");
}

// Answers "stop" at its stopAt-th call; counts every call.
class CountingWatch final : public EvaluationWatch {
 public:
  bool StopNow() override { return ++calls >= stopAt; }
  int calls = 0;
  int stopAt = 1 << 30;
};

TEST_F(Interpreter, AWatchEndsAnEndlessLoop) {
  const std::string loop = "&x := 0; While (TRUE) { &x := &x + 1; }";
  CountingWatch watch;
  watch.stopAt = 3;
  RecordingMessageSink messages;
  CompiledProgram endlessText;
  ASSERT_TRUE(endlessText.Compile(loop, messages));
  ProgramRunner endless(endlessText);
  endless.SetWatch(&watch);
  endless.RunProgram(store, functions, 0);
  EXPECT_TRUE(endless.Interrupted());
  EXPECT_EQ(watch.calls, 3);
  // The watch is asked every kWatchInterval evaluations; the run ends at the third.
  EXPECT_EQ(endless.EvaluationCount(), 3 * ProgramRunner::kWatchInterval + 1);
  // A limit still ends a run first when it comes first, and the run is not
  // interrupted.
  watch = CountingWatch{};
  endless.SetWatch(&watch);
  endless.RunProgram(store, functions, 98);
  EXPECT_FALSE(endless.Interrupted());
  EXPECT_EQ(store.Get("x"), "19.000000");
  EXPECT_EQ(endless.EvaluationCount(), 99);
}

TEST_F(Interpreter, AWatchCountsAcrossShortRuns) {
  // Many short runs are watched as one long one: once per kWatchInterval evaluations.
  CountingWatch watch;
  RecordingMessageSink messages;
  CompiledProgram shortText;
  ASSERT_TRUE(shortText.Compile("&x := 1; &y := 2; &z := 3;", messages));  // six evaluations
  ProgramRunner shortRun(shortText);
  shortRun.SetWatch(&watch);
  for (int i = 0; i < 4096; ++i) {
    shortRun.RunProgram(store, functions, 0);
    EXPECT_FALSE(shortRun.Interrupted());
  }
  // 4096 * 6 evaluations: the watch is asked at the 4097th, 8193rd ... 20481st.
  EXPECT_EQ(watch.calls, 5);
  EXPECT_EQ(store.Get("z"), "3");
  // Without a watch nothing is asked.
  shortRun.SetWatch(nullptr);
  for (int i = 0; i < 1000; ++i) shortRun.RunProgram(store, functions, 0);
  EXPECT_EQ(watch.calls, 5);
}

}  // namespace
}  // namespace kelvor
