#pragma once
// The C expressions portable C writes, kept as trees so that a long one can be broken
// over lines, and the C literals of Kelvor's texts and numbers.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvor::portable_c {

struct CExpr {
  enum Kind { kAtom, kCall, kInfix, kNot } kind = kAtom;
  std::string text;  // the atom, the called name or the infix operator
  std::vector<CExpr> operands;
  size_t flatLength = 0;

  static CExpr Atom(std::string text) {
    CExpr e;
    e.text = std::move(text);
    e.flatLength = e.text.size();
    return e;
  }
  static CExpr Call(std::string name, std::vector<CExpr> operands) {
    CExpr e;
    e.kind = kCall;
    e.text = std::move(name);
    e.operands = std::move(operands);
    e.flatLength = e.text.size() + 2;
    for (size_t i = 0; i < e.operands.size(); ++i) e.flatLength += e.operands[i].flatLength + (i > 0 ? 2 : 0);
    return e;
  }
  static CExpr Infix(std::string op, CExpr left, CExpr right) {
    CExpr e;
    e.kind = kInfix;
    e.text = std::move(op);
    e.flatLength = left.flatLength + right.flatLength + e.text.size() + 4;
    e.operands.push_back(std::move(left));
    e.operands.push_back(std::move(right));
    return e;
  }
  static CExpr Not(CExpr operand) {
    CExpr e;
    e.kind = kNot;
    e.flatLength = operand.flatLength + 1;
    e.operands.push_back(std::move(operand));
    return e;
  }
};

// Writes e starting at column; what does not fit the line goes one operand per line,
// four columns deeper.
void WriteExpr(const CExpr& e, size_t column, std::string& out);

// The longest string literal C99 promises to take.
inline constexpr size_t kMaxLiteralLength = 4095;
// A text as a C string literal; nothing when C cannot hold it (a NUL, or too long).
std::optional<std::string> StringLiteral(std::string_view text);
// The double as a C literal that reads back as the same bits.
std::string DoubleLiteral(double value);

}  // namespace kelvor::portable_c
