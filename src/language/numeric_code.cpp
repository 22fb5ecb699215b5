#include "language/numeric_code.h"

#include <algorithm>

namespace kelvor {

enum class NumericCode::Op : uint8_t {
  kConstant,         // push value
  kNumberOf,         // push the attribute's number (0 when undeclared)
  kTruthOf,          // push 1 when the attribute's text is a true-text
  kAdd,              // the four rounded to six decimals, as Number reads their texts
  kSubtract,
  kMultiply,
  kDivide,           // division by zero gives the text "1.0"
  kNegate,
  kArithmetic,       // Modulo and the math functions: push ApplyArithmetic(...).Number()
  kArithmeticTruth,  // any arithmetic node where a truth is read: push .Truth()
  kRoot,             // the arithmetic root of a kValue code: its value, unrounded
  kNot,
  kAnd,              // left false: keep it and jump over the right operand
  kOr,               // left true: keep it and jump over the right operand
  kLess,
  kGreater,
  kLessEqual,
  kGreaterEqual,
};

namespace {

bool IsBinaryArithmetic(int32_t code) {
  using namespace NodeCode;
  return code == Add || code == Subtract || code == Multiply || code == Divide || code == Modulo;
}

bool IsArithmetic(int32_t code) {
  return IsBinaryArithmetic(code) || code == NodeCode::Negate || code == NodeCode::MathFunction;
}

bool IsLogic(int32_t code) { return code == NodeCode::Not || code == NodeCode::And || code == NodeCode::Or; }

}  // namespace

std::string NumericCode::Result::Text() const {
  if (isTruth) return std::string(truth ? kTrueText : kFalseText);
  return numeric.Text();
}

void NumericCode::Clear() {
  code_.clear();
  names_.clear();
  entries_.clear();
  entriesVersion_ = 0;
  rootIsTruth_ = false;
  nodeCount_ = 0;
  depth_ = 0;
}

void NumericCode::Emit(Op op, int32_t index, double value, MathName math) {
  Instruction instruction;
  instruction.op = op;
  instruction.math = math;
  instruction.index = index;
  instruction.value = value;
  code_.push_back(instruction);
}

int32_t NumericCode::NameIndex(const std::string& name) {
  const auto found = std::find(names_.begin(), names_.end(), name);
  if (found != names_.end()) return static_cast<int32_t>(found - names_.begin());
  names_.push_back(name);
  return static_cast<int32_t>(names_.size() - 1);
}

bool NumericCode::Build(const ProgramNode* tree, Use use, int32_t maxDepth) {
  Clear();
  use_ = use;
  if (!tree) return false;
  Read rootRead = use == Use::kNumber ? Read::kNumber : Read::kTruth;
  if (use == Use::kValue) {
    const int32_t code = tree->GetCode();
    if (IsArithmetic(code)) {
      rootRead = Read::kRootValue;
    } else if (IsLogic(code) || code == NodeCode::Compare) {
      rootIsTruth_ = true;
    } else {
      return false;  // a lone terminal is as quick to interpret
    }
  }

  std::vector<Frame>& stack = frames_;
  stack.clear();
  stack.push_back({tree, rootRead, 1, 0, 0, 0});
  bool ok = true;

  // An absent operand reads as 0 (or false) and is not an evaluation.
  auto operand = [&](const ProgramNode* child, Read read, int32_t depth) {
    if (child) {
      stack.push_back({child, read, depth, 0, 0, 0});
    } else {
      Emit(Op::kConstant);
    }
  };

  while (ok && !stack.empty()) {
    Frame& frame = stack.back();
    const ProgramNode* node = frame.node;
    const int32_t code = node->GetCode();
    if (frame.stage == 0) {
      ++nodeCount_;
      depth_ = std::max(depth_, frame.depth);
      if (frame.depth > maxDepth) ok = false;
    }
    const Read read = frame.read;
    const int32_t childDepth = frame.depth + 1;
    switch (code) {
      case NodeCode::NumberConstant:
      case NodeCode::BooleanConstant:
      case NodeCode::StringConstant:
        Emit(Op::kConstant, 0, read == Read::kTruth ? (IsTrue(node->GetText()) ? 1.0 : 0.0) : ToNumber(node->GetText()));
        stack.pop_back();
        break;
      case NodeCode::AttributeRef:
        Emit(read == Read::kTruth ? Op::kTruthOf : Op::kNumberOf, NameIndex(node->GetText()));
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
          jump.index = static_cast<int32_t>(code_.size() - frame.jump - 1);
          jump.skip = static_cast<int32_t>(nodeCount_ - frame.countAt);
          stack.pop_back();
        }
        break;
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
        } else {
          ok = false;  // "=" and "!=" compare texts: left to the tree interpreter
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
        if (!IsArithmetic(code)) {
          ok = false;
          break;
        }
        const int operands = IsBinaryArithmetic(code) ? 2 : 1;
        if (frame.stage < operands) {
          const int slot = frame.stage++;
          operand(node->GetChild(slot), Read::kNumber, childDepth);
          break;
        }
        const MathName math = code == NodeCode::MathFunction ? MathNameOf(node->GetText()) : MathName::kUnknown;
        if (read == Read::kRootValue) {
          Emit(Op::kRoot, code, 0.0, math);
        } else if (read == Read::kTruth) {
          Emit(Op::kArithmeticTruth, code, 0.0, math);
        } else {
          switch (code) {
            case NodeCode::Add: Emit(Op::kAdd); break;
            case NodeCode::Subtract: Emit(Op::kSubtract); break;
            case NodeCode::Multiply: Emit(Op::kMultiply); break;
            case NodeCode::Divide: Emit(Op::kDivide); break;
            case NodeCode::Negate: Emit(Op::kNegate); break;
            default: Emit(Op::kArithmetic, code, 0.0, math); break;
          }
        }
        stack.pop_back();
        break;
      }
    }
  }
  if (!ok) {
    Clear();
    return false;
  }
  entries_.assign(names_.size(), nullptr);
  stack_.assign(code_.size() + 1, 0.0);
  return true;
}

int64_t NumericCode::Execute(const AttributeStore& store, NumericValue* root) {
  if (store.Version() != entriesVersion_) {
    for (size_t i = 0; i < names_.size(); ++i) entries_[i] = store.Find(names_[i]);
    entriesVersion_ = store.Version();
  }
  const AttributeStore::Entry* const* entries = entries_.data();
  double* sp = stack_.data();  // one past the top
  int64_t skipped = 0;
  const Instruction* const end = code_.data() + code_.size();
  for (const Instruction* ip = code_.data(); ip < end; ++ip) {
    switch (ip->op) {
      case Op::kConstant:
        *sp++ = ip->value;
        break;
      case Op::kNumberOf: {
        const AttributeStore::Entry* entry = entries[ip->index];
        *sp++ = entry ? entry->Number() : 0.0;  // ToNumber("") is 0
        break;
      }
      case Op::kTruthOf: {
        const AttributeStore::Entry* entry = entries[ip->index];
        *sp++ = entry && IsTrue(entry->value) ? 1.0 : 0.0;
        break;
      }
      case Op::kAdd:
        --sp;
        sp[-1] = RoundToSixDecimals(sp[-1] + sp[0]);
        break;
      case Op::kSubtract:
        --sp;
        sp[-1] = RoundToSixDecimals(sp[-1] - sp[0]);
        break;
      case Op::kMultiply:
        --sp;
        sp[-1] = RoundToSixDecimals(sp[-1] * sp[0]);
        break;
      case Op::kDivide:
        --sp;
        sp[-1] = sp[0] == 0.0 ? 1.0 : RoundToSixDecimals(sp[-1] / sp[0]);
        break;
      case Op::kNegate:
        sp[-1] = RoundToSixDecimals(-1.0 * sp[-1]);
        break;
      case Op::kArithmetic:
      case Op::kArithmeticTruth:
      case Op::kRoot: {
        const double b = IsBinaryArithmetic(ip->index) ? *--sp : 0.0;
        const NumericValue value = ApplyArithmetic(ip->index, ip->math, sp[-1], b);
        if (ip->op == Op::kArithmetic) {
          sp[-1] = value.Number();
        } else if (ip->op == Op::kArithmeticTruth) {
          sp[-1] = value.Truth() ? 1.0 : 0.0;
        } else {
          --sp;
          *root = value;
        }
        break;
      }
      case Op::kNot:
        sp[-1] = sp[-1] == 0.0 ? 1.0 : 0.0;
        break;
      case Op::kAnd:
        if (sp[-1] == 0.0) {
          skipped += ip->skip;
          ip += ip->index;
        } else {
          --sp;
        }
        break;
      case Op::kOr:
        if (sp[-1] != 0.0) {
          skipped += ip->skip;
          ip += ip->index;
        } else {
          --sp;
        }
        break;
      case Op::kLess:
        --sp;
        sp[-1] = sp[-1] < sp[0] ? 1.0 : 0.0;
        break;
      case Op::kGreater:
        --sp;
        sp[-1] = sp[-1] > sp[0] ? 1.0 : 0.0;
        break;
      case Op::kLessEqual:
        --sp;
        sp[-1] = sp[-1] <= sp[0] ? 1.0 : 0.0;
        break;
      case Op::kGreaterEqual:
        --sp;
        sp[-1] = sp[-1] >= sp[0] ? 1.0 : 0.0;
        break;
    }
  }
  return skipped;
}

int64_t NumericCode::Run(const AttributeStore& store, Result& result) {
  NumericValue root;
  const int64_t skipped = Execute(store, &root);
  result.isTruth = rootIsTruth_;
  result.truth = rootIsTruth_ && stack_[0] != 0.0;
  result.numeric = root;
  return nodeCount_ - skipped;
}

int64_t NumericCode::Run(const AttributeStore& store, double& number) {
  const int64_t skipped = Execute(store, nullptr);
  number = stack_[0];
  return nodeCount_ - skipped;
}

}  // namespace kelvor
