// "Environment Identification": the environment's name and description.
#pragma once

#include <QLineEdit>
#include <QWidget>

#include "document/environment.h"
#include "ui/pages/page_gather.h"

#include "ui/pages/tab_edit.h"

namespace kelvor::ui {

class CIdentificationPage final : public QWidget {
  Q_OBJECT

 public:
  explicit CIdentificationPage(QWidget* parent = nullptr);

  // The Environment's fields of this page into its controls.
  void Load(const Environment& env);
  // Notes what the controls show, as the Environment last loaded or saved.
  void NoteShown();
  // The fields the user changed since NoteShown into env, which holds the Environment
  // last loaded or saved; a field that cannot be stored goes to take.
  void Gather(Environment& env, PageGather& take) const;

 private:
  QLineEdit* nameEdit_;               // "Environment Name:"
  CMultiLineEdit* descriptionEdit_;   // "Environment Description:"

  ShownTexts shown_;
};

}  // namespace kelvor::ui
