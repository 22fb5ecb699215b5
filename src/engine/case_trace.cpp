/*
 * Runs an Individual's fitness cases the way fitness testing does and records the steps of one
 * case's base program. RunCases is the shared loop: it declares the argument, Target and Raw
 * attributes, then for each case resets the attributes that do not persist, sets the arguments,
 * runs the base program, sets Target, runs the raw fitness formula and hands the outcome to a done
 * callback that can end the loop. RunFitnessCases keeps only the last case's outcome, while
 * RunEachFitnessCase reports every case. TraceRecorder, the observer, turns each callback into a
 * TraceStep through Add, which enforces the step limit and shares attribute snapshots between
 * steps until the store changes. TraceStepText and TraceNodeLabel render recorded steps as text.
 */
#include "engine/case_trace.h"

#include <algorithm>
#include <cstdint>

#include "document/environment.h"
#include "engine/fitness.h"
#include "language/function_table.h"

namespace kelvor {

namespace {

// The cases first..last of fitness testing; observe says which cases' base programs the
// observer and the watch see.
template <class Observe, class Done>
void RunCases(const PreparedRun& prepared, const ProgramNode* tree, AttributeStore& store, size_t lastCase,
              EvaluationObserver* observer, EvaluationWatch* watch, const Observe& observe, const Done& done) {
  // Any missing part ends the run before anything is declared or run, so RunFitnessCases then
  // returns a default outcome: raw 0, no evaluations, not interrupted.
  if (!prepared.environment || !prepared.baseProgramCode || !prepared.rawFitnessCode || !prepared.functionTable)
    return;
  const Environment& env = *prepared.environment;
  // A lastCase past the last row also runs nothing and leaves store untouched.
  if (lastCase >= env.targetRows.size()) return;
  const FunctionTable& functions = *prepared.functionTable;
  // Declared as TestFitness declares them: the arguments with the first row's types.
  const int arguments = std::clamp(env.argumentCount, 1, kMaxArguments);
  for (int n = 0; n < arguments; ++n)
    store.Declare(env.targetRows.front().argTypes[static_cast<size_t>(n)], kArgumentNames[n], 0);
  store.Declare(DataType::Number, "Target", 0);
  store.Declare(DataType::Number, "Raw", 0);

  // Only the base program is given tree for RPB(); the raw formula runs without it.
  ProgramRunner base(*prepared.baseProgramCode);
  ProgramRunner raw(*prepared.rawFitnessCode);
  base.SetRpbTree(tree);
  for (size_t c = 0; c <= lastCase; ++c) {
    const TargetRow& row = env.targetRows[c];
    // Persistent attributes skip this reset and keep what the previous case left, which is why
    // every earlier case must run before the one wanted.
    for (const AttributeDecl& attribute : env.attributes)
      if (!attribute.persistent) store.Set(attribute.name, "0");
    for (int n = 0; n < arguments; ++n) store.Set(kArgumentNames[n], row.args[static_cast<size_t>(n)]);
    // The watch is only attached to observed cases, so unobserved cases can only be ended by the
    // evaluation limit.
    const bool observed = observe(c);
    base.SetWatch(observed ? watch : nullptr);
    if (observed && observer) {
      base.RunObserved(store, functions, env.maxEvaluations, *observer);
    } else {
      base.RunProgram(store, functions, env.maxEvaluations);
    }
    // Target is only set after the base program has run, so the raw formula reads this row's
    // target.
    store.Set("Target", row.target);
    const double term = raw.RunProgramNumber(store, functions, 0);
    // A false from done ends the loop at once, leaving store as case c left it.
    if (!done(c, FitnessCaseOutcome{term, base.EvaluationCount(), base.Interrupted()}, store)) return;
  }
}

}  // namespace

// Only the last case's outcome is kept; the earlier cases run for their effect on persistent
// attributes.
FitnessCaseOutcome RunFitnessCases(const PreparedRun& prepared, const ProgramNode* tree, AttributeStore& store,
                                   size_t lastCase, EvaluationObserver* observer, EvaluationWatch* watch) {
  FitnessCaseOutcome outcome;
  RunCases(
      prepared, tree, store, lastCase, observer, watch, [lastCase](size_t c) { return c == lastCase; },
      [&](size_t c, const FitnessCaseOutcome& caseOutcome, const AttributeStore&) {
        if (c == lastCase) outcome = caseOutcome;
        return true;
      });
  return outcome;
}

void RunEachFitnessCase(const PreparedRun& prepared, const ProgramNode* tree, AttributeStore& store,
                        EvaluationObserver* observer, EvaluationWatch* watch,
                        const std::function<void(size_t, const FitnessCaseOutcome&, const AttributeStore&)>& done) {
  // This guard comes first because size() - 1 would wrap around on an empty list of rows.
  if (!prepared.environment || prepared.environment->targetRows.empty()) return;
  RunCases(
      prepared, tree, store, prepared.environment->targetRows.size() - 1, observer, watch,
      [](size_t) { return true; },
      [&](size_t c, const FitnessCaseOutcome& outcome, const AttributeStore& after) {
        done(c, outcome, after);
        // done is called before the interruption is checked, so the case the watch ended is still
        // reported, and it is the last one.
        return !outcome.interrupted;
      });
}

TraceRecorder::TraceRecorder(Trace& trace, const AttributeStore& store, size_t maxSteps, bool keepSnapshots)
    : trace_(trace), store_(store), maxSteps_(maxSteps), keepSnapshots_(keepSnapshots) {}

// For example, a 1500-character text becomes its first 1000 characters followed by "... (1500
// characters)".
std::string TraceRecorder::Clip(std::string_view text) {
  if (text.size() <= kMaxText) return std::string(text);
  return std::string(text.substr(0, kMaxText)) + "... (" + std::to_string(text.size()) + " characters)";
}

// Callers must check for null: once the steps reach maxSteps, no step is ever removed, so every
// later call returns null and marks the trace full.
TraceStep* TraceRecorder::Add(TraceStep::Kind kind, bool storeChanged) {
  storeChanged_ = storeChanged_ || storeChanged;
  if (trace_.steps.size() >= maxSteps_) {
    trace_.full = true;
    return nullptr;
  }
  TraceStep& step = trace_.steps.emplace_back();
  step.kind = kind;
  step.count = count_;
  // open_ holds one entry per Enter not yet left, recorded or not, so a top-level statement gets
  // depth 1 and the child of an open node gets depth 2.
  step.depth = static_cast<int32_t>(open_.size()) + 1;
  if (keepSnapshots_) {
    // A new picture of the store only where something in it changed.
    if (storeChanged_ || store_.Version() != storeVersion_ || trace_.snapshots.empty()) {
      std::vector<TracedAttribute>& snapshot = trace_.snapshots.emplace_back();
      for (const AttributeStore::Entry& entry : store_.Entries())
        snapshot.push_back({entry.name, entry.level, Clip(entry.Value())});
      storeVersion_ = store_.Version();
      storeChanged_ = false;
    }
    // The step points at the newest snapshot, whether it was just taken or shared with earlier
    // steps.
    step.snapshot = static_cast<int>(trace_.snapshots.size()) - 1;
  }
  return &step;
}

void TraceRecorder::Enter(const ProgramNode& node, int64_t count) {
  count_ = count;
  TraceStep* step = Add(TraceStep::Kind::kNode, false);
  if (step) step->node = &node;
  // An unrecorded node pushes SIZE_MAX, so each Leave still pops exactly its own Enter's entry and
  // the depths stay right.
  open_.push_back(step ? trace_.steps.size() - 1 : SIZE_MAX);
}

void TraceRecorder::Leave(std::string_view value) {
  if (open_.empty()) return;
  const size_t index = open_.back();
  open_.pop_back();
  // The value is filled in when the node is left, so a node's step comes before its children's
  // steps yet holds the result computed from them.
  if (index != SIZE_MAX) trace_.steps[index].value = Clip(value);
}

void TraceRecorder::Refused(const ProgramNode& node, int64_t count, Cut why) {
  count_ = count;
  if (TraceStep* step = Add(TraceStep::Kind::kRefused, false)) {
    step->node = &node;
    step->cut = why;
    step->value = "TIMEOUTERROR";
  }
}

void TraceRecorder::Assigned(std::string_view name, bool declared, const std::string& before,
                             const std::string& after) {
  // declared is passed as the change flag: an assignment to an undeclared name stores nothing, so
  // it forces no new snapshot.
  if (TraceStep* step = Add(TraceStep::Kind::kAssign, declared)) {
    step->name = std::string(name);
    step->declared = declared;
    step->before = Clip(before);
    step->after = Clip(after);
  }
}

void TraceRecorder::Declared(std::string_view name, DataType type, int level) {
  // A declaration always counts as a change to the store.
  if (TraceStep* step = Add(TraceStep::Kind::kDeclare, true)) {
    step->name = std::string(name);
    step->type = type;
    step->level = level;
  }
}

void TraceRecorder::Iteration(const ProgramNode& loop, int64_t number) {
  if (TraceStep* step = Add(TraceStep::Kind::kIteration, false)) {
    step->node = &loop;
    step->iteration = number;
  }
}

void TraceRecorder::Called(const ProgramNode& call, int level,
                           const std::vector<std::pair<std::string, std::string>>& parameters) {
  // A call is recorded as changing the store, so the step after it gets a fresh snapshot.
  if (TraceStep* step = Add(TraceStep::Kind::kCall, true)) {
    step->node = &call;
    step->name = call.GetText();
    step->level = level;
    for (const auto& [name, value] : parameters) step->parameters.emplace_back(name, Clip(value));
  }
}

void TraceRecorder::Skipped(const ProgramNode& call, CallSkipped why) {
  if (TraceStep* step = Add(TraceStep::Kind::kSkipped, false)) {
    step->node = &call;
    step->name = call.GetText();
    step->skipped = why;
  }
}

void TraceRecorder::Returned(const ProgramNode& call, int level, const std::string& value) {
  if (TraceStep* step = Add(TraceStep::Kind::kReturn, false)) {
    step->node = &call;
    step->name = call.GetText();
    step->level = level;
    step->value = Clip(value);
  }
}

void TraceRecorder::Pushed(std::string_view stack, const std::string& value, const std::string& before,
                           const std::string& after) {
  if (TraceStep* step = Add(TraceStep::Kind::kPush, true)) {
    step->name = std::string(stack);
    step->value = Clip(value);
    step->before = Clip(before);
    step->after = Clip(after);
  }
}

void TraceRecorder::Popped(std::string_view stack, const std::string& top, const std::string& before,
                           const std::string& after) {
  // Popping an empty stack (empty before) changes nothing, so it forces no new snapshot.
  if (TraceStep* step = Add(TraceStep::Kind::kPop, !before.empty())) {
    step->name = std::string(stack);
    step->value = Clip(top);
    step->before = Clip(before);
    step->after = Clip(after);
  }
}

Trace TraceFitnessCase(const PreparedRun& prepared, const ProgramNode* tree, AttributeStore& store,
                       size_t caseIndex, size_t maxSteps, bool keepSnapshots) {
  Trace trace;
  TraceRecorder recorder(trace, store, maxSteps, keepSnapshots);
  // With an evaluation limit the run ends by itself, as fitness testing has it end; a
  // full trace then only stops recording.
  TraceWatch watch(recorder);
  // A maxEvaluations of 0 counts as no limit, and only then is the TraceWatch attached to end the
  // run once the recorder is full.
  const bool limited = prepared.environment && prepared.environment->maxEvaluations != 0;
  trace.outcome = RunFitnessCases(prepared, tree, store, caseIndex, &recorder, limited ? nullptr : &watch);
  return trace;
}

namespace {

// Statements give the empty text, which is not worth showing.
bool IsStatement(const ProgramNode& node) {
  switch (node.GetCode()) {
    case NodeCode::Assign: case NodeCode::If: case NodeCode::While: case NodeCode::DoUntil:
    case NodeCode::Map: case NodeCode::Push: case NodeCode::Replace: case NodeCode::Declare:
    case NodeCode::NoOp: case NodeCode::Value:
      return true;
    default:
      return false;
  }
}

// The text is wrapped as it stands, with no escaping of quotes inside it.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string CutText(EvaluationObserver::Cut cut, int32_t limit) {
  switch (cut) {
    case EvaluationObserver::Cut::kLimit:
      return "the evaluation limit of " + std::to_string(limit) + " has passed";
    case EvaluationObserver::Cut::kNesting:
      return "evaluations nested too deeply ended the run";
    case EvaluationObserver::Cut::kStopped:
      return "the run was stopped";
  }
  // Reached only for a value outside the enumeration.
  return {};
}

}  // namespace

std::string TraceStepText(const TraceStep& step, int32_t limit) {
  const std::string label = step.node ? TraceNodeLabel(*step.node) : std::string();
  switch (step.kind) {
    case TraceStep::Kind::kNode:
      // kNode steps are made only by Enter, which always sets node, so the dereference has a node.
      if (IsStatement(*step.node)) return label;
      // An empty value is shown as "" so that an empty result is still visible after " = ".
      return label + " = " + (step.value.empty() ? "\"\"" : step.value);
    case TraceStep::Kind::kRefused:
      return label + ": not evaluated, TIMEOUTERROR (" + CutText(step.cut, limit) + ")";
    case TraceStep::Kind::kAssign:
      if (!step.declared) return "&" + step.name + " is not declared: nothing is stored";
      return "&" + step.name + ": " + Quoted(step.before) + " -> " + Quoted(step.after);
    case TraceStep::Kind::kDeclare:
      return "&" + step.name + " declared " + std::string(DataTypeName(step.type)) + " at level " +
             std::to_string(step.level);
    case TraceStep::Kind::kIteration:
      return label + ": iteration " + std::to_string(step.iteration);
    case TraceStep::Kind::kCall: {
      std::string text = "call " + step.name + "(";
      for (size_t i = 0; i < step.parameters.size(); ++i)
        text += (i > 0 ? ", " : "") + step.parameters[i].first + " = " + Quoted(step.parameters[i].second);
      return text + ") at level " + std::to_string(step.level);
    }
    case TraceStep::Kind::kSkipped:
      if (step.skipped == EvaluationObserver::CallSkipped::kTooDeep)
        return "call " + step.name + " not made: calls nested " + std::to_string(ProgramRunner::kMaxCallDepth) +
               " deep give \"0\"";
      return "call " + step.name + " not made: no such user function";
    case TraceStep::Kind::kReturn:
      return step.name + " returns " + Quoted(step.value) + " (level " + std::to_string(step.level) + " ends)";
    case TraceStep::Kind::kPush:
      return "Push &" + step.name + " " + Quoted(step.value) + ": stack " + Quoted(step.before) + " -> " +
             Quoted(step.after);
    case TraceStep::Kind::kPop:
      // An empty before means the stack was empty when the pop came.
      if (step.before.empty()) return "Pop &" + step.name + ": the stack is empty, nothing changes";
      return "Pop &" + step.name + " " + Quoted(step.value) + ": stack " + Quoted(step.before) + " -> " +
             Quoted(step.after);
  }
  return {};
}

// For example, an attribute named x shows as "&x", and a node with empty text shows its code's
// name.
std::string TraceNodeLabel(const ProgramNode& node) {
  switch (node.GetCode()) {
    case NodeCode::AttributeRef: return "&" + node.GetText();
    case NodeCode::StringConstant: return "\"" + node.GetText() + "\"";
    default:
      if (!node.GetText().empty()) return node.GetText();
      return std::string(NodeCodeName(node.GetCode()));
  }
}

const char* CutName(EvaluationObserver::Cut cut) {
  switch (cut) {
    case EvaluationObserver::Cut::kLimit: return "limit";
    case EvaluationObserver::Cut::kNesting: return "nesting";
    case EvaluationObserver::Cut::kStopped: return "stopped";
  }
  // The fallback for a value outside the enumeration.
  return "limit";
}

}  // namespace kelvor
