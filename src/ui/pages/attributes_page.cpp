/*
 * Builds the Attributes And Terminals page and moves its values between an Environment and its
 * controls. An attribute is edited in the name, type and check fields and stored by
 * OnAddAttribute, which overwrites the row of that name or appends one; clicking a row copies it
 * back into the fields. The list cells hold the type as text and the flags as "TRUE" or "FALSE",
 * which Load writes and Gather and the row handlers read back. NoteShown must follow Load so that
 * Gather can tell which number fields the user changed.
 */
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

// The object name lets the check be found by name, as the other New helpers also allow.
QCheckBox* NewCheck(const QString& text, QWidget* parent, const QString& objectName) {
  auto* check = new QCheckBox(text, parent);
  check->setObjectName(objectName);
  return check;
}

// The list's flag cells hold exactly these words. Readers compare with "TRUE", so any other cell
// text counts as false.
QString TrueFalse(bool value) { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

}  // namespace

// Two group boxes side by side with equal stretch: the declared attribute list with its editors,
// and the terminal options.
CAttributesPage::CAttributesPage(UserDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("attributesPage"));

  // Declared attributes.
  auto* declared = new QGroupBox(tr("Declared Attributes (do not include '&&')"), this);
  list_ = new CRowListCtrl(declared);
  list_->setObjectName(QStringLiteral("attributeList"));
  list_->SetColumns({{tr("Name"), 100, Qt::AlignLeft},
                    {tr("Type"), 60, Qt::AlignLeft},
                    {tr("Prsts"), 50, Qt::AlignLeft},
                    {tr("Select"), 50, Qt::AlignLeft}});
  list_->SetHighlightType(2);
  nameEdit_ = NewLineEdit(declared, QStringLiteral("attributeName"));
  typeCombo_ = NewTypeCombo(declared, QStringLiteral("attributeType"),
                           {QStringLiteral("Number"), QStringLiteral("Boolean"), QStringLiteral("String"),
                            QStringLiteral("None")},
                           true);
  // The type starts blank, so no type is shown before the user picks or types one.
  typeCombo_->setEditText(QString());
  persistentCheck_ = NewCheck(tr("Persistent over all arg-target runs"), declared, QStringLiteral("attributePersistent"));
  availableCheck_ = NewCheck(tr("Available for selection"), declared, QStringLiteral("attributeAvailable"));
  addButton_ = NewButton(tr("Add"), declared, QStringLiteral("addAttribute"));
  removeButton_ = NewButton(tr("Remove"), declared, QStringLiteral("removeAttribute"));

  auto* editors = new QVBoxLayout;
  editors->addWidget(NewLabel(tr("Attribute Name:"), declared));
  editors->addWidget(nameEdit_);
  editors->addWidget(NewLabel(tr("Attribute Type:"), declared));
  editors->addWidget(typeCombo_);
  editors->addWidget(persistentCheck_);
  editors->addWidget(availableCheck_);
  editors->addStretch(1);
  auto* listButtons = new QHBoxLayout;
  listButtons->addWidget(addButton_);
  listButtons->addWidget(removeButton_);
  listButtons->addStretch(1);
  // The list takes its group's spare width, and the buttons span both columns under it.
  auto* declaredLayout = new QGridLayout(declared);
  declaredLayout->addWidget(list_, 0, 0);
  declaredLayout->addLayout(editors, 0, 1);
  declaredLayout->addLayout(listButtons, 1, 0, 1, 2);
  declaredLayout->setColumnStretch(0, 1);

  // Terminals.
  auto* terminals = new QGroupBox(tr("Terminals to be selected during generation/mutation:"), this);
  argumentsCheck_ = NewCheck(tr("Arguments"), terminals, QStringLiteral("useArguments"));
  selectableAttributesCheck_ = NewCheck(tr("Selectable Attributes"), terminals, QStringLiteral("selectableAttributes"));
  numericConstantsCheck_ = NewCheck(tr("Random Numeric Constants"), terminals, QStringLiteral("randomNumericConstants"));
  booleanConstantsCheck_ = NewCheck(tr("Random Boolean Constants"), terminals, QStringLiteral("randomBooleanConstants"));
  stringsCheck_ = NewCheck(tr("Random Character Strings"), terminals, QStringLiteral("randomStrings"));
  decimalPlacesEdit_ = NewNumberEdit(terminals, QStringLiteral("numericDecimalPlaces"), 4);
  numericLowEdit_ = NewNumberEdit(terminals, QStringLiteral("numericRangeLow"), 8);
  numericHighEdit_ = NewNumberEdit(terminals, QStringLiteral("numericRangeHigh"), 8);
  asciiLowEdit_ = NewNumberEdit(terminals, QStringLiteral("asciiLow"), 4);
  asciiHighEdit_ = NewNumberEdit(terminals, QStringLiteral("asciiHigh"), 4);
  lengthLowEdit_ = NewNumberEdit(terminals, QStringLiteral("stringLengthLow"), 4);
  lengthHighEdit_ = NewNumberEdit(terminals, QStringLiteral("stringLengthHigh"), 4);
  // Decimal places, ASCII codes and string lengths take whole numbers; the numeric range takes any
  // number.
  for (QLineEdit* edit : {decimalPlacesEdit_, asciiLowEdit_, asciiHighEdit_, lengthLowEdit_, lengthHighEdit_}) {
    AcceptWholeNumbers(edit);
  }
  AcceptNumbers(numericLowEdit_);
  AcceptNumbers(numericHighEdit_);

  auto* precision = new QGroupBox(tr("Precision"), terminals);
  auto* precisionLayout = new QHBoxLayout(precision);
  precisionLayout->addWidget(decimalPlacesEdit_);
  precisionLayout->addWidget(NewLabel(tr("Decimal Places"), precision));
  precisionLayout->addStretch(1);
  auto* range = new QGroupBox(tr("Range"), terminals);
  auto* rangeLayout = new QHBoxLayout(range);
  rangeLayout->addWidget(numericLowEdit_);
  rangeLayout->addWidget(NewLabel(QStringLiteral("to"), range));
  rangeLayout->addWidget(numericHighEdit_);
  rangeLayout->addStretch(1);
  auto* numericColumn = new QVBoxLayout;
  numericColumn->addWidget(argumentsCheck_);
  numericColumn->addWidget(selectableAttributesCheck_);
  numericColumn->addWidget(numericConstantsCheck_);
  numericColumn->addWidget(precision);
  numericColumn->addWidget(range);
  numericColumn->addStretch(1);

  auto* restrictions = new QGroupBox(tr("Character String Restrictions"), terminals);
  auto* ascii = new QGroupBox(tr("Range (ASCII)"), restrictions);
  auto* asciiLayout = new QGridLayout(ascii);
  asciiLayout->addWidget(NewLabel(tr("Low:"), ascii), 0, 0);
  asciiLayout->addWidget(asciiLowEdit_, 0, 1);
  asciiLayout->addWidget(NewLabel(tr("High:"), ascii), 1, 0);
  asciiLayout->addWidget(asciiHighEdit_, 1, 1);
  auto* length = new QGroupBox(tr("String Length"), restrictions);
  auto* lengthLayout = new QGridLayout(length);
  lengthLayout->addWidget(NewLabel(tr("Low:"), length), 0, 0);
  lengthLayout->addWidget(lengthLowEdit_, 0, 1);
  lengthLayout->addWidget(NewLabel(tr("High:"), length), 1, 0);
  lengthLayout->addWidget(lengthHighEdit_, 1, 1);
  auto* restrictionsLayout = new QHBoxLayout(restrictions);
  restrictionsLayout->addWidget(ascii);
  restrictionsLayout->addWidget(length);
  auto* stringColumn = new QVBoxLayout;
  stringColumn->addWidget(booleanConstantsCheck_);
  stringColumn->addWidget(stringsCheck_);
  stringColumn->addWidget(restrictions);
  stringColumn->addStretch(1);

  auto* terminalsLayout = new QHBoxLayout(terminals);
  terminalsLayout->addLayout(numericColumn);
  terminalsLayout->addLayout(stringColumn);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(declared, 1);
  layout->addWidget(terminals, 1);

  // The starting state.
  argumentsCheck_->setChecked(true);
  selectableAttributesCheck_->setChecked(true);
  // These edits start disabled because their checks start unchecked. OnNumericConstants and
  // OnStrings enable them, from a click or from Load.
  for (QLineEdit* edit : {numericLowEdit_, numericHighEdit_, decimalPlacesEdit_, lengthLowEdit_, lengthHighEdit_,
                          asciiLowEdit_, asciiHighEdit_}) {
    edit->setEnabled(false);
  }

  // QCheckBox emits clicked only for a user's click, not for setChecked, so Load calls the two
  // handlers itself.
  connect(numericConstantsCheck_, &QCheckBox::clicked, this, &CAttributesPage::OnNumericConstants);
  connect(stringsCheck_, &QCheckBox::clicked, this, &CAttributesPage::OnStrings);
  connect(addButton_, &QPushButton::clicked, this, &CAttributesPage::OnAddAttribute);
  // Return in the name field stores the attribute, as Add does.
  connect(nameEdit_, &QLineEdit::returnPressed, this, &CAttributesPage::OnAddAttribute);
  connect(removeButton_, &QPushButton::clicked, this, &CAttributesPage::OnRemoveAttribute);
  connect(list_, &CRowListCtrl::RowClicked, this, &CAttributesPage::OnListClicked);
}

void CAttributesPage::OnNumericConstants() {
  const bool on = numericConstantsCheck_->isChecked();
  decimalPlacesEdit_->setEnabled(on);
  numericLowEdit_->setEnabled(on);
  numericHighEdit_->setEnabled(on);
}

void CAttributesPage::OnStrings() {
  const bool on = stringsCheck_->isChecked();
  asciiLowEdit_->setEnabled(on);
  asciiHighEdit_->setEnabled(on);
  lengthLowEdit_->setEnabled(on);
  lengthHighEdit_->setEnabled(on);
}

// An exact, case-sensitive match on the Name column gives the first matching row, or -1 when none
// matches.
int CAttributesPage::RowNamed(const QString& name) const {
  for (int r = 0; r < list_->RowCount(); ++r) {
    if (list_->CellText(r, 0) == name) return r;
  }
  return -1;
}

// Compares the fields with the row of the same name, column by column, with the checks going
// through TrueFalse. Name "X" with no such row gives "Store the new attribute X?". A row "X" typed
// Number while the combo shows String gives the changes question.
QString CAttributesPage::UnstoredQuestion() const {
  const QString name = nameEdit_->text();
  if (name.isEmpty()) return QString();
  const int row = RowNamed(name);
  if (row < 0) return tr("Store the new attribute %1?").arg(name);
  if (list_->CellText(row, 1) != typeCombo_->currentText() ||
      list_->CellText(row, 2) != TrueFalse(persistentCheck_->isChecked()) ||
      list_->CellText(row, 3) != TrueFalse(availableCheck_->isChecked())) {
    return tr("Store the changes to attribute %1?").arg(name);
  }
  return QString();
}

// An unknown name clears every field and resets the label. A known name gets its type and flags
// back from its row, while the name and the label stay as they are.
void CAttributesPage::DiscardEdits() {
  const int row = RowNamed(nameEdit_->text());
  if (row < 0) {
    nameEdit_->clear();
    typeCombo_->setEditText(QString());
    persistentCheck_->setChecked(false);
    availableCheck_->setChecked(false);
    addButton_->setText(tr("Add"));
    return;
  }
  SetComboText(typeCombo_, list_->CellText(row, 1));
  persistentCheck_->setChecked(list_->CellText(row, 2) == QLatin1String("TRUE"));
  availableCheck_->setChecked(list_->CellText(row, 3) == QLatin1String("TRUE"));
}

// The row named in the field is overwritten; otherwise a row is appended. kMaxAttributes is
// checked only before appending, so a full list can still be updated. A changed name adds a new
// row and leaves the old one.
void CAttributesPage::OnAddAttribute() {
  const QString name = nameEdit_->text();
  int row = RowNamed(name);
  if (row < 0) {
    if (list_->RowCount() >= kMaxAttributes) {
      dialogs_.ShowMessage(this, tr("An environment holds at most %1 attributes.").arg(kMaxAttributes));
      return;
    }
    row = list_->AppendRow();
  }
  list_->SetCellText(row, 0, name);
  list_->SetCellText(row, 1, typeCombo_->currentText());
  list_->SetCellText(row, 2, TrueFalse(persistentCheck_->isChecked()));
  list_->SetCellText(row, 3, TrueFalse(availableCheck_->isChecked()));
  // Back to "Add" once the fields are stored.
  addButton_->setText(tr("Add"));
}

void CAttributesPage::OnRemoveAttribute() {
  // Uses the selected row, not the row named in the field. When no row is selected (-1), nothing
  // changes.
  const int row = list_->SelectionMark();
  if (row < 0) return;
  list_->DeleteRow(row);
  nameEdit_->clear();
  typeCombo_->setEditText(QString());
  persistentCheck_->setChecked(false);
  availableCheck_->setChecked(false);
  addButton_->setText(tr("Add"));
}

void CAttributesPage::OnListClicked() {
  const int row = list_->SelectionMark();
  // A click that leaves no row selected only resets the label and keeps the fields.
  if (row < 0) {
    addButton_->setText(tr("Add"));
    return;
  }
  nameEdit_->setText(list_->CellText(row, 0));
  SetComboText(typeCombo_, list_->CellText(row, 1));
  persistentCheck_->setChecked(list_->CellText(row, 2) == QLatin1String("TRUE"));
  availableCheck_->setChecked(list_->CellText(row, 3) == QLatin1String("TRUE"));
  // "Update" tells the user that Add will overwrite this row.
  addButton_->setText(tr("Update"));
}

// The attributes, then the terminal options.
void CAttributesPage::Load(const Environment& env) {
  // The list is emptied first, so loading replaces the rows rather than adding to them. Names and
  // types go byte for byte into Latin-1 text.
  list_->DeleteAllRows();
  for (const AttributeDecl& attribute : env.attributes) {
    const int r = list_->AppendRow();
    list_->SetCellText(r, 0, FromBytes(attribute.name));
    list_->SetCellText(r, 1, FromBytes(attribute.type));
    list_->SetCellText(r, 2, TrueFalse(attribute.persistent));
    list_->SetCellText(r, 3, TrueFalse(attribute.available));
  }
  selectableAttributesCheck_->setChecked(env.selectableAttributes);
  numericConstantsCheck_->setChecked(env.randomNumericConstants);
  // Brings the enabled state of the precision and range edits in line with the loaded check.
  OnNumericConstants();
  decimalPlacesEdit_->setText(FormatInt(env.numericDecimalPlaces));
  numericLowEdit_->setText(FormatDouble(env.numericRangeLow));
  numericHighEdit_->setText(FormatDouble(env.numericRangeHigh));
  booleanConstantsCheck_->setChecked(env.randomBooleanConstants);
  stringsCheck_->setChecked(env.randomStrings);
  OnStrings();
  asciiLowEdit_->setText(FormatInt(env.asciiLow));
  asciiHighEdit_->setText(FormatInt(env.asciiHigh));
  lengthLowEdit_->setText(FormatInt(env.stringLengthLow));
  lengthHighEdit_->setText(FormatInt(env.stringLengthHigh));
  argumentsCheck_->setChecked(env.useArguments);
}

// Records the texts now shown, which Gather's Changed tests compare against. Call it after each
// Load or save.
void CAttributesPage::NoteShown() { shown_.Note(*this); }

void CAttributesPage::Gather(Environment& env, PageGather& take) const {
  // The attributes are rebuilt from the list every time, with at most kMaxAttributes rows. The
  // place text numbers rows from 1 for take's report of a cell it cannot store.
  env.attributes.clear();
  for (int r = 0; r < std::min(list_->RowCount(), kMaxAttributes); ++r) {
    const QString where = tr("Attribute %1 on the Attributes And Terminals page").arg(r + 1);
    AttributeDecl attribute;
    attribute.name = take.Take(list_->CellText(r, 0), where);
    attribute.type = take.Take(list_->CellText(r, 1), where);
    attribute.persistent = list_->CellText(r, 2) == QLatin1String("TRUE");
    attribute.available = list_->CellText(r, 3) == QLatin1String("TRUE");
    env.attributes.push_back(std::move(attribute));
  }

  // A number field the user did not change keeps the value env already holds, not the value its
  // text would read back as, so untouched fields are not read again.
  const auto real = [&](QLineEdit* edit, double& field, std::string_view model) {
    if (shown_.Changed(edit)) take.Real(edit, field, model);
  };
  const auto whole = [&](QLineEdit* edit, int32_t& field, std::string_view model) {
    if (shown_.Changed(edit)) take.Whole(edit, field, model);
  };
  // Check boxes are always copied, whether changed or not.
  env.selectableAttributes = selectableAttributesCheck_->isChecked();
  env.randomNumericConstants = numericConstantsCheck_->isChecked();
  whole(decimalPlacesEdit_, env.numericDecimalPlaces, "numericDecimalPlaces");
  real(numericLowEdit_, env.numericRangeLow, "numericRangeLow");
  real(numericHighEdit_, env.numericRangeHigh, "numericRangeHigh");
  env.randomBooleanConstants = booleanConstantsCheck_->isChecked();
  env.randomStrings = stringsCheck_->isChecked();
  whole(asciiLowEdit_, env.asciiLow, "asciiLow");
  whole(asciiHighEdit_, env.asciiHigh, "asciiHigh");
  whole(lengthLowEdit_, env.stringLengthLow, "stringLengthLow");
  whole(lengthHighEdit_, env.stringLengthHigh, "stringLengthHigh");
  env.useArguments = argumentsCheck_->isChecked();
}

}  // namespace kelvor::ui
