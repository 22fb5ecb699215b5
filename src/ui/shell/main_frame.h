// The main window: menus, toolbar and status bar around an area of environment
// windows, the intro picture until the first environment appears, and the list of
// recently opened files. Every command is a named QAction ("action" + its name).
#pragma once

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QToolBar>
#include <array>
#include <cstdint>
#include <memory>

#include "document/environment.h"

namespace kelvor {
class CEnvironmentDoc;
}

namespace kelvor::ui {

class CBatchWindow;
class CEnvironmentFrame;
class CHelpWindow;
class CRunChartsView;
class CIntroDialog;
class UserDialogs;

class CMainFrame final : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kRecentFileCount = 5;

  // settings holds the recent-file list; the application passes the user's settings
  // under "Kelvor", tests a file of their own.
  CMainFrame(UserDialogs& dialogs, std::unique_ptr<QSettings> settings, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // ---- Commands ------------------------------------------------------------------
  CEnvironmentFrame* NewEnvironment();
  // Asks for a file and opens it in a new window.
  void OpenEnvironment();
  // Opens path in a new window; with activateIfOpen a window that shows the file
  // already is activated instead. Shows why and returns null when the file cannot be
  // read.
  CEnvironmentFrame* OpenEnvironmentFile(const QString& path, bool activateIfOpen = false);
  // "Open Example": a copy of the example at path as a new environment without a file,
  // titled with the example's name, so that Save asks where to write it.
  CEnvironmentFrame* OpenExample(const QString& path);
  void SaveEnvironment();
  void SaveEnvironmentAs();
  void CloseEnvironment();
  // Execute in the active environment window; Stop of the running simulation.
  void Execute();
  void Stop();
  // Simulation -> "Batch Experiment...": asks for the seeds and the rest, then shows
  // the batch of the active environment window's environment in a window of its own,
  // started. Null when refused or cancelled.
  CBatchWindow* BatchExperiment();
  // The manual at topic ("pages.md#targets"); the contents when topic is empty. F1
  // opens it at the page of the active environment window.
  CHelpWindow* ShowHelp(const QString& topic = QString());

  // ---- State ---------------------------------------------------------------------
  CEnvironmentFrame* ActiveFrame() const;
  QList<CEnvironmentFrame*> Frames() const;
  QMdiArea* MdiArea() const { return mdiArea_; }
  CIntroDialog* Intro() const { return intro_; }
  QToolBar* ToolBar() const { return toolBar_; }
  // Simulation -> Run Charts: the dock of the current environment window's run charts.
  QDockWidget* RunChartsDock() const { return runChartsDock_; }
  CRunChartsView* RunCharts() const { return runCharts_; }
  QStringList RecentFiles() const;
  // Where Open Example looks; found at start, and given by --screenshots.
  const QString& ExamplesFolder() const { return examplesFolder_; }
  void SetExamplesFolder(const QString& folder) { examplesFolder_ = folder; }
  // The menus of the menu bar now: those without a window, or those of an environment
  // window.
  QList<QMenu*> CurrentMenus() const;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QAction* NewAction(const QString& objectName, const QString& text, const QString& prompt,
                     const QString& toolTip = QString());
  // The commands whose state nothing changes after they are made: they live in the
  // menus and the toolbar that CreateActions' callers fill.
  struct Actions {
    QAction* newAction;
    QAction* openAction;
    QAction* printSetupAction;
    QAction* exitAction;
    QAction* viewToolbarAction;
    QAction* viewStatusBarAction;
    QAction* helpTopicsAction;
    QAction* helpAction;
    QAction* aboutAction;
    QAction* revertAction;
    QAction* openExecutionAction;
    QAction* printEnvironmentAction;
    QAction* cutAction;
    QAction* copyAction;
    QAction* pasteAction;
    QAction* undoAction;
    QAction* printAction;
    QAction* contextHelpAction;
    QAction* nextPaneAction;
    QAction* previousPaneAction;
    QAction* nextWindowAction;
    QAction* previousWindowAction;
  };
  Actions CreateActions();
  void CreateMenus(const Actions& actions);
  void CreateToolBar(const Actions& actions);
  void CreateStatusBar(const Actions& actions);
  void CreateRunChartsDock();
  void UpdateMenus();
  void ShowModifiedMark();
  void UpdateRecentFileActions();
  void AddRecentFile(const QString& path);
  void RemoveRecentFile(const QString& path);
  void OpenRecentFile();
  void HideIntro();
  void PlaceIntro();
  void FillExampleMenu();
  QString ContextHelpTopic() const;
  CEnvironmentFrame* AddFrame(std::unique_ptr<CEnvironmentDoc> document, const QString& title);
  // A batch's run of seed as a single run: in the window the batch came from while its
  // pages still hold what the batch ran, else in a new window holding that. True when
  // the run was made.
  bool ReplayBatchRun(QPointer<CEnvironmentFrame> origin, const QString& title, uint32_t seed,
                      const Environment& environment, int maxGenerations);

  UserDialogs& dialogs_;
  std::unique_ptr<QSettings> settings_;
  QMdiArea* mdiArea_ = nullptr;
  CIntroDialog* intro_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QDockWidget* runChartsDock_ = nullptr;
  CRunChartsView* runCharts_ = nullptr;
  int newDocumentCount_ = 0;
  bool quitAfterRun_ = false;
  QString examplesFolder_;
  CHelpWindow* helpWindow_ = nullptr;

  // Without an environment window.
  QMenu* fileMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QMenu* exampleMenu_ = nullptr;
  // With one.
  QMenu* environmentFileMenu_ = nullptr;
  QMenu* simulationMenu_ = nullptr;

  // The recent files' entries, which UpdateRecentFileActions shows and hides, and the
  // commands that UpdateMenus enables and disables.
  QAction* recentPlaceholderAction_;
  std::array<QAction*, kRecentFileCount> recentFileActions_{};
  QAction* saveAction_;
  QAction* saveAsAction_;
  QAction* closeAction_;
  QAction* executeAction_;
  QAction* stopAction_;
  QAction* batchAction_;
};

}  // namespace kelvor::ui
