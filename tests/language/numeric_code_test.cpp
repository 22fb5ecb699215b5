// The compact numeric code against the tree interpreter: same texts, numbers and
// evaluation counts on random trees, at every evaluation limit, and entries that
// follow the store when it changes.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/node_codes.h"
#include "core/values.h"
#include "language/attribute_store.h"
#include "language/program_runner.h"
#include "language/function_table.h"
#include "language/numeric_code.h"
#include "support/recording_message_sink.h"

namespace kelvor {
namespace {

// Random trees of every node kind the compact code covers, with now and then a node it
// does not cover ("=", a function call) or an absent operand.
class TreeMaker {
 public:
  explicit TreeMaker(uint32_t seed) : random_(seed) {}

  // Calls of these functions (name, parameters) now and then, and reads of these
  // names (the functions' own) among the leaves.
  void UseFunctions(std::vector<std::pair<std::string, int>> functions, std::vector<std::string> names) {
    functions_ = std::move(functions);
    names_ = std::move(names);
  }

  ProgramNode::Ptr Make(int depth) {
    if (depth <= 1 || Draw(4) == 0) return Leaf();
    if (!functions_.empty() && Draw(4) == 0) return Call(depth);
    switch (Draw(14)) {
      case 0: return Binary(NodeCode::Add, "+", depth);
      case 1: return Binary(NodeCode::Subtract, "-", depth);
      case 2: return Binary(NodeCode::Multiply, "*", depth);
      case 3: return Binary(NodeCode::Divide, "/", depth);
      case 4: return Binary(NodeCode::Modulo, "%", depth);
      case 5: return Unary(NodeCode::Negate, "-", depth);
      case 6: {
        static const char* const kNames[] = {"sin", "cos", "tan", "log", "sqrt", "abs", "round", "trunc", "floor"};
        return Unary(NodeCode::MathFunction, kNames[Draw(9)], depth);
      }
      case 7: return Unary(NodeCode::Not, "not", depth);
      case 8: return Binary(NodeCode::And, "&&", depth);
      case 9: return Binary(NodeCode::Or, "||", depth);
      case 10:
      case 11: {
        static const char* const kOps[] = {"<", ">", "<=", ">=", "=", "!="};
        return Binary(NodeCode::Compare, kOps[Draw(Draw(8) == 0 ? 6 : 4)], depth);
      }
      case 12:
        if (Draw(6) == 0) return MakeNode(NodeCode::FunctionCall, "Missing");
        return Binary(NodeCode::Add, "+", depth);
      default: return Binary(NodeCode::Multiply, "*", depth);
    }
  }

 private:
  int Draw(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

  ProgramNode::Ptr Operand(int depth) { return Draw(25) == 0 ? nullptr : Make(depth - 1); }

  ProgramNode::Ptr Binary(int32_t code, const char* text, int depth) {
    auto node = std::make_unique<ProgramNode>(code, text);
    node->SetChild(0, Operand(depth));
    node->SetChild(1, Operand(depth));
    return node;
  }

  ProgramNode::Ptr Unary(int32_t code, const char* text, int depth) {
    auto node = std::make_unique<ProgramNode>(code, text);
    node->SetChild(0, Operand(depth));
    return node;
  }

  ProgramNode::Ptr Call(int depth) {
    const auto& [name, parameters] = functions_[static_cast<size_t>(Draw(static_cast<int>(functions_.size())))];
    auto node = std::make_unique<ProgramNode>(NodeCode::FunctionCall, name);
    for (int p = 0; p < parameters; ++p) node->SetChild(p, Operand(depth));
    if (Draw(40) == 0) node->SetChild(parameters, MakeNode(NodeCode::NoOp, "NoOp"));  // a chained statement
    return node;
  }

  ProgramNode::Ptr Leaf() {
    static const char* const kNumbers[] = {"0", "1", "2.5", "-0.75", "1e300", "3", "0.000001", "7.123456789"};
    static const char* const kNames[] = {"x", "y", "w", "big", "q", "undeclared"};
    if (!names_.empty() && Draw(3) == 0)
      return MakeNode(NodeCode::AttributeRef, names_[static_cast<size_t>(Draw(static_cast<int>(names_.size())))]);
    switch (Draw(6)) {
      case 0: return MakeNode(NodeCode::BooleanConstant, Draw(2) ? "TRUE" : "FALSE");
      case 1: return MakeNode(NodeCode::StringConstant, Draw(2) ? "1" : "abc");
      case 2:
      case 3: return MakeNode(NodeCode::NumberConstant, kNumbers[Draw(8)]);
      default: return MakeNode(NodeCode::AttributeRef, kNames[Draw(6)]);
    }
  }

  std::mt19937 random_;
  std::vector<std::pair<std::string, int>> functions_;
  std::vector<std::string> names_;
};

class NumericCodeRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* const values[][2] = {{"x", "0.5"}, {"y", "TRUE"}, {"w", "-3.25"}, {"big", "1e300"}, {"q", "nan"}};
    for (const auto& [name, value] : values) {
      store.Declare(DataType::Number, name, 0);
      store.Set(name, value);
    }
    store.Declare(DataType::Number, "r", 0);
    RecordingMessageSink messages;
    ASSERT_TRUE(baseText.Compile("&r := RPB();", messages));
    base.SetTree(baseText.Tree());
  }

  // The value of tree read the three ways a run reads it, with and without the code.
  struct Reading {
    std::string text;
    int64_t textCount = 0;
    uint64_t numberBits = 0;
    int64_t numberCount = 0;
    std::string assigned;
    int64_t assignCount = 0;
  };

  Reading Read(const ProgramNode* tree, bool useCode, int32_t limit) {
    Reading reading;
    ProgramRunner own(tree);
    own.UseNumericCode(useCode);
    reading.text = own.RunProgram(store, functions, limit);
    reading.textCount = own.EvaluationCount();
    reading.numberBits = std::bit_cast<uint64_t>(own.RunProgramNumber(store, functions, limit));
    reading.numberCount = own.EvaluationCount();
    base.UseNumericCode(useCode);
    base.SetRpbTree(tree);
    store.Set("r", "unset");
    base.RunProgram(store, functions, limit);
    reading.assigned = store.Get("r");
    reading.assignCount = base.EvaluationCount();
    return reading;
  }

  void ExpectSame(const ProgramNode* tree, int32_t limit) {
    const Reading walked = Read(tree, false, limit);
    const Reading coded = Read(tree, true, limit);
    const std::string where = Dump(tree) + " limit " + std::to_string(limit);
    EXPECT_EQ(coded.text, walked.text) << where;
    EXPECT_EQ(coded.textCount, walked.textCount) << where;
    EXPECT_EQ(coded.numberBits, walked.numberBits) << where;
    EXPECT_EQ(coded.numberCount, walked.numberCount) << where;
    EXPECT_EQ(coded.assigned, walked.assigned) << where;
    EXPECT_EQ(coded.assignCount, walked.assignCount) << where;
  }

  AttributeStore store;
  FunctionTable functions;
  CompiledProgram baseText;
  ProgramRunner base;
};

TEST_F(NumericCodeRuns, RandomTreesGiveTheInterpretersValuesAndCounts) {
  TreeMaker maker(20261216);
  int covered = 0;
  for (int i = 0; i < 3000 && !HasFailure(); ++i) {
    const auto tree = maker.Make(1 + i % 7);
    NumericCode code;
    if (code.Build(tree.get(), NumericCode::Use::kNumber, 2500)) ++covered;
    ExpectSame(tree.get(), 0);
    // Limits around the tree's size: below it the interpreter must take over.
    const int size = tree->Size();
    ExpectSame(tree.get(), size);
    ExpectSame(tree.get(), size + 2);
    if (size > 2) ExpectSame(tree.get(), size - 2);
  }
  EXPECT_GT(covered, 1500);  // most random trees run as code, so the comparison means something
}

// User-function calls whose body assigns an expression to the result are taken into
// the code: each argument given to its parameter in order (an argument sees the
// parameters before it, and the callee's result and later parameters as empty), the
// body's names read from the call's level. Bodies that call themselves, read a
// parameter as a truth, end in a comparison or do more than assign are left to the
// interpreter, and so are calls nested past the call-depth bound.
TEST_F(NumericCodeRuns, CallsTakenInGiveTheInterpretersValuesAndCounts) {
  struct Function {
    const char* name;
    std::vector<const char*> parameters;
    const char* body;  // nullptr: no body
  };
  const Function definitions[] = {
      {"Square", {"n"}, "&Square := &n * &n;"},
      {"Mix", {"a", "b"}, "&Mix := &a - &b * &x + &Mix / 2;"},
      {"Outer", {"p"}, "&Outer := Square(&p) + Mix(&p, &a);"},
      {"Same", {"v"}, "&Same := &v;"},
      {"Whole", {"v"}, "&Whole := round(&v) % 7;"},
      {"Loop", {"n"}, "&Loop := Loop(&n - 1) + 1;"},
      {"Truthy", {"t"}, "&Truthy := not(&t) + 1;"},
      {"Compares", {"n"}, "&Compares := &n > 1;"},
      {"Chained", {"n"}, "&Chained := &n; &w := &w;"},
      {"Elsewhere", {"n"}, "&n := &n * 2;"},  // assigns no result
      {"Twice", {"n", "n2"}, "&Twice := &n + &n2;"},
      {"Bodiless", {"n"}, nullptr},
  };
  RecordingMessageSink messages;
  std::vector<std::pair<std::string, int>> calls;
  for (const Function& f : definitions) {
    ASSERT_TRUE(functions.AddFunction(f.name, DataType::Number));
    for (const char* parameter : f.parameters) {
      ASSERT_TRUE(functions.AddParameter(f.name, parameter, DataType::Number));
    }
    if (f.body) {
      ASSERT_TRUE(functions.CompileBody(f.name, f.body, messages)) << f.body;
    }
    calls.emplace_back(f.name, static_cast<int>(f.parameters.size()));
  }
  TreeMaker maker(20261217);
  maker.UseFunctions(calls, {"n", "a", "b", "p", "v", "n2", "Square", "Mix"});
  int takenIn = 0;
  for (int i = 0; i < 3000 && !HasFailure(); ++i) {
    const auto tree = maker.Make(1 + i % 6);
    NumericCode code;
    if (code.Build(tree.get(), NumericCode::Use::kNumber, 2500, &functions) && code.CallNesting() > 0) ++takenIn;
    const int size = tree->Size();
    ExpectSame(tree.get(), 0);
    ExpectSame(tree.get(), size);
    ExpectSame(tree.get(), 3 * size);
  }
  EXPECT_GT(takenIn, 150);  // enough trees run with calls taken in for the comparison to mean something

  // Calls nested around the call-depth bound, run directly and from inside a call.
  ASSERT_TRUE(functions.AddFunction("Around", DataType::Number));
  ASSERT_TRUE(functions.AddParameter("Around", "k", DataType::Number));
  ASSERT_TRUE(functions.CompileBody("Around", "&Around := RPB();", messages));
  CompiledProgram aroundText;
  ASSERT_TRUE(aroundText.Compile("&r := Around(1);", messages));
  for (int nesting : {48, 49, 50, 51}) {
    ProgramNode::Ptr tree = MakeNode(NodeCode::AttributeRef, "x");
    for (int i = 0; i < nesting; ++i) tree = MakeNode(NodeCode::FunctionCall, "Square", std::move(tree));
    tree = MakeNode(NodeCode::Add, "+", std::move(tree), MakeNode(NodeCode::NumberConstant, "1"));
    ExpectSame(tree.get(), 0);
    std::string assigned[2];
    int64_t counts[2];
    for (int useCode = 0; useCode < 2; ++useCode) {
      ProgramRunner around(aroundText);
      around.UseNumericCode(useCode == 1);
      around.SetRpbTree(tree.get());
      store.Set("r", "unset");
      around.RunProgram(store, functions, 0);
      assigned[useCode] = store.Get("r");
      counts[useCode] = around.EvaluationCount();
    }
    EXPECT_EQ(assigned[1], assigned[0]) << nesting;
    EXPECT_EQ(counts[1], counts[0]) << nesting;
  }
}

// "=" and "!=" of two terminals compare their texts in the code as the interpreter
// does: truth texts as truths, number texts as numbers, others as texts.
TEST_F(NumericCodeRuns, TextComparisonsOfTerminalsGiveTheInterpretersValues) {
  store.Declare(DataType::String, "s", 0);
  store.Set("s", "2.50");
  std::vector<std::function<ProgramNode::Ptr()>> terminals;
  for (const char* text : {"TRUE", "1", "Y", "0", "abc", "2.50", "2.5", ""})
    terminals.push_back([text] { return MakeNode(NodeCode::StringConstant, text); });
  terminals.push_back([] { return MakeNode(NodeCode::BooleanConstant, "FALSE"); });
  terminals.push_back([] { return MakeNode(NodeCode::NumberConstant, "2.5"); });
  for (const char* name : {"x", "y", "q", "s", "undeclared"})
    terminals.push_back([name] { return MakeNode(NodeCode::AttributeRef, name); });
  int built = 0;
  for (const char* op : {"=", "!=", "<>"}) {
    for (const auto& left : terminals) {
      for (const auto& right : terminals) {
        auto compare = MakeNode(NodeCode::Compare, op, left(), right());
        NumericCode code;
        if (code.Build(compare.get(), NumericCode::Use::kValue, 2500)) ++built;
        ExpectSame(compare.get(), 0);
        ExpectSame(compare.get(), 2);  // the limit ends the run inside the comparison
        auto negated = MakeNode(NodeCode::Not, "not", std::move(compare));
        ExpectSame(negated.get(), 0);
      }
    }
  }
  EXPECT_EQ(built, 3 * static_cast<int>(terminals.size() * terminals.size()));
}

TEST_F(NumericCodeRuns, NestingBeyondTheBoundIsLeftToTheInterpreter) {
  for (int depth : {100, 2499, 2500, 2501, 4000}) {
    ProgramNode::Ptr tree = MakeNode(NodeCode::AttributeRef, "x");
    for (int i = 1; i < depth; ++i) tree = MakeNode(NodeCode::Negate, "-", std::move(tree));
    ExpectSame(tree.get(), 0);
  }
}

// Runs code over the cases of column (the texts name takes in turn, the other names
// reading what store holds) in one pass, and each case alone in a pass of its own, and
// expects what a run per case gives: the same numbers or texts, the same evaluations.
// False when the code's readings cannot be given as rows (a text compared that is not
// a Boolean text), as the caller of RunCases would find.
bool ExpectCaseRunsMatch(const NumericCode& code, const ProgramNode* tree, const std::string& name,
                         const std::vector<std::string>& column, AttributeStore& store) {
  const size_t cases = column.size();
  std::vector<double> numbers;
  std::vector<double> truths;
  bool boolean = true;
  for (const std::string& text : column) {
    numbers.push_back(ToNumber(text));
    truths.push_back(IsTrue(text) ? 1.0 : 0.0);
    boolean = boolean && BoolCode(text) != -1;
  }
  std::vector<NumericCode::CaseInput> inputs(static_cast<size_t>(code.AttributeCount()));
  for (int k = 0; k < code.AttributeCount(); ++k) {
    auto& input = inputs[static_cast<size_t>(k)];
    const NumericCode::CaseRead read = code.AttributeRead(k);
    if (code.AttributeName(k) == name) {
      if (read != NumericCode::CaseRead::kNumber && !boolean) return false;
      input.perCase = read == NumericCode::CaseRead::kNumber ? numbers.data() : truths.data();
      continue;
    }
    const std::string& text = store.Get(code.AttributeName(k));
    if (read == NumericCode::CaseRead::kBooleanText && BoolCode(text) == -1) return false;
    input.constant = read == NumericCode::CaseRead::kNumber ? store.GetNumber(code.AttributeName(k))
                                                            : (IsTrue(text) ? 1.0 : 0.0);
  }
  const bool value = code.BuiltFor() == NumericCode::Use::kValue;
  std::vector<double> batchNumbers(cases);
  std::vector<NumericValue> batchNumerics(cases);
  NumericCode::Workspace work;
  const int64_t batchCount =
      code.RunCases(static_cast<int>(cases), inputs.data(), batchNumbers.data(), batchNumerics.data(), work);
  // Keeping only the last case's value changes nothing else.
  if (cases > 0) {
    std::vector<double> lastNumbers(cases);
    NumericValue last;
    NumericCode::Workspace lastWork;
    EXPECT_EQ(code.RunCases(static_cast<int>(cases), inputs.data(), lastNumbers.data(), &last, lastWork, true),
              batchCount)
        << Dump(tree);
    for (size_t c = 0; c < cases; ++c)
      EXPECT_EQ(std::bit_cast<uint64_t>(lastNumbers[c]), std::bit_cast<uint64_t>(batchNumbers[c])) << Dump(tree);
    if (value && !code.RootIsTruth()) {
      EXPECT_EQ(last.Text(), batchNumerics.back().Text()) << Dump(tree);
    }
  }
  int64_t singleTotal = 0;
  for (size_t c = 0; c < cases; ++c) {
    store.Set(name, column[c]);
    const std::string where = Dump(tree) + " " + name + "=" + column[c];
    // The same case alone in a pass: its own evaluation count.
    std::vector<NumericCode::CaseInput> one(inputs);
    for (auto& input : one)
      if (input.perCase) input.perCase += c;
    double oneNumber = 0;
    NumericValue oneNumeric;
    NumericCode::Workspace oneWork;
    const int64_t oneCount = code.RunCases(1, one.data(), &oneNumber, &oneNumeric, oneWork);
    int64_t singleCount = 0;
    if (!value) {
      double single = 0;
      singleCount = code.Run(store, single, work);
      EXPECT_EQ(std::bit_cast<uint64_t>(batchNumbers[c]), std::bit_cast<uint64_t>(single)) << where;
    } else {
      NumericCode::Result single;
      singleCount = code.Run(store, single, work);
      if (code.RootIsTruth()) {
        EXPECT_EQ(batchNumbers[c], single.truth ? 1.0 : 0.0) << where;
        EXPECT_EQ(oneNumber, single.truth ? 1.0 : 0.0) << where;
      } else {
        EXPECT_EQ(batchNumerics[c].Text(), single.Text()) << where;
      }
    }
    EXPECT_EQ(oneCount, singleCount) << where;
    singleTotal += singleCount;
  }
  EXPECT_EQ(batchCount, singleTotal) << Dump(tree);
  return true;
}

// Many cases in one pass give what a run per case gives.
TEST(NumericCode, CaseRunsMatchSingleRuns) {
  // Ties (half a millionth) and values beyond the rounding's quick range take its slow path.
  const std::vector<std::string> xs = {"0.5", "-2", "0", "3.14159", "1e-7", "-0.000001", "100000", "2", "0.0000005",
                                       "-0.0000025", "1e12", "nan", "-7.1234565"};
  // Boolean texts, which "=" compares as truths and logic reads as truths.
  const std::vector<std::string> truths = {"TRUE", "FALSE", "1", "0", "T", "F", "YES", "NO", "Y", "N"};
  AttributeStore store;
  store.Declare(DataType::Number, "x", 0);
  store.Declare(DataType::Number, "w", 0);
  store.Set("w", "-3.25");
  // Calls taken in read their parameters from their arguments' rows, and x from the cases.
  FunctionTable functions;
  RecordingMessageSink messages;
  for (const auto& [name, parameters, body] :
       {std::tuple{"Square", std::vector<const char*>{"n"}, "&Square := &n * &n;"},
        std::tuple{"Mix", std::vector<const char*>{"a", "b"}, "&Mix := &a - &b * &x + &w;"},
        std::tuple{"Outer", std::vector<const char*>{"p"}, "&Outer := Square(&p) - Mix(&p, &p);"}}) {
    ASSERT_TRUE(functions.AddFunction(name, DataType::Number));
    for (const char* parameter : parameters) {
      ASSERT_TRUE(functions.AddParameter(name, parameter, DataType::Number));
    }
    ASSERT_TRUE(functions.CompileBody(name, body, messages));
  }
  for (const bool withCalls : {false, true}) {
    TreeMaker maker(7);
    if (withCalls) maker.UseFunctions({{"Square", 1}, {"Mix", 2}, {"Outer", 1}}, {"n", "a", "b", "p"});
    int ran = 0;
    int logic = 0;
    for (int i = 0; i < 3000 && !::testing::Test::HasFailure(); ++i) {
      const auto tree = maker.Make(1 + i % 7);
      for (NumericCode::Use use : {NumericCode::Use::kNumber, NumericCode::Use::kValue}) {
        NumericCode code;
        if (!code.Build(tree.get(), use, 2500, &functions) || !code.CanRunCases()) continue;
        if (withCalls && code.CallNesting() == 0) continue;
        bool ranOne = false;
        for (const auto* column : {&xs, &truths}) ranOne = ExpectCaseRunsMatch(code, tree.get(), "x", *column, store) || ranOne;
        if (!ranOne) continue;
        ++ran;
        const std::string dump = Dump(tree.get());
        if (dump.find("&&") != std::string::npos || dump.find("||") != std::string::npos) ++logic;
      }
    }
    EXPECT_GT(ran, withCalls ? 300 : 1000) << withCalls;
    EXPECT_GT(logic, withCalls ? 30 : 100) << withCalls;
  }
}

// The multiplexer's kind of tree: And, Or, Not and "=" over Boolean columns, where
// every case skips different parts.
TEST(NumericCode, BooleanCaseRunsMatchSingleRuns) {
  std::mt19937 random(11);
  auto draw = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  std::function<ProgramNode::Ptr(int)> make = [&](int depth) -> ProgramNode::Ptr {
    if (depth <= 1 || draw(5) == 0) {
      static const char* const kNames[] = {"a", "b", "c", "a", "b", "undeclared"};
      if (draw(6) == 0) return MakeNode(NodeCode::BooleanConstant, draw(2) ? "TRUE" : "FALSE");
      return MakeNode(NodeCode::AttributeRef, kNames[draw(6)]);
    }
    switch (draw(6)) {
      case 0: return MakeNode(NodeCode::Not, "not", make(depth - 1));
      case 1:
      case 2: return MakeNode(NodeCode::And, "&&", make(depth - 1), make(depth - 1));
      case 3:
      case 4: return MakeNode(NodeCode::Or, "||", make(depth - 1), make(depth - 1));
      default: {
        // "=" compares two terminals' texts.
        static const char* const kOps[] = {"=", "!=", "<>"};
        return MakeNode(NodeCode::Compare, kOps[draw(3)], make(1), make(1));
      }
    }
  };
  // Every combination of a, b and c; b and c fixed per run, a per case.
  const std::vector<std::string> column = {"TRUE", "FALSE", "T", "0", "FALSE", "1", "NO", "TRUE"};
  AttributeStore store;
  for (const char* name : {"a", "b", "c"}) store.Declare(DataType::Boolean, name, 0);
  int ran = 0;
  for (int i = 0; i < 1500 && !::testing::Test::HasFailure(); ++i) {
    store.Set("b", draw(2) ? "TRUE" : "F");
    store.Set("c", draw(3) == 0 ? "maybe" : "Y");  // not a Boolean text: "=" on it stays one by one
    const auto tree = make(2 + i % 6);
    for (NumericCode::Use use : {NumericCode::Use::kNumber, NumericCode::Use::kValue}) {
      NumericCode code;
      // Only a lone terminal read as a value is not built: its text is its own.
      if (!code.Build(tree.get(), use, 2500)) {
        EXPECT_TRUE(use == NumericCode::Use::kValue && !tree->HasChildren()) << Dump(tree.get());
        continue;
      }
      if (!code.CanRunCases()) continue;
      if (ExpectCaseRunsMatch(code, tree.get(), "a", column, store)) ++ran;
    }
  }
  EXPECT_GT(ran, 2000);
}

TEST(NumericCode, CoversOnlyWhatItCanRunExactly) {
  struct Case {
    ProgramNode::Ptr tree;
    NumericCode::Use use;
    bool built;
  };
  std::vector<Case> cases;
  auto x = [] { return MakeNode(NodeCode::AttributeRef, "x"); };
  cases.push_back({MakeNode(NodeCode::Add, "+", x(), x()), NumericCode::Use::kValue, true});
  cases.push_back({MakeNode(NodeCode::Compare, "<", x(), x()), NumericCode::Use::kValue, true});
  cases.push_back({x(), NumericCode::Use::kNumber, true});
  cases.push_back({x(), NumericCode::Use::kValue, false});  // a lone terminal's text is its own
  cases.push_back({MakeNode(NodeCode::Compare, "=", x(), x()), NumericCode::Use::kNumber, true});  // two texts
  cases.push_back({MakeNode(NodeCode::Compare, "!=", MakeNode(NodeCode::Negate, "-", x()), x()),
                   NumericCode::Use::kNumber, false});  // a text only the interpreter writes
  cases.push_back({MakeNode(NodeCode::Add, "+", x(), MakeNode(NodeCode::RpbCall, "RPB")), NumericCode::Use::kNumber,
                   false});
  cases.push_back({MakeNode(NodeCode::Assign, ":=", x(), x()), NumericCode::Use::kNumber, false});
  for (const Case& c : cases) {
    NumericCode code;
    EXPECT_EQ(code.Build(c.tree.get(), c.use, 2500), c.built) << Dump(c.tree.get());
    EXPECT_EQ(code.Empty(), !c.built);
  }
}

// The code keeps the entries it looked up while the store's version stands; every
// change that can make another entry the newest of a name, or move entries, must be
// seen by the next run.
TEST(NumericCode, EntriesFollowTheStore) {
  auto tree = MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::AttributeRef, "x"), MakeNode(NodeCode::NumberConstant, "0"));
  NumericCode code;
  ASSERT_TRUE(code.Build(tree.get(), NumericCode::Use::kNumber, 2500));
  NumericCode::Workspace work;
  auto run = [&code, &work](const AttributeStore& store) {
    double number = -1;
    code.Run(store, number, work);
    return number;
  };
  AttributeStore store;
  store.Declare(DataType::Number, "x", 0);
  store.Set("x", "1");
  EXPECT_EQ(run(store), 1.0);
  store.Set("x", "2");  // a write in place: same entry, new value
  EXPECT_EQ(run(store), 2.0);
  store.Declare(DataType::Number, "x", 1);  // a newer x, empty
  EXPECT_EQ(run(store), 0.0);
  store.Set("x", "5");
  EXPECT_EQ(run(store), 5.0);
  store.PopLevel(1);
  EXPECT_EQ(run(store), 2.0);
  for (int i = 0; i < 100; ++i) store.Declare(DataType::Number, "pad" + std::to_string(i), 0);  // entries move
  EXPECT_EQ(run(store), 2.0);
  AttributeStore moved = std::move(store);
  EXPECT_EQ(run(moved), 2.0);
  EXPECT_EQ(run(store), 0.0);  // NOLINT: the moved-from store is empty and usable
  AttributeStore copy = moved;
  copy.Set("x", "9");
  EXPECT_EQ(run(copy), 9.0);
  EXPECT_EQ(run(moved), 2.0);
  moved.Remove("x");
  EXPECT_EQ(run(moved), 0.0);
}

// A code is only read by its runs: a workspace carries what they change. One that ran
// another code, or an earlier build of the same code, is made ready again; threads run
// one code at once, each with a workspace of its own.
TEST(NumericCode, WorkspacesFollowTheirCodeAndKeepThreadsApart) {
  auto x = [] { return MakeNode(NodeCode::AttributeRef, "x"); };
  auto number = [](const char* text) { return MakeNode(NodeCode::NumberConstant, text); };
  const auto plusOne = MakeNode(NodeCode::Add, "+", x(), number("1"));
  const auto timesTwoPlusFive =
      MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::Multiply, "*", x(), number("2")), number("5"));
  const auto minusThree = MakeNode(NodeCode::Subtract, "-", number("3"), x());
  AttributeStore store;
  store.Declare(DataType::Number, "x", 0);
  store.Set("x", "10");
  NumericCode a;
  NumericCode b;
  ASSERT_TRUE(a.Build(plusOne.get(), NumericCode::Use::kNumber, 2500));
  ASSERT_TRUE(b.Build(timesTwoPlusFive.get(), NumericCode::Use::kNumber, 2500));
  NumericCode::Workspace work;
  double value = 0;
  a.Run(store, value, work);
  EXPECT_EQ(value, 11);
  b.Run(store, value, work);
  EXPECT_EQ(value, 25);
  a.Run(store, value, work);
  EXPECT_EQ(value, 11);
  ASSERT_TRUE(a.Build(minusThree.get(), NumericCode::Use::kNumber, 2500));  // the same code, built again
  a.Run(store, value, work);
  EXPECT_EQ(value, -7);

  std::vector<double> sums(2);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < sums.size(); ++t) {
    threads.emplace_back([&, t] {
      AttributeStore own;
      own.Declare(DataType::Number, "x", 0);
      NumericCode::Workspace mine;
      for (int i = 0; i < 500; ++i) {
        own.Set("x", std::to_string(i + static_cast<int>(t)));
        double result = 0;
        b.Run(own, result, mine);
        sums[t] += result;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(sums[0], 2 * 124750.0 + 5 * 500);
  EXPECT_EQ(sums[1], sums[0] + 2 * 500);
}

}  // namespace
}  // namespace kelvor
