// "Attributes And Terminals": the declared attributes, and which kinds of terminals
// generation and mutation may place.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "document/environment.h"
#include "ui/pages/page_gather.h"

#include "ui/pages/row_list_ctrl.h"

namespace kelvor::ui {

class UserDialogs;

class CAttributesPage final : public QWidget {
  Q_OBJECT

 public:
  CAttributesPage(UserDialogs& dialogs, QWidget* parent = nullptr);

  // The Environment's fields of this page into its controls.
  void Load(const Environment& env);
  // Notes what the controls show, as the Environment last loaded or saved.
  void NoteShown();
  // The fields the user changed since NoteShown into env, which holds the Environment
  // last loaded or saved; a field that cannot be stored goes to take.
  void Gather(Environment& env, PageGather& take) const;

  // The question to ask before a command that would drop what the attribute's edit
  // fields hold (a new attribute, or changes to the one of that name); empty when
  // the list holds it already or the name is blank. Store is OnAddAttribute.
  QString UnstoredQuestion() const;
  // The edit fields again as the list holds their attribute (cleared for a new one).
  void DiscardEdits();

  void OnNumericConstants();
  void OnStrings();
  void OnAddAttribute();
  void OnRemoveAttribute();
  void OnListClicked();

 private:
  CRowListCtrl* list_;        // "Name", "Type", "Prsts", "Select"
  QLineEdit* nameEdit_;       // "Attribute Name:"
  QComboBox* typeCombo_;      // "Attribute Type:"
  QCheckBox* persistentCheck_;
  QCheckBox* availableCheck_;
  QPushButton* addButton_;    // "Add" or "Update"
  QPushButton* removeButton_;
  QCheckBox* argumentsCheck_;
  QCheckBox* selectableAttributesCheck_;
  QCheckBox* numericConstantsCheck_;
  QLineEdit* decimalPlacesEdit_;
  QLineEdit* numericLowEdit_;
  QLineEdit* numericHighEdit_;
  QCheckBox* booleanConstantsCheck_;
  QCheckBox* stringsCheck_;
  QLineEdit* asciiLowEdit_;
  QLineEdit* asciiHighEdit_;
  QLineEdit* lengthLowEdit_;
  QLineEdit* lengthHighEdit_;

  ShownTexts shown_;
  int RowNamed(const QString& name) const;
  UserDialogs& dialogs_;
};

}  // namespace kelvor::ui
