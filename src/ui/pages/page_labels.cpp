/*
 * Maps the model's field names to the labels the pages show them under, translating each label in
 * the "PageLabel" context when it is looked up. PageFieldNames offers the same lookup through the
 * FieldNames interface, as UTF-8 standard strings.
 */
#include "ui/pages/page_labels.h"

#include <QCoreApplication>
#include <array>
#include <utility>

namespace kelvor::ui {

namespace {

// QT_TRANSLATE_NOOP only marks the texts for translation, so the table stays constexpr and
// translation happens in PageLabel, in the language current at that moment. The size 18 is the
// number of entries listed.
constexpr std::array<std::pair<std::string_view, const char*>, 18> kLabels = {{
    {"mutationRatePercent", QT_TRANSLATE_NOOP("PageLabel", "Mutation Rate during Cross-breeding (%)")},
    {"maxUnproductiveGenerations", QT_TRANSLATE_NOOP("PageLabel", "Maximum Number of Unproductive Generations")},
    {"shrinkageGenerations", QT_TRANSLATE_NOOP("PageLabel", "Additional \"Shrinkage\" Generations")},
    {"populationSize", QT_TRANSLATE_NOOP("PageLabel", "Initial Population")},
    {"honorRollSize", QT_TRANSLATE_NOOP("PageLabel", "Honor Roll Size")},
    {"maxEvaluations", QT_TRANSLATE_NOOP("PageLabel", "Absolute Time Limit (Max # of Evaluations)")},
    {"fitnessThreshold", QT_TRANSLATE_NOOP("PageLabel", "Numeric Fitness Threshold")},
    {"minDepth", QT_TRANSLATE_NOOP("PageLabel", "Minimum Depth")},
    {"maxDepth", QT_TRANSLATE_NOOP("PageLabel", "Maximum Depth")},
    {"tournamentSize", QT_TRANSLATE_NOOP("PageLabel", "Tournament Selection Size")},
    {"numericDecimalPlaces", QT_TRANSLATE_NOOP("PageLabel", "Decimal Places")},
    {"numericRangeLow", QT_TRANSLATE_NOOP("PageLabel", "Range (low)")},
    {"numericRangeHigh", QT_TRANSLATE_NOOP("PageLabel", "Range (high)")},
    {"asciiLow", QT_TRANSLATE_NOOP("PageLabel", "Range (ASCII) Low")},
    {"asciiHigh", QT_TRANSLATE_NOOP("PageLabel", "Range (ASCII) High")},
    {"stringLengthLow", QT_TRANSLATE_NOOP("PageLabel", "String Length Low")},
    {"stringLengthHigh", QT_TRANSLATE_NOOP("PageLabel", "String Length High")},
    {"selectedBuiltins", QT_TRANSLATE_NOOP("PageLabel", "Built-In Functions, User Functions page")},
}};

}  // namespace

QString PageLabel(std::string_view model) {
  // A linear search: the first entry whose name equals model gives the label.
  for (const auto& [name, label] : kLabels) {
    if (name == model) return QCoreApplication::translate("PageLabel", label);
  }
  // A name with no entry is returned unchanged, read as Latin-1.
  return QString::fromLatin1(model.data(), static_cast<qsizetype>(model.size()));
}

// QString::toStdString encodes the label as UTF-8.
std::string PageFieldNames::Of(std::string_view model) const { return PageLabel(model).toStdString(); }

}  // namespace kelvor::ui
