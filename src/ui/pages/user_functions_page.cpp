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
  if (type.startsWith(QLatin1String("Void"))) return QStringLiteral("void ");
  if (type.startsWith(QLatin1String("Num"))) return QStringLiteral("number ");
  if (type.startsWith(QLatin1String("Bool"))) return QStringLiteral("boolean ");
  if (type.startsWith(QLatin1String("Str"))) return QStringLiteral("string ");
  return QString();
}

void ShowRefusal(UserDialogs& dialogs, QWidget* parent, const QString& what) {
  dialogs.ShowMessage(parent, QStringLiteral("%1 holds a character that an environment file cannot store "
                                             "(only Latin-1 characters can be kept). Nothing was stored.")
                                  .arg(what));
}

}  // namespace

CUserFunctionsPage::CUserFunctionsPage(UserDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("userFunctionsPage"));

  tree = new QTreeWidget(this);
  tree->setObjectName(QStringLiteral("functionTree"));
  tree->setHeaderHidden(true);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree->setAllColumnsShowFocus(true);
  tree->setMinimumWidth(190);
  signatureLabel = NewLabel(QString(), this, QStringLiteral("signature"));
  codeEdit = new CTabEdit(this);
  codeEdit->setObjectName(QStringLiteral("functionCode"));
  codeEdit->setFont(PointFont(FontFace::Courier, 9));
  codeEdit->setTabStopDistance(4 * QFontMetricsF(codeEdit->font()).horizontalAdvance(QLatin1Char(' ')));
  createNewButton = NewButton(tr("Create New"), this, QStringLiteral("createNewFunction"));
  removeButton = NewButton(QStringLiteral("Remove"), this, QStringLiteral("removeFunction"));
  storeButton = NewButton(QStringLiteral("Store"), this, QStringLiteral("storeFunction"));
  validateButton = NewButton(tr("Validate Code"), this, QStringLiteral("validateCode"));
  compileStatus = NewLabel(QString(), this, QStringLiteral("compileStatus"));
  compileStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  compileStatus->setMinimumWidth(220);
  nameEdit = NewLineEdit(this, QStringLiteral("functionName"));
  returnTypeCombo = NewTypeCombo(this, QStringLiteral("returnType"),
                                 {QStringLiteral("Number"), QStringLiteral("Boolean"), QStringLiteral("String"),
                                  QStringLiteral("Void")},
                                 true);
  parameterList = new CRowListCtrl(this);
  parameterList->setObjectName(QStringLiteral("parameterList"));
  parameterList->SetHighlightType(1);
  parameterList->SetColumns({{tr("Parameter Name"), 105, Qt::AlignHCenter},
                             {QStringLiteral("Type"), 100, Qt::AlignHCenter}});
  parameterNameEdit = NewLineEdit(this, QStringLiteral("parameterName"));
  parameterTypeCombo = NewTypeCombo(this, QStringLiteral("parameterType"),
                                    {QStringLiteral("Number"), QStringLiteral("Boolean"), QStringLiteral("String"),
                                     QString()},
                                    true);
  parameterAddButton = NewButton(QStringLiteral("Add"), this, QStringLiteral("addParameter"));
  parameterRemoveButton = NewButton(QStringLiteral("Remove"), this, QStringLiteral("removeParameter"));

  // Left: the tree and its buttons.
  auto* left = new QVBoxLayout;
  left->addWidget(NewLabel(tr("Functions Created and/or Selected"), this));
  left->addWidget(tree, 1);
  auto* treeButtons = new QHBoxLayout;
  treeButtons->addWidget(createNewButton);
  treeButtons->addWidget(removeButton);
  treeButtons->addWidget(storeButton);
  left->addLayout(treeButtons);
  // Middle: signature, code, validation.
  auto* middle = new QVBoxLayout;
  middle->addWidget(signatureLabel);
  middle->addWidget(codeEdit, 1);
  auto* validation = new QHBoxLayout;
  validation->addWidget(validateButton);
  validation->addWidget(compileStatus, 1);
  middle->addLayout(validation);
  // Right: name, return type, parameters.
  auto* right = new QGridLayout;
  right->addWidget(NewLabel(tr("Function Name:"), this), 0, 0);
  right->addWidget(NewLabel(tr("Return Type:"), this), 0, 1);
  right->addWidget(nameEdit, 1, 0);
  right->addWidget(returnTypeCombo, 1, 1);
  right->addWidget(NewLabel(tr("Function Parameters (in order):"), this), 2, 0, 1, 2);
  right->addWidget(parameterList, 3, 0, 1, 2);
  right->addWidget(NewLabel(tr("Param. Name:"), this), 4, 0);
  right->addWidget(NewLabel(tr("Param. Type:"), this), 4, 1);
  right->addWidget(parameterNameEdit, 5, 0);
  right->addWidget(parameterTypeCombo, 5, 1);
  auto* parameterButtons = new QHBoxLayout;
  parameterButtons->addStretch(1);
  parameterButtons->addWidget(parameterRemoveButton);
  parameterButtons->addWidget(parameterAddButton);
  right->addLayout(parameterButtons, 6, 0, 1, 2);
  right->setRowStretch(3, 1);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 0);
  layout->addLayout(middle, 1);
  layout->addLayout(right, 0);

  // The starting state: the two roots with the built-ins under the second.
  userRoot = new QTreeWidgetItem(tree, {tr("User Functions")});
  builtinRoot = new QTreeWidgetItem(tree, {tr("Built-In Functions")});
  for (const std::string_view item : kSelectableBuiltinItems) {
    auto* child = new QTreeWidgetItem(builtinRoot, {QString::fromLatin1(item.data(), static_cast<qsizetype>(item.size()))});
    child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
    child->setCheckState(0, Qt::Unchecked);
  }
  userRoot->setExpanded(true);
  builtinRoot->setExpanded(true);
  tree->scrollToTop();
  nameEdit->setText(QStringLiteral("Function1"));
  SetComboText(returnTypeCombo, QStringLiteral("Void"));
  RefreshSignature();
  EditorsSettled(std::string());

  connect(storeButton, &QPushButton::clicked, this, &CUserFunctionsPage::OnStore);
  connect(removeButton, &QPushButton::clicked, this, &CUserFunctionsPage::OnRemove);
  connect(createNewButton, &QPushButton::clicked, this, &CUserFunctionsPage::OnCreateNew);
  connect(tree, &QTreeWidget::itemDoubleClicked, this, &CUserFunctionsPage::OnTreeDoubleClicked);
  connect(parameterAddButton, &QPushButton::clicked, this, &CUserFunctionsPage::OnParameterAdd);
  connect(parameterNameEdit, &QLineEdit::returnPressed, this, &CUserFunctionsPage::OnParameterAdd);
  connect(parameterRemoveButton, &QPushButton::clicked, this, &CUserFunctionsPage::OnParameterRemove);
  connect(parameterList, &CRowListCtrl::RowClicked, this, &CUserFunctionsPage::OnParameterListClicked);
  connect(validateButton, &QPushButton::clicked, this, &CUserFunctionsPage::OnValidateCode);
  connect(nameEdit, &QLineEdit::textChanged, this, &CUserFunctionsPage::RefreshSignature);
  // What Validate Code said was about the text before this change.
  connect(codeEdit, &QPlainTextEdit::textChanged, compileStatus, &QLabel::clear);
  returnTypeCombo->installEventFilter(this);
  returnTypeCombo->lineEdit()->installEventFilter(this);
}

QTreeWidgetItem* CUserFunctionsPage::AddFunctionItem(const QString& name, bool checked) {
  auto* item = new QTreeWidgetItem(userRoot, {name});
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

QString CUserFunctionsPage::Signature() const {
  QString signature = TypeWord(returnTypeCombo->currentText()) + nameEdit->text() + QLatin1Char('(');
  for (int r = 0; r < parameterList->RowCount(); ++r) {
    if (r > 0) signature += tr(", ");
    signature += TypeWord(parameterList->CellText(r, 1)) + QLatin1Char('&') + parameterList->CellText(r, 0);
  }
  return signature + QLatin1Char(')');
}

void CUserFunctionsPage::RefreshSignature() { signatureLabel->setText(Signature()); }

bool CUserFunctionsPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) RefreshSignature();
  return QWidget::eventFilter(watched, event);
}

CUserFunctionsPage::EditorState CUserFunctionsPage::Editors() const {
  EditorState state;
  state.name = nameEdit->text();
  state.returnType = returnTypeCombo->currentText();
  state.code = codeEdit->RawText();
  for (int r = 0; r < parameterList->RowCount(); ++r) state.parameters.push_back(parameterList->RowTexts(r));
  return state;
}

void CUserFunctionsPage::EditorsSettled(std::string codeBytes) {
  settled_ = Editors();
  settled_.codeBytes = std::move(codeBytes);
}

QString CUserFunctionsPage::UnstoredQuestion() const {
  if (Editors().SameAs(settled_)) return QString();
  return tr("Store the changes to %1?").arg(nameEdit->text());
}

void CUserFunctionsPage::DiscardEdits() {
  const EditorState settled = settled_;
  nameEdit->setText(settled.name);
  SetComboText(returnTypeCombo, settled.returnType);
  codeEdit->SetBytes(settled.codeBytes);
  parameterList->DeleteAllRows();
  for (const QStringList& texts : settled.parameters) {
    const int row = parameterList->AppendRow();
    for (int c = 0; c < texts.size(); ++c) parameterList->SetCellText(row, c, texts[c]);
  }
  parameterEditing = false;
  parameterAddButton->setText(QStringLiteral("Add"));
  RefreshSignature();
  EditorsSettled(settled.codeBytes);
}

void CUserFunctionsPage::OnStore() {
  UserFunction record;
  const auto name = ToBytes(nameEdit->text());
  const auto body = codeEdit->Bytes();
  const auto returnType = ToBytes(returnTypeCombo->currentText());
  if (!name || !body || !returnType) {
    ShowRefusal(dialogs_, this, !name ? tr("The function name") : !body ? tr("The code")
                                                                                    : tr("The return type"));
    return;
  }
  record.name = *name;
  record.body = *body;
  record.returnType = *returnType;
  for (int r = 0; r < parameterList->RowCount(); ++r) {
    const auto parameterName = ToBytes(parameterList->CellText(r, 0));
    const auto parameterType = ToBytes(parameterList->CellText(r, 1));
    if (!parameterName || !parameterType) {
      ShowRefusal(dialogs_, this, tr("Parameter %1").arg(r + 1));
      return;
    }
    record.parameters.push_back({*parameterName, *parameterType});
  }

  const auto existing = std::find_if(functions.begin(), functions.end(),
                                     [&](const UserFunction& f) { return f.name == record.name; });
  if (existing != functions.end()) {
    record.selected = existing->selected;
    *existing = std::move(record);
    EditorsSettled(existing->body);
    return;
  }
  if (static_cast<int>(functions.size()) >= kMaxUserFunctions) {
    dialogs_.ShowMessage(this, tr("An environment holds at most %1 user functions.").arg(kMaxUserFunctions));
    return;
  }
  record.selected = true;
  functions.push_back(std::move(record));
  AddFunctionItem(nameEdit->text(), true);
  userRoot->setExpanded(true);
  EditorsSettled(functions.back().body);
}

void CUserFunctionsPage::OnRemove() {
  QTreeWidgetItem* item = tree->currentItem();
  if (item == nullptr || !item->isSelected() || functions.empty() || item->parent() != userRoot) return;
  if (!dialogs_.AskYesNo(this, tr("Really remove ") + item->text(0) + QLatin1Char('?'), true)) return;
  // The tree's items and the records go in the same order, duplicate names too.
  const int index = userRoot->indexOfChild(item);
  if (index >= 0 && index < static_cast<int>(functions.size())) functions.erase(functions.begin() + index);
  delete item;
  OnCreateNew();  // the editors empty, as for a new function
}

void CUserFunctionsPage::OnCreateNew() {
  nameEdit->clear();
  codeEdit->SetBytes(std::string());
  returnTypeCombo->setEditText(QString());
  parameterList->DeleteAllRows();
  parameterEditing = false;
  parameterAddButton->setText(QStringLiteral("Add"));
  RefreshSignature();
  EditorsSettled(std::string());
}

void CUserFunctionsPage::LoadFunctionIntoEditors(const UserFunction& function) {
  codeEdit->SetBytes(function.body);
  SetComboText(returnTypeCombo, FromBytes(function.returnType));
  parameterList->DeleteAllRows();
  for (const Parameter& parameter : function.parameters) {
    const int row = parameterList->AppendRow();
    parameterList->SetCellText(row, 0, FromBytes(parameter.name));
    parameterList->SetCellText(row, 1, FromBytes(parameter.type));
  }
  parameterEditing = false;
  parameterAddButton->setText(QStringLiteral("Add"));
}

void CUserFunctionsPage::OnTreeDoubleClicked() {
  QTreeWidgetItem* item = tree->currentItem();
  if (item == nullptr || functions.empty()) return;
  nameEdit->setText(item->text(0));
  const int index = item->parent() == userRoot ? userRoot->indexOfChild(item) : -1;
  if (index >= 0 && index < static_cast<int>(functions.size())) {
    LoadFunctionIntoEditors(functions[static_cast<size_t>(index)]);
    RefreshSignature();
    EditorsSettled(functions[static_cast<size_t>(index)].body);
    return;
  }
  RefreshSignature();
}

void CUserFunctionsPage::OnParameterAdd() {
  const QString name = parameterNameEdit->text();
  const QString type = parameterTypeCombo->currentText();
  if (name.isEmpty() || type.isEmpty()) return;
  if (parameterEditing) {
    const int row = parameterList->SelectionMark();
    if (row < 0) return;
    parameterList->SetCellText(row, 0, name);
    parameterList->SetCellText(row, 1, type);
  } else {
    if (parameterList->RowCount() >= kMaxParameters) {
      dialogs_.ShowMessage(this, tr("A user function takes at most %1 parameters.").arg(kMaxParameters));
      return;
    }
    const int row = parameterList->AppendRow();
    parameterList->SetCellText(row, 0, name);
    parameterList->SetCellText(row, 1, type);
  }
  RefreshSignature();
}

void CUserFunctionsPage::OnParameterRemove() {
  const int row = parameterList->SelectionMark();
  if (row >= 0) {
    parameterList->DeleteRow(row);
    parameterAddButton->setText(QStringLiteral("Add"));
    parameterEditing = false;
  }
  RefreshSignature();
}

void CUserFunctionsPage::OnParameterListClicked() {
  const int row = parameterList->SelectionMark();
  if (row >= 0) {
    parameterNameEdit->setText(parameterList->CellText(row, 0));
    SetComboText(parameterTypeCombo, parameterList->CellText(row, 1));
    parameterAddButton->setText(QStringLiteral("Update"));
    parameterEditing = true;
  } else {
    parameterNameEdit->clear();
    parameterTypeCombo->setEditText(QString());
    parameterAddButton->setText(QStringLiteral("Add"));
    parameterEditing = false;
  }
}

void CUserFunctionsPage::OnValidateCode() {
  const auto code = codeEdit->Bytes();
  if (!code) {
    dialogs_.ShowMessage(this, QStringLiteral("The code holds a character that an environment file cannot store "
                                              "(only Latin-1 characters can be kept)."));
    compileStatus->setText(tr("Compile had errors."));
    return;
  }
  DialogMessageSink messages(dialogs_, this);
  CompiledProgram program;
  if (program.Compile(*code, messages)) {
    compileStatus->setText(tr("Function compiled with 0 errors."));
  } else if (program.Failure() != nullptr) {
    PlaceCompileError(*program.Failure());
  } else {
    compileStatus->setText(tr("Compile had errors."));
  }
}

void CUserFunctionsPage::PlaceCompileError(const CompileFailure& failure) {
  SelectCompileError(codeEdit, failure);
  // After the selection: nothing the editor did meanwhile clears the status.
  compileStatus->setText(tr("Compile had errors. ") + CompilePlaceText(failure));
}

void CUserFunctionsPage::ShowCompileError(int index, const CompileFailure& failure) {
  if (index < 0 || index >= static_cast<int>(functions.size())) return;
  const UserFunction& function = functions[static_cast<size_t>(index)];
  QTreeWidgetItem* item = userRoot->child(index);
  if (item != nullptr) tree->setCurrentItem(item);
  // The editors may show another function, or this one as it was before a load; what
  // they hold unstored was settled before the compile (Execute asks about it first).
  const bool shown = Editors().SameAs(settled_) && settled_.name == FromBytes(function.name) &&
                     settled_.codeBytes == function.body;
  if (!shown) {
    nameEdit->setText(FromBytes(function.name));
    LoadFunctionIntoEditors(function);
    RefreshSignature();
    EditorsSettled(function.body);
  }
  PlaceCompileError(failure);
}

// The user functions, then the built-ins that are selected.
void CUserFunctionsPage::Load(const Environment& env) {
  functions.assign(env.userFunctions.begin(),
                   env.userFunctions.begin() + std::min<size_t>(env.userFunctions.size(), kMaxUserFunctions));
  qDeleteAll(userRoot->takeChildren());
  for (const UserFunction& function : functions) AddFunctionItem(FromBytes(function.name), function.selected);
  userRoot->setExpanded(true);
  const int selectedCount = std::clamp<int32_t>(env.selectedBuiltinCount, 0, kSelectedBuiltinSlots);
  QStringList unshown;
  for (int k = 0; k < selectedCount; ++k) {
    const QString name = FromBytes(env.selectedBuiltins[static_cast<size_t>(k)]);
    bool found = false;
    for (int i = 0; i < builtinRoot->childCount(); ++i) {
      QTreeWidgetItem* item = builtinRoot->child(i);
      if (item->text(0) != name) continue;
      if (item->checkState(0) == Qt::Checked) unshown << name;  // named twice
      item->setCheckState(0, Qt::Checked);
      found = true;
    }
    if (!found) unshown << name;
  }
  builtinRoot->setToolTip(
      0, unshown.isEmpty() ? QString()
                           : QStringLiteral("The file's selection also holds %1, which no box here shows (a name "
                                            "named twice, or one Kelvor does not offer); it is kept as it is.")
                                 .arg(QLatin1Char('"') + unshown.join(tr("\", \"")) + QLatin1Char('"')));
}

void CUserFunctionsPage::NoteShown() {
  shownBuiltins_.clear();
  for (int i = 0; i < builtinRoot->childCount(); ++i) shownBuiltins_.push_back(builtinRoot->child(i)->checkState(0) == Qt::Checked);
}

void CUserFunctionsPage::Gather(Environment& env, PageGather& /*take*/) const {
  // Each user function is selected as its tree item (in the same order) is checked.
  env.userFunctions = functions;
  for (int i = 0; i < userRoot->childCount() && i < static_cast<int>(env.userFunctions.size()); ++i) {
    env.userFunctions[static_cast<size_t>(i)].selected = userRoot->child(i)->checkState(0) == Qt::Checked;
  }

  // Only the built-ins' boxes the user changed change the selection: a cleared box
  // takes its name out, a newly checked one joins at the end (in tree order); every
  // other slot stays as the file has it, names twice or names Kelvor does not offer
  // included. The order decides which built-in a random draw picks.
  const int previousCount = std::clamp<int32_t>(env.selectedBuiltinCount, 0, kSelectedBuiltinSlots);
  std::vector<std::string> selected(env.selectedBuiltins.begin(), env.selectedBuiltins.begin() + previousCount);
  bool selectionChanged = false;
  const int items = std::min(builtinRoot->childCount(), static_cast<int>(shownBuiltins_.size()));
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < items; ++i) {
      const QTreeWidgetItem* item = builtinRoot->child(i);
      const bool now = item->checkState(0) == Qt::Checked;
      if (now == shownBuiltins_[static_cast<size_t>(i)]) continue;
      const std::string name = item->text(0).toStdString();
      if (pass == 0 && !now) std::erase(selected, name);
      if (pass == 1 && now && std::find(selected.begin(), selected.end(), name) == selected.end()) selected.push_back(name);
      selectionChanged = true;
    }
  }
  if (selectionChanged) {
    for (size_t k = 0; k < selected.size(); ++k) env.selectedBuiltins[k] = selected[k];
    env.selectedBuiltinCount = static_cast<int32_t>(selected.size());
  }
}

}  // namespace kelvor::ui
