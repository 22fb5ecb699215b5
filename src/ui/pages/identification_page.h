// "Environment Identification": the environment's name and description.
#pragma once

#include <QLineEdit>
#include <QWidget>

#include "ui/pages/tab_edit.h"

namespace kelvor::ui {

class CIdentificationPage final : public QWidget {
  Q_OBJECT

 public:
  explicit CIdentificationPage(QWidget* parent = nullptr);

  QLineEdit* nameEdit;               // "Environment Name:"
  CMultiLineEdit* descriptionEdit;   // "Environment Description:"
};

}  // namespace kelvor::ui
