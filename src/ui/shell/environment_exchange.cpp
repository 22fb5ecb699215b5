// Moving the Environment into the pages when a window opens, and back from them when
// it is saved.
#include <QRegularExpression>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "document/environment_file.h"

#include "ui/shell/environment_form_view.h"
#include "ui/pages/page_labels.h"
#include "ui/common/page_text.h"
#include "ui/pages/page_widgets.h"

namespace kelvor::ui {

namespace {

// The attributes list holds its flags as these two texts; gathering compares a cell with exactly
// "TRUE", so any other text there reads as false.
QString TrueFalse(bool value) { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

// Number and Boolean get their own names, and every other DataType value is shown as "String". The
// mixed-type check below compares these names, so all such values count as the same type.
QString TypeName(DataType type) {
  if (type == DataType::Number) return QStringLiteral("Number");
  if (type == DataType::Boolean) return QStringLiteral("Boolean");
  return QStringLiteral("String");
}

// Reverses TypeName for a combo's text: "Boolean" and "String" map back, and any other text
// becomes Number.
DataType TypeOfName(const QString& name) {
  if (name == QLatin1String("Boolean")) return DataType::Boolean;
  if (name == QLatin1String("String")) return DataType::String;
  return DataType::Number;  // the type lists offer nothing else
}

// Group II is computed as 100 minus group I, so the caption's two figures come from the same
// stored value.
QString SplitCaption(double percent) {
  return QStringLiteral("I: top %1% fitness-wise; II: remaining %2%")
      .arg(FormatFixed(percent, 3, 1), FormatFixed(100 - percent, 3, 1));
}

// The slider position nearest to an overselection percentage (tenths of a percent).
int SliderPosition(double percent, int maximum) {
  // A NaN has no nearest position, so the slider goes to 0. The file's NaN bits are still kept:
  // the bitwise check after loading sees the difference and marks the slider.
  if (std::isnan(percent)) return 0;
  // Values are clamped before rounding. With a maximum of 1000, 12.34 becomes 123.4 and rounds to
  // 123, and 150 clamps to 100 and gives 1000.
  return static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0) * maximum / 100.0));
}

// The percentage of a slider position. Position times 100 first, then the division:
// exact for every whole percentage, where position / maximum * 100 would turn 29 into
// 28.999999999999996.
double SliderPercent(int position, int maximum) { return static_cast<double>(position) * 100.0 / maximum; }

QString ShownDouble(double value) { return FormatDouble(value); }

// Compares object representations rather than values. A NaN therefore matches a NaN with the same
// bits, where == would say false, and 0.0 differs from -0.0.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Collects the texts and numbers of the pages; remembers the first that cannot be
// stored, with the control that holds it.
class TextTaker {
 public:
  // When ToBytes gives nothing, the refusal is recorded and an empty string is returned. The
  // caller stores it anyway, but the whole gather is then thrown away because Failed() is true.
  std::string Take(const QString& text, const QString& where) {
    if (auto bytes = ToBytes(text)) return std::move(*bytes);
    Refuse(where);
    return std::string();
  }
  // Same as the text overload, but the bytes come from the multi-line edit itself.
  std::string Take(const CMultiLineEdit* edit, const QString& where) {
    if (auto bytes = edit->Bytes()) return std::move(*bytes);
    Refuse(where);
    return std::string();
  }
  // Only the first problem is kept, so the message and the focused control point to the earliest
  // failing field in gathering order.
  void Fail(const QString& problem, QWidget* control) {
    if (problem_.isEmpty()) {
      problem_ = problem;
      control_ = control;
    }
  }
  bool Failed() const { return !problem_.isEmpty(); }
  const QString& Problem() const { return problem_; }
  QWidget* Control() const { return control_; }

 private:
  // A refusal names no control (nullptr), so ShowControl returns early and does not switch tabs
  // for it.
  void Refuse(const QString& where) {
    Fail(QStringLiteral("%1 holds a character that an environment file cannot store (only Latin-1 "
                        "characters can be kept). Please replace it; nothing was changed.")
             .arg(where),
         nullptr);
  }
  QString problem_;
  QWidget* control_ = nullptr;
};

// Matches an optionally signed run of digits with surrounding space. It separates a whole number
// that did not parse, which gets the int32 range added to the message, from text that is no whole
// number at all.
bool LooksWhole(const QString& text) {
  static const QRegularExpression kWhole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
  return kWhole.match(text).hasMatch();
}

}  // namespace

// Fills every page from document_.environment. Values the pages cannot show exactly are displayed
// at their nearest form and marked, while GatheredEnvironment keeps the stored value until the
// user changes that control.
void CEnvironmentFormView::LoadEnvironmentIntoPages() {
  const Environment& env = document_.environment;
  CEnvironmentTabCtrl& tabs = *tabCtrl_;
  // Marks left by an earlier load are cleared first, so only this file's out-of-range values end
  // up marked.
  for (QWidget* control : tabs.findChildren<QWidget*>()) UnmarkStoredValue(control);

  // 1. Identification.
  tabs.identification->nameEdit->setText(FromBytes(env.name));
  tabs.identification->descriptionEdit->SetBytes(env.description);

  // 2. Parameters. A strategy code that no button stands for is shown as the nearest
  // one, and kept until the user chooses.
  CParametersPage& parameters = *tabs.parameters;
  parameters.timeLimitEdit->setText(FormatInt(env.maxEvaluations));
  // The code is stored as an int32. Clamping it to 0..2 makes the switch always hit a case: code 7
  // is shown as code 2, and code -1 as code 0.
  const auto generation = static_cast<int32_t>(env.generationStrategy);
  switch (static_cast<GenerationStrategy>(std::clamp(generation, 0, 2))) {
    case GenerationStrategy::Full:
      parameters.OnFull();
      break;
    case GenerationStrategy::Grow:
      parameters.OnGrow();
      break;
    case GenerationStrategy::HalfAndHalf:
      parameters.OnHalfAndHalf();
      break;
  }
  // All three radios are marked. The stored code survives because the gather writes
  // generationStrategy only when generationChosen is set or the checked radio differs from
  // shown_.generation.
  if (generation < 0 || generation > 2) {
    for (QWidget* radio : {parameters.growRadio, parameters.fullRadio, parameters.halfRadio}) {
      MarkStoredValue(radio, QStringLiteral("The file holds generation strategy %1, which none of these buttons "
                                            "stands for; it is kept until you choose one.")
                                 .arg(generation));
    }
  }
  // The tournament size and the overselection split are shown whatever the strategy,
  // so that a switch of strategy and back loses neither.
  parameters.tournamentSizeEdit->setText(FormatInt(env.tournamentSize));
  {
    // Blocks valueChanged while the position is set, so nothing connected to the slider reacts as
    // if the user had moved it.
    const QSignalBlocker block(parameters.overselectionSlider);
    parameters.overselectionSlider->setValue(
        SliderPosition(env.overselectionTopPercent, parameters.overselectionSlider->maximum()));
  }
  // Round-trips the position back to a percentage and compares bits. With a maximum of 1000, 12.3
  // gives 123 and returns 12.3 exactly, so it is unmarked; 12.34 gives 123, which returns 12.3, so
  // the slider is marked.
  if (!SameBits(SliderPercent(parameters.overselectionSlider->value(), parameters.overselectionSlider->maximum()),
                env.overselectionTopPercent)) {
    MarkStoredValue(parameters.overselectionSlider,
                    QStringLiteral("The file holds %1 % for group I; the slider shows the nearest position. The "
                                   "file's value is kept until you move the slider.")
                        .arg(ShownDouble(env.overselectionTopPercent)));
  }
  // The group figures are set again in the Overselection case after OnOverselection runs, so the
  // file's values take precedence over anything that handler sets.
  parameters.groupIPercent = env.overselectionTopPercent;
  parameters.groupIIPercent = 100 - env.overselectionTopPercent;
  const auto selection = static_cast<int32_t>(env.selectionStrategy);
  switch (static_cast<SelectionStrategy>(std::clamp(selection, 0, 2))) {
    case SelectionStrategy::Fitness:
      parameters.OnFitness();
      break;
    case SelectionStrategy::Tournament:
      parameters.OnTournament();
      // Written after OnTournament so this caption is the one that stays.
      parameters.selectionCaption->setText(QStringLiteral("Tournament Size:"));
      break;
    case SelectionStrategy::Overselection:
      parameters.OnOverselection();
      parameters.groupIPercent = env.overselectionTopPercent;
      parameters.groupIIPercent = 100 - env.overselectionTopPercent;
      // Uses the stored percentage, not the slider's rounded position, so the caption shows what
      // the file holds.
      parameters.selectionCaption->setText(SplitCaption(env.overselectionTopPercent));
      break;
  }
  if (selection < 0 || selection > 2) {
    for (QWidget* radio : {parameters.fitnessRadio, parameters.tournamentRadio, parameters.overselectionRadio}) {
      MarkStoredValue(radio, QStringLiteral("The file holds selection strategy %1, which none of these buttons "
                                            "stands for; it is kept until you choose one.")
                                 .arg(selection));
    }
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
  // Clamps the count into 1..kMaxArguments; for example, 0 is shown as 1. The gather writes
  // argumentCount only when the page's count differs from the snapshot, so the file's number
  // survives.
  const int n = std::clamp<int32_t>(env.argumentCount, 1, kMaxArguments);
  if (n != env.argumentCount) {
    for (QWidget* control : {static_cast<QWidget*>(targets.argumentSlider), static_cast<QWidget*>(targets.argumentCountText)}) {
      MarkStoredValue(control, QStringLiteral("The file holds %1 arguments; the page shows the nearest number it "
                                              "offers. The file's number is kept until you change it.")
                                   .arg(env.argumentCount));
    }
  }
  targets.ShowCases(n, env.targetRows);
  // Each row is tagged with its index in env.targetRows. The gather uses the tag to find the
  // stored row whose hidden arguments and types it keeps.
  for (int r = 0; r < targets.list->RowCount(); ++r) targets.list->SetRowTag(r, r);
  // The type boxes show the last row's types; each row keeps its own until a box is
  // changed, which then gives its type to every row.
  if (!env.targetRows.empty()) {
    const TargetRow& last = env.targetRows.back();
    // c runs one past the argument columns: index kMaxArguments stands for the target type combo.
    for (size_t c = 0; c <= kMaxArguments; ++c) {
      QComboBox* box = c < kMaxArguments ? targets.argumentTypeCombos[c] : targets.targetTypeCombo;
      const auto typeOf = [c](const TargetRow& row) { return c < kMaxArguments ? row.argTypes[c] : row.targetType; };
      SetComboText(box, TypeName(typeOf(last)));
      // A column counts as mixed when any row's type name differs from the last row's, so the box
      // shows the last row's type and is marked.
      const bool mixed = std::any_of(env.targetRows.begin(), env.targetRows.end(),
                                     [&](const TargetRow& row) { return TypeName(typeOf(row)) != TypeName(typeOf(last)); });
      if (mixed) {
        MarkStoredValue(box, QStringLiteral("The fitness cases hold different types in this column; each keeps its "
                                            "own until you choose a type here, which then applies to every case."));
      }
    }
  }

  // 4. User functions, then the built-ins that are selected.
  CUserFunctionsPage& functions = *tabs.userFunctions;
  // The page holds at most kMaxUserFunctions functions; any beyond that are not copied into it.
  functions.functions.assign(env.userFunctions.begin(),
                             env.userFunctions.begin() + std::min<size_t>(env.userFunctions.size(), kMaxUserFunctions));
  // Removes and deletes the previous items before adding, so a reload does not duplicate the tree.
  qDeleteAll(functions.userRoot->takeChildren());
  for (const UserFunction& function : functions.functions) functions.AddFunctionItem(FromBytes(function.name), function.selected);
  functions.userRoot->setExpanded(true);
  // Clamping keeps a negative or oversized count from indexing past selectedBuiltins.
  const int selectedCount = std::clamp<int32_t>(env.selectedBuiltinCount, 0, kSelectedBuiltinSlots);
  QStringList unshown;
  for (int k = 0; k < selectedCount; ++k) {
    const QString name = FromBytes(env.selectedBuiltins[static_cast<size_t>(k)]);
    bool found = false;
    // The loop does not stop at the first match, so every tree item with this name gets checked.
    for (int i = 0; i < functions.builtinRoot->childCount(); ++i) {
      QTreeWidgetItem* item = functions.builtinRoot->child(i);
      if (item->text(0) != name) continue;
      // An item that is already checked means this is a repeat in the file's list, and the repeat
      // is reported in the tooltip.
      if (item->checkState(0) == Qt::Checked) unshown << name;  // named twice
      item->setCheckState(0, Qt::Checked);
      found = true;
    }
    if (!found) unshown << name;
  }
  // Lists the names as "A", "B"; an empty string removes any tooltip from an earlier load when
  // every name is shown.
  functions.builtinRoot->setToolTip(
      0, unshown.isEmpty() ? QString()
                           : QStringLiteral("The file's selection also holds %1, which no box here shows (a name "
                                            "named twice, or one Kelvor does not offer); it is kept as it is.")
                                 .arg(QLatin1Char('"') + unshown.join(QStringLiteral("\", \"")) + QLatin1Char('"')));

  // 5. and 6. The base program and the formulas.
  tabs.baseProgram->programEdit->SetBytes(env.baseProgram);
  tabs.fitness->rawFormulaEdit->setText(FromBytes(env.rawFitnessFormula));
  tabs.fitness->standardizedFormulaEdit->setText(FromBytes(env.standardizedFitnessFormula));

  // 7. Attributes and terminals.
  CAttributesPage& attributes = *tabs.attributes;
  // The attribute rows are rebuilt from scratch, so rows from an earlier load do not remain.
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
  // Runs the page's handler after the box is set, so anything it derives from the box follows the
  // loaded state; the same applies to OnStrings below.
  attributes.OnNumericConstants();
  attributes.decimalPlacesEdit->setText(FormatInt(env.numericDecimalPlaces));
  attributes.numericLowEdit->setText(FormatDouble(env.numericRangeLow));
  attributes.numericHighEdit->setText(FormatDouble(env.numericRangeHigh));
  attributes.booleanConstantsCheck->setChecked(env.randomBooleanConstants);
  attributes.stringsCheck->setChecked(env.randomStrings);
  attributes.OnStrings();
  attributes.asciiLowEdit->setText(FormatInt(env.asciiLow));
  attributes.asciiHighEdit->setText(FormatInt(env.asciiHigh));
  attributes.lengthLowEdit->setText(FormatInt(env.stringLengthLow));
  attributes.lengthHighEdit->setText(FormatInt(env.stringLengthHigh));
  attributes.argumentsCheck->setChecked(env.useArguments);
}

// Records what the pages show right after a load or save. This snapshot is the baseline that
// GatheredEnvironment's change checks compare against, so it must be taken after the pages are
// filled.
void CEnvironmentFormView::NotePagesShown() {
  const CEnvironmentTabCtrl& tabs = *tabCtrl_;
  shown_ = Shown{};
  // Line-edit texts are keyed by widget pointer; an edit missing from this map later counts as
  // changed.
  for (const QLineEdit* edit : tabs.findChildren<QLineEdit*>()) shown_.texts.insert(edit, edit->text());
  for (size_t c = 0; c < kMaxArguments; ++c) shown_.typeBoxes[c] = tabs.targets->argumentTypeCombos[c]->currentText();
  shown_.typeBoxes[kMaxArguments] = tabs.targets->targetTypeCombo->currentText();
  shown_.argumentCount = tabs.targets->argumentCount;
  // The rows stand for the stored ones in list order: as loaded, and as saved.
  for (int r = 0; r < tabs.targets->list->RowCount(); ++r) tabs.targets->list->SetRowTag(r, r);
  const QTreeWidgetItem* builtins = tabs.userFunctions->builtinRoot;
  // Stores the checked state of each built-in item by its position in the tree.
  for (int i = 0; i < builtins->childCount(); ++i) shown_.builtins.push_back(builtins->child(i)->checkState(0) == Qt::Checked);
  CParametersPage& parameters = *tabs.parameters;
  // Full gives 0, HalfAndHalf gives 2, and anything else gives 1, including no radio checked. The
  // gather uses the same expression, so the two codes compare directly.
  shown_.generation = parameters.fullRadio->isChecked() ? 0 : parameters.halfRadio->isChecked() ? 2 : 1;
  shown_.selection = parameters.tournamentRadio->isChecked() ? 1 : parameters.overselectionRadio->isChecked() ? 2 : 0;
  // Clearing these flags means only choices made after this snapshot force a strategy or slider
  // value to be written.
  parameters.generationChosen = false;
  parameters.selectionChosen = false;
  parameters.overselectionMoved = false;
}

// Reads only the pages and savedPages_, never the document. On failure it returns nullopt and
// fills problem and control when they are not null; the gather order decides which failure is
// reported.
std::optional<Environment> CEnvironmentFormView::GatheredEnvironment(QString* problem, QWidget** control) const {
  // The pages gather onto the Environment last loaded or saved: a field takes what its
  // control holds only when the user changed that control, so that whatever a file
  // holds and no page can show (a strategy code, a percentage between two slider
  // positions, a NaN's bits, each case's own types) is written back as it was read.
  Environment env = savedPages_;
  const CEnvironmentTabCtrl& tabs = *tabCtrl_;
  TextTaker take;
  // An edit not in the snapshot, such as one created after NotePagesShown, always counts as
  // changed.
  const auto changed = [&](const QLineEdit* edit) {
    const auto shown = shown_.texts.constFind(edit);
    return shown == shown_.texts.cend() || *shown != edit->text();
  };
  const auto text = [&](const QLineEdit* edit, std::string& field, const QString& where) {
    if (changed(edit)) field = take.Take(edit->text(), where);
  };
  // Writes the field only when its edit changed and parses as an int32; otherwise the stored value
  // stays and the first failure is recorded.
  const auto whole = [&](QLineEdit* edit, int32_t& field, std::string_view model) {
    if (!changed(edit)) return;
    if (const std::optional<int32_t> value = ParseWholeNumber(edit->text())) {
      field = *value;
      return;
    }
    // Text such as " 99999999999 " still looks whole, so the message adds " from -2147483648 to
    // 2147483647"; text such as "abc" gets no range.
    const QString range = LooksWhole(edit->text()) ? QStringLiteral(" from %1 to %2")
                                                         .arg(std::numeric_limits<int32_t>::min())
                                                         .arg(std::numeric_limits<int32_t>::max())
                                                   : QString();
    take.Fail(QStringLiteral("%1 must be a whole number%2; it holds '%3'").arg(PageLabel(model), range, edit->text()),
              edit);
  };
  const auto real = [&](QLineEdit* edit, double& field, std::string_view model) {
    if (!changed(edit)) return;
    if (const std::optional<double> value = ParseNumber(edit->text())) {
      field = *value;
      return;
    }
    take.Fail(QStringLiteral("%1 must be a number; it holds '%2'").arg(PageLabel(model), edit->text()), edit);
  };

  // 1. Identification.
  text(tabs.identification->nameEdit, env.name, QStringLiteral("\"Environment Name:\""));
  // The description is taken on every gather, without a change check.
  env.description = take.Take(tabs.identification->descriptionEdit, QStringLiteral("\"Environment Description:\""));

  // 2. Parameters.
  const CParametersPage& parameters = *tabs.parameters;
  real(parameters.mutationRateEdit, env.mutationRatePercent, "mutationRatePercent");
  whole(parameters.unproductiveEdit, env.maxUnproductiveGenerations, "maxUnproductiveGenerations");
  whole(parameters.shrinkageEdit, env.shrinkageGenerations, "shrinkageGenerations");
  whole(parameters.populationEdit, env.populationSize, "populationSize");
  whole(parameters.honorRollEdit, env.honorRollSize, "honorRollSize");
  whole(parameters.timeLimitEdit, env.maxEvaluations, "maxEvaluations");
  real(parameters.thresholdEdit, env.fitnessThreshold, "fitnessThreshold");
  whole(parameters.maxDepthEdit, env.maxDepth, "maxDepth");
  whole(parameters.minDepthEdit, env.minDepth, "minDepth");
  whole(parameters.tournamentSizeEdit, env.tournamentSize, "tournamentSize");
  // The slider value is used only when the slider was moved, so a stored percentage between
  // positions keeps its exact bits. With a maximum of 1000, position 290 gives 290 × 100 / 1000 =
  // 29 exactly.
  if (parameters.overselectionMoved) {
    env.overselectionTopPercent =
        SliderPercent(parameters.overselectionSlider->value(), parameters.overselectionSlider->maximum());
  }
  const int generation = parameters.fullRadio->isChecked() ? 0 : parameters.halfRadio->isChecked() ? 2 : 1;
  // A strategy is written when the user chose a radio, even the same one again, or when the
  // checked radio differs from the snapshot.
  if (parameters.generationChosen || generation != shown_.generation) {
    env.generationStrategy = static_cast<GenerationStrategy>(generation);
  }
  const int selection = parameters.tournamentRadio->isChecked() ? 1 : parameters.overselectionRadio->isChecked() ? 2 : 0;
  if (parameters.selectionChosen || selection != shown_.selection) {
    env.selectionStrategy = static_cast<SelectionStrategy>(selection);
  }

  // 3. Targets. A row read from the file keeps what the list does not show (the
  // arguments past the count, its types); a new row has " " there and the boxes' types.
  const CTargetsPage& targets = *tabs.targets;
  const int columns = targets.argumentCount;
  // An out-of-range count from the file, shown clamped, is written back unchanged unless the
  // page's count changed.
  if (columns != shown_.argumentCount) env.argumentCount = columns;
  std::array<DataType, kMaxArguments> argTypes{};
  bool typesChanged = false;
  for (size_t c = 0; c < argTypes.size(); ++c) {
    argTypes[c] = TypeOfName(targets.argumentTypeCombos[c]->currentText());
    // Any box whose text differs from the snapshot makes typesChanged true, and that gives the
    // boxes' types to every row below.
    typesChanged = typesChanged || targets.argumentTypeCombos[c]->currentText() != shown_.typeBoxes[c];
  }
  const DataType targetType = TypeOfName(targets.targetTypeCombo->currentText());
  typesChanged = typesChanged || targets.targetTypeCombo->currentText() != shown_.typeBoxes[kMaxArguments];
  env.targetRows.clear();
  for (int r = 0; r < targets.list->RowCount(); ++r) {
    const int source = targets.list->RowTag(r);
    // A tag outside savedPages_.targetRows marks a row that was not read from the file.
    const bool stored = source >= 0 && static_cast<size_t>(source) < savedPages_.targetRows.size();
    TargetRow row;
    if (stored) {
      row = savedPages_.targetRows[static_cast<size_t>(source)];
    } else {
      row.args.fill(std::string(" "));
    }
    const QString where = QStringLiteral("Fitness case %1 on the Targets page").arg(r + 1);
    // Only the first columns arguments are overwritten; a stored row keeps its values past the
    // count.
    for (int c = 0; c < columns; ++c) row.args[static_cast<size_t>(c)] = take.Take(targets.list->CellText(r, c), where);
    row.target = take.Take(targets.list->CellText(r, columns), where);
    // New rows always take the boxes' types. Stored rows keep their own types unless some box
    // changed.
    if (!stored || typesChanged) {
      row.argTypes = argTypes;
      row.targetType = targetType;
    }
    env.targetRows.push_back(std::move(row));
  }

  // 4. User functions, each selected as its tree item (in the same order) is checked.
  const CUserFunctionsPage& functions = *tabs.userFunctions;
  // Functions are taken in page order. Each selected flag comes from the tree item at the same
  // index, bounded by both sizes.
  env.userFunctions = functions.functions;
  for (int i = 0; i < functions.userRoot->childCount() && i < static_cast<int>(env.userFunctions.size()); ++i) {
    env.userFunctions[static_cast<size_t>(i)].selected = functions.userRoot->child(i)->checkState(0) == Qt::Checked;
  }

  // 5. Selected built-ins. Only the boxes the user changed change the selection: a
  // cleared box takes its name out, a newly checked one joins at the end (in tree
  // order); every other slot stays as the file has it, names twice or names Kelvor
  // does not offer included. The order decides which built-in a random draw picks.
  const int previousCount = std::clamp<int32_t>(env.selectedBuiltinCount, 0, kSelectedBuiltinSlots);
  // Starts from the stored selection, so slots the tree cannot show, such as repeats or unknown
  // names, stay in order.
  std::vector<std::string> selected(env.selectedBuiltins.begin(), env.selectedBuiltins.begin() + previousCount);
  bool selectionChanged = false;
  // Limited to the snapshot's size, so items added after NotePagesShown are not compared.
  const int items = std::min(functions.builtinRoot->childCount(), static_cast<int>(shown_.builtins.size()));
  // Every removal runs before any addition, so an erase never takes out a name appended in this
  // gather. With stored ["A","B"], clearing A and checking C gives ["B","C"].
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < items; ++i) {
      const QTreeWidgetItem* item = functions.builtinRoot->child(i);
      const bool now = item->checkState(0) == Qt::Checked;
      if (now == shown_.builtins[static_cast<size_t>(i)]) continue;
      const std::string name = item->text(0).toStdString();
      // std::erase removes every copy of the name, including repeats the file held.
      if (pass == 0 && !now) std::erase(selected, name);
      // A newly checked name is appended only if it is not already listed.
      if (pass == 1 && now && std::find(selected.begin(), selected.end(), name) == selected.end()) selected.push_back(name);
      selectionChanged = true;
    }
  }
  // The stored slots are rewritten only when some box changed. The count becomes the new size, and
  // slots past it are not cleared.
  if (selectionChanged) {
    for (size_t k = 0; k < selected.size(); ++k) env.selectedBuiltins[k] = selected[k];
    env.selectedBuiltinCount = static_cast<int32_t>(selected.size());
  }

  // 6. The base program and the formulas.
  env.baseProgram = take.Take(tabs.baseProgram->programEdit, QStringLiteral("The base program"));
  text(tabs.fitness->rawFormulaEdit, env.rawFitnessFormula, QStringLiteral("\"Raw Fitness Formula:\""));
  text(tabs.fitness->standardizedFormulaEdit, env.standardizedFitnessFormula,
       QStringLiteral("\"Standardized Fitness (zero-based):\""));

  // 7. Attributes.
  const CAttributesPage& attributes = *tabs.attributes;
  env.attributes.clear();
  // At most kMaxAttributes rows are gathered.
  for (int r = 0; r < std::min(attributes.list->RowCount(), kMaxAttributes); ++r) {
    const QString where = QStringLiteral("Attribute %1 on the Attributes And Terminals page").arg(r + 1);
    AttributeDecl attribute;
    attribute.name = take.Take(attributes.list->CellText(r, 0), where);
    attribute.type = take.Take(attributes.list->CellText(r, 1), where);
    // Any cell text other than exactly "TRUE" stores false.
    attribute.persistent = attributes.list->CellText(r, 2) == QLatin1String("TRUE");
    attribute.available = attributes.list->CellText(r, 3) == QLatin1String("TRUE");
    env.attributes.push_back(std::move(attribute));
  }

  // 8. Terminal options.
  env.selectableAttributes = attributes.selectableAttributesCheck->isChecked();
  env.randomNumericConstants = attributes.numericConstantsCheck->isChecked();
  whole(attributes.decimalPlacesEdit, env.numericDecimalPlaces, "numericDecimalPlaces");
  real(attributes.numericLowEdit, env.numericRangeLow, "numericRangeLow");
  real(attributes.numericHighEdit, env.numericRangeHigh, "numericRangeHigh");
  env.randomBooleanConstants = attributes.booleanConstantsCheck->isChecked();
  env.randomStrings = attributes.stringsCheck->isChecked();
  whole(attributes.asciiLowEdit, env.asciiLow, "asciiLow");
  whole(attributes.asciiHighEdit, env.asciiHigh, "asciiHigh");
  whole(attributes.lengthLowEdit, env.stringLengthLow, "stringLengthLow");
  whole(attributes.lengthHighEdit, env.stringLengthHigh, "stringLengthHigh");
  env.useArguments = attributes.argumentsCheck->isChecked();

  // A single failure discards the whole Environment; the caller gets only the first problem and
  // its control.
  if (take.Failed()) {
    if (problem != nullptr) *problem = take.Problem();
    if (control != nullptr) *control = take.Control();
    return std::nullopt;
  }
  return env;
}

}  // namespace kelvor::ui
