// Traces of evaluations: small programs with their expected steps, and traced runs
// that must give what the same runs give untraced.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/values.h"
#include "document/environment_doc.h"
#include "document/environment_json.h"
#include "engine/case_trace.h"
#include "engine/fitness.h"
#include "engine/generation.h"
#include "engine/random.h"
#include "engine/simulation.h"
#include "language/function_table.h"
#include "support/recording_message_sink.h"

namespace kelvor {
namespace {

// A step as one line: the evaluation count ("-" for steps that are no evaluation),
// then the step indented two blanks per level of depth.
std::string Line(const TraceStep& step, int32_t limit) {
  // Refused evaluations are counted like node evaluations, so both print their count. For example,
  // depth 3 adds four blanks before the text.
  const bool evaluation = step.kind == TraceStep::Kind::kNode || step.kind == TraceStep::Kind::kRefused;
  return (evaluation ? std::to_string(step.count) : std::string("-")) + " " +
         std::string(static_cast<size_t>(step.depth - 1) * 2, ' ') + TraceStepText(step, limit);
}

// Compiles small programs and runs them against one store of declared attributes and a table of
// user functions, turning each recorded step into a line.
class TracedPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"x", "y", "n"}) store.Declare(DataType::Number, name, 0);
    for (const char* name : {"s", "t"}) store.Declare(DataType::String, name, 0);
    // x starts at "0" and y at "3"; the expected traces show these starting values.
    store.Set("x", "0");
    store.Set("y", "3");
  }

  // Every parameter and the return value are Numbers. An ASSERT failing here ends only this
  // helper, and the failure is still recorded on the test.
  void AddFunction(const std::string& name, std::vector<std::string> parameters, const std::string& body) {
    RecordingMessageSink messages;
    ASSERT_TRUE(functions.AddFunction(name, DataType::Number));
    for (const auto& parameter : parameters) ASSERT_TRUE(functions.AddParameter(name, parameter, DataType::Number));
    ASSERT_TRUE(functions.CompileBody(name, body, messages)) << body;
  }

  // The trace of source as lines, with the run's value in value.
  std::vector<std::string> TraceOf(const std::string& source, int32_t limit, std::string* value = nullptr) {
    RecordingMessageSink messages;
    // Each call replaces the fixture's program with a newly compiled one.
    program = std::make_unique<CompiledProgram>();
    if (!program->Compile(source, messages)) {
      ADD_FAILURE() << "does not compile: " << source;
      return {};
    }
    Trace trace;
    TraceRecorder recorder(trace, store, 1000, true);
    ProgramRunner runner(*program);
    // Cases with a limit of 0 run to completion, as their traces show. The loop case uses 12 to be
    // cut short.
    const std::string result = runner.RunObserved(store, functions, limit, recorder);
    if (value) *value = result;
    std::vector<std::string> lines;
    for (const TraceStep& step : trace.steps) lines.push_back(Line(step, limit));
    return lines;
  }

  AttributeStore store;
  FunctionTable functions;
  std::unique_ptr<CompiledProgram> program;
};

// Joining with newlines lets a failing comparison print both whole traces line by line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct TraceCase {
  const char* name;
  const char* source;
  int32_t limit;
  std::vector<std::string> expected;
};

TEST_F(TracedPrograms, StepsOfSmallPrograms) {
  // Recursive: F(1) calls F again, which takes the Else branch (its argument reads the new
  // call's empty &k, as calls evaluate their arguments once the new level exists).
  AddFunction("F", {"k"}, "If (&k > 0) { &F := F(&k - 1) + 1; } Else { &F := 10; }");
  // In the loop case, evaluations 13 and 14 are refused yet still numbered, which is why Line
  // prints counts for refused steps.
  const std::vector<TraceCase> cases = {
      {"an assignment: the value's nodes, then the write",
       "&x := 2 + &y;",
       0,
       {"1 Assign", "2   + = 5.000000", "3     2 = 2", "4     &y = 3", "-   &x: \"0\" -> \"5.000000\""}},
      {"an attribute that is not declared stores nothing",
       "&nope := &y;",
       0,
       {"1 Assign", "2   &y = 3", "-   &nope is not declared: nothing is stored"}},
      {"a loop cut by the evaluation limit: the limit passes inside the third iteration",
       "While (TRUE) { &x := &x + 1; }",
       12,
       {"1 While",
        "2   1 = 1",
        "-   While: iteration 1",
        "3   Assign",
        "4     + = 1.000000",
        "5       &x = 0",
        "6       1 = 1",
        "-     &x: \"0\" -> \"1.000000\"",
        "7   1 = 1",
        "-   While: iteration 2",
        "8   Assign",
        "9     + = 2.000000",
        "10       &x = 1.000000",
        "11       1 = 1",
        "-     &x: \"1.000000\" -> \"2.000000\"",
        "12   1 = 1",
        "-   While: iteration 3",
        "13   Assign: not evaluated, TIMEOUTERROR (the evaluation limit of 12 has passed)",
        "14   1: not evaluated, TIMEOUTERROR (the evaluation limit of 12 has passed)"}},
      {"a recursive user function: each call's parameters, level and value (the argument &k - 1 is "
       "evaluated once the new call's level exists, so it reads that call's empty &k)",
       "&x := F(1);",
       0,
       {"1 Assign",
        "2   F = 11.000000",
        "3     1 = 1",
        "-     &k: \"\" -> \"1\"",
        "-     call F(k = \"1\") at level 1",
        "4     If",
        "5       > = TRUE",
        "6         &k = 1",
        "7         0 = 0",
        "8       Assign",
        "9         + = 11.000000",
        "10           F = 10",
        "11             - = -1.000000",
        "12               &k = \"\"",
        "13               1 = 1",
        "-             &k: \"\" -> \"-1.000000\"",
        "-             call F(k = \"-1.000000\") at level 2",
        "14             If",
        "15               > = FALSE",
        "16                 &k = -1.000000",
        "17                 0 = 0",
        "18               Assign",
        "19                 10 = 10",
        "-                 &F: \"\" -> \"10\"",
        "-             F returns \"10\" (level 2 ends)",
        "20           1 = 1",
        "-         &F: \"\" -> \"11.000000\"",
        "-     F returns \"11.000000\" (level 1 ends)",
        "-   &x: \"0\" -> \"11.000000\""}},
      {"Push, Pop and Replace on a stack",
       "Push(&s, 1); Push(&s, 2); Pop(&s, &t); Replace(&s, \"X\", 1, 1); Pop(&s, &t); Pop(&s, &t);",
       0,
       {"1 Push",
        "2   1 = 1",
        "-   Push &s \"1\": stack \"\" -> \"1|\"",
        "3 Push",
        "4   2 = 2",
        "-   Push &s \"2\": stack \"1|\" -> \"2|1|\"",
        "5 Pop = 2",
        "-   Pop &s \"2\": stack \"2|1|\" -> \"1|\"",
        "-   &t: \"\" -> \"2\"",
        "6 Replace",
        "7   \"X\" = X",
        "8   1 = 1",
        "9   1 = 1",
        "-   &s: \"1|\" -> \"X|\"",
        "10 Pop = X",
        "-   Pop &s \"X\": stack \"X|\" -> \"\"",
        "-   &t: \"2\" -> \"X\"",
        "11 Pop = \"\"",
        "-   Pop &s: the stack is empty, nothing changes"}},
      {"a declaration and a loop that runs its body once",
       "Declare(&z, \"Number\"); DoUntil (FALSE) { &z := 1; }",
       0,
       {"1 Declare", "-   &z declared Number at level 0", "2 Do-Until", "-   Do-Until: iteration 1", "3   Assign",
        "4     1 = 1", "-     &z: \"\" -> \"1\"", "5   0 = 0"}},
  };
  // Each case starts from a fresh store set up again by SetUp. The cases write x, s, t and z, and
  // later cases expect the starting values.
  for (const TraceCase& c : cases) {
    store = AttributeStore();
    SetUp();
    const std::vector<std::string> lines = TraceOf(c.source, c.limit);
    EXPECT_EQ(Joined(lines), Joined(c.expected)) << c.name;
  }
}

// Statements of every kind, loops the evaluation limit cuts, attributes that persist
// from case to case, strings and a recursive user function.
constexpr const char* kStatementEnvironment = R"json({
  "name": "statements", "populationSize": 40, "honorRollSize": 1, "maxEvaluations": 300,
  "generationStrategy": 2, "minDepth": 2, "maxDepth": 6, "argumentCount": 2,
  "targetRows": [
    {"args": ["3", "-1.5", " ", " ", " ", " "], "target": "6", "argTypes": [0, 0, 0, 0, 0, 0], "targetType": 0},
    {"args": ["1", "0", " ", " ", " ", " "], "target": "2", "argTypes": [0, 0, 0, 0, 0, 0], "targetType": 0},
    {"args": ["-2", "2.5", " ", " ", " ", " "], "target": "-4", "argTypes": [0, 0, 0, 0, 0, 0], "targetType": 0},
    {"args": ["0", "1", " ", " ", " ", " "], "target": "0", "argTypes": [0, 0, 0, 0, 0, 0], "targetType": 0}
  ],
  "attributes": [
    {"name": "A", "type": "Number", "persistent": false, "available": true},
    {"name": "P", "type": "Number", "persistent": true, "available": true},
    {"name": "S", "type": "String", "persistent": true, "available": true},
    {"name": "Result", "type": "Number", "persistent": false, "available": true}
  ],
  "useArguments": true, "selectableAttributes": true,
  "randomNumericConstants": true, "numericDecimalPlaces": 1, "numericRangeLow": -2.0, "numericRangeHigh": 3.0,
  "randomBooleanConstants": true, "randomStrings": true, "asciiLow": 97, "asciiHigh": 101,
  "stringLengthLow": 0, "stringLengthHigh": 3,
  "userFunctions": [
    {"name": "Twice", "returnType": "Number", "selected": true, "body": "&Twice := &v + &v;",
     "parameters": [{"name": "v", "type": "Number"}]},
    {"name": "Down", "returnType": "Number", "selected": true,
     "body": "If (&d > 0) { &Down := Down(&d - 1) + 1; } Else { &Down := 0; }",
     "parameters": [{"name": "d", "type": "Number"}]}
  ],
  "selectedBuiltins": ["Statement If", "Statement While", "Statement DoUntil", "Statement Push", "Statement Pop",
    "Statement Replace", "Statement :=", "Function +", "Function -", "Function *", "Function /", "Function %",
    "Function sin", "Function round", "B-Function not", "B-Function &&", "B-Function ||", "B-Function >",
    "B-Function <", "B-Function =", "B-Function !="],
  "baseProgram": "&Result := 0; If (TRUE) { RPB(); } &Result := &Result + &A + &P;",
  "rawFitnessFormula": "abs(&Target - &Result)",
  "standardizedFitnessFormula": "&Raw + &P"
})json";

// Reads an example environment from the source tree's examples folder. A missing file gives an
// empty string.
std::string ReadExample(const std::string& name) {
  std::ifstream in(std::string(KELVOR_SOURCE_DIR) + "/examples/" + name + ".json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One "name=value" per entry, in the store's order, so two stores compare by both contents and
// order.
std::vector<std::string> Values(const AttributeStore& store) {
  std::vector<std::string> values;
  for (const AttributeStore::Entry& entry : store.Entries()) values.push_back(entry.name + "=" + entry.Value());
  return values;
}

// For every fitness case of many random Individuals: the traced run leaves the same
// store, raw term and evaluation count as the run without a trace, and the raw terms
// of the cases, run one by one from the start, give the fitness that fitness testing
// gives.
TEST(TracedRuns, GiveWhatFitnessTestingGives) {
  // individuals sets the population size, and with it how many Individuals are traced per
  // environment.
  struct Source {
    std::string json;
    size_t individuals;
  };
  const std::vector<Source> sources = {{ReadExample("quartic"), 30},   {ReadExample("sextic"), 30},
                                       {ReadExample("factorial"), 40}, {ReadExample("multiplexer"), 8},
                                       {kStatementEnvironment, 40}};
  for (const Source& source : sources) {
    CEnvironmentDoc document;
    std::string error;
    ASSERT_TRUE(EnvironmentFromJson(source.json, document.environment, error)) << error;
    document.environment.populationSize = static_cast<int32_t>(source.individuals);
    RecordingMessageSink messages;
    // Shows the first message, if there is one, when preparation fails.
    ASSERT_TRUE(document.PrepareForRun(messages)) << (messages.messages.empty() ? "" : messages.messages[0]);
    RunDisplay display;
    NullMessagePump pump;
    MersenneRandom random(11);
    const PreparedRun prepared = PreparedRunOf(document);
    Simulation simulation(prepared, display, pump, messages, random);
    simulation.stopAfterGeneration = 1;  // the initial population, as tested
    simulation.Run();
    // Fitness testing below uses the rules and stop flag of the finished simulation.
    FitnessContext context(simulation.Rules(), simulation.stopRequested);
    const Environment& env = document.environment;
    int traced = 0;
    std::map<TraceStep::Kind, int> kinds;
    for (const Individual& individual : simulation.Population()) {
      Individual tested;
      // TestFitness works on a copy, so the per-case runs below start from the individual as it
      // was bred.
      CopyIndividual(tested, individual);
      const double fitness = TestFitness(context, tested, false);
      double rawSum = 0;
      AttributeStore last;
      // Each case runs twice from a store that holds only the individual's declarations: once
      // plainly and once under a trace. The two runs must agree in every respect.
      for (size_t c = 0; c < env.targetRows.size(); ++c) {
        AttributeStore plain;
        CopyDeclarations(plain, individual.attributes);
        const FitnessCaseOutcome expected = RunFitnessCases(prepared, individual.tree.get(), plain, c);
        AttributeStore store;
        CopyDeclarations(store, individual.attributes);
        Trace trace;
        // The step cap is far above what these runs need. The ASSERT below makes sure no trace was
        // cut, so the comparisons cover whole runs.
        TraceRecorder recorder(trace, store, 100000, false);
        const FitnessCaseOutcome outcome = RunFitnessCases(prepared, individual.tree.get(), store, c, &recorder);
        ASSERT_FALSE(trace.full);
        // Comparing bits, not values, makes NaN, infinities and signed zeros count as equal only
        // when they are identical.
        EXPECT_EQ(std::bit_cast<uint64_t>(outcome.raw), std::bit_cast<uint64_t>(expected.raw));
        EXPECT_EQ(outcome.evaluations, expected.evaluations);
        EXPECT_EQ(Values(store), Values(plain));
        // Every evaluation is a step of its own.
        int64_t evaluations = 0;
        for (const TraceStep& step : trace.steps) {
          if (step.kind == TraceStep::Kind::kNode || step.kind == TraceStep::Kind::kRefused) ++evaluations;
          ++kinds[step.kind];
        }
        // The number of traced node and refused steps must equal the evaluations the run reports.
        EXPECT_EQ(evaluations, outcome.evaluations);
        rawSum += expected.raw;
        // Only the last case's store is kept, because the standardized formula reads the
        // attributes it left.
        last = std::move(plain);
      }
      // The rest of fitness testing, on the store the last case left.
      last.Set("Raw", FormatNumber(rawSum));
      ProgramRunner standardized(*prepared.standardizedFitnessCode);
      const double s = std::fabs(AtofValue(standardized.RunProgram(last, *prepared.functionTable, 0)));
      EXPECT_EQ(fitness, std::isfinite(s) ? 1.0 / (s + 1.0) : 0.0) << env.name;
      ++traced;
    }
    EXPECT_EQ(traced, static_cast<int>(source.individuals));
    // The environment is recognised by comparing JSON text with the statement environment.
    if (source.json == kStatementEnvironment) {
      // The random programs there reach every kind of step but Declare.
      for (const TraceStep::Kind kind :
           {TraceStep::Kind::kRefused, TraceStep::Kind::kAssign, TraceStep::Kind::kIteration, TraceStep::Kind::kCall,
            TraceStep::Kind::kReturn, TraceStep::Kind::kPush, TraceStep::Kind::kPop})
        EXPECT_GT(kinds[kind], 0) << static_cast<int>(kind);
    }
  }
}

}  // namespace
}  // namespace kelvor
