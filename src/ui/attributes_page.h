// "Attributes And Terminals": the declared attributes, and which kinds of terminals
// generation and mutation may place.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "ui/row_list_ctrl.h"

namespace kelvor::ui {

class UserDialogs;

class CAttributesPage final : public QWidget {
  Q_OBJECT

 public:
  CAttributesPage(UserDialogs& dialogs, QWidget* parent = nullptr);

  CRowListCtrl* list;        // "Name", "Type", "Prsts", "Select"
  QLineEdit* nameEdit;       // "Attribute Name:"
  QComboBox* typeCombo;      // "Attribute Type:"
  QCheckBox* persistentCheck;
  QCheckBox* availableCheck;
  QPushButton* addButton;    // "Add" or "Update"
  QPushButton* removeButton;

  QCheckBox* argumentsCheck;
  QCheckBox* selectableAttributesCheck;
  QCheckBox* numericConstantsCheck;
  QLineEdit* decimalPlacesEdit;
  QLineEdit* numericLowEdit;
  QLineEdit* numericHighEdit;
  QCheckBox* booleanConstantsCheck;
  QCheckBox* stringsCheck;
  QLineEdit* asciiLowEdit;
  QLineEdit* asciiHighEdit;
  QLineEdit* lengthLowEdit;
  QLineEdit* lengthHighEdit;

  void OnNumericConstants();
  void OnStrings();
  void OnAddAttribute();
  void OnRemoveAttribute();
  void OnListClicked();

 private:
  UserDialogs& dialogs_;
};

}  // namespace kelvor::ui
