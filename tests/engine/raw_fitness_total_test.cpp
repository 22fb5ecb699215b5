// The viewer's "X" without a window: the raw fitness formula summed over the cases.
#include "engine/raw_fitness_total.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/node_codes.h"
#include "core/values.h"
#include "document/environment_doc.h"

namespace kelvor {
namespace {

// Loads the quartic example from the source tree; a failed load is reported through EXPECT, and
// the environment is still returned.
Environment Quartic() {
  CEnvironmentDoc document;
  std::string error;
  EXPECT_TRUE(document.OpenFile(KELVOR_SOURCE_DIR "/examples/quartic.kvx", error)) << error;
  return document.environment;
}

// An individual of the environment whose branch is the expression.
Individual WithBranch(const Environment& environment, const std::string& expression) {
  // Compiles the branch text silently, so a failure shows only as the expectation.
  SilentMessageSink messages;
  CompiledProgram program;
  EXPECT_TRUE(program.Compile(expression, messages)) << expression;
  Individual individual;
  individual.tree = program.Tree()->Copy();
  individual.identifier = 17;
  // Declares each environment attribute at level 0; this count is what Evaluate must leave behind.
  for (const AttributeDecl& attribute : environment.attributes) {
    individual.attributes.Declare(DataTypeFromName(attribute.type), attribute.name, 0);
  }
  return individual;
}

// Keeps the messages shown.
class Messages final : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  // Answers no to every question, so the test never waits.
  bool AskYesNo(const std::string&) override { return false; }
  std::vector<std::string> messages;
};

class StopAtOnce final : public EvaluationWatch {
 public:
  // Counts the calls and asks for a stop on the first one, so an endless loop ends at its first
  // check.
  bool StopNow() override {
    ++asked;
    return true;
  }
  int asked = 0;
};

TEST(RawFitnessTotal, SumsTheRawFormulaOverEveryCase) {
  const Environment quartic = Quartic();
  Messages messages;
  RawFitnessTotal total;
  ASSERT_TRUE(total.Prepare(quartic, messages));
  ASSERT_FALSE(quartic.targetRows.empty());
  // The quartic's raw formula is abs(&Target - &Result), and &Result := RPB().
  for (const char* branch : {"&Argument0 * &Argument0", "&Argument0 + 1", "0"}) {
    Individual individual = WithBranch(quartic, branch);
    // Taken before the evaluation and compared after it, to show that the per-case attributes were
    // removed.
    const int stored = individual.attributes.Count();
    double expected = 0;
    for (const TargetRow& row : quartic.targetRows) {
      const double x = ToNumber(row.args[0]);
      // Computes the branch's value directly for each case; for example, x = 2 gives 3 for
      // "&Argument0 + 1".
      const double value = std::string(branch) == "0" ? 0.0 : std::string(branch) == "&Argument0 + 1" ? x + 1 : x * x;
      // Passes the value through FormatNumber and stod, matching the text form of the result, then
      // adds the absolute distance to the target.
      expected += std::fabs(ToNumber(row.target) - std::stod(FormatNumber(value)));
    }
    const std::optional<double> result = total.Evaluate(individual);
    ASSERT_TRUE(result.has_value()) << branch;
    // Each case's raw value is a "%f" text.
    EXPECT_NEAR(*result, expected, 1e-6 * static_cast<double>(quartic.targetRows.size())) << branch;
    // The case attributes are gone again.
    EXPECT_EQ(individual.attributes.Count(), stored) << branch;
  }
  EXPECT_TRUE(messages.messages.empty());
}

TEST(RawFitnessTotal, AWatchEndsAnEvaluationThatNeverEnds) {
  Environment looping = Quartic();
  // The loop never ends, and maxEvaluations is 0, so only the watch can stop it.
  looping.baseProgram = "&Result := RPB();\r\nWhile (TRUE) { &Result := &Result; }";
  looping.maxEvaluations = 0;
  Messages messages;
  RawFitnessTotal total;
  ASSERT_TRUE(total.Prepare(looping, messages));
  Individual individual = WithBranch(looping, "&Argument0");
  const int stored = individual.attributes.Count();
  StopAtOnce watch;
  // A stopped evaluation has no value, and the watch was asked exactly once.
  EXPECT_FALSE(total.Evaluate(individual, &watch).has_value());
  EXPECT_EQ(watch.asked, 1);
  EXPECT_EQ(individual.attributes.Count(), stored);
}

TEST(RawFitnessTotal, RefusesWhatDoesNotCompileAndCountsNothingWithoutCases) {
  Environment broken = Quartic();
  // "1 +" is an incomplete expression, so Prepare must fail with one message; rfind at position 0
  // checks the prefix.
  broken.rawFitnessFormula = "1 +";
  Messages messages;
  RawFitnessTotal total;
  EXPECT_FALSE(total.Prepare(broken, messages));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages.front().rfind("Error in compile: ", 0), 0u);

  Environment empty = Quartic();
  empty.targetRows.clear();
  // The same object is prepared again after its failure and used normally.
  ASSERT_TRUE(total.Prepare(empty, messages));
  Individual individual = WithBranch(empty, "&Argument0");
  // With no cases, the sum is exactly 0.0.
  EXPECT_EQ(total.Evaluate(individual), 0.0);
}

}  // namespace
}  // namespace kelvor
