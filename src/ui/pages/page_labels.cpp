#include "ui/pages/page_labels.h"

#include <array>
#include <utility>

namespace kelvor::ui {

namespace {

constexpr std::array<std::pair<std::string_view, const char*>, 18> kLabels = {{
    {"mutationRatePercent", "Mutation Rate during Cross-breeding (%)"},
    {"maxUnproductiveGenerations", "Maximum Number of Unproductive Generations"},
    {"shrinkageGenerations", "Additional \"Shrinkage\" Generations"},
    {"populationSize", "Initial Population"},
    {"honorRollSize", "Honor Roll Size"},
    {"maxEvaluations", "Absolute Time Limit (Max # of Evaluations)"},
    {"fitnessThreshold", "Numeric Fitness Threshold"},
    {"minDepth", "Minimum Depth"},
    {"maxDepth", "Maximum Depth"},
    {"tournamentSize", "Tournament Selection Size"},
    {"numericDecimalPlaces", "Decimal Places"},
    {"numericRangeLow", "Range (low)"},
    {"numericRangeHigh", "Range (high)"},
    {"asciiLow", "Range (ASCII) Low"},
    {"asciiHigh", "Range (ASCII) High"},
    {"stringLengthLow", "String Length Low"},
    {"stringLengthHigh", "String Length High"},
    {"selectedBuiltins", "Built-In Functions, User Functions page"},
}};

}  // namespace

QString PageLabel(std::string_view model) {
  for (const auto& [name, label] : kLabels) {
    if (name == model) return QString::fromLatin1(label);
  }
  return QString::fromLatin1(model.data(), static_cast<qsizetype>(model.size()));
}

std::string PageFieldNames::Of(std::string_view model) const { return PageLabel(model).toStdString(); }

}  // namespace kelvor::ui
