#include "language/case_run.h"

#include <algorithm>

#include "core/node_codes.h"
#include "core/values.h"

namespace kelvor {

namespace {

bool Holds(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The base program's results in every case, for the formula: their numbers, and
// whether those are their truths too.
struct ResultColumn {
  const double* numbers = nullptr;
  bool boolean = false;
};

// The values code reads in every case, name by name: the base program's tree reads
// them without results, the formula with them. False when a name's value would depend
// on an earlier case, or a truth or a text compared is not given by a Boolean column
// (then the cases must run one by one).
bool FillInputs(const NumericCode& code, const CaseColumns& columns, const AttributeStore& store,
                const std::string& resultName, const ResultColumn& results,
                std::vector<NumericCode::CaseInput>& inputs) {
  inputs.assign(static_cast<size_t>(code.AttributeCount()), {});
  for (int k = 0; k < code.AttributeCount(); ++k) {
    const std::string& name = code.AttributeName(k);
    const NumericCode::CaseRead read = code.AttributeRead(k);
    const bool asNumber = read == NumericCode::CaseRead::kNumber;
    NumericCode::CaseInput& input = inputs[static_cast<size_t>(k)];
    // The columns' names are the newest entries of their names in the store.
    if (name == columns.afterName) {
      if (!results.numbers) return false;  // the base program would read the previous case's value
      if (!asNumber && !columns.afterBoolean) return false;
      input.perCase = columns.after;
      continue;
    }
    const auto column = std::find(columns.inputNames.begin(), columns.inputNames.end(), name);
    if (column != columns.inputNames.end()) {
      const auto at = static_cast<size_t>(column - columns.inputNames.begin());
      if (!asNumber && !(at < columns.inputsBoolean.size() && columns.inputsBoolean[at])) return false;
      input.perCase = columns.inputs[at];
      continue;
    }
    const bool zeroed =
        columns.zeroed && std::find(columns.zeroed->begin(), columns.zeroed->end(), name) != columns.zeroed->end();
    if (name == resultName) {
      if (results.numbers) {
        if (!asNumber && !results.boolean) return false;
        input.perCase = results.numbers;
        continue;
      }
      if (!zeroed) return false;  // the base program would read the previous case's result
    }
    // Set to "0" before every case, or not written by the cases at all.
    if (zeroed) {
      input.constant = 0.0;
    } else if (asNumber) {
      input.constant = store.GetNumber(name);
    } else {
      const std::string& text = store.Get(name);
      if (read == NumericCode::CaseRead::kBooleanText && BoolCode(text) == -1) return false;
      input.constant = IsTrue(text) ? 1.0 : 0.0;
    }
  }
  return true;
}

// The attribute a base program that is just "&R := RPB();" assigns, if R is not a name
// the cases or the caller write themselves; else null.
const std::string* ResultName(const ProgramNode& program, const CaseColumns& columns) {
  if (program.GetCode() != NodeCode::Assign || program.GetChild(2)) return nullptr;
  const ProgramNode* target = program.GetChild(0);
  const ProgramNode* source = program.GetChild(1);
  if (!target || target->GetCode() != NodeCode::AttributeRef || !source || source->GetCode() != NodeCode::RpbCall)
    return nullptr;
  const std::string& name = target->GetText();
  if (name == columns.afterName || Holds(columns.inputNames, name) || Holds(columns.reserved, name)) return nullptr;
  return &name;
}

}  // namespace

bool RunCasesAtOnce(ProgramRunner& base, ProgramRunner& formula, const AttributeStore& store,
                    const FunctionTable& functions, int32_t limit, const CaseColumns& columns,
                    CaseRunScratch& scratch, CaseRunOutcome& outcome) {
  const size_t cases = columns.count;
  const ProgramNode* program = base.Tree();
  if (cases == 0 || !program) return false;
  // The base program's shape is the same for every Individual of a run: looked at once.
  if (scratch.base != program || scratch.columns != &columns) {
    scratch.base = program;
    scratch.columns = &columns;
    scratch.resultName = ResultName(*program, columns);
  }
  if (!scratch.resultName) return false;
  const std::string& resultName = *scratch.resultName;
  if (!store.Find(resultName)) return false;

  const NumericCode* tree = base.RpbCode(&functions);
  const NumericCode* code = formula.TreeCode(NumericCode::Use::kNumber, &functions);
  if (!tree || !tree->CanRunCases() || !code || !code->CanRunCases()) return false;
  // Each case evaluates the Assign, the RPB() call and the tree, nested as deep.
  if (limit != 0 && 2 + tree->NodeCount() > limit) return false;
  if (2 + tree->Depth() > ProgramRunner::kMaxEvaluationNesting) return false;
  if (code->Depth() > ProgramRunner::kMaxEvaluationNesting) return false;
  if (tree->CallNesting() > ProgramRunner::kMaxCallDepth || code->CallNesting() > ProgramRunner::kMaxCallDepth)
    return false;

  if (!FillInputs(*tree, columns, store, resultName, {}, scratch.inputs)) return false;
  scratch.results.resize(cases);
  scratch.resultNumbers.resize(cases);
  scratch.values.resize(cases);
  const int count = static_cast<int>(cases);
  const int64_t treeEvaluations = tree->RunCases(count, scratch.inputs.data(), scratch.resultNumbers.data(),
                                                 scratch.results.data(), scratch.treeWork);
  // A truth is assigned as "TRUE" or "FALSE", which read back as 1 and 0.
  const ResultColumn results{scratch.resultNumbers.data(), tree->RootIsTruth()};
  if (!FillInputs(*code, columns, store, resultName, results, scratch.inputs)) return false;
  const int64_t formulaEvaluations =
      code->RunCases(count, scratch.inputs.data(), scratch.values.data(), nullptr, scratch.formulaWork);

  outcome.sum = 0;
  for (size_t c = 0; c < cases; ++c) outcome.sum += scratch.values[c];
  outcome.evaluations = static_cast<int64_t>(cases) * 2 + treeEvaluations + formulaEvaluations;
  outcome.resultName = &resultName;
  outcome.lastResult.isTruth = tree->RootIsTruth();
  if (outcome.lastResult.isTruth) {
    outcome.lastResult.truth = scratch.resultNumbers[cases - 1] != 0.0;
  } else {
    outcome.lastResult.numeric = scratch.results[cases - 1];
  }
  return true;
}

}  // namespace kelvor
