// The interpreter's expression half: the value of every expression node, and the
// counted entry points Evaluate, Number and Truth.
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/node_codes.h"
#include "core/values.h"
#include "language/attribute_store.h"
#include "language/compiled_program.h"
#include "language/function_table.h"

namespace kelvor {

namespace {
constexpr std::string_view kTimeoutText = "TIMEOUTERROR";
const std::string kNoText;

const std::string& TextOf(const ProgramNode* node) { return node ? node->GetText() : kNoText; }

const std::string& AttributeValue(const AttributeStore* store, std::string_view name) {
  return store ? store->Get(name) : kNoText;
}

// Truncation toward zero into 32 bits; values beyond the range saturate and NaN gives 0,
// so that no conversion is undefined.
int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool TextsEqual(const std::string& left, const std::string& right) {
  const int leftCode = BoolCode(left);
  const int rightCode = BoolCode(right);
  if (leftCode != -1 && rightCode != -1) return IsTrue(left) == IsTrue(right);
  if (IsNumberText(left) && IsNumberText(right)) return ToNumber(left) == ToNumber(right);
  return left == right;
}

enum class MathName { kSin, kCos, kTan, kLog, kSqrt, kAbs, kRound, kTrunc, kUnknown };

struct MathSpelling {
  std::string_view name;
  MathName kind;
};

// The first letter and the length pick the one known name to compare with, instead
// of a compare per known name.
MathName MathNameOf(std::string_view name) {
  const bool three = name.size() == 3;
  MathSpelling candidate{};
  switch (name.empty() ? '\0' : name[0]) {
    case 's': candidate = three ? MathSpelling{"sin", MathName::kSin} : MathSpelling{"sqrt", MathName::kSqrt}; break;
    case 't': candidate = three ? MathSpelling{"tan", MathName::kTan} : MathSpelling{"trunc", MathName::kTrunc}; break;
    case 'c': candidate = {"cos", MathName::kCos}; break;
    case 'l': candidate = {"log", MathName::kLog}; break;
    case 'a': candidate = {"abs", MathName::kAbs}; break;
    case 'r': candidate = {"round", MathName::kRound}; break;
    default: return MathName::kUnknown;
  }
  return name == candidate.name ? candidate.kind : MathName::kUnknown;
}

std::string BoolText(bool value) { return std::string(value ? kTrueText : kFalseText); }
}  // namespace

// The result of an arithmetic or math node before it becomes text.
struct CompiledProgram::NumericValue {
  enum Kind { kReal, kWhole, kDivisionByZero, kUnknownFunction };
  Kind kind = kReal;
  double real = 0.0;
  long whole = 0;

  static NumericValue Real(double value) { return {kReal, value, 0}; }
  static NumericValue Whole(long value) { return {kWhole, 0.0, value}; }

  std::string Text() const {
    switch (kind) {
      case kReal: return FormatNumber(real);
      case kWhole: return FormatInteger(whole);
      case kDivisionByZero: return "1.0";
      case kUnknownFunction: return "UNKNOWN FUNCTION";
    }
    return {};
  }
  // ToNumber(Text()).
  double Number() const {
    switch (kind) {
      case kReal: return RoundToSixDecimals(real);
      case kWhole: return static_cast<double>(whole);
      case kDivisionByZero: return 1.0;
      case kUnknownFunction: return 0.0;
    }
    return 0.0;
  }
  // IsTrue(Text()): a "%f" text never is; a whole number is when it is 1.
  bool Truth() const { return kind == kWhole && whole == 1; }
};

// Counts native nesting; past the bound the run ends like a passed evaluation limit.
class CompiledProgram::NestingScope {
 public:
  explicit NestingScope(CompiledProgram& program) : program_(program) {
    if (++program_.evaluationNesting_ > kMaxEvaluationNesting) program_.countCeiling_ = -1;
  }
  ~NestingScope() { --program_.evaluationNesting_; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;

 private:
  CompiledProgram& program_;
};

inline bool CompiledProgram::Admit() { return ++evaluationCount_ <= countCeiling_; }

std::string CompiledProgram::Evaluate(const ProgramNode* node) {
  if (!node) return {};
  NestingScope scope(*this);
  if (!Admit()) return std::string(kTimeoutText);
  const ProgramNode* next = nullptr;
  std::string value = Step(node, next);
  // A statement chain runs as a loop (chains can be as long as the program); each
  // chained statement is one more evaluation, and the chain's value is its first's.
  while (next) {
    const ProgramNode* current = next;
    next = nullptr;
    if (!Admit()) break;
    Step(current, next);
  }
  return value;
}

double CompiledProgram::Number(const ProgramNode* node) {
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
    default:
      return ToNumber(Evaluate(node));
  }
}

bool CompiledProgram::Truth(const ProgramNode* node) {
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

CompiledProgram::NumericValue CompiledProgram::Arithmetic(const ProgramNode* node) {
  using namespace NodeCode;
  const ProgramNode* left = node->GetChild(0);
  switch (node->GetCode()) {
    case Add: {
      const double a = Number(left);
      return NumericValue::Real(a + Number(node->GetChild(1)));
    }
    case Subtract: {
      const double a = Number(left);
      return NumericValue::Real(a - Number(node->GetChild(1)));
    }
    case Multiply: {
      const double a = Number(left);
      return NumericValue::Real(a * Number(node->GetChild(1)));
    }
    case Divide: {
      const double a = Number(left);
      const double b = Number(node->GetChild(1));
      if (b == 0.0) return NumericValue{NumericValue::kDivisionByZero};
      return NumericValue::Real(a / b);
    }
    case Modulo: {
      const int64_t a = TruncateToInt32(Number(left));
      int64_t b = TruncateToInt32(Number(node->GetChild(1)));
      if (b == 0) b = 1;
      return NumericValue::Whole(static_cast<long>(a % b));  // 64-bit: INT32_MIN % -1 is fine
    }
    case Negate:
      return NumericValue::Real(-1.0 * Number(left));
    case MathFunction: {
      const double x = Number(left);
      switch (MathNameOf(node->GetText())) {
        case MathName::kSin: return NumericValue::Real(std::sin(x));
        case MathName::kCos: return NumericValue::Real(std::cos(x));
        case MathName::kTan: return NumericValue::Real(std::tan(x));
        case MathName::kLog: return NumericValue::Real(std::log(x));
        case MathName::kSqrt: return NumericValue::Real(std::sqrt(x));
        case MathName::kAbs: return NumericValue::Real(std::fabs(x));
        case MathName::kRound: return NumericValue::Whole(WholePartOfSixDecimals(x + 0.5));
        case MathName::kTrunc: return NumericValue::Whole(WholePartOfSixDecimals(x));
        case MathName::kUnknown: break;
      }
      return NumericValue{NumericValue::kUnknownFunction};
    }
    default:
      return NumericValue{NumericValue::kUnknownFunction};
  }
}

bool CompiledProgram::LogicResult(const ProgramNode* node) {
  switch (node->GetCode()) {
    case NodeCode::Not:
      return !Truth(node->GetChild(0));
    case NodeCode::And:
      return Truth(node->GetChild(0)) && Truth(node->GetChild(1));  // slot 1 only when needed
    default:  // Or
      return Truth(node->GetChild(0)) || Truth(node->GetChild(1));
  }
}

int CompiledProgram::CompareResult(const ProgramNode* node) {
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
  const std::string l = Evaluate(left);
  const std::string r = Evaluate(right);
  if (op == "=") return TextsEqual(l, r);
  if (op == "!=" || op == "<>") return !TextsEqual(l, r);
  return -1;
}

std::string CompiledProgram::GetAtValue(const ProgramNode* node) {
  const std::string text = AttributeValue(store_, TextOf(node->GetChild(0)));
  const int64_t length = static_cast<int64_t>(text.size());
  const int64_t start = ToInt(Evaluate(node->GetChild(1)));
  if (start < 1 || start > length) return "0";
  const int64_t count = ToInt(Evaluate(node->GetChild(2)));
  if (start - 1 + count > length) return "0";
  if (count <= 0) return {};
  return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

std::string CompiledProgram::Step(const ProgramNode* node, const ProgramNode*& next) {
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
      return rpbTree_ ? Evaluate(rpbTree_) : std::string();
    case FunctionCall:
      return CallValue(node, next);
    case Assign: {
      const std::string value = Evaluate(node->GetChild(1));
      if (store_) store_->Set(TextOf(node->GetChild(0)), value);
      next = node->GetChild(2);
      return {};
    }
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
