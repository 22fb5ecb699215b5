#pragma once
// The instructions of the compact numeric code, shared by its two halves: building
// (numeric_code_build.cpp) and running (numeric_code_run.cpp).

#include <cstdint>

#include "language/numeric_code.h"

namespace kelvor {

// The code works on an accumulator (the newest value) over a stack of older ones.
// Arithmetic results are rounded to six decimals, as Number reads their texts.
enum class NumericOp : uint8_t {
  kLoad,  // push; acc = slot a
  // The four operations: on the stack's top and acc; with the right (R) or left (L)
  // operand a terminal in slot a; or with both terminals in slots a and b (LR). Each
  // family keeps this order: the builders add a Fused offset to the first.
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
  // Case rows only: the cases that reach an And's (Or's) right operand, those of row b
  // (all where there is none) whose left operand in row a is true (false); the nodes
  // the right operand holds (code) are counted as skipped in the others.
  kReachAnd,
  kReachOr,
};

// Where the four operations read a terminal operand from its slot: the offset of each
// form from the family's first instruction.
enum class Fused : uint8_t { kNone = 0, kRight = 1, kLeft = 2, kBoth = 3 };

inline NumericOp WithFused(NumericOp family, Fused fused) {
  return static_cast<NumericOp>(static_cast<int>(family) + static_cast<int>(fused));
}

}  // namespace kelvor
