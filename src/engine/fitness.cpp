#include "engine/fitness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "core/values.h"
#include "document/environment.h"
#include "language/case_run.h"
#include "language/function_table.h"
#include "language/numeric_value.h"

namespace kelvor {

namespace {
constexpr std::string_view kZero = "0";
// Lent to stores by the case loop, so it must outlive every test.
const std::string kZeroText(kZero);

// All cases in one pass where the language layer can promise what running them one
// by one gives, leaving the store as the last case leaves it. False, having changed
// nothing, where it cannot.
bool TestCasesAtOnce(FitnessContext& context, AttributeStore& store, double& rawSum) {
  const RunRules& rules = context.rules;
  const Environment& env = rules.Env();
  const CaseColumns& columns = context.columns;
  if (!context.caseBatches || columns.count != rules.Cases().Count()) return false;
  CaseRunOutcome outcome;
  if (!RunCasesAtOnce(context.runner, context.raw, store, rules.Functions(), env.maxEvaluations, columns,
                      context.scratch.cases, outcome))
    return false;
  rawSum += outcome.sum;
  context.evaluations += outcome.evaluations;

  // The store as the last case leaves it, written in that case's order. The same names
  // every time: their places stay valid while the store keeps its entries.
  const FitnessCases& cases = rules.Cases();
  const size_t last = columns.count - 1;
  const auto& resetNames = rules.ResetNames();
  const auto& prefixColumns = outcome.prefix->columns;
  std::vector<AttributeStore::Place>& places = context.scratch.lastCasePlaces;
  places.resize(resetNames.size() + static_cast<size_t>(cases.ArgumentCount()) + prefixColumns.size() + 2);
  AttributeStore::Place* place = places.data();
  for (const std::string& name : resetNames) store.SetKnownNumber(*place++, name, kZero, 0.0);
  for (int n = 0; n < cases.ArgumentCount(); ++n)
    store.SetKnownNumber(*place++, kArgumentNames[static_cast<size_t>(n)], cases.ArgumentText(last, n),
                         cases.ArgumentNumber(last, n));
  for (const CasePrefix::Column& column : prefixColumns)
    store.SetKnownNumber(*place++, column.name, column.lastText, column.lastNumber);
  if (outcome.lastResult.isTruth) {
    store.Set(*place++, *outcome.resultName, outcome.lastResult.truth ? kTrueText : kFalseText);
  } else {
    store.SetNumeric(*place++, *outcome.resultName, outcome.lastResult.numeric);
  }
  store.SetKnownNumber(*place, kTargetName, cases.TargetText(last), cases.TargetNumber(last));
  ++context.scratch.individualsAtOnce;
  return true;
}

// Whether the store holds the run's declarations in their order, at level 0, and
// nothing else; with empty values too when emptyValues.
bool OnlyDeclarations(const RunRules& rules, const AttributeStore& store, bool emptyValues) {
  const auto& decls = rules.AttributeDecls();
  const auto& entries = store.Entries();
  if (entries.size() != decls.size()) return false;
  for (size_t k = 0; k < decls.size(); ++k) {
    const AttributeStore::Entry& entry = entries[k];
    if (entry.name != decls[k].first || entry.type != decls[k].second || entry.level != 0) return false;
    if (emptyValues && !entry.Value().empty()) return false;
  }
  return true;
}
}  // namespace

bool RepeatKnownTest(const RunRules& rules, Individual& individual, bool shrinking, double& fitness, TreeShape* shape,
                     int64_t& evaluations) {
  const Individual::TestRecord& record = individual.tested;
  if (!record.repeatable || record.shrinking != shrinking || !individual.tree || individual.shape.size == 0 ||
      !OnlyDeclarations(rules, individual.attributes, true))
    return false;
  fitness = individual.fitness;
  if (shape) *shape = individual.shape;
  evaluations = record.evaluations;
  // The test would have left every declaration at "0" and nothing else.
  for (const auto& decl : rules.AttributeDecls()) individual.attributes.Set(decl.first, kZero);
  return true;
}

FitnessContext::FitnessContext(const RunRules& runRules, const std::atomic<bool>& stopRequested)
    : rules(runRules), stop(stopRequested) {
  const PreparedRun& prepared = rules.Prepared();
  if (prepared.baseProgramCode) runner.SetTree(prepared.baseProgramCode->Tree());
  if (prepared.rawFitnessCode) raw.SetTree(prepared.rawFitnessCode->Tree());
  if (prepared.standardizedFitnessCode) standardized.SetTree(prepared.standardizedFitnessCode->Tree());
  // One-pass runs read the case values where the run's table holds them.
  const FitnessCases& cases = rules.Cases();
  columns.count = cases.Count();
  columns.zeroed = &rules.ResetNames();
  // A column of Boolean texts may also be read as truths.
  auto boolean = [&cases](auto text) {
    for (size_t c = 0; c < cases.Count(); ++c)
      if (BoolCode(text(c)) == -1) return false;
    return true;
  };
  for (int n = 0; n < cases.ArgumentCount(); ++n) {
    columns.inputNames.emplace_back(kArgumentNames[static_cast<size_t>(n)]);
    columns.inputs.push_back(cases.ArgumentColumn(n).data());
    columns.inputTexts.push_back(cases.ArgumentTextColumn(n).data());
    columns.inputsBoolean.push_back(boolean([&cases, n](size_t c) { return cases.ArgumentText(c, n); }));
  }
  columns.afterName = kTargetName;
  columns.after = cases.TargetColumn().data();
  columns.afterBoolean = boolean([&cases](size_t c) { return cases.TargetText(c); });
  // The base program's result may not be a name the test writes itself.
  columns.reserved.emplace_back("Raw");
  for (const char* name : kArgumentNames) columns.reserved.emplace_back(name);
}

void FitnessContext::SetWatch(EvaluationWatch* watch) {
  runner.SetWatch(watch);
  raw.SetWatch(watch);
  standardized.SetWatch(watch);
}

namespace {
// The case attributes, declared after the run's declarations, as every test needs them.
void DeclareCaseAttributes(const FitnessCases& cases, AttributeStore& store) {
  for (int n = 0; n < cases.ArgumentCount(); ++n)
    store.Declare(cases.ArgumentType(n), kArgumentNames[static_cast<size_t>(n)], 0);
  store.Declare(DataType::Number, kTargetName, 0);
  store.Declare(DataType::Number, "Raw", 0);
}

void RemoveCaseAttributes(const FitnessCases& cases, AttributeStore& store) {
  for (int n = 0; n < cases.ArgumentCount(); ++n) store.Remove(kArgumentNames[static_cast<size_t>(n)]);
  store.Remove("Raw");
  store.Remove(kTargetName);
}

// Whether store holds the run's declarations and then the case attributes, all at
// level 0, and nothing else: what a test begins with.
bool HoldsTestDeclarations(const RunRules& rules, const AttributeStore& store) {
  const auto& decls = rules.AttributeDecls();
  const FitnessCases& cases = rules.Cases();
  const auto& entries = store.Entries();
  const size_t arguments = static_cast<size_t>(cases.ArgumentCount());
  if (entries.size() != decls.size() + arguments + 2) return false;
  auto is = [&entries](size_t k, std::string_view name, DataType type) {
    return entries[k].name == name && entries[k].type == type && entries[k].level == 0;
  };
  for (size_t k = 0; k < decls.size(); ++k)
    if (!is(k, decls[k].first, decls[k].second)) return false;
  const size_t first = decls.size();
  for (size_t n = 0; n < arguments; ++n)
    if (!is(first + n, kArgumentNames[n], cases.ArgumentType(static_cast<int>(n)))) return false;
  return is(first + arguments, kTargetName, DataType::Number) && is(first + arguments + 1, "Raw", DataType::Number);
}

// The context's own store as a fresh Individual's store would be once its test has
// declared the case attributes: declared again only when a test changed which entries
// it holds, else just emptied.
AttributeStore& ReadyTestStore(FitnessContext& context) {
  AttributeStore& store = context.testStore;
  if (context.testStoreVersion == 0) {
    store.Clear();
    for (const auto& decl : context.rules.AttributeDecls()) store.Declare(decl.second, decl.first, 0);
    DeclareCaseAttributes(context.rules.Cases(), store);
  } else {
    store.ClearValues();
  }
  context.testStoreVersion = store.Version();
  return store;
}

// Runs every case and both formulas on store, which holds the case attributes; gives
// the standardized formula's value read as a number.
double RunTest(FitnessContext& context, AttributeStore& store) {
  const RunRules& rules = context.rules;
  const Environment& env = rules.Env();
  const FunctionTable& functions = rules.Functions();
  ProgramRunner& runner = context.runner;
  const FitnessCases& cases = rules.Cases();
  const int arguments = cases.ArgumentCount();

  double rawSum = 0;
  const auto& resetNames = rules.ResetNames();
  // The same names are written for every case: their places are looked up once, and
  // again only when the store's entries changed (a new store, or a base program that
  // declared or removed some).
  std::vector<AttributeStore::Place>& resetPlaces = context.scratch.resetPlaces;
  resetPlaces.resize(resetNames.size());
  auto& argumentPlaces = context.scratch.argumentPlaces;
  AttributeStore::Place& targetPlace = context.scratch.targetPlace;
  const bool atOnce = TestCasesAtOnce(context, store, rawSum);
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
  for (size_t c = 0; !atOnce && c < cases.Count() && !context.stop; ++c) {
    for (size_t r = 0; r < resetNames.size(); ++r)
      store.LendKnownNumber(resetPlaces[r], resetNames[r], kZeroText, 0.0);
    for (int n = 0; n < arguments; ++n) {
      const auto a = static_cast<size_t>(n);
      store.LendKnownNumber(argumentPlaces[a], kArgumentNames[a], cases.ArgumentText(c, n), cases.ArgumentNumber(c, n));
    }
    runner.RunProgram(store, functions, env.maxEvaluations);
    context.evaluations += runner.EvaluationCount();
    store.LendKnownNumber(targetPlace, kTargetName, cases.TargetText(c), cases.TargetNumber(c));
    rawSum += context.raw.RunProgramNumber(store, functions, 0);
    context.evaluations += context.raw.EvaluationCount();
  }
  lent.Keep();
  // Its text written when read, its number known: ToNumber of that text.
  store.SetNumeric(context.scratch.rawPlace, "Raw", NumericValue::Real(rawSum));
  const std::string standardized = context.standardized.RunProgram(store, functions, 0);
  context.evaluations += context.standardized.EvaluationCount();
  return std::fabs(AtofValue(standardized));
}
}  // namespace

double TestFitness(FitnessContext& context, Individual& individual, bool shrinking, TreeShape* shape) {
  const RunRules& rules = context.rules;
  const Environment& env = rules.Env();
  AttributeStore& store = individual.attributes;
  // The runner reads the base program's tree and the Individual's; nothing is copied.
  ProgramRunner& runner = context.runner;
  runner.SetRpbTree(individual.tree.get());
  const FitnessCases& cases = rules.Cases();
  // Given the tree and the mode, the test reads nothing but the store it begins from.
  const bool freshStore = OnlyDeclarations(rules, store, true);
  const int64_t evaluationsBefore = context.evaluations;

  double s;
  bool leavesOnlyDeclarations;
  if (freshStore && context.useTestStore) {
    // Such a store is the same for every Individual: the test runs in the context's,
    // which is declared once, and the Individual's is left as the test would leave it.
    AttributeStore& testStore = ReadyTestStore(context);
    s = RunTest(context, testStore);
    if (testStore.Version() == context.testStoreVersion || HoldsTestDeclarations(rules, testStore)) {
      context.testStoreVersion = testStore.Version();
      leavesOnlyDeclarations = true;
    } else {
      // The programs declared or removed entries: the Individual keeps what they left.
      store = testStore;
      RemoveCaseAttributes(cases, store);
      context.testStoreVersion = 0;
      leavesOnlyDeclarations = false;
    }
  } else {
    DeclareCaseAttributes(cases, store);
    s = RunTest(context, store);
    RemoveCaseAttributes(cases, store);
    leavesOnlyDeclarations = false;
  }

  // A formula that yields no usable number ("nan", "inf") gives the lowest fitness
  // rather than a value that every comparison would treat as unordered.
  double fitness = std::isfinite(s) ? 1.0 / (s + 1.0) : 0.0;
  for (const auto& decl : rules.AttributeDecls()) store.Set(decl.first, kZero);
  if (!leavesOnlyDeclarations) leavesOnlyDeclarations = OnlyDeclarations(rules, store, false);

  TreeShape measured;
  const NumericCode* code = runner.MadeRpbCode();
  if (code && code->ShapeIsTree()) {
    measured.depth = code->Depth();
    measured.size = static_cast<int>(code->NodeCount());
  } else if (shape || shrinking) {
    measured = MeasureTree(individual.tree.get());
  }
  if (shape) *shape = measured;
  // A copy begins from the declarations of the store this test leaves (see breeding).
  individual.tested = {freshStore && !context.stop && leavesOnlyDeclarations, shrinking,
                       context.evaluations - evaluationsBefore};

  if (shrinking) {
    const int d = measured.depth;
    // Depth settings that leave no range (minimum above maximum) count as a range of one.
    const int range = std::max(1, env.maxDepth - env.minDepth + 1);
    fitness = fitness * 0.8 + (static_cast<double>(env.maxDepth - d + 1) / range) * 0.2;
  }
  return fitness;
}

}  // namespace kelvor
