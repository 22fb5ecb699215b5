#pragma once
// Many cases of a base program and a formula in one pass. Where the base program ends
// by assigning the value of RPB() to an attribute, and that tree and the formula run as
// compact numeric code, every case can run at once: each operation loops over the
// cases instead of the whole program being interpreted once per case. Assignments
// before it that read only what each case sets are worked out once per run, for every
// case, and read as columns. The result is what running the cases one by one gives:
// the same numbers, the same sum (added in case order), the same evaluation count.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/attribute_store.h"
#include "language/numeric_code.h"
#include "language/numeric_value.h"
#include "language/program_runner.h"

namespace kelvor {

// What each case sets before the programs run, as numbers: the caller's side of a
// case run. The arrays hold one number per case and outlive the run. A column whose
// texts are all Boolean texts (TRUE, FALSE, T, F, 1, 0, YES, NO, Y, N) is marked so:
// its numbers are then its truths too, and "=" may compare them as truths.
struct CaseColumns {
  size_t count = 0;
  // Set to 0 before each case, in this order.
  const std::vector<std::string>* zeroed = nullptr;
  // Then set, before the base program runs.
  std::vector<std::string_view> inputNames;
  std::vector<const double*> inputs;
  std::vector<const std::string*> inputTexts;  // the texts the numbers were read from
  std::vector<bool> inputsBoolean;
  // Set after the base program, before the formula.
  std::string_view afterName;
  const double* after = nullptr;
  bool afterBoolean = false;
  // Names the caller writes itself once the cases are done, which the base program's
  // result may therefore not be.
  std::vector<std::string_view> reserved;
};

// The assignments a base program makes before "&R := RPB();", worked out for every case
// by the interpreter: they read only names each case sets (the case columns, names set
// to 0 before each case, names they assigned before), so their values are the same for
// every Individual of a run.
struct CasePrefix {
  struct Column {
    std::string name;
    std::vector<double> numbers;  // in each case, as the name's number reads
    bool boolean = false;         // every case's text is a Boolean text
    std::string lastText;         // as the last case leaves it
    double lastNumber = 0.0;
  };
  std::vector<Column> columns;  // in the order of their first assignment
  int64_t evaluations = 0;      // of all cases together
  int64_t mostInACase = 0;      // the most evaluations one case makes
};

// Buffers kept from one run to the next, so that runs allocate nothing once grown.
// Like a runner's tree, a base program's tree must not change while runs use it.
struct CaseRunScratch {
  std::vector<double> resultNumbers;
  std::vector<double> values;
  std::vector<NumericCode::CaseInput> inputs;
  NumericCode::Workspace treeWork;
  NumericCode::Workspace formulaWork;
  // What the last run found of its base program's shape: the name it assigns RPB() to,
  // or null when the cases cannot run at once.
  const ProgramNode* base = nullptr;
  const CaseColumns* columns = nullptr;
  const std::string* resultName = nullptr;
  // The assignments before RPB()'s, if any; prefixUsable is false when they read or
  // write something that can differ from case to case or Individual to Individual.
  CasePrefix prefix;
  bool prefixUsable = false;
  // The formula's inputs, kept while its code and the results it reads stay the same
  // and none of them was read from the store.
  std::vector<NumericCode::CaseInput> formulaInputs;
  uint64_t formulaBuild = 0;  // 0: not kept
  const double* formulaResults = nullptr;
  bool formulaResultsBoolean = false;
};

// What a case run gives. The store is left to the caller: as the last case leaves it,
// it holds the columns' last values and, under resultName, lastResult.
struct CaseRunOutcome {
  double sum = 0;  // the formula's numbers, added in case order
  int64_t evaluations = 0;
  const std::string* resultName = nullptr;  // the base program's, valid while its tree is
  NumericCode::Result lastResult;  // the value the last case assigned to it
  // The assignments before RPB()'s: the values the last case leaves, written to the
  // store before the result (valid while the scratch is).
  const CasePrefix* prefix = nullptr;
};

// Runs every case of base (whose RPB() tree is set) and then formula, read as a
// number, in one pass, with functions and with limit as each base run's evaluation
// limit. False, having
// changed nothing, when that cannot give what the case-by-case run gives: another
// shape of base program, code that is not compact, a limit or nesting bound a case
// could reach, or a name whose value would depend on an earlier case.
bool RunCasesAtOnce(ProgramRunner& base, ProgramRunner& formula, const AttributeStore& store,
                    const FunctionTable& functions, int32_t limit, const CaseColumns& columns,
                    CaseRunScratch& scratch, CaseRunOutcome& outcome);

}  // namespace kelvor
