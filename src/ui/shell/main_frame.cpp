/*
 * Builds the application's main window: an area of environment windows, a run-charts dock, a
 * toolbar, a status bar and two sets of menus. While an environment window is active, its File and
 * Simulation menus replace File, View and Help. The constructor creates the actions first, because
 * the dock, the menus and the toolbar all share them. UpdateMenus runs on every activation, on the
 * start and end of each run, on each modification and on each window's destruction; it swaps the
 * menus, enables commands and points the charts at the window in front. New, Open, Open Example
 * and batch replays all end in AddFrame, which wires each window's signals to this one.
 */
#include "ui/shell/main_frame.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTimer>
#include <QWhatsThis>

#include "document/environment_doc.h"
#include "ui/charts/run_charts_view.h"
#include "ui/charts/run_series.h"
#include "ui/experiment/batch_dialog.h"
#include "ui/experiment/batch_window.h"
#include "ui/pages/page_labels.h"
#include "ui/common/artwork.h"
#include "ui/run/run_panel.h"
#include "ui/shell/environment_frame.h"
#include "ui/shell/help_window.h"
#include "ui/viewer/individual_view_dialog.h"
#include "ui/shell/intro_dialog.h"
#include "ui/shell/shipped_files.h"
#include "ui/common/user_dialogs.h"

namespace kelvor::ui {

namespace {

// The settings key of the recent-file list; RecentFiles, AddRecentFile and RemoveRecentFile all
// read or write it.
const QString kRecentFilesKey = QStringLiteral("recentFileList");

// Menu texts show "&" as the access key; a file name's own "&" is doubled.
QString MenuEscaped(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// Tells whether two paths name the same file. The canonical path resolves links, "." and "..", but
// it is empty for a file that does not exist, and then the absolute path is used instead.
QString SamePathKey(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

// The order matters. The actions must exist before the menus and the toolbar use them, and the
// dock must exist before CreateMenus puts its toggle action into the Simulation menu. The
// recent-file actions are labelled before the first UpdateMenus fills the menu bar.
CMainFrame::CMainFrame(UserDialogs& dialogs, std::unique_ptr<QSettings> settings, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), settings_(std::move(settings)) {
  setObjectName(QStringLiteral("mainFrame"));
  setWindowTitle(QStringLiteral("Kelvor"));
  setWindowIcon(ApplicationIcon());
  mdiArea_ = new QMdiArea(this);
  mdiArea_->setObjectName(QStringLiteral("mdiArea"));
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdiArea_);
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, &CMainFrame::UpdateMenus);
  // The examples folder is looked up once; FillExampleMenu reads the folder's files again each
  // time the menu opens.
  examplesFolder_ = FindShippedFolder(ShippedFolder::Examples);

  const Actions actions = CreateActions();
  CreateRunChartsDock();
  CreateMenus(actions);
  CreateToolBar(actions);
  CreateStatusBar(actions);
  UpdateRecentFileActions();
  UpdateMenus();

  // The intro is a child of the area of windows. HideIntro hides it rather than deleting it, and
  // PlaceIntro centres it now and on every resize.
  intro_ = new CIntroDialog(mdiArea_);
  PlaceIntro();
  intro_->show();
}

// The area of windows outlives this object's own part: it must not report its last
// window's going to a main frame that is already half destroyed.
CMainFrame::~CMainFrame() { mdiArea_->disconnect(this); }

// The one prompt serves as both the status tip and the What's This text. A tooltip is set only
// when one is given; otherwise Qt derives it from the text.
QAction* CMainFrame::NewAction(const QString& objectName, const QString& text, const QString& prompt,
                               const QString& toolTip) {
  auto* action = new QAction(text, this);
  action->setObjectName(objectName);
  action->setStatusTip(prompt);
  action->setWhatsThis(prompt);
  if (!toolTip.isEmpty()) action->setToolTip(toolTip);
  // Shortcuts work in every window of the application, whichever menu bar is shown.
  addAction(action);
  return action;
}

// Actions whose state changes later are kept as members. The rest are returned in Actions and used
// only while the menus, toolbar and status bar are built.
CMainFrame::Actions CMainFrame::CreateActions() {
  Actions actions;
  // Without an environment window.
  actions.newAction = NewAction(QStringLiteral("actionNewEnvironment"), tr("&New Environment"),
                         tr("Create a new GP Environment"), tr("New"));
  actions.newAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  actions.newAction->setIcon(ToolbarIcon(ToolImage::New));
  connect(actions.newAction, &QAction::triggered, this, [this] { NewEnvironment(); });

  actions.openAction = NewAction(QStringLiteral("actionOpenEnvironment"), tr("&Open Environment"),
                          tr("Open an existing GP Environment"), tr("Open"));
  actions.openAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  actions.openAction->setIcon(ToolbarIcon(ToolImage::Open));
  connect(actions.openAction, &QAction::triggered, this, &CMainFrame::OpenEnvironment);

  actions.printSetupAction = NewAction(QStringLiteral("actionPrintSetup"), tr("P&rint Setup..."),
                                tr("Change the printer and the printing options"));
  actions.printSetupAction->setEnabled(false);  // printing is not part of the workbench

  // This disabled "Recent File" entry shows only while the list is empty; the numbered actions
  // stay hidden until UpdateRecentFileActions gives them a path.
  recentPlaceholderAction_ = NewAction(QStringLiteral("actionRecentFile"), tr("Recent File"),
                                       tr("Open this environment"));
  recentPlaceholderAction_->setEnabled(false);
  // All kRecentFileCount actions are made up front and relabelled later, so the menu keeps its
  // places; each action carries its path in its data for OpenRecentFile.
  for (int i = 0; i < kRecentFileCount; ++i) {
    QAction* action = NewAction(QStringLiteral("actionRecentFile%1").arg(i + 1), QString(),
                                tr("Open this environment"));
    action->setVisible(false);
    connect(action, &QAction::triggered, this, &CMainFrame::OpenRecentFile);
    recentFileActions_[static_cast<size_t>(i)] = action;
  }

  actions.exitAction = NewAction(QStringLiteral("actionExit"), tr("E&xit"),
                          tr("Quit Kelvor; asks about environments with unsaved changes"));
  // Exit closes the main window, so it passes through closeEvent and its questions about runs and
  // unsaved changes.
  connect(actions.exitAction, &QAction::triggered, this, &QWidget::close);

  actions.viewToolbarAction = NewAction(QStringLiteral("actionViewToolbar"), tr("&Toolbar"),
                                 tr("Show or hide the toolbar"));
  actions.viewToolbarAction->setCheckable(true);
  actions.viewToolbarAction->setChecked(true);
  actions.viewStatusBarAction = NewAction(QStringLiteral("actionViewStatusBar"), tr("&Status Bar"),
                                   tr("Show or hide the status bar"));
  actions.viewStatusBarAction->setCheckable(true);
  actions.viewStatusBarAction->setChecked(true);

  actions.helpTopicsAction = NewAction(QStringLiteral("actionHelpTopics"), tr("&Help Topics"),
                                tr("List the help topics"));
  connect(actions.helpTopicsAction, &QAction::triggered, this, [this] { ShowHelp(); });
  // F1 is help on what is in front of the user: the page shown, or the contents.
  actions.helpAction = NewAction(QStringLiteral("actionHelp"), tr("Help"),
                          tr("Display help for current task or command"));
  actions.helpAction->setShortcut(QKeySequence(Qt::Key_F1));
  // Without an environment window ContextHelpTopic is empty, and ShowHelp then opens index.md.
  connect(actions.helpAction, &QAction::triggered, this, [this] { ShowHelp(ContextHelpTopic()); });

  actions.aboutAction = NewAction(QStringLiteral("actionAbout"), tr("&About Kelvor..."),
                           tr("Show the program's name and version"), tr("About"));
  actions.aboutAction->setIcon(ToolbarIcon(ToolImage::About));
  connect(actions.aboutAction, &QAction::triggered, this, [this] { dialogs_.ShowAbout(this); });

  // With an environment window.
  saveAction_ = NewAction(QStringLiteral("actionSaveEnvironment"), tr("&Save Environment"),
                          tr("Save current Environment"), tr("Save"));
  saveAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  saveAction_->setIcon(ToolbarIcon(ToolImage::Save));
  connect(saveAction_, &QAction::triggered, this, &CMainFrame::SaveEnvironment);

  saveAsAction_ = NewAction(QStringLiteral("actionSaveEnvironmentAs"), tr("Save Environment &As"),
                            tr("Save the active GP Environment with a new name"),
                            tr("Save As"));
  connect(saveAsAction_, &QAction::triggered, this, &CMainFrame::SaveEnvironmentAs);

  actions.revertAction = NewAction(QStringLiteral("actionRevertToLastSaved"), tr("&Revert to Last Saved"),
                            tr("Go back to the environment as it was last saved"));
  closeAction_ = NewAction(QStringLiteral("actionClose"), tr("&Close"),
                           tr("Close the environment window"));
  connect(closeAction_, &QAction::triggered, this, &CMainFrame::CloseEnvironment);
  actions.openExecutionAction = NewAction(QStringLiteral("actionOpenExecution"), tr("Open Execution"),
                                   tr("Open a saved execution"));
  actions.printEnvironmentAction = NewAction(QStringLiteral("actionPrintEnvironment"), tr("Print Environment"),
                                      tr("Print the environment"));

  // Execute is F5 and Stop is Shift+F5. NewAction registers both on the main window, so Stop
  // reaches the running view from whichever window has the focus.
  executeAction_ = NewAction(QStringLiteral("actionExecute"), tr("Execute"),
                             tr("Begin Simulation Execution"), tr("Execute Environment"));
  executeAction_->setIcon(ToolbarIcon(ToolImage::Execute));
  executeAction_->setShortcut(QKeySequence(Qt::Key_F5));
  connect(executeAction_, &QAction::triggered, this, &CMainFrame::Execute);
  stopAction_ = NewAction(QStringLiteral("actionStop"), tr("Stop"),
                          tr("Halt Execution of a running simulation"), tr("Stop Execution"));
  stopAction_->setIcon(ToolbarIcon(ToolImage::Stop));
  stopAction_->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
  connect(stopAction_, &QAction::triggered, this, &CMainFrame::Stop);
  batchAction_ = NewAction(QStringLiteral("actionBatchExperiment"), tr("Batch Experiment..."),
                           tr("Run the environment once per seed and show the success statistics"));
  connect(batchAction_, &QAction::triggered, this, &CMainFrame::BatchExperiment);

  // Commands that have no handler in the workbench: shown, and disabled.
  actions.cutAction = NewAction(QStringLiteral("actionCut"), tr("Cu&t"),
                         tr("Cut the selection to the clipboard"), tr("Cut"));
  actions.cutAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
  actions.cutAction->setIcon(ToolbarIcon(ToolImage::Cut));
  actions.copyAction = NewAction(QStringLiteral("actionCopy"), tr("&Copy"),
                          tr("Copy the selection to the clipboard"), tr("Copy"));
  actions.copyAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
  actions.copyAction->setIcon(ToolbarIcon(ToolImage::Copy));
  actions.pasteAction = NewAction(QStringLiteral("actionPaste"), tr("&Paste"),
                           tr("Insert the clipboard's contents"), tr("Paste"));
  actions.pasteAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
  actions.pasteAction->setIcon(ToolbarIcon(ToolImage::Paste));
  actions.undoAction = NewAction(QStringLiteral("actionUndo"), tr("&Undo"), tr("Undo the last action"));
  actions.undoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)});
  actions.printAction = NewAction(QStringLiteral("actionPrint"), tr("&Print"),
                           tr("Print the active environment"), tr("Print"));
  actions.printAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  actions.printAction->setIcon(ToolbarIcon(ToolImage::Print));
  actions.nextPaneAction = NewAction(QStringLiteral("actionNextPane"), tr("Next Pane"),
                              tr("Switch to the next window pane"));
  actions.nextPaneAction->setShortcut(QKeySequence(Qt::Key_F6));
  actions.previousPaneAction = NewAction(QStringLiteral("actionPreviousPane"), tr("Previous Pane"),
                                  tr("Switch back to the previous window pane"));
  actions.previousPaneAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
  // Ctrl+Tab belongs to the pages of an environment window; these switch windows.
  actions.nextWindowAction = NewAction(QStringLiteral("actionNextWindow"), tr("Next Window"),
                                tr("Switch to the next environment window"));
  actions.nextWindowAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
  // These connect straight to the area's own slots, so no environment window needs to be active
  // for them to work.
  connect(actions.nextWindowAction, &QAction::triggered, mdiArea_, &QMdiArea::activateNextSubWindow);
  actions.previousWindowAction = NewAction(QStringLiteral("actionPreviousWindow"), tr("Previous Window"),
                                    tr("Switch to the previous environment window"));
  actions.previousWindowAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6));
  connect(actions.previousWindowAction, &QAction::triggered, mdiArea_, &QMdiArea::activatePreviousSubWindow);
  // UpdateMenus never enables any of these, so they stay shown and greyed.
  for (QAction* action : {actions.revertAction, actions.openExecutionAction, actions.printEnvironmentAction, actions.cutAction, actions.copyAction,
                          actions.pasteAction, actions.undoAction, actions.printAction, actions.nextPaneAction, actions.previousPaneAction}) {
    action->setEnabled(false);
  }
  actions.contextHelpAction = NewAction(QStringLiteral("actionContextHelp"), tr("What's &This?"),
                                 tr("Show a description of the next item clicked"),
                                 tr("Help"));
  actions.contextHelpAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
  actions.contextHelpAction->setIcon(ToolbarIcon(ToolImage::ContextHelp));
  // In this mode the next click shows the What's This text of what was clicked, which for these
  // actions is the prompt NewAction set.
  connect(actions.contextHelpAction, &QAction::triggered, this, [] { QWhatsThis::enterWhatsThisMode(); });
  return actions;
}

// Both sets of menus are built once here and swapped by UpdateMenus. The two File menus share the
// title "&File" but are separate objects with different actions.
void CMainFrame::CreateMenus(const Actions& actions) {
  fileMenu_ = new QMenu(tr("&File"), this);
  fileMenu_->setObjectName(QStringLiteral("menuFile"));
  fileMenu_->addAction(actions.newAction);
  fileMenu_->addAction(actions.openAction);
  exampleMenu_ = fileMenu_->addMenu(tr("Open &Example"));
  exampleMenu_->setObjectName(QStringLiteral("menuOpenExample"));
  exampleMenu_->menuAction()->setStatusTip(tr("Open a copy of an example environment"));
  // Filled when it opens, so that it shows the folder as it is then.
  connect(exampleMenu_, &QMenu::aboutToShow, this, &CMainFrame::FillExampleMenu);
  fileMenu_->addSeparator();
  fileMenu_->addAction(actions.printSetupAction);
  fileMenu_->addSeparator();
  fileMenu_->addAction(recentPlaceholderAction_);
  for (QAction* action : recentFileActions_) fileMenu_->addAction(action);
  fileMenu_->addSeparator();
  fileMenu_->addAction(actions.exitAction);

  viewMenu_ = new QMenu(tr("&View"), this);
  viewMenu_->setObjectName(QStringLiteral("menuView"));
  viewMenu_->addAction(actions.viewToolbarAction);
  viewMenu_->addAction(actions.viewStatusBarAction);

  helpMenu_ = new QMenu(tr("&Help"), this);
  helpMenu_->setObjectName(QStringLiteral("menuHelp"));
  helpMenu_->addAction(actions.helpTopicsAction);
  helpMenu_->addSeparator();
  helpMenu_->addAction(actions.aboutAction);

  environmentFileMenu_ = new QMenu(tr("&File"), this);
  environmentFileMenu_->setObjectName(QStringLiteral("menuEnvironmentFile"));
  environmentFileMenu_->addAction(saveAction_);
  environmentFileMenu_->addAction(saveAsAction_);
  environmentFileMenu_->addAction(actions.revertAction);
  environmentFileMenu_->addSeparator();
  environmentFileMenu_->addAction(closeAction_);
  environmentFileMenu_->addSeparator();
  environmentFileMenu_->addAction(actions.openExecutionAction);
  environmentFileMenu_->addAction(actions.printEnvironmentAction);

  simulationMenu_ = new QMenu(tr("Simulation"), this);
  simulationMenu_->setObjectName(QStringLiteral("menuSimulation"));
  simulationMenu_->addAction(executeAction_);
  simulationMenu_->addAction(stopAction_);
  simulationMenu_->addAction(batchAction_);
  // The charts belong to the runs, and the menu bar of an environment window keeps the
  // two menus it has.
  simulationMenu_->addSeparator();
  // The dock's own toggle action keeps its check mark in step with the dock's visibility without
  // any further wiring.
  simulationMenu_->addAction(runChartsDock_->toggleViewAction());
}

// The dock starts hidden. UpdateMenus later tells its view which run panel's series to show.
void CMainFrame::CreateRunChartsDock() {
  runChartsDock_ = new QDockWidget(tr("Run Charts"), this);
  runChartsDock_->setObjectName(QStringLiteral("runChartsDock"));
  runCharts_ = new CRunChartsView(dialogs_, runChartsDock_);
  runChartsDock_->setWidget(runCharts_);
  addDockWidget(Qt::RightDockWidgetArea, runChartsDock_);
  runChartsDock_->hide();
  QAction* toggle = runChartsDock_->toggleViewAction();
  toggle->setObjectName(QStringLiteral("actionRunCharts"));
  toggle->setText(tr("Run Charts"));
  toggle->setStatusTip(tr("Show the charts of the environment's runs"));
  // First shown at a width the charts can be read at, beside the run display.
  connect(runChartsDock_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    // The dynamic "placed" property marks that the dock has been sized once, so later showings
    // keep whatever width the user left. For example, a 1500-pixel-wide main window asks for 600
    // pixels at the first docked showing. A dock that is floating at its first showing is marked
    // too, and is never resized.
    if (!visible || runChartsDock_->property("placed").toBool()) return;
    runChartsDock_->setProperty("placed", true);
    if (!runChartsDock_->isFloating()) resizeDocks({runChartsDock_}, {width() * 2 / 5}, Qt::Horizontal);
  });
}

void CMainFrame::CreateToolBar(const Actions& actions) {
  toolBar_ = new QToolBar(tr("Toolbar"), this);
  toolBar_->setObjectName(QStringLiteral("mainToolBar"));
  toolBar_->setMovable(true);
  toolBar_->setFloatable(true);
  toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
  toolBar_->setIconSize(QSize(16, 16));
  toolBar_->addAction(actions.newAction);
  toolBar_->addAction(actions.openAction);
  toolBar_->addAction(saveAction_);
  toolBar_->addSeparator();
  toolBar_->addAction(actions.cutAction);
  toolBar_->addAction(actions.copyAction);
  toolBar_->addAction(actions.pasteAction);
  toolBar_->addSeparator();
  toolBar_->addAction(actions.printAction);
  toolBar_->addSeparator();
  toolBar_->addAction(actions.aboutAction);
  toolBar_->addAction(actions.contextHelpAction);
  toolBar_->addSeparator();
  toolBar_->addAction(executeAction_);
  toolBar_->addAction(stopAction_);
  addToolBar(Qt::TopToolBarArea, toolBar_);
  // The action and the toolbar follow each other both ways, so hiding the toolbar through its own
  // context menu also unchecks View > Toolbar. Neither signal fires again when the state is
  // unchanged, so the pair does not loop.
  connect(actions.viewToolbarAction, &QAction::toggled, toolBar_, &QWidget::setVisible);
  connect(toolBar_, &QToolBar::visibilityChanged, actions.viewToolbarAction, &QAction::setChecked);
}

void CMainFrame::CreateStatusBar(const Actions& actions) {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("statusBar"));
  // A stretch of 1 keeps the idle prompt at the left and pushes the permanent indicators to the
  // right.
  auto* idle = new QLabel(tr("For Help, press F1"), bar);
  idle->setObjectName(QStringLiteral("idlePrompt"));
  bar->addWidget(idle, 1);
  // The lock-key indicators. Qt cannot read the lock keys' state, so they are shown
  // greyed out, as the indicators of keys that are off.
  for (const QString& text : {tr("CAP"), tr("NUM"), tr("SCRL")}) {
    auto* indicator = new QLabel(text, bar);
    indicator->setObjectName(QStringLiteral("indicator") + text);
    indicator->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    indicator->setAlignment(Qt::AlignCenter);
    // Every indicator is as wide as "SCRL" plus 12 pixels, so all three have the same width.
    indicator->setMinimumWidth(indicator->fontMetrics().horizontalAdvance(tr("SCRL")) + 12);
    indicator->setEnabled(false);
    bar->addPermanentWidget(indicator);
  }
  // Unlike the toolbar, this is connected one way only, from the action to the bar.
  connect(actions.viewStatusBarAction, &QAction::toggled, bar, &QWidget::setVisible);
}

// An environment window counts only while it is the active one, so focus in a dock or another
// top-level window brings back File, View and Help.
QList<QMenu*> CMainFrame::CurrentMenus() const {
  if (ActiveFrame() != nullptr) return {environmentFileMenu_, simulationMenu_};
  return {fileMenu_, viewMenu_, helpMenu_};
}

// The bar is cleared and refilled only when the wanted menus differ from those it shows, which are
// read back from its menu actions. Switching between two environment windows therefore leaves the
// bar untouched.
void CMainFrame::UpdateMenus() {
  CEnvironmentFrame* active = ActiveFrame();
  const QList<QMenu*> wanted = CurrentMenus();
  QList<QMenu*> shown;
  for (QAction* action : menuBar()->actions()) {
    if (action->menu() != nullptr) shown << action->menu();
  }
  if (shown != wanted) {
    menuBar()->clear();
    for (QMenu* menu : wanted) menuBar()->addMenu(menu);
  }
  // A running simulation reads its document's Environment, which a save would gather
  // anew; one run at a time in the application.
  const CEnvironmentFormView* running = CEnvironmentFormView::RunningView();
  // For example, with window A running and window B active, B can save but cannot execute or start
  // a batch, and Stop stays enabled. With A active, Save and Save As are off as well. Close is
  // never blocked here, because closing a running window asks to stop the run first.
  const bool activeRuns = active != nullptr && running == active->View();
  saveAction_->setEnabled(active != nullptr && !activeRuns);
  saveAsAction_->setEnabled(active != nullptr && !activeRuns);
  closeAction_->setEnabled(active != nullptr);
  executeAction_->setEnabled(active != nullptr && running == nullptr);
  stopAction_->setEnabled(running != nullptr);
  batchAction_->setEnabled(active != nullptr && running == nullptr);
  // The charts follow the window in front, and keep it while another widget has the focus.
  auto* current = qobject_cast<CEnvironmentFrame*>(mdiArea_->currentSubWindow());
  // currentSubWindow still names the last active window while the focus is elsewhere, such as in
  // the dock. A window without a run panel gives the charts nothing to show.
  CRunPanel* panel = current != nullptr ? current->findChild<CRunPanel*>() : nullptr;
  runCharts_->ShowSeries(panel != nullptr ? CRunSeries::Of(*panel) : nullptr);
  ShowModifiedMark();
}

void CMainFrame::ShowModifiedMark() {
  // While an environment window is maximized the title is "Kelvor - [its title]", and
  // its "[*]" shows "*" when this window is marked modified too. Without a "[*]" Qt
  // would complain of the mark.
  const CEnvironmentFrame* active = ActiveFrame();
  const bool modified = active != nullptr && active->isWindowModified();
  if (modified == isWindowModified()) return;
  // Clearing the mark is always allowed; setting it waits until the title holds "[*]", and
  // changeEvent tries again on every title change.
  if (!modified || windowTitle().contains(QLatin1String("[*]"))) setWindowModified(modified);
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The title is set before the area of windows exists.
  if (event->type() == QEvent::WindowTitleChange && mdiArea_ != nullptr) ShowModifiedMark();
}

// Null when no sub-window is active, or when the active one is not an environment window.
CEnvironmentFrame* CMainFrame::ActiveFrame() const {
  return qobject_cast<CEnvironmentFrame*>(mdiArea_->activeSubWindow());
}

// The environment windows in the area's creation order; the cast skips any other kind of
// sub-window.
QList<CEnvironmentFrame*> CMainFrame::Frames() const {
  QList<CEnvironmentFrame*> frames;
  for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
    if (auto* frame = qobject_cast<CEnvironmentFrame*>(window)) frames << frame;
  }
  return frames;
}

void CMainFrame::HideIntro() {
  if (intro_ != nullptr) intro_->hide();
}

void CMainFrame::PlaceIntro() {
  if (intro_ == nullptr) return;
  // Centred over the empty area, so that it looks alike at any window size.
  const QSize area = mdiArea_->size();
  // std::max keeps the intro at the area's edge rather than partly off it when the area is
  // smaller. For example, an area 400 wide with a 500-wide intro gives x = 0, not -50.
  intro_->move(std::max(0, (area.width() - intro_->width()) / 2), std::max(0, (area.height() - intro_->height()) / 2));
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  PlaceIntro();
}

// Every new, opened, example or replay window goes through here. The frame is added to the area
// before OnInitialUpdate runs. A save retitles the frame with the file's name, and each run start
// or end, modification or destruction updates the menus.
CEnvironmentFrame* CMainFrame::AddFrame(std::unique_ptr<CEnvironmentDoc> document, const QString& title) {
  auto* frame = new CEnvironmentFrame(std::move(document), title, dialogs_);
  mdiArea_->addSubWindow(frame);
  // Every run is recorded, so that the charts can show one that went while they were closed.
  if (auto* panel = frame->findChild<CRunPanel*>()) CRunSeries::Of(*panel);
  frame->View()->OnInitialUpdate();
  connect(frame->View(), &CEnvironmentFormView::Saved, frame,
          [frame](const QString& path) { frame->SetTitle(QFileInfo(path).fileName()); });
  // Queued, so the menus are updated from the event loop once the frame's destruction has
  // finished, not from within it.
  connect(frame, &QObject::destroyed, this, &CMainFrame::UpdateMenus, Qt::QueuedConnection);
  connect(frame->View(), &CEnvironmentFormView::RunStarted, this, &CMainFrame::UpdateMenus);
  connect(frame->View(), &CEnvironmentFormView::RunFinished, this, [this] {
    UpdateMenus();
    // A close of the main window that was put off for a run is retried once the run ends. The
    // zero-delay timer lets the call that ran the run return first.
    if (!quitAfterRun_) return;
    quitAfterRun_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
  });
  connect(frame->View(), &CEnvironmentFormView::StatusMessage, this,
          [this](const QString& text) { statusBar()->showMessage(text, 10000); });
  connect(frame, &CEnvironmentFrame::ModifiedChanged, this, &CMainFrame::UpdateMenus);
  // Shown maximized and made active; the closing UpdateMenus switches the bar to the environment's
  // menus whether or not the activation signal has already done so.
  frame->showMaximized();
  mdiArea_->setActiveSubWindow(frame);
  UpdateMenus();
  return frame;
}

CEnvironmentFrame* CMainFrame::NewEnvironment() {
  HideIntro();
  ++newDocumentCount_;
  // The count is never lowered: after two new environments, the third is "Environment3" even when
  // the first two are closed.
  return AddFrame(std::make_unique<CEnvironmentDoc>(), QStringLiteral("Environment%1").arg(newDocumentCount_));
}

// Nothing happens when the dialog gives an empty path.
void CMainFrame::OpenEnvironment() {
  const QString path =
      dialogs_.ChooseOpenFile(this, tr("Kelvor Environment Files (*.kvx);;All Files (*)"));
  if (!path.isEmpty()) OpenEnvironmentFile(path);
}

// With activateIfOpen, a file already open in some window only brings that window to the front;
// SamePathKey makes a relative path, an absolute path and a linked path to the same file compare
// equal. The document keeps its path as 8-bit file-name bytes, hence encodeName and decodeName. A
// file that fails to load shows the document's error, and it is not added to the recent files.
CEnvironmentFrame* CMainFrame::OpenEnvironmentFile(const QString& path, bool activateIfOpen) {
  if (activateIfOpen) {
    const QString key = SamePathKey(path);
    for (CEnvironmentFrame* frame : Frames()) {
      if (frame->Document().hasFilePath &&
          SamePathKey(QFile::decodeName(frame->Document().filePath.c_str())) == key) {
        HideIntro();
        mdiArea_->setActiveSubWindow(frame);
        return frame;
      }
    }
  }
  auto document = std::make_unique<CEnvironmentDoc>();
  std::string error;
  if (!document->OpenFile(QFile::encodeName(path).toStdString(), error)) {
    dialogs_.ShowMessage(this, tr("Could not open the environment file %1.\n\n%2")
                                   .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(error)));
    return nullptr;
  }
  HideIntro();
  AddRecentFile(path);
  return AddFrame(std::move(document), QFileInfo(path).fileName());
}

// An example goes neither into the recent files nor through the check for open windows, so each
// choice opens a new copy titled with the file's base name.
CEnvironmentFrame* CMainFrame::OpenExample(const QString& path) {
  auto document = std::make_unique<CEnvironmentDoc>();
  std::string error;
  if (!document->OpenFile(QFile::encodeName(path).toStdString(), error)) {
    dialogs_.ShowMessage(this, tr("Could not open the example %1.\n\n%2")
                                   .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(error)));
    return nullptr;
  }
  HideIntro();
  // The pages load the file as for any opened file; then the copy forgets where it came
  // from, so that no save can write over the shipped example.
  CEnvironmentFrame* frame = AddFrame(std::move(document), QFileInfo(path).completeBaseName());
  frame->Document().hasFilePath = false;
  frame->Document().filePath.clear();
  return frame;
}

// The menu is rebuilt from scratch on every opening, and each action captures its own file path by
// value. completeBaseName drops only the last suffix, so "a.b.kvx" is listed as "a.b".
void CMainFrame::FillExampleMenu() {
  exampleMenu_->clear();
  const QStringList files = ExampleFiles(examplesFolder_);
  for (const QString& file : files) {
    QAction* action = exampleMenu_->addAction(MenuEscaped(QFileInfo(file).completeBaseName()));
    action->setStatusTip(tr("Open a copy of the example %1").arg(QDir::toNativeSeparators(file)));
    connect(action, &QAction::triggered, this, [this, file] { OpenExample(file); });
  }
  // A disabled entry keeps the empty submenu from opening with nothing in it.
  if (files.isEmpty()) exampleMenu_->addAction(tr("(no examples found)"))->setEnabled(false);
}

// Save, Save As, Close and Execute act on the active environment window and do nothing without
// one; Stop acts on the running view instead.
void CMainFrame::SaveEnvironment() {
  if (CEnvironmentFrame* frame = ActiveFrame()) frame->View()->SaveEnvironment();
}

void CMainFrame::SaveEnvironmentAs() {
  if (CEnvironmentFrame* frame = ActiveFrame()) frame->View()->SaveEnvironmentAs();
}

void CMainFrame::CloseEnvironment() {
  if (CEnvironmentFrame* frame = ActiveFrame()) frame->close();
}

void CMainFrame::Execute() {
  if (CEnvironmentFrame* frame = ActiveFrame()) frame->View()->Execute();
}

// Runs the checks Execute would run, in this order: unstored edits, gathering the pages into the
// frame's document, then preparing a separate copy of its Environment. A compile error shows up in
// the window's page editor. Any refusal returns null before the batch dialog opens. Refused while
// any run is in progress.
CBatchWindow* CMainFrame::BatchExperiment() {
  CEnvironmentFrame* frame = ActiveFrame();
  if (frame == nullptr || CEnvironmentFormView::RunningView() != nullptr) return nullptr;
  CEnvironmentFormView* view = frame->View();
  // The batch runs the pages as Execute would run them, checked once here.
  if (!view->ResolveUnstoredEdits() || !view->GatherEnvironment()) return nullptr;
  auto document = std::make_unique<CEnvironmentDoc>();
  document->environment = frame->Document().environment;
  DialogMessageSink messages(dialogs_, this);
  const PageFieldNames labels;
  if (!document->PrepareForRun(messages, labels)) {
    if (document->compileError) view->ShowCompileError(*document->compileError);
    return nullptr;
  }
  CBatchDialog dialog(dialogs_, this);
  if (!dialogs_.RunDialog(dialog)) return nullptr;
  // The plan gets the frame's gathered Environment, the same content that the prepared copy was
  // made from; both go to the batch window.
  BatchPlan plan;
  plan.environment = frame->Document().environment;
  plan.seeds = dialog.Seeds();
  plan.jobs = dialog.Jobs();
  plan.maxGenerations = dialog.GenerationLimit();
  plan.folder = dialog.Folder();
  const QString title = frame->Title();
  auto* window = new CBatchWindow(dialogs_, std::move(plan), std::move(document), title, this);
  // The replayer holds the frame through a QPointer, which becomes null when the window is closed,
  // and it holds the title by value, so a replay after the window has closed still has both.
  window->SetReplayer([this, origin = QPointer<CEnvironmentFrame>(frame), title](uint32_t seed,
                                                                                 const BatchPlan& ran) {
    return ReplayBatchRun(origin, title, seed, ran.environment, ran.maxGenerations);
  });
  window->show();
  window->Start();
  return window;
}

// The replay runs in the batch's own window only while that window exists and its pages gather to
// the same content the batch ran. Otherwise a new window without a file holds that content, titled
// for example "Environment2 (seed 17)". Refused while any run is in progress.
bool CMainFrame::ReplayBatchRun(QPointer<CEnvironmentFrame> origin, const QString& title, uint32_t seed,
                                const Environment& environment, int maxGenerations) {
  if (CEnvironmentFormView::RunningView() != nullptr) {
    dialogs_.ShowMessage(this, tr("A simulation is running. Replay the run once it has ended."));
    return false;
  }
  CEnvironmentFrame* frame = origin;
  if (frame != nullptr) {
    const std::optional<Environment> pages = frame->View()->GatheredEnvironment();
    if (!pages || !SameContent(*pages, environment)) frame = nullptr;
  }
  if (frame == nullptr) {
    // The pages were changed or the window closed since: a new window, without a file,
    // holds what the batch ran.
    auto document = std::make_unique<CEnvironmentDoc>();
    document->environment = environment;
    frame = AddFrame(std::move(document), tr("%1 (seed %2)").arg(title).arg(seed));
    // The document of this new window did not come from a file, so the initial update in AddFrame
    // left the pages empty of it; the Environment is loaded into them here.
    frame->View()->LoadEnvironmentIntoPages();
  }
  mdiArea_->setActiveSubWindow(frame);
  activateWindow();
  // A run that its generation limit ended counts as made, though the window offers no
  // honor roll after it.
  bool started = false;
  // The connection lasts only for the ExecuteSeed call, which returns after the run. started is
  // captured by reference and is still in scope until the connection is removed.
  const QMetaObject::Connection watch =
      connect(frame->View(), &CEnvironmentFormView::RunStarted, this, [&started] { started = true; });
  frame->View()->ExecuteSeed(seed, maxGenerations);
  disconnect(watch);
  return started;
}

void CMainFrame::Stop() {
  if (CEnvironmentFormView* running = CEnvironmentFormView::RunningView()) running->Stop();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // A run is going below this call: it is asked to stop, and the application closes
  // once it has returned.
  if (CEnvironmentFormView* running = CEnvironmentFormView::RunningView()) {
    if (running->Stop()) quitAfterRun_ = true;
    event->ignore();
    return;
  }
  // One window at a time, so that Cancel on any of them keeps the others too.
  for (CEnvironmentFrame* frame : Frames()) {
    // Each frame is made active before it closes, so its save question is asked with that window
    // in front. A refusal ends the loop, and the application stays open with the windows not yet
    // closed.
    mdiArea_->setActiveSubWindow(frame);
    if (!frame->close()) {
      event->ignore();
      return;
    }
  }
  // The viewers go with the application; one that is evaluating stops first.
  for (CIndividualViewDialog* viewer : findChildren<CIndividualViewDialog*>()) viewer->close();
  // The help window is a child of the main frame but a separate top-level window, so it is closed
  // explicitly.
  if (helpWindow_ != nullptr) helpWindow_->close();
  event->accept();
}

// The help window is created on first use, and the help folder is looked up only at that moment;
// later calls reuse the same window.
CHelpWindow* CMainFrame::ShowHelp(const QString& topic) {
  if (helpWindow_ == nullptr) helpWindow_ = new CHelpWindow(FindShippedFolder(ShippedFolder::Help), this);
  helpWindow_->ShowTopic(topic.isEmpty() ? QStringLiteral("index.md") : topic);
  return helpWindow_;
}

QString CMainFrame::ContextHelpTopic() const {
  CEnvironmentFrame* frame = ActiveFrame();
  if (frame == nullptr) return QString();
  // The manual's headings of the pages are the tabs' texts.
  CEnvironmentTabCtrl* tabs = frame->View()->TabCtrl();
  // For example, with the "Targets" tab in front the topic is "pages.md#targets"; an access-key
  // "&" in a tab's text is dropped by HeadingAnchor.
  return QStringLiteral("pages.md#") + CHelpWindow::HeadingAnchor(tabs->tabText(tabs->Current()));
}

// ---- Recent files ------------------------------------------------------------------

QStringList CMainFrame::RecentFiles() const {
  // Any stored list longer than kRecentFileCount is cut to that length.
  QStringList files = settings_->value(kRecentFilesKey).toStringList();
  while (files.size() > kRecentFileCount) files.removeLast();
  return files;
}

// The absolute path moves to the front, replacing any earlier entry for it, and the oldest entries
// past kRecentFileCount drop off. The settings are synced at once, before the actions are
// relabelled.
void CMainFrame::AddRecentFile(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList files = RecentFiles();
  files.removeAll(absolute);
  files.prepend(absolute);
  while (files.size() > kRecentFileCount) files.removeLast();
  settings_->setValue(kRecentFilesKey, files);
  settings_->sync();
  UpdateRecentFileActions();
}

// The path is removed exactly as stored, which is what the action's data holds, so the entry that
// failed to open is the one that goes.
void CMainFrame::RemoveRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  files.removeAll(path);
  settings_->setValue(kRecentFilesKey, files);
  settings_->sync();
  UpdateRecentFileActions();
}

void CMainFrame::UpdateRecentFileActions() {
  const QStringList files = RecentFiles();
  for (int i = 0; i < kRecentFileCount; ++i) {
    QAction* action = recentFileActions_[static_cast<size_t>(i)];
    if (i < files.size()) {
      // For example, with two files, the entries read "&1 path" and "&2 path", so the digits 1 and
      // 2 are their access keys, and the other actions are hidden.
      action->setText(tr("&%1 %2").arg(i + 1).arg(MenuEscaped(QDir::toNativeSeparators(files[i]))));
      action->setData(files[i]);
      action->setVisible(true);
    } else {
      action->setVisible(false);
    }
  }
  recentPlaceholderAction_->setVisible(files.isEmpty());
}

void CMainFrame::OpenRecentFile() {
  const auto* action = qobject_cast<QAction*>(sender());
  // The sender is one of the recent-file actions; a null check guards against any other caller.
  if (action == nullptr) return;
  const QString path = action->data().toString();
  // activateIfOpen brings forward a window that already has the file; a path that no longer opens
  // is taken off the list.
  if (OpenEnvironmentFile(path, true) == nullptr) RemoveRecentFile(path);
}

}  // namespace kelvor::ui
