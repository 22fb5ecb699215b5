// Every way a test can run against the tree interpreter alone: random Individuals of
// every example and benchmark file, tested with compact code (expressions, statements,
// the one pass over the cases with the assignments before RPB() as columns) and then
// with none, at the file's evaluation limit and at one that cuts runs off, give the
// same fitness, the same evaluation count and the same attributes afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <string>
#include <vector>

#include "document/environment_doc.h"
#include "engine/fitness.h"
#include "engine/generation.h"
#include "engine/simulation.h"
#include "engine_fixture.h"

namespace kelvor {
namespace {

using testing::CountingPump;
using testing::RecordingDisplay;
using testing::TestHost;

std::vector<std::pair<std::string, uint64_t>> Contents(const AttributeStore& store) {
  std::vector<std::pair<std::string, uint64_t>> contents;
  for (const AttributeStore::Entry& entry : store.Entries())
    contents.emplace_back(entry.name + "=" + entry.Value(), std::bit_cast<uint64_t>(entry.Number()));
  return contents;
}

TEST(FitnessPaths, CompactCodeTestsAsTheInterpreterForEveryExample) {
  const std::vector<std::string> files = testing::ShippedEnvironmentFiles();
  ASSERT_GE(files.size(), 7u);
  for (const std::string& file : files) {
    for (const int32_t limit : {-1, 60}) {
      SCOPED_TRACE(file + " limit " + std::to_string(limit));
      CEnvironmentDoc document;
      std::string error;
      ASSERT_TRUE(document.OpenFile(file, error)) << error;
      if (limit > 0) document.environment.maxEvaluations = limit;
      RecordingMessageSink messages;
      ASSERT_TRUE(document.PrepareForRun(messages));
      RecordingDisplay display;
      CountingPump pump;
      TestHost host(display, pump, messages);
      const PreparedRun prepared = PreparedRunOf(document);
      const RunRules rules(prepared);
      GrowthBudget growth;
      const std::atomic<bool> stop{false};
      FitnessContext compact(rules, stop);
      FitnessContext interpreted(rules, stop);
      interpreted.caseBatches = false;
      for (ProgramRunner* runner : {&interpreted.runner, &interpreted.raw, &interpreted.standardized})
        runner->UseNumericCode(false);
      MersenneRandom random(3);
      // The large case tables run slowly through the interpreter: fewer trees there.
      const int trees = rules.Cases().Count() > 100 ? 6 : 120;
      for (int t = 0; t < trees; ++t) {
        Individual a;
        a.tree = GenerateInitialTree(random, OperatorContext{rules, kInitialMode, growth, host});
        ASSERT_TRUE(a.tree);
        DeclareIndividualAttributes(rules, a);
        Individual b;
        b.tree = a.tree->Copy();
        DeclareIndividualAttributes(rules, b);
        const int64_t before[2] = {compact.evaluations, interpreted.evaluations};
        const double fitness = TestFitness(compact, a, t % 2 == 0);
        const double expected = TestFitness(interpreted, b, t % 2 == 0);
        EXPECT_EQ(std::bit_cast<uint64_t>(fitness), std::bit_cast<uint64_t>(expected)) << Dump(a.tree.get());
        EXPECT_EQ(compact.evaluations - before[0], interpreted.evaluations - before[1]) << Dump(a.tree.get());
        EXPECT_EQ(Contents(a.attributes), Contents(b.attributes)) << Dump(a.tree.get());
      }
    }
  }
}

}  // namespace
}  // namespace kelvor
