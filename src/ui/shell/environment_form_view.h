// The one view of an environment window: the tab control with the seven pages, which
// are the working copy of the document's Environment while the user edits, the
// statistics area below it, and the honor-roll buttons over that area. The
// Environment is brought up to date only by GatherEnvironment (on Save, Save As and
// Execute), which takes from the pages only the fields the user changed since the
// Environment was loaded or saved.
//
// Execute runs the simulation inside the command, on the user-interface thread, with
// the statistics area as its display; the run dispatches events as it goes, so the
// application stays usable, and nothing may destroy what the run uses meanwhile: one
// run at a time in the application, no save of the running document, and a window or
// the application closes only after the run has returned (see the frames).
#pragma once

#include <QAction>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "document/environment.h"
#include "document/environment_doc.h"
#include "ui/pages/environment_tab_ctrl.h"
#include "ui/run/honor_roll_button.h"
#include "ui/run/statistics_area.h"

namespace kelvor {
class MersenneRandom;
class Simulation;
}  // namespace kelvor

namespace kelvor::ui {

class CIndividualViewDialog;
class CRunMessagePump;
class CRunStatisticsDisplay;
class DialogMessageSink;
class UserDialogs;

class CEnvironmentFormView final : public QWidget {
  Q_OBJECT

 public:
  CEnvironmentFormView(CEnvironmentDoc& document, UserDialogs& dialogs, QWidget* parent = nullptr);
  ~CEnvironmentFormView() override;

  CEnvironmentDoc& Document() { return document_; }
  CEnvironmentTabCtrl* TabCtrl() { return tabCtrl_; }
  CStatisticsArea* StatisticsArea() { return statistics_; }
  CHonorRollButton* HonorRollButton(int k) { return honorRoll_[static_cast<size_t>(k - 1)]; }  // k = 1 .. 5
  QPushButton* PreviousButton() { return previous_; }
  QPushButton* NextButton() { return next_; }

  // The first display: the honor-roll buttons hidden, page 0 shown, and the document
  // shown in the pages when it came from a file.
  void OnInitialUpdate();

  // Document -> pages.
  void LoadEnvironmentIntoPages();
  // Pages -> document. Refuses (with a message that names the field by its label,
  // showing that field, and leaving the Environment as it was) when a text holds a
  // character that the file cannot store or a number field holds no number it can
  // keep; true otherwise.
  bool GatherEnvironment();
  // The pages as an Environment, without touching the document: the Environment last
  // loaded or saved with the fields the user changed since. Nothing, with what is
  // wrong in problem and the control that holds it in control, when a field cannot be
  // stored.
  std::optional<Environment> GatheredEnvironment(QString* problem = nullptr, QWidget** control = nullptr) const;

  // Whether the pages differ from what was last loaded or saved.
  bool IsModified() const;
  // Before a command that goes on with the Environment (Save, Execute, closing): asks
  // about each page's edit fields that hold what was not stored (a user function, a
  // fitness case, an attribute) whether to store it; Store stores, Discard puts the
  // fields back. False when the user cancels (or a store was refused).
  bool ResolveUnstoredEdits();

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
  bool SaveEnvironment();
  bool SaveEnvironmentAs();

  // The name the save dialog proposes for a document without a file.
  void SetProposedFileName(const QString& name) { proposedFileName_ = name; }

  // ---- Running -------------------------------------------------------------------
  // The view whose simulation is running, if any.
  static CEnvironmentFormView* RunningView() { return running_; }
  bool IsRunning() const { return running_ == this; }
  // Gathers the pages, discards the previous simulation, prepares the document (a
  // failure shows its message and ends the command) and runs a new simulation with the
  // statistics area as its display. Refused while any run is in progress. True when
  // the run completed; its honor roll is then offered by the honor-roll buttons.
  bool Execute();
  // A text of the Environment that did not compile: shows the page of the editor that
  // holds it (for a user function, with that function in the editors), selects the
  // error there and says in the page's status text where it is.
  void ShowCompileError(const TextCompileError& error);
  // While this view's run is in progress: asks "Really halt the execution?" and on Yes
  // has the run end at its next stop test. True when the run is to stop.
  bool Stop();
  // The simulation of the last completed run, or the running one; null otherwise.
  Simulation* HeldSimulation() const { return simulation_.get(); }
  // The final status of the last run ("SIMULATION COMPLETE: …", "**SIMULATION CANCELED**").
  const QString& LastRunStatus() const { return lastRunStatus_; }
  // What to type to replay the last run with kelvor-cli (empty before the first run).
  const QString& ReplayCommand() const { return replayCommand_; }
  // Whether the environment file holds what the last run used, so that the replay
  // command gives that run.
  bool ReplayMatchesFile() const;
  // "Copy Replay Command": when the file does not hold what the run used but the pages
  // still do, offers to save first; then copies the command.
  void CopyReplayCommand();

  // ---- Honor roll ----------------------------------------------------------------
  int FirstHonorRollIndex() const { return firstHonorRollIndex_; }
  // Labels and shows the buttons for the honor-roll positions from FirstHonorRollIndex.
  void RefreshHonorRollButtons();
  // "<<" and ">>": the previous and the next five positions.
  void ShowPreviousHonorRollPage();
  void ShowNextHonorRollPage();
  // HRk (k = 1 .. 5): opens a viewer of that entry; null when there is none.
  CIndividualViewDialog* OpenHonorRollIndividual(int k);

  // ---- For tests, benchmarks and the screenshots --------------------------------
  // Ends runs after this many generations, as kelvor-cli's --max-generations (0: no limit).
  void SetGenerationLimit(int generations) { generationLimit_ = generations; }
  // How often a run dispatches events (0: at every pump point), and what it calls then.
  void SetPumpInterval(int milliseconds) { pumpIntervalMs_ = milliseconds; }
  void SetRunObserver(std::function<void()> observer) { runObserver_ = std::move(observer); }
  // The longest time between two dispatches of events during the last run, and how
  // long its Run took (the simulation with its painting, without the preparation).
  qint64 LongestPumpGapMs() const { return longestPumpGapMs_; }
  double LastRunSeconds() const { return lastRunSeconds_; }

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
  void UpdateReplayCommand();
  void HideHonorRollButtons();
  // The honor-roll entries that hold an Individual: the first ones, best first.
  int FilledHonorRollEntries() const;

  CEnvironmentDoc& document_;
  UserDialogs& dialogs_;
  CEnvironmentTabCtrl* tabCtrl_;
  CStatisticsArea* statistics_;
  std::array<CHonorRollButton*, 5> honorRoll_{};
  QPushButton* previous_;
  QPushButton* next_;
  int firstHonorRollIndex_ = 1;
  Environment savedPages_;  // the Environment last loaded or saved: the pages gather onto it
  // What the controls showed then (see NotePagesShown).
  struct Shown {
    QHash<const QLineEdit*, QString> texts;
    std::array<QString, kMaxArguments + 1> typeBoxes;  // the targets' type boxes
    int argumentCount = 1;
    std::vector<bool> builtins;  // the built-ins' boxes, checked or not
    int generation = 1;          // the strategy buttons checked, as codes
    int selection = 0;
  };
  Shown shown_;
  QString proposedFileName_;

  static CEnvironmentFormView* running_;
  // What the simulation reports to and through; declared first, so that they go after it.
  std::unique_ptr<DialogMessageSink> runMessages_;
  std::unique_ptr<CRunStatisticsDisplay> runDisplay_;
  std::unique_ptr<CRunMessagePump> runPump_;
  std::unique_ptr<Simulation> simulation_;
  QString lastRunStatus_;
  QString replayCommand_;
  QAction* copyReplay_;
  Environment runEnvironment_;  // the pages as the last run took them
  uint32_t runSeed_ = 0;
  uint64_t runDraws_ = 0;
  int generationLimit_ = 0;
  int pumpIntervalMs_;
  std::function<void()> runObserver_;
  qint64 longestPumpGapMs_ = 0;
  double lastRunSeconds_ = 0;
};

}  // namespace kelvor::ui
