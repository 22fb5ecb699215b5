// Moving the Environment into the pages when a window opens, and back from them when
// it is saved.
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "ui/environment_form_view.h"
#include "ui/page_text.h"
#include "ui/page_widgets.h"

namespace kelvor::ui {

namespace {

// Renders a flag as the text the Attributes list shows; the gathering side reads back only an
// exact "TRUE" as true, so these two spellings must match it.
QString TrueFalse(bool value) { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

// Maps a data type to the text of the type boxes; every type other than Number and Boolean is
// shown as String.
QString TypeName(DataType type) {
  if (type == DataType::Number) return QStringLiteral("Number");
  if (type == DataType::Boolean) return QStringLiteral("Boolean");
  return QStringLiteral("String");
}

// Inverse of TypeName for the type boxes; any other text, including an empty box, comes back as
// Number.
DataType TypeOfName(const QString& name) {
  if (name == QLatin1String("Boolean")) return DataType::Boolean;
  if (name == QLatin1String("String")) return DataType::String;
  return DataType::Number;  // the type lists offer nothing else
}

QString SplitCaption(double percent) {
  return QStringLiteral("I: top %1% fitness-wise; II: remaining %2%")
      .arg(FormatFixed(percent, 3, 1), FormatFixed(100 - percent, 3, 1));
}

// The slider position of an overselection percentage: its integer part in tenths of a
// percent, within the slider's range.
int SliderPosition(double percent, int maximum) {
  // A NaN or infinite percentage puts the slider at 0 instead of reaching the integer conversion
  // below.
  if (!std::isfinite(percent)) return 0;
  // Example: 29.7 with a maximum of 1000 truncates to 29 and lands at 290; values below 0 or above
  // 100 are pinned first, so the result stays within 0 .. maximum.
  const double whole = std::clamp(std::trunc(percent), 0.0, 100.0);
  return static_cast<int>(whole) * maximum / 100;
}

// Collects the texts of the pages as bytes; remembers the first that cannot be stored.
class TextTaker {
 public:
  // Each Take returns the bytes, or an empty string when the text cannot be converted, so
  // gathering can go on through every page; only the first refused field is named, and Failed
  // tells the caller to discard the whole result.
  std::string Take(const QString& text, const QString& where) {
    if (auto bytes = ToBytes(text)) return std::move(*bytes);
    Refuse(where);
    return std::string();
  }
  // Same as the QString overload, but the multi-line edit converts its own contents and returns
  // nothing when a character cannot be stored.
  std::string Take(const CMultiLineEdit* edit, const QString& where) {
    if (auto bytes = edit->Bytes()) return std::move(*bytes);
    Refuse(where);
    return std::string();
  }
  bool Failed() const { return !problem_.isEmpty(); }
  const QString& Problem() const { return problem_; }

 private:
  // Keeps the first message only: later failures leave it untouched, so the user is pointed at the
  // earliest bad field in gathering order.
  void Refuse(const QString& where) {
    if (problem_.isEmpty()) {
      problem_ = QStringLiteral("%1 holds a character that an environment file cannot store (only Latin-1 "
                                "characters can be kept). Please replace it; nothing was changed.")
                     .arg(where);
    }
  }
  QString problem_;
};

}  // namespace

// Fills every page from the document's Environment in page order; sliders are set with their
// signals blocked and their dependent fields are assigned directly, so no slot connected to a
// slider runs during the load.
void CEnvironmentFormView::LoadEnvironmentIntoPages() {
  const Environment& env = document_.environment;
  CEnvironmentTabCtrl& tabs = *tabCtrl_;

  // 1. Identification.
  tabs.identification->nameEdit->setText(FromBytes(env.name));
  tabs.identification->descriptionEdit->SetBytes(env.description);

  // 2. Parameters.
  CParametersPage& parameters = *tabs.parameters;
  parameters.timeLimitEdit->setText(FormatInt(env.maxEvaluations));
  // Each handler is called as if its radio button had been clicked; a strategy value outside the
  // three known ones leaves the page as it stands.
  switch (env.generationStrategy) {
    case GenerationStrategy::Full:
      parameters.OnFull();
      break;
    case GenerationStrategy::Grow:
      parameters.OnGrow();
      break;
    case GenerationStrategy::HalfAndHalf:
      parameters.OnHalfAndHalf();
      break;
    default:
      break;
  }
  // The tournament size and the overselection split are shown whatever the strategy,
  // so that a switch of strategy and back loses neither.
  parameters.tournamentSizeEdit->setText(FormatInt(env.tournamentSize));
  {
    // Blocked so that no slot connected to the slider's signals runs during this setValue; the two
    // group percentages are assigned just below from the exact stored value, not from the
    // truncated slider position.
    const QSignalBlocker block(parameters.overselectionSlider);
    parameters.overselectionSlider->setValue(
        SliderPosition(env.overselectionTopPercent, parameters.overselectionSlider->maximum()));
  }
  parameters.groupIPercent = env.overselectionTopPercent;
  parameters.groupIIPercent = 100 - env.overselectionTopPercent;
  // Only the matching handler runs; Tournament and Overselection also replace the caption above
  // the shared edit field, while Fitness sets no caption here.
  switch (env.selectionStrategy) {
    case SelectionStrategy::Fitness:
      parameters.OnFitness();
      break;
    case SelectionStrategy::Tournament:
      parameters.OnTournament();
      parameters.selectionCaption->setText(QStringLiteral("Tournament Size:"));
      break;
    case SelectionStrategy::Overselection:
      parameters.OnOverselection();
      parameters.groupIPercent = env.overselectionTopPercent;
      parameters.groupIIPercent = 100 - env.overselectionTopPercent;
      parameters.selectionCaption->setText(SplitCaption(env.overselectionTopPercent));
      break;
    default:
      break;
  }
  parameters.honorRollEdit->setText(FormatInt(env.honorRollSize));
  parameters.maxDepthEdit->setText(FormatInt(env.maxDepth));
  parameters.unproductiveEdit->setText(FormatInt(env.maxUnproductiveGenerations));
  parameters.shrinkageEdit->setText(FormatInt(env.shrinkageGenerations));
  parameters.minDepthEdit->setText(FormatInt(env.minDepth));
  parameters.mutationRateEdit->setText(FormatDouble(env.mutationRatePercent));
  parameters.populationEdit->setText(FormatInt(env.populationSize));
  parameters.thresholdEdit->setText(FormatDouble(env.fitnessThreshold));

  // 3. Targets. A count outside 1 .. 6 is shown as the nearest the page offers.
  CTargetsPage& targets = *tabs.targets;
  // Example: a stored count of 0 shows as 1 and a count of 9 as kMaxArguments; this clamped n, not
  // the stored count, sizes the columns, and the target sits in column n.
  const int n = std::clamp<int32_t>(env.argumentCount, 1, kMaxArguments);
  {
    const QSignalBlocker block(targets.argumentSlider);
    // The range is set before the value, so setValue is not clipped to an earlier range; signals
    // stay blocked and the page's count and text are set by hand below.
    targets.argumentSlider->setRange(1, kMaxArguments);
    targets.argumentSlider->setValue(n);
  }
  targets.argumentCount = n;
  targets.argumentCountText->setText(FormatInt(n));
  targets.EnableArguments(n);
  // Columns are rebuilt for n before the rows are emptied and refilled, so each appended row has
  // the n argument cells and the target cell that the loop writes.
  targets.RebuildColumns(n);
  targets.list->DeleteAllRows();
  for (const TargetRow& row : env.targetRows) {
    const int r = targets.list->AppendRow();
    // Only the first n arguments of a row are shown; argument values past n are not put into the
    // list.
    for (int c = 0; c < n; ++c) targets.list->SetCellText(r, c, FromBytes(row.args[static_cast<size_t>(c)]));
    targets.list->SetCellText(r, n, FromBytes(row.target));
    // The type boxes end up showing the last row's types. All six argument types are
    // taken, so that the types of columns beyond the count also come back on saving.
    for (int c = 0; c < kMaxArguments; ++c) {
      SetComboText(targets.argumentTypeCombos[static_cast<size_t>(c)], TypeName(row.argTypes[static_cast<size_t>(c)]));
    }
    SetComboText(targets.targetTypeCombo, TypeName(row.targetType));
  }

  // 4. User functions, then the built-ins that are selected.
  CUserFunctionsPage& functions = *tabs.userFunctions;
  // The working list keeps at most kMaxUserFunctions entries; any further ones are dropped from
  // the pages and therefore from the next gather.
  functions.functions.assign(env.userFunctions.begin(),
                             env.userFunctions.begin() + std::min<size_t>(env.userFunctions.size(), kMaxUserFunctions));
  // takeChildren detaches the old items and qDeleteAll frees them before the tree is rebuilt from
  // the copied list.
  qDeleteAll(functions.userRoot->takeChildren());
  for (const UserFunction& function : functions.functions) functions.AddFunctionItem(FromBytes(function.name), function.selected);
  functions.userRoot->setExpanded(true);
  // The count is clamped to the slot array, so a damaged count cannot index past it; each of the
  // first count names checks every built-in item with exactly that text, and a name with no item
  // is ignored.
  const int selectedCount = std::clamp<int32_t>(env.selectedBuiltinCount, 0, kSelectedBuiltinSlots);
  for (int k = 0; k < selectedCount; ++k) {
    const QString name = FromBytes(env.selectedBuiltins[static_cast<size_t>(k)]);
    for (int i = 0; i < functions.builtinRoot->childCount(); ++i) {
      QTreeWidgetItem* item = functions.builtinRoot->child(i);
      if (item->text(0) == name) item->setCheckState(0, Qt::Checked);
    }
  }

  // 5. and 6. The base program and the formulas.
  tabs.baseProgram->programEdit->SetBytes(env.baseProgram);
  tabs.fitness->rawFormulaEdit->setText(FromBytes(env.rawFitnessFormula));
  tabs.fitness->standardizedFormulaEdit->setText(FromBytes(env.standardizedFitnessFormula));

  // 7. Attributes and terminals.
  CAttributesPage& attributes = *tabs.attributes;
  attributes.list->DeleteAllRows();
  for (const AttributeDecl& attribute : env.attributes) {
    const int r = attributes.list->AppendRow();
    attributes.list->SetCellText(r, 0, FromBytes(attribute.name));
    attributes.list->SetCellText(r, 1, FromBytes(attribute.type));
    attributes.list->SetCellText(r, 2, TrueFalse(attribute.persistent));
    attributes.list->SetCellText(r, 3, TrueFalse(attribute.available));
  }
  attributes.selectableAttributesCheck->setChecked(env.selectableAttributes);
  attributes.numericConstantsCheck->setChecked(env.randomNumericConstants);
  // Called by hand after setChecked, which emits nothing when the box already had that state, so
  // the page follows the loaded state either way.
  attributes.OnNumericConstants();
  attributes.decimalPlacesEdit->setText(FormatInt(env.numericDecimalPlaces));
  attributes.numericLowEdit->setText(FormatDouble(env.numericRangeLow));
  attributes.numericHighEdit->setText(FormatDouble(env.numericRangeHigh));
  attributes.booleanConstantsCheck->setChecked(env.randomBooleanConstants);
  attributes.stringsCheck->setChecked(env.randomStrings);
  // Called by hand for the same reason as OnNumericConstants above.
  attributes.OnStrings();
  attributes.asciiLowEdit->setText(FormatInt(env.asciiLow));
  attributes.asciiHighEdit->setText(FormatInt(env.asciiHigh));
  attributes.lengthLowEdit->setText(FormatInt(env.stringLengthLow));
  attributes.lengthHighEdit->setText(FormatInt(env.stringLengthHigh));
  attributes.argumentsCheck->setChecked(env.useArguments);
}

// Every text goes through one TextTaker, so a bad character anywhere yields nullopt with the first
// such field named; const, it reads the pages and copies the document's Environment without
// changing either.
std::optional<Environment> CEnvironmentFormView::GatheredEnvironment(QString* problem) const {
  // Fields the pages do not show (the built-in slots past the count) keep their values.
  Environment env = document_.environment;
  const CEnvironmentTabCtrl& tabs = *tabCtrl_;
  TextTaker take;

  // 1. Identification.
  env.name = take.Take(tabs.identification->nameEdit->text(), QStringLiteral("\"Environment Name:\""));
  env.description = take.Take(tabs.identification->descriptionEdit, QStringLiteral("\"Environment Description:\""));

  // 2. Parameters.
  const CParametersPage& parameters = *tabs.parameters;
  env.mutationRatePercent = ReadLeadingDouble(parameters.mutationRateEdit->text());
  env.maxUnproductiveGenerations = ReadLeadingInt(parameters.unproductiveEdit->text());
  env.shrinkageGenerations = ReadLeadingInt(parameters.shrinkageEdit->text());
  env.populationSize = ReadLeadingInt(parameters.populationEdit->text());
  env.honorRollSize = ReadLeadingInt(parameters.honorRollEdit->text());
  env.maxEvaluations = ReadLeadingInt(parameters.timeLimitEdit->text());
  env.fitnessThreshold = ReadLeadingDouble(parameters.thresholdEdit->text());
  env.maxDepth = ReadLeadingInt(parameters.maxDepthEdit->text());
  env.minDepth = ReadLeadingInt(parameters.minDepthEdit->text());
  // Position times 100 first, then the division: exact for every whole percentage,
  // where position / maximum * 100 would turn 29 into 28.999999999999996.
  env.overselectionTopPercent = static_cast<double>(parameters.overselectionSlider->value()) * 100.0 /
                                parameters.overselectionSlider->maximum();
  env.tournamentSize = ReadLeadingInt(parameters.tournamentSizeEdit->text());
  // Only a checked radio overwrites a strategy; with none checked, the value copied from the
  // document stays.
  if (parameters.fullRadio->isChecked()) env.generationStrategy = GenerationStrategy::Full;
  if (parameters.growRadio->isChecked()) env.generationStrategy = GenerationStrategy::Grow;
  if (parameters.halfRadio->isChecked()) env.generationStrategy = GenerationStrategy::HalfAndHalf;
  if (parameters.fitnessRadio->isChecked()) env.selectionStrategy = SelectionStrategy::Fitness;
  if (parameters.overselectionRadio->isChecked()) env.selectionStrategy = SelectionStrategy::Overselection;
  if (parameters.tournamentRadio->isChecked()) env.selectionStrategy = SelectionStrategy::Tournament;

  // 3. Targets: every row carries the types of the seven type boxes.
  const CTargetsPage& targets = *tabs.targets;
  env.targetRows.clear();
  // Taken as is; both the load path and a new document's setup keep it within 1 .. kMaxArguments.
  env.argumentCount = targets.argumentCount;
  std::array<DataType, kMaxArguments> argTypes{};
  // Read once: the six argument boxes and the target box apply to every row built below.
  for (size_t c = 0; c < argTypes.size(); ++c) argTypes[c] = TypeOfName(targets.argumentTypeCombos[c]->currentText());
  const DataType targetType = TypeOfName(targets.targetTypeCombo->currentText());
  for (int r = 0; r < targets.list->RowCount(); ++r) {
    TargetRow row;
    // The message counts rows from 1, so list row 0 is reported as fitness case 1.
    const QString where = QStringLiteral("Fitness case %1 on the Targets page").arg(r + 1);
    for (int c = 1; c <= kMaxArguments; ++c) {
      row.args[static_cast<size_t>(c - 1)] =
          c == 1 || env.argumentCount >= c ? take.Take(targets.list->CellText(r, c - 1), where) : std::string(" ");
    }
    row.target = take.Take(targets.list->CellText(r, env.argumentCount), where);
    row.argTypes = argTypes;
    row.targetType = targetType;
    env.targetRows.push_back(std::move(row));
  }

  // 4. User functions, each selected as its tree item is checked.
  const CUserFunctionsPage& functions = *tabs.userFunctions;
  // Starts from the page's working list and takes only the selection from the tree, matched by
  // name; a tree text that cannot be converted matches nothing, and functions sharing a name all
  // get that item's state.
  env.userFunctions = functions.functions;
  for (int i = 0; i < functions.userRoot->childCount(); ++i) {
    const QTreeWidgetItem* item = functions.userRoot->child(i);
    const std::optional<std::string> name = ToBytes(item->text(0));
    for (UserFunction& function : env.userFunctions) {
      if (name && function.name == *name) function.selected = item->checkState(0) == Qt::Checked;
    }
  }

  // 5. Selected built-ins. The names that stay selected keep their order, and newly
  // checked ones follow in tree order: the order decides which built-in a random draw
  // picks, so saving unchanged pages must not reorder them.
  std::vector<std::string> checked;
  for (int i = 0; i < functions.builtinRoot->childCount(); ++i) {
    const QTreeWidgetItem* item = functions.builtinRoot->child(i);
    if (item->checkState(0) == Qt::Checked) checked.push_back(item->text(0).toStdString());
  }
  std::vector<std::string> selected;
  const int previousCount = std::clamp<int32_t>(env.selectedBuiltinCount, 0, kSelectedBuiltinSlots);
  // Example: previously [B, A], now checked in tree order [A, B, C]: this loop keeps B then A, the
  // next adds C, giving [B, A, C]; a previous name no longer checked, or listed twice, is dropped.
  for (int k = 0; k < previousCount; ++k) {
    const std::string& name = env.selectedBuiltins[static_cast<size_t>(k)];
    if (std::find(checked.begin(), checked.end(), name) != checked.end() &&
        std::find(selected.begin(), selected.end(), name) == selected.end()) {
      selected.push_back(name);
    }
  }
  for (const std::string& name : checked) {
    if (std::find(selected.begin(), selected.end(), name) == selected.end()) selected.push_back(name);
  }
  // Only the first size slots are overwritten; slots past the new count keep their old names,
  // which the count leaves unused.
  for (size_t k = 0; k < selected.size(); ++k) env.selectedBuiltins[k] = selected[k];
  env.selectedBuiltinCount = static_cast<int32_t>(selected.size());

  // 6. The base program and the formulas.
  env.baseProgram = take.Take(tabs.baseProgram->programEdit, QStringLiteral("The base program"));
  env.rawFitnessFormula = take.Take(tabs.fitness->rawFormulaEdit->text(), QStringLiteral("\"Raw Fitness Formula:\""));
  env.standardizedFitnessFormula =
      take.Take(tabs.fitness->standardizedFormulaEdit->text(), QStringLiteral("\"Standardized Fitness (zero-based):\""));

  // 7. Attributes.
  const CAttributesPage& attributes = *tabs.attributes;
  env.attributes.clear();
  // Rows past kMaxAttributes are not gathered, so a save drops them.
  for (int r = 0; r < std::min(attributes.list->RowCount(), kMaxAttributes); ++r) {
    const QString where = QStringLiteral("Attribute %1 on the Attributes And Terminals page").arg(r + 1);
    AttributeDecl attribute;
    attribute.name = take.Take(attributes.list->CellText(r, 0), where);
    attribute.type = take.Take(attributes.list->CellText(r, 1), where);
    // Any cell text other than exactly TRUE, including an empty cell, reads as false.
    attribute.persistent = attributes.list->CellText(r, 2) == QLatin1String("TRUE");
    attribute.available = attributes.list->CellText(r, 3) == QLatin1String("TRUE");
    env.attributes.push_back(std::move(attribute));
  }

  // 8. Terminal options.
  env.selectableAttributes = attributes.selectableAttributesCheck->isChecked();
  env.randomNumericConstants = attributes.numericConstantsCheck->isChecked();
  env.numericDecimalPlaces = ReadLeadingInt(attributes.decimalPlacesEdit->text());
  env.numericRangeLow = ReadLeadingDouble(attributes.numericLowEdit->text());
  env.numericRangeHigh = ReadLeadingDouble(attributes.numericHighEdit->text());
  env.randomBooleanConstants = attributes.booleanConstantsCheck->isChecked();
  env.randomStrings = attributes.stringsCheck->isChecked();
  env.asciiLow = ReadLeadingInt(attributes.asciiLowEdit->text());
  env.asciiHigh = ReadLeadingInt(attributes.asciiHighEdit->text());
  env.stringLengthLow = ReadLeadingInt(attributes.lengthLowEdit->text());
  env.stringLengthHigh = ReadLeadingInt(attributes.lengthHighEdit->text());
  env.useArguments = attributes.argumentsCheck->isChecked();

  // The problem is reported only after all pages have been read; the partly filled env, with empty
  // strings for refused texts, is thrown away.
  if (take.Failed()) {
    if (problem != nullptr) *problem = take.Problem();
    return std::nullopt;
  }
  return env;
}

}  // namespace kelvor::ui
