#pragma once
// The built-in functions and statements, each once with every property the layers use:
// the name, the node code it compiles to, whether it is one of the names a program may
// not define, the return type the function table reports, the text the User Functions
// page offers it under, the operands tree generation gives it, and how the check before
// a run counts it. A new built-in is one row here.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/node_codes.h"

namespace kelvor {

// What tree generation puts in one operand of a built-in: a subtree of a type (or a
// slot context), an attribute drawn on the spot, or the NoOp that stands for a missing
// else-branch.
struct Operand {
  enum class Kind { Subtree, Attribute, NoOp };
  Kind kind = Kind::Subtree;
  DataType type = DataType::None;
  constexpr Operand() = default;
  constexpr Operand(DataType subtreeType) : type(subtreeType) {}  // NOLINT: rows read as types
  constexpr Operand(Kind k) : kind(k) {}                           // NOLINT
};

// How the check before a run counts a selected built-in.
namespace BuiltinUse {
inline constexpr unsigned kConsumesNumber = 1u << 0;   // needs Number operands
inline constexpr unsigned kConsumesBoolean = 1u << 1;  // needs Boolean operands
inline constexpr unsigned kConsumesString = 1u << 2;   // needs String operands
inline constexpr unsigned kStatement = 1u << 3;        // needs a statement position
inline constexpr unsigned kNeedsAttributes = 1u << 4;  // assigns to an attribute
inline constexpr unsigned kLoop = 1u << 5;             // may run without end
inline constexpr unsigned kMath = 1u << 6;             // a one-operand math function
}  // namespace BuiltinUse

struct BuiltinInfo {
  std::string_view name;
  int32_t code;          // the node code the compiler gives it
  bool reserved;         // one of the built-in names (a call of it is no user function)
  DataType returnType;   // as the function table reports it
  std::string_view item;  // the text the User Functions page offers; "" when not offered
  int operandCount;      // generated operands (before the chained statement)
  std::array<Operand, 4> operands;
  bool chains;           // a generated one may be followed by another statement
  unsigned uses;         // BuiltinUse flags
};

namespace builtin_table {
using enum DataType;
using namespace BuiltinUse;
constexpr Operand A{Operand::Kind::Attribute};
constexpr Operand N{Operand::Kind::NoOp};
constexpr unsigned kArithmetic = kConsumesNumber;
constexpr unsigned kLogic = kConsumesBoolean;

// In the order of the built-in names; the page offers the offered ones in this order too.
inline constexpr std::array<BuiltinInfo, 33> kRows = {{
    {"Map", NodeCode::Map, true, None, "", 0, {}, false, 0},
    {"If", NodeCode::If, true, Void, "Statement If", 3, {Boolean, Void, N}, true, kConsumesBoolean | kStatement},
    // The page offers If-Else, but the function table knows no return type for it and
    // the check counts nothing for it.
    {"If-Else", NodeCode::If, true, None, "Statement If-Else", 3, {Boolean, Void, Void}, true, 0},
    {"While", NodeCode::While, true, Void, "Statement While", 2, {Boolean, Void}, true,
     kConsumesBoolean | kStatement | kLoop},
    {"DoUntil", NodeCode::DoUntil, true, Void, "Statement DoUntil", 2, {Void, Boolean}, true,
     kConsumesBoolean | kStatement | kLoop},
    {"Push", NodeCode::Push, true, Void, "Statement Push", 2, {A, AnyValue}, true, kStatement | kNeedsAttributes},
    {"Pop", NodeCode::Pop, true, Void, "Statement Pop", 2, {A, A}, true, kStatement | kNeedsAttributes},
    {"Replace", NodeCode::Replace, true, Void, "Statement Replace", 4, {A, String, Number, Number}, true,
     kConsumesNumber | kConsumesString | kStatement | kNeedsAttributes},
    {"Declare", NodeCode::Declare, true, None, "", 0, {}, false, 0},
    {":=", NodeCode::Assign, true, Void, "Statement :=", 2, {A, AnyValue}, true, kStatement | kNeedsAttributes},
    {"+", NodeCode::Add, true, Number, "Function +", 2, {Number, Number}, false, kArithmetic},
    {"-", NodeCode::Subtract, true, Number, "Function -", 2, {Number, Number}, false, kArithmetic},
    {"/", NodeCode::Divide, true, Number, "Function /", 2, {Number, Number}, false, kArithmetic},
    {"*", NodeCode::Multiply, true, Number, "Function *", 2, {Number, Number}, false, kArithmetic},
    {"%", NodeCode::Modulo, true, Number, "Function %", 2, {Number, Number}, false, kArithmetic},
    {"sin", NodeCode::MathFunction, true, Number, "Function sin", 1, {Number}, false, kArithmetic | kMath},
    {"cos", NodeCode::MathFunction, true, Number, "Function cos", 1, {Number}, false, kArithmetic | kMath},
    {"tan", NodeCode::MathFunction, true, Number, "Function tan", 1, {Number}, false, kArithmetic | kMath},
    {"log", NodeCode::MathFunction, true, Number, "Function log", 1, {Number}, false, kArithmetic | kMath},
    {"sqrt", NodeCode::MathFunction, true, Number, "Function sqrt", 1, {Number}, false, kArithmetic | kMath},
    {"round", NodeCode::MathFunction, true, Number, "Function round", 1, {Number}, false, kArithmetic | kMath},
    {"trunc", NodeCode::MathFunction, true, Number, "Function trunc", 1, {Number}, false, kArithmetic | kMath},
    {"abs", NodeCode::MathFunction, true, Number, "Function abs", 1, {Number}, false, kArithmetic | kMath},
    {"not", NodeCode::Not, true, Boolean, "B-Function not", 1, {Boolean}, false, kLogic},
    {"&&", NodeCode::And, true, Boolean, "B-Function &&", 2, {Boolean, Boolean}, false, kLogic},
    {"||", NodeCode::Or, true, Boolean, "B-Function ||", 2, {Boolean, Boolean}, false, kLogic},
    {">", NodeCode::Compare, true, Boolean, "B-Function >", 2, {Number, Number}, false, kArithmetic},
    {"<", NodeCode::Compare, true, Boolean, "B-Function <", 2, {Number, Number}, false, kArithmetic},
    {">=", NodeCode::Compare, true, Boolean, "B-Function >=", 2, {Number, Number}, false, kArithmetic},
    {"<=", NodeCode::Compare, true, Boolean, "B-Function <=", 2, {Number, Number}, false, kArithmetic},
    // Equality compares texts, so the check counts no operand type for it.
    {"!=", NodeCode::Compare, true, Boolean, "B-Function !=", 2, {Number, Number}, false, 0},
    {"=", NodeCode::Compare, true, Boolean, "B-Function =", 2, {Number, Number}, false, 0},
    // A string expression of the language rather than a name: not reserved, not offered.
    {"GetAt", NodeCode::GetAt, false, Void, "", 0, {}, false, kConsumesNumber | kConsumesString},
}};

template <bool (*keep)(const BuiltinInfo&), class Field, size_t n>
constexpr std::array<Field, n> Select(Field (*field)(const BuiltinInfo&)) {
  std::array<Field, n> out{};
  size_t at = 0;
  for (const BuiltinInfo& row : kRows)
    if (keep(row)) out[at++] = field(row);
  return out;
}
template <bool (*keep)(const BuiltinInfo&)>
constexpr size_t Count() {
  size_t n = 0;
  for (const BuiltinInfo& row : kRows) n += keep(row) ? 1 : 0;
  return n;
}
constexpr bool IsReserved(const BuiltinInfo& row) { return row.reserved; }
constexpr bool IsOffered(const BuiltinInfo& row) { return !row.item.empty(); }
constexpr std::string_view NameOf(const BuiltinInfo& row) { return row.name; }
constexpr std::string_view ItemOf(const BuiltinInfo& row) { return row.item; }
}  // namespace builtin_table

inline constexpr const std::array<BuiltinInfo, 33>& kBuiltins = builtin_table::kRows;

// The fixed, ordered list of built-in names.
inline constexpr auto kBuiltinNames =
    builtin_table::Select<builtin_table::IsReserved, std::string_view, builtin_table::Count<builtin_table::IsReserved>()>(
        builtin_table::NameOf);

// The item texts the User Functions page offers, in list order. The word before the
// first space names the group, the rest is the built-in's name.
inline constexpr auto kSelectableBuiltinItems =
    builtin_table::Select<builtin_table::IsOffered, std::string_view, builtin_table::Count<builtin_table::IsOffered>()>(
        builtin_table::ItemOf);

// The row of a built-in name (exact, case-sensitive), or null.
const BuiltinInfo* FindBuiltin(std::string_view name);
// The row of a name the page offers, or null (names such as "Map" that a program may use
// but evolution may not).
const BuiltinInfo* FindOfferedBuiltin(std::string_view name);

// Exact, case-sensitive membership in kBuiltinNames.
bool IsBuiltinName(std::string_view name);

// The built-in's name within an item text: everything after the first space
// ("Statement If-Else" -> "If-Else"); the whole text when it has no space.
std::string_view BuiltinNameOfItem(std::string_view item);

}  // namespace kelvor
