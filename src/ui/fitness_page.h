// "Fitness Calculation": the raw and the standardized fitness formulas under a painted
// explanation.
#pragma once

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

  static QStringList HelpLines();
};

}  // namespace kelvor::ui
