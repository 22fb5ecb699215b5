// Portable C rendering. The writer walks the evolved tree as Kelvor's compact numeric
// code does (the same coverage and the same name resolution, including the dynamic
// scope of user-function calls) and builds C expressions that apply Kelvor's value rules
// through small static helpers. It runs twice: the first walk finds which arguments
// must reach the C code as their texts (read by "=", as truths of numbers, or as the
// whole result), the second writes the file.

#include "render/portable_c.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "core/values.h"
#include "language/numeric_value.h"
#include "language/program_runner.h"
#include "render/functional_list.h"
#include "render/portable_c_expr.h"
#include "render/portable_c_helpers.h"

namespace kelvor {

namespace {

using namespace portable_c;

bool IsWholeKind(const ProgramNode& node) {
  if (node.GetCode() == NodeCode::Modulo) return true;
  if (node.GetCode() != NodeCode::MathFunction) return false;
  const MathName name = MathNameOf(node.GetText());
  return name == MathName::kRound || name == MathName::kTrunc;
}

// Where a call's text is only read back as a number (as the compact code requires of
// arguments and bodies): arithmetic, terminals and calls.
bool ReadsBackAsItsNumber(const ProgramNode* node) {
  if (!node) return false;
  const int32_t code = node->GetCode();
  return IsArithmeticCode(code) || NodeCode::IsTerminal(code) || code == NodeCode::FunctionCall;
}

std::string ArgumentName(int k) { return "arg" + std::to_string(k + 1); }
std::string FunctionName(const std::string& name) { return "u_" + name; }
std::string ParameterName(const std::string& name) { return "p_" + name; }

// ---- The writer ------------------------------------------------------------------------

// How kelvor_evolved takes an argument: as the number, the truth or the text of it.
enum class ArgumentForm { kNumber, kTruth, kText };

// What a node's parent reads from it; kRoot is the program's value, with its text.
enum class Read { kNumber, kTruth, kRoot };

// The C type of an expression.
enum class CType { kDouble, kInt, kText };

struct Expr {
  CExpr c;
  CType type = CType::kDouble;
  int64_t count = 0;   // evaluations Kelvor makes at most
  int32_t depth = 0;   // nesting, this node included
  int32_t calls = 0;   // user-function calls open at once at most
};

class Writer {
 public:
  Writer(const PortableCInput& input, const std::array<ArgumentForm, 6>& forms, const std::string& resultName)
      : input_(input), forms_(forms), resultName_(resultName) {
    const ProgramNode* root = input.branch;
    // A call at the root whose body divides writes the "1.0" of a zero divisor itself.
    if (root && root->GetCode() == NodeCode::FunctionCall)
      if (const FunctionSignature* f = input.functions.Find(root->GetText()); f && f->body)
        if (const ProgramNode* value = f->body->GetChild(1); value && value->GetCode() == NodeCode::Divide)
          writesText_ = f->name;
  }

  bool Walk() {
    root_ = Node(input_.branch, Read::kRoot);
    if (!refusal_.empty()) return false;
    if (root_.calls > ProgramRunner::kMaxCallDepth)
      return Refuse("user-function calls nested more than " + std::to_string(ProgramRunner::kMaxCallDepth) +
                    " deep, where Kelvor's calls stop");
    // The base program's Assign and RPB() come before the tree.
    if (2 + root_.depth > ProgramRunner::kMaxEvaluationNesting)
      return Refuse("evaluations nested more than " + std::to_string(ProgramRunner::kMaxEvaluationNesting) +
                    " deep, where Kelvor ends a run");
    if (input_.evaluationLimit != 0 && 2 + root_.count > input_.evaluationLimit)
      return Refuse("the evaluation limit: the environment stops an evaluation after " +
                    std::to_string(input_.evaluationLimit) + " evaluations, and this program may make " +
                    std::to_string(2 + root_.count));
    return true;
  }

  const std::string& Refusal() const { return refusal_; }
  bool ArgumentTextRead(int k) const { return textRead_[static_cast<size_t>(k)]; }

  std::string File() const;

 private:
  struct CallScope {
    const FunctionSignature* function;
    int set;      // parameters given their values so far
    bool inBody;  // past the arguments
  };
  struct FunctionInfo {
    enum State { kNone, kVisiting, kDone } state = kNone;
    Expr body;
    std::set<std::string> freeNames;  // names its body reads from outside its own call
    std::set<int> arguments;          // the arguments among them
    std::set<std::string> parametersRead;
    bool writesText = false;
  };
  // What a name reads where it stands.
  struct Resolved {
    enum Kind { kEmpty, kParameter, kArgument, kConstant } kind = kEmpty;
    int index = 0;
    std::string text;
    DataType type = DataType::Number;
  };

  bool Refuse(std::string why) {
    if (refusal_.empty()) refusal_ = std::move(why);
    return false;
  }
  Expr Refused(std::string why) {
    Refuse(std::move(why));
    return {CExpr::Atom("0"), CType::kDouble, 0, 0, 0};
  }
  void Use(Helper helper) { used_.insert(helper); }

  // The function whose body is being written (its C scope), or null at the tree.
  const CallScope* CScope() const {
    for (auto call = calls_.rbegin(); call != calls_.rend(); ++call)
      if (call->inBody) return &*call;
    return nullptr;
  }
  FunctionInfo* CScopeInfo() {
    const CallScope* scope = CScope();
    return scope ? &functions_[scope->function->name] : nullptr;
  }
  // Whether name is one of the names an open call declares.
  const CallScope* CallHolding(const std::string& name) const {
    for (auto call = calls_.rbegin(); call != calls_.rend(); ++call) {
      if (call->function->name == name) return &*call;
      for (const FunctionParameter& parameter : call->function->parameters)
        if (parameter.name == name) return &*call;
    }
    return nullptr;
  }

  std::optional<Resolved> Resolve(const std::string& name);
  Expr Node(const ProgramNode* node, Read read);
  Expr Arithmetic(const ProgramNode& node, Read read);
  Expr Logic(const ProgramNode& node, Read read);
  Expr Comparison(const ProgramNode& node, Read read);
  Expr Terminal(const ProgramNode& node, Read read);
  Expr Call(const ProgramNode& node, Read read);
  Expr Text(const std::string& text, DataType type, Read read, int64_t count);
  // The text "=" compares: a literal, or the C expression of an argument's text.
  std::optional<std::string> ComparedText(const ProgramNode& node, bool& isLiteral, std::string& literal);
  bool RenderFunction(const FunctionSignature& function);

  const PortableCInput& input_;
  std::array<ArgumentForm, 6> forms_;
  const std::string& resultName_;
  std::string writesText_;  // the function called at the root whose body divides
  std::string refusal_;
  Expr root_;
  std::vector<CallScope> calls_;
  std::map<std::string, FunctionInfo> functions_;
  std::vector<std::string> functionOrder_;  // as each body was finished
  std::set<Helper> used_;
  std::array<bool, 6> textRead_{};
  std::array<bool, 6> argumentUsed_{};
  int nesting_ = 0;
};

// The writer's own nesting: trees from files can be deep, and the stack is not.
constexpr int kMaxWriterNesting = 1000;

std::optional<Writer::Resolved> Writer::Resolve(const std::string& name) {
  Resolved resolved;
  const CallScope* scope = CScope();
  // The newest entries first: the open calls' levels, innermost first (their results
  // are empty until the body assigns them, their parameters until their arguments
  // are given).
  for (auto call = calls_.rbegin(); call != calls_.rend(); ++call) {
    if (call->function->name == name) return resolved;
    const std::vector<FunctionParameter>& parameters = call->function->parameters;
    for (size_t p = 0; p < parameters.size(); ++p) {
      if (parameters[p].name != name) continue;
      if (static_cast<int>(p) >= call->set) return resolved;
      if (&*call != scope) {
        Refuse("&" + name + " where it reads the parameter of a call of " + call->function->name +
               " from outside that function's body");
        return std::nullopt;
      }
      resolved.kind = Resolved::kParameter;
      resolved.index = static_cast<int>(p);
      functions_[call->function->name].parametersRead.insert(name);
      return resolved;
    }
  }
  // Level 0: the case's arguments, the environment's attributes.
  if (FunctionInfo* info = CScopeInfo()) info->freeNames.insert(name);
  for (int k = 0; k < input_.argumentCount; ++k) {
    if (name != "Argument" + std::to_string(k)) continue;
    resolved.kind = Resolved::kArgument;
    resolved.index = k;
    resolved.type = input_.argumentTypes[static_cast<size_t>(k)];
    argumentUsed_[static_cast<size_t>(k)] = true;
    if (FunctionInfo* info = CScopeInfo()) info->arguments.insert(k);
    return resolved;
  }
  if (name == "Target") {
    Refuse("&Target, which holds the previous case's target while RPB() runs");
    return std::nullopt;
  }
  resolved.kind = Resolved::kConstant;
  if (name == "Raw") return resolved;  // declared empty by the fitness test, set after the cases
  for (const PortableCInput::Attribute& attribute : input_.attributes) {
    if (attribute.name != name) continue;
    if (attribute.persistent) {
      Refuse("&" + name + ", a persistent attribute: its value depends on the cases run before");
      return std::nullopt;
    }
    // Fitness testing sets it to 0 before each case.
    resolved.text = "0";
    resolved.type = attribute.type;
    return resolved;
  }
  return resolved;  // not declared: the empty text
}

Expr Writer::Node(const ProgramNode* node, Read read) {
  if (!refusal_.empty()) return {CExpr::Atom("0"), CType::kDouble, 0, 0, 0};
  // An absent operand reads as 0 (or false) and is no evaluation.
  if (!node) {
    if (read == Read::kRoot) return Refused("an empty program");
    return {CExpr::Atom(read == Read::kTruth ? "0" : "0.0"), read == Read::kTruth ? CType::kInt : CType::kDouble, 0,
            0, 0};
  }
  struct Nesting {
    int& depth;
    explicit Nesting(int& d) : depth(++d) {}
    ~Nesting() { --depth; }
  } nesting(nesting_);
  if (nesting_ > kMaxWriterNesting)
    return Refused("an expression nested more than " + std::to_string(kMaxWriterNesting) + " levels deep");
  const int32_t code = node->GetCode();
  if (IsArithmeticCode(code)) return Arithmetic(*node, read);
  switch (code) {
    case NodeCode::Not:
    case NodeCode::And:
    case NodeCode::Or:
      return Logic(*node, read);
    case NodeCode::Compare:
      return Comparison(*node, read);
    case NodeCode::NumberConstant:
    case NodeCode::BooleanConstant:
    case NodeCode::StringConstant:
    case NodeCode::AttributeRef:
      return Terminal(*node, read);
    case NodeCode::FunctionCall:
      return Call(*node, read);
    case NodeCode::RpbCall:
      return Refused("RPB() inside the evolved program");
    case NodeCode::GetAt:
      return Refused("GetAt, which works on texts");
    default: {
      const std::string_view name = NodeCodeName(code);
      if (name.empty()) return Refused("a node of code " + std::to_string(code));
      return Refused("the statement " + std::string(name));
    }
  }
}

Expr Writer::Arithmetic(const ProgramNode& node, Read read) {
  const int32_t code = node.GetCode();
  struct Operation {
    Helper helper;
    const char* name;
  };
  Operation operation{kAdd, "kv_add"};
  switch (code) {
    case NodeCode::Add: break;
    case NodeCode::Subtract: operation = {kSubtract, "kv_sub"}; break;
    case NodeCode::Multiply: operation = {kMultiply, "kv_mul"}; break;
    case NodeCode::Divide: operation = {kDivide, "kv_div"}; break;
    case NodeCode::Modulo: operation = {kModulo, "kv_mod"}; break;
    case NodeCode::Negate: operation = {kNegate, "kv_neg"}; break;
    default:
      switch (MathNameOf(node.GetText())) {
        case MathName::kSin: operation = {kSin, "kv_sin"}; break;
        case MathName::kCos: operation = {kCos, "kv_cos"}; break;
        case MathName::kTan: operation = {kTan, "kv_tan"}; break;
        case MathName::kLog: operation = {kLog, "kv_log"}; break;
        case MathName::kSqrt: operation = {kSqrt, "kv_sqrt"}; break;
        case MathName::kAbs: operation = {kAbs, "kv_abs"}; break;
        case MathName::kRound: operation = {kRound, "kv_round"}; break;
        case MathName::kTrunc: operation = {kTrunc, "kv_trunc"}; break;
        case MathName::kUnknown:
          return Refused("the math function '" + node.GetText() + "', which Kelvor does not know");
      }
  }
  const int operands = IsBinaryArithmeticCode(code) ? 2 : 1;
  std::vector<CExpr> c;
  Expr result;
  for (int k = 0; k < operands; ++k) {
    Expr operand = Node(node.GetChild(k), Read::kNumber);
    result.count += operand.count;
    result.depth = std::max(result.depth, operand.depth);
    result.calls = std::max(result.calls, operand.calls);
    c.push_back(std::move(operand.c));
  }
  result.count += 1;
  result.depth += 1;
  if (read == Read::kRoot && code == NodeCode::Divide) {
    Use(kQuotient);
    c.push_back(CExpr::Atom("out"));
    result.c = CExpr::Call("kv_quotient", std::move(c));
    return result;
  }
  Use(operation.helper);
  result.c = CExpr::Call(operation.name, std::move(c));
  if (read == Read::kTruth) {
    const bool whole = IsWholeKind(node);
    Use(whole ? kWholeTruth : kDecimalTruth);
    result.c = CExpr::Call(whole ? "kv_whole_truth" : "kv_decimal_truth", {std::move(result.c)});
    result.type = CType::kInt;
  } else if (read == Read::kRoot) {
    const bool whole = IsWholeKind(node);
    Use(whole ? kAsWhole : kAsReal);
    result.c = CExpr::Call(whole ? "kv_as_whole" : "kv_as_real", {std::move(result.c), CExpr::Atom("out")});
  }
  return result;
}

Expr Writer::Logic(const ProgramNode& node, Read read) {
  const int32_t code = node.GetCode();
  Expr left = Node(node.GetChild(0), Read::kTruth);
  Expr result;
  result.type = CType::kInt;
  if (code == NodeCode::Not) {
    result = left;
    result.c = CExpr::Not(std::move(left.c));
  } else {
    Expr right = Node(node.GetChild(1), Read::kTruth);
    result.count = left.count + right.count;
    result.depth = std::max(left.depth, right.depth);
    result.calls = std::max(left.calls, right.calls);
    result.c = CExpr::Infix(code == NodeCode::And ? "&&" : "||", std::move(left.c), std::move(right.c));
  }
  result.type = CType::kInt;
  result.count += 1;
  result.depth += 1;
  if (read == Read::kRoot) {
    Use(kAsTruth);
    result.c = CExpr::Call("kv_as_truth", {std::move(result.c), CExpr::Atom("out")});
  }
  return result;
}

std::optional<std::string> Writer::ComparedText(const ProgramNode& node, bool& isLiteral, std::string& literal) {
  isLiteral = true;
  if (node.GetCode() != NodeCode::AttributeRef) {
    literal = node.GetText();
    return std::nullopt;
  }
  const std::string& name = node.GetText();
  if (const CallScope* call = CallHolding(name)) {
    Refuse("\"=\" on &" + name + ", a name of the call of " + call->function->name);
    return std::nullopt;
  }
  const std::optional<Resolved> resolved = Resolve(name);
  if (!resolved) return std::nullopt;
  if (resolved->kind == Resolved::kArgument) {
    isLiteral = false;
    textRead_[static_cast<size_t>(resolved->index)] = true;
    return ArgumentName(resolved->index);
  }
  literal = resolved->text;
  return std::nullopt;
}

Expr Writer::Comparison(const ProgramNode& node, Read read) {
  const std::string& op = node.GetText();
  Expr result;
  result.type = CType::kInt;
  if (op == "<" || op == ">" || op == "<=" || op == ">=") {
    Expr left = Node(node.GetChild(0), Read::kNumber);
    Expr right = Node(node.GetChild(1), Read::kNumber);
    result.count = left.count + right.count;
    result.depth = std::max(left.depth, right.depth);
    result.calls = std::max(left.calls, right.calls);
    result.c = CExpr::Infix(op, std::move(left.c), std::move(right.c));
  } else if (op == "=" || op == "!=" || op == "<>") {
    // Texts compared: only where both operands are terminals, as the compact code.
    const ProgramNode* left = node.GetChild(0);
    const ProgramNode* right = node.GetChild(1);
    if (!left || !right || !NodeCode::IsTerminal(left->GetCode()) || !NodeCode::IsTerminal(right->GetCode()))
      return Refused("\"" + op + "\" between operands that are not both constants or attributes");
    bool leftLiteral = true;
    bool rightLiteral = true;
    std::string leftText;
    std::string rightText;
    const std::optional<std::string> leftC = ComparedText(*left, leftLiteral, leftText);
    const std::optional<std::string> rightC = ComparedText(*right, rightLiteral, rightText);
    if (!refusal_.empty()) return Refused(refusal_);
    const bool equal = op == "=";
    if (leftLiteral && rightLiteral) {
      result.c = CExpr::Atom(TextsEqual(leftText, rightText) == equal ? "1" : "0");
    } else {
      auto operand = [&](bool literal, const std::string& text, const std::optional<std::string>& c) {
        if (!literal) return std::optional<CExpr>(CExpr::Atom(*c));
        const std::optional<std::string> quoted = StringLiteral(text);
        if (!quoted) return std::optional<CExpr>();
        return std::optional<CExpr>(CExpr::Atom(*quoted));
      };
      std::optional<CExpr> a = operand(leftLiteral, leftText, leftC);
      std::optional<CExpr> b = operand(rightLiteral, rightText, rightC);
      if (!a || !b) return Refused("a text C cannot hold (a NUL character, or more than 4095 characters)");
      Use(kTextsEqual);
      result.c = CExpr::Call("kv_texts_equal", {std::move(*a), std::move(*b)});
      if (!equal) result.c = CExpr::Not(std::move(result.c));
    }
    result.count = 2;
    result.depth = 1;
  } else {
    return Refused("the comparison '" + op + "', which Kelvor does not know");
  }
  result.count += 1;
  result.depth += 1;
  if (read == Read::kRoot) {
    Use(kAsTruth);
    result.c = CExpr::Call("kv_as_truth", {std::move(result.c), CExpr::Atom("out")});
  }
  return result;
}

// The value of a terminal whose text is known here.
Expr Writer::Text(const std::string& text, DataType type, Read read, int64_t count) {
  Expr result;
  result.count = count;
  result.depth = 1;
  if (read == Read::kNumber) {
    result.c = CExpr::Atom(DoubleLiteral(ToNumber(text)));
  } else if (read == Read::kTruth) {
    result.c = CExpr::Atom(IsTrue(text) ? "1" : "0");
    result.type = CType::kInt;
  } else {
    const std::optional<std::string> quoted = StringLiteral(text);
    if (!quoted) return Refused("a text C cannot hold (a NUL character, or more than 4095 characters)");
    if (type == DataType::Boolean) {
      Use(kAsTruthText);
      result.c = CExpr::Call("kv_as_truth_text",
                             {CExpr::Atom(*quoted), CExpr::Atom(IsTrue(text) ? "1" : "0"), CExpr::Atom("out")});
      result.type = CType::kInt;
    } else if (type == DataType::String) {
      Use(kAsText);
      result.c = CExpr::Call("kv_as_text", {CExpr::Atom(*quoted), CExpr::Atom("out")});
      result.type = CType::kText;
    } else {
      Use(kAsNumberText);
      result.c = CExpr::Call("kv_as_number_text",
                             {CExpr::Atom(*quoted), CExpr::Atom(DoubleLiteral(ToNumber(text))), CExpr::Atom("out")});
    }
  }
  return result;
}

Expr Writer::Terminal(const ProgramNode& node, Read read) {
  const int32_t code = node.GetCode();
  if (code != NodeCode::AttributeRef) {
    const DataType type = code == NodeCode::BooleanConstant  ? DataType::Boolean
                          : code == NodeCode::StringConstant ? DataType::String
                                                             : DataType::Number;
    return Text(node.GetText(), type, read, 1);
  }
  const std::string& name = node.GetText();
  const std::optional<Resolved> resolved = Resolve(name);
  if (!resolved) return Refused(refusal_);
  Expr result;
  result.count = 1;
  result.depth = 1;
  switch (resolved->kind) {
    case Resolved::kEmpty:
    case Resolved::kConstant:
      return Text(resolved->text, resolved->type, read, 1);
    case Resolved::kParameter:
      // A parameter holds its argument's number; its truth and text are not kept.
      if (read != Read::kNumber)
        return Refused("the truth of &" + name + ", a parameter of " + CScope()->function->name);
      result.c = CExpr::Atom(ParameterName(name));
      return result;
    case Resolved::kArgument: {
      const int k = resolved->index;
      const std::string c = ArgumentName(k);
      const ArgumentForm form = forms_[static_cast<size_t>(k)];
      if (read == Read::kNumber) {
        if (form == ArgumentForm::kText) {
          Use(kNumber);
          result.c = CExpr::Call("kv_number", {CExpr::Atom(c)});
        } else {
          result.c = CExpr::Atom(c);
        }
      } else if (read == Read::kTruth) {
        result.type = CType::kInt;
        // A number's truth is that of its text: "1" is true, "1.0" is not.
        if (form != ArgumentForm::kTruth) textRead_[static_cast<size_t>(k)] = true;
        if (form == ArgumentForm::kTruth) {
          result.c = CExpr::Atom(c);
        } else {
          Use(kIsTrue);
          result.c = CExpr::Call("kv_is_true", {CExpr::Atom(c)});
        }
      } else {
        textRead_[static_cast<size_t>(k)] = true;
        if (resolved->type == DataType::Boolean) {
          Use(kAsTruthText);
          Use(kIsTrue);
          result.c = CExpr::Call("kv_as_truth_text",
                                 {CExpr::Atom(c), CExpr::Call("kv_is_true", {CExpr::Atom(c)}), CExpr::Atom("out")});
          result.type = CType::kInt;
        } else if (resolved->type == DataType::String) {
          Use(kAsText);
          result.c = CExpr::Call("kv_as_text", {CExpr::Atom(c), CExpr::Atom("out")});
          result.type = CType::kText;
        } else {
          Use(kAsNumberText);
          Use(kNumber);
          result.c = CExpr::Call("kv_as_number_text",
                                 {CExpr::Atom(c), CExpr::Call("kv_number", {CExpr::Atom(c)}), CExpr::Atom("out")});
        }
      }
      return result;
    }
  }
  return result;
}

bool Writer::RenderFunction(const FunctionSignature& function) {
  FunctionInfo& info = functions_[function.name];
  if (info.state == FunctionInfo::kDone) return true;
  if (info.state == FunctionInfo::kVisiting)
    return Refuse(function.name + " calls itself (directly or through other functions)");
  info.state = FunctionInfo::kVisiting;
  info.writesText = function.name == writesText_;
  // The body is written once, in a scope of its own: its call's level alone.
  std::vector<CallScope> outer = std::move(calls_);
  calls_.clear();
  calls_.push_back({&function, static_cast<int>(function.parameters.size()), true});
  Expr body = Node(function.body->GetChild(1), info.writesText ? Read::kRoot : Read::kNumber);
  calls_ = std::move(outer);
  FunctionInfo& done = functions_[function.name];  // the map may have grown
  done.body = std::move(body);
  done.state = FunctionInfo::kDone;
  functionOrder_.push_back(function.name);
  return refusal_.empty();
}

Expr Writer::Call(const ProgramNode& node, Read read) {
  const std::string& name = node.GetText();
  if (read == Read::kTruth) return Refused("the truth of a call of " + name);
  const FunctionSignature* function = input_.functions.Find(name);
  if (!function) return Refused("a call of " + name + ", which is not a user function of the environment");
  if (!function->body) return Refused("a call of " + name + ", which has no compiled body");
  const auto count = static_cast<int>(function->parameters.size());
  if (count > ProgramNode::kSlots) return Refused("a call of " + name + " with more parameters than a node holds");
  for (int i = 0; i < count; ++i) {
    const ProgramNode* argument = node.GetChild(i);
    if (!argument) return Refused("a call of " + name + " without all its arguments");
    if (!ReadsBackAsItsNumber(argument))
      return Refused("an argument of " + name + " that is not arithmetic, a constant, an attribute or a call");
  }
  if (count < ProgramNode::kSlots && node.GetChild(count)) return Refused("a statement after a call of " + name);
  const ProgramNode* body = function->body;
  const ProgramNode* target = body->GetChild(0);
  if (body->GetCode() != NodeCode::Assign || body->GetChild(2) || !target ||
      target->GetCode() != NodeCode::AttributeRef || target->GetText() != name ||
      !ReadsBackAsItsNumber(body->GetChild(1)))
    return Refused("the body of " + name + ", which does more than assign an arithmetic expression to &" + name);
  if (read == Read::kRoot && !IsArithmeticCode(body->GetChild(1)->GetCode()))
    return Refused("a call of " + name + " as the program's value, where its body's value is not arithmetic");
  for (int i = 0; i < count; ++i) {
    const std::string& parameter = function->parameters[static_cast<size_t>(i)].name;
    bool clash = parameter == name;
    for (int j = 0; j < i; ++j) clash = clash || parameter == function->parameters[static_cast<size_t>(j)].name;
    if (clash) return Refused("the parameters of " + name + ", whose names are not distinct");
  }

  Expr result;
  std::vector<CExpr> operands;
  // The arguments, each given in turn once the call's level exists.
  calls_.push_back({function, 0, false});
  for (int i = 0; i < count; ++i) {
    Expr argument = Node(node.GetChild(i), Read::kNumber);
    calls_.back().set = i + 1;
    result.count += argument.count;
    result.depth = std::max(result.depth, argument.depth);
    result.calls = std::max(result.calls, argument.calls);
    operands.push_back(std::move(argument.c));
  }
  calls_.pop_back();
  if (!refusal_.empty() || !RenderFunction(*function)) return Refused(refusal_);
  const FunctionInfo& info = functions_[name];
  // The body reads its free names where the call stands: none may be a name that an
  // open call declares, which the C function could not see.
  for (const std::string& free : info.freeNames)
    if (const CallScope* holder = CallHolding(free))
      return Refused(name + "'s body reading &" + free + ", which the call of " + holder->function->name +
                     " around it declares (names are scoped by the calls that are open)");
  if (FunctionInfo* caller = CScopeInfo()) {
    caller->freeNames.insert(info.freeNames.begin(), info.freeNames.end());
    caller->arguments.insert(info.arguments.begin(), info.arguments.end());
  }
  for (const int k : info.arguments) operands.push_back(CExpr::Atom(ArgumentName(k)));
  if (info.writesText) operands.push_back(CExpr::Atom(read == Read::kRoot ? "out" : "NULL"));
  // The call, the body's Assign one level deeper and its value one more.
  result.count += 2 + info.body.count;
  result.depth = 1 + std::max(result.depth, 1 + info.body.depth);
  result.calls = std::max(result.calls, 1 + info.body.calls);
  result.c = CExpr::Call(FunctionName(name), std::move(operands));
  if (read == Read::kRoot && !info.writesText) {
    const bool whole = IsWholeKind(*body->GetChild(1));
    Use(whole ? kAsWhole : kAsReal);
    result.c = CExpr::Call(whole ? "kv_as_whole" : "kv_as_real", {std::move(result.c), CExpr::Atom("out")});
  }
  return result;
}

// "&F := " and the body's value as a functional list, safe inside a C comment.
std::string BodyComment(const FunctionSignature& function) {
  std::string value = NodeToFunctionalList(function.body->GetChild(1));
  if (value.empty() || value[0] != ' ') value.insert(0, " ");
  std::string text = "&" + function.name + " :=" + value;
  for (size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at)) text.insert(at + 1, " ");
  return text;
}

std::string_view CTypeName(CType type) {
  switch (type) {
    case CType::kDouble: return "double";
    case CType::kInt: return "int";
    case CType::kText: return "const char *";
  }
  return "double";
}

std::string_view FormType(ArgumentForm form) {
  switch (form) {
    case ArgumentForm::kNumber: return "double ";
    case ArgumentForm::kTruth: return "int ";
    case ArgumentForm::kText: return "const char *";
  }
  return "double ";
}

std::string Writer::File() const {
  const int n = input_.argumentCount;
  std::set<Helper> helpers = used_;
  helpers.insert(kReadLine);
  for (int k = 0; k < n; ++k)
    if (forms_[static_cast<size_t>(k)] == ArgumentForm::kTruth) helpers.insert(kReadTruth);
    else if (forms_[static_cast<size_t>(k)] == ArgumentForm::kNumber) helpers.insert(kNumber);
  // Each helper's own needs, which come earlier in the list.
  for (int h = kHelperCount - 1; h >= 0; --h)
    if (helpers.count(static_cast<Helper>(h)))
      for (const Helper need : HelperOf(static_cast<Helper>(h)).needs) helpers.insert(need);

  std::string parameters;
  std::string argumentsNote;
  for (int k = 0; k < n; ++k) {
    const ArgumentForm form = forms_[static_cast<size_t>(k)];
    parameters += (k > 0 ? ", " : "") + std::string(FormType(form)) + ArgumentName(k);
    argumentsNote += " *     " + ArgumentName(k) + " is &Argument" + std::to_string(k) +
                     (form == ArgumentForm::kNumber  ? ", as a number"
                      : form == ArgumentForm::kTruth ? ", as a truth (1 or 0)"
                                                     : ", as its text") +
                     "\n";
  }
  const std::string resultType(CTypeName(root_.type));
  const std::string resultDeclaration =
      resultType + (root_.type == CType::kText ? "" : " ") + "kelvor_evolved(" + parameters + ")";

  std::string f;
  f += "/*\n"
       " * Portable C of a program evolved by Kelvor. kelvor_evolved() computes, for one\n"
       " * fitness case, the value that the base program\n"
       " *     &" + resultName_ + " := RPB();\n"
       " * assigns, by Kelvor's own value rules: every arithmetic result is read back from\n"
       " * its text with six decimals, division by zero gives 1, and so on.\n"
       " *\n" + argumentsNote +
       " *\n"
       " * Build: cc -std=c99 -o evolved FILE.c -lm\n"
       " * Run:   ./evolved ARGUMENT...   prints the result of one case\n"
       " *        ./evolved < CASES       one case per line, its arguments separated by commas\n"
       " * Results are written as Kelvor writes them.\n"
       " */\n"
       "#include <math.h>\n"
       "#include <stdio.h>\n"
       "#include <stdlib.h>\n"
       "#include <string.h>\n"
       "\n"
       "enum { KV_ARGUMENTS = " + std::to_string(n) + ", KV_TEXT_SIZE = 400 };\n"
       "\n" + resultDeclaration + ";\n"
       "\n"
       "/* ---- Kelvor's value rules ---- */\n";
  for (int h = 0; h < kHelperCount; ++h) {
    if (!helpers.count(static_cast<Helper>(h)) || h == kReadLine || h == kReadTruth) continue;
    f += "\n";
    f += HelperOf(static_cast<Helper>(h)).code;
  }

  // The user functions, in the environment's order, declared before any is defined.
  std::vector<const FunctionSignature*> called;
  for (const FunctionSignature& function : input_.functions.All())
    if (functions_.count(function.name)) called.push_back(&function);
  std::map<std::string, std::string> heads;
  for (const FunctionSignature* function : called) {
    const FunctionInfo& info = functions_.at(function->name);
    std::string list;
    for (const FunctionParameter& parameter : function->parameters)
      list += (list.empty() ? "" : ", ") + std::string("double ") + ParameterName(parameter.name);
    for (const int k : info.arguments)
      list += (list.empty() ? "" : ", ") + std::string(FormType(forms_[static_cast<size_t>(k)])) + ArgumentName(k);
    if (info.writesText) list += (list.empty() ? "" : ", ") + std::string("FILE *out");
    heads[function->name] = "static double " + FunctionName(function->name) + "(" + (list.empty() ? "void" : list) + ")";
  }
  if (!called.empty()) {
    f += "\n/* ---- User functions ---- */\n\n";
    for (const FunctionSignature* function : called) f += heads[function->name] + ";\n";
    for (const FunctionSignature* function : called) {
      const FunctionInfo& info = functions_.at(function->name);
      f += "\n/* " + BodyComment(*function) + " */\n";
      f += heads[function->name] + "\n{\n";
      for (const FunctionParameter& parameter : function->parameters)
        if (!info.parametersRead.count(parameter.name)) f += "    (void)" + ParameterName(parameter.name) + ";\n";
      f += "    return ";
      WriteExpr(info.body.c, 11, f);
      f += ";\n}\n";
    }
  }

  std::string valueParameters = parameters + (parameters.empty() ? "" : ", ") + "FILE *out";
  std::string passed;
  for (int k = 0; k < n; ++k) passed += (k > 0 ? ", " : "") + ArgumentName(k);
  f += "\n/* ---- The evolved program ---- */\n"
       "\n/* The value RPB() gives, written to out (when not NULL) as Kelvor writes it. */\n"
       "static " + resultType + (root_.type == CType::kText ? "" : " ") + "kelvor_value(" + valueParameters +
       ")\n{\n";
  for (int k = 0; k < n; ++k)
    if (!argumentUsed_[static_cast<size_t>(k)]) f += "    (void)" + ArgumentName(k) + ";\n";
  f += "    return ";
  WriteExpr(root_.c, 11, f);
  f += ";\n}\n"
       "\n" + resultDeclaration + "\n{\n"
       "    return kelvor_value(" + passed + (passed.empty() ? "" : ", ") + "NULL);\n"
       "}\n";

  f += "\n/* ---- Running it ---- */\n\n";
  f += HelperOf(kReadLine).code;
  if (helpers.count(kReadTruth)) {
    f += "\n";
    f += HelperOf(kReadTruth).code;
  }
  f += "\n/* Runs one case given as texts: prints its result, or says why it cannot. */\n"
       "static int kv_case(char **field, long line)\n"
       "{\n";
  std::string call;
  for (int k = 0; k < n; ++k) {
    const std::string a = ArgumentName(k);
    const std::string t = "field[" + std::to_string(k) + "]";
    switch (forms_[static_cast<size_t>(k)]) {
      case ArgumentForm::kNumber: f += "    double " + a + " = kv_number(" + t + ");\n"; break;
      case ArgumentForm::kText: f += "    const char *" + a + " = " + t + ";\n"; break;
      case ArgumentForm::kTruth: f += "    int " + a + ";\n"; break;
    }
  }
  bool lineUsed = false;
  for (int k = 0; k < n; ++k) {
    if (forms_[static_cast<size_t>(k)] != ArgumentForm::kTruth) continue;
    const std::string a = ArgumentName(k);
    f += "    if (!kv_read_truth(field[" + std::to_string(k) + "], " + std::to_string(k + 1) + ", line, &" + a +
         "))\n        return 0;\n";
    lineUsed = true;
  }
  if (!lineUsed) f += "    (void)line;\n";
  f += "    kelvor_value(" + passed + ", stdout);\n"
       "    putchar('\\n');\n"
       "    return 1;\n"
       "}\n"
       "\n";
  f += kMainFunction;
  return f;
}

// The attribute that a base program of the shape "&R := RPB();" assigns; null otherwise.
const std::string* ResultAttribute(const ProgramNode* base) {
  if (!base || base->GetCode() != NodeCode::Assign || base->GetChild(2)) return nullptr;
  const ProgramNode* target = base->GetChild(0);
  const ProgramNode* source = base->GetChild(1);
  if (!target || target->GetCode() != NodeCode::AttributeRef || !source || source->GetCode() != NodeCode::RpbCall)
    return nullptr;
  return &target->GetText();
}

}  // namespace

std::string PortableC::Shown() const {
  if (ok) return text;
  return "/* Portable C cannot express this program: " + refusal + ". */\n";
}

PortableC GeneratePortableC(const PortableCInput& input) {
  PortableC result;
  if (!input.baseTree) {
    result.refusal = "there is no compiled base program (the environment was not prepared)";
    return result;
  }
  const std::string* resultName = ResultAttribute(input.baseTree);
  if (!resultName) {
    result.refusal = "its base program, which does more than assign RPB() to an attribute (as &Result := RPB();)";
    return result;
  }
  if (!input.branch) {
    result.refusal = "there is no evolved program";
    return result;
  }
  if (input.argumentCount < 1 || input.argumentCount > 6) {
    result.refusal = "the number of arguments, which is not 1 to 6";
    return result;
  }
  // First walk: the arguments whose texts are read. Second: the file.
  std::array<ArgumentForm, 6> forms{};
  for (size_t k = 0; k < forms.size(); ++k) {
    const DataType type = input.argumentTypes[k];
    forms[k] = type == DataType::Boolean  ? ArgumentForm::kTruth
               : type == DataType::String ? ArgumentForm::kText
                                          : ArgumentForm::kNumber;
  }
  Writer first(input, forms, *resultName);
  if (!first.Walk()) {
    result.refusal = first.Refusal();
    return result;
  }
  for (int k = 0; k < input.argumentCount; ++k)
    if (first.ArgumentTextRead(k)) forms[static_cast<size_t>(k)] = ArgumentForm::kText;
  Writer writer(input, forms, *resultName);
  if (!writer.Walk()) {
    result.refusal = writer.Refusal();
    return result;
  }
  result.ok = true;
  result.text = writer.File();
  return result;
}

}  // namespace kelvor
