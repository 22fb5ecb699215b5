#include "language/numeric_code.h"
#include "core/six_decimals.h"
#include "language/function_table.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvor {

// The code works on an accumulator (the newest value) over a stack of older ones.
// Arithmetic results are rounded to six decimals, as Number reads their texts.
enum class NumericCode::Op : uint8_t {
  kLoad,  // push; acc = slot a
  // The four operations: on the stack's top and acc; with the right (R) or left (L)
  // operand a terminal in slot a; or with both terminals in slots a and b (LR).
  kAdd, kAddR, kAddL, kAddLR,
  kSubtract, kSubtractR, kSubtractL, kSubtractLR,
  kMultiply, kMultiplyR, kMultiplyL, kMultiplyLR,
  kDivide, kDivideR, kDivideL, kDivideLR,  // division by zero gives the text "1.0"
  kNegate,
  kArithmetic,       // Modulo and the math functions (code a): ApplyArithmetic(...).Number()
  kArithmeticTruth,  // any arithmetic node where a truth is read: .Truth()
  kRoot,             // the arithmetic root of a kValue code: its value, unrounded
  kNot,
  kAnd,              // acc false: keep it and jump a instructions (over the right operand)
  kOr,               // acc true: the same
  kLess,
  kGreater,
  kLessEqual,
  kGreaterEqual,
  kStore,  // a parameter's value: slot a = acc; pop
  kTextEqual,     // push; acc = the texts of text slots a and b are equal ("=")
  kTextNotEqual,  // the same, not equal ("!=", "<>")
};

namespace {

const std::string kEmptyText;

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

// out[c] = RoundToSixDecimals(value(c)) for a row of cases. The first pass is the
// rounding's common path without branches, so that it runs on vector registers (this
// file is built without floating-point traps, which would otherwise keep the
// comparisons branchy); a case it cannot settle (out of range, not finite, an exact
// tie) is marked NaN and done again with exact(c).
template <typename Value, typename Exact>
void RoundedRow(size_t n, double* out, Value value, Exact exact) {
  for (size_t c = 0; c < n; ++c) {
    const double x = value(c);
    const double p = x * 1e6;
    const double shift = std::copysign(4503599627370496.0, p);
    const double r = (p + shift) - shift;
    const bool settled = (std::fabs(x) < detail::kFastFormatLimit) & (std::fabs(p - r) != 0.5);
    const double q = std::copysign(std::fabs(r) / 1e6, x);
    out[c] = settled ? q : std::numeric_limits<double>::quiet_NaN();
  }
  // Whether any case is marked, in integer steps that also run on vector registers: a
  // NaN's magnitude bits exceed infinity's, so adding 2^52 - 1 carries into the top bit.
  uint64_t marks = 0;
  for (size_t c = 0; c < n; ++c) marks |= (std::bit_cast<uint64_t>(out[c]) & 0x7fffffffffffffffu) + 0x000fffffffffffffu;
  if (marks & 0x8000000000000000u)
    for (size_t c = 0; c < n; ++c)
      if (std::isnan(out[c])) out[c] = exact(c);
}
}  // namespace

std::string NumericCode::Result::Text() const {
  if (isTruth) return std::string(truth ? kTrueText : kFalseText);
  return numeric.Text();
}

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
  casesReady_ = false;
  caseResultRow_ = 0;
  rootIsTruth_ = false;
  shapeExact_ = true;
  tooDeep_ = false;
  nodeCount_ = 0;
  depth_ = 0;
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
      if (truth) refused_ = true;
      return call->firstSlot + static_cast<int32_t>(p);
    }
  }
  for (const AttributeSlot& attribute : attributes_)
    if (attribute.truth == truth && SameText(attribute.name, text)) return attribute.slot;
  const int32_t slot = ConstantSlot(0.0);  // filled at each run
  attributes_.push_back({text, truth, slot});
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
    if (own) refused_ = true;
  }
  for (size_t t = 0; t < texts_.size(); ++t)
    if (!texts_[t].constant && SameText(texts_[t].name, name)) return static_cast<int32_t>(t);
  texts_.push_back({nullptr, name});
  return static_cast<int32_t>(texts_.size() - 1);
}

void NumericCode::CountNode(int32_t depth) {
  ++nodeCount_;
  depth_ = std::max(depth_, depth);
  if (depth > maxDepth_) tooDeep_ = true;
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

  std::vector<Frame>& stack = frames_;
  stack.clear();
  stack.push_back({tree, rootRead, Fuse::kNone, 1, 0, 0, 0});
  bool ok = true;

  auto operand = [&](const ProgramNode* child, Read read, int32_t depth) {
    if (child) {
      stack.push_back({child, read, Fuse::kNone, depth, 0, 0, 0});
    } else {
      Emit(Op::kLoad, kZeroSlot);
    }
  };

  while (ok && !tooDeep_ && !refused_ && !stack.empty()) {
    Frame& frame = stack.back();
    const ProgramNode* node = frame.node;
    const int32_t code = node->GetCode();
    if (frame.stage == 0) {
      CountNode(frame.depth);
      if (HoldsMoreThanOperands(*node)) shapeExact_ = false;
    }
    const Read read = frame.read;
    const int32_t childDepth = frame.depth + 1;
    switch (code) {
      case NodeCode::NumberConstant:
      case NodeCode::BooleanConstant:
      case NodeCode::StringConstant:
      case NodeCode::AttributeRef:
        Emit(Op::kLoad, TerminalSlot(*node, read == Read::kTruth));
        stack.pop_back();
        break;
      case NodeCode::Not:
        if (frame.stage == 0) {
          frame.stage = 1;
          operand(node->GetChild(0), Read::kTruth, childDepth);
        } else {
          Emit(Op::kNot);
          stack.pop_back();
        }
        break;
      case NodeCode::And:
      case NodeCode::Or:
        if (frame.stage == 0) {
          frame.stage = 1;
          operand(node->GetChild(0), Read::kTruth, childDepth);
        } else if (frame.stage == 1) {
          frame.stage = 2;
          frame.jump = code_.size();
          frame.countAt = nodeCount_;
          Emit(code == NodeCode::And ? Op::kAnd : Op::kOr);
          operand(node->GetChild(1), Read::kTruth, childDepth);
        } else {
          Instruction& jump = code_[frame.jump];
          jump.a = static_cast<int32_t>(code_.size() - frame.jump - 1);
          jump.b = static_cast<int32_t>(nodeCount_ - frame.countAt);
          stack.pop_back();
        }
        break;
      case NodeCode::FunctionCall: {
        // The call as the interpreter runs it: its level declared, the arguments given
        // to the parameters in order (each seeing the ones before it), the body's
        // Assign and expression one level deeper, the result read as a number.
        if (frame.stage == 0) {
          const UserFunctionRecord* record = TakenInCall(*node, read);
          if (!record || nodeCount_ > kMaxTakenInCount) {
            ok = false;
            break;
          }
          shapeExact_ = false;
          const auto first = static_cast<int32_t>(slots_.size());
          for (size_t p = 0; p < record->parameterNames.size(); ++p) ConstantSlot(0.0);  // set by kStore
          calls_.push_back({record, first, 0, false});
          callNesting_ = std::max(callNesting_, static_cast<int32_t>(calls_.size()));
          frame.stage = 1;
        }
        CallScope& call = calls_.back();
        const auto count = static_cast<int>(call.record->parameterNames.size());
        if (frame.stage <= count + 1) {
          if (frame.stage >= 2) {  // the previous argument's value is in acc
            Emit(Op::kStore, call.firstSlot + frame.stage - 2);
            call.set = frame.stage - 1;
          }
          const int argument = frame.stage - 1;
          ++frame.stage;
          if (argument < count) {
            operand(node->GetChild(argument), Read::kNumber, childDepth);
          } else {
            call.inBody = true;
            CountNode(childDepth);  // the body's Assign
            // At a kValue code's root the result's text is the body's value.
            operand(call.record->body->Tree()->GetChild(1), read == Read::kRootValue ? read : Read::kNumber,
                    childDepth + 1);
          }
          break;
        }
        calls_.pop_back();
        stack.pop_back();
        break;
      }
      case NodeCode::Compare: {
        const std::string& text = node->GetText();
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
          // Texts compared: where both operands are terminals their texts are read
          // where they are; anything else is left to the tree interpreter.
          const ProgramNode* left = node->GetChild(0);
          const ProgramNode* right = node->GetChild(1);
          if (!IsTerminal(left) || !IsTerminal(right)) {
            ok = false;
            break;
          }
          CountNode(childDepth);
          CountNode(childDepth);
          if (left->HasChildren() || right->HasChildren()) shapeExact_ = false;
          const int32_t a = TextSlotOf(*left);
          const int32_t b = TextSlotOf(*right);
          Emit(text == "=" ? Op::kTextEqual : Op::kTextNotEqual, a, b);
          stack.pop_back();
          break;
        } else {
          ok = false;  // an operator no run knows: left to the tree interpreter
          break;
        }
        if (frame.stage < 2) {
          const int slot = frame.stage++;
          operand(node->GetChild(slot), Read::kNumber, childDepth);
        } else {
          Emit(op);
          stack.pop_back();
        }
        break;
      }
      default: {
        if (!IsArithmeticCode(code)) {
          ok = false;
          break;
        }
        const ProgramNode* left = node->GetChild(0);
        const ProgramNode* right = node->GetChild(1);
        // The first of the four instructions of the operation, when it has them.
        Op base = Op::kLoad;
        if (read == Read::kNumber) {
          if (code == NodeCode::Add) base = Op::kAdd;
          if (code == NodeCode::Subtract) base = Op::kSubtract;
          if (code == NodeCode::Multiply) base = Op::kMultiply;
          if (code == NodeCode::Divide) base = Op::kDivide;
        }
        auto variant = [base](int k) { return static_cast<Op>(static_cast<int>(base) + k); };
        if (base != Op::kLoad && frame.stage == 0) {
          // The four operations read terminal operands from their slots.
          const bool leftTerminal = IsTerminal(left);
          const bool rightTerminal = IsTerminal(right);
          if (leftTerminal && rightTerminal) {
            CountNode(childDepth);
            CountNode(childDepth);
            if (left->HasChildren() || right->HasChildren()) shapeExact_ = false;
            Emit(variant(3), TerminalSlot(*left, false), TerminalSlot(*right, false));
            stack.pop_back();
            break;
          }
          if (leftTerminal || rightTerminal) {
            frame.fuse = rightTerminal ? Fuse::kRight : Fuse::kLeft;
            frame.stage = 1;
            operand(rightTerminal ? left : right, Read::kNumber, childDepth);
            break;
          }
        }
        if (frame.fuse != Fuse::kNone) {
          CountNode(childDepth);
          const bool rightFused = frame.fuse == Fuse::kRight;
          if ((rightFused ? right : left)->HasChildren()) shapeExact_ = false;
          Emit(variant(rightFused ? 1 : 2), TerminalSlot(rightFused ? *right : *left, false));
          stack.pop_back();
          break;
        }
        const int operands = IsBinaryArithmeticCode(code) ? 2 : 1;
        if (frame.stage < operands) {
          const int slot = frame.stage++;
          operand(node->GetChild(slot), Read::kNumber, childDepth);
          break;
        }
        const MathName math = code == NodeCode::MathFunction ? MathNameOf(node->GetText()) : MathName::kUnknown;
        if (read == Read::kRootValue) {
          Emit(Op::kRoot, code, 0, math);
        } else if (read == Read::kTruth) {
          Emit(Op::kArithmeticTruth, code, 0, math);
        } else if (base != Op::kLoad) {
          Emit(base);
        } else if (code == NodeCode::Negate) {
          Emit(Op::kNegate);
        } else {
          Emit(Op::kArithmetic, code, 0, math);
        }
        stack.pop_back();
        break;
      }
    }
  }
  if (!ok || tooDeep_ || refused_) {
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

void NumericCode::Ready(Workspace& work) const {
  if (work.build == build_) return;
  work.slotValues = slots_;
  work.entries.assign(attributes_.size() + texts_.size(), nullptr);
  work.entriesVersion = 0;
  work.stack.assign(code_.size() + 2, 0.0);
  work.texts.resize(texts_.size());
  for (size_t t = 0; t < texts_.size(); ++t) work.texts[t] = texts_[t].constant;
  work.build = build_;
}

void NumericCode::BuildCases() {
  for (const AttributeSlot& attribute : attributes_)
    if (attribute.truth) return;

  if (rootIsTruth_) return;
  // The stack code's operands become row numbers: follow the stack while translating.
  std::vector<int32_t>& stack = rowStack_;
  stack.clear();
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
  for (const Instruction& in : code_) {
    const auto row = static_cast<int32_t>(slots + static_cast<int32_t>(cases_.size()));
    CaseInstruction out{in.op, in.math, in.a, 0, 0};
    switch (in.op) {
      case Op::kLoad:
        stack.push_back(rowOf(in.a));
        continue;
      case Op::kStore:
        slotRow[static_cast<size_t>(in.a)] = pop();
        continue;
      case Op::kAnd:
      case Op::kOr:
      case Op::kTextEqual:
      case Op::kTextNotEqual:
        cases_.clear();
        return;
      case Op::kAdd: case Op::kSubtract: case Op::kMultiply: case Op::kDivide:
      case Op::kLess: case Op::kGreater: case Op::kLessEqual: case Op::kGreaterEqual:
        out.b = pop();
        out.a = pop();
        break;
      case Op::kAddR: case Op::kSubtractR: case Op::kMultiplyR: case Op::kDivideR:
        out.a = pop();
        out.b = rowOf(in.a);
        out.op = static_cast<Op>(static_cast<int>(in.op) - 1);
        break;
      case Op::kAddL: case Op::kSubtractL: case Op::kMultiplyL: case Op::kDivideL:
        out.b = pop();
        out.a = rowOf(in.a);
        out.op = static_cast<Op>(static_cast<int>(in.op) - 2);
        break;
      case Op::kAddLR: case Op::kSubtractLR: case Op::kMultiplyLR: case Op::kDivideLR:
        out.a = rowOf(in.a);
        out.b = rowOf(in.b);
        out.op = static_cast<Op>(static_cast<int>(in.op) - 3);
        break;
      case Op::kNegate:
      case Op::kNot:
        out.a = pop();
        out.b = -1;
        break;
      case Op::kArithmetic:
      case Op::kArithmeticTruth:
      case Op::kRoot:
        out.b = IsBinaryArithmeticCode(in.a) ? pop() : -1;
        out.a = pop();
        break;
    }
    cases_.push_back(out);
    if (in.op != Op::kRoot) stack.push_back(row);
  }
  caseResultRow_ = stack.empty() ? 0 : stack.back();
  casesReady_ = true;
}

void NumericCode::RunCases(int count, const CaseInput* inputs, double* numbers, NumericValue* numerics,
                           Workspace& work) const {
  const auto n = static_cast<size_t>(count);
  const size_t slotCount = slots_.size();
  work.rows.resize((slotCount + cases_.size()) * n);
  double* const rows = work.rows.data();
  for (size_t k = 0; k < slotCount; ++k) std::fill_n(rows + k * n, n, slots_[k]);
  for (size_t k = 0; k < attributes_.size(); ++k) {
    double* const row = rows + static_cast<size_t>(attributes_[k].slot) * n;
    if (inputs[k].perCase) {
      std::copy_n(inputs[k].perCase, n, row);
    } else {
      std::fill_n(row, n, inputs[k].constant);
    }
  }
  for (size_t i = 0; i < cases_.size(); ++i) {
    const CaseInstruction& in = cases_[i];
    const double* const a = rows + static_cast<size_t>(in.a) * n;
    const double* const b = in.b < 0 ? a : rows + static_cast<size_t>(in.b) * n;  // unary: unused
    double* const out = rows + (slotCount + i) * n;
    switch (in.op) {
      case Op::kAdd: {
        auto add = [a, b](size_t c) { return AddReal(a[c], b[c]); };
        RoundedRow(n, out, add, [&add](size_t c) { return RoundToSixDecimals(add(c)); });
        break;
      }
      case Op::kSubtract: {
        auto subtract = [a, b](size_t c) { return SubtractReal(a[c], b[c]); };
        RoundedRow(n, out, subtract, [&subtract](size_t c) { return RoundToSixDecimals(subtract(c)); });
        break;
      }
      case Op::kMultiply: {
        auto multiply = [a, b](size_t c) { return MultiplyReal(a[c], b[c]); };
        RoundedRow(n, out, multiply, [&multiply](size_t c) { return RoundToSixDecimals(multiply(c)); });
        break;
      }
      case Op::kDivide:
        // A zero divisor gives an infinite or NaN quotient, which sends the row to DivideNumber.
        RoundedRow(
            n, out, [a, b](size_t c) { return DivideReal(a[c], b[c]); },
            [a, b](size_t c) { return DivideNumber(a[c], b[c]); });
        break;
      case Op::kNegate: {
        auto negate = [a](size_t c) { return NegateReal(a[c]); };
        RoundedRow(n, out, negate, [&negate](size_t c) { return RoundToSixDecimals(negate(c)); });
        break;
      }
      case Op::kNot: for (size_t c = 0; c < n; ++c) out[c] = a[c] == 0.0 ? 1.0 : 0.0; break;
      case Op::kLess: for (size_t c = 0; c < n; ++c) out[c] = a[c] < b[c] ? 1.0 : 0.0; break;
      case Op::kGreater: for (size_t c = 0; c < n; ++c) out[c] = a[c] > b[c] ? 1.0 : 0.0; break;
      case Op::kLessEqual: for (size_t c = 0; c < n; ++c) out[c] = a[c] <= b[c] ? 1.0 : 0.0; break;
      case Op::kGreaterEqual: for (size_t c = 0; c < n; ++c) out[c] = a[c] >= b[c] ? 1.0 : 0.0; break;
      case Op::kArithmetic:
        if (in.code == NodeCode::MathFunction && in.math == MathName::kAbs) {
          // abs is common in raw fitness formulas: rounded a row at a time like + - * /.
          auto abs = [a](size_t c) { return std::fabs(a[c]); };
          RoundedRow(n, out, abs, [&abs](size_t c) { return RoundToSixDecimals(abs(c)); });
          break;
        }
        for (size_t c = 0; c < n; ++c) out[c] = ApplyArithmetic(in.code, in.math, a[c], b[c]).Number();
        break;
      case Op::kArithmeticTruth:
        for (size_t c = 0; c < n; ++c) out[c] = ApplyArithmetic(in.code, in.math, a[c], b[c]).Truth() ? 1.0 : 0.0;
        break;
      case Op::kRoot:
        RootRow(in, n, a, b, numerics, numbers);
        break;
      default:
        break;  // the stack-only forms were translated away
    }
  }
  if (use_ == Use::kNumber) std::copy_n(rows + static_cast<size_t>(caseResultRow_) * n, n, numbers);
}

void NumericCode::RootRow(const CaseInstruction& in, size_t n, const double* a, const double* b,
                          NumericValue* numerics, double* numbers) {
  // The four operations and Negate give real values; a zero divisor the text "1.0".
  auto reals = [&](auto value, auto exact) {
    for (size_t c = 0; c < n; ++c) numerics[c] = NumericValue::Real(value(c));
    if (numbers) RoundedRow(n, numbers, value, exact);
  };
  switch (in.code) {
    case NodeCode::Add: {
      auto add = [a, b](size_t c) { return AddReal(a[c], b[c]); };
      reals(add, [&add](size_t c) { return RoundToSixDecimals(add(c)); });
      return;
    }
    case NodeCode::Subtract: {
      auto subtract = [a, b](size_t c) { return SubtractReal(a[c], b[c]); };
      reals(subtract, [&subtract](size_t c) { return RoundToSixDecimals(subtract(c)); });
      return;
    }
    case NodeCode::Multiply: {
      auto multiply = [a, b](size_t c) { return MultiplyReal(a[c], b[c]); };
      reals(multiply, [&multiply](size_t c) { return RoundToSixDecimals(multiply(c)); });
      return;
    }
    case NodeCode::Negate: {
      auto negate = [a](size_t c) { return NegateReal(a[c]); };
      reals(negate, [&negate](size_t c) { return RoundToSixDecimals(negate(c)); });
      return;
    }
    default:
      for (size_t c = 0; c < n; ++c) numerics[c] = ApplyArithmetic(in.code, in.math, a[c], b[c]);
      if (numbers)
        for (size_t c = 0; c < n; ++c) numbers[c] = numerics[c].Number();
      return;
  }
}

double NumericCode::Execute(const AttributeStore& store, NumericValue* root, int64_t& skipped,
                            Workspace& work) const {
  Ready(work);
  const size_t attributeCount = attributes_.size();
  if (store.Version() != work.entriesVersion) {
    for (size_t i = 0; i < attributeCount; ++i) work.entries[i] = store.Find(attributes_[i].name);
    for (size_t t = 0; t < texts_.size(); ++t)
      if (!texts_[t].constant) work.entries[attributeCount + t] = store.Find(texts_[t].name);
    work.entriesVersion = store.Version();
  }
  // The texts "=" compares, as the store holds them now (an undeclared name reads as "").
  for (size_t t = 0; t < texts_.size(); ++t) {
    if (texts_[t].constant) continue;
    const AttributeStore::Entry* entry = work.entries[attributeCount + t];
    work.texts[t] = entry ? &entry->Value() : &kEmptyText;
  }
  double* const slots = work.slotValues.data();
  for (size_t i = 0; i < attributes_.size(); ++i) {
    const AttributeStore::Entry* entry = work.entries[i];
    // ToNumber("") is 0, and "" is not a true-text.
    slots[attributes_[i].slot] = attributes_[i].truth ? (entry && IsTrue(entry->Value()) ? 1.0 : 0.0)
                                                      : (entry ? entry->Number() : 0.0);
  }
  double acc = 0.0;
  double* sp = work.stack.data();  // one past the value below acc
  const Instruction* const end = code_.data() + code_.size();
  for (const Instruction* ip = code_.data(); ip < end; ++ip) {
    switch (ip->op) {
      case Op::kLoad: *sp++ = acc; acc = slots[ip->a]; break;
      case Op::kAdd: acc = RoundToSixDecimals(AddReal(*--sp, acc)); break;
      case Op::kAddR: acc = RoundToSixDecimals(AddReal(acc, slots[ip->a])); break;
      case Op::kAddL: acc = RoundToSixDecimals(AddReal(slots[ip->a], acc)); break;
      case Op::kAddLR: *sp++ = acc; acc = RoundToSixDecimals(AddReal(slots[ip->a], slots[ip->b])); break;
      case Op::kSubtract: acc = RoundToSixDecimals(SubtractReal(*--sp, acc)); break;
      case Op::kSubtractR: acc = RoundToSixDecimals(SubtractReal(acc, slots[ip->a])); break;
      case Op::kSubtractL: acc = RoundToSixDecimals(SubtractReal(slots[ip->a], acc)); break;
      case Op::kSubtractLR: *sp++ = acc; acc = RoundToSixDecimals(SubtractReal(slots[ip->a], slots[ip->b])); break;
      case Op::kMultiply: acc = RoundToSixDecimals(MultiplyReal(*--sp, acc)); break;
      case Op::kMultiplyR: acc = RoundToSixDecimals(MultiplyReal(acc, slots[ip->a])); break;
      case Op::kMultiplyL: acc = RoundToSixDecimals(MultiplyReal(slots[ip->a], acc)); break;
      case Op::kMultiplyLR: *sp++ = acc; acc = RoundToSixDecimals(MultiplyReal(slots[ip->a], slots[ip->b])); break;
      case Op::kDivide: acc = DivideNumber(*--sp, acc); break;
      case Op::kDivideR: acc = DivideNumber(acc, slots[ip->a]); break;
      case Op::kDivideL: acc = DivideNumber(slots[ip->a], acc); break;
      case Op::kDivideLR: *sp++ = acc; acc = DivideNumber(slots[ip->a], slots[ip->b]); break;
      case Op::kNegate: acc = RoundToSixDecimals(NegateReal(acc)); break;
      case Op::kArithmetic:
      case Op::kArithmeticTruth:
      case Op::kRoot: {
        double a = acc;
        double b = 0.0;
        if (IsBinaryArithmeticCode(ip->a)) {
          a = *--sp;
          b = acc;
        }
        const NumericValue value = ApplyArithmetic(ip->a, ip->math, a, b);
        if (ip->op == Op::kArithmetic) {
          acc = value.Number();
        } else if (ip->op == Op::kArithmeticTruth) {
          acc = value.Truth() ? 1.0 : 0.0;
        } else {
          *root = value;
        }
        break;
      }
      case Op::kNot: acc = acc == 0.0 ? 1.0 : 0.0; break;
      case Op::kAnd:
      case Op::kOr:
        if ((acc == 0.0) == (ip->op == Op::kAnd)) {
          skipped += ip->b;
          ip += ip->a;
        } else {
          acc = *--sp;  // the right operand's value takes the left one's place
        }
        break;
      case Op::kLess: acc = *--sp < acc ? 1.0 : 0.0; break;
      case Op::kGreater: acc = *--sp > acc ? 1.0 : 0.0; break;
      case Op::kLessEqual: acc = *--sp <= acc ? 1.0 : 0.0; break;
      case Op::kGreaterEqual: acc = *--sp >= acc ? 1.0 : 0.0; break;
      case Op::kStore: slots[ip->a] = acc; acc = *--sp; break;
      case Op::kTextEqual:
      case Op::kTextNotEqual:
        *sp++ = acc;
        acc = TextsEqual(*work.texts[static_cast<size_t>(ip->a)], *work.texts[static_cast<size_t>(ip->b)]) ==
                      (ip->op == Op::kTextEqual)
                  ? 1.0
                  : 0.0;
        break;
    }
  }
  return acc;
}

int64_t NumericCode::Run(const AttributeStore& store, Result& result, Workspace& work) const {
  NumericValue root;
  int64_t skipped = 0;
  const double value = Execute(store, &root, skipped, work);
  result.isTruth = rootIsTruth_;
  result.truth = rootIsTruth_ && value != 0.0;
  result.numeric = root;
  return nodeCount_ - skipped;
}

int64_t NumericCode::Run(const AttributeStore& store, double& number, Workspace& work) const {
  int64_t skipped = 0;
  number = Execute(store, nullptr, skipped, work);
  return nodeCount_ - skipped;
}

}  // namespace kelvor
