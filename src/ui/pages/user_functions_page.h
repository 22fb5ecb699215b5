// "User Functions": the functions written in the environment language, edited one at
// a time and kept in the page's own records, and the check boxes that select user
// functions and built-ins for evolved programs.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <vector>

#include "document/environment.h"
#include "language/compile_failure.h"
#include "ui/pages/page_gather.h"
#include "ui/pages/row_list_ctrl.h"
#include "ui/pages/tab_edit.h"

namespace kelvor::ui {

class UserDialogs;

class CUserFunctionsPage final : public QWidget {
  Q_OBJECT

 public:
  CUserFunctionsPage(UserDialogs& dialogs, QWidget* parent = nullptr);

  // The Environment's fields of this page into its controls.
  void Load(const Environment& env);
  // Notes what the controls show, as the Environment last loaded or saved.
  void NoteShown();
  // The fields the user changed since NoteShown into env, which holds the Environment
  // last loaded or saved; a field that cannot be stored goes to take.
  void Gather(Environment& env, PageGather& take) const;

  // The page's working copy of the user functions.
  const std::vector<UserFunction>& Functions() const { return functions_; }

  // Appends the tree item of a user function under "User Functions".
  QTreeWidgetItem* AddFunctionItem(const QString& name, bool checked);
  QString Signature() const;
  void RefreshSignature();

  // The question to ask before a command that would drop what the editors hold
  // ("Store the changes to Square?"): empty when they show the function as it was
  // last loaded into them or stored. Store is OnStore.
  QString UnstoredQuestion() const;
  // The editors again as they were last loaded or stored.
  void DiscardEdits();

  void OnStore();
  void OnRemove();
  void OnCreateNew();
  void OnTreeDoubleClicked();
  void OnParameterAdd();
  void OnParameterRemove();
  void OnParameterListClicked();
  void OnValidateCode();

  // A compile error in the body of functions[index]: loads that function into the
  // editors unless they show it already, selects the error in the code and says where
  // it is in the compile status.
  void ShowCompileError(int index, const CompileFailure& failure);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidget* tree_;          // "Functions Created and/or Selected"
  QLabel* signatureLabel_;     // the signature of the function in the editors
  CTabEdit* codeEdit_;
  QPushButton* createNewButton_;
  QPushButton* removeButton_;
  QPushButton* storeButton_;
  QPushButton* validateButton_;  // "Validate Code"
  QLabel* compileStatus_;
  QLineEdit* nameEdit_;          // "Function Name:"
  QComboBox* returnTypeCombo_;   // "Return Type:"
  CRowListCtrl* parameterList_;  // "Parameter Name", "Type"
  QLineEdit* parameterNameEdit_;
  QComboBox* parameterTypeCombo_;
  QPushButton* parameterAddButton_;     // "Add" or "Update"
  QPushButton* parameterRemoveButton_;
  QTreeWidgetItem* userRoot_;     // "User Functions"
  QTreeWidgetItem* builtinRoot_;  // "Built-In Functions"
  // The page's working copy of the user functions (bytes, as in the file).
  std::vector<UserFunction> functions_;
  bool parameterEditing_ = false;

  std::vector<bool> shownBuiltins_;  // the built-ins' boxes, checked or not
  // What the editors hold: name, return type, code, parameter rows.
  struct EditorState {
    QString name;
    QString returnType;
    QString code;            // the editor's raw text
    std::string codeBytes;   // what it was loaded from, to load it again
    std::vector<QStringList> parameters;
    bool SameAs(const EditorState& other) const {
      return name == other.name && returnType == other.returnType && code == other.code &&
             parameters == other.parameters;
    }
  };
  EditorState Editors() const;
  // Notes the editors as they are now as what Store last kept or a load showed.
  void EditorsSettled(std::string codeBytes);
  void LoadFunctionIntoEditors(const UserFunction& function);
  // Selects the error in the code and says where it is.
  void PlaceCompileError(const CompileFailure& failure);
  EditorState settled_;
  UserDialogs& dialogs_;
};

}  // namespace kelvor::ui
