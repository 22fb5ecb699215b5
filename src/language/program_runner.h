#pragma once
// The interpreter: runs a program tree against an attribute store and a function
// table. A runner holds everything a run changes (the store it works on, counters,
// nesting, the watch, compact code made for its trees), and only reads the trees, so
// threads that each have a runner of their own can run the same compiled trees at once.

#include <cstdint>
#include <string>

#include "core/program_node.h"
#include "language/compiled_program.h"
#include "language/evaluation_observer.h"
#include "language/numeric_code.h"
#include "language/statement_code.h"

namespace kelvor {

class AttributeStore;
class FunctionTable;
struct NumericValue;

// Asked at regular points of a long run, so that a program with an endless loop and no
// evaluation limit can still be stopped: true ends the run in progress at once, as a
// passed evaluation limit would.
class EvaluationWatch {
 public:
  virtual ~EvaluationWatch() = default;
  virtual bool StopNow() = 0;
};

class ProgramRunner {
 public:
  ProgramRunner() = default;
  // Runs tree, which is owned elsewhere and must outlive the runner's runs.
  explicit ProgramRunner(const ProgramNode* tree) : tree_(tree) {}
  explicit ProgramRunner(const CompiledProgram& program) : tree_(program.Tree()) {}
  ProgramRunner(const ProgramRunner&) = delete;
  ProgramRunner& operator=(const ProgramRunner&) = delete;

  // The tree RunProgram runs; owned elsewhere. It must not change while it is set: its
  // compact numeric code is made on first use (set it again after a change).
  void SetTree(const ProgramNode* tree) {
    tree_ = tree;
    treeCodeMade_ = false;
    statementCodeMade_ = false;
  }
  const ProgramNode* Tree() const { return tree_; }
  // The tree RPB() stands for during a run; owned elsewhere. It must not change while
  // it is set: its compact numeric code is made on first use (set it again after a
  // change).
  void SetRpbTree(const ProgramNode* tree) {
    rpbTree_ = tree;
    rpbCodeMade_ = false;
    statementCodeMade_ = false;
  }
  // Runs the tree against store and table; limit 0 means no evaluation limit.
  std::string RunProgram(AttributeStore& store, const FunctionTable& table, int32_t limit);
  // ToNumber(RunProgram(...)), counting the same evaluations, without building the
  // text when the tree's value is a number anyway.
  double RunProgramNumber(AttributeStore& store, const FunctionTable& table, int32_t limit);
  // The value of one node (counts against the evaluation limit).
  std::string Evaluate(const ProgramNode* node) { return Evaluate<false>(node); }
  // Evaluate calls of the current (or last) run.
  int64_t EvaluationCount() const { return evaluationCount_; }
  // Whether pure numeric and logic trees run as compact numeric code (the default)
  // or always through the tree interpreter; both give the same values and counts.
  void UseNumericCode(bool use) { useNumericCode_ = use; }
  // The compact code of the RPB() tree (a kValue code) and of the own tree for a use,
  // made on first use; null when the tree has none or compact code is switched off.
  const NumericCode* RpbCode(const FunctionTable* functions);
  // The RPB() tree's code if it has been made since the tree was set, else null.
  const NumericCode* MadeRpbCode() const { return rpbCodeMade_ && !rpbCode_.Empty() ? &rpbCode_ : nullptr; }
  const NumericCode* TreeCode(NumericCode::Use use, const FunctionTable* functions);
  // Nested evaluations of the run in progress.
  int32_t EvaluationNesting() const { return evaluationNesting_; }
  // While a watch is set it is asked once every kWatchInterval evaluations, counted
  // across runs, so that many short runs are watched as one long one is. nullptr
  // removes it.
  void SetWatch(EvaluationWatch* watch) {
    watch_ = watch;
    watchBudget_ = kWatchInterval;
  }
  // RunProgram that reports every step to observer: through the tree interpreter alone
  // (compact code has no steps to show), with the same values, texts and evaluation
  // counts. Its own entry, so that RunProgram holds no trace of observers.
  std::string RunObserved(AttributeStore& store, const FunctionTable& table, int32_t limit,
                          EvaluationObserver& observer);
  // Whether the watch ended the current (or last) run.
  bool Interrupted() const { return interrupted_; }
  static constexpr int64_t kWatchInterval = 4096;

  // User-function calls nested deeper than this yield "0" without running.
  static constexpr int32_t kMaxCallDepth = 50;
  // Nested evaluations (expression depth times call depth, and RPB() trees that call
  // themselves) deeper than this end the run as if the evaluation limit had passed,
  // so that no program can exhaust the native stack.
  static constexpr int32_t kMaxEvaluationNesting = 2500;
  // The longest text Push and Replace build; longer ones keep their front.
  static constexpr size_t kMaxValueLength = 1048576;
  // Replace's per-character overwrite cuts the text to this length.
  static constexpr size_t kMaxReplaceLength = 1024;


 private:
  const ProgramNode* tree_ = nullptr;
  const ProgramNode* rpbTree_ = nullptr;
  AttributeStore* store_ = nullptr;
  const FunctionTable* functions_ = nullptr;
  int32_t callDepth_ = 0;
  int64_t evaluationCount_ = 0;
  int32_t evaluationLimit_ = 0;
  // evaluationCount_ beyond this yields "TIMEOUTERROR": the limit, or no bound at all
  // for limit 0, or -1 once the nesting guard or the watch has ended the run.
  int64_t limitCeiling_ = INT64_MAX;
  // What Admit compares with: limitCeiling_, or the next watch point when that comes
  // first, so that the watch costs nothing between its points.
  int64_t countCeiling_ = INT64_MAX;
  int32_t evaluationNesting_ = 0;
  EvaluationWatch* watch_ = nullptr;
  EvaluationObserver* observer_ = nullptr;  // during RunObserved
  int64_t nextWatch_ = INT64_MAX;  // evaluationCount_ at which the watch is asked next
  int64_t watchBudget_ = kWatchInterval;  // evaluations left to the next point, between runs
  bool interrupted_ = false;

  // Compact numeric code of the RPB() tree and of the own tree, made on first use.
  bool useNumericCode_ = true;
  NumericCode rpbCode_;
  bool rpbCodeMade_ = false;
  NumericCode treeCode_;
  bool treeCodeMade_ = false;
  // What runs of the two codes change.
  NumericCode::Workspace rpbWork_;
  NumericCode::Workspace treeWork_;
  // The own tree as statement code, with the RPB() tree taken in, made on first use.
  StatementCode statementCode_;
  bool statementCodeMade_ = false;
  // Runs the own tree as statement code: true, with its value, when it ran within
  // the run's ceiling; false, having changed nothing, when the interpreter must run it.
  bool RunStatementCode(std::string& value);

  // Interpreter (evaluate.cpp, execute.cpp). Number and Truth give exactly
  // ToNumber(Evaluate(node)) and IsTrue(Evaluate(node)), counting the same
  // evaluations, without building the text where it is not needed.
  //
  // Each step is written once for both kinds of run: kObserved is true only for a run
  // with an observer (RunObserved), and every report is compiled into that instance
  // alone, so that runs without one pay nothing for them.
  class NestingScope;
  void BeginRun(AttributeStore& store, const FunctionTable& table, int32_t limit);
  void EndRun();
  // Counts one evaluation, of node; false once the run is past its limit.
  template <bool kObserved>
  bool Admit(const ProgramNode* node);
  // Admit past countCeiling_: asks the watch when its point has come; false when the
  // run has ended.
  bool PassWatchPoint();
  // Ends the run in progress as a passed evaluation limit would.
  void EndRunEarly() { limitCeiling_ = countCeiling_ = -1; }
  // Why the evaluation just counted was not made.
  EvaluationObserver::Cut CutReason() const;
  // Whether code may run now: it cannot pass the evaluation limit or the nesting bound.
  bool CodeFits(const NumericCode& code) const;
  template <bool kObserved>
  std::string Evaluate(const ProgramNode* node);
  template <bool kObserved>
  std::string EvaluateRpbTree();
  // write() changes name's newest entry; an observed run reports the change.
  template <bool kObserved, class Write>
  void Written(std::string_view name, Write&& write);
  // Set(target, Evaluate(node)), counting exactly as Evaluate does, without building a
  // text where the value is a number or another attribute's value.
  template <bool kObserved>
  void AssignValue(std::string_view target, const ProgramNode* node);
  template <bool kObserved>
  double Number(const ProgramNode* node);
  template <bool kObserved>
  bool Truth(const ProgramNode* node);
  // The work of one already counted node; next receives the chained statement to run
  // after it.
  template <bool kObserved>
  std::string Step(const ProgramNode* node, const ProgramNode*& next);
  // Runs the statements chained after a node, each counted.
  template <bool kObserved>
  void RunChain(const ProgramNode* next);
  template <bool kObserved>
  NumericValue Arithmetic(const ProgramNode* node);  // codes Add..Negate, MathFunction
  template <bool kObserved>
  int CompareResult(const ProgramNode* node);  // 1 true, 0 false, -1 unknown operator
  // Evaluate(node)'s text; a terminal's without a copy, valid until the store changes
  // (own holds any other).
  template <bool kObserved>
  const std::string& TerminalText(const ProgramNode* node, std::string& own);
  template <bool kObserved>
  bool LogicResult(const ProgramNode* node);  // Not, And, Or
  template <bool kObserved>
  std::string GetAtValue(const ProgramNode* node);
  // A user-function call: EnterCall runs it up to reading its value (its level is then
  // still there), LeaveCall removes its level. CallValue gives the value's text,
  // CallNumber ToNumber of it without writing the text.
  struct CallEntry {
    enum Outcome { kRan, kEmpty, kTooDeep } outcome;
    int level;
  };
  template <bool kObserved>
  CallEntry EnterCall(const ProgramNode* node, const ProgramNode*& next);
  void LeaveCall(int level);
  template <bool kObserved>
  std::string CallValue(const ProgramNode* node, const ProgramNode*& next);
  double CallNumber(const ProgramNode* node, const ProgramNode*& next);
  template <bool kObserved>
  void RunMap(const ProgramNode* node);
  template <bool kObserved>
  void RunPush(const ProgramNode* node);
  template <bool kObserved>
  std::string RunPop(const ProgramNode* node);
  template <bool kObserved>
  void RunReplace(const ProgramNode* node);
  template <bool kObserved>
  void RunDeclare(const ProgramNode* node);
};

}  // namespace kelvor
