#include "engine/fitness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "core/node_codes.h"
#include "core/values.h"
#include "document/environment.h"
#include "language/function_table.h"

namespace kelvor {

namespace {
constexpr std::string_view kZero = "0";
// Lent to stores by the case loop, so it must outlive every test.
const std::string kZeroText(kZero);

// The numbers a code reads in every case of a one-pass run, name by name; false when a
// name's value would depend on an earlier case (then the cases run one by one).
class CaseValues {
 public:
  CaseValues(const Simulation& simulation, FitnessScratch& scratch, const AttributeStore& store,
             const std::string& resultName, const std::vector<double>* resultNumbers)
      : simulation_(simulation),
        scratch_(scratch),
        store_(store),
        resultName_(resultName),
        resultNumbers_(resultNumbers) {}

  bool Fill(const NumericCode& code, std::vector<NumericCode::CaseInput>& inputs) const {
    FitnessScratch& scratch = scratch_;
    inputs.assign(static_cast<size_t>(code.AttributeCount()), {});
    for (int k = 0; k < code.AttributeCount(); ++k) {
      const std::string& name = code.AttributeName(k);
      NumericCode::CaseInput& input = inputs[static_cast<size_t>(k)];
      // Fitness testing declared these last, so they are the newest of their names.
      if (name == "Target") {
        if (!resultNumbers_) return false;  // the base program would read the last case's target
        input.perCase = scratch.targets.data();
        continue;
      }
      const int argument = ArgumentIndex(name);
      if (argument >= 0) {
        input.perCase = scratch.arguments[argument].data();
        continue;
      }
      const bool reset = std::find(simulation_.ResetNames().begin(), simulation_.ResetNames().end(), name) !=
                         simulation_.ResetNames().end();
      if (name == resultName_) {
        if (resultNumbers_) {
          input.perCase = resultNumbers_->data();
          continue;
        }
        if (!reset) return false;  // the base program would read the last case's result
      }
      // Set to "0" before every case, or not written by the cases at all.
      input.constant = reset ? 0.0 : store_.GetNumber(name);
    }
    return true;
  }

 private:
  int ArgumentIndex(const std::string& name) const {
    for (int n = 0; n < simulation_.ArgumentCount(); ++n)
      if (name == kArgumentNames[n]) return n;
    return -1;
  }

  const Simulation& simulation_;
  FitnessScratch& scratch_;
  const AttributeStore& store_;
  const std::string& resultName_;
  const std::vector<double>* resultNumbers_;
};

// The cases of a base program that is just "&R := RPB();", with an evolved tree and a
// raw fitness formula that run as compact code, all in one pass. It gives what running
// the cases one by one gives: the same numbers, the same raw sum (added in case order),
// the same evaluation count, and the store as the last case leaves it. Returns false,
// having changed nothing, where that cannot be promised.
bool TestCasesAtOnce(const Simulation& simulation, FitnessContext& context, AttributeStore& store, double& rawSum) {
  const Environment& env = simulation.Env();
  const PreparedRun& prepared = simulation.Prepared();
  const size_t cases = env.targetRows.size();
  if (!simulation.caseBatches || cases == 0 || !prepared.baseProgramCode) return false;
  const ProgramNode* base = prepared.baseProgramCode->Tree();
  if (!base || base->GetCode() != NodeCode::Assign || base->GetChild(2)) return false;
  const ProgramNode* target = base->GetChild(0);
  const ProgramNode* source = base->GetChild(1);
  if (!target || target->GetCode() != NodeCode::AttributeRef || !source || source->GetCode() != NodeCode::RpbCall)
    return false;
  const std::string& resultName = target->GetText();
  if (resultName == "Target" || resultName == "Raw" || resultName.starts_with("Argument") ||
      !store.Find(resultName))
    return false;

  NumericCode* tree = context.runner.RpbCode();
  NumericCode* raw = context.raw.TreeCode(NumericCode::Use::kNumber);
  if (!tree || tree->RootIsTruth() || !tree->CanRunCases() || !raw || !raw->CanRunCases()) return false;
  // Each case evaluates the Assign, the RPB() call and the tree, nested as deep.
  const int32_t limit = env.maxEvaluations;
  if (limit != 0 && 2 + tree->NodeCount() > limit) return false;
  if (2 + tree->Depth() > ProgramRunner::kMaxEvaluationNesting) return false;
  if (raw->Depth() > ProgramRunner::kMaxEvaluationNesting) return false;

  FitnessScratch& scratch = context.scratch;
  const auto& caseNumbers = simulation.CaseNumbers();
  const int arguments = simulation.ArgumentCount();
  if (!CaseValues(simulation, scratch, store, resultName, nullptr).Fill(*tree, scratch.inputs)) return false;
  scratch.results.resize(cases);
  scratch.resultNumbers.resize(cases);
  scratch.raws.resize(cases);
  const int count = static_cast<int>(cases);
  tree->RunCases(count, scratch.inputs.data(), scratch.resultNumbers.data(), scratch.results.data());
  if (!CaseValues(simulation, scratch, store, resultName, &scratch.resultNumbers).Fill(*raw, scratch.inputs))
    return false;
  raw->RunCases(count, scratch.inputs.data(), scratch.raws.data(), nullptr);
  for (size_t c = 0; c < cases; ++c) rawSum += scratch.raws[c];
  context.evaluations += static_cast<int64_t>(cases) * (2 + tree->NodeCount() + raw->NodeCount());

  // The store as the last case leaves it, written in that case's order.
  const size_t last = cases - 1;
  const TargetRow& row = env.targetRows[last];
  for (const std::string& name : simulation.ResetNames()) store.SetKnownNumber(name, kZero, 0.0);
  for (int n = 0; n < arguments; ++n)
    store.SetKnownNumber(kArgumentNames[n], row.args[static_cast<size_t>(n)], caseNumbers[last][static_cast<size_t>(n)]);
  store.SetNumeric(resultName, scratch.results[last]);
  store.SetKnownNumber("Target", row.target, caseNumbers[last][6]);
  ++scratch.individualsAtOnce;
  return true;
}
}  // namespace

FitnessContext::FitnessContext(const Simulation& simulation) {
  const PreparedRun& prepared = simulation.Prepared();
  if (prepared.baseProgramCode) runner.SetTree(prepared.baseProgramCode->Tree());
  if (prepared.rawFitnessCode) raw.SetTree(prepared.rawFitnessCode->Tree());
  if (prepared.standardizedFitnessCode) standardized.SetTree(prepared.standardizedFitnessCode->Tree());
  // The case values by column, as one-pass runs read them; they are fixed for the run.
  for (const auto& numbers : simulation.CaseNumbers()) {
    for (size_t n = 0; n < 6; ++n) scratch.arguments[n].push_back(numbers[n]);
    scratch.targets.push_back(numbers[6]);
  }
}

void FitnessContext::SetWatch(EvaluationWatch* watch) {
  runner.SetWatch(watch);
  raw.SetWatch(watch);
  standardized.SetWatch(watch);
}

double TestFitness(Simulation& simulation, Individual& individual, TreeShape* shape) {
  FitnessContext& context = simulation.MainFitnessContext();
  const int64_t before = context.evaluations;
  const double fitness =
      TestFitness(simulation, context, individual, simulation.generationMode == kShrinkageMode, shape);
  simulation.evaluations += context.evaluations - before;
  return fitness;
}

double TestFitness(const Simulation& simulation, FitnessContext& context, Individual& individual, bool shrinking,
                   TreeShape* shape) {
  const Environment& env = simulation.Env();
  const FunctionTable& functions = simulation.Functions();
  AttributeStore& store = individual.attributes;
  // The runner reads the base program's tree and the Individual's; nothing is copied.
  ProgramRunner& runner = context.runner;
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
  std::vector<AttributeStore::Place>& resetPlaces = context.scratch.resetPlaces;
  resetPlaces.assign(resetNames.size(), {});
  std::array<AttributeStore::Place, 6> argumentPlaces{};
  AttributeStore::Place targetPlace;
  const bool atOnce = TestCasesAtOnce(simulation, context, store, rawSum);
  // The case texts are lent to the store rather than copied into it for every case; it
  // keeps copies of those still in use once the cases are done, or forgets them when a
  // case fails.
  struct LentCaseTexts {
    AttributeStore& store;
    bool kept = false;
    void Keep() {
      store.KeepLentValues();
      kept = true;
    }
    ~LentCaseTexts() {
      if (!kept) store.ForgetLentValues();
    }
  } lent{store};
  // A stop request seen inside a case (the interpreter's watch) ends the test; its
  // result is not used.
  for (size_t c = 0; !atOnce && c < env.targetRows.size() && !simulation.stopRequested; ++c) {
    const TargetRow& row = env.targetRows[c];
    for (size_t r = 0; r < resetNames.size(); ++r)
      store.LendKnownNumber(resetPlaces[r], resetNames[r], kZeroText, 0.0);
    for (int n = 0; n < arguments; ++n) {
      const auto a = static_cast<size_t>(n);
      store.LendKnownNumber(argumentPlaces[a], kArgumentNames[n], row.args[a], caseNumbers[c][a]);
    }
    runner.RunProgram(store, functions, env.maxEvaluations);
    context.evaluations += runner.EvaluationCount();
    store.LendKnownNumber(targetPlace, "Target", row.target, caseNumbers[c][6]);
    rawSum += context.raw.RunProgramNumber(store, functions, 0);
    context.evaluations += context.raw.EvaluationCount();
  }
  lent.Keep();
  store.Set("Raw", FormatNumber(rawSum));
  const std::string standardized = context.standardized.RunProgram(store, functions, 0);
  context.evaluations += context.standardized.EvaluationCount();
  const double s = std::fabs(AtofValue(standardized));

  for (int n = 0; n < arguments; ++n) store.Remove(kArgumentNames[n]);
  store.Remove("Raw");
  store.Remove("Target");

  // A formula that yields no usable number ("nan", "inf") gives the lowest fitness
  // rather than a value that every comparison would treat as unordered.
  double fitness = std::isfinite(s) ? 1.0 / (s + 1.0) : 0.0;
  for (const auto& decl : simulation.AttributeDecls()) store.Set(decl.first, kZero);

  TreeShape measured;
  const NumericCode* code = runner.MadeRpbCode();
  if (code && code->ShapeIsTree()) {
    measured.depth = code->Depth();
    measured.size = static_cast<int>(code->NodeCount());
  } else if (shape || shrinking) {
    measured = MeasureTree(individual.tree.get());
  }
  if (shape) *shape = measured;

  if (shrinking) {
    const int d = measured.depth;
    // Depth settings that leave no range (minimum above maximum) count as a range of one.
    const int range = std::max(1, env.maxDepth - env.minDepth + 1);
    fitness = fitness * 0.8 + (static_cast<double>(env.maxDepth - d + 1) / range) * 0.2;
  }
  return fitness;
}

}  // namespace kelvor
