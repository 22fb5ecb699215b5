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
  list = new CRowListCtrl(this);
  list->setObjectName(QStringLiteral("targetList"));
  list->SetHighlightType(1);

  auto* values = new QGridLayout;
  const QStringList types = {QStringLiteral("Number"), QStringLiteral("Boolean"), QStringLiteral("String")};
  for (int k = 0; k <= kMaxArguments; ++k) {
    const bool target = k == kMaxArguments;
    const QString label = target ? QStringLiteral("Target") : QStringLiteral("Arg%1").arg(k + 1);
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
      targetEdit = edit;
      targetTypeCombo = type;
    } else {
      argumentEdits[static_cast<size_t>(k)] = edit;
      argumentTypeCombos[static_cast<size_t>(k)] = type;
    }
    connect(edit, &QLineEdit::returnPressed, this, &CTargetsPage::OnAddTarget);
  }
  values->setVerticalSpacing(2);

  addButton = NewButton(tr("Add Target"), this, QStringLiteral("addTarget"));
  removeButton = NewButton(tr("Remove Target"), this, QStringLiteral("removeTarget"));
  importButton = NewButton(tr("Import CSV\u2026"), this, QStringLiteral("importCsv"));
  exportButton = NewButton(tr("Export CSV\u2026"), this, QStringLiteral("exportCsv"));
  argumentSlider = new QSlider(Qt::Horizontal, this);
  argumentSlider->setObjectName(QStringLiteral("argumentCountSlider"));
  argumentSlider->setRange(1, kMaxArguments);
  argumentSlider->setPageStep(1);
  argumentSlider->setTickPosition(QSlider::TicksBelow);
  argumentSlider->setTickInterval(1);
  argumentSlider->setTracking(false);
  argumentCountText = NewLineEdit(this, QStringLiteral("argumentCountText"));
  argumentCountText->setReadOnly(true);
  argumentCountText->setFrame(false);
  argumentCountText->setFocusPolicy(Qt::NoFocus);
  argumentCountText->setFixedWidth(24);
  argumentCountText->setAlignment(Qt::AlignCenter);
  argumentCountText->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(addButton);
  buttons->addWidget(removeButton);
  buttons->addSpacing(12);
  buttons->addWidget(importButton);
  buttons->addWidget(exportButton);
  buttons->addStretch(1);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(NewLabel(tr("Number of\nArguments"), this));
  countRow->addWidget(argumentCountText);
  buttons->addLayout(countRow);
  buttons->addWidget(argumentSlider);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list, 1);
  layout->addSpacing(8);
  layout->addLayout(values, 0);
  layout->addSpacing(8);
  layout->addLayout(buttons, 0);

  connect(addButton, &QPushButton::clicked, this, &CTargetsPage::OnAddTarget);
  connect(removeButton, &QPushButton::clicked, this, &CTargetsPage::OnRemoveTarget);
  connect(list, &CRowListCtrl::RowClicked, this, &CTargetsPage::OnListClicked);
  connect(argumentSlider, &QSlider::valueChanged, this, &CTargetsPage::OnArgumentSliderReleased);

  EnableArguments(1);
  argumentEdits[0]->setFocus(Qt::OtherFocusReason);
}

void CTargetsPage::RebuildColumns(int n) {
  std::vector<CRowListCtrl::Column> columns;
  for (int c = 0; c < n; ++c) columns.push_back({tr("Argument %1").arg(c), 90, Qt::AlignHCenter});
  columns.push_back({tr("Target Value"), 100, Qt::AlignHCenter});
  list->SetColumns(columns);
}

void CTargetsPage::EnableArguments(int n) {
  for (int k = 1; k <= kMaxArguments; ++k) {
    const bool enable = k == 1 || k <= n;
    argumentEdits[static_cast<size_t>(k - 1)]->setEnabled(enable);
    argumentTypeCombos[static_cast<size_t>(k - 1)]->setEnabled(enable);
  }
}

void CTargetsPage::ClearEdits() {
  for (QLineEdit* edit : argumentEdits) edit->clear();
  targetEdit->clear();
}

QString CTargetsPage::UnstoredQuestion() const {
  const int row = list->SelectionMark();
  if (editingRow && row >= 0) {
    bool same = argumentEdits[0]->text() == list->CellText(row, 0);
    for (int k = 2; k <= argumentCount; ++k) {
      same = same && argumentEdits[static_cast<size_t>(k - 1)]->text() == list->CellText(row, k - 1);
    }
    same = same && targetEdit->text() == list->CellText(row, argumentCount);
    return same ? QString() : tr("Store the changes to fitness case %1?").arg(row + 1);
  }
  bool typed = !targetEdit->text().isEmpty();
  for (int k = 1; k <= std::max(1, argumentCount); ++k) typed = typed || !argumentEdits[static_cast<size_t>(k - 1)]->text().isEmpty();
  return typed ? tr("Store the new fitness case?") : QString();
}

void CTargetsPage::DiscardEdits() {
  const int row = list->SelectionMark();
  if (editingRow && row >= 0) {
    LoadRowIntoEdits(row);
  } else {
    ClearEdits();
  }
}

void CTargetsPage::LoadRowIntoEdits(int row) {
  argumentEdits[0]->setText(list->CellText(row, 0));
  for (int k = 2; k <= argumentCount; ++k) argumentEdits[static_cast<size_t>(k - 1)]->setText(list->CellText(row, k - 1));
  targetEdit->setText(list->CellText(row, argumentCount));
}

void CTargetsPage::OnAddTarget() {
  const int row = editingRow ? list->SelectionMark() : list->AppendRow();
  list->SetSelectionMark(-1);
  if (row >= 0) {
    list->SetCellText(row, 0, argumentEdits[0]->text());
    for (int k = 2; k <= argumentCount; ++k) list->SetCellText(row, k - 1, argumentEdits[static_cast<size_t>(k - 1)]->text());
    list->SetCellText(row, argumentCount, targetEdit->text());
  }
  list->ScrollToBottom();
  ClearEdits();
  addButton->setText(QStringLiteral("Add"));
  editingRow = false;
  argumentEdits[0]->setFocus(Qt::OtherFocusReason);
}

void CTargetsPage::ShowCases(int n, const std::vector<TargetRow>& rows) {
  argumentCount = n;
  {
    const QSignalBlocker block(argumentSlider);
    argumentSlider->setValue(n);
  }
  argumentCountText->setText(FormatInt(n));
  RebuildColumns(n);
  EnableArguments(n);
  list->DeleteAllRows();
  for (const TargetRow& row : rows) {
    const int r = list->AppendRow();
    for (int c = 0; c < n; ++c) list->SetCellText(r, c, FromBytes(row.args[static_cast<size_t>(c)]));
    list->SetCellText(r, n, FromBytes(row.target));
  }
}

void CTargetsPage::ShowImportedCases(const CsvCases& cases) {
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
      SetComboText(argumentTypeCombos[c], TypeName(c < static_cast<size_t>(n) ? first.argTypes[c] : DataType::Number));
    }
    SetComboText(targetTypeCombo, TypeName(first.targetType));
  }
  list->SetSelectionMark(-1);
  ClearEdits();
  addButton->setText(QStringLiteral("Add"));
  editingRow = false;
}

void CTargetsPage::OnRemoveTarget() {
  list->DeleteRow(list->SelectionMark());
  ClearEdits();
  addButton->setText(QStringLiteral("Add"));
  editingRow = false;
  argumentEdits[0]->setFocus(Qt::OtherFocusReason);
}

void CTargetsPage::OnListClicked() {
  const int row = list->SelectionMark();
  if (row < 0) {
    // A click beside the rows selects none: the edits keep what they hold and the
    // button adds again, so that no edit is lost by a store into no row.
    if (editingRow) addButton->setText(QStringLiteral("Add"));
    editingRow = false;
    return;
  }
  LoadRowIntoEdits(row);
  addButton->setText(QStringLiteral("Store"));
  editingRow = true;
}

void CTargetsPage::OnArgumentSliderReleased() {
  if (list->RowCount() > 0) {
    // The number of arguments changes only while there are no fitness cases.
    const QSignalBlocker block(argumentSlider);
    argumentSlider->setValue(argumentCount);
    return;
  }
  argumentCount = argumentSlider->value();
  argumentCountText->setText(FormatInt(argumentCount));
  RebuildColumns(argumentCount);
  EnableArguments(argumentCount);
}

namespace {

QString TypeName(DataType type) {
  if (type == DataType::Number) return QStringLiteral("Number");
  if (type == DataType::Boolean) return QStringLiteral("Boolean");
  return QStringLiteral("String");
}

DataType TypeOfName(const QString& name) {
  if (name == QLatin1String("Boolean")) return DataType::Boolean;
  if (name == QLatin1String("String")) return DataType::String;
  return DataType::Number;  // the type lists offer nothing else
}

}  // namespace

void CTargetsPage::LoadNew() {
  RebuildColumns(1);
  const QSignalBlocker block(argumentSlider);
  argumentSlider->setRange(1, kMaxArguments);
  argumentSlider->setValue(1);
  argumentCountText->setText(QStringLiteral("1"));
  argumentCount = 1;
}

// A count outside 1 .. 6 is shown as the nearest the page offers.
void CTargetsPage::Load(const Environment& env) {
  const int n = std::clamp<int32_t>(env.argumentCount, 1, kMaxArguments);
  if (n != env.argumentCount) {
    for (QWidget* control : {static_cast<QWidget*>(argumentSlider), static_cast<QWidget*>(argumentCountText)}) {
      MarkStoredValue(control, QStringLiteral("The file holds %1 arguments; the page shows the nearest number it "
                                              "offers. The file's number is kept until you change it.")
                                   .arg(env.argumentCount));
    }
  }
  ShowCases(n, env.targetRows);
  for (int r = 0; r < list->RowCount(); ++r) list->SetRowTag(r, r);
  // The type boxes show the last row's types; each row keeps its own until a box is
  // changed, which then gives its type to every row.
  if (!env.targetRows.empty()) {
    const TargetRow& last = env.targetRows.back();
    for (size_t c = 0; c <= kMaxArguments; ++c) {
      QComboBox* box = c < kMaxArguments ? argumentTypeCombos[c] : targetTypeCombo;
      const auto typeOf = [c](const TargetRow& row) { return c < kMaxArguments ? row.argTypes[c] : row.targetType; };
      SetComboText(box, TypeName(typeOf(last)));
      const bool mixed = std::any_of(env.targetRows.begin(), env.targetRows.end(),
                                     [&](const TargetRow& row) { return TypeName(typeOf(row)) != TypeName(typeOf(last)); });
      if (mixed) {
        MarkStoredValue(box, QStringLiteral("The fitness cases hold different types in this column; each keeps its "
                                            "own until you choose a type here, which then applies to every case."));
      }
    }
  }
}

void CTargetsPage::NoteShown() {
  for (size_t c = 0; c < kMaxArguments; ++c) shownTypeBoxes_[c] = argumentTypeCombos[c]->currentText();
  shownTypeBoxes_[kMaxArguments] = targetTypeCombo->currentText();
  shownArgumentCount_ = argumentCount;
  // The rows stand for the stored ones in list order: as loaded, and as saved.
  for (int r = 0; r < list->RowCount(); ++r) list->SetRowTag(r, r);
}

// A row read from the file keeps what the list does not show (the arguments past the
// count, its types); a new row has " " there and the boxes' types.
void CTargetsPage::Gather(Environment& env, PageGather& take) const {
  const int columns = argumentCount;
  if (columns != shownArgumentCount_) env.argumentCount = columns;
  std::array<DataType, kMaxArguments> argTypes{};
  bool typesChanged = false;
  for (size_t c = 0; c < argTypes.size(); ++c) {
    argTypes[c] = TypeOfName(argumentTypeCombos[c]->currentText());
    typesChanged = typesChanged || argumentTypeCombos[c]->currentText() != shownTypeBoxes_[c];
  }
  const DataType targetType = TypeOfName(targetTypeCombo->currentText());
  typesChanged = typesChanged || targetTypeCombo->currentText() != shownTypeBoxes_[kMaxArguments];
  const std::vector<TargetRow> saved = std::move(env.targetRows);
  env.targetRows.clear();
  for (int r = 0; r < list->RowCount(); ++r) {
    const int source = list->RowTag(r);
    const bool stored = source >= 0 && static_cast<size_t>(source) < saved.size();
    TargetRow row;
    if (stored) {
      row = saved[static_cast<size_t>(source)];
    } else {
      row.args.fill(std::string(" "));
    }
    const QString where = tr("Fitness case %1 on the Targets page").arg(r + 1);
    for (int c = 0; c < columns; ++c) row.args[static_cast<size_t>(c)] = take.Take(list->CellText(r, c), where);
    row.target = take.Take(list->CellText(r, columns), where);
    if (!stored || typesChanged) {
      row.argTypes = argTypes;
      row.targetType = targetType;
    }
    env.targetRows.push_back(std::move(row));
  }
}

}  // namespace kelvor::ui
