// "Base Program": the base program's editor beside a painted explanation of RPB().
#pragma once

#include <QWidget>

#include "ui/tab_edit.h"

namespace kelvor::ui {

class CBaseProgramPage final : public QWidget {
  Q_OBJECT

 public:
  explicit CBaseProgramPage(QWidget* parent = nullptr);

  CTabEdit* programEdit;
  QWidget* helpPanel;

  static QString HelpText();
};

}  // namespace kelvor::ui
