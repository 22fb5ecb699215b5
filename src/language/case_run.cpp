#include "language/case_run.h"

#include <algorithm>

#include "core/node_codes.h"
#include "core/values.h"
#include "language/numeric_value.h"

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
// (then the cases must run one by one). fromStore tells whether some value was read
// from the store.
bool FillInputs(const NumericCode& code, const CaseColumns& columns, const CasePrefix& prefix,
                const AttributeStore& store, const std::string& resultName, const ResultColumn& results,
                std::vector<NumericCode::CaseInput>& inputs, bool& fromStore) {
  fromStore = false;
  inputs.assign(static_cast<size_t>(code.AttributeCount()), {});
  for (int k = 0; k < code.AttributeCount(); ++k) {
    const std::string& name = code.AttributeName(k);
    const NumericCode::CaseRead read = code.AttributeRead(k);
    const bool asNumber = read == NumericCode::CaseRead::kNumber;
    NumericCode::CaseInput& input = inputs[static_cast<size_t>(k)];
    // What the base program assigned before RPB() (never a name the cases set).
    const auto assigned = std::find_if(prefix.columns.begin(), prefix.columns.end(),
                                       [&name](const CasePrefix::Column& column) { return column.name == name; });
    if (assigned != prefix.columns.end()) {
      if (!asNumber && !assigned->boolean) return false;
      input.perCase = assigned->numbers.data();
      continue;
    }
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
      continue;
    }
    fromStore = true;
    if (asNumber) {
      input.constant = store.GetNumber(name);
    } else {
      const std::string& text = store.Get(name);
      if (read == NumericCode::CaseRead::kBooleanText && BoolCode(text) == -1) return false;
      input.constant = IsTrue(text) ? 1.0 : 0.0;
    }
  }
  return true;
}

// The statement "&R := RPB();" that ends base program, where every statement before
// it is an assignment; else null.
const ProgramNode* RpbStatement(const ProgramNode& program) {
  for (const ProgramNode* statement = &program; statement->GetCode() == NodeCode::Assign;) {
    const ProgramNode* source = statement->GetChild(1);
    const ProgramNode* next = statement->GetChild(2);
    if (source && source->GetCode() == NodeCode::RpbCall) return next ? nullptr : statement;
    if (!next) return nullptr;
    statement = next;
  }
  return nullptr;
}

// The attribute that statement assigns RPB() to, if it is not a name the cases or the
// caller write themselves; else null.
const std::string* ResultName(const ProgramNode& statement, const CaseColumns& columns) {
  const ProgramNode* target = statement.GetChild(0);
  if (!target || target->GetCode() != NodeCode::AttributeRef) return nullptr;
  const std::string& name = target->GetText();
  if (name == columns.afterName || Holds(columns.inputNames, name) || Holds(columns.reserved, name)) return nullptr;
  return &name;
}

bool IsZeroed(const CaseColumns& columns, const std::string& name) {
  return columns.zeroed && std::find(columns.zeroed->begin(), columns.zeroed->end(), name) != columns.zeroed->end();
}

// Whether the assignments from program up to rpb read only what each case sets (the
// case columns, names set to 0 before each case, names assigned before them in the
// case) through expressions without side effects, and write only names set to 0
// before each case that nothing else writes. Their values then depend on the case
// alone.
bool PrefixDependsOnTheCaseAlone(const ProgramNode& program, const ProgramNode& rpb, const CaseColumns& columns,
                                 const std::string& resultName) {
  std::vector<std::string_view> assigned;
  struct Open {
    const ProgramNode* node;
    int32_t depth;
  };
  std::vector<Open> open;
  for (const ProgramNode* statement = &program; statement != &rpb; statement = statement->GetChild(2)) {
    const ProgramNode* target = statement->GetChild(0);
    if (!target || target->GetCode() != NodeCode::AttributeRef) return false;
    const std::string& name = target->GetText();
    if (!IsZeroed(columns, name) || name == resultName || name == columns.afterName ||
        Holds(columns.inputNames, name) || Holds(columns.reserved, name))
      return false;
    // The statement runs one level deep, its value one deeper.
    open.clear();
    if (statement->GetChild(1)) open.push_back({statement->GetChild(1), 2});
    while (!open.empty()) {
      const Open at = open.back();
      open.pop_back();
      if (at.depth > ProgramRunner::kMaxEvaluationNesting) return false;
      const int32_t code = at.node->GetCode();
      if (code == NodeCode::AttributeRef) {
        const std::string& read = at.node->GetText();
        if (read == columns.afterName) return false;  // the previous case's target
        if (!Holds(assigned, read) && !Holds(columns.inputNames, read) && !IsZeroed(columns, read)) return false;
      } else if (!IsArithmeticCode(code) && code != NodeCode::Not && code != NodeCode::And &&
                 code != NodeCode::Or && code != NodeCode::Compare && !NodeCode::IsTerminal(code)) {
        return false;  // calls, RPB() and statements may read or write anything
      }
      for (int i = 0; i < ProgramNode::kSlots; ++i)
        if (const ProgramNode* child = at.node->GetChild(i)) open.push_back({child, at.depth + 1});
    }
    assigned.push_back(name);
  }
  return true;
}

// Runs the assignments before rpb for every case through the interpreter, on a copy of
// store set up as each case sets it up, and keeps what they leave. False where they
// cannot be worked out once for all Individuals.
bool MakePrefix(const ProgramNode& program, const ProgramNode& rpb, const CaseColumns& columns,
                const AttributeStore& store, const FunctionTable& functions, const std::string& resultName,
                CasePrefix& prefix) {
  prefix = {};
  if (&program == &rpb) return true;
  if (!PrefixDependsOnTheCaseAlone(program, rpb, columns, resultName)) return false;
  if (columns.inputTexts.size() != columns.inputNames.size()) return false;
  // The same statements without the RPB() one.
  ProgramNode::Ptr statements = program.Copy();
  ProgramNode* last = statements.get();
  for (const ProgramNode* at = &program; at->GetChild(2) != &rpb; at = at->GetChild(2)) last = last->GetChild(2);
  last->SetChild(2, nullptr);
  for (const ProgramNode* at = &program; at != &rpb; at = at->GetChild(2)) {
    const std::string& name = at->GetChild(0)->GetText();
    const bool known = std::any_of(prefix.columns.begin(), prefix.columns.end(),
                                   [&name](const CasePrefix::Column& column) { return column.name == name; });
    if (!known) {
      prefix.columns.emplace_back();
      prefix.columns.back().name = name;
      prefix.columns.back().boolean = true;
    }
  }

  AttributeStore work = store;
  ProgramRunner runner(statements.get());
  const std::string kZero = "0";
  for (size_t c = 0; c < columns.count; ++c) {
    // As the case loop sets up each case.
    if (columns.zeroed)
      for (const std::string& name : *columns.zeroed) work.SetKnownNumber(name, kZero, 0.0);
    for (size_t k = 0; k < columns.inputNames.size(); ++k)
      work.SetKnownNumber(columns.inputNames[k], columns.inputTexts[k][c], columns.inputs[k][c]);
    runner.RunProgram(work, functions, 0);
    prefix.evaluations += runner.EvaluationCount();
    prefix.mostInACase = std::max(prefix.mostInACase, runner.EvaluationCount());
    for (CasePrefix::Column& column : prefix.columns) {
      const AttributeStore::Entry* entry = work.Find(column.name);
      if (!entry) return false;
      const std::string& text = entry->Value();
      const double number = entry->Number();
      column.numbers.push_back(number);
      // Read as truths, the numbers must be the texts' truths.
      column.boolean = column.boolean && BoolCode(text) != -1 && number == (IsTrue(text) ? 1.0 : 0.0);
      if (c + 1 == columns.count) {
        column.lastText = text;
        column.lastNumber = number;
      }
    }
  }
  return true;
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
    const ProgramNode* rpb = RpbStatement(*program);
    scratch.resultName = rpb ? ResultName(*rpb, columns) : nullptr;
    scratch.prefixUsable =
        scratch.resultName && MakePrefix(*program, *rpb, columns, store, functions, *scratch.resultName, scratch.prefix);
    scratch.formulaBuild = 0;
  }
  if (!scratch.resultName || !scratch.prefixUsable) return false;
  const CasePrefix& prefix = scratch.prefix;
  const std::string& resultName = *scratch.resultName;
  if (!store.Find(resultName)) return false;

  const NumericCode* tree = base.RpbCode(&functions);
  const NumericCode* code = formula.TreeCode(NumericCode::Use::kNumber, &functions);
  if (!tree || !tree->CanRunCases() || !code || !code->CanRunCases()) return false;
  // Each case evaluates the assignments before, the Assign, the RPB() call and the
  // tree, nested as deep.
  if (limit != 0 && prefix.mostInACase + 2 + tree->NodeCount() > limit) return false;
  if (2 + tree->Depth() > ProgramRunner::kMaxEvaluationNesting) return false;
  if (code->Depth() > ProgramRunner::kMaxEvaluationNesting) return false;
  if (tree->CallNesting() > ProgramRunner::kMaxCallDepth || code->CallNesting() > ProgramRunner::kMaxCallDepth)
    return false;

  bool fromStore = false;
  if (!FillInputs(*tree, columns, prefix, store, resultName, {}, scratch.inputs, fromStore)) return false;
  scratch.resultNumbers.resize(cases);
  scratch.values.resize(cases);
  const int count = static_cast<int>(cases);
  // Of the root's values only the last case's is kept: the one the store is left with.
  NumericValue lastNumeric;
  const int64_t treeEvaluations = tree->RunCases(count, scratch.inputs.data(), scratch.resultNumbers.data(),
                                                 &lastNumeric, scratch.treeWork, true);
  // A truth is assigned as "TRUE" or "FALSE", which read back as 1 and 0.
  const ResultColumn results{scratch.resultNumbers.data(), tree->RootIsTruth()};
  if (scratch.formulaBuild != code->BuildNumber() || scratch.formulaResults != results.numbers ||
      scratch.formulaResultsBoolean != results.boolean) {
    scratch.formulaBuild = 0;
    if (!FillInputs(*code, columns, prefix, store, resultName, results, scratch.formulaInputs, fromStore))
      return false;
    if (!fromStore) {
      scratch.formulaBuild = code->BuildNumber();
      scratch.formulaResults = results.numbers;
      scratch.formulaResultsBoolean = results.boolean;
    }
  }
  const int64_t formulaEvaluations =
      code->RunCases(count, scratch.formulaInputs.data(), scratch.values.data(), nullptr, scratch.formulaWork);

  outcome.sum = 0;
  for (size_t c = 0; c < cases; ++c) outcome.sum += scratch.values[c];
  outcome.evaluations = static_cast<int64_t>(cases) * 2 + prefix.evaluations + treeEvaluations + formulaEvaluations;
  outcome.resultName = &resultName;
  outcome.prefix = &prefix;
  outcome.lastResult.isTruth = tree->RootIsTruth();
  if (outcome.lastResult.isTruth) {
    outcome.lastResult.truth = scratch.resultNumbers[cases - 1] != 0.0;
  } else {
    outcome.lastResult.numeric = lastNumeric;
  }
  return true;
}

}  // namespace kelvor
