/*
 * Builds the run's case table from the environment's target rows, keeping each argument and target
 * as its text and as the number ToNumber reads from it, one vector per column.
 */
#include "engine/fitness_cases.h"

#include <algorithm>

#include "core/values.h"
#include "document/environment.h"

namespace kelvor {

FitnessCases::FitnessCases(const Environment& environment) {
  // An ArgumentCount of 0 becomes 1 and one of 9 becomes 6; only that many columns are filled.
  argumentCount_ = std::clamp(environment.argumentCount, 1, static_cast<int>(kArgumentNames.size()));
  const auto columns = static_cast<size_t>(argumentCount_);
  // Types come from the first row alone; with no rows every type stays Number.
  if (!environment.targetRows.empty()) argumentTypes_ = environment.targetRows.front().argTypes;
  for (size_t n = 0; n < columns; ++n) {
    argumentTexts_[n].reserve(environment.targetRows.size());
    argumentNumbers_[n].reserve(environment.targetRows.size());
  }
  for (const TargetRow& row : environment.targetRows) {
    for (size_t n = 0; n < columns; ++n) {
      argumentTexts_[n].push_back(row.args[n]);
      argumentNumbers_[n].push_back(ToNumber(row.args[n]));
    }
    targetTexts_.push_back(row.target);
    targetNumbers_.push_back(ToNumber(row.target));
  }
}

}  // namespace kelvor
