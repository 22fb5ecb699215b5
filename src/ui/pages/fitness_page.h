// "Fitness Calculation": the raw and the standardized fitness formulas under a painted
// explanation, and under them where Execute last found a compile error in one.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace kelvor::ui {

class CFitnessPage final : public QWidget {
  Q_OBJECT

 public:
  explicit CFitnessPage(QWidget* parent = nullptr);

  QLineEdit* rawFormulaEdit;           // "Raw Fitness Formula:"
  QLineEdit* standardizedFormulaEdit;  // "Standardized Fitness (zero-based):"
  QLabel* compileStatus;  // where Execute found a compile error; shown only then, until a formula changes

  static QStringList HelpLines();
};

}  // namespace kelvor::ui
