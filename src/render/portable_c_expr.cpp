#include "render/portable_c_expr.h"

#include <charconv>
#include <cmath>

namespace kelvor::portable_c {

namespace {

void WriteFlat(const CExpr& e, std::string& out) {
  switch (e.kind) {
    case CExpr::kAtom: out += e.text; return;
    case CExpr::kNot:
      out += '!';
      WriteFlat(e.operands[0], out);
      return;
    case CExpr::kInfix:
      out += '(';
      WriteFlat(e.operands[0], out);
      out += ' ';
      out += e.text;
      out += ' ';
      WriteFlat(e.operands[1], out);
      out += ')';
      return;
    case CExpr::kCall:
      out += e.text;
      out += '(';
      for (size_t i = 0; i < e.operands.size(); ++i) {
        if (i > 0) out += ", ";
        WriteFlat(e.operands[i], out);
      }
      out += ')';
      return;
  }
}

constexpr size_t kLineWidth = 96;
}  // namespace

// Writes e starting at column; what does not fit the line goes one operand per line,
// four columns deeper. The writer's nesting is bounded, so this recursion is too.
void WriteExpr(const CExpr& e, size_t column, std::string& out) {
  if (column + e.flatLength <= kLineWidth || e.kind == CExpr::kAtom) {
    WriteFlat(e, out);
    return;
  }
  const size_t inner = column + 4;
  const std::string indent(inner, ' ');
  switch (e.kind) {
    case CExpr::kAtom: break;
    case CExpr::kNot:
      out += '!';
      WriteExpr(e.operands[0], column + 1, out);
      break;
    case CExpr::kInfix:
      out += "(";
      WriteExpr(e.operands[0], column + 1, out);
      out += "\n" + indent + e.text + " ";
      WriteExpr(e.operands[1], inner + e.text.size() + 1, out);
      out += ")";
      break;
    case CExpr::kCall:
      out += e.text + "(";
      for (size_t i = 0; i < e.operands.size(); ++i) {
        out += (i > 0 ? ",\n" : "\n") + indent;
        WriteExpr(e.operands[i], inner, out);
      }
      out += ")";
      break;
  }
}

// A text as a C string literal; nothing when C cannot hold it.
std::optional<std::string> StringLiteral(std::string_view text) {
  if (text.size() > kMaxLiteralLength || text.find('\0') != std::string_view::npos) return std::nullopt;
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '?') {
      out += "\\?";  // no trigraph can form
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      // Three octal digits, so that no following digit joins the escape.
      out += '\\';
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    }
  }
  out += '"';
  return out;
}

// The double as a C literal that reads back as the same bits.
std::string DoubleLiteral(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "copysign(NAN, -1.0)" : "copysign(NAN, 1.0)";
  if (std::isinf(value)) return value < 0 ? "-HUGE_VAL" : "HUGE_VAL";
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, written.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace kelvor::portable_c
