// "Base Program": the base program's editor beside a painted explanation of RPB(),
// and under the editor where Execute last found a compile error in it.
#pragma once

#include <QLabel>
#include <QWidget>

#include "ui/pages/tab_edit.h"

namespace kelvor::ui {

class CBaseProgramPage final : public QWidget {
  Q_OBJECT

 public:
  explicit CBaseProgramPage(QWidget* parent = nullptr);

  CTabEdit* programEdit;
  QLabel* compileStatus;  // where Execute found a compile error; shown only then, until the text changes
  QWidget* helpPanel;

  static QString HelpText();
};

}  // namespace kelvor::ui
