/*
 * The Targets page keeps the fitness cases in a CRowListCtrl, with one column per argument and
 * then the target, plus edit boxes with type lists and a slider for the number of arguments.
 * Clicking a row loads its cells into the edits and turns the add button into Store; OnAddTarget
 * writes the edits back into that row or appends a new one, and editingRow_ tracks which of the
 * two applies. Load shows an Environment's cases and tags each row with its index, NoteShown
 * records the types and count as a baseline, and Gather rebuilds env.targetRows from the list.
 * Through the tags, Gather keeps each stored row's hidden arguments and types.
 */
#include "ui/pages/targets_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "core/node_codes.h"
#include "ui/common/page_text.h"
#include "ui/pages/page_widgets.h"

namespace kelvor::ui {

CTargetsPage::CTargetsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("targetsPage"));
  list_ = new CRowListCtrl(this);
  list_->setObjectName(QStringLiteral("targetList"));
  // Mode 1 highlights the whole row up to the last column.
  list_->SetHighlightType(1);

  auto* values = new QGridLayout;
  const QStringList types = {QStringLiteral("Number"), QStringLiteral("Boolean"), QStringLiteral("String")};
  // The loop runs one step past the arguments: its last pass, k == kMaxArguments, builds the
  // target's row of controls.
  for (int k = 0; k <= kMaxArguments; ++k) {
    const bool target = k == kMaxArguments;
    const QString label = target ? tr("Target") : tr("Arg%1").arg(k + 1);
    QLineEdit* edit = NewLineEdit(this, target ? QStringLiteral("targetValue") : QStringLiteral("arg%1").arg(k + 1));
    edit->setMinimumWidth(90);
    // The column types are chosen from the three names only, so that every gathered
    // case carries a type code.
    QComboBox* type = NewTypeCombo(this, target ? QStringLiteral("targetType") : QStringLiteral("arg%1Type").arg(k + 1),
                                   types, false);
    SetComboText(type, QStringLiteral("Number"));
    values->addWidget(NewLabel(label, this), k, 0);
    values->addWidget(edit, k, 1);
    values->addWidget(type, k, 2);
    if (target) {
      targetEdit_ = edit;
      targetTypeCombo_ = type;
    } else {
      argumentEdits_[static_cast<size_t>(k)] = edit;
      argumentTypeCombos_[static_cast<size_t>(k)] = type;
    }
    // Return in any value edit adds or stores the case, as the button does.
    connect(edit, &QLineEdit::returnPressed, this, &CTargetsPage::OnAddTarget);
  }
  values->setVerticalSpacing(2);

  addButton_ = NewButton(tr("Add Target"), this, QStringLiteral("addTarget"));
  removeButton_ = NewButton(tr("Remove Target"), this, QStringLiteral("removeTarget"));
  importButton_ = NewButton(tr("Import CSV\u2026"), this, QStringLiteral("importCsv"));
  exportButton_ = NewButton(tr("Export CSV\u2026"), this, QStringLiteral("exportCsv"));
  argumentSlider_ = new QSlider(Qt::Horizontal, this);
  argumentSlider_->setObjectName(QStringLiteral("argumentCountSlider"));
  argumentSlider_->setRange(1, kMaxArguments);
  argumentSlider_->setPageStep(1);
  argumentSlider_->setTickPosition(QSlider::TicksBelow);
  argumentSlider_->setTickInterval(1);
  // Without tracking, valueChanged is emitted only when the slider comes to rest, so the
  // connection below acts on release and not during a drag.
  argumentSlider_->setTracking(false);
  argumentCountText_ = NewLineEdit(this, QStringLiteral("argumentCountText"));
  argumentCountText_->setReadOnly(true);
  argumentCountText_->setFrame(false);
  argumentCountText_->setFocusPolicy(Qt::NoFocus);
  argumentCountText_->setFixedWidth(24);
  argumentCountText_->setAlignment(Qt::AlignCenter);
  argumentCountText_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(addButton_);
  buttons->addWidget(removeButton_);
  buttons->addSpacing(12);
  buttons->addWidget(importButton_);
  buttons->addWidget(exportButton_);
  buttons->addStretch(1);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(NewLabel(tr("Number of\nArguments"), this));
  countRow->addWidget(argumentCountText_);
  buttons->addLayout(countRow);
  buttons->addWidget(argumentSlider_);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addSpacing(8);
  layout->addLayout(values, 0);
  layout->addSpacing(8);
  layout->addLayout(buttons, 0);

  connect(addButton_, &QPushButton::clicked, this, &CTargetsPage::OnAddTarget);
  connect(removeButton_, &QPushButton::clicked, this, &CTargetsPage::OnRemoveTarget);
  connect(importButton_, &QPushButton::clicked, this, &CTargetsPage::ImportCsvClicked);
  connect(exportButton_, &QPushButton::clicked, this, &CTargetsPage::ExportCsvClicked);
  connect(list_, &CRowListCtrl::RowClicked, this, &CTargetsPage::OnListClicked);
  connect(argumentSlider_, &QSlider::valueChanged, this, &CTargetsPage::OnArgumentSliderReleased);

  // The page starts with one argument enabled, the same as LoadNew's single column.
  EnableArguments(1);
  argumentEdits_[0]->setFocus(Qt::OtherFocusReason);
}

// The target column follows the n argument columns, so its index is n; with n = 2, columns 0 and 1
// hold arguments and column 2 the target.
void CTargetsPage::RebuildColumns(int n) {
  std::vector<CRowListCtrl::Column> columns;
  for (int c = 0; c < n; ++c) columns.push_back({tr("Argument %1").arg(c), 90, Qt::AlignHCenter});
  columns.push_back({tr("Target Value"), 100, Qt::AlignHCenter});
  list_->SetColumns(columns);
}

void CTargetsPage::EnableArguments(int n) {
  for (int k = 1; k <= kMaxArguments; ++k) {
    // The first argument edit stays enabled even for n below 1, for example 3 enables Arg1 to
    // Arg3.
    const bool enable = k == 1 || k <= n;
    argumentEdits_[static_cast<size_t>(k - 1)]->setEnabled(enable);
    argumentTypeCombos_[static_cast<size_t>(k - 1)]->setEnabled(enable);
  }
}

void CTargetsPage::ClearEdits() {
  // All argument edits are cleared, disabled ones too; the type lists keep their choices.
  for (QLineEdit* edit : argumentEdits_) edit->clear();
  targetEdit_->clear();
}

// Returns the question to ask before the edits are dropped, or an empty text when nothing would be
// lost.
QString CTargetsPage::UnstoredQuestion() const {
  const int row = list_->SelectionMark();
  if (editingRow_ && row >= 0) {
    bool same = argumentEdits_[0]->text() == list_->CellText(row, 0);
    // Edit k is compared with column k - 1, so a count of 2 compares Arg1 with column 0, Arg2 with
    // column 1 and the target with column 2.
    for (int k = 2; k <= argumentCount_; ++k) {
      same = same && argumentEdits_[static_cast<size_t>(k - 1)]->text() == list_->CellText(row, k - 1);
    }
    same = same && targetEdit_->text() == list_->CellText(row, argumentCount_);
    return same ? QString() : tr("Store the changes to fitness case %1?").arg(row + 1);
  }
  bool typed = !targetEdit_->text().isEmpty();
  // The first argument edit is checked even when the count is below 1.
  for (int k = 1; k <= std::max(1, argumentCount_); ++k) typed = typed || !argumentEdits_[static_cast<size_t>(k - 1)]->text().isEmpty();
  return typed ? tr("Store the new fitness case?") : QString();
}

void CTargetsPage::DiscardEdits() {
  const int row = list_->SelectionMark();
  if (editingRow_ && row >= 0) {
    LoadRowIntoEdits(row);
  } else {
    ClearEdits();
  }
}

void CTargetsPage::LoadRowIntoEdits(int row) {
  argumentEdits_[0]->setText(list_->CellText(row, 0));
  for (int k = 2; k <= argumentCount_; ++k) argumentEdits_[static_cast<size_t>(k - 1)]->setText(list_->CellText(row, k - 1));
  targetEdit_->setText(list_->CellText(row, argumentCount_));
}

void CTargetsPage::OnAddTarget() {
  // Storing goes into the selected row, which is -1 and writes nothing when no row is selected;
  // adding appends an empty row first.
  const int row = editingRow_ ? list_->SelectionMark() : list_->AppendRow();
  // The selection is dropped so that the next click loads a row afresh and Return does not store
  // into the same row again.
  list_->SetSelectionMark(-1);
  if (row >= 0) {
    list_->SetCellText(row, 0, argumentEdits_[0]->text());
    for (int k = 2; k <= argumentCount_; ++k) list_->SetCellText(row, k - 1, argumentEdits_[static_cast<size_t>(k - 1)]->text());
    list_->SetCellText(row, argumentCount_, targetEdit_->text());
  }
  // The list scrolls to the end even when an earlier row was stored.
  list_->ScrollToBottom();
  ClearEdits();
  addButton_->setText(tr("Add"));
  editingRow_ = false;
  argumentEdits_[0]->setFocus(Qt::OtherFocusReason);
}

void CTargetsPage::ShowCases(int n, const std::vector<TargetRow>& rows) {
  argumentCount_ = n;
  {
    // Blocked so that OnArgumentSliderReleased does not run while the old rows are still in the
    // list and put the slider back.
    const QSignalBlocker block(argumentSlider_);
    argumentSlider_->setValue(n);
  }
  argumentCountText_->setText(FormatInt(n));
  RebuildColumns(n);
  EnableArguments(n);
  list_->DeleteAllRows();
  for (const TargetRow& row : rows) {
    const int r = list_->AppendRow();
    // Only the first n arguments of each row are shown; later ones stay in the row data.
    for (int c = 0; c < n; ++c) list_->SetCellText(r, c, FromBytes(row.args[static_cast<size_t>(c)]));
    list_->SetCellText(r, n, FromBytes(row.target));
  }
}

void CTargetsPage::ShowImportedCases(const CsvCases& cases) {
  // A CSV count outside 1 .. kMaxArguments is clamped, for example 0 shows one argument column.
  const int n = std::clamp(cases.argumentCount, 1, kMaxArguments);
  ShowCases(n, cases.rows);
  // A column's cases share one type: the first case tells it.
  if (!cases.rows.empty()) {
    const auto TypeName = [](DataType type) {
      const std::string_view name = DataTypeName(type);
      return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    };
    const TargetRow& first = cases.rows.front();
    for (size_t c = 0; c < kMaxArguments; ++c) {
      // Boxes past the shown count are reset to Number.
      SetComboText(argumentTypeCombos_[c], TypeName(c < static_cast<size_t>(n) ? first.argTypes[c] : DataType::Number));
    }
    SetComboText(targetTypeCombo_, TypeName(first.targetType));
  }
  list_->SetSelectionMark(-1);
  ClearEdits();
  addButton_->setText(tr("Add"));
  editingRow_ = false;
}

void CTargetsPage::OnRemoveTarget() {
  // With no row selected DeleteRow ignores -1, so the button only clears the edits.
  list_->DeleteRow(list_->SelectionMark());
  ClearEdits();
  addButton_->setText(tr("Add"));
  editingRow_ = false;
  argumentEdits_[0]->setFocus(Qt::OtherFocusReason);
}

void CTargetsPage::OnListClicked() {
  const int row = list_->SelectionMark();
  if (row < 0) {
    // A click beside the rows selects none: the edits keep what they hold and the
    // button adds again, so that no edit is lost by a store into no row.
    if (editingRow_) addButton_->setText(tr("Add"));
    editingRow_ = false;
    return;
  }
  LoadRowIntoEdits(row);
  addButton_->setText(tr("Store"));
  editingRow_ = true;
}

// Runs only when the slider comes to rest, since tracking is off.
void CTargetsPage::OnArgumentSliderReleased() {
  if (list_->RowCount() > 0) {
    // The number of arguments changes only while there are no fitness cases.
    const QSignalBlocker block(argumentSlider_);
    // Blocked so that putting the slider back does not call this handler again.
    argumentSlider_->setValue(argumentCount_);
    return;
  }
  argumentCount_ = argumentSlider_->value();
  argumentCountText_->setText(FormatInt(argumentCount_));
  RebuildColumns(argumentCount_);
  EnableArguments(argumentCount_);
}

namespace {

// Any type other than Number or Boolean is named String.
QString TypeName(DataType type) {
  if (type == DataType::Number) return QStringLiteral("Number");
  if (type == DataType::Boolean) return QStringLiteral("Boolean");
  return QStringLiteral("String");
}

DataType TypeOfName(const QString& name) {
  if (name == QLatin1String("Boolean")) return DataType::Boolean;
  if (name == QLatin1String("String")) return DataType::String;
  // Any other name falls back to Number.
  return DataType::Number;  // the type lists offer nothing else
}

}  // namespace

int CTargetsPage::CaseCount() const { return list_->RowCount(); }

// Resets the columns, slider and shown count to one argument with the slider's signal blocked;
// rows, edits and enabled states stay as they are.
void CTargetsPage::LoadNew() {
  RebuildColumns(1);
  const QSignalBlocker block(argumentSlider_);
  argumentSlider_->setRange(1, kMaxArguments);
  argumentSlider_->setValue(1);
  argumentCountText_->setText(QStringLiteral("1"));
  argumentCount_ = 1;
}

// A count outside 1 .. 6 is shown as the nearest the page offers.
void CTargetsPage::Load(const Environment& env) {
  // For example a file with 9 arguments shows kMaxArguments, and one with 0 shows 1, with both
  // controls marked.
  const int n = std::clamp<int32_t>(env.argumentCount, 1, kMaxArguments);
  if (n != env.argumentCount) {
    for (QWidget* control : {static_cast<QWidget*>(argumentSlider_), static_cast<QWidget*>(argumentCountText_)}) {
      MarkStoredValue(control, tr("The file holds %1 arguments; the page shows the nearest number it "
                                  "offers. The file's number is kept until you change it.")
                                   .arg(env.argumentCount));
    }
  }
  ShowCases(n, env.targetRows);
  // Tag r is the row's index in env.targetRows, which Gather uses to find the stored row again.
  for (int r = 0; r < list_->RowCount(); ++r) list_->SetRowTag(r, r);
  // The type boxes show the last row's types; each row keeps its own until a box is
  // changed, which then gives its type to every row.
  if (!env.targetRows.empty()) {
    const TargetRow& last = env.targetRows.back();
    // c runs over the argument boxes and then, at c == kMaxArguments, the target box.
    for (size_t c = 0; c <= kMaxArguments; ++c) {
      QComboBox* box = c < kMaxArguments ? argumentTypeCombos_[c] : targetTypeCombo_;
      const auto typeOf = [c](const TargetRow& row) { return c < kMaxArguments ? row.argTypes[c] : row.targetType; };
      SetComboText(box, TypeName(typeOf(last)));
      // Types are compared by their shown names, so two types that both show as String do not
      // count as mixed.
      const bool mixed = std::any_of(env.targetRows.begin(), env.targetRows.end(),
                                     [&](const TargetRow& row) { return TypeName(typeOf(row)) != TypeName(typeOf(last)); });
      if (mixed) {
        MarkStoredValue(box, tr("The fitness cases hold different types in this column; each keeps its "
                                "own until you choose a type here, which then applies to every case."));
      }
    }
  }
}

// Records the baseline Gather compares against; it is called after a load or a save, when the list
// and the Environment agree.
void CTargetsPage::NoteShown() {
  for (size_t c = 0; c < kMaxArguments; ++c) shownTypeBoxes_[c] = argumentTypeCombos_[c]->currentText();
  shownTypeBoxes_[kMaxArguments] = targetTypeCombo_->currentText();
  shownArgumentCount_ = argumentCount_;
  // The rows stand for the stored ones in list order: as loaded, and as saved.
  for (int r = 0; r < list_->RowCount(); ++r) list_->SetRowTag(r, r);
}

// A row read from the file keeps what the list does not show (the arguments past the
// count, its types); a new row has " " there and the boxes' types.
void CTargetsPage::Gather(Environment& env, PageGather& take) const {
  const int columns = argumentCount_;
  // The count is written only when the slider moved, so a clamped count from the file survives an
  // unchanged page.
  if (columns != shownArgumentCount_) env.argumentCount = columns;
  std::array<DataType, kMaxArguments> argTypes{};
  bool typesChanged = false;
  for (size_t c = 0; c < argTypes.size(); ++c) {
    argTypes[c] = TypeOfName(argumentTypeCombos_[c]->currentText());
    // typesChanged is set when any box differs from the text noted by NoteShown.
    typesChanged = typesChanged || argumentTypeCombos_[c]->currentText() != shownTypeBoxes_[c];
  }
  const DataType targetType = TypeOfName(targetTypeCombo_->currentText());
  typesChanged = typesChanged || targetTypeCombo_->currentText() != shownTypeBoxes_[kMaxArguments];
  // The stored rows are moved out and indexed by row tags, while env.targetRows is rebuilt in list
  // order.
  const std::vector<TargetRow> saved = std::move(env.targetRows);
  env.targetRows.clear();
  for (int r = 0; r < list_->RowCount(); ++r) {
    const int source = list_->RowTag(r);
    // A tag of -1, for a row added on the page, or one past the saved rows makes a new row.
    const bool stored = source >= 0 && static_cast<size_t>(source) < saved.size();
    TargetRow row;
    if (stored) {
      row = saved[static_cast<size_t>(source)];
    } else {
      row.args.fill(std::string(" "));
    }
    const QString where = tr("Fitness case %1 on the Targets page").arg(r + 1);
    // Each cell goes through take together with a text naming the case, so that a cell that cannot
    // be stored is reported with its place.
    for (int c = 0; c < columns; ++c) row.args[static_cast<size_t>(c)] = take.Take(list_->CellText(r, c), where);
    row.target = take.Take(list_->CellText(r, columns), where);
    // New rows always get the boxes' types; once any box has changed, every row gets all the
    // boxes' types, not only the type of the changed column.
    if (!stored || typesChanged) {
      row.argTypes = argTypes;
      row.targetType = targetType;
    }
    env.targetRows.push_back(std::move(row));
  }
}

}  // namespace kelvor::ui
