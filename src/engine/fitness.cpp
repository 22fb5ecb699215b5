#include "engine/fitness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/values.h"
#include "document/environment.h"
#include "language/compiled_program.h"
#include "language/function_table.h"

namespace kelvor {

namespace {
constexpr std::string_view kZero = "0";
}

double TestFitness(Simulation& simulation, Individual& individual) {
  const Environment& env = simulation.Env();
  const PreparedRun& prepared = simulation.Prepared();
  const FunctionTable& functions = simulation.Functions();
  AttributeStore& store = individual.attributes;
  // The runner borrows the base program's tree and the Individual's; nothing is copied.
  CompiledProgram& runner = simulation.Runner();
  runner.SetRpbTree(individual.tree.get());
  const int arguments = simulation.ArgumentCount();

  for (int n = 0; n < arguments; ++n) store.Declare(simulation.ArgumentType(n), kArgumentNames[n], 0);
  store.Declare(DataType::Number, "Target", 0);
  store.Declare(DataType::Number, "Raw", 0);

  double rawSum = 0;
  const auto& caseNumbers = simulation.CaseNumbers();
  const auto& resetNames = simulation.ResetNames();
  // The same names are written for every case: their places are looked up once, and
  // again only when the base program changed which entries are the newest.
  std::vector<AttributeStore::Place> resetPlaces(resetNames.size());
  std::array<AttributeStore::Place, 6> argumentPlaces{};
  AttributeStore::Place targetPlace;
  for (size_t c = 0; c < env.targetRows.size(); ++c) {
    const TargetRow& row = env.targetRows[c];
    for (size_t r = 0; r < resetNames.size(); ++r) store.SetKnownNumber(resetPlaces[r], resetNames[r], kZero, 0.0);
    for (int n = 0; n < arguments; ++n) {
      const auto a = static_cast<size_t>(n);
      store.SetKnownNumber(argumentPlaces[a], kArgumentNames[n], row.args[a], caseNumbers[c][a]);
    }
    runner.RunProgram(store, functions, env.maxEvaluations);
    simulation.evaluations += runner.EvaluationCount();
    store.SetKnownNumber(targetPlace, "Target", row.target, caseNumbers[c][6]);
    rawSum += prepared.rawFitnessCode->RunProgramNumber(store, functions, 0);
    simulation.evaluations += prepared.rawFitnessCode->EvaluationCount();
  }
  store.Set("Raw", FormatNumber(rawSum));
  const std::string standardized = prepared.standardizedFitnessCode->RunProgram(store, functions, 0);
  simulation.evaluations += prepared.standardizedFitnessCode->EvaluationCount();
  const double s = std::fabs(AtofValue(standardized));

  for (int n = 0; n < arguments; ++n) store.Remove(kArgumentNames[n]);
  store.Remove("Raw");
  store.Remove("Target");

  // A formula that yields no usable number ("nan", "inf") gives the lowest fitness
  // rather than a value that every comparison would treat as unordered.
  double fitness = std::isfinite(s) ? 1.0 / (s + 1.0) : 0.0;
  for (const auto& decl : simulation.AttributeDecls()) store.Set(decl.first, kZero);

  if (simulation.generationMode == kShrinkageMode) {
    const int d = MeasureTree(individual.tree.get(), simulation.Scratch()).depth;
    // Depth settings that leave no range (minimum above maximum) count as a range of one.
    const int range = std::max(1, env.maxDepth - env.minDepth + 1);
    fitness = fitness * 0.8 + (static_cast<double>(env.maxDepth - d + 1) / range) * 0.2;
  }
  return fitness;
}

}  // namespace kelvor
