#pragma once
// The fitness cases of a run, read once from the environment's target rows: each case's
// argument and target texts (as a program's store gets them) and numbers (as arithmetic
// reads them), side by side, by column. Fitness testing, the one-pass case runs and the
// viewer's raw-fitness total all read this one table.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/node_codes.h"

namespace kelvor {

struct Environment;

// The names the base program and formulas use for the case values.
inline constexpr std::array<const char*, 6> kArgumentNames = {"Argument0", "Argument1", "Argument2",
                                                              "Argument3", "Argument4", "Argument5"};
inline constexpr const char* kTargetName = "Target";

class FitnessCases {
 public:
  FitnessCases() = default;
  explicit FitnessCases(const Environment& environment);

  size_t Count() const { return targetTexts_.size(); }
  // The arguments a case gives the programs: the environment's ArgumentCount, kept
  // within 1 .. 6. Only these columns are held.
  int ArgumentCount() const { return argumentCount_; }
  // Data type of ArgumentN (n in 0 .. 5) from the first case; Number without one.
  DataType ArgumentType(int n) const { return argumentTypes_[static_cast<size_t>(n)]; }

  // Case c's argument n (below ArgumentCount) and target.
  const std::string& ArgumentText(size_t c, int n) const { return argumentTexts_[static_cast<size_t>(n)][c]; }
  double ArgumentNumber(size_t c, int n) const { return argumentNumbers_[static_cast<size_t>(n)][c]; }
  const std::string& TargetText(size_t c) const { return targetTexts_[c]; }
  double TargetNumber(size_t c) const { return targetNumbers_[c]; }
  // Argument n, or the target, of every case in order: what one-pass runs read.
  const std::vector<double>& ArgumentColumn(int n) const { return argumentNumbers_[static_cast<size_t>(n)]; }
  const std::vector<std::string>& ArgumentTextColumn(int n) const { return argumentTexts_[static_cast<size_t>(n)]; }
  const std::vector<double>& TargetColumn() const { return targetNumbers_; }

 private:
  int argumentCount_ = 1;
  std::array<DataType, 6> argumentTypes_ = {DataType::Number, DataType::Number, DataType::Number,
                                            DataType::Number, DataType::Number, DataType::Number};
  std::array<std::vector<std::string>, 6> argumentTexts_;
  std::array<std::vector<double>, 6> argumentNumbers_;
  std::vector<std::string> targetTexts_;
  std::vector<double> targetNumbers_;
};

}  // namespace kelvor
