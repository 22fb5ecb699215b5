// The run half of an environment window: the statistics area with the honor-roll
// buttons over it, the simulation that runs with the area as its display, and the
// replay command of the last run. The pages it runs are its form's (RunForm).
//
// Execute runs the simulation inside the command, on the user-interface thread; the
// run dispatches events as it goes, so the application stays usable, and nothing may
// destroy what the run uses meanwhile: one run at a time in the application, no save
// of the running document, and a window or the application closes only after the run
// has returned (see the frames).
#pragma once

#include <QAction>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "document/environment.h"
#include "document/environment_doc.h"
#include "ui/run/honor_roll_button.h"
#include "ui/run/run_message_pump.h"
#include "ui/run/statistics_area.h"

namespace kelvor {
class RunDisplay;
class Simulation;
}  // namespace kelvor
namespace kelvor::experiment {
class SeededRun;
}

namespace kelvor::ui {

class CIndividualViewDialog;
class CRunStatisticsDisplay;
class ListenedDisplay;
class DialogMessageSink;
class UserDialogs;

// Equal as files: NaN fields compare by their bits.
bool SameContent(const Environment& a, const Environment& b);

// What a run takes from the pages of its window.
class RunForm {
 public:
  virtual ~RunForm() = default;
  // See CEnvironmentFormView.
  virtual bool ResolveUnstoredEdits() = 0;
  virtual bool GatherEnvironment() = 0;
  virtual std::optional<Environment> GatheredEnvironment(QString* problem = nullptr,
                                                         QWidget** control = nullptr) const = 0;
  virtual void ShowCompileError(const TextCompileError& error) = 0;
  virtual bool SaveEnvironment() = 0;
  // The Environment last loaded or saved.
  virtual const Environment& SavedEnvironment() const = 0;
};

// How the window's runs are paced. A user's runs keep the defaults; the screenshot
// mode and the benchmark of the window's run choose theirs.
struct RunPacing {
  // Ends runs after this many generations, as kelvor-cli's --max-generations (0: no limit).
  int generationLimit = 0;
  // How often a run dispatches events (0: at every pump point), and what it calls
  // before each dispatch.
  int pumpIntervalMs = CRunMessagePump::kDefaultIntervalMs;
  std::function<void()> beforeDispatch = nullptr;
};

class CRunPanel final : public QWidget {
  Q_OBJECT

 public:
  CRunPanel(CEnvironmentDoc& document, UserDialogs& dialogs, RunForm& form, QWidget* parent = nullptr);
  ~CRunPanel() override;

  CStatisticsArea* StatisticsArea() { return statistics_; }

  // The panel whose simulation is running, if any.
  static CRunPanel* Running() { return running_; }
  bool IsRunning() const { return running_ == this; }
  // See CEnvironmentFormView.
  bool Execute();
  // Execute with a run of its own instead of the session's stream: the run of
  // `kelvor-cli run FILE --seed seed [--max-generations limit]` (a batch's run again).
  bool ExecuteSeed(uint32_t seed, int maxGenerations);
  bool Stop();
  Simulation* HeldSimulation() const;
  const QString& LastRunStatus() const { return lastRunStatus_; }
  const QString& ReplayCommand() const { return replayCommand_; }
  bool ReplayMatchesFile() const;
  void CopyReplayCommand();
  // The form wrote its file: the replay command names it now.
  void FileSaved();

  // ---- Honor roll ----------------------------------------------------------------
  int FirstHonorRollIndex() const { return firstHonorRollIndex_; }
  void HideHonorRollButtons();
  void RefreshHonorRollButtons();
  void ShowPreviousHonorRollPage();
  void ShowNextHonorRollPage();
  CIndividualViewDialog* OpenHonorRollIndividual(int k);

  // The pacing of the runs from the next Execute on.
  void SetPacing(RunPacing pacing) { pacing_ = std::move(pacing); }

  // Also told every report of this panel's runs, after the statistics area (the run
  // charts); null for none. Not while a run goes.
  void SetRunListener(std::unique_ptr<RunDisplay> listener);
  RunDisplay* RunListener() const { return runListener_.get(); }

 signals:
  void RunStarted();
  void RunFinished();
  void StatusMessage(const QString& text);

 private:
  // The form's, under the names the run commands use.
  bool ResolveUnstoredEdits() { return form_.ResolveUnstoredEdits(); }
  bool GatherEnvironment() { return form_.GatherEnvironment(); }
  std::optional<Environment> GatheredEnvironment() const { return form_.GatheredEnvironment(); }
  void ShowCompileError(const TextCompileError& error) { form_.ShowCompileError(error); }
  bool SaveEnvironment() { return form_.SaveEnvironment(); }

  struct FixedSeed {
    uint32_t seed = 0;
    int maxGenerations = 0;
  };
  bool Run(std::optional<FixedSeed> fixed);
  void UpdateReplayCommand();
  CHonorRollButton* HonorRollButton(int k) { return honorRoll_[static_cast<size_t>(k - 1)]; }  // k = 1 .. 5
  // The honor-roll entry (from 0, best first) under button k (1 .. 5).
  int HonorRollEntry(int k) const { return (firstHonorRollIndex_ - 1) + (k - 1); }
  // The honor-roll entries that hold an Individual: the first ones, best first.
  int FilledHonorRollEntries() const;

  CEnvironmentDoc& document_;
  UserDialogs& dialogs_;
  RunForm& form_;
  CStatisticsArea* statistics_;
  std::array<CHonorRollButton*, 5> honorRoll_{};
  QPushButton* previous_;
  QPushButton* next_;
  int firstHonorRollIndex_ = 1;

  static CRunPanel* running_;
  // What the simulation reports to and through; declared first, so that they go after it.
  std::unique_ptr<RunDisplay> runListener_;
  std::unique_ptr<DialogMessageSink> runMessages_;
  std::unique_ptr<CRunStatisticsDisplay> runDisplay_;
  std::unique_ptr<ListenedDisplay> listenedDisplay_;
  std::unique_ptr<CRunMessagePump> runPump_;
  std::unique_ptr<experiment::SeededRun> run_;
  bool stopAsked_ = false;  // Stop was answered Yes: the run's stop test says so
  QString lastRunStatus_;
  QString replayCommand_;
  QAction* copyReplay_;
  Environment runEnvironment_;  // the pages as the last run took them
  uint32_t runSeed_ = 0;
  uint64_t runDraws_ = 0;
  int runGenerationLimit_ = 0;
  RunPacing pacing_;
};

}  // namespace kelvor::ui
