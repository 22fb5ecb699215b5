/*
 * Edits the user functions and the built-in selection of an Environment. A tree holds the user
 * functions under one root and checkable built-ins under another, beside editors for the name,
 * return type, code and parameter list, and a label showing the signature. The records in
 * functions_ and the children of userRoot_ are kept in the same order, so a child's index is its
 * record's index. settled_ is a snapshot of the editors as last stored, loaded or cleared;
 * UnstoredQuestion compares against it and DiscardEdits restores it. Load fills records and boxes,
 * NoteShown remembers the boxes, and Gather writes back records and only the changed built-in
 * boxes.
 */
#include "ui/pages/user_functions_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "language/compiled_program.h"
#include "ui/pages/compile_place.h"
#include "ui/common/fonts.h"
#include "ui/common/page_text.h"
#include "ui/pages/page_widgets.h"
#include "ui/common/user_dialogs.h"

namespace kelvor::ui {

namespace {

// The word a signature shows for a type text.
QString TypeWord(const QString& type) {
  // Matched by prefix, so "Number" gives "number " with a trailing space that separates it from
  // the name; an empty or unknown type gives an empty word.
  if (type.startsWith(QLatin1String("Void"))) return QStringLiteral("void ");
  if (type.startsWith(QLatin1String("Num"))) return QStringLiteral("number ");
  if (type.startsWith(QLatin1String("Bool"))) return QStringLiteral("boolean ");
  if (type.startsWith(QLatin1String("Str"))) return QStringLiteral("string ");
  return QString();
}

// Used when ToBytes fails on a field; the caller returns at once, so a refused store changes
// neither the records nor the tree.
void ShowRefusal(UserDialogs& dialogs, QWidget* parent, const QString& what) {
  dialogs.ShowMessage(parent, QStringLiteral("%1 holds a character that an environment file cannot store "
                                             "(only Latin-1 characters can be kept). Nothing was stored.")
                                  .arg(what));
}

}  // namespace

CUserFunctionsPage::CUserFunctionsPage(UserDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("userFunctionsPage"));

  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("functionTree"));
  tree_->setHeaderHidden(true);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setAllColumnsShowFocus(true);
  tree_->setMinimumWidth(190);
  signatureLabel_ = NewLabel(QString(), this, QStringLiteral("signature"));
  codeEdit_ = new CTabEdit(this);
  codeEdit_->setObjectName(QStringLiteral("functionCode"));
  codeEdit_->setFont(PointFont(FontFace::Courier, 9));
  // Tab stops four spaces wide: the advance of one space in the editor's Courier font, times 4.
  codeEdit_->setTabStopDistance(4 * QFontMetricsF(codeEdit_->font()).horizontalAdvance(QLatin1Char(' ')));
  createNewButton_ = NewButton(tr("Create New"), this, QStringLiteral("createNewFunction"));
  removeButton_ = NewButton(tr("Remove"), this, QStringLiteral("removeFunction"));
  storeButton_ = NewButton(tr("Store"), this, QStringLiteral("storeFunction"));
  validateButton_ = NewButton(tr("Validate Code"), this, QStringLiteral("validateCode"));
  compileStatus_ = NewLabel(QString(), this, QStringLiteral("compileStatus"));
  compileStatus_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  compileStatus_->setMinimumWidth(220);
  nameEdit_ = NewLineEdit(this, QStringLiteral("functionName"));
  returnTypeCombo_ = NewTypeCombo(this, QStringLiteral("returnType"),
                                 {QStringLiteral("Number"), QStringLiteral("Boolean"), QStringLiteral("String"),
                                  QStringLiteral("Void")},
                                 true);
  parameterList_ = new CRowListCtrl(this);
  parameterList_->setObjectName(QStringLiteral("parameterList"));
  parameterList_->SetHighlightType(1);
  parameterList_->SetColumns({{tr("Parameter Name"), 105, Qt::AlignHCenter},
                             {tr("Type"), 100, Qt::AlignHCenter}});
  parameterNameEdit_ = NewLineEdit(this, QStringLiteral("parameterName"));
  // Unlike the return type, parameters offer no Void; the empty entry, if chosen, makes
  // OnParameterAdd do nothing.
  parameterTypeCombo_ = NewTypeCombo(this, QStringLiteral("parameterType"),
                                    {QStringLiteral("Number"), QStringLiteral("Boolean"), QStringLiteral("String"),
                                     QString()},
                                    true);
  parameterAddButton_ = NewButton(tr("Add"), this, QStringLiteral("addParameter"));
  parameterRemoveButton_ = NewButton(tr("Remove"), this, QStringLiteral("removeParameter"));

  // Left: the tree and its buttons.
  auto* left = new QVBoxLayout;
  left->addWidget(NewLabel(tr("Functions Created and/or Selected"), this));
  left->addWidget(tree_, 1);
  auto* treeButtons = new QHBoxLayout;
  treeButtons->addWidget(createNewButton_);
  treeButtons->addWidget(removeButton_);
  treeButtons->addWidget(storeButton_);
  left->addLayout(treeButtons);
  // Middle: signature, code, validation.
  auto* middle = new QVBoxLayout;
  middle->addWidget(signatureLabel_);
  middle->addWidget(codeEdit_, 1);
  auto* validation = new QHBoxLayout;
  validation->addWidget(validateButton_);
  validation->addWidget(compileStatus_, 1);
  middle->addLayout(validation);
  // Right: name, return type, parameters.
  auto* right = new QGridLayout;
  right->addWidget(NewLabel(tr("Function Name:"), this), 0, 0);
  right->addWidget(NewLabel(tr("Return Type:"), this), 0, 1);
  right->addWidget(nameEdit_, 1, 0);
  right->addWidget(returnTypeCombo_, 1, 1);
  right->addWidget(NewLabel(tr("Function Parameters (in order):"), this), 2, 0, 1, 2);
  right->addWidget(parameterList_, 3, 0, 1, 2);
  right->addWidget(NewLabel(tr("Param. Name:"), this), 4, 0);
  right->addWidget(NewLabel(tr("Param. Type:"), this), 4, 1);
  right->addWidget(parameterNameEdit_, 5, 0);
  right->addWidget(parameterTypeCombo_, 5, 1);
  auto* parameterButtons = new QHBoxLayout;
  parameterButtons->addStretch(1);
  parameterButtons->addWidget(parameterRemoveButton_);
  parameterButtons->addWidget(parameterAddButton_);
  right->addLayout(parameterButtons, 6, 0, 1, 2);
  // Only row 3, the parameter list, takes spare height on the right.
  right->setRowStretch(3, 1);

  auto* layout = new QHBoxLayout(this);
  // Stretch 0, 1, 0: only the middle column (the code) grows with the window.
  layout->addLayout(left, 0);
  layout->addLayout(middle, 1);
  layout->addLayout(right, 0);

  // The starting state: the two roots with the built-ins under the second.
  userRoot_ = new QTreeWidgetItem(tree_, {tr("User Functions")});
  builtinRoot_ = new QTreeWidgetItem(tree_, {tr("Built-In Functions")});
  for (const std::string_view item : kSelectableBuiltinItems) {
    // fromLatin1 gets the size explicitly because a string_view need not end in a null.
    auto* child = new QTreeWidgetItem(builtinRoot_, {QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size()))});
    child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
    child->setCheckState(0, Qt::Unchecked);
  }
  userRoot_->setExpanded(true);
  builtinRoot_->setExpanded(true);
  tree_->scrollToTop();
  nameEdit_->setText(QStringLiteral("Function1"));
  SetComboText(returnTypeCombo_, QStringLiteral("Void"));
  RefreshSignature();
  // The snapshot is taken after the defaults "Function1" and Void are set, so a fresh page asks
  // nothing until the user edits; the settled code bytes are empty, as the editor is.
  EditorsSettled(std::string());

  connect(storeButton_, &QPushButton::clicked, this, &CUserFunctionsPage::OnStore);
  connect(removeButton_, &QPushButton::clicked, this, &CUserFunctionsPage::OnRemove);
  connect(createNewButton_, &QPushButton::clicked, this, &CUserFunctionsPage::OnCreateNew);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, &CUserFunctionsPage::OnTreeDoubleClicked);
  connect(parameterAddButton_, &QPushButton::clicked, this, &CUserFunctionsPage::OnParameterAdd);
  connect(parameterNameEdit_, &QLineEdit::returnPressed, this, &CUserFunctionsPage::OnParameterAdd);
  connect(parameterRemoveButton_, &QPushButton::clicked, this, &CUserFunctionsPage::OnParameterRemove);
  connect(parameterList_, &CRowListCtrl::RowClicked, this, &CUserFunctionsPage::OnParameterListClicked);
  connect(validateButton_, &QPushButton::clicked, this, &CUserFunctionsPage::OnValidateCode);
  // The name refreshes on each keystroke; the return type refreshes when focus leaves it
  // (eventFilter), and parameter changes refresh in their own handlers.
  connect(nameEdit_, &QLineEdit::textChanged, this, &CUserFunctionsPage::RefreshSignature);
  // What Validate Code said was about the text before this change.
  connect(codeEdit_, &QPlainTextEdit::textChanged, compileStatus_, &QLabel::clear);
  // The filter is on both the combo and its line edit, so focus leaving either one refreshes the
  // signature.
  returnTypeCombo_->installEventFilter(this);
  returnTypeCombo_->lineEdit()->installEventFilter(this);
}

// Appends under userRoot_; to keep index correspondence, callers add items in the same order as
// records are added to functions_.
QTreeWidgetItem* CUserFunctionsPage::AddFunctionItem(const QString& name, bool checked) {
  auto* item = new QTreeWidgetItem(userRoot_, {name});
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

// Example: return type "Number", name "f", parameters (x, Number) and (s, String) give "number
// f(number &x, string &s)"; with no parameters and Void it is "void f()".
QString CUserFunctionsPage::Signature() const {
  QString signature = TypeWord(returnTypeCombo_->currentText()) + nameEdit_->text() + QLatin1Char('(');
  for (int r = 0; r < parameterList_->RowCount(); ++r) {
    if (r > 0) signature += tr(", ");
    signature += TypeWord(parameterList_->CellText(r, 1)) + QLatin1Char('&') + parameterList_->CellText(r, 0);
  }
  return signature + QLatin1Char(')');
}

void CUserFunctionsPage::RefreshSignature() { signatureLabel_->setText(Signature()); }

bool CUserFunctionsPage::eventFilter(QObject* watched, QEvent* event) {
  // The event is not consumed: it goes on to the base filter after the refresh.
  if (event->type() == QEvent::FocusOut) RefreshSignature();
  return QWidget::eventFilter(watched, event);
}

CUserFunctionsPage::EditorState CUserFunctionsPage::Editors() const {
  EditorState state;
  state.name = nameEdit_->text();
  state.returnType = returnTypeCombo_->currentText();
  state.code = codeEdit_->RawText();
  for (int r = 0; r < parameterList_->RowCount(); ++r) state.parameters.push_back(parameterList_->RowTexts(r));
  return state;
}

// The code bytes are kept apart from the editor's text because DiscardEdits restores the code from
// them; callers pass the stored body, or empty.
void CUserFunctionsPage::EditorsSettled(std::string codeBytes) {
  settled_ = Editors();
  settled_.codeBytes = std::move(codeBytes);
}

QString CUserFunctionsPage::UnstoredQuestion() const {
  // Equal editors mean nothing to ask, whatever the name shows.
  if (Editors().SameAs(settled_)) return QString();
  return tr("Store the changes to %1?").arg(nameEdit_->text());
}

void CUserFunctionsPage::DiscardEdits() {
  // The editors are reset from this copy, and at the end settled_ is replaced by a fresh snapshot
  // of what they then show.
  const EditorState settled = settled_;
  nameEdit_->setText(settled.name);
  SetComboText(returnTypeCombo_, settled.returnType);
  codeEdit_->SetBytes(settled.codeBytes);
  parameterList_->DeleteAllRows();
  for (const QStringList& texts : settled.parameters) {
    const int row = parameterList_->AppendRow();
    for (int c = 0; c < texts.size(); ++c) parameterList_->SetCellText(row, c, texts[c]);
  }
  parameterEditing_ = false;
  parameterAddButton_->setText(tr("Add"));
  RefreshSignature();
  // Settled again, so that right after a discard UnstoredQuestion is empty.
  EditorsSettled(settled.codeBytes);
}

// Each field is converted with ToBytes and any failure refuses the whole store. A record with the
// same name is replaced in place, keeping its selected flag and tree item; otherwise a new record
// is appended, selected, unless kMaxUserFunctions is reached.
void CUserFunctionsPage::OnStore() {
  UserFunction record;
  const auto name = ToBytes(nameEdit_->text());
  const auto body = codeEdit_->Bytes();
  const auto returnType = ToBytes(returnTypeCombo_->currentText());
  if (!name || !body || !returnType) {
    // Names the first field that failed, in the order name, code, return type.
    ShowRefusal(dialogs_, this, !name ? tr("The function name") : !body ? tr("The code")
                                                                                    : tr("The return type"));
    return;
  }
  record.name = *name;
  record.body = *body;
  record.returnType = *returnType;
  for (int r = 0; r < parameterList_->RowCount(); ++r) {
    const auto parameterName = ToBytes(parameterList_->CellText(r, 0));
    const auto parameterType = ToBytes(parameterList_->CellText(r, 1));
    if (!parameterName || !parameterType) {
      // Parameters are numbered from 1 for the user: row 0 is "Parameter 1".
      ShowRefusal(dialogs_, this, tr("Parameter %1").arg(r + 1));
      return;
    }
    record.parameters.push_back({*parameterName, *parameterType});
  }

  // Matches the first record with the same name bytes; if a loaded file holds the name twice, only
  // the first is replaced.
  const auto existing = std::find_if(functions_.begin(), functions_.end(),
                                     [&](const UserFunction& f) { return f.name == record.name; });
  if (existing != functions_.end()) {
    record.selected = existing->selected;
    *existing = std::move(record);
    // existing now holds the moved record, so its body is the code just stored.
    EditorsSettled(existing->body);
    return;
  }
  // The limit counts only for a new name; replacing an existing function works at the limit too.
  if (static_cast<int>(functions_.size()) >= kMaxUserFunctions) {
    dialogs_.ShowMessage(this, tr("An environment holds at most %1 user functions_.").arg(kMaxUserFunctions));
    return;
  }
  record.selected = true;
  functions_.push_back(std::move(record));
  // Appended after the last child, matching the record just pushed to the back.
  AddFunctionItem(nameEdit_->text(), true);
  userRoot_->setExpanded(true);
  EditorsSettled(functions_.back().body);
}

void CUserFunctionsPage::OnRemove() {
  QTreeWidgetItem* item = tree_->currentItem();
  // Only a selected child of the user root is removed; the roots and built-in items are ignored.
  if (item == nullptr || !item->isSelected() || functions_.empty() || item->parent() != userRoot_) return;
  if (!dialogs_.AskYesNo(this, tr("Really remove ") + item->text(0) + QLatin1Char('?'), true)) return;
  // The tree's items and the records go in the same order, duplicate names too.
  const int index = userRoot_->indexOfChild(item);
  if (index >= 0 && index < static_cast<int>(functions_.size())) functions_.erase(functions_.begin() + index);
  delete item;
  // OnCreateNew also settles the empty editors, so removing asks nothing further.
  OnCreateNew();  // the editors empty, as for a new function
}

// Unlike the constructor, the return type is blanked, not set to Void; with no name either, the
// signature shows just "()".
void CUserFunctionsPage::OnCreateNew() {
  nameEdit_->clear();
  codeEdit_->SetBytes(std::string());
  returnTypeCombo_->setEditText(QString());
  parameterList_->DeleteAllRows();
  parameterEditing_ = false;
  parameterAddButton_->setText(tr("Add"));
  RefreshSignature();
  EditorsSettled(std::string());
}

// The name is not set here; callers set nameEdit_ first. Any Update mode of the parameter fields
// ends, since the rows were replaced.
void CUserFunctionsPage::LoadFunctionIntoEditors(const UserFunction& function) {
  codeEdit_->SetBytes(function.body);
  SetComboText(returnTypeCombo_, FromBytes(function.returnType));
  parameterList_->DeleteAllRows();
  for (const Parameter& parameter : function.parameters) {
    const int row = parameterList_->AppendRow();
    parameterList_->SetCellText(row, 0, FromBytes(parameter.name));
    parameterList_->SetCellText(row, 1, FromBytes(parameter.type));
  }
  parameterEditing_ = false;
  parameterAddButton_->setText(tr("Add"));
}

void CUserFunctionsPage::OnTreeDoubleClicked() {
  QTreeWidgetItem* item = tree_->currentItem();
  // With no user functions a double-click does nothing, even on a built-in.
  if (item == nullptr || functions_.empty()) return;
  nameEdit_->setText(item->text(0));
  // -1 for a root or built-in item: then only the name changes, nothing loads and nothing is
  // settled.
  const int index = item->parent() == userRoot_ ? userRoot_->indexOfChild(item) : -1;
  if (index >= 0 && index < static_cast<int>(functions_.size())) {
    LoadFunctionIntoEditors(functions_[static_cast<size_t>(index)]);
    RefreshSignature();
    EditorsSettled(functions_[static_cast<size_t>(index)].body);
    return;
  }
  RefreshSignature();
}

// Empty name or type is ignored. In Update mode the row at the selection mark is overwritten;
// otherwise a row is appended, up to kMaxParameters. The fields keep their text afterwards.
void CUserFunctionsPage::OnParameterAdd() {
  const QString name = parameterNameEdit_->text();
  const QString type = parameterTypeCombo_->currentText();
  if (name.isEmpty() || type.isEmpty()) return;
  if (parameterEditing_) {
    const int row = parameterList_->SelectionMark();
    if (row < 0) return;
    parameterList_->SetCellText(row, 0, name);
    parameterList_->SetCellText(row, 1, type);
  } else {
    // The limit applies only to appending; updating a row at the limit still works.
    if (parameterList_->RowCount() >= kMaxParameters) {
      dialogs_.ShowMessage(this, tr("A user function takes at most %1 parameters.").arg(kMaxParameters));
      return;
    }
    const int row = parameterList_->AppendRow();
    parameterList_->SetCellText(row, 0, name);
    parameterList_->SetCellText(row, 1, type);
  }
  RefreshSignature();
}

// The name and type fields keep their text; only Update mode ends, so the next press of the add
// button appends.
void CUserFunctionsPage::OnParameterRemove() {
  const int row = parameterList_->SelectionMark();
  if (row >= 0) {
    parameterList_->DeleteRow(row);
    parameterAddButton_->setText(tr("Add"));
    parameterEditing_ = false;
  }
  RefreshSignature();
}

// Clicking a row loads it into the fields and switches the add button to Update; a click off every
// row (mark below 0) clears them and goes back to Add.
void CUserFunctionsPage::OnParameterListClicked() {
  const int row = parameterList_->SelectionMark();
  if (row >= 0) {
    parameterNameEdit_->setText(parameterList_->CellText(row, 0));
    SetComboText(parameterTypeCombo_, parameterList_->CellText(row, 1));
    parameterAddButton_->setText(tr("Update"));
    parameterEditing_ = true;
  } else {
    parameterNameEdit_->clear();
    parameterTypeCombo_->setEditText(QString());
    parameterAddButton_->setText(tr("Add"));
    parameterEditing_ = false;
  }
}

// Compiles the editor's code by itself. Three outcomes: compiled; failed with a failure record,
// whose place is selected; failed without one, which shows only the generic status. Code that
// cannot become bytes counts as failed without compiling.
void CUserFunctionsPage::OnValidateCode() {
  const auto code = codeEdit_->Bytes();
  if (!code) {
    dialogs_.ShowMessage(this, tr("The code holds a character that an environment file cannot store "
                                  "(only Latin-1 characters can be kept)."));
    compileStatus_->setText(tr("Compile had errors."));
    return;
  }
  DialogMessageSink messages(dialogs_, this);
  CompiledProgram program;
  if (program.Compile(*code, messages)) {
    compileStatus_->setText(tr("Function compiled with 0 errors."));
  } else if (program.Failure() != nullptr) {
    PlaceCompileError(*program.Failure());
  } else {
    compileStatus_->setText(tr("Compile had errors."));
  }
}

// Selects the failing place in the code editor, then appends its place text to the status.
void CUserFunctionsPage::PlaceCompileError(const CompileFailure& failure) {
  SelectCompileError(codeEdit_, failure);
  // After the selection: nothing the editor did meanwhile clears the status.
  compileStatus_->setText(tr("Compile had errors. ") + CompilePlaceText(failure));
}

// An out-of-range index is ignored. Otherwise the function's tree item becomes current, the record
// is loaded unless the editors already show it as stored, and the error is placed.
void CUserFunctionsPage::ShowCompileError(int index, const CompileFailure& failure) {
  if (index < 0 || index >= static_cast<int>(functions_.size())) return;
  const UserFunction& function = functions_[static_cast<size_t>(index)];
  QTreeWidgetItem* item = userRoot_->child(index);
  if (item != nullptr) tree_->setCurrentItem(item);
  // The editors may show another function, or this one as it was before a load; what
  // they hold unstored was settled before the compile (Execute asks about it first).
  const bool shown = Editors().SameAs(settled_) && settled_.name == FromBytes(function.name) &&
                     settled_.codeBytes == function.body;
  if (!shown) {
    nameEdit_->setText(FromBytes(function.name));
    LoadFunctionIntoEditors(function);
    RefreshSignature();
    EditorsSettled(function.body);
  }
  PlaceCompileError(failure);
}

// The user functions, then the built-ins that are selected.
void CUserFunctionsPage::Load(const Environment& env) {
  // At most kMaxUserFunctions records are kept; any beyond them are dropped, and the tree is
  // rebuilt from the kept ones.
  functions_.assign(env.userFunctions.begin(),
                   env.userFunctions.begin() + std::min<size_t>(env.userFunctions.size(), kMaxUserFunctions));
  // takeChildren detaches the items and qDeleteAll frees them.
  qDeleteAll(userRoot_->takeChildren());
  for (const UserFunction& function : functions_) AddFunctionItem(FromBytes(function.name), function.selected);
  userRoot_->setExpanded(true);
  // The file's count is clamped to 0 .. kSelectedBuiltinSlots: a negative count checks nothing.
  const int selectedCount = std::clamp<int32_t>(env.selectedBuiltinCount, 0, kSelectedBuiltinSlots);
  QStringList unshown;
  for (int k = 0; k < selectedCount; ++k) {
    const QString name = FromBytes(env.selectedBuiltins[static_cast<size_t>(k)]);
    bool found = false;
    for (int i = 0; i < builtinRoot_->childCount(); ++i) {
      QTreeWidgetItem* item = builtinRoot_->child(i);
      if (item->text(0) != name) continue;
      // Example: a file naming "X" twice checks the box on the first and lists "X" on the second;
      // a name matching no box is listed by the line after the loop.
      if (item->checkState(0) == Qt::Checked) unshown << name;  // named twice
      item->setCheckState(0, Qt::Checked);
      found = true;
    }
    if (!found) unshown << name;
  }
  // The tooltip names each unlisted entry in quotes, separated by commas, e.g. "X", "Y"; with none
  // the tooltip is empty.
  builtinRoot_->setToolTip(
      0, unshown.isEmpty() ? QString()
                           : tr("The file's selection also holds %1, which no box here shows (a name "
                                "named twice, or one Kelvor does not offer); it is kept as it is.")
                                 .arg(QLatin1Char('"') + unshown.join(tr("\", \"")) + QLatin1Char('"')));
}

// One flag per built-in box, in tree order; Gather treats a box as changed only when it differs
// from its flag here.
void CUserFunctionsPage::NoteShown() {
  shownBuiltins_.clear();
  for (int i = 0; i < builtinRoot_->childCount(); ++i) shownBuiltins_.push_back(builtinRoot_->child(i)->checkState(0) == Qt::Checked);
}

void CUserFunctionsPage::Gather(Environment& env, PageGather& /*take*/) const {
  // Each user function is selected as its tree item (in the same order) is checked.
  env.userFunctions = functions_;
  // Bounded by both counts, so records without a tree item keep their own selected flag.
  for (int i = 0; i < userRoot_->childCount() && i < static_cast<int>(env.userFunctions.size()); ++i) {
    env.userFunctions[static_cast<size_t>(i)].selected = userRoot_->child(i)->checkState(0) == Qt::Checked;
  }

  // Only the built-ins' boxes the user changed change the selection: a cleared box
  // takes its name out, a newly checked one joins at the end (in tree order); every
  // other slot stays as the file has it, names twice or names Kelvor does not offer
  // included. The order decides which built-in a random draw picks.
  const int previousCount = std::clamp<int32_t>(env.selectedBuiltinCount, 0, kSelectedBuiltinSlots);
  // Example: slots [A, B, C]; the user clears B and checks D. Pass 0 erases B, giving [A, C]; pass
  // 1 appends D, giving [A, C, D], and the count becomes 3.
  std::vector<std::string> selected(env.selectedBuiltins.begin(), env.selectedBuiltins.begin() + previousCount);
  bool selectionChanged = false;
  // Boxes beyond the flags NoteShown took are never compared, so they cannot change the selection.
  const int items = std::min(builtinRoot_->childCount(), static_cast<int>(shownBuiltins_.size()));
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < items; ++i) {
      const QTreeWidgetItem* item = builtinRoot_->child(i);
      const bool now = item->checkState(0) == Qt::Checked;
      if (now == shownBuiltins_[static_cast<size_t>(i)]) continue;
      const std::string name = item->text(0).toStdString();
      // std::erase removes every slot with the name, a second slot of a name listed twice too.
      if (pass == 0 && !now) std::erase(selected, name);
      // A name already in the selection is not added a second time.
      if (pass == 1 && now && std::find(selected.begin(), selected.end(), name) == selected.end()) selected.push_back(name);
      selectionChanged = true;
    }
  }
  // When no box changed, the slots and count stay exactly as env had them; otherwise slots past
  // the new count keep their old strings and only the count excludes them.
  if (selectionChanged) {
    for (size_t k = 0; k < selected.size(); ++k) env.selectedBuiltins[k] = selected[k];
    env.selectedBuiltinCount = static_cast<int32_t>(selected.size());
  }
}

}  // namespace kelvor::ui
