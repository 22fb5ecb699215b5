#pragma once
// One fitness case of an Individual, as fitness testing runs it, with every step of
// its base program recorded: what `kelvor-cli trace` prints and the viewer's Trace
// shows. The cases before it run too (silently), since attributes that persist carry
// their values from one case to the next; the results are those of the fitness test.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/simulation.h"
#include "language/evaluation_observer.h"
#include "language/program_runner.h"

namespace kelvor {

struct FitnessCaseOutcome {
  double raw = 0;              // the raw fitness formula's number for the case
  int64_t evaluations = 0;     // Evaluate calls of the case's base program
  bool interrupted = false;    // the watch ended the base program
};

// Runs fitness cases 0..lastCase of tree in store as fitness testing does (the case's
// arguments, the attributes that do not persist set to 0, the base program under the
// evaluation limit with tree for RPB(), then Target and the raw formula), the observer
// and the watch on the last case's base program only. store holds the Individual's
// declarations as a new Individual has them (CopyDeclarations); it is left as the last
// case leaves it. prepared needs its environment, base program, raw formula and
// function table.
FitnessCaseOutcome RunFitnessCases(const PreparedRun& prepared, const ProgramNode* tree, AttributeStore& store,
                                   size_t lastCase, EvaluationObserver* observer = nullptr,
                                   EvaluationWatch* watch = nullptr);

// Runs every fitness case of tree in store as RunFitnessCases does, with the observer on
// every case's base program, and calls done after each case with its index (from 0), its
// outcome and the store as the case left it. Stops after the case the watch ended.
void RunEachFitnessCase(const PreparedRun& prepared, const ProgramNode* tree, AttributeStore& store,
                        EvaluationObserver* observer, EvaluationWatch* watch,
                        const std::function<void(size_t, const FitnessCaseOutcome&, const AttributeStore&)>& done);

// One step of a traced evaluation.
struct TraceStep {
  enum class Kind {
    kNode,       // an evaluation: node, depth, count, value
    kRefused,    // an evaluation not made: node, depth, count, cut (its value "TIMEOUTERROR")
    kAssign,     // name from before to after (declared false: nothing stored)
    kDeclare,    // name, type, level
    kIteration,  // node (the loop), iteration
    kCall,       // node (the call), level, parameters
    kSkipped,    // node (the call), skipped
    kReturn,     // node (the call), level, value
    kPush,       // name (the stack), value, before, after
    kPop,        // name (the stack), value (the top; empty when the stack was), before, after
  };
  Kind kind = Kind::kNode;
  const ProgramNode* node = nullptr;
  int64_t count = 0;   // evaluations made when the step came
  int32_t depth = 0;   // 1 for the base program's statements, one more per nesting
  std::string name;
  std::string value;
  std::string before;
  std::string after;
  bool declared = true;
  int level = 0;
  int64_t iteration = 0;
  DataType type = DataType::None;
  EvaluationObserver::Cut cut = EvaluationObserver::Cut::kLimit;
  EvaluationObserver::CallSkipped skipped = EvaluationObserver::CallSkipped::kTooDeep;
  std::vector<std::pair<std::string, std::string>> parameters;
  int snapshot = -1;  // the attributes at this step (Trace::snapshots), when kept
};

// One attribute entry as a step saw it.
struct TracedAttribute {
  std::string name;
  int level = 0;
  std::string value;
};

struct Trace {
  std::vector<TraceStep> steps;
  std::vector<std::vector<TracedAttribute>> snapshots;
  bool full = false;  // steps stopped being recorded at the limit
  FitnessCaseOutcome outcome;
};

// Records a run's steps. Texts longer than kMaxText are kept cut, with their length.
class TraceRecorder final : public EvaluationObserver {
 public:
  static constexpr size_t kMaxText = 1000;
  // keepSnapshots: the attributes of store at each step (shared between steps until
  // they change).
  TraceRecorder(Trace& trace, const AttributeStore& store, size_t maxSteps, bool keepSnapshots);

  void Enter(const ProgramNode& node, int64_t count) override;
  void Leave(std::string_view value) override;
  void Refused(const ProgramNode& node, int64_t count, Cut why) override;
  void Assigned(std::string_view name, bool declared, const std::string& before, const std::string& after) override;
  void Declared(std::string_view name, DataType type, int level) override;
  void Iteration(const ProgramNode& loop, int64_t number) override;
  void Called(const ProgramNode& call, int level,
              const std::vector<std::pair<std::string, std::string>>& parameters) override;
  void Skipped(const ProgramNode& call, CallSkipped why) override;
  void Returned(const ProgramNode& call, int level, const std::string& value) override;
  void Pushed(std::string_view stack, const std::string& value, const std::string& before,
              const std::string& after) override;
  void Popped(std::string_view stack, const std::string& top, const std::string& before,
              const std::string& after) override;

  bool Full() const { return trace_.full; }
  static std::string Clip(std::string_view text);

 private:
  // A new step at the current depth, or null once the trace is full.
  TraceStep* Add(TraceStep::Kind kind, bool storeChanged);

  Trace& trace_;
  const AttributeStore& store_;
  size_t maxSteps_;
  bool keepSnapshots_;
  std::vector<size_t> open_;  // the node steps entered and not left (SIZE_MAX when not recorded)
  int64_t count_ = 0;
  uint64_t storeVersion_ = 0;
  bool storeChanged_ = true;
};

// Ends the run once the recorder is full, where the run has no evaluation limit of
// its own to end it.
class TraceWatch final : public EvaluationWatch {
 public:
  explicit TraceWatch(const TraceRecorder& recorder) : recorder_(recorder) {}
  bool StopNow() override { return recorder_.Full(); }

 private:
  const TraceRecorder& recorder_;
};

// The trace of one fitness case of tree (0-based caseIndex, which must exist) with the
// observer's limit of maxSteps steps. store as for RunFitnessCases.
Trace TraceFitnessCase(const PreparedRun& prepared, const ProgramNode* tree, AttributeStore& store,
                       size_t caseIndex, size_t maxSteps, bool keepSnapshots);

// A node as a trace shows it: "&x" for an attribute, a string constant in quotes, the
// node's text otherwise (its code's name when it has none).
std::string TraceNodeLabel(const ProgramNode& node);
// A step as one line of text (without its count and depth), as the trace shows it;
// limit is the run's evaluation limit, which a cut names.
std::string TraceStepText(const TraceStep& step, int32_t limit);
// "limit", "nesting", "stopped".
const char* CutName(EvaluationObserver::Cut cut);

}  // namespace kelvor
