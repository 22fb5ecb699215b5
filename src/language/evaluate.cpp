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

namespace kelvor {

namespace {
constexpr std::string_view kTimeoutText = "TIMEOUTERROR";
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
  explicit NestingScope(ProgramRunner& program) : program_(program) {
    if (++program_.evaluationNesting_ > kMaxEvaluationNesting) program_.EndRunEarly();
  }
  ~NestingScope() { --program_.evaluationNesting_; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;

 private:
  ProgramRunner& program_;
};

inline bool ProgramRunner::Admit() {
  // The ceiling is passed rarely (a watch point, or the end of the run), so that path
  // stays out of line and every admitted evaluation costs one comparison.
  if (++evaluationCount_ <= countCeiling_) [[likely]]
    return true;
  return PassWatchPoint();
}

std::string ProgramRunner::Evaluate(const ProgramNode* node) {
  if (!node) return {};
  NestingScope scope(*this);
  if (!Admit()) return std::string(kTimeoutText);
  const ProgramNode* next = nullptr;
  std::string value = Step(node, next);
  RunChain(next);
  return value;
}

void ProgramRunner::RunChain(const ProgramNode* next) {
  // A statement chain runs as a loop (chains can be as long as the program); each
  // chained statement is one more evaluation, and the chain's value is its first's.
  while (next) {
    const ProgramNode* current = next;
    next = nullptr;
    if (!Admit()) break;
    Step(current, next);
  }
}

double ProgramRunner::Number(const ProgramNode* node) {
  if (!node) return 0.0;
  using namespace NodeCode;
  switch (node->GetCode()) {
    case Add: case Subtract: case Multiply: case Divide: case Modulo: case Negate: case MathFunction: {
      NestingScope scope(*this);
      if (!Admit()) return 0.0;
      return Arithmetic(node).Number();
    }
    case NumberConstant: case BooleanConstant: case StringConstant:
      if (!Admit()) return 0.0;
      return ToNumber(node->GetText());
    case AttributeRef:
      if (!Admit()) return 0.0;
      return store_ ? store_->GetNumber(node->GetText()) : 0.0;
    case Not: case And: case Or: {
      NestingScope scope(*this);
      if (!Admit()) return 0.0;
      return LogicResult(node) ? 1.0 : 0.0;
    }
    case Compare: {
      NestingScope scope(*this);
      if (!Admit()) return 0.0;
      return CompareResult(node) == 1 ? 1.0 : 0.0;
    }
    case FunctionCall: {
      // As Evaluate runs a call and its chained statements, reading the result as a
      // number where its text would only be read back.
      NestingScope scope(*this);
      if (!Admit()) return 0.0;
      const ProgramNode* next = nullptr;
      const double value = CallNumber(node, next);
      RunChain(next);
      return value;
    }
    default:
      return ToNumber(Evaluate(node));
  }
}

bool ProgramRunner::Truth(const ProgramNode* node) {
  if (!node) return false;
  using namespace NodeCode;
  switch (node->GetCode()) {
    case Add: case Subtract: case Multiply: case Divide: case Modulo: case Negate: case MathFunction: {
      NestingScope scope(*this);
      if (!Admit()) return false;
      return Arithmetic(node).Truth();
    }
    case NumberConstant: case BooleanConstant: case StringConstant:
      if (!Admit()) return false;
      return IsTrue(node->GetText());
    case AttributeRef:
      if (!Admit()) return false;
      return IsTrue(AttributeValue(store_, node->GetText()));
    case Not: case And: case Or: {
      NestingScope scope(*this);
      if (!Admit()) return false;
      return LogicResult(node);
    }
    case Compare: {
      NestingScope scope(*this);
      if (!Admit()) return false;
      return CompareResult(node) == 1;
    }
    default:
      return IsTrue(Evaluate(node));
  }
}

void ProgramRunner::AssignValue(std::string_view target, const ProgramNode* node) {
  using namespace NodeCode;
  const int32_t code = node ? node->GetCode() : NoOp;
  const bool rpbCode = code == RpbCall && rpbTree_ && RpbCode(functions_);
  if (code != AttributeRef && !IsArithmeticCode(code) && !rpbCode) {
    const std::string text = Evaluate(node);
    if (store_) store_->Set(target, text);
    return;
  }
  // What Evaluate does for these nodes, up to the text: an arithmetic value goes in as
  // its number (its text written only if read), an attribute's value with its number,
  // and a truth as its text without a copy.
  NestingScope scope(*this);
  if (!Admit()) {
    if (store_) store_->Set(target, kTimeoutText);
    return;
  }
  if (code == AttributeRef) {
    if (store_) store_->SetFrom(target, store_->Find(node->GetText()));
    return;
  }
  if (code != RpbCall) {
    const NumericValue value = Arithmetic(node);
    if (store_) store_->SetNumeric(target, value);
    return;
  }
  if (!CodeFits(rpbCode_)) {
    const std::string text = Evaluate(rpbTree_);
    if (store_) store_->Set(target, text);
    return;
  }
  NumericCode::Result result;
  evaluationCount_ += rpbCode_.Run(*store_, result, rpbWork_);
  if (result.isTruth) {
    store_->Set(target, result.truth ? kTrueText : kFalseText);
  } else {
    store_->SetNumeric(target, result.numeric);
  }
}

NumericValue ProgramRunner::Arithmetic(const ProgramNode* node) {
  const int32_t code = node->GetCode();
  const double a = Number(node->GetChild(0));
  if (code == NodeCode::Negate) return ApplyArithmetic(code, MathName::kUnknown, a, 0.0);
  if (code == NodeCode::MathFunction) return ApplyArithmetic(code, MathNameOf(node->GetText()), a, 0.0);
  const double b = Number(node->GetChild(1));
  return ApplyArithmetic(code, MathName::kUnknown, a, b);
}

bool ProgramRunner::LogicResult(const ProgramNode* node) {
  switch (node->GetCode()) {
    case NodeCode::Not:
      return !Truth(node->GetChild(0));
    case NodeCode::And:
      return Truth(node->GetChild(0)) && Truth(node->GetChild(1));  // slot 1 only when needed
    default:  // Or
      return Truth(node->GetChild(0)) || Truth(node->GetChild(1));
  }
}

int ProgramRunner::CompareResult(const ProgramNode* node) {
  const std::string& op = node->GetText();
  const ProgramNode* left = node->GetChild(0);
  const ProgramNode* right = node->GetChild(1);
  if (op == "<" || op == ">" || op == "<=" || op == ">=") {
    const double a = Number(left);
    const double b = Number(right);
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    return a >= b;
  }
  // The texts as Evaluate gives them. A terminal's text is read where it is, without a
  // copy; the left one only when nothing is evaluated after it that could change it.
  std::string leftOwn;
  std::string rightOwn;
  const std::string& l = IsTerminalNode(right) ? TerminalText(left, leftOwn) : (leftOwn = Evaluate(left));
  const std::string& r = TerminalText(right, rightOwn);
  if (op == "=") return TextsEqual(l, r);
  if (op == "!=" || op == "<>") return !TextsEqual(l, r);
  return -1;
}

const std::string& ProgramRunner::TerminalText(const ProgramNode* node, std::string& own) {
  if (!IsTerminalNode(node)) return own = Evaluate(node);
  // What Evaluate does for a terminal, up to the copy of its text.
  NestingScope scope(*this);
  if (!Admit()) return own = kTimeoutText;
  return node->GetCode() == NodeCode::AttributeRef ? AttributeValue(store_, node->GetText()) : node->GetText();
}

std::string ProgramRunner::GetAtValue(const ProgramNode* node) {
  const std::string text = AttributeValue(store_, TextOf(node->GetChild(0)));
  const int64_t length = static_cast<int64_t>(text.size());
  const int64_t start = ToInt(Evaluate(node->GetChild(1)));
  if (start < 1 || start > length) return "0";
  const int64_t count = ToInt(Evaluate(node->GetChild(2)));
  if (start - 1 + count > length) return "0";
  if (count <= 0) return {};
  return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

std::string ProgramRunner::Step(const ProgramNode* node, const ProgramNode*& next) {
  using namespace NodeCode;
  next = nullptr;
  switch (node->GetCode()) {
    case Add: case Subtract: case Multiply: case Divide: case Modulo: case Negate: case MathFunction:
      return Arithmetic(node).Text();
    case Not: case And: case Or:
      return BoolText(LogicResult(node));
    case Compare: {
      const int result = CompareResult(node);
      return result < 0 ? std::string() : BoolText(result == 1);
    }
    case NumberConstant: case BooleanConstant: case StringConstant:
      return node->GetText();
    case AttributeRef:
      return AttributeValue(store_, node->GetText());
    case GetAt:
      return GetAtValue(node);
    case RpbCall:
      // Arguments and a chained statement are ignored; without a tree RPB() is empty.
      return rpbTree_ ? EvaluateRpbTree() : std::string();
    case FunctionCall:
      return CallValue(node, next);
    case Assign:
      AssignValue(TextOf(node->GetChild(0)), node->GetChild(1));
      next = node->GetChild(2);
      return {};
    case If: {
      if (Truth(node->GetChild(0))) {
        Evaluate(node->GetChild(1));
      } else {
        const ProgramNode* otherwise = node->GetChild(2);
        if (otherwise && otherwise->GetCode() != NoOp) Evaluate(otherwise);
      }
      next = node->GetChild(3);
      return {};
    }
    case While:
      while (Truth(node->GetChild(0))) Evaluate(node->GetChild(1));
      next = node->GetChild(2);
      return {};
    case DoUntil:
      do {
        Evaluate(node->GetChild(0));
      } while (Truth(node->GetChild(1)));
      next = node->GetChild(2);
      return {};
    case Map:
      RunMap(node);
      next = node->GetChild(2);
      return {};
    case Push:
      RunPush(node);
      next = node->GetChild(2);
      return {};
    case Pop: {
      std::string top = RunPop(node);
      next = node->GetChild(2);
      return top;
    }
    case Replace:
      RunReplace(node);
      next = node->GetChild(4);
      return {};
    case Declare:
      RunDeclare(node);
      next = node->GetChild(2);
      return {};
    default:  // NoOp, Value and codes without a rule
      return {};
  }
}

}  // namespace kelvor
