// The interpreter's statement half: the run entry, user-function calls and the
// statements that work on attribute texts.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/node_codes.h"
#include "core/values.h"
#include "language/attribute_store.h"
#include "language/program_runner.h"
#include "language/function_table.h"
#include "language/observed_write.h"

namespace kelvor {

namespace {
const std::string kNoText;

const std::string& TextOf(const ProgramNode* node) { return node ? node->GetText() : kNoText; }

bool LoneTerminal(const ProgramNode* node) {
  return node && NodeCode::IsTerminal(node->GetCode()) && !node->HasChildren();
}

// Keeps the front of a text that grew past limit.
void CapLength(std::string& text, size_t limit) {
  if (text.size() > limit) text.resize(limit);
}
}  // namespace

void ProgramRunner::BeginRun(AttributeStore& store, const FunctionTable& table, int32_t limit) {
  store_ = &store;
  functions_ = &table;
  evaluationLimit_ = limit;
  evaluationCount_ = 0;
  callDepth_ = 0;
  evaluationNesting_ = 0;
  limitCeiling_ = limit == 0 ? INT64_MAX : limit;
  interrupted_ = false;
  nextWatch_ = watch_ ? std::max<int64_t>(watchBudget_, 0) : INT64_MAX;
  countCeiling_ = std::min(limitCeiling_, nextWatch_);
}

void ProgramRunner::EndRun() {
  store_ = nullptr;
  if (watch_) watchBudget_ = nextWatch_ - evaluationCount_;
  limitCeiling_ = countCeiling_ = INT64_MAX;
  nextWatch_ = INT64_MAX;
}

[[gnu::noinline]] bool ProgramRunner::PassWatchPoint() {
  // Past the limit, or ended: no watch point can reopen the run.
  if (!watch_ || evaluationCount_ > limitCeiling_ || evaluationCount_ <= nextWatch_) return false;
  if (watch_->StopNow()) {
    interrupted_ = true;
    EndRunEarly();
    return false;
  }
  nextWatch_ = evaluationCount_ + kWatchInterval - 1;  // this evaluation is the first of the next interval
  countCeiling_ = std::min(limitCeiling_, nextWatch_);
  return true;
}

std::string ProgramRunner::RunProgram(AttributeStore& store, const FunctionTable& table, int32_t limit) {
  BeginRun(store, table, limit);
  std::string value;
  const NumericCode* code = TreeCode(NumericCode::Use::kValue, functions_);
  if (code && CodeFits(*code)) {
    NumericCode::Result result;
    evaluationCount_ += code->Run(store, result, treeWork_);
    value = result.Text();
  } else if (LoneTerminal(tree_) || !RunStatementCode(value)) {
    // A lone terminal (a formula such as "&Raw") is read quicker than compact code runs.
    value = Evaluate<false>(tree_);
  }
  EndRun();
  return value;
}

bool ProgramRunner::RunStatementCode(std::string& value) {
  if (!useNumericCode_ || !tree_ || !store_) return false;
  if (!statementCodeMade_) {
    statementCode_.Build(tree_, rpbTree_, kMaxEvaluationNesting);
    statementCodeMade_ = true;
  }
  if (statementCode_.Empty() || evaluationNesting_ + statementCode_.Nesting() > kMaxEvaluationNesting)
    return false;
  // The code cuts a run off at the limit itself, and asks the watch where the
  // interpreter would.
  struct WatchPoints final : StatementCode::Points {
    ProgramRunner& runner;
    int64_t base;
    WatchPoints(ProgramRunner& r, int64_t b) : runner(r), base(b) {}
    int64_t Next(int64_t count) override {
      runner.evaluationCount_ = base + count;
      return runner.PassWatchPoint() ? runner.countCeiling_ - base : -1;
    }
  } points(*this, evaluationCount_);
  const int64_t base = evaluationCount_;
  const int64_t limit = limitCeiling_ == INT64_MAX ? INT64_MAX : limitCeiling_ - base;
  int64_t count = 0;
  value = statementCode_.Run(*store_, limit, countCeiling_ - base, &points, count);
  evaluationCount_ = base + count;
  return true;
}

double ProgramRunner::RunProgramNumber(AttributeStore& store, const FunctionTable& table, int32_t limit) {
  BeginRun(store, table, limit);
  double value;
  const NumericCode* code = TreeCode(NumericCode::Use::kNumber, functions_);
  if (code && CodeFits(*code)) {
    evaluationCount_ += code->Run(store, value, treeWork_);
  } else {
    value = Number<false>(tree_);
  }
  EndRun();
  return value;
}

std::string ProgramRunner::RunObserved(AttributeStore& store, const FunctionTable& table, int32_t limit,
                                       EvaluationObserver& observer) {
  observer_ = &observer;
  BeginRun(store, table, limit);
  std::string value = Evaluate<true>(tree_);
  EndRun();
  observer_ = nullptr;
  return value;
}

const NumericCode* ProgramRunner::TreeCode(NumericCode::Use use, const FunctionTable* functions) {
  if (!useNumericCode_ || !tree_) return nullptr;
  if (!treeCodeMade_ || treeCode_.BuiltFor() != use || treeCode_.Functions() != functions) {
    treeCode_.Build(tree_, use, kMaxEvaluationNesting, functions);
    treeCodeMade_ = true;
  }
  return treeCode_.Empty() ? nullptr : &treeCode_;
}

bool ProgramRunner::CodeFits(const NumericCode& code) const {
  return store_ && evaluationNesting_ + code.Depth() <= kMaxEvaluationNesting &&
         callDepth_ + code.CallNesting() <= kMaxCallDepth && limitCeiling_ - evaluationCount_ >= code.NodeCount();
}

const NumericCode* ProgramRunner::RpbCode(const FunctionTable* functions) {
  if (!useNumericCode_ || !rpbTree_) return nullptr;
  if (!rpbCodeMade_ || rpbCode_.Functions() != functions) {
    rpbCode_.Build(rpbTree_, NumericCode::Use::kValue, kMaxEvaluationNesting, functions);
    rpbCodeMade_ = true;
  }
  return rpbCode_.Empty() ? nullptr : &rpbCode_;
}

template <bool kObserved>
std::string ProgramRunner::EvaluateRpbTree() {
  if constexpr (!kObserved) {
    if (const NumericCode* code = RpbCode(functions_); code && CodeFits(*code)) {
      NumericCode::Result result;
      evaluationCount_ += code->Run(*store_, result, rpbWork_);
      return result.Text();
    }
  }
  return Evaluate<kObserved>(rpbTree_);
}

template <bool kObserved>
ProgramRunner::CallEntry ProgramRunner::EnterCall(const ProgramNode* node, const ProgramNode*& next) {
  const std::string& name = node->GetText();
  const UserFunctionRecord* record = functions_ ? functions_->Find(name) : nullptr;
  // A function missing from the table has no known parameter count, so neither its
  // arguments nor a chained statement can be located: the call is empty.
  if (!record || !store_) {
    if constexpr (kObserved) observer_->Skipped(*node, EvaluationObserver::CallSkipped::kUnknown);
    return {CallEntry::kEmpty, 0};
  }
  const int count = static_cast<int>(record->parameterNames.size());
  next = count < ProgramNode::kSlots ? node->GetChild(count) : nullptr;
  if (callDepth_ >= kMaxCallDepth) {
    if constexpr (kObserved) observer_->Skipped(*node, EvaluationObserver::CallSkipped::kTooDeep);
    return {CallEntry::kTooDeep, 0};
  }

  const int level = ++callDepth_;
  store_->Declare(DataType::String, name, level);  // the return value, always a String
  for (const std::string& parameter : record->parameterNames) store_->Declare(DataType::String, parameter, level);
  // Arguments are evaluated after the new level exists: an argument naming one of the
  // callee's parameters reads the new entry. An arithmetic argument goes in as its
  // number, its text written only if the body reads it as text.
  for (int i = 0; i < count; ++i)
    AssignValue<kObserved>(record->parameterNames[static_cast<size_t>(i)],
                           i < ProgramNode::kSlots ? node->GetChild(i) : nullptr);
  if constexpr (kObserved) {
    std::vector<std::pair<std::string, std::string>> parameters;
    for (const std::string& parameter : record->parameterNames) parameters.emplace_back(parameter, store_->Get(parameter));
    observer_->Called(*node, level, parameters);
  }
  // A function without a compiled body behaves as an empty body.
  if (record->body) Evaluate<kObserved>(record->body->Tree());
  return {CallEntry::kRan, level};
}

void ProgramRunner::LeaveCall(int level) {
  store_->PopLevel(level);
  --callDepth_;
}

template <bool kObserved>
std::string ProgramRunner::CallValue(const ProgramNode* node, const ProgramNode*& next) {
  const CallEntry call = EnterCall<kObserved>(node, next);
  if (call.outcome != CallEntry::kRan) return call.outcome == CallEntry::kTooDeep ? "0" : "";
  std::string value = store_->Get(node->GetText());
  if constexpr (kObserved) observer_->Returned(*node, call.level, value);
  LeaveCall(call.level);
  return value;
}

double ProgramRunner::CallNumber(const ProgramNode* node, const ProgramNode*& next) {
  // ToNumber of CallValue's text: "0" and "" read as 0, the result as its number.
  const CallEntry call = EnterCall<false>(node, next);
  if (call.outcome != CallEntry::kRan) return 0.0;
  const double value = store_->GetNumber(node->GetText());
  LeaveCall(call.level);
  return value;
}

template <bool kObserved>
void ProgramRunner::RunMap(const ProgramNode* node) {
  if (!store_) return;
  const std::string& value = store_->Get(TextOf(node->GetChild(0)));
  // Labels match by their node text; they are never evaluated.
  for (const ProgramNode* entry = node->GetChild(1); entry; entry = entry->GetChild(2)) {
    const ProgramNode* label = entry->GetChild(0);
    if (label && label->GetText() == value) {
      Evaluate<kObserved>(entry->GetChild(1));
      return;
    }
  }
}

template <bool kObserved>
void ProgramRunner::RunPush(const ProgramNode* node) {
  const std::string value = Evaluate<kObserved>(node->GetChild(1));
  if (!store_) return;
  const std::string& name = TextOf(node->GetChild(0));
  const AttributeStore::Entry* stack = store_->Find(name);
  if (!stack) {
    if constexpr (kObserved) observer_->Assigned(name, false, {}, {});
    return;
  }
  // Each Push may double the text (pushing the stack onto itself); the front, with
  // the newest elements, is what is kept.
  std::string result;
  result.reserve(std::min(kMaxValueLength, value.size() + 1 + stack->Value().size()));
  result.append(value, 0, kMaxValueLength);
  if (result.size() < kMaxValueLength) result.push_back('|');
  if (result.size() < kMaxValueLength) result.append(stack->Value(), 0, kMaxValueLength - result.size());
  if constexpr (kObserved) {
    const std::string before = stack->Value();
    store_->Set(name, result);
    observer_->Pushed(name, value, before, result);
  } else {
    store_->Set(name, result);
  }
}

template <bool kObserved>
std::string ProgramRunner::RunPop(const ProgramNode* node) {
  if (!store_) return {};
  const std::string& stackName = TextOf(node->GetChild(0));
  const std::string& stack = store_->Get(stackName);
  if (stack.empty()) {
    if constexpr (kObserved) observer_->Popped(stackName, {}, {}, {});
    return {};
  }
  const size_t bar = stack.find('|');
  std::string top = stack.substr(0, bar);
  std::string rest = bar == std::string::npos ? std::string() : stack.substr(bar + 1);
  if constexpr (kObserved) {
    const std::string before = stack;
    store_->Set(stackName, rest);
    observer_->Popped(stackName, top, before, rest);
  } else {
    store_->Set(stackName, rest);
  }
  const std::string& target = TextOf(node->GetChild(1));
  Written<kObserved>(target, [&] { store_->Set(target, top); });
  return top;
}

template <bool kObserved>
void ProgramRunner::RunReplace(const ProgramNode* node) {
  if (!store_) return;
  const std::string& name = TextOf(node->GetChild(0));
  std::string text = store_->Get(name);
  const std::string source = Evaluate<kObserved>(node->GetChild(1));
  // A start position below 1 counts as 1, so nothing is written before the text.
  const int64_t start = std::max<int64_t>(int64_t{ToInt(Evaluate<kObserved>(node->GetChild(2)))} - 1, 0);
  const int64_t length = ToInt(Evaluate<kObserved>(node->GetChild(3)));
  const int64_t textLength = static_cast<int64_t>(text.size());
  const int64_t sourceLength = static_cast<int64_t>(source.size());
  if (start > textLength) {
    text += source;
    CapLength(text, kMaxValueLength);
  } else if (sourceLength > start + length) {
    text.resize(static_cast<size_t>(start));
    text += source;
    CapLength(text, kMaxValueLength);
  } else {
    for (int64_t i = 0; i < length && i < sourceLength; ++i) {
      const size_t at = static_cast<size_t>(start + i);
      const char c = source[static_cast<size_t>(i)];
      if (at >= text.size()) {
        text.push_back(c);
      } else {
        text[at] = c;
      }
      CapLength(text, kMaxReplaceLength);
    }
  }
  Written<kObserved>(name, [&] { store_->Set(name, text); });
}

template <bool kObserved>
void ProgramRunner::RunDeclare(const ProgramNode* node) {
  if (!store_) return;
  // The parser only writes the three type names; anything else is declared a String,
  // the type every value can hold.
  DataType type = DataTypeFromName(TextOf(node->GetChild(1)));
  if (type != DataType::Number && type != DataType::Boolean) type = DataType::String;
  store_->Declare(type, TextOf(node->GetChild(0)), callDepth_);
  if constexpr (kObserved) observer_->Declared(TextOf(node->GetChild(0)), type, callDepth_);
}

// Step (evaluate.cpp) runs these in both kinds of run.
template std::string ProgramRunner::EvaluateRpbTree<false>();
template std::string ProgramRunner::EvaluateRpbTree<true>();
template std::string ProgramRunner::CallValue<false>(const ProgramNode*, const ProgramNode*&);
template std::string ProgramRunner::CallValue<true>(const ProgramNode*, const ProgramNode*&);
template void ProgramRunner::RunMap<false>(const ProgramNode*);
template void ProgramRunner::RunMap<true>(const ProgramNode*);
template void ProgramRunner::RunPush<false>(const ProgramNode*);
template void ProgramRunner::RunPush<true>(const ProgramNode*);
template std::string ProgramRunner::RunPop<false>(const ProgramNode*);
template std::string ProgramRunner::RunPop<true>(const ProgramNode*);
template void ProgramRunner::RunReplace<false>(const ProgramNode*);
template void ProgramRunner::RunReplace<true>(const ProgramNode*);
template void ProgramRunner::RunDeclare<false>(const ProgramNode*);
template void ProgramRunner::RunDeclare<true>(const ProgramNode*);

}  // namespace kelvor
