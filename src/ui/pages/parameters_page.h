// "Environmental Parameters": the evolutionary parameters, the generation strategy
// with its depth limits and the selection strategy with tournament size or the
// overselection split.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>

#include "document/environment.h"
#include "ui/pages/page_gather.h"

namespace kelvor::ui {

class UserDialogs;

class CParametersPage final : public QWidget {
  Q_OBJECT

 public:
  CParametersPage(UserDialogs& dialogs, QWidget* parent = nullptr);

  // The Environment's fields of this page into its controls.
  void Load(const Environment& env);
  // Notes what the controls show, as the Environment last loaded or saved.
  void NoteShown();
  // The fields the user changed since NoteShown into env, which holds the Environment
  // last loaded or saved; a field that cannot be stored goes to take.
  void Gather(Environment& env, PageGather& take) const;

  // The radio buttons' handlers (also what a click does).
  void OnGrow();
  void OnFull();
  void OnHalfAndHalf();
  void OnFitness();
  void OnTournament();
  void OnOverselection();
  // The slider came to rest (released after a drag, clicked, or moved by a key).
  void OnSliderReleased();
  // The checks made when a depth edit loses the keyboard focus.
  void CheckMaximumDepth();
  void CheckMinimumDepth();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* mutationRateEdit_;   // "Mutation Rate during Cross-breeding (%)"
  QLineEdit* unproductiveEdit_;   // "Maximum Number of Unproductive Generations"
  QLineEdit* shrinkageEdit_;      // "Additional "Shrinkage" Generations"
  QLineEdit* populationEdit_;     // "Initial Population"
  QLineEdit* honorRollEdit_;      // "Honor Roll Size"
  QLineEdit* timeLimitEdit_;      // "Absolute Time Limit (Max # of Evaluations)"
  QLineEdit* thresholdEdit_;      // "Numeric Fitness Threshold:"
  QRadioButton* growRadio_;
  QRadioButton* fullRadio_;
  QRadioButton* halfRadio_;
  QLabel* minDepthLabel_;
  QLineEdit* minDepthEdit_;
  QLabel* maxDepthLabel_;
  QLineEdit* maxDepthEdit_;
  QRadioButton* fitnessRadio_;
  QRadioButton* tournamentRadio_;
  QRadioButton* overselectionRadio_;
  QLineEdit* selectionCaption_;   // a read-only text that names what the controls below hold
  QLineEdit* tournamentSizeEdit_;
  QSlider* overselectionSlider_;  // tenths of a percent, 0 .. 1000
  // Whether the user chose a strategy since the page was loaded (a click, even on the
  // button already checked): until then a file's strategy code stays as it is.
  bool generationChosen_ = false;
  bool selectionChosen_ = false;
  // Whether the user moved the overselection slider since then.
  bool overselectionMoved_ = false;
  // The overselection split as the caption shows it (display values only).
  double groupIPercent_ = 20.0;
  double groupIIPercent_ = 80.0;

  // The strategies whose buttons are checked.
  GenerationStrategy GenerationShown() const;
  SelectionStrategy SelectionShown() const;
  ShownTexts shown_;
  GenerationStrategy shownGeneration_ = GenerationStrategy::Grow;
  SelectionStrategy shownSelection_ = SelectionStrategy::Fitness;
  void EnableMinimumDepth(bool enable);
  void ShowDepthMessage(const char* text);

  UserDialogs& dialogs_;
  bool checkingDepth_ = false;  // focus moves that a check causes start no check
};

}  // namespace kelvor::ui
