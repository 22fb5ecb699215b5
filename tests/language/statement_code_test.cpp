// The compact statement code against the tree interpreter: random programs of
// assignments, If, While, DoUntil and RPB() calls, with a random tree in place of RPB(),
// give the same values, the same evaluation counts, the same cut-offs at the evaluation
// limit and the same attributes afterwards.
#include "language/statement_code.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "core/node_codes.h"
#include "language/attribute_store.h"
#include "language/function_table.h"
#include "language/program_runner.h"
#include "support/recording_message_sink.h"

namespace kelvor {
namespace {

class ProgramMaker {
 public:
  explicit ProgramMaker(uint32_t seed) : random_(seed) {}

  // A statement with statements chained after it; RPB() calls where rpbCalls.
  ProgramNode::Ptr Statements(int depth, bool rpbCalls, bool loops) {
    auto first = Statement(depth, rpbCalls, loops);
    ProgramNode* last = first.get();
    for (int more = Draw(3); more > 0 && last; --more) {
      auto next = Statement(depth, rpbCalls, loops);
      ProgramNode* added = next.get();
      const int slot = ChainSlot(last->GetCode());
      if (slot < 0) break;
      last->SetChild(slot, std::move(next));
      last = added;
    }
    return first;
  }

  ProgramNode::Ptr Expression(int depth, bool rpbCalls) {
    if (depth <= 1 || Draw(4) == 0) return Leaf();
    switch (Draw(rpbCalls ? 14 : 13)) {
      case 0: return Binary(NodeCode::Add, "+", depth, rpbCalls);
      case 1: return Binary(NodeCode::Subtract, "-", depth, rpbCalls);
      case 2: return Binary(NodeCode::Multiply, "*", depth, rpbCalls);
      case 3: return Binary(NodeCode::Divide, "/", depth, rpbCalls);
      case 4: return Binary(NodeCode::Modulo, "%", depth, rpbCalls);
      case 5: return MakeNode(NodeCode::Negate, "-", Expression(depth - 1, rpbCalls));
      case 6: {
        static const char* const kNames[] = {"abs", "trunc", "sqrt", "round", "floor"};
        return MakeNode(NodeCode::MathFunction, kNames[Draw(5)], Expression(depth - 1, rpbCalls));
      }
      case 7: return MakeNode(NodeCode::Not, "not", Expression(depth - 1, rpbCalls));
      case 8: return Binary(NodeCode::And, "&&", depth, rpbCalls);
      case 9: return Binary(NodeCode::Or, "||", depth, rpbCalls);
      case 10:
      case 11:
      case 12: {
        static const char* const kOps[] = {"<", ">", "<=", ">=", "=", "!=", "<>", "?"};
        return MakeNode(NodeCode::Compare, kOps[Draw(8)], Expression(depth - 1, rpbCalls),
                        Expression(depth - 1, rpbCalls));
      }
      default: return MakeNode(NodeCode::RpbCall, "RPB");
    }
  }

  int Draw(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

 private:
  static int ChainSlot(int32_t code) {
    switch (code) {
      case NodeCode::Assign: case NodeCode::While: case NodeCode::DoUntil: return 2;
      case NodeCode::If: return 3;
      default: return -1;
    }
  }

  ProgramNode::Ptr Statement(int depth, bool rpbCalls, bool loops) {
    const int kinds = loops ? 8 : 6;
    switch (depth <= 1 ? Draw(2) : Draw(kinds)) {
      case 0:
      case 1:
      case 2:
        return MakeNode(NodeCode::Assign, "Assign", Attribute(), Expression(depth, rpbCalls));
      case 3:
        if (rpbCalls) return MakeNode(NodeCode::RpbCall, "RPB");
        return MakeNode(NodeCode::Assign, "Assign", Attribute(), Expression(depth, rpbCalls));
      case 4: {
        auto node = MakeNode(NodeCode::If, "If", Expression(depth - 1, rpbCalls),
                             Statements(depth - 1, rpbCalls, loops));
        if (Draw(2)) node->SetChild(2, Draw(3) ? Statements(depth - 1, rpbCalls, loops)
                                               : MakeNode(NodeCode::NoOp, "No-op"));
        return node;
      }
      case 5:
        return MakeNode(NodeCode::NoOp, "No-op");
      case 6:
        return MakeNode(NodeCode::While, "While", Expression(depth - 1, rpbCalls), Statements(depth - 1, rpbCalls, loops));
      default:
        return MakeNode(NodeCode::DoUntil, "Do-Until", Statements(depth - 1, rpbCalls, loops),
                        Expression(depth - 1, rpbCalls));
    }
  }

  ProgramNode::Ptr Binary(int32_t code, const char* text, int depth, bool rpbCalls) {
    return MakeNode(code, text, Expression(depth - 1, rpbCalls), Expression(depth - 1, rpbCalls));
  }

  ProgramNode::Ptr Attribute() {
    static const char* const kNames[] = {"F", "N", "B", "T", "Missing"};
    return MakeNode(NodeCode::AttributeRef, kNames[Draw(Draw(6) == 0 ? 5 : 3)]);
  }

  ProgramNode::Ptr Leaf() {
    if (Draw(2) == 0) return Attribute();
    static const char* const kConstants[] = {"1", "0", "2.5", "-3", "TRUE", "FALSE", "abc", "", "7"};
    const char* text = kConstants[Draw(9)];
    const int32_t code = text == std::string("TRUE") || text == std::string("FALSE") ? NodeCode::BooleanConstant
                         : text == std::string("abc") || text[0] == '\0'            ? NodeCode::StringConstant
                                                                                    : NodeCode::NumberConstant;
    return MakeNode(code, text);
  }

  std::mt19937 random_;
};

AttributeStore MakeStore(int variant) {
  AttributeStore store;
  store.Declare(DataType::Number, "F", 0);
  store.Declare(DataType::Number, "N", 0);
  store.Declare(DataType::Boolean, "B", 0);
  store.Declare(DataType::String, "T", 0);
  static const char* const kStarts[][4] = {{"1", "3", "TRUE", "abc"}, {"0", "-2", "0", ""}, {"2.5", "7", "F", "1"}};
  const auto& start = kStarts[variant % 3];
  store.Set("F", start[0]);
  store.Set("N", start[1]);
  store.Set("B", start[2]);
  store.Set("T", start[3]);
  return store;
}

// Each entry's text and number (its bits, so that NaN equals NaN).
std::vector<std::pair<std::string, uint64_t>> Contents(const AttributeStore& store) {
  std::vector<std::pair<std::string, uint64_t>> contents;
  for (const AttributeStore::Entry& entry : store.Entries())
    contents.emplace_back(entry.Value(), std::bit_cast<uint64_t>(entry.Number()));
  return contents;
}

struct Outcome {
  std::string value;
  int64_t count = 0;
  std::vector<std::pair<std::string, uint64_t>> store;
  bool operator==(const Outcome&) const = default;
};

// Runs program with rpb in place of RPB() twice on one store (the second run starts
// from what the first left), through the interpreter or with compact code.
std::vector<Outcome> RunTwice(const ProgramNode& program, const ProgramNode* rpb, int32_t limit, int variant,
                              bool compact) {
  AttributeStore store = MakeStore(variant);
  FunctionTable functions;
  ProgramRunner runner(&program);
  runner.SetRpbTree(rpb);
  runner.UseNumericCode(compact);
  std::vector<Outcome> outcomes;
  for (int run = 0; run < 2; ++run) {
    Outcome outcome;
    outcome.value = runner.RunProgram(store, functions, limit);
    outcome.count = runner.EvaluationCount();
    outcome.store = Contents(store);
    outcomes.push_back(outcome);
  }
  return outcomes;
}

TEST(StatementCode, RandomProgramsGiveTheInterpretersValuesCountsAndAttributes) {
  ProgramMaker maker(2027);
  int built = 0;
  int cut = 0;
  const int kPrograms = 3000;
  for (int t = 0; t < kPrograms; ++t) {
    // Loops only under a limit; the limit now and then small enough to cut runs off.
    const bool loops = t % 3 != 0;
    const int32_t limit = loops ? (t % 4 == 0 ? 5 + maker.Draw(40) : 400) : (t % 2 ? 0 : 3 + maker.Draw(20));
    const auto program = maker.Statements(1 + t % 5, true, loops);
    const auto rpb = t % 7 == 0 ? nullptr
                     : maker.Draw(3) == 0 ? maker.Expression(1 + t % 4, false)
                                          : maker.Statements(1 + t % 4, false, loops);
    StatementCode code;
    built += code.Build(program.get(), rpb.get(), ProgramRunner::kMaxEvaluationNesting) ? 1 : 0;
    const auto interpreted = RunTwice(*program, rpb.get(), limit, t, false);
    const auto compact = RunTwice(*program, rpb.get(), limit, t, true);
    cut += limit != 0 && interpreted[0].count > limit ? 1 : 0;
    for (size_t run = 0; run < interpreted.size(); ++run) {
      EXPECT_EQ(compact[run].value, interpreted[run].value) << t << " " << Dump(program.get()) << " " << Dump(rpb.get());
      EXPECT_EQ(compact[run].count, interpreted[run].count) << t << " " << Dump(program.get()) << " " << Dump(rpb.get());
      EXPECT_EQ(compact[run].store, interpreted[run].store) << t << " " << Dump(program.get()) << " " << Dump(rpb.get());
    }
  }
  // The programs are the covered kinds, and a fair share runs past the limit.
  EXPECT_EQ(built, kPrograms);
  EXPECT_GT(cut, kPrograms / 20);
}

// Values copied between attributes are the ones they held when copied, also where the
// attributes swap, and where the first run's values are still unwritten texts.
TEST(StatementCode, CopiesBetweenAttributesKeepTheirTimesValues) {
  RecordingMessageSink messages;
  for (const char* text : {"&T := &F; &F := &N; &N := &T;", "&N := &F; &F := &B; &B := &N; &T := &B = &F;",
                           "&F := &F * 2 + &N; &N := &F; &F := &T; &T := &N;", "&Missing := &F; &F := &Missing;"}) {
    CompiledProgram program;
    ASSERT_TRUE(program.Compile(text, messages)) << text;
    for (int variant = 0; variant < 3; ++variant) {
      EXPECT_EQ(RunTwice(*program.Tree(), nullptr, 0, variant, true),
                RunTwice(*program.Tree(), nullptr, 0, variant, false))
          << text << " " << variant;
    }
  }
}

// The code remembers where it wrote each attribute; run on stores whose entries lie
// elsewhere, one after the other, it writes each where the interpreter would.
TEST(StatementCode, WritesLandInTheStoreOfEachRun) {
  RecordingMessageSink messages;
  CompiledProgram program;
  ASSERT_TRUE(program.Compile("&F := &F * 2 + &N; &N := &F; &T := &B;", messages));
  auto stores = [] {
    std::vector<AttributeStore> made;
    made.push_back(MakeStore(0));
    made.push_back(MakeStore(1));
    // Other places: an entry before them, and N declared again one level up.
    made[1].Declare(DataType::Number, "N", 1);
    made[1].Set("N", "5");
    made.push_back(AttributeStore());
    made[2].Declare(DataType::Number, "Other", 0);
    const AttributeStore third = MakeStore(2);
    for (const auto& entry : third.Entries()) {
      made[2].Declare(entry.type, entry.name, 0);
      made[2].Set(entry.name, entry.Value());
    }
    return made;
  };
  FunctionTable functions;
  std::vector<AttributeStore> compact = stores();
  std::vector<AttributeStore> interpreted = stores();
  ProgramRunner compactRunner(program.Tree());
  ProgramRunner interpreter(program.Tree());
  interpreter.UseNumericCode(false);
  for (const size_t s : {0, 1, 0, 2, 1, 2}) {
    EXPECT_EQ(compactRunner.RunProgram(compact[s], functions, 0), interpreter.RunProgram(interpreted[s], functions, 0));
    for (size_t k = 0; k < compact.size(); ++k) EXPECT_EQ(Contents(compact[k]), Contents(interpreted[k])) << s << " " << k;
  }
}

// The code cuts a run off at the limit as the interpreter does, asks for its next
// ceiling where the interpreter would ask its watch, and refuses what it does not
// cover.
TEST(StatementCode, CutsOffAtTheLimitAsksAtItsCeilingsAndCoversOnlyWhatItCanRunExactly) {
  RecordingMessageSink messages;
  CompiledProgram loop;
  ASSERT_TRUE(loop.Compile("&F := 1; While (&N > 0) { &F := &F * &N; &N := &N - 1; } &T := &F;", messages));
  StatementCode code;
  ASSERT_TRUE(code.Build(loop.Tree(), nullptr, ProgramRunner::kMaxEvaluationNesting));
  AttributeStore store = MakeStore(0);  // N = 3
  int64_t count = 0;
  EXPECT_EQ(code.Run(store, INT64_MAX, 0, nullptr, count), "");
  EXPECT_EQ(count, 41);
  EXPECT_EQ(RunTwice(*loop.Tree(), nullptr, 0, 0, false)[0].count, 41);
  EXPECT_EQ(store.Get("T"), "6.000000");
  EXPECT_EQ(store.GetNumber("N"), 0.0);
  // Cut off inside the loop's first round: the operands of N - 1 are refused (read as
  // 0), and so is every evaluation after them, each still counted.
  store = MakeStore(0);
  count = 0;
  code.Run(store, 12, 12, nullptr, count);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(store.Get("F"), "3.000000");
  EXPECT_EQ(store.Get("N"), "0.000000");
  EXPECT_EQ(store.Get("T"), "abc");
  const Outcome interpreted = RunTwice(*loop.Tree(), nullptr, 12, 0, false)[0];
  EXPECT_EQ(interpreted.count, 16);
  EXPECT_EQ(interpreted.store, Contents(store));
  // Asked every 10 evaluations; stopped at the third point, the run refuses the rest.
  struct Points final : StatementCode::Points {
    std::vector<int64_t> asked;
    int64_t Next(int64_t at) override {
      asked.push_back(at);
      return asked.size() < 3 ? at + 9 : -1;
    }
  } points;
  store = MakeStore(0);
  count = 0;
  code.Run(store, INT64_MAX, 10, &points, count);
  EXPECT_EQ(points.asked, (std::vector<int64_t>{11, 21, 31}));
  EXPECT_GT(count, 31);
  EXPECT_EQ(store.Get("T"), "abc");

  for (const char* text : {"Push(&T, 1);", "&F := GetAt(&T, 1, 1);", "Declare(&Q, Number);", "Map (&T) { }"}) {
    CompiledProgram other;
    if (!other.Compile(text, messages)) continue;
    EXPECT_FALSE(code.Build(other.Tree(), nullptr, ProgramRunner::kMaxEvaluationNesting)) << text;
  }
  // RPB() inside the tree it stands for, and nesting past the bound.
  auto callsItself = MakeNode(NodeCode::RpbCall, "RPB");
  auto program = MakeNode(NodeCode::If, "If", MakeNode(NodeCode::BooleanConstant, "TRUE"), MakeNode(NodeCode::RpbCall, "RPB"));
  EXPECT_FALSE(code.Build(program.get(), callsItself.get(), ProgramRunner::kMaxEvaluationNesting));
  EXPECT_TRUE(code.Build(program.get(), loop.Tree(), ProgramRunner::kMaxEvaluationNesting));
  EXPECT_FALSE(code.Build(program.get(), loop.Tree(), 3));
}

// The watch is asked at the same points as without the code: a run that reaches a
// watch point is left to the interpreter, which asks it.
TEST(StatementCode, TheWatchIsAskedAtTheInterpretersPoints) {
  class Watch final : public EvaluationWatch {
   public:
    bool StopNow() override { return ++calls >= stopAt; }
    int calls = 0;
    int stopAt = 1 << 30;
  };
  RecordingMessageSink messages;
  CompiledProgram loop;
  ASSERT_TRUE(loop.Compile("&N := 0; While (&N < 300) { &N := &N + 1; }", messages));
  FunctionTable functions;
  for (int stopAt : {1 << 30, 4}) {
    int calls[2];
    int64_t counts[2];
    std::string values[2];
    for (int compact = 0; compact < 2; ++compact) {
      Watch watch;
      watch.stopAt = stopAt;
      AttributeStore store = MakeStore(1);
      ProgramRunner runner(loop);
      runner.UseNumericCode(compact == 1);
      runner.SetWatch(&watch);
      for (int run = 0; run < 40 && !runner.Interrupted(); ++run) runner.RunProgram(store, functions, 0);
      calls[compact] = watch.calls;
      counts[compact] = runner.EvaluationCount();
      values[compact] = store.Get("N");
    }
    EXPECT_EQ(calls[1], calls[0]) << stopAt;
    EXPECT_EQ(counts[1], counts[0]) << stopAt;
    EXPECT_EQ(values[1], values[0]) << stopAt;
  }
}

}  // namespace
}  // namespace kelvor
