// The environment window's tab control: it owns the seven pages, in tab order, and
// shows the one whose tab is selected, by mouse or keyboard alike.
#pragma once

#include <QTabWidget>

#include "ui/pages/attributes_page.h"
#include "ui/pages/base_program_page.h"
#include "ui/pages/fitness_page.h"
#include "ui/pages/identification_page.h"
#include "ui/pages/parameters_page.h"
#include "ui/pages/targets_page.h"
#include "ui/pages/user_functions_page.h"

namespace kelvor::ui {

class UserDialogs;

class CEnvironmentTabCtrl final : public QTabWidget {
  Q_OBJECT

 public:
  static constexpr int kPageCount = 7;

  CEnvironmentTabCtrl(UserDialogs& dialogs, QWidget* parent = nullptr);

  // The index of the page shown, 0 .. 6.
  int Current() const { return currentIndex(); }
  void SetCurrent(int index) { setCurrentIndex(index); }

  CIdentificationPage* identification;
  CParametersPage* parameters;
  CTargetsPage* targets;
  CAttributesPage* attributes;
  CUserFunctionsPage* userFunctions;
  CBaseProgramPage* baseProgram;
  CFitnessPage* fitness;

  // The Environment into the pages; what a page cannot show as the file holds it is
  // marked on its control.
  void Load(const Environment& env);
  // Notes what every control of the pages shows, as the Environment last loaded or
  // saved.
  void NoteShown();
  // The pages' changed fields onto env, the Environment last loaded or saved.
  void Gather(Environment& env, PageGather& take) const;

 private:
  void OnPageChanged(int index);
  bool clicked_ = false;  // the change comes from a click on a tab
};

}  // namespace kelvor::ui
