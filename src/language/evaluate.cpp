// The interpreter's expression half: the value of every expression node, and the
// counted entry points Evaluate, Number and Truth.
#include <climits>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "core/node_codes.h"
#include "core/values.h"
#include "language/attribute_store.h"
#include "language/program_runner.h"
#include "language/function_table.h"
#include "language/numeric_value.h"
#include "language/observed_write.h"

namespace kelvor {

namespace {
// The text a refused evaluation gives in place of a value; an assignment refused at admission
// stores it too.
constexpr std::string_view kTimeoutText = "TIMEOUTERROR";
// A static empty string, so the references that TextOf and AttributeValue return stay valid when
// there is no node or no store.
const std::string kNoText;

const std::string& TextOf(const ProgramNode* node) { return node ? node->GetText() : kNoText; }

const std::string& AttributeValue(const AttributeStore* store, std::string_view name) {
  return store ? store->Get(name) : kNoText;
}

bool IsTerminalNode(const ProgramNode* node) { return node && NodeCode::IsTerminal(node->GetCode()); }

std::string BoolText(bool value) { return std::string(value ? kTrueText : kFalseText); }
}  // namespace

// Counts native nesting; past the bound the run ends like a passed evaluation limit.
class ProgramRunner::NestingScope {
 public:
  // Raised on entry and lowered by the destructor, so the count holds how many scopes are open at
  // once; only going past kMaxEvaluationNesting calls EndRunEarly.
  explicit NestingScope(ProgramRunner& program) : program_(program) {
    if (++program_.evaluationNesting_ > kMaxEvaluationNesting) program_.EndRunEarly();
  }
  ~NestingScope() { --program_.evaluationNesting_; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;

 private:
  ProgramRunner& program_;
};

// Every attempt raises evaluationCount_ by one, even one that is refused. Past countCeiling_,
// PassWatchPoint decides. When kObserved, the observer hears Enter for an admitted node or Refused
// with CutReason for a refused one, so it sees each attempt once.
template <bool kObserved>
inline bool ProgramRunner::Admit(const ProgramNode* node) {
  // The ceiling is passed rarely (a watch point, or the end of the run), so that path
  // stays out of line and every admitted evaluation costs one comparison.
  if (++evaluationCount_ <= countCeiling_) [[likely]] {
    if constexpr (kObserved) observer_->Enter(*node, evaluationCount_);
    return true;
  }
  const bool admitted = PassWatchPoint();
  if constexpr (kObserved) {
    if (admitted) {
      observer_->Enter(*node, evaluationCount_);
    } else {
      observer_->Refused(*node, evaluationCount_, CutReason());
    }
  }
  return admitted;
}

// A stop is reported first. Then a count past a nonzero limit counts as a limit cut: with limit
// 100, count 101 gives kLimit, and a limit of 0 never does. Any other refusal is reported as
// nesting.
EvaluationObserver::Cut ProgramRunner::CutReason() const {
  if (interrupted_) return EvaluationObserver::Cut::kStopped;
  if (evaluationLimit_ != 0 && evaluationCount_ > evaluationLimit_) return EvaluationObserver::Cut::kLimit;
  return EvaluationObserver::Cut::kNesting;
}

// The result is the node's own value. Statements chained after it run afterwards through RunChain
// but do not change that value. The NestingScope opens before admission, so a refused node still
// counts as nested while it returns TIMEOUTERROR, and its chain does not run.
template <bool kObserved>
std::string ProgramRunner::Evaluate(const ProgramNode* node) {
  if (!node) return {};
  NestingScope scope(*this);
  if (!Admit<kObserved>(node)) return std::string(kTimeoutText);
  const ProgramNode* next = nullptr;
  std::string value = Step<kObserved>(node, next);
  if constexpr (kObserved) observer_->Leave(value);
  RunChain<kObserved>(next);
  return value;
}

template <bool kObserved>
void ProgramRunner::RunChain(const ProgramNode* next) {
  // A statement chain runs as a loop (chains can be as long as the program); each
  // chained statement is one more evaluation, and the chain's value is its first's.
  while (next) {
    const ProgramNode* current = next;
    next = nullptr;
    // A refused statement ends the chain, so nothing after it runs.
    if (!Admit<kObserved>(current)) break;
    if constexpr (kObserved) {
      // Observed, each statement's value goes to Leave; unobserved, it is dropped.
      observer_->Leave(Step<kObserved>(current, next));
    } else {
      Step<kObserved>(current, next);
    }
  }
}

// Reads a node as a number without building its text where the kind allows. Arithmetic, constants,
// attributes, logic and comparisons give their number directly, and any other kind goes through
// Evaluate and ToNumber. A refused node reads as 0.
template <bool kObserved>
double ProgramRunner::Number(const ProgramNode* node) {
  if (!node) return 0.0;
  using namespace NodeCode;
  switch (node->GetCode()) {
    case Add: case Subtract: case Multiply: case Divide: case Modulo: case Negate: case MathFunction: {
      NestingScope scope(*this);
      if (!Admit<kObserved>(node)) return 0.0;
      if constexpr (kObserved) {
        const NumericValue value = Arithmetic<kObserved>(node);
        observer_->Leave(value.Text());
        return value.Number();
      }
      return Arithmetic<kObserved>(node).Number();
    }
    // Terminals open no NestingScope because they do not recurse; they still take one evaluation.
    case NumberConstant: case BooleanConstant: case StringConstant:
      if (!Admit<kObserved>(node)) return 0.0;
      if constexpr (kObserved) observer_->Leave(node->GetText());
      return ToNumber(node->GetText());
    case AttributeRef:
      if (!Admit<kObserved>(node)) return 0.0;
      if constexpr (kObserved) observer_->Leave(AttributeValue(store_, node->GetText()));
      // With no store, an attribute reads as 0.
      return store_ ? store_->GetNumber(node->GetText()) : 0.0;
    case Not: case And: case Or: {
      NestingScope scope(*this);
      if (!Admit<kObserved>(node)) return 0.0;
      const bool result = LogicResult<kObserved>(node);
      if constexpr (kObserved) observer_->Leave(BoolText(result));
      return result ? 1.0 : 0.0;
    }
    case Compare: {
      NestingScope scope(*this);
      if (!Admit<kObserved>(node)) return 0.0;
      const int result = CompareResult<kObserved>(node);
      // An unknown operator (-1) is shown as empty text, as Step gives it.
      if constexpr (kObserved) observer_->Leave(result < 0 ? std::string() : BoolText(result == 1));
      // An unknown operator reads as 0, just like a false comparison.
      return result == 1 ? 1.0 : 0.0;
    }
    case FunctionCall: {
      // As Evaluate runs a call and its chained statements, reading the result as a
      // number where its text would only be read back.
      NestingScope scope(*this);
      if (!Admit<kObserved>(node)) return 0.0;
      const ProgramNode* next = nullptr;
      if constexpr (kObserved) {
        // The text is shown; ToNumber of it is what CallNumber reads.
        const std::string text = CallValue<kObserved>(node, next);
        observer_->Leave(text);
        RunChain<kObserved>(next);
        return ToNumber(text);
      }
      // Unobserved, CallNumber gives the number, so no text is built just to be read back.
      const double value = CallNumber(node, next);
      RunChain<kObserved>(next);
      return value;
    }
    default:
      return ToNumber(Evaluate<kObserved>(node));
  }
}

// Follows Number but reads truths. Constants and attributes go through IsTrue of their text,
// arithmetic through NumericValue's truth, and logic and comparisons directly. A refused node of
// these kinds is false.
template <bool kObserved>
bool ProgramRunner::Truth(const ProgramNode* node) {
  if (!node) return false;
  using namespace NodeCode;
  switch (node->GetCode()) {
    case Add: case Subtract: case Multiply: case Divide: case Modulo: case Negate: case MathFunction: {
      NestingScope scope(*this);
      if (!Admit<kObserved>(node)) return false;
      if constexpr (kObserved) {
        const NumericValue value = Arithmetic<kObserved>(node);
        observer_->Leave(value.Text());
        return value.Truth();
      }
      return Arithmetic<kObserved>(node).Truth();
    }
    case NumberConstant: case BooleanConstant: case StringConstant:
      if (!Admit<kObserved>(node)) return false;
      if constexpr (kObserved) observer_->Leave(node->GetText());
      return IsTrue(node->GetText());
    case AttributeRef:
      if (!Admit<kObserved>(node)) return false;
      if constexpr (kObserved) observer_->Leave(AttributeValue(store_, node->GetText()));
      return IsTrue(AttributeValue(store_, node->GetText()));
    case Not: case And: case Or: {
      NestingScope scope(*this);
      if (!Admit<kObserved>(node)) return false;
      const bool result = LogicResult<kObserved>(node);
      if constexpr (kObserved) observer_->Leave(BoolText(result));
      return result;
    }
    case Compare: {
      NestingScope scope(*this);
      if (!Admit<kObserved>(node)) return false;
      const int result = CompareResult<kObserved>(node);
      if constexpr (kObserved) observer_->Leave(result < 0 ? std::string() : BoolText(result == 1));
      return result == 1;
    }
    default:
      return IsTrue(Evaluate<kObserved>(node));
  }
}

// Only an attribute reference, arithmetic, and an RPB() call whose compact code exists take the
// short paths. Any other value is evaluated to text and stored through Written.
template <bool kObserved>
void ProgramRunner::AssignValue(std::string_view target, const ProgramNode* node) {
  using namespace NodeCode;
  const int32_t code = node ? node->GetCode() : NoOp;
  // An observed run has no compact code: RPB() runs through the tree interpreter.
  const bool rpbCode = !kObserved && code == RpbCall && rpbTree_ && RpbCode(functions_);
  if (code != AttributeRef && !IsArithmeticCode(code) && !rpbCode) {
    const std::string text = Evaluate<kObserved>(node);
    Written<kObserved>(target, [&] {
      if (store_) store_->Set(target, text);
    });
    return;
  }
  // What Evaluate does for these nodes, up to the text: an arithmetic value goes in as
  // its number (its text written only if read), an attribute's value with its number,
  // and a truth as its text without a copy.
  NestingScope scope(*this);
  // A refused node still assigns: the target gets TIMEOUTERROR, as Evaluate would have given.
  if (!Admit<kObserved>(node)) {
    Written<kObserved>(target, [&] {
      if (store_) store_->Set(target, kTimeoutText);
    });
    return;
  }
  if (code == AttributeRef) {
    if constexpr (kObserved) observer_->Leave(AttributeValue(store_, node->GetText()));
    Written<kObserved>(target, [&] {
      if (store_) store_->SetFrom(target, store_->Find(node->GetText()));
    });
    return;
  }
  if (code != RpbCall) {
    const NumericValue value = Arithmetic<kObserved>(node);
    if constexpr (kObserved) observer_->Leave(value.Text());
    Written<kObserved>(target, [&] {
      if (store_) store_->SetNumeric(target, value);
    });
    return;
  }
  // Reached only when kObserved is false, because rpbCode requires it. When the compact code does
  // not fit, the RPB tree runs through the interpreter instead.
  if (!CodeFits(rpbCode_)) {
    const std::string text = Evaluate<kObserved>(rpbTree_);
    if (store_) store_->Set(target, text);
    return;
  }
  NumericCode::Result result;
  // Admit has already counted the RpbCall node. Run returns how many evaluations the code made,
  // and those are added so the count keeps step with the tree's.
  evaluationCount_ += rpbCode_.Run(*store_, result, rpbWork_);
  // A truth is stored as its TRUE or FALSE text, and a number with its numeric value.
  if (result.isTruth) {
    store_->Set(target, result.truth ? kTrueText : kFalseText);
  } else {
    store_->SetNumeric(target, result.numeric);
  }
}

// Negate and MathFunction read only child 0. Binary operators read child 0 and then child 1 in
// separate statements, so the left operand's evaluations, and any writes they make, come first.
template <bool kObserved>
NumericValue ProgramRunner::Arithmetic(const ProgramNode* node) {
  const int32_t code = node->GetCode();
  const double a = Number<kObserved>(node->GetChild(0));
  if (code == NodeCode::Negate) return ApplyArithmetic(code, MathName::kUnknown, a, 0.0);
  if (code == NodeCode::MathFunction) return ApplyArithmetic(code, MathNameOf(node->GetText()), a, 0.0);
  const double b = Number<kObserved>(node->GetChild(1));
  return ApplyArithmetic(code, MathName::kUnknown, a, b);
}

template <bool kObserved>
bool ProgramRunner::LogicResult(const ProgramNode* node) {
  switch (node->GetCode()) {
    case NodeCode::Not:
      return !Truth<kObserved>(node->GetChild(0));
    case NodeCode::And:
      return Truth<kObserved>(node->GetChild(0)) && Truth<kObserved>(node->GetChild(1));  // slot 1 only when needed
    default:  // Or
      return Truth<kObserved>(node->GetChild(0)) || Truth<kObserved>(node->GetChild(1));
  }
}

// Gives 1 for true, 0 for false, and -1 for an operator it does not know. The ordering operators
// compare numbers; "=", "!=" and "<>" compare texts through TextsEqual.
template <bool kObserved>
int ProgramRunner::CompareResult(const ProgramNode* node) {
  const std::string& op = node->GetText();
  const ProgramNode* left = node->GetChild(0);
  const ProgramNode* right = node->GetChild(1);
  if (op == "<" || op == ">" || op == "<=" || op == ">=") {
    const double a = Number<kObserved>(left);
    const double b = Number<kObserved>(right);
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    return a >= b;
  }
  // The texts as Evaluate gives them. A terminal's text is read where it is, without a
  // copy; the left one only when nothing is evaluated after it that could change it.
  std::string leftOwn;
  std::string rightOwn;
  // For &a = &b, both sides are terminals, so l refers to the store's text directly. For &a = f(),
  // the left side is copied first, because evaluating f() could change &a.
  const std::string& l =
      IsTerminalNode(right) ? TerminalText<kObserved>(left, leftOwn) : (leftOwn = Evaluate<kObserved>(left));
  const std::string& r = TerminalText<kObserved>(right, rightOwn);
  if (op == "=") return TextsEqual(l, r);
  if (op == "!=" || op == "<>") return !TextsEqual(l, r);
  return -1;
}

// The result refers into the node, the store, or own, so the caller must keep own alive for as
// long as it uses the result.
template <bool kObserved>
const std::string& ProgramRunner::TerminalText(const ProgramNode* node, std::string& own) {
  if (!IsTerminalNode(node)) return own = Evaluate<kObserved>(node);
  // What Evaluate does for a terminal, up to the copy of its text.
  NestingScope scope(*this);
  // A refused terminal gives TIMEOUTERROR through own.
  if (!Admit<kObserved>(node)) return own = kTimeoutText;
  const std::string& text =
      node->GetCode() == NodeCode::AttributeRef ? AttributeValue(store_, node->GetText()) : node->GetText();
  if constexpr (kObserved) observer_->Leave(text);
  return text;
}

// Takes a substring of an attribute's text by 1-based start and count. For "ABCDE": start 2, count
// 3 gives "BCD"; start 0 or 6 gives "0" without evaluating the count; start 4, count 3 gives
// 4-1+3=6 > 5, so "0"; start 2, count 0 gives empty text.
template <bool kObserved>
std::string ProgramRunner::GetAtValue(const ProgramNode* node) {
  const std::string text = AttributeValue(store_, TextOf(node->GetChild(0)));
  const int64_t length = static_cast<int64_t>(text.size());
  const int64_t start = ToInt(Evaluate<kObserved>(node->GetChild(1)));
  if (start < 1 || start > length) return "0";
  const int64_t count = ToInt(Evaluate<kObserved>(node->GetChild(2)));
  if (start - 1 + count > length) return "0";
  if (count <= 0) return {};
  return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

// Works out one node's own value and sets next to the statement chained after it, which the caller
// runs. Statements give empty text, except Pop, whose value is the popped top.
template <bool kObserved>
std::string ProgramRunner::Step(const ProgramNode* node, const ProgramNode*& next) {
  using namespace NodeCode;
  next = nullptr;
  switch (node->GetCode()) {
    case Add: case Subtract: case Multiply: case Divide: case Modulo: case Negate: case MathFunction:
      return Arithmetic<kObserved>(node).Text();
    case Not: case And: case Or:
      return BoolText(LogicResult<kObserved>(node));
    case Compare: {
      const int result = CompareResult<kObserved>(node);
      return result < 0 ? std::string() : BoolText(result == 1);
    }
    case NumberConstant: case BooleanConstant: case StringConstant:
      return node->GetText();
    case AttributeRef:
      return AttributeValue(store_, node->GetText());
    case GetAt:
      return GetAtValue<kObserved>(node);
    case RpbCall:
      // Arguments and a chained statement are ignored; without a tree RPB() is empty.
      return rpbTree_ ? EvaluateRpbTree<kObserved>() : std::string();
    case FunctionCall:
      return CallValue<kObserved>(node, next);
    case Assign:
      AssignValue<kObserved>(TextOf(node->GetChild(0)), node->GetChild(1));
      // Child 0 names the target, child 1 is the value, and child 2 is the chained statement.
      next = node->GetChild(2);
      return {};
    case If: {
      if (Truth<kObserved>(node->GetChild(0))) {
        Evaluate<kObserved>(node->GetChild(1));
      } else {
        const ProgramNode* otherwise = node->GetChild(2);
        // A NoOp else branch is not evaluated, so it adds no evaluation to the count.
        if (otherwise && otherwise->GetCode() != NoOp) Evaluate<kObserved>(otherwise);
      }
      next = node->GetChild(3);
      return {};
    }
    case While: {
      [[maybe_unused]] int64_t iteration = 0;
      while (Truth<kObserved>(node->GetChild(0))) {
        if constexpr (kObserved) observer_->Iteration(*node, ++iteration);
        Evaluate<kObserved>(node->GetChild(1));
      }
      next = node->GetChild(2);
      return {};
    }
    case DoUntil: {
      [[maybe_unused]] int64_t iteration = 0;
      // Unlike While, the body runs once before the condition is first read.
      do {
        if constexpr (kObserved) observer_->Iteration(*node, ++iteration);
        Evaluate<kObserved>(node->GetChild(0));
      } while (Truth<kObserved>(node->GetChild(1)));
      next = node->GetChild(2);
      return {};
    }
    case Map:
      RunMap<kObserved>(node);
      next = node->GetChild(2);
      return {};
    case Push:
      RunPush<kObserved>(node);
      next = node->GetChild(2);
      return {};
    case Pop: {
      std::string top = RunPop<kObserved>(node);
      next = node->GetChild(2);
      return top;
    }
    case Replace:
      RunReplace<kObserved>(node);
      // Replace's chained statement is child 4, because its operands fill slots 0 to 3.
      next = node->GetChild(4);
      return {};
    case Declare:
      RunDeclare<kObserved>(node);
      next = node->GetChild(2);
      return {};
    default:  // NoOp, Value and codes without a rule
      return {};
  }
}

// Instantiated for both modes so that other files can call these; the other member templates are
// instantiated through them.
template std::string ProgramRunner::Evaluate<false>(const ProgramNode*);
template std::string ProgramRunner::Evaluate<true>(const ProgramNode*);
template double ProgramRunner::Number<false>(const ProgramNode*);
template double ProgramRunner::Number<true>(const ProgramNode*);
template void ProgramRunner::AssignValue<false>(std::string_view, const ProgramNode*);
template void ProgramRunner::AssignValue<true>(std::string_view, const ProgramNode*);

}  // namespace kelvor
