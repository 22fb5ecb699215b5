// "Fitness Calculation": the raw and the standardized fitness formulas under a painted
// explanation, and under them where Execute last found a compile error in one.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include "document/environment.h"
#include "language/compile_failure.h"
#include "ui/pages/page_gather.h"

namespace kelvor::ui {

class CFitnessPage final : public QWidget {
  Q_OBJECT

 public:
  explicit CFitnessPage(QWidget* parent = nullptr);

  // The Environment's fields of this page into its controls.
  void Load(const Environment& env);
  // Notes what the controls show, as the Environment last loaded or saved.
  void NoteShown();
  // The fields the user changed since NoteShown into env, which holds the Environment
  // last loaded or saved; a field that cannot be stored goes to take.
  void Gather(Environment& env, PageGather& take) const;

  static QStringList HelpLines();
  // A compile error in one of the formulas (textName says which): selected in its
  // editor, and where it is in the compile status.
  void ShowCompileError(bool raw, const QString& textName, const CompileFailure& failure);

 private:
  QLineEdit* rawFormulaEdit_;           // "Raw Fitness Formula:"
  QLineEdit* standardizedFormulaEdit_;  // "Standardized Fitness (zero-based):"
  QLabel* compileStatus_;  // where Execute found a compile error; shown only then, until a formula changes

  ShownTexts shown_;
};

}  // namespace kelvor::ui
