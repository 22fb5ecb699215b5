// The one view of an environment window: the tab control with the seven pages, which
// are the working copy of the document's Environment while the user edits, and below
// it the run panel (the statistics area with the honor-roll buttons over it). The
// Environment is brought up to date only by GatherEnvironment (on Save, Save As and
// Execute), which takes from the pages only the fields the user changed since the
// Environment was loaded or saved. Running is the run panel's; the view passes its
// commands on.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "document/environment.h"
#include "document/environment_doc.h"
#include "ui/pages/environment_tab_ctrl.h"
#include "ui/run/run_panel.h"

namespace kelvor::ui {

class UserDialogs;

class CEnvironmentFormView final : public QWidget, public RunForm {
  Q_OBJECT

 public:
  CEnvironmentFormView(CEnvironmentDoc& document, UserDialogs& dialogs, QWidget* parent = nullptr);
  ~CEnvironmentFormView() override;

  CEnvironmentDoc& Document() { return document_; }
  CEnvironmentTabCtrl* TabCtrl() { return tabCtrl_; }
  CStatisticsArea* StatisticsArea() { return run_->StatisticsArea(); }

  // The first display: the honor-roll buttons hidden, page 0 shown, and the document
  // shown in the pages when it came from a file.
  void OnInitialUpdate();

  // Document -> pages.
  void LoadEnvironmentIntoPages();
  // Pages -> document. Refuses (with a message that names the field by its label,
  // showing that field, and leaving the Environment as it was) when a text holds a
  // character that the file cannot store or a number field holds no number it can
  // keep; true otherwise.
  bool GatherEnvironment() override;
  // The pages as an Environment, without touching the document: the Environment last
  // loaded or saved with the fields the user changed since. Nothing, with what is
  // wrong in problem and the control that holds it in control, when a field cannot be
  // stored.
  std::optional<Environment> GatheredEnvironment(QString* problem = nullptr, QWidget** control = nullptr) const override;

  // Whether the pages differ from what was last loaded or saved.
  bool IsModified() const;
  // Before a command that goes on with the Environment (Save, Execute, closing): asks
  // about each page's edit fields that hold what was not stored (a user function, a
  // fitness case, an attribute) whether to store it; Store stores, Discard puts the
  // fields back. False when the user cancels (or a store was refused).
  bool ResolveUnstoredEdits() override;

  // The Targets page's "Import CSV…": the cases of a chosen CSV file take the place of
  // the list's rows, after a confirmation when there are rows. A file that cannot give
  // fitness cases, or has another number of arguments while there are rows, is
  // refused with a message. True when the rows were replaced.
  bool ImportCasesCsv();
  bool ImportCasesCsvFile(const QString& path);
  // "Export CSV…": the page's cases to a chosen CSV file. True when it was written.
  bool ExportCasesCsv();
  bool ExportCasesCsvFile(const QString& path);

  // "&Save Environment" and "Save Environment &As": gather, then write. True when the
  // file was written.
  bool SaveEnvironment() override;
  bool SaveEnvironmentAs();

  // The name the save dialog proposes for a document without a file.
  void SetProposedFileName(const QString& name) { proposedFileName_ = name; }

  // ---- Running -------------------------------------------------------------------
  // The view whose simulation is running, if any.
  static CEnvironmentFormView* RunningView();
  bool IsRunning() const { return run_->IsRunning(); }
  // Gathers the pages, discards the previous simulation, prepares the document (a
  // failure shows its message and ends the command) and runs a new simulation with the
  // statistics area as its display. Refused while any run is in progress. True when
  // the run completed; its honor roll is then offered by the honor-roll buttons.
  bool Execute() { return run_->Execute(); }
  // Execute as `kelvor-cli run FILE --seed seed` runs it (a batch's run again).
  bool ExecuteSeed(uint32_t seed, int maxGenerations) { return run_->ExecuteSeed(seed, maxGenerations); }
  // A text of the Environment that did not compile: shows the page of the editor that
  // holds it (for a user function, with that function in the editors), selects the
  // error there and says in the page's status text where it is.
  void ShowCompileError(const TextCompileError& error) override;
  // While this view's run is in progress: asks "Really halt the execution?" and on Yes
  // has the run end at its next stop test. True when the run is to stop.
  bool Stop() { return run_->Stop(); }
  // The simulation of the last completed run, or the running one; null otherwise.
  Simulation* HeldSimulation() const { return run_->HeldSimulation(); }
  // The final status of the last run ("SIMULATION COMPLETE: …", "**SIMULATION CANCELED**").
  const QString& LastRunStatus() const { return run_->LastRunStatus(); }
  // What to type to replay the last run with kelvor-cli (empty before the first run).
  const QString& ReplayCommand() const { return run_->ReplayCommand(); }
  // Whether the environment file holds what the last run used, so that the replay
  // command gives that run.
  bool ReplayMatchesFile() const { return run_->ReplayMatchesFile(); }
  // "Copy Replay Command": when the file does not hold what the run used but the pages
  // still do, offers to save first; then copies the command.
  void CopyReplayCommand() { run_->CopyReplayCommand(); }

  // ---- Honor roll ----------------------------------------------------------------
  int FirstHonorRollIndex() const { return run_->FirstHonorRollIndex(); }
  // Labels and shows the buttons for the honor-roll positions from FirstHonorRollIndex.
  void RefreshHonorRollButtons() { run_->RefreshHonorRollButtons(); }
  // "<<" and ">>": the previous and the next five positions.
  void ShowPreviousHonorRollPage() { run_->ShowPreviousHonorRollPage(); }
  void ShowNextHonorRollPage() { run_->ShowNextHonorRollPage(); }
  // HRk (k = 1 .. 5): opens a viewer of that entry; null when there is none.
  CIndividualViewDialog* OpenHonorRollIndividual(int k) { return run_->OpenHonorRollIndividual(k); }

  // The pacing of this view's runs from the next Execute on (see RunPacing).
  void SetRunPacing(RunPacing pacing) { run_->SetPacing(std::move(pacing)); }

 signals:
  // A save wrote the file at path.
  void Saved(const QString& path);
  // A run began, a run ended (completed or stopped).
  void RunStarted();
  void RunFinished();
  // A text for the status bar (settings that a run accepts but a user should know).
  void StatusMessage(const QString& text);

 private:
  bool WriteDocument();
  // Notes what every control of the pages shows, as the Environment last loaded or
  // saved.
  void NotePagesShown();
  // Shows the page of control and gives it the focus.
  void ShowControl(QWidget* control);
  const Environment& SavedEnvironment() const override { return savedPages_; }

  CEnvironmentDoc& document_;
  UserDialogs& dialogs_;
  CEnvironmentTabCtrl* tabCtrl_;
  CRunPanel* run_;
  Environment savedPages_;  // the Environment last loaded or saved: the pages gather onto it
  QString proposedFileName_;
};

}  // namespace kelvor::ui
