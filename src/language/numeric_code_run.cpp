// Running the compact numeric code: one case at a time over a stack of doubles
// (Execute), or many cases at once, each instruction looping over the cases (RunCases).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/six_decimals.h"
#include "core/values.h"
#include "language/numeric_code.h"
#include "language/numeric_code_ops.h"

namespace kelvor {

namespace {

// A named empty string whose address can stand in, in work.texts, for a text whose name the store
// does not hold, so that every text slot points at a string during the run.
const std::string kEmptyText;

// out[c] = RoundToSixDecimals(value(c)) for a row of cases. The first pass is the
// rounding's common path without branches, so that it runs on vector registers (this
// file is built without floating-point traps, which would otherwise keep the
// comparisons branchy); a case it cannot settle (out of range, not finite, an exact
// tie) is marked NaN and done again with exact(c).
template <typename Value, typename Exact>
void RoundedRow(size_t n, double* out, Value value, Exact exact) {
  // Adding and then subtracting 2^52 with p's sign rounds p to an integer in the current rounding
  // mode when |p| < 2^52. For example, x = 1.2345674 gives p ≈ 1234567.4, r = 1234567 and q =
  // 1.234567. A half-way p such as 2.5 gives r = 2 and |p - r| = 0.5, so it is left to exact(c).
  for (size_t c = 0; c < n; ++c) {
    const double x = value(c);
    const double p = x * 1e6;
    const double shift = std::copysign(4503599627370496.0, p);
    const double r = (p + shift) - shift;
    const bool settled = (std::fabs(x) < detail::kFastFormatLimit) & (std::fabs(p - r) != 0.5);
    // q takes x's sign, so a small negative x whose r rounds to zero still comes out as -0.0.
    const double q = std::copysign(std::fabs(r) / 1e6, x);
    // A settled case has a finite x, so q is finite. The only NaNs in out after this loop are
    // therefore the marks, including those for NaN or infinite values.
    out[c] = settled ? q : std::numeric_limits<double>::quiet_NaN();
  }
  // Whether any case is marked, in integer steps that also run on vector registers: a
  // NaN's magnitude bits exceed infinity's, so adding 2^52 - 1 carries into the top bit.
  uint64_t marks = 0;
  for (size_t c = 0; c < n; ++c) marks |= (std::bit_cast<uint64_t>(out[c]) & 0x7fffffffffffffffu) + 0x000fffffffffffffu;
  // The second pass runs only when the integer scan found a mark. It calls exact(c) again for just
  // those cases.
  if (marks & 0x8000000000000000u)
    for (size_t c = 0; c < n; ++c)
      if (std::isnan(out[c])) out[c] = exact(c);
}
}  // namespace

// A truth root is given as one of the two truth texts. Any other root is given as the text of the
// NumericValue that kRoot stored.
std::string NumericCode::Result::Text() const {
  if (isTruth) return std::string(truth ? kTrueText : kFalseText);
  return numeric.Text();
}


// The workspace is set up once per build_. A workspace last readied by this same build keeps its
// slot values, entry lookups and text pointers from the previous run.
void NumericCode::Ready(Workspace& work) const {
  if (work.build == build_) return;
  work.slotValues = slots_;
  work.entries.assign(attributes_.size() + texts_.size(), nullptr);
  work.entriesVersion = 0;
  // Each instruction pushes at most one value, so the stack never needs more entries than there
  // are instructions.
  work.stack.assign(code_.size() + 2, 0.0);
  work.texts.resize(texts_.size());
  // Constant texts are set here once. The other texts are re-pointed on every Execute.
  for (size_t t = 0; t < texts_.size(); ++t) work.texts[t] = texts_[t].constant;
  work.build = build_;
}


// The entry lookups by name are redone only when store.Version() changes. The values are read from
// the entries again on every call, and the slots are filled before the instructions run. The
// result is the final accumulator.
double NumericCode::Execute(const AttributeStore& store, NumericValue* root, int64_t& skipped,
                            Workspace& work) const {
  Ready(work);
  const size_t attributeCount = attributes_.size();
  // When the version is unchanged, the entry pointers from the last lookup are reused as they are.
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
  // sp always points one past the value under acc, so *--sp pops that value and *sp++ = acc pushes
  // the old accumulator.
  double* sp = work.stack.data();  // one past the value below acc
  const Instruction* const end = code_.data() + code_.size();
  for (const Instruction* ip = code_.data(); ip < end; ++ip) {
    switch (ip->op) {
      // A load pushes the previous accumulator, so the older value becomes a left operand for a
      // later stack-form instruction.
      case Op::kLoad: *sp++ = acc; acc = slots[ip->a]; break;
      // Each stack form pops its left operand and takes acc as its right one, so the order matters
      // for Subtract, Divide and the comparisons.
      case Op::kAdd: acc = RoundToSixDecimals(AddReal(*--sp, acc)); break;
      case Op::kAddR: acc = RoundToSixDecimals(AddReal(acc, slots[ip->a])); break;
      case Op::kAddL: acc = RoundToSixDecimals(AddReal(slots[ip->a], acc)); break;
      // An LR form begins a new value from two slots. It pushes acc first, just as kLoad would.
      case Op::kAddLR: *sp++ = acc; acc = RoundToSixDecimals(AddReal(slots[ip->a], slots[ip->b])); break;
      case Op::kSubtract: acc = RoundToSixDecimals(SubtractReal(*--sp, acc)); break;
      case Op::kSubtractR: acc = RoundToSixDecimals(SubtractReal(acc, slots[ip->a])); break;
      case Op::kSubtractL: acc = RoundToSixDecimals(SubtractReal(slots[ip->a], acc)); break;
      case Op::kSubtractLR: *sp++ = acc; acc = RoundToSixDecimals(SubtractReal(slots[ip->a], slots[ip->b])); break;
      case Op::kMultiply: acc = RoundToSixDecimals(MultiplyReal(*--sp, acc)); break;
      case Op::kMultiplyR: acc = RoundToSixDecimals(MultiplyReal(acc, slots[ip->a])); break;
      case Op::kMultiplyL: acc = RoundToSixDecimals(MultiplyReal(slots[ip->a], acc)); break;
      case Op::kMultiplyLR: *sp++ = acc; acc = RoundToSixDecimals(MultiplyReal(slots[ip->a], slots[ip->b])); break;
      // Division is not passed through RoundToSixDecimals. DivideNumber gives the result for both
      // a zero and a non-zero divisor.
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
        // Binary codes pop their left operand. Unary codes read acc alone, with b fixed at 0.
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
        // This is the short-circuit: an And whose left value is false, or an Or whose left value
        // is true. The left value stays as the result, b nodes are counted as skipped, and the
        // loop's ++ip moves past a instructions. For example, a = 3 resumes after the three
        // instructions that follow.
        if ((acc == 0.0) == (ip->op == Op::kAnd)) {
          skipped += ip->b;
          ip += ip->a;
        } else {
          // When there is no short-circuit, the left value is dropped and the stack is restored.
          // The right operand's code then pushes that value again, and its own result becomes the
          // result.
          acc = *--sp;  // the right operand's value takes the left one's place
        }
        break;
      case Op::kLess: acc = *--sp < acc ? 1.0 : 0.0; break;
      case Op::kGreater: acc = *--sp > acc ? 1.0 : 0.0; break;
      case Op::kLessEqual: acc = *--sp <= acc ? 1.0 : 0.0; break;
      case Op::kGreaterEqual: acc = *--sp >= acc ? 1.0 : 0.0; break;
      // The value under acc comes back into acc, so storing a parameter leaves the stack as it was
      // before the parameter's code ran.
      case Op::kStore: slots[ip->a] = acc; acc = *--sp; break;
      case Op::kTextEqual:
      case Op::kTextNotEqual:
        *sp++ = acc;
        // The comparison runs on the texts themselves, not on their numbers. The same test covers
        // both operators: its result is compared with whether the instruction is kTextEqual.
        acc = TextsEqual(*work.texts[static_cast<size_t>(ip->a)], *work.texts[static_cast<size_t>(ip->b)]) ==
                      (ip->op == Op::kTextEqual)
                  ? 1.0
                  : 0.0;
        break;
      case Op::kReachAnd:
      case Op::kReachOr:
        // With one case, the And/Or jumps already count the skipped nodes, so the reach
        // instructions do nothing here.
        break;  // case rows only
    }
  }
  return acc;
}

// The count returned is the number of nodes evaluated: all nodes less those the short-circuits
// skipped.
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


// rows holds n doubles per row. The slots come first, then one row per case instruction, so
// instruction i writes row slotCount + i. For example, with n = 4 and slotCount = 3, instruction 0
// writes rows[12..15]. An operand index can name either a slot or the result of an earlier
// instruction.
int64_t NumericCode::RunCases(int count, const CaseInput* inputs, double* numbers, NumericValue* numerics,
                              Workspace& work, bool lastNumericOnly) const {
  const auto n = static_cast<size_t>(count);
  int64_t skipped = 0;
  const size_t slotCount = slots_.size();
  work.rows.resize((slotCount + cases_.size()) * n);
  double* const rows = work.rows.data();
  // Every slot first takes its constant value. The rows of case attributes are then overwritten
  // from inputs, which are indexed by position in caseAttributes_.
  for (size_t k = 0; k < slotCount; ++k) std::fill_n(rows + k * n, n, slots_[k]);
  for (size_t k = 0; k < caseAttributes_.size(); ++k) {
    double* const row = rows + static_cast<size_t>(caseAttributes_[k].slot) * n;
    if (inputs[k].perCase) {
      std::copy_n(inputs[k].perCase, n, row);
    } else {
      std::fill_n(row, n, inputs[k].constant);
    }
  }
  for (size_t i = 0; i < cases_.size(); ++i) {
    const CaseInstruction& in = cases_[i];
    const double* const a = rows + static_cast<size_t>(in.a) * n;
    // A negative b marks a unary instruction. Pointing b at a keeps the shared loops reading valid
    // memory.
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
      // When DivideReal's result is not finite, the row is sent to the exact pass, which falls
      // back to DivideNumber.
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
        // The other arithmetic codes go through ApplyArithmetic one case at a time and are not
        // rounded row-wise.
        for (size_t c = 0; c < n; ++c) out[c] = ApplyArithmetic(in.code, in.math, a[c], b[c]).Number();
        break;
      case Op::kArithmeticTruth:
        for (size_t c = 0; c < n; ++c) out[c] = ApplyArithmetic(in.code, in.math, a[c], b[c]).Truth() ? 1.0 : 0.0;
        break;
      case Op::kRoot:
        // The root's results go to numerics and numbers, not to its own row.
        RootRow(in, n, a, b, numerics, numbers, lastNumericOnly);
        break;
      // Both operands have already been computed for every case, so And and Or are plain
      // branch-free combinations here. The skipped nodes are counted by the reach rows instead.
      case Op::kAnd: for (size_t c = 0; c < n; ++c) out[c] = ((a[c] != 0.0) & (b[c] != 0.0)) ? 1.0 : 0.0; break;
      case Op::kOr: for (size_t c = 0; c < n; ++c) out[c] = ((a[c] != 0.0) | (b[c] != 0.0)) ? 1.0 : 0.0; break;
      case Op::kTextEqual: for (size_t c = 0; c < n; ++c) out[c] = a[c] == b[c] ? 1.0 : 0.0; break;
      case Op::kTextNotEqual: for (size_t c = 0; c < n; ++c) out[c] = a[c] != b[c] ? 1.0 : 0.0; break;
      case Op::kReachAnd:
      case Op::kReachOr: {
        // The cases an enclosing And/Or let reach this one (all where none encloses it).
        const double* const outer = in.b < 0 ? nullptr : b;
        const bool goOnWhenTrue = in.op == Op::kReachAnd;
        int64_t deciding = 0;
        for (size_t c = 0; c < n; ++c) {
          // For example, take outer = {1,1,0} and a = {1,0,1} with kReachAnd. Then out = {1,0,0}.
          // Only case 1 adds to deciding, because case 2 was not reached and is counted by the row
          // that encloses it.
          const bool reached = !outer || outer[c] != 0.0;
          const bool goOn = (a[c] != 0.0) == goOnWhenTrue;
          out[c] = reached && goOn ? 1.0 : 0.0;
          deciding += reached && !goOn ? 1 : 0;
        }
        // Each case that decides the short-circuit skips in.code nodes, the size of the right
        // operand.
        skipped += deciding * in.code;
        break;
      }
      default:
        break;  // the stack-only forms were translated away
    }
  }
  // A value root has already written numbers in RootRow. A number code or a truth root copies its
  // result row instead.
  if (use_ == Use::kNumber || rootIsTruth_) std::copy_n(rows + static_cast<size_t>(caseResultRow_) * n, n, numbers);
  // This is the evaluated-node count over all n cases, the batch counterpart of Run's count.
  return static_cast<int64_t>(n) * nodeCount_ - skipped;
}

// numerics receives the unrounded value of each case, or only the last case at numerics[0] when
// lastNumericOnly is set. numbers, when not null, receives the values rounded to six decimals.
void NumericCode::RootRow(const CaseInstruction& in, size_t n, const double* a, const double* b,
                          NumericValue* numerics, double* numbers, bool lastNumericOnly) {
  // The four operations and Negate give real values; a zero divisor the text "1.0".
  auto reals = [&](auto value, auto exact) {
    if (lastNumericOnly) {
      // The n > 0 check keeps an empty batch from reading the case at index n - 1.
      if (n > 0) numerics[0] = NumericValue::Real(value(n - 1));
    } else {
      for (size_t c = 0; c < n; ++c) numerics[c] = NumericValue::Real(value(c));
    }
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
      // Any other code, division included, gets its number from ApplyArithmetic's Number(), one
      // case at a time.
      for (size_t c = 0; c < n; ++c) {
        const NumericValue value = ApplyArithmetic(in.code, in.math, a[c], b[c]);
        if (numbers) numbers[c] = value.Number();
        if (!lastNumericOnly) {
          numerics[c] = value;
        } else if (c + 1 == n) {
          numerics[0] = value;
        }
      }
      return;
  }
}

}  // namespace kelvor
