#pragma once
// The closed set of node codes and the data-type codes shared by every layer.

#include <cstdint>
#include <string_view>

namespace kelvor {

// Each code once: value, enumerator, the text the compiler stores.
#define KELVOR_NODE_CODES(X)        \
  X(0, Add, "+")                    \
  X(1, Subtract, "-")               \
  X(2, Multiply, "*")               \
  X(3, Divide, "/")                 \
  X(4, Modulo, "%")                 \
  X(5, Negate, "-")                 \
  X(6, Not, "not")                  \
  X(7, And, "&&")                   \
  X(8, Or, "||")                    \
  X(9, Compare, "=")                \
  X(11, NumberConstant, "")         \
  X(12, BooleanConstant, "")        \
  X(13, StringConstant, "")         \
  X(14, RpbCall, "RPB")             \
  X(17, MathFunction, "")           \
  X(20, FunctionCall, "")           \
  X(21, AttributeRef, "")           \
  X(22, Map, "Map")                 \
  X(23, If, "If")                   \
  X(24, While, "While")             \
  X(25, DoUntil, "Do-Until")        \
  X(26, Assign, "Assign")           \
  X(27, Push, "Push")               \
  X(28, Pop, "Pop")                 \
  X(29, Replace, "Replace")         \
  X(30, GetAt, "GetAt")             \
  X(34, Value, "Value")             \
  X(35, NoOp, "No-op")              \
  X(36, Declare, "Declare")

namespace NodeCode {
#define KELVOR_DEFINE_CODE(value, name, text) inline constexpr int32_t name = value;
KELVOR_NODE_CODES(KELVOR_DEFINE_CODE)
#undef KELVOR_DEFINE_CODE
inline constexpr int32_t kLargest = 36;

// The codes of the leaves whose value is their own text or an attribute's.
constexpr bool IsTerminal(int32_t code) {
  return code == NumberConstant || code == BooleanConstant || code == StringConstant || code == AttributeRef;
}
}  // namespace NodeCode

// The enumerator's name for a code ("Assign"), or "" for a code that is never created.
std::string_view NodeCodeName(int32_t code);

// The data types of values, and the contexts of a child slot that are no type of a
// value (AnyValue, Attribute). The numbers are those files hold.
enum class DataType : int32_t {
  Number = 0,
  Boolean = 1,
  String = 2,
  Void = 3,      // statements; a user function without a result
  None = 4,      // no type: what a lookup that misses answers
  AnyValue = 5,  // value slot of an Assign or Push
  Attribute = 6, // slot that must hold an AttributeRef
};

// A code as a file or the JSON twin holds it, and back (any value is kept, so that
// bytes survive a round trip).
constexpr int32_t DataTypeCode(DataType type) { return static_cast<int32_t>(type); }
constexpr DataType DataTypeOfCode(int32_t code) { return static_cast<DataType>(code); }
// Number, Boolean or String: the types a value, an attribute or a parameter can have.
constexpr bool IsValueType(DataType type) {
  return type == DataType::Number || type == DataType::Boolean || type == DataType::String;
}

// "Number", "Boolean", "String", "Void" -> their types; anything else -> None.
DataType DataTypeFromName(std::string_view name);
// Number..Void -> its name; anything else -> "".
std::string_view DataTypeName(DataType type);

}  // namespace kelvor
