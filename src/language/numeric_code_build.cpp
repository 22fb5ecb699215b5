// Building the compact numeric code: a tree is flattened into postfix instructions by
// one emitter per node kind, and then translated into the row code of RunCases.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "core/values.h"
#include "language/function_table.h"
#include "language/numeric_code.h"
#include "language/numeric_code_ops.h"

namespace kelvor {

namespace {

bool IsLogic(int32_t code) { return code == NodeCode::Not || code == NodeCode::And || code == NodeCode::Or; }

// Whether a node holds a subtree in a slot that is not one of its operands: the code
// never reaches it, so the code's node count and depth are then not the tree's.
bool HoldsMoreThanOperands(const ProgramNode& node) {
  const int32_t code = node.GetCode();
  int operands = 2;
  if (code == NodeCode::Negate || code == NodeCode::MathFunction || code == NodeCode::Not) operands = 1;
  if (NodeCode::IsTerminal(code)) operands = 0;
  for (int i = operands; i < ProgramNode::kSlots; ++i)
    if (node.GetChild(i)) return true;
  return false;
}

bool IsTerminal(const ProgramNode* node) { return node && NodeCode::IsTerminal(node->GetCode()); }

// Attribute names are short: a plain loop beats a library memcmp call.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Where a call's text is only read back as a number: its arguments go into the
// parameters and its body's value into the result as texts that read back as the
// numbers the code computes. That holds for arithmetic (written as its number), for
// terminals and for calls; a comparison's or logic's text ("TRUE") does not read back
// as the 1 the code computes.
bool ReadsBackAsItsNumber(const ProgramNode* node) {
  if (!node) return false;
  const int32_t code = node->GetCode();
  return IsArithmeticCode(code) || IsTerminal(node) || code == NodeCode::FunctionCall;
}

// The first instruction of one of the four operations' families; kLoad for any other code.
NumericOp FamilyOf(int32_t code) {
  using Op = NumericOp;
  switch (code) {
    case NodeCode::Add: return Op::kAdd;
    case NodeCode::Subtract: return Op::kSubtract;
    case NodeCode::Multiply: return Op::kMultiply;
    case NodeCode::Divide: return Op::kDivide;
    default: return Op::kLoad;
  }
}

}  // namespace

void NumericCode::Clear() {
  build_ = 0;
  texts_.clear();
  calls_.clear();
  callNesting_ = 0;
  refused_ = false;
  code_.clear();
  slots_.clear();
  attributes_.clear();
  cases_.clear();
  caseAttributes_.clear();
  casesReady_ = false;
  caseResultRow_ = 0;
  rootIsTruth_ = false;
  shapeExact_ = true;
  tooDeep_ = false;
  nodeCount_ = 0;
  depth_ = 0;
}

bool NumericCode::Build(const ProgramNode* tree, Use use, int32_t maxDepth, const FunctionTable* functions) {
  Clear();
  use_ = use;
  maxDepth_ = maxDepth;
  functions_ = functions;
  if (!tree) return false;
  Read rootRead = use == Use::kNumber ? Read::kNumber : Read::kTruth;
  if (use == Use::kValue) {
    const int32_t code = tree->GetCode();
    if (IsArithmeticCode(code) || (code == NodeCode::FunctionCall && TakenInCall(*tree, Read::kRootValue))) {
      rootRead = Read::kRootValue;
    } else if (IsLogic(code) || code == NodeCode::Compare) {
      rootIsTruth_ = true;
    } else {
      return false;  // a lone terminal is as quick to interpret
    }
  }
  // An absent operand reads as 0 (or false) and is not an evaluation.
  ConstantSlot(0.0);  // the first slot: kZeroSlot
  EmitNode(tree, rootRead, 1);
  if (Stopped()) {
    Clear();
    return false;
  }
  // Workspaces made ready for an earlier build, of this code or of another, see that
  // this is a different one.
  static std::atomic<uint64_t> builds{0};
  build_ = builds.fetch_add(1, std::memory_order_relaxed) + 1;
  BuildCases();
  return true;
}

// ---- The emitters --------------------------------------------------------------------

void NumericCode::EmitNode(const ProgramNode* node, Read read, int32_t depth) {
  // An absent operand reads as 0 (or false) and is not an evaluation.
  if (!node) return Emit(Op::kLoad, kZeroSlot);
  if (Stopped()) return;
  CountNode(depth);
  if (HoldsMoreThanOperands(*node)) shapeExact_ = false;
  if (tooDeep_) return;
  const int32_t code = node->GetCode();
  if (NodeCode::IsTerminal(code)) return EmitTerminal(*node, read);
  switch (code) {
    case NodeCode::Not:
      return EmitNot(*node, depth);
    case NodeCode::And:
    case NodeCode::Or:
      return EmitAndOr(*node, depth);
    case NodeCode::Compare:
      return EmitCompare(*node, depth);
    case NodeCode::FunctionCall:
      return EmitCall(*node, read, depth);
    default:
      if (IsArithmeticCode(code)) return EmitArithmetic(*node, read, depth);
      return Refuse();  // statements, RPB() and the rest are the interpreter's
  }
}

void NumericCode::EmitTerminal(const ProgramNode& node, Read read) {
  Emit(Op::kLoad, TerminalSlot(node, read == Read::kTruth));
}

void NumericCode::EmitNot(const ProgramNode& node, int32_t depth) {
  EmitNode(node.GetChild(0), Read::kTruth, depth + 1);
  Emit(Op::kNot);
}

// And and Or decide on their left operand; the right one is skipped when it cannot
// change the value, and its nodes are then not evaluations.
void NumericCode::EmitAndOr(const ProgramNode& node, int32_t depth) {
  EmitNode(node.GetChild(0), Read::kTruth, depth + 1);
  const Jump skip = EmitJump(node.GetCode() == NodeCode::And ? Op::kAnd : Op::kOr);
  EmitNode(node.GetChild(1), Read::kTruth, depth + 1);
  PatchJump(skip);
}

void NumericCode::EmitCompare(const ProgramNode& node, int32_t depth) {
  const std::string& text = node.GetText();
  Op op;
  if (text == "<") {
    op = Op::kLess;
  } else if (text == ">") {
    op = Op::kGreater;
  } else if (text == "<=") {
    op = Op::kLessEqual;
  } else if (text == ">=") {
    op = Op::kGreaterEqual;
  } else if (text == "=" || text == "!=" || text == "<>") {
    return EmitTextCompare(node, depth);
  } else {
    return Refuse();  // an operator no run knows
  }
  EmitNode(node.GetChild(0), Read::kNumber, depth + 1);
  EmitNode(node.GetChild(1), Read::kNumber, depth + 1);
  Emit(op);
}

// Texts compared: where both operands are terminals their texts are read where they
// are; anything else is left to the tree interpreter.
void NumericCode::EmitTextCompare(const ProgramNode& node, int32_t depth) {
  const ProgramNode* left = node.GetChild(0);
  const ProgramNode* right = node.GetChild(1);
  if (!IsTerminal(left) || !IsTerminal(right)) return Refuse();
  CountNode(depth + 1);
  CountNode(depth + 1);
  if (left->HasChildren() || right->HasChildren()) shapeExact_ = false;
  const int32_t a = TextSlotOf(*left);
  const int32_t b = TextSlotOf(*right);
  Emit(node.GetText() == "=" ? Op::kTextEqual : Op::kTextNotEqual, a, b);
}

void NumericCode::EmitArithmetic(const ProgramNode& node, Read read, int32_t depth) {
  const int32_t code = node.GetCode();
  const ProgramNode* left = node.GetChild(0);
  const ProgramNode* right = node.GetChild(1);
  // Where a number is read, the four operations read terminal operands from their
  // slots (each one counted as the evaluation it stands for).
  const Op family = read == Read::kNumber ? FamilyOf(code) : Op::kLoad;
  if (family != Op::kLoad) {
    const bool leftTerminal = IsTerminal(left);
    const bool rightTerminal = IsTerminal(right);
    if (leftTerminal && rightTerminal) {
      CountNode(depth + 1);
      CountNode(depth + 1);
      if (left->HasChildren() || right->HasChildren()) shapeExact_ = false;
      const int32_t a = TerminalSlot(*left, false);
      const int32_t b = TerminalSlot(*right, false);
      return Emit(WithFused(family, Fused::kBoth), a, b);
    }
    if (leftTerminal || rightTerminal) {
      EmitNode(rightTerminal ? left : right, Read::kNumber, depth + 1);
      const ProgramNode& terminal = rightTerminal ? *right : *left;
      CountNode(depth + 1);
      if (terminal.HasChildren()) shapeExact_ = false;
      return Emit(WithFused(family, rightTerminal ? Fused::kRight : Fused::kLeft), TerminalSlot(terminal, false));
    }
  }
  EmitNode(left, Read::kNumber, depth + 1);
  if (IsBinaryArithmeticCode(code)) EmitNode(right, Read::kNumber, depth + 1);
  const MathName math = code == NodeCode::MathFunction ? MathNameOf(node.GetText()) : MathName::kUnknown;
  if (read == Read::kRootValue) {
    Emit(Op::kRoot, code, 0, math);
  } else if (read == Read::kTruth) {
    Emit(Op::kArithmeticTruth, code, 0, math);
  } else if (family != Op::kLoad) {
    Emit(family);
  } else if (code == NodeCode::Negate) {
    Emit(Op::kNegate);
  } else {
    Emit(Op::kArithmetic, code, 0, math);
  }
}

// The call as the interpreter runs it: its level declared, the arguments given to the
// parameters in order (each seeing the ones before it), the body's Assign and
// expression one level deeper, the result read as a number.
void NumericCode::EmitCall(const ProgramNode& node, Read read, int32_t depth) {
  const UserFunctionRecord* record = TakenInCall(node, read);
  if (!record || nodeCount_ > kMaxTakenInCount) return Refuse();
  shapeExact_ = false;
  const auto firstSlot = static_cast<int32_t>(slots_.size());
  const auto count = static_cast<int32_t>(record->parameterNames.size());
  for (int32_t p = 0; p < count; ++p) ConstantSlot(0.0);  // set by kStore
  // By index: the calls in the arguments and the body push scopes of their own.
  const size_t scope = calls_.size();
  calls_.push_back({record, firstSlot, 0, false});
  callNesting_ = std::max(callNesting_, static_cast<int32_t>(calls_.size()));
  for (int32_t p = 0; p < count; ++p) {
    EmitNode(node.GetChild(p), Read::kNumber, depth + 1);
    Emit(Op::kStore, firstSlot + p);
    calls_[scope].set = p + 1;
  }
  calls_[scope].inBody = true;
  CountNode(depth + 1);  // the body's Assign
  // At a kValue code's root the result's text is the body's value.
  EmitNode(record->body->Tree()->GetChild(1), read == Read::kRootValue ? read : Read::kNumber, depth + 2);
  calls_.pop_back();
}

// Flattened: Build emits an instruction per node, and an outlined push_back costs as
// much as the rest of the step.
[[gnu::flatten]] void NumericCode::Emit(Op op, int32_t a, int32_t b, MathName math) {
  Instruction instruction;
  instruction.op = op;
  instruction.math = math;
  instruction.a = a;
  instruction.b = b;
  code_.push_back(instruction);
}

NumericCode::Jump NumericCode::EmitJump(Op op) {
  const Jump jump{code_.size(), nodeCount_};
  Emit(op);
  return jump;
}

void NumericCode::PatchJump(const Jump& jump) {
  Instruction& instruction = code_[jump.at];
  instruction.a = static_cast<int32_t>(code_.size() - jump.at - 1);
  instruction.b = static_cast<int32_t>(nodeCount_ - jump.countAt);
}

void NumericCode::CountNode(int32_t depth) {
  ++nodeCount_;
  depth_ = std::max(depth_, depth);
  if (depth > maxDepth_) tooDeep_ = true;
}

// ---- Slots -----------------------------------------------------------------------------

int32_t NumericCode::ConstantSlot(double value) {
  slots_.push_back(value);
  return static_cast<int32_t>(slots_.size() - 1);
}

int32_t NumericCode::TerminalSlot(const ProgramNode& node, bool truth) {
  const std::string& text = node.GetText();
  if (node.GetCode() != NodeCode::AttributeRef) return ConstantSlot(truth ? (IsTrue(text) ? 1.0 : 0.0) : ToNumber(text));
  // Inside a call the newest entries of the function's own names are its level's:
  // the result, empty until the body assigns it, and the parameters, empty until
  // their arguments are given.
  for (auto call = calls_.rbegin(); call != calls_.rend(); ++call) {
    if (SameText(call->record->name, text)) return kZeroSlot;
    const std::vector<std::string>& parameters = call->record->parameterNames;
    for (size_t p = 0; p < parameters.size(); ++p) {
      if (!SameText(parameters[p], text)) continue;
      if (static_cast<int>(p) >= call->set) return kZeroSlot;
      // The slot holds the number; the truth of the text it came from is not kept.
      if (truth) Refuse();
      return call->firstSlot + static_cast<int32_t>(p);
    }
  }
  for (const AttributeSlot& attribute : attributes_)
    if (attribute.truth == truth && (attribute.source == &text || SameText(attribute.name, text))) return attribute.slot;
  const int32_t slot = ConstantSlot(0.0);  // filled at each run
  attributes_.push_back({text, truth, slot, &text});
  return slot;
}

int32_t NumericCode::TextSlotOf(const ProgramNode& node) {
  if (node.GetCode() != NodeCode::AttributeRef) {
    texts_.push_back({&node.GetText(), {}});
    return static_cast<int32_t>(texts_.size() - 1);
  }
  const std::string& name = node.GetText();
  for (const CallScope& call : calls_) {
    bool own = SameText(call.record->name, name);
    for (const std::string& parameter : call.record->parameterNames) own = own || SameText(parameter, name);
    if (own) Refuse();
  }
  for (size_t t = 0; t < texts_.size(); ++t)
    if (!texts_[t].constant && SameText(texts_[t].name, name)) return static_cast<int32_t>(t);
  texts_.push_back({nullptr, name});
  return static_cast<int32_t>(texts_.size() - 1);
}

const UserFunctionRecord* NumericCode::TakenInCall(const ProgramNode& node, Read read) const {
  // A call's value is the text of its result: its number can be read, and at a kValue
  // code's root the value an arithmetic body gives it.
  if (read == Read::kTruth || !functions_) return nullptr;
  const UserFunctionRecord* record = functions_->Find(node.GetText());
  if (!record || !record->body || !record->body->Tree()) return nullptr;
  const auto count = static_cast<int>(record->parameterNames.size());
  if (count > ProgramNode::kSlots) return nullptr;
  // Every argument there, and no chained statement after them.
  for (int i = 0; i < count; ++i)
    if (!ReadsBackAsItsNumber(node.GetChild(i))) return nullptr;
  if (count < ProgramNode::kSlots && node.GetChild(count)) return nullptr;
  // A body that only assigns an expression to the function's result.
  const ProgramNode* body = record->body->Tree();
  const ProgramNode* target = body->GetChild(0);
  if (body->GetCode() != NodeCode::Assign || body->GetChild(2) || !target ||
      target->GetCode() != NodeCode::AttributeRef || target->GetText() != record->name ||
      !ReadsBackAsItsNumber(body->GetChild(1)))
    return nullptr;
  if (read == Read::kRootValue && !IsArithmeticCode(body->GetChild(1)->GetCode())) return nullptr;
  // The level's names must be distinct, so that each is read from its own entry.
  for (int i = 0; i < count; ++i) {
    const std::string& parameter = record->parameterNames[static_cast<size_t>(i)];
    if (parameter == record->name) return nullptr;
    for (int j = 0; j < i; ++j)
      if (parameter == record->parameterNames[static_cast<size_t>(j)]) return nullptr;
  }
  // A body that calls its own function, directly or through others, would be taken in
  // without end: left to the interpreter. Calls in arguments nest only as deep as the tree.
  for (const CallScope& call : calls_)
    if (call.inBody && call.record == record) return nullptr;
  return record;
}

// ---- The row code of RunCases ----------------------------------------------------------

void NumericCode::BuildCases() {
  // Each attribute's readings and each text "=" compares become rows: a text by its
  // truth, so a constant text must be a Boolean one.
  caseAttributes_.clear();
  for (size_t k = 0; k < attributes_.size(); ++k) {
    const AttributeSlot& attribute = attributes_[k];
    caseAttributes_.push_back({k, attribute.truth ? CaseRead::kTruth : CaseRead::kNumber, attribute.slot});
  }
  std::vector<int32_t> textSlot;  // the row of each text slot's truth
  for (size_t t = 0; t < texts_.size(); ++t) {
    const TextSlot& text = texts_[t];
    if (text.constant && BoolCode(*text.constant) == -1) return;
    const int32_t slot = ConstantSlot(text.constant && IsTrue(*text.constant) ? 1.0 : 0.0);
    if (!text.constant) caseAttributes_.push_back({t, CaseRead::kBooleanText, slot});
    textSlot.push_back(slot);
  }

  // The stack code's operands become row numbers: follow the stack while translating.
  std::vector<int32_t>& stack = rowStack_;
  stack.clear();
  choices_.clear();
  const auto slots = static_cast<int32_t>(slots_.size());
  auto pop = [&stack] {
    const int32_t row = stack.back();
    stack.pop_back();
    return row;
  };
  // The row each slot is read from: its own, or for a parameter, its argument's.
  std::vector<int32_t>& slotRow = slotRows_;
  const bool parameters = callNesting_ > 0;
  if (parameters) {
    slotRow.resize(slots_.size());
    for (int32_t k = 0; k < slots; ++k) slotRow[static_cast<size_t>(k)] = k;
  }
  auto rowOf = [&slotRow, parameters](int32_t slot) {
    return parameters ? slotRow[static_cast<size_t>(slot)] : slot;
  };
  auto nextRow = [this, slots] { return static_cast<int32_t>(slots + static_cast<int32_t>(cases_.size())); };
  // A fused form becomes its family's first instruction over two rows.
  auto unfused = [](Op op, Fused fused) { return static_cast<Op>(static_cast<int>(op) - static_cast<int>(fused)); };
  for (size_t i = 0; i < code_.size(); ++i) {
    const Instruction& in = code_[i];
    // Field by field: a brace initialiser here was compiled into overlapping stores
    // that the loads after them stalled on.
    CaseInstruction out;
    out.op = in.op;
    out.math = in.math;
    out.code = in.a;
    out.a = 0;
    out.b = 0;
    switch (in.op) {
      case Op::kLoad:
        stack.push_back(rowOf(in.a));
        break;
      case Op::kStore:
        slotRow[static_cast<size_t>(in.a)] = pop();
        break;
      case Op::kAnd:
      case Op::kOr: {
        // The left operand stays on the stack; the right one is computed for every
        // case, and the cases that skip it are counted now.
        const int32_t outer = choices_.empty() ? -1 : choices_.back().reached;
        const int32_t reached = nextRow();
        cases_.push_back({in.op == Op::kAnd ? Op::kReachAnd : Op::kReachOr, MathName::kUnknown, in.b, stack.back(), outer});
        choices_.push_back({i + 1 + static_cast<size_t>(in.a), in.op, reached});
        break;
      }
      case Op::kTextEqual:
      case Op::kTextNotEqual:
        out.a = textSlot[static_cast<size_t>(in.a)];
        out.b = textSlot[static_cast<size_t>(in.b)];
        stack.push_back(nextRow());
        cases_.push_back(out);
        break;
      case Op::kReachAnd:
      case Op::kReachOr:
        break;  // never in the stack code
      default:
        switch (in.op) {
          case Op::kAdd: case Op::kSubtract: case Op::kMultiply: case Op::kDivide:
          case Op::kLess: case Op::kGreater: case Op::kLessEqual: case Op::kGreaterEqual:
            out.b = pop();
            out.a = pop();
            break;
          case Op::kAddR: case Op::kSubtractR: case Op::kMultiplyR: case Op::kDivideR:
            out.a = pop();
            out.b = rowOf(in.a);
            out.op = unfused(in.op, Fused::kRight);
            break;
          case Op::kAddL: case Op::kSubtractL: case Op::kMultiplyL: case Op::kDivideL:
            out.b = pop();
            out.a = rowOf(in.a);
            out.op = unfused(in.op, Fused::kLeft);
            break;
          case Op::kAddLR: case Op::kSubtractLR: case Op::kMultiplyLR: case Op::kDivideLR:
            out.a = rowOf(in.a);
            out.b = rowOf(in.b);
            out.op = unfused(in.op, Fused::kBoth);
            break;
          case Op::kNegate:
          case Op::kNot:
            out.a = pop();
            out.b = -1;
            break;
          default:  // kArithmetic, kArithmeticTruth, kRoot
            out.b = IsBinaryArithmeticCode(in.a) ? pop() : -1;
            out.a = pop();
            break;
        }
        if (in.op != Op::kRoot) stack.push_back(nextRow());
        cases_.push_back(out);
        break;
    }
    // The And/Or whose right operand ends here: its value from both operands' rows.
    while (!choices_.empty() && choices_.back().end == i + 1) {
      const Op op = choices_.back().op;
      choices_.pop_back();
      CaseInstruction choice{op, MathName::kUnknown, 0, 0, 0};
      choice.b = pop();
      choice.a = pop();
      stack.push_back(nextRow());
      cases_.push_back(choice);
    }
  }
  caseResultRow_ = stack.empty() ? 0 : stack.back();
  casesReady_ = true;
}

}  // namespace kelvor
