// The environment model: the complete definition of one genetic-programming problem.
// Plain data; it holds texts as typed and numbers as parsed, and validates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/builtins.h"

namespace kelvor {

// Fixed capacities. Fitness cases are unbounded.
inline constexpr int kMaxAttributes = 100;
inline constexpr int kMaxUserFunctions = 100;
inline constexpr int kMaxParameters = 6;
inline constexpr int kMaxArguments = 6;
inline constexpr int kSelectedBuiltinSlots = 100;

// How the initial population's trees are grown.
enum class GenerationStrategy : int32_t { Full = 0, Grow = 1, HalfAndHalf = 2 };
// How parents are chosen.
enum class SelectionStrategy : int32_t { Fitness = 0, Tournament = 1, Overselection = 2 };

// One fitness case. Texts are byte strings exactly as typed.
struct TargetRow {
  std::array<std::string, kMaxArguments> args;  // arguments past argumentCount hold " "
  std::string target;
  std::array<DataType, kMaxArguments> argTypes{};  // Number unless set
  DataType targetType = DataType::Number;

  bool operator==(const TargetRow&) const = default;
};

struct Parameter {
  std::string name;
  std::string type;  // "Number", "Boolean" or "String"

  bool operator==(const Parameter&) const = default;
};

struct UserFunction {
  std::string name;
  std::string returnType;  // "Number", "Boolean", "String" or "Void"
  bool selected = false;
  std::string body;
  std::vector<Parameter> parameters;  // at most kMaxParameters

  bool operator==(const UserFunction&) const = default;
};

struct AttributeDecl {
  std::string name;  // without the ampersand
  std::string type;  // "Number", "Boolean", "String" or "None"
  bool persistent = false;
  bool available = false;

  bool operator==(const AttributeDecl&) const = default;
};

// Field order follows the pages; initial values are those of a new environment.
struct Environment {
  // Identification.
  std::string name;
  std::string description;

  // Evolutionary parameters.
  double mutationRatePercent = 0;
  int32_t maxUnproductiveGenerations = 0;
  int32_t shrinkageGenerations = 0;
  int32_t populationSize = 0;
  int32_t honorRollSize = 0;
  int32_t maxEvaluations = 0;
  double fitnessThreshold = 0;
  GenerationStrategy generationStrategy = GenerationStrategy::Grow;
  int32_t minDepth = 2;
  int32_t maxDepth = 2;
  SelectionStrategy selectionStrategy = SelectionStrategy::Fitness;
  double overselectionTopPercent = 20;
  int32_t tournamentSize = 0;

  // Fitness cases.
  int32_t argumentCount = 1;
  std::vector<TargetRow> targetRows;

  // Attributes and terminals.
  std::vector<AttributeDecl> attributes;  // at most kMaxAttributes
  bool useArguments = true;
  bool selectableAttributes = true;
  bool randomNumericConstants = false;
  int32_t numericDecimalPlaces = 0;
  double numericRangeLow = 0;
  double numericRangeHigh = 0;
  bool randomBooleanConstants = false;
  bool randomStrings = false;
  int32_t asciiLow = 0;
  int32_t asciiHigh = 0;
  int32_t stringLengthLow = 0;
  int32_t stringLengthHigh = 0;

  // User functions and the selected built-ins.
  std::vector<UserFunction> userFunctions;  // at most kMaxUserFunctions
  // All slots are kept (and written to the file); only the first selectedBuiltinCount
  // are in use. Names deselected earlier may linger beyond the count.
  std::array<std::string, kSelectedBuiltinSlots> selectedBuiltins;
  int32_t selectedBuiltinCount = 0;  // 0 .. kSelectedBuiltinSlots

  // Programs and formulas.
  std::string baseProgram;
  std::string rawFitnessFormula;
  std::string standardizedFitnessFormula;

  bool operator==(const Environment&) const = default;
};

}  // namespace kelvor
