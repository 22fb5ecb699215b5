#pragma once
// Every field of an environment, once. Each line gives a field's .kvx tag (a list also
// its count tag), its name in the JSON twin, its member and its kind, and the words a
// reading error uses for it. The .kvx reader and writer and the JSON reader and writer
// are driven from these tables, so a new field is one line here plus its member: for
// example
//   X(39, 0, "crossoverRatePercent", crossoverRatePercent, Double, "crossoverRatePercent")
// with `double crossoverRatePercent = 90;` in Environment (and its tag in
// kEnvironmentWriteOrder, where the writer is to put it).
//
// The environment's table is in the order of the model and of the JSON twin; the .kvx
// writer has an order of its own, kEnvironmentWriteOrder. The records' tables give the
// order of their fields in both formats.

#include <array>
#include <cstdint>
#include <string_view>

#include "document/environment.h"

namespace kelvor {

enum class FieldKind {
  Text,           // .kvx: length-prefixed bytes; JSON: a text of Latin-1 characters
  Int,            // 32-bit; a whole number
  Double,         // binary64; a number, or "0x" and 16 hex digits where JSON has none
  Flag,           // 16-bit, bit 0; true or false
  TypeCode,       // 16-bit data-type code; a whole number
  TextArray,      // a fixed array of texts, one after the other
  TypeCodeArray,  // a fixed array of type codes
  Parameters,     // a count, then the records
  Rows,           // environment lists: a count tag, then a records tag
  Functions,
  Attributes,
  Builtins,       // the selected count and all slots under one tag
};

// tag, list tag (0 for none), JSON name, member, kind, what reading errors call it
#define KELVOR_ENVIRONMENT_FIELDS(X)                                                                 \
  X(1, 0, "name", name, Text, "the name")                                                            \
  X(2, 0, "description", description, Text, "the description")                                      \
  X(3, 0, "mutationRatePercent", mutationRatePercent, Double, "mutationRatePercent")                \
  X(4, 0, "maxUnproductiveGenerations", maxUnproductiveGenerations, Int, "maxUnproductiveGenerations") \
  X(5, 0, "shrinkageGenerations", shrinkageGenerations, Int, "shrinkageGenerations")                \
  X(6, 0, "populationSize", populationSize, Int, "populationSize")                                   \
  X(7, 0, "honorRollSize", honorRollSize, Int, "honorRollSize")                                      \
  X(8, 0, "maxEvaluations", maxEvaluations, Int, "maxEvaluations")                                   \
  X(9, 0, "fitnessThreshold", fitnessThreshold, Double, "fitnessThreshold")                          \
  X(10, 0, "generationStrategy", generationStrategy, Int, "generationStrategy")                      \
  X(11, 0, "minDepth", minDepth, Int, "minDepth")                                                    \
  X(12, 0, "maxDepth", maxDepth, Int, "maxDepth")                                                    \
  X(13, 0, "selectionStrategy", selectionStrategy, Int, "selectionStrategy")                         \
  X(14, 0, "overselectionTopPercent", overselectionTopPercent, Double, "overselectionTopPercent")    \
  X(15, 0, "tournamentSize", tournamentSize, Int, "tournamentSize")                                  \
  X(16, 0, "argumentCount", argumentCount, Int, "argumentCount")                                     \
  X(17, 18, "targetRows", targetRows, Rows, "target rows")                                           \
  X(25, 26, "attributes", attributes, Attributes, "attributes")                                      \
  X(38, 0, "useArguments", useArguments, Flag, "useArguments")                                       \
  X(27, 0, "selectableAttributes", selectableAttributes, Flag, "selectableAttributes")               \
  X(28, 0, "randomNumericConstants", randomNumericConstants, Flag, "randomNumericConstants")         \
  X(29, 0, "numericDecimalPlaces", numericDecimalPlaces, Int, "numericDecimalPlaces")                \
  X(30, 0, "numericRangeLow", numericRangeLow, Double, "numericRangeLow")                            \
  X(31, 0, "numericRangeHigh", numericRangeHigh, Double, "numericRangeHigh")                         \
  X(32, 0, "randomBooleanConstants", randomBooleanConstants, Flag, "randomBooleanConstants")         \
  X(33, 0, "randomStrings", randomStrings, Flag, "randomStrings")                                    \
  X(34, 0, "asciiLow", asciiLow, Int, "asciiLow")                                                    \
  X(35, 0, "asciiHigh", asciiHigh, Int, "asciiHigh")                                                 \
  X(36, 0, "stringLengthLow", stringLengthLow, Int, "stringLengthLow")                               \
  X(37, 0, "stringLengthHigh", stringLengthHigh, Int, "stringLengthHigh")                            \
  X(20, 19, "userFunctions", userFunctions, Functions, "user functions")                             \
  X(24, 0, "selectedBuiltins", selectedBuiltins, Builtins, "selected built-ins")                     \
  X(21, 0, "baseProgram", baseProgram, Text, "the base program")                                     \
  X(22, 0, "rawFitnessFormula", rawFitnessFormula, Text, "the raw fitness formula")                  \
  X(23, 0, "standardizedFitnessFormula", standardizedFitnessFormula, Text,                           \
    "the standardized fitness formula")

// JSON name, member, kind: the fields of each record, in the order both formats keep.
#define KELVOR_TARGET_ROW_FIELDS(X)      \
  X("args", args, TextArray)             \
  X("target", target, Text)              \
  X("argTypes", argTypes, TypeCodeArray) \
  X("targetType", targetType, TypeCode)

#define KELVOR_USER_FUNCTION_FIELDS(X) \
  X("name", name, Text)                \
  X("returnType", returnType, Text)    \
  X("selected", selected, Flag)        \
  X("body", body, Text)                \
  X("parameters", parameters, Parameters)

#define KELVOR_PARAMETER_FIELDS(X) \
  X("name", name, Text)            \
  X("type", type, Text)

#define KELVOR_ATTRIBUTE_FIELDS(X)    \
  X("name", name, Text)               \
  X("type", type, Text)               \
  X("persistent", persistent, Flag)   \
  X("available", available, Flag)

// The JSON twin keeps every slot of the selected built-ins under this second name.
inline constexpr std::string_view kSelectedBuiltinSlotsName = "selectedBuiltinSlots";

struct FieldInfo {
  uint16_t tag;      // the field's tag; a list's count tag
  uint16_t listTag;  // a list's records tag, 0 for other fields
  std::string_view name;
  FieldKind kind;
  std::string_view what;
};

// The environment's fields in table order.
inline constexpr std::array kEnvironmentFields = {
#define KELVOR_FIELD_INFO(tag, listTag, name, member, kind, what) FieldInfo{tag, listTag, name, FieldKind::kind, what},
    KELVOR_ENVIRONMENT_FIELDS(KELVOR_FIELD_INFO)
#undef KELVOR_FIELD_INFO
};

// The order in which the .kvx writer emits its tags (then tag 0): the format's own, with
// the maximum depth before the minimum, each count before its list, and the selected
// built-ins before the base program.
inline constexpr std::array<uint16_t, 38> kEnvironmentWriteOrder = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 11, 13, 14, 15, 16, 17, 18, 20,
    19, 24, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38};

// Calls visit(info, member) for every field of env in table order; Env is Environment
// or const Environment.
template <class Env, class Visit>
void VisitEnvironmentFields(Env& env, Visit&& visit) {
#define KELVOR_VISIT(tag, listTag, name, member, kind, what) \
  visit(FieldInfo{tag, listTag, name, FieldKind::kind, what}, env.member);
  KELVOR_ENVIRONMENT_FIELDS(KELVOR_VISIT)
#undef KELVOR_VISIT
}

// Calls visit(name, kind, member) for every field of a record, in order.
#define KELVOR_VISIT_RECORD(name, member, kind) visit(std::string_view(name), FieldKind::kind, record.member);

template <class Row, class Visit>
void VisitTargetRowFields(Row& record, Visit&& visit) {
  KELVOR_TARGET_ROW_FIELDS(KELVOR_VISIT_RECORD)
}
template <class Function, class Visit>
void VisitUserFunctionFields(Function& record, Visit&& visit) {
  KELVOR_USER_FUNCTION_FIELDS(KELVOR_VISIT_RECORD)
}
template <class Param, class Visit>
void VisitParameterFields(Param& record, Visit&& visit) {
  KELVOR_PARAMETER_FIELDS(KELVOR_VISIT_RECORD)
}
template <class Attribute, class Visit>
void VisitAttributeFields(Attribute& record, Visit&& visit) {
  KELVOR_ATTRIBUTE_FIELDS(KELVOR_VISIT_RECORD)
}

#undef KELVOR_VISIT_RECORD

}  // namespace kelvor
