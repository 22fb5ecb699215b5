// The work of a generation outside fitness testing, on the quartic environment with
// population 500: copying and freeing trees, and sorting plus breeding a generation.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/messages.h"
#include "document/environment_doc.h"
#include "document/environment_file.h"
#include "engine/breeding.h"
#include "engine/generation.h"
#include "engine/random.h"
#include "engine/selection.h"
#include "engine/simulation.h"

namespace {

using kelvor::MakeNode;
using kelvor::ProgramNode;
namespace NodeCode = kelvor::NodeCode;

// A full arithmetic tree of the given depth over Argument0 and constants.
ProgramNode::Ptr RandomTree(std::mt19937& random, int depth) {
  if (depth == 1) {
    if (random() % 3 != 0) return MakeNode(NodeCode::AttributeRef, "Argument0");
    return MakeNode(NodeCode::NumberConstant, random() % 2 ? "2" : "0.5");
  }
  static const int32_t kCodes[] = {NodeCode::Add, NodeCode::Subtract, NodeCode::Multiply, NodeCode::Divide};
  static const char* const kTexts[] = {"+", "-", "*", "/"};
  const unsigned op = random() % 4;
  return MakeNode(kCodes[op], kTexts[op], RandomTree(random, depth - 1), RandomTree(random, depth - 1));
}

void BM_CopyAndFreeTree(benchmark::State& state) {
  std::mt19937 random(7);
  const auto tree = RandomTree(random, static_cast<int>(state.range(0)));
  const int size = tree->Size();
  for (auto _ : state) {
    auto copy = tree->Copy();
    benchmark::DoNotOptimize(copy.get());
  }
  state.counters["nodes"] = size;
  state.SetItemsProcessed(state.iterations() * size);
}
BENCHMARK(BM_CopyAndFreeTree)->Arg(5)->Arg(8);

// Operators run on their own: no stop, no messages, no display.
class QuietHost final : public kelvor::OperatorHost {
 public:
  bool StopSeen() override { return false; }
  bool StopRequested() const override { return false; }
  void ShowMessageOnce(int, const std::string&) override {}
  void StopWithError(int, const std::string&) override {}
  void ShowProgress(int, int) override {}
  void ShowStatus(const std::string&) override {}
  void SlotsFinal(int) override {}
};

// One generation's sorting and breeding; the fitness stands in for testing and favours
// small trees, so that the population keeps its size from one iteration to the next.
void BM_SortAndBreedGeneration(benchmark::State& state) {
  kelvor::CEnvironmentDoc document;
  std::string error;
  if (!kelvor::LoadEnvironmentFile(KELVOR_SOURCE_DIR "/bench/quartic-500.kvx", document.environment, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  kelvor::SilentMessageSink messages;
  if (!document.PrepareForRun(messages)) {
    state.SkipWithError("the environment does not prepare");
    return;
  }
  const kelvor::RunRules rules(kelvor::PreparedRunOf(document));
  QuietHost host;
  kelvor::GrowthBudget growth;
  kelvor::MersenneRandom random(1);
  std::vector<kelvor::Individual> population(static_cast<size_t>(document.environment.populationSize));
  std::vector<kelvor::Individual> sorted(population.size());
  int nextIdentifier = 0;
  const kelvor::OperatorContext initial{rules, kelvor::kInitialMode, growth, host};
  for (kelvor::Individual& individual : population) {
    individual.tree = kelvor::GenerateInitialTree(random, initial);
    individual.identifier = nextIdentifier++;
    kelvor::DeclareIndividualAttributes(rules, individual);
  }
  const kelvor::OperatorContext breeding{rules, kelvor::kBreedingMode, growth, host};
  for (auto _ : state) {
    state.PauseTiming();
    double totalFitness = 0;
    for (kelvor::Individual& individual : population) {
      individual.fitness = 1.0 / (1.0 + kelvor::MeasureTree(individual.tree.get()).size);
      totalFitness += individual.fitness;
    }
    state.ResumeTiming();
    kelvor::SortPopulation(breeding, population, sorted);
    kelvor::BreedNewGeneration(random, breeding, kelvor::Parents{sorted, totalFitness}, population, nextIdentifier);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(population.size()));
}
BENCHMARK(BM_SortAndBreedGeneration)->Unit(benchmark::kMillisecond);

}  // namespace
