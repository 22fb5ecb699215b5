// Portable C rendering. The writer walks the evolved tree as Kelvor's compact numeric
// code does (the same coverage and the same name resolution, including the dynamic
// scope of user-function calls) and builds C expressions that apply Kelvor's value rules
// through small static helpers. It runs twice: the first walk finds which arguments
// must reach the C code as their texts (read by "=", as truths of numbers, or as the
// whole result), the second writes the file.
//
// This half is the walk: the C expression of every node.

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "core/values.h"
#include "language/numeric_value.h"
#include "render/portable_c_writer.h"

namespace kelvor::portable_c {

namespace {

// Modulo, round and trunc count as whole-valued, so their truth and their written result go
// through kv_whole_truth and kv_as_whole. Every other arithmetic node, sqrt or Add for example,
// goes through the decimal helpers.
bool IsWholeKind(const ProgramNode& node) {
  if (node.GetCode() == NodeCode::Modulo) return true;
  if (node.GetCode() != NodeCode::MathFunction) return false;
  const MathName name = MathNameOf(node.GetText());
  return name == MathName::kRound || name == MathName::kTrunc;
}

// Where a call's text is only read back as a number (as the compact code requires of
// arguments and bodies): arithmetic, terminals and calls.
bool ReadsBackAsItsNumber(const ProgramNode* node) {
  // A missing node does not qualify, so Call refuses a body whose child 1 is absent.
  if (!node) return false;
  const int32_t code = node->GetCode();
  // Logic, comparisons and statements are left out. Only arithmetic codes, any terminal and a
  // user-function call pass.
  return IsArithmeticCode(code) || NodeCode::IsTerminal(code) || code == NodeCode::FunctionCall;
}

// The writer's own nesting: trees from files can be deep, and the stack is not.
constexpr int kMaxWriterNesting = 1000;

}  // namespace

// Names are looked up from the innermost open call outward, then at level 0. A nullopt result
// means Refuse has already recorded why. A Resolved returned before its kind is set stands for an
// unfilled name and is read as constructed here.
std::optional<Writer::Resolved> Writer::Resolve(const std::string& name) {
  Resolved resolved;
  // The scope whose body is being written. Only its own parameters may be read as C parameters.
  const CallScope* scope = CScope();
  // The newest entries first: the open calls' levels, innermost first (their results
  // are empty until the body assigns them, their parameters until their arguments
  // are given).
  for (auto call = calls_.rbegin(); call != calls_.rend(); ++call) {
    // The function's own name is its result, which is still unassigned while its call is open.
    if (call->function->name == name) return resolved;
    const std::vector<FunctionParameter>& parameters = call->function->parameters;
    for (size_t p = 0; p < parameters.size(); ++p) {
      if (parameters[p].name != name) continue;
      // `set` counts the arguments already given. Argument i is written while set equals i, so
      // parameter i and every later one still read as unfilled there.
      if (static_cast<int>(p) >= call->set) return resolved;
      // A given parameter exists in C only inside that function's body. Reading it from any other
      // open level is refused.
      if (&*call != scope) {
        Refuse("&" + name + " where it reads the parameter of a call of " + call->function->name +
               " from outside that function's body");
        return std::nullopt;
      }
      resolved.kind = Resolved::kParameter;
      resolved.index = static_cast<int>(p);
      // Records that the function's C parameter is actually read.
      functions_[call->function->name].parametersRead.insert(name);
      return resolved;
    }
  }
  // Level 0: the case's arguments, the environment's attributes.
  if (FunctionInfo* info = CScopeInfo()) info->freeNames.insert(name);
  // Case arguments are named Argument0 up to ArgumentN-1. For example, "Argument2" matches k = 2
  // when argumentCount is at least 3.
  for (int k = 0; k < input_.argumentCount; ++k) {
    if (name != "Argument" + std::to_string(k)) continue;
    resolved.kind = Resolved::kArgument;
    resolved.index = k;
    resolved.type = input_.argumentTypes[static_cast<size_t>(k)];
    argumentUsed_[static_cast<size_t>(k)] = true;
    // The enclosing C function then needs argument k as an extra parameter; Call appends it at
    // each call site.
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
    // A persistent attribute carries state across cases, so one case written on its own cannot
    // reproduce it.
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

// Dispatches on the node code. Once a refusal is recorded, every further node yields the atom 0
// with zero counts, so the rest of the walk adds nothing.
Expr Writer::Node(const ProgramNode* node, Read read) {
  if (!refusal_.empty()) return {CExpr::Atom("0"), CType::kDouble, 0, 0, 0};
  // An absent operand reads as 0 (or false) and is no evaluation.
  if (!node) {
    // Only the root may not be absent. Elsewhere a missing child reads as the double 0.0, or as
    // the int 0 when a truth is wanted.
    if (read == Read::kRoot) return Refused("an empty program");
    return {CExpr::Atom(read == Read::kTruth ? "0" : "0.0"), read == Read::kTruth ? CType::kInt : CType::kDouble, 0,
            0, 0};
  }
  // This RAII guard raises nesting_ on entry and lowers it on every return path. Refusals past the
  // limit therefore still unwind the count.
  struct Nesting {
    int& depth;
    explicit Nesting(int& d) : depth(++d) {}
    ~Nesting() { --depth; }
  } nesting(nesting_);
  if (nesting_ > kMaxWriterNesting)
    return Refused("an expression nested more than " + std::to_string(kMaxWriterNesting) + " levels deep");
  const int32_t code = node->GetCode();
  // Arithmetic codes are tested before the switch. They include the math functions, which
  // Arithmetic names by their text.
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
      // A code with no known name is refused by its number; any other named code is refused as a
      // statement.
      if (name.empty()) return Refused("a node of code " + std::to_string(code));
      return Refused("the statement " + std::string(name));
    }
  }
}

// Operands are read as numbers. Count sums the operands' counts plus one, depth is their maximum
// plus one, and calls is their maximum. For example, Add(Argument0, 2) gives count 3 and depth 2.
Expr Writer::Arithmetic(const ProgramNode& node, Read read) {
  const int32_t code = node.GetCode();
  struct Operation {
    Helper helper;
    const char* name;
  };
  // Add keeps this default. Every non-operator code reaches the inner switch on the math name.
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
  // Binary codes read children 0 and 1; unary codes and the math functions read child 0 only.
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
  // A Divide at the root is handed wholly to kv_quotient with `out`. It skips both kv_div and the
  // kv_as_real wrapper that other roots get.
  if (read == Read::kRoot && code == NodeCode::Divide) {
    Use(kQuotient);
    c.push_back(CExpr::Atom("out"));
    result.c = CExpr::Call("kv_quotient", std::move(c));
    return result;
  }
  // Each Use names a helper that the emitted expression calls.
  Use(operation.helper);
  result.c = CExpr::Call(operation.name, std::move(c));
  // Read as a truth, the number is tested by its kind. Modulo goes through kv_whole_truth and
  // Multiply through kv_decimal_truth, and the expression becomes a C int.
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

// Both operands are read as truths, so each is a C int 0 or 1 and the result combines them with C
// logic.
Expr Writer::Logic(const ProgramNode& node, Read read) {
  const int32_t code = node.GetCode();
  Expr left = Node(node.GetChild(0), Read::kTruth);
  Expr result;
  result.type = CType::kInt;
  if (code == NodeCode::Not) {
    // Not takes over its operand's counts, which are then raised by one like And and Or.
    result = left;
    result.c = CExpr::Not(std::move(left.c));
  } else {
    Expr right = Node(node.GetChild(1), Read::kTruth);
    result.count = left.count + right.count;
    result.depth = std::max(left.depth, right.depth);
    result.calls = std::max(left.calls, right.calls);
    // C's && and || skip the right operand once the left one decides the result.
    result.c = CExpr::Infix(code == NodeCode::And ? "&&" : "||", std::move(left.c), std::move(right.c));
  }
  result.type = CType::kInt;
  result.count += 1;
  result.depth += 1;
  // A logical root is written into `out` through kv_as_truth.
  if (read == Read::kRoot) {
    Use(kAsTruth);
    result.c = CExpr::Call("kv_as_truth", {std::move(result.c), CExpr::Atom("out")});
  }
  return result;
}

// Fills `literal` and returns nullopt when the text is known here. For an argument it returns the
// argument's C name and clears isLiteral. On a refusal it returns nullopt and leaves isLiteral
// true; the caller checks refusal_.
std::optional<std::string> Writer::ComparedText(const ProgramNode& node, bool& isLiteral, std::string& literal) {
  isLiteral = true;
  if (node.GetCode() != NodeCode::AttributeRef) {
    literal = node.GetText();
    return std::nullopt;
  }
  const std::string& name = node.GetText();
  // Names held by open calls are refused: a parameter keeps only its argument's number and a
  // result is unassigned, so neither has a text.
  if (const CallScope* call = CallHolding(name)) {
    Refuse("\"=\" on &" + name + ", a name of the call of " + call->function->name);
    return std::nullopt;
  }
  const std::optional<Resolved> resolved = Resolve(name);
  if (!resolved) return std::nullopt;
  if (resolved->kind == Resolved::kArgument) {
    isLiteral = false;
    // The first walk learns from this that argument k must reach the C code as its text.
    textRead_[static_cast<size_t>(resolved->index)] = true;
    return ArgumentName(resolved->index);
  }
  // A constant or undeclared name compares by its known text: "0" for an attribute, empty
  // otherwise.
  literal = resolved->text;
  return std::nullopt;
}

Expr Writer::Comparison(const ProgramNode& node, Read read) {
  const std::string& op = node.GetText();
  Expr result;
  result.type = CType::kInt;
  // Ordering compares the two doubles with the C operator itself, which yields an int 0 or 1.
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
    // Either ComparedText call may have refused, so both are checked only after both lookups.
    if (!refusal_.empty()) return Refused(refusal_);
    // Both "!=" and "<>" mean inequality; only "=" tests for equality.
    const bool equal = op == "=";
    // Two known texts are compared now. For example, a "=" whose TextsEqual is true folds to the
    // atom "1", and the same pair under "!=" folds to "0".
    if (leftLiteral && rightLiteral) {
      result.c = CExpr::Atom(TextsEqual(leftText, rightText) == equal ? "1" : "0");
    } else {
      // An argument contributes its C variable; a known text contributes a quoted C literal, or
      // nothing when StringLiteral cannot quote it.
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
    // Both operands are terminals, so their counts are fixed: 2 and 1 here, then 3 and 2 after the
    // raise below. That matches an ordering comparison of two terminals.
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
  // The conversion happens now. A string constant read as a number becomes the double literal that
  // ToNumber gives for its text.
  if (read == Read::kNumber) {
    result.c = CExpr::Atom(DoubleLiteral(ToNumber(text)));
  } else if (read == Read::kTruth) {
    result.c = CExpr::Atom(IsTrue(text) ? "1" : "0");
    result.type = CType::kInt;
  } else {
    const std::optional<std::string> quoted = StringLiteral(text);
    if (!quoted) return Refused("a text C cannot hold (a NUL character, or more than 4095 characters)");
    // Root writers receive the quoted text together with a value prepared here: its truth for a
    // Boolean, nothing more for a String, and its number otherwise.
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
    // Any terminal code other than Boolean, String and AttributeRef is taken as a number.
    const DataType type = code == NodeCode::BooleanConstant  ? DataType::Boolean
                          : code == NodeCode::StringConstant ? DataType::String
                                                             : DataType::Number;
    return Text(node.GetText(), type, read, 1);
  }
  const std::string& name = node.GetText();
  const std::optional<Resolved> resolved = Resolve(name);
  // Resolve already called Refuse, so its message is passed on.
  if (!resolved) return Refused(refusal_);
  Expr result;
  result.count = 1;
  result.depth = 1;
  switch (resolved->kind) {
    // Unfilled names and constants are written like literals of their resolved text, empty or "0".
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
      // forms_ holds what the first walk settled on for argument k. A text form is converted with
      // kv_number at run time, a truth form is already an int, and any other form is used directly
      // as a number.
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
        // Writing an argument as the result always needs its text, whatever its form.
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

// Writes each function's body once, keyed by name in functions_. kVisiting catches direct or
// indirect recursion. Returns false when any refusal has been recorded, even though the function
// is then marked done.
bool Writer::RenderFunction(const FunctionSignature& function) {
  FunctionInfo& info = functions_[function.name];
  if (info.state == FunctionInfo::kDone) return true;
  if (info.state == FunctionInfo::kVisiting)
    return Refuse(function.name + " calls itself (directly or through other functions)");
  info.state = FunctionInfo::kVisiting;
  // Only the function named by writesText_ writes its body as a root, so its C function can fill
  // `out` itself.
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
  // Functions called from this body finish first, so functionOrder_ lists callees before their
  // callers.
  functionOrder_.push_back(function.name);
  return refusal_.empty();
}

Expr Writer::Call(const ProgramNode& node, Read read) {
  const std::string& name = node.GetText();
  // A call is refused wherever its truth would be needed, since only its number reaches the
  // caller.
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
  // A child after the last argument is a further statement. For example, with two parameters, a
  // child in slot 2 is refused.
  if (count < ProgramNode::kSlots && node.GetChild(count)) return Refused("a statement after a call of " + name);
  const ProgramNode* body = function->body;
  const ProgramNode* target = body->GetChild(0);
  // The body must be one Assign with no following statement. Its target must be an attribute named
  // like the function, and its value must be number-readable.
  if (body->GetCode() != NodeCode::Assign || body->GetChild(2) || !target ||
      target->GetCode() != NodeCode::AttributeRef || target->GetText() != name ||
      !ReadsBackAsItsNumber(body->GetChild(1)))
    return Refused("the body of " + name + ", which does more than assign an arithmetic expression to &" + name);
  // At the root the body's value must be arithmetic, so that IsWholeKind can choose kv_as_whole or
  // kv_as_real below.
  if (read == Read::kRoot && !IsArithmeticCode(body->GetChild(1)->GetCode()))
    return Refused("a call of " + name + " as the program's value, where its body's value is not arithmetic");
  for (int i = 0; i < count; ++i) {
    const std::string& parameter = function->parameters[static_cast<size_t>(i)].name;
    // A parameter clashes when it repeats the function's name or an earlier parameter, as in f(x,
    // x).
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
  // Arguments are written before the body, so their refusals come first.
  if (!refusal_.empty() || !RenderFunction(*function)) return Refused(refusal_);
  const FunctionInfo& info = functions_[name];
  // The body reads its free names where the call stands: none may be a name that an
  // open call declares, which the C function could not see.
  for (const std::string& free : info.freeNames)
    if (const CallScope* holder = CallHolding(free))
      return Refused(name + "'s body reading &" + free + ", which the call of " + holder->function->name +
                     " around it declares (names are scoped by the calls that are open)");
  // The caller must receive the same arguments to pass them on, and its own call sites must check
  // the same free names.
  if (FunctionInfo* caller = CScopeInfo()) {
    caller->freeNames.insert(info.freeNames.begin(), info.freeNames.end());
    caller->arguments.insert(info.arguments.begin(), info.arguments.end());
  }
  for (const int k : info.arguments) operands.push_back(CExpr::Atom(ArgumentName(k)));
  // A function that writes its text gets `out` only at the root, and NULL everywhere else.
  if (info.writesText) operands.push_back(CExpr::Atom(read == Read::kRoot ? "out" : "NULL"));
  // The call, the body's Assign one level deeper and its value one more.
  result.count += 2 + info.body.count;
  // For example, f(Argument0) whose body value has count 3 and depth 2 gives count 1 + 2 + 3 = 6.
  // Its depth is 1 + max(1, 1 + 2) = 4.
  result.depth = 1 + std::max(result.depth, 1 + info.body.depth);
  result.calls = std::max(result.calls, 1 + info.body.calls);
  result.c = CExpr::Call(FunctionName(name), std::move(operands));
  // A text-writing function has already filled `out`. Any other root call is wrapped according to
  // the kind of its body's value.
  if (read == Read::kRoot && !info.writesText) {
    const bool whole = IsWholeKind(*body->GetChild(1));
    Use(whole ? kAsWhole : kAsReal);
    result.c = CExpr::Call(whole ? "kv_as_whole" : "kv_as_real", {std::move(result.c), CExpr::Atom("out")});
  }
  return result;
}

}  // namespace kelvor::portable_c
