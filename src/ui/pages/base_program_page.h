// "Base Program": the base program's editor beside a painted explanation of RPB(),
// and under the editor where Execute last found a compile error in it.
#pragma once

#include <QLabel>
#include <QWidget>

#include "document/environment.h"
#include "language/compile_failure.h"
#include "ui/pages/page_gather.h"

#include "ui/pages/tab_edit.h"

namespace kelvor::ui {

class CBaseProgramPage final : public QWidget {
  Q_OBJECT

 public:
  explicit CBaseProgramPage(QWidget* parent = nullptr);

  // The Environment's fields of this page into its controls.
  void Load(const Environment& env);
  // Notes what the controls show, as the Environment last loaded or saved.
  void NoteShown();
  // The fields the user changed since NoteShown into env, which holds the Environment
  // last loaded or saved; a field that cannot be stored goes to take.
  void Gather(Environment& env, PageGather& take) const;

  static QString HelpText();
  // A compile error in the base program: selected in the editor, and where it is in
  // the compile status.
  void ShowCompileError(const CompileFailure& failure);

 private:
  CTabEdit* programEdit_;
  QLabel* compileStatus_;  // where Execute found a compile error; shown only then, until the text changes
  QWidget* helpPanel_;
};

}  // namespace kelvor::ui
