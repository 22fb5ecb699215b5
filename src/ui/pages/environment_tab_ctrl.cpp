#include "ui/pages/environment_tab_ctrl.h"

#include <QTabBar>

#include "ui/pages/page_widgets.h"

namespace kelvor::ui {

CEnvironmentTabCtrl::CEnvironmentTabCtrl(UserDialogs& dialogs, QWidget* parent) : QTabWidget(parent) {
  setObjectName(QStringLiteral("environmentTabs"));
  identification = new CIdentificationPage;
  parameters = new CParametersPage(dialogs);
  targets = new CTargetsPage;
  attributes = new CAttributesPage(dialogs);
  userFunctions = new CUserFunctionsPage(dialogs);
  baseProgram = new CBaseProgramPage;
  fitness = new CFitnessPage;
  addTab(identification, tr("Environment Identification"));
  addTab(parameters, tr("Environmental Parameters"));
  addTab(targets, tr("Targets"));
  addTab(attributes, tr("Attributes And Terminals"));
  addTab(userFunctions, tr("User Functions"));
  addTab(baseProgram, tr("Base Program"));
  addTab(fitness, tr("Fitness Calculation"));
  setCurrentIndex(0);
  connect(tabBar(), &QTabBar::tabBarClicked, this, [this](int index) { clicked_ = index != currentIndex(); });
  connect(this, &QTabWidget::currentChanged, this, &CEnvironmentTabCtrl::OnPageChanged);
}

void CEnvironmentTabCtrl::OnPageChanged(int index) {
  // A click on a tab hands the keyboard to the new page; a change made with the
  // keyboard on the tab bar leaves the focus there, so that the arrows keep working.
  const bool clicked = clicked_;
  clicked_ = false;
  if (!clicked && tabBar()->hasFocus()) return;
  if (QWidget* page = widget(index)) FocusFirstChild(page);
}

void CEnvironmentTabCtrl::Load(const Environment& env) {
  for (QWidget* control : findChildren<QWidget*>()) UnmarkStoredValue(control);
  identification->Load(env);
  parameters->Load(env);
  targets->Load(env);
  userFunctions->Load(env);
  baseProgram->Load(env);
  fitness->Load(env);
  attributes->Load(env);
}

void CEnvironmentTabCtrl::NoteShown() {
  identification->NoteShown();
  parameters->NoteShown();
  targets->NoteShown();
  userFunctions->NoteShown();
  baseProgram->NoteShown();
  fitness->NoteShown();
  attributes->NoteShown();
}

// In this order the first field that cannot be stored is the one a refusal names.
void CEnvironmentTabCtrl::Gather(Environment& env, PageGather& take) const {
  identification->Gather(env, take);
  parameters->Gather(env, take);
  targets->Gather(env, take);
  userFunctions->Gather(env, take);
  baseProgram->Gather(env, take);
  fitness->Gather(env, take);
  attributes->Gather(env, take);
}

}  // namespace kelvor::ui
