#include "ui/pages/attributes_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "document/environment.h"
#include "ui/pages/page_widgets.h"
#include "ui/common/user_dialogs.h"
#include "ui/common/page_text.h"

namespace kelvor::ui {

namespace {

QCheckBox* NewCheck(const QString& text, QWidget* parent, const QString& objectName) {
  auto* check = new QCheckBox(text, parent);
  check->setObjectName(objectName);
  return check;
}

QString TrueFalse(bool value) { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

}  // namespace

CAttributesPage::CAttributesPage(UserDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("attributesPage"));

  // Declared attributes.
  auto* declared = new QGroupBox(tr("Declared Attributes (do not include '&&')"), this);
  list = new CRowListCtrl(declared);
  list->setObjectName(QStringLiteral("attributeList"));
  list->SetColumns({{QStringLiteral("Name"), 100, Qt::AlignLeft},
                    {QStringLiteral("Type"), 60, Qt::AlignLeft},
                    {QStringLiteral("Prsts"), 50, Qt::AlignLeft},
                    {QStringLiteral("Select"), 50, Qt::AlignLeft}});
  list->SetHighlightType(2);
  nameEdit = NewLineEdit(declared, QStringLiteral("attributeName"));
  typeCombo = NewTypeCombo(declared, QStringLiteral("attributeType"),
                           {QStringLiteral("Number"), QStringLiteral("Boolean"), QStringLiteral("String"),
                            QStringLiteral("None")},
                           true);
  typeCombo->setEditText(QString());
  persistentCheck = NewCheck(tr("Persistent over all arg-target runs"), declared, QStringLiteral("attributePersistent"));
  availableCheck = NewCheck(tr("Available for selection"), declared, QStringLiteral("attributeAvailable"));
  addButton = NewButton(QStringLiteral("Add"), declared, QStringLiteral("addAttribute"));
  removeButton = NewButton(QStringLiteral("Remove"), declared, QStringLiteral("removeAttribute"));

  auto* editors = new QVBoxLayout;
  editors->addWidget(NewLabel(tr("Attribute Name:"), declared));
  editors->addWidget(nameEdit);
  editors->addWidget(NewLabel(tr("Attribute Type:"), declared));
  editors->addWidget(typeCombo);
  editors->addWidget(persistentCheck);
  editors->addWidget(availableCheck);
  editors->addStretch(1);
  auto* listButtons = new QHBoxLayout;
  listButtons->addWidget(addButton);
  listButtons->addWidget(removeButton);
  listButtons->addStretch(1);
  auto* declaredLayout = new QGridLayout(declared);
  declaredLayout->addWidget(list, 0, 0);
  declaredLayout->addLayout(editors, 0, 1);
  declaredLayout->addLayout(listButtons, 1, 0, 1, 2);
  declaredLayout->setColumnStretch(0, 1);

  // Terminals.
  auto* terminals = new QGroupBox(tr("Terminals to be selected during generation/mutation:"), this);
  argumentsCheck = NewCheck(QStringLiteral("Arguments"), terminals, QStringLiteral("useArguments"));
  selectableAttributesCheck = NewCheck(tr("Selectable Attributes"), terminals, QStringLiteral("selectableAttributes"));
  numericConstantsCheck = NewCheck(tr("Random Numeric Constants"), terminals, QStringLiteral("randomNumericConstants"));
  booleanConstantsCheck = NewCheck(tr("Random Boolean Constants"), terminals, QStringLiteral("randomBooleanConstants"));
  stringsCheck = NewCheck(tr("Random Character Strings"), terminals, QStringLiteral("randomStrings"));
  decimalPlacesEdit = NewNumberEdit(terminals, QStringLiteral("numericDecimalPlaces"), 4);
  numericLowEdit = NewNumberEdit(terminals, QStringLiteral("numericRangeLow"), 8);
  numericHighEdit = NewNumberEdit(terminals, QStringLiteral("numericRangeHigh"), 8);
  asciiLowEdit = NewNumberEdit(terminals, QStringLiteral("asciiLow"), 4);
  asciiHighEdit = NewNumberEdit(terminals, QStringLiteral("asciiHigh"), 4);
  lengthLowEdit = NewNumberEdit(terminals, QStringLiteral("stringLengthLow"), 4);
  lengthHighEdit = NewNumberEdit(terminals, QStringLiteral("stringLengthHigh"), 4);
  for (QLineEdit* edit : {decimalPlacesEdit, asciiLowEdit, asciiHighEdit, lengthLowEdit, lengthHighEdit}) {
    AcceptWholeNumbers(edit);
  }
  AcceptNumbers(numericLowEdit);
  AcceptNumbers(numericHighEdit);

  auto* precision = new QGroupBox(QStringLiteral("Precision"), terminals);
  auto* precisionLayout = new QHBoxLayout(precision);
  precisionLayout->addWidget(decimalPlacesEdit);
  precisionLayout->addWidget(NewLabel(tr("Decimal Places"), precision));
  precisionLayout->addStretch(1);
  auto* range = new QGroupBox(QStringLiteral("Range"), terminals);
  auto* rangeLayout = new QHBoxLayout(range);
  rangeLayout->addWidget(numericLowEdit);
  rangeLayout->addWidget(NewLabel(QStringLiteral("to"), range));
  rangeLayout->addWidget(numericHighEdit);
  rangeLayout->addStretch(1);
  auto* numericColumn = new QVBoxLayout;
  numericColumn->addWidget(argumentsCheck);
  numericColumn->addWidget(selectableAttributesCheck);
  numericColumn->addWidget(numericConstantsCheck);
  numericColumn->addWidget(precision);
  numericColumn->addWidget(range);
  numericColumn->addStretch(1);

  auto* restrictions = new QGroupBox(tr("Character String Restrictions"), terminals);
  auto* ascii = new QGroupBox(tr("Range (ASCII)"), restrictions);
  auto* asciiLayout = new QGridLayout(ascii);
  asciiLayout->addWidget(NewLabel(tr("Low:"), ascii), 0, 0);
  asciiLayout->addWidget(asciiLowEdit, 0, 1);
  asciiLayout->addWidget(NewLabel(tr("High:"), ascii), 1, 0);
  asciiLayout->addWidget(asciiHighEdit, 1, 1);
  auto* length = new QGroupBox(tr("String Length"), restrictions);
  auto* lengthLayout = new QGridLayout(length);
  lengthLayout->addWidget(NewLabel(tr("Low:"), length), 0, 0);
  lengthLayout->addWidget(lengthLowEdit, 0, 1);
  lengthLayout->addWidget(NewLabel(tr("High:"), length), 1, 0);
  lengthLayout->addWidget(lengthHighEdit, 1, 1);
  auto* restrictionsLayout = new QHBoxLayout(restrictions);
  restrictionsLayout->addWidget(ascii);
  restrictionsLayout->addWidget(length);
  auto* stringColumn = new QVBoxLayout;
  stringColumn->addWidget(booleanConstantsCheck);
  stringColumn->addWidget(stringsCheck);
  stringColumn->addWidget(restrictions);
  stringColumn->addStretch(1);

  auto* terminalsLayout = new QHBoxLayout(terminals);
  terminalsLayout->addLayout(numericColumn);
  terminalsLayout->addLayout(stringColumn);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(declared, 1);
  layout->addWidget(terminals, 1);

  // The starting state.
  argumentsCheck->setChecked(true);
  selectableAttributesCheck->setChecked(true);
  for (QLineEdit* edit : {numericLowEdit, numericHighEdit, decimalPlacesEdit, lengthLowEdit, lengthHighEdit,
                          asciiLowEdit, asciiHighEdit}) {
    edit->setEnabled(false);
  }

  connect(numericConstantsCheck, &QCheckBox::clicked, this, &CAttributesPage::OnNumericConstants);
  connect(stringsCheck, &QCheckBox::clicked, this, &CAttributesPage::OnStrings);
  connect(addButton, &QPushButton::clicked, this, &CAttributesPage::OnAddAttribute);
  connect(nameEdit, &QLineEdit::returnPressed, this, &CAttributesPage::OnAddAttribute);
  connect(removeButton, &QPushButton::clicked, this, &CAttributesPage::OnRemoveAttribute);
  connect(list, &CRowListCtrl::RowClicked, this, &CAttributesPage::OnListClicked);
}

void CAttributesPage::OnNumericConstants() {
  const bool on = numericConstantsCheck->isChecked();
  decimalPlacesEdit->setEnabled(on);
  numericLowEdit->setEnabled(on);
  numericHighEdit->setEnabled(on);
}

void CAttributesPage::OnStrings() {
  const bool on = stringsCheck->isChecked();
  asciiLowEdit->setEnabled(on);
  asciiHighEdit->setEnabled(on);
  lengthLowEdit->setEnabled(on);
  lengthHighEdit->setEnabled(on);
}

int CAttributesPage::RowNamed(const QString& name) const {
  for (int r = 0; r < list->RowCount(); ++r) {
    if (list->CellText(r, 0) == name) return r;
  }
  return -1;
}

QString CAttributesPage::UnstoredQuestion() const {
  const QString name = nameEdit->text();
  if (name.isEmpty()) return QString();
  const int row = RowNamed(name);
  if (row < 0) return tr("Store the new attribute %1?").arg(name);
  if (list->CellText(row, 1) != typeCombo->currentText() ||
      list->CellText(row, 2) != TrueFalse(persistentCheck->isChecked()) ||
      list->CellText(row, 3) != TrueFalse(availableCheck->isChecked())) {
    return tr("Store the changes to attribute %1?").arg(name);
  }
  return QString();
}

void CAttributesPage::DiscardEdits() {
  const int row = RowNamed(nameEdit->text());
  if (row < 0) {
    nameEdit->clear();
    typeCombo->setEditText(QString());
    persistentCheck->setChecked(false);
    availableCheck->setChecked(false);
    addButton->setText(QStringLiteral("Add"));
    return;
  }
  SetComboText(typeCombo, list->CellText(row, 1));
  persistentCheck->setChecked(list->CellText(row, 2) == QLatin1String("TRUE"));
  availableCheck->setChecked(list->CellText(row, 3) == QLatin1String("TRUE"));
}

void CAttributesPage::OnAddAttribute() {
  const QString name = nameEdit->text();
  int row = RowNamed(name);
  if (row < 0) {
    if (list->RowCount() >= kMaxAttributes) {
      dialogs_.ShowMessage(this, tr("An environment holds at most %1 attributes.").arg(kMaxAttributes));
      return;
    }
    row = list->AppendRow();
  }
  list->SetCellText(row, 0, name);
  list->SetCellText(row, 1, typeCombo->currentText());
  list->SetCellText(row, 2, TrueFalse(persistentCheck->isChecked()));
  list->SetCellText(row, 3, TrueFalse(availableCheck->isChecked()));
  addButton->setText(QStringLiteral("Add"));
}

void CAttributesPage::OnRemoveAttribute() {
  const int row = list->SelectionMark();
  if (row < 0) return;
  list->DeleteRow(row);
  nameEdit->clear();
  typeCombo->setEditText(QString());
  persistentCheck->setChecked(false);
  availableCheck->setChecked(false);
  addButton->setText(QStringLiteral("Add"));
}

void CAttributesPage::OnListClicked() {
  const int row = list->SelectionMark();
  if (row < 0) {
    addButton->setText(QStringLiteral("Add"));
    return;
  }
  nameEdit->setText(list->CellText(row, 0));
  SetComboText(typeCombo, list->CellText(row, 1));
  persistentCheck->setChecked(list->CellText(row, 2) == QLatin1String("TRUE"));
  availableCheck->setChecked(list->CellText(row, 3) == QLatin1String("TRUE"));
  addButton->setText(QStringLiteral("Update"));
}

// The attributes, then the terminal options.
void CAttributesPage::Load(const Environment& env) {
  list->DeleteAllRows();
  for (const AttributeDecl& attribute : env.attributes) {
    const int r = list->AppendRow();
    list->SetCellText(r, 0, FromBytes(attribute.name));
    list->SetCellText(r, 1, FromBytes(attribute.type));
    list->SetCellText(r, 2, TrueFalse(attribute.persistent));
    list->SetCellText(r, 3, TrueFalse(attribute.available));
  }
  selectableAttributesCheck->setChecked(env.selectableAttributes);
  numericConstantsCheck->setChecked(env.randomNumericConstants);
  OnNumericConstants();
  decimalPlacesEdit->setText(FormatInt(env.numericDecimalPlaces));
  numericLowEdit->setText(FormatDouble(env.numericRangeLow));
  numericHighEdit->setText(FormatDouble(env.numericRangeHigh));
  booleanConstantsCheck->setChecked(env.randomBooleanConstants);
  stringsCheck->setChecked(env.randomStrings);
  OnStrings();
  asciiLowEdit->setText(FormatInt(env.asciiLow));
  asciiHighEdit->setText(FormatInt(env.asciiHigh));
  lengthLowEdit->setText(FormatInt(env.stringLengthLow));
  lengthHighEdit->setText(FormatInt(env.stringLengthHigh));
  argumentsCheck->setChecked(env.useArguments);
}

void CAttributesPage::NoteShown() { shown_.Note(*this); }

void CAttributesPage::Gather(Environment& env, PageGather& take) const {
  env.attributes.clear();
  for (int r = 0; r < std::min(list->RowCount(), kMaxAttributes); ++r) {
    const QString where = tr("Attribute %1 on the Attributes And Terminals page").arg(r + 1);
    AttributeDecl attribute;
    attribute.name = take.Take(list->CellText(r, 0), where);
    attribute.type = take.Take(list->CellText(r, 1), where);
    attribute.persistent = list->CellText(r, 2) == QLatin1String("TRUE");
    attribute.available = list->CellText(r, 3) == QLatin1String("TRUE");
    env.attributes.push_back(std::move(attribute));
  }

  const auto real = [&](QLineEdit* edit, double& field, std::string_view model) {
    if (shown_.Changed(edit)) take.Real(edit, field, model);
  };
  const auto whole = [&](QLineEdit* edit, int32_t& field, std::string_view model) {
    if (shown_.Changed(edit)) take.Whole(edit, field, model);
  };
  env.selectableAttributes = selectableAttributesCheck->isChecked();
  env.randomNumericConstants = numericConstantsCheck->isChecked();
  whole(decimalPlacesEdit, env.numericDecimalPlaces, "numericDecimalPlaces");
  real(numericLowEdit, env.numericRangeLow, "numericRangeLow");
  real(numericHighEdit, env.numericRangeHigh, "numericRangeHigh");
  env.randomBooleanConstants = booleanConstantsCheck->isChecked();
  env.randomStrings = stringsCheck->isChecked();
  whole(asciiLowEdit, env.asciiLow, "asciiLow");
  whole(asciiHighEdit, env.asciiHigh, "asciiHigh");
  whole(lengthLowEdit, env.stringLengthLow, "stringLengthLow");
  whole(lengthHighEdit, env.stringLengthHigh, "stringLengthHigh");
  env.useArguments = argumentsCheck->isChecked();
}

}  // namespace kelvor::ui
