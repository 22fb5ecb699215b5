/*
 * Exercises the main window through a Workbench fixture, which supplies the frame, a
 * ScriptedDialogs recorder, a temporary folder and lookups of actions by object name. Tests act as
 * a user would, with key clicks, triggered actions and mouse clicks on tabs, then read back menu
 * titles, enabled states, the window list, the recent-file list and what the scripted dialogs were
 * asked. Answers for file and save dialogs must be queued in w.dialogs before the action that asks
 * for them, and an empty queue stands for a cancelled dialog. Tests run processEvents after
 * closing windows before they expect Frames() to have shrunk.
 */
#include "ui/shell/main_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "document/environment_file.h"
#include "ui/common/about_dialog.h"
#include "ui/shell/environment_frame.h"
#include "ui/shell/intro_dialog.h"
#include "ui/scripted_dialogs.h"
#include "ui/workbench.h"
#include "ui/common/user_dialogs.h"

namespace kelvor::ui {
namespace {

using testing::Child;
using testing::Example;
using testing::ReadFile;
using testing::ScriptedDialogs;
using testing::Workbench;

// Collects the texts of the menu-bar entries that carry a submenu, in bar order, so plain actions
// on the bar are skipped and only openable menus are listed.
QStringList MenuTitles(const CMainFrame& frame) {
  QStringList titles;
  for (QAction* action : frame.menuBar()->actions()) {
    if (action->menu() != nullptr) titles << action->text();
  }
  return titles;
}

// Lists a menu's entries as a user sees them: separators and hidden actions are left out, so the
// same menu can be compared before and after an environment window changes its contents.
QStringList ItemTexts(const QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && action->isVisible()) texts << action->text();
  }
  return texts;
}

// Matches the exact entry text, including the & mnemonic marker, so "&File" matches and "File"
// does not; returns nullptr when nothing matches, and callers pass the result straight to
// ItemTexts, which needs a real menu.
QMenu* MenuTitled(const CMainFrame& frame, const QString& title) {
  for (QAction* action : frame.menuBar()->actions()) {
    if (action->text() == title) return action->menu();
  }
  return nullptr;
}

TEST(MainFrame, StartsWithTheMenusOfNoEnvironmentAndTheIntroPicture) {
  Workbench w;
  EXPECT_EQ(w.frame->windowTitle(), QStringLiteral("Kelvor"));
  EXPECT_EQ(MenuTitles(*w.frame), (QStringList{"&File", "&View", "&Help"}));
  EXPECT_EQ(ItemTexts(MenuTitled(*w.frame, "&File")),
            (QStringList{"&New Environment", "&Open Environment", "Open &Example", "P&rint Setup...", "Recent File",
                         "E&xit"}));
  EXPECT_EQ(ItemTexts(MenuTitled(*w.frame, "&View")), (QStringList{"&Toolbar", "&Status Bar"}));
  EXPECT_EQ(ItemTexts(MenuTitled(*w.frame, "&Help")), (QStringList{"&Help Topics", "&About Kelvor..."}));
  EXPECT_EQ(w.Action("actionNewEnvironment")->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
  EXPECT_EQ(w.Action("actionOpenEnvironment")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  // Print Setup is listed in the File menu but stays disabled while no environment window exists.
  EXPECT_FALSE(w.Action("actionPrintSetup")->isEnabled());
  // actionRecentFile is the placeholder entry: with no remembered files it is shown but disabled,
  // and once files are remembered it is hidden behind the numbered entries, as the recent-files
  // test checks.
  EXPECT_FALSE(w.Action("actionRecentFile")->isEnabled());
  EXPECT_TRUE(w.frame->Intro()->isVisible());
  EXPECT_EQ(w.frame->Intro()->size(), QSize(612, 410));

  // Toolbar: what works without an environment window, and what does not.
  for (const char* name : {"actionNewEnvironment", "actionOpenEnvironment", "actionAbout", "actionContextHelp"}) {
    EXPECT_TRUE(w.Action(name)->isEnabled()) << name;
  }
  for (const char* name : {"actionSaveEnvironment", "actionExecute", "actionStop", "actionCut", "actionCopy",
                           "actionPaste", "actionPrint"}) {
    EXPECT_FALSE(w.Action(name)->isEnabled()) << name;
  }
  QToolBar* bar = w.frame->ToolBar();
  EXPECT_TRUE(bar->isMovable());
  EXPECT_TRUE(bar->isFloatable());
  QStringList tips;
  // Each toolbar action becomes its tooltip and each separator a "|", so the expected list checks
  // both the order of the buttons and their grouping.
  for (QAction* action : bar->actions()) tips << (action->isSeparator() ? QStringLiteral("|") : action->toolTip());
  EXPECT_EQ(tips, (QStringList{"New", "Open", "Save", "|", "Cut", "Copy", "Paste", "|", "Print", "|", "About", "Help",
                               "|", "Execute Environment", "Stop Execution"}));
}

TEST(MainFrame, CommandsPromptInTheStatusBar) {
  Workbench w;
  // Pairs each command with the exact status tip it must carry.
  const struct {
    const char* action;
    const char* prompt;
  } cases[] = {{"actionNewEnvironment", "Create a new GP Environment"},
               {"actionOpenEnvironment", "Open an existing GP Environment"},
               {"actionSaveEnvironment", "Save current Environment"},
               {"actionSaveEnvironmentAs", "Save the active GP Environment with a new name"},
               {"actionExecute", "Begin Simulation Execution"},
               {"actionStop", "Halt Execution of a running simulation"}};
  for (const auto& c : cases) {
    EXPECT_EQ(w.Action(c.action)->statusTip(), QLatin1String(c.prompt)) << c.action;
    w.Action(c.action)->showStatusText(w.frame.get());  // as a menu does on hovering
    // showStatusText puts the action's statusTip into the status bar's temporary message, which
    // currentMessage returns.
    EXPECT_EQ(w.frame->statusBar()->currentMessage(), QLatin1String(c.prompt)) << c.action;
  }
  // The idle prompt is a separate QLabel child found by object name, not the temporary message
  // checked above.
  auto* idle = w.frame->findChild<QLabel*>(QStringLiteral("idlePrompt"));
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->text(), QStringLiteral("For Help, press F1"));
}

TEST(MainFrame, EveryShortcutBelongsToOneAction) {
  Workbench w;
  QMap<QString, QString> owner;
  // Walks every QAction descending from the frame and records which object name first claimed each
  // shortcut, so a second claim on the same key fails and names both actions.
  for (QAction* action : w.frame->findChildren<QAction*>()) {
    for (const QKeySequence& key : action->shortcuts()) {
      // Keys are compared by their portable text, so two QKeySequence objects for Ctrl+S count as
      // one key.
      const QString text = key.toString();
      EXPECT_FALSE(owner.contains(text)) << text.toStdString() << " on " << owner.value(text).toStdString()
                                         << " and " << action->objectName().toStdString();
      owner.insert(text, action->objectName());
    }
  }
  // Ctrl+S must belong to Save Environment, which the Ctrl+S save test relies on.
  EXPECT_EQ(owner.value(QStringLiteral("Ctrl+S")), QStringLiteral("actionSaveEnvironment"));
}

TEST(MainFrame, NewEnvironmentShowsTheEnvironmentMenus) {
  Workbench w;
  // The key goes to the frame, so the window is created through the shortcut and not by triggering
  // the action directly.
  QTest::keyClick(w.frame.get(), Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(w.frame->Frames().size(), 1);
  CEnvironmentFrame* frame = w.frame->ActiveFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isMaximized());
  EXPECT_EQ(frame->Title(), QStringLiteral("Environment1"));
  // The top-level window title joins the application caption with the active window's title in
  // brackets.
  EXPECT_EQ(w.frame->windowHandle()->title(), QStringLiteral("Kelvor - [Environment1]"));
  EXPECT_FALSE(w.frame->Intro()->isVisible());
  // With an environment window open the bar holds two menus; View and Help are no longer listed.
  EXPECT_EQ(MenuTitles(*w.frame), (QStringList{"&File", "Simulation"}));
  EXPECT_EQ(ItemTexts(MenuTitled(*w.frame, "&File")),
            (QStringList{"&Save Environment", "Save Environment &As", "&Revert to Last Saved", "&Close",
                         "Open Execution", "Print Environment"}));
  // Batch Experiment and the run charts follow the two commands of the Simulation menu.
  EXPECT_EQ(ItemTexts(MenuTitled(*w.frame, "Simulation")),
            (QStringList{"Execute", "Stop", "Batch Experiment...", "Run Charts"}));
  // These three are listed for a fresh environment but disabled, while Save and Close work.
  for (const char* name : {"actionRevertToLastSaved", "actionOpenExecution", "actionPrintEnvironment"}) {
    EXPECT_FALSE(w.Action(name)->isEnabled()) << name;
  }
  EXPECT_TRUE(w.Action("actionSaveEnvironment")->isEnabled());
  EXPECT_TRUE(w.Action("actionClose")->isEnabled());

  // A second New numbers the next window one higher than the first.
  w.Action("actionNewEnvironment")->trigger();
  EXPECT_EQ(w.frame->ActiveFrame()->Title(), QStringLiteral("Environment2"));

  // Closing the unchanged windows asks nothing; the first menus come back.
  w.Action("actionClose")->trigger();
  w.Action("actionClose")->trigger();
  // Lets the closed windows leave Frames() before it is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.frame->Frames().isEmpty());
  // saveQuestions holds the title of every window asked about, so an empty list proves that
  // neither close prompted.
  EXPECT_TRUE(w.dialogs.saveQuestions.isEmpty());
  EXPECT_EQ(MenuTitles(*w.frame), (QStringList{"&File", "&View", "&Help"}));
  EXPECT_FALSE(w.Action("actionSaveEnvironment")->isEnabled());
}

TEST(MainFrame, AboutAndTheViewCommands) {
  Workbench w;
  // The scripted dialogs count About requests in aboutShown instead of showing a box.
  w.Action("actionAbout")->trigger();
  EXPECT_EQ(w.dialogs.aboutShown, 1);
  // The view commands toggle, so a second trigger restores the toolbar.
  w.Action("actionViewToolbar")->trigger();
  EXPECT_FALSE(w.frame->ToolBar()->isVisible());
  w.Action("actionViewToolbar")->trigger();
  EXPECT_TRUE(w.frame->ToolBar()->isVisible());
  w.Action("actionViewStatusBar")->trigger();
  EXPECT_FALSE(w.frame->statusBar()->isVisible());
}

// The About box shows the version CMake's project() gives, as kelvor-cli --version, the
// package and the manual pages do.
TEST(MainFrame, TheAboutBoxShowsTheProjectsVersion) {
  // Builds the real About dialog and joins all its label texts with line breaks; the version macro
  // is a string literal joined at compile time, and the trailing "\n" requires the version to end
  // a line or a label.
  CAboutDialog about;
  QStringList texts;
  for (const QLabel* label : about.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("Kelvor Version " KELVOR_PROJECT_VERSION "\n")))
      << texts.join('|').toStdString();
}

TEST(MainFrame, OpenShowsTheFileAndRemembersItAmongFiveRecentFiles) {
  Workbench w;
  const QString quartic = w.Copy("quartic");
  // Queues the path the next open dialog returns.
  w.dialogs.openFiles = {quartic};
  QTest::keyClick(w.frame.get(), Qt::Key_O, Qt::ControlModifier);
  // The open dialog was shown once, with a filter for the environment files first.
  ASSERT_EQ(w.dialogs.openFilters.size(), 1);
  EXPECT_TRUE(w.dialogs.openFilters[0].startsWith(QStringLiteral("Kelvor Environment Files (*.kvx)")));
  ASSERT_NE(w.frame->ActiveFrame(), nullptr);
  EXPECT_EQ(w.frame->ActiveFrame()->Title(), QStringLiteral("quartic.kvx"));
  EXPECT_EQ(Child<QLineEdit>(w.frame->ActiveFrame()->View()->TabCtrl(), "environmentName")->text(),
            QStringLiteral("Quartic polynomial"));
  EXPECT_FALSE(w.frame->Intro()->isVisible());
  // Recent files are stored as absolute paths, so an entry compares equal however the path was
  // written.
  EXPECT_EQ(w.frame->RecentFiles(), QStringList{QFileInfo(quartic).absoluteFilePath()});

  // Open Environment opens a second window on the same file.
  w.dialogs.openFiles = {quartic};
  w.Action("actionOpenEnvironment")->trigger();
  EXPECT_EQ(w.frame->Frames().size(), 2);

  QStringList opened;
  // Six copies are opened directly, each becoming the newest entry, so opened is built by
  // prepending: afterwards it runs copy5, copy4, copy3, copy2, copy1, copy0, and the list keeps
  // five, dropping copy0 and quartic.
  for (int i = 0; i < 6; ++i) {
    const QString path = w.folder.filePath(QStringLiteral("copy%1.kvx").arg(i));
    QFile::copy(Example("sextic"), path);
    ASSERT_NE(w.frame->OpenEnvironmentFile(path), nullptr);
    opened.prepend(QFileInfo(path).absoluteFilePath());
  }
  const QStringList expected = opened.mid(0, 5);
  EXPECT_EQ(w.frame->RecentFiles(), expected);

  // The list is kept in the settings for the next start.
  const CMainFrame later(w.dialogs, w.Settings());
  EXPECT_EQ(later.RecentFiles(), expected);
  // Numbered entries carry a "&N " mnemonic prefix; entry 1 is the newest file, copy5.kvx.
  auto* first = later.findChild<QAction*>(QStringLiteral("actionRecentFile1"));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->text().startsWith(QStringLiteral("&1 ")));
  EXPECT_TRUE(first->text().endsWith(QStringLiteral("copy5.kvx")));
  // With remembered files the placeholder entry is hidden.
  EXPECT_FALSE(later.findChild<QAction*>(QStringLiteral("actionRecentFile"))->isVisible());
}

TEST(MainFrame, ARecentFileThatIsOpenIsActivatedAndOneThatIsGoneIsDropped) {
  Workbench w;
  const QString quartic = w.Copy("quartic");
  const QString sextic = w.Copy("sextic");
  CEnvironmentFrame* first = w.frame->OpenEnvironmentFile(quartic);
  w.frame->OpenEnvironmentFile(sextic);
  ASSERT_EQ(w.frame->Frames().size(), 2);
  // Entry 2 is quartic because sextic was opened last and took entry 1; an entry whose file is
  // already open activates that window instead of opening another.
  w.Action("actionRecentFile2")->trigger();  // quartic
  EXPECT_EQ(w.frame->Frames().size(), 2);
  EXPECT_EQ(w.frame->ActiveFrame(), first);

  QFile::remove(sextic);
  w.Action("actionRecentFile1")->trigger();  // sextic, open but gone from disk: still activated
  EXPECT_EQ(w.frame->Frames().size(), 2);
  for (CEnvironmentFrame* frame : w.frame->Frames()) frame->close();
  QCoreApplication::processEvents();
  // With every window closed the entry for the deleted sextic must be opened from disk; that fails
  // with one message, opens no window and drops the entry, leaving only quartic.
  w.Action("actionRecentFile1")->trigger();
  EXPECT_EQ(w.dialogs.messages.size(), 1);
  EXPECT_TRUE(w.frame->Frames().isEmpty());
  EXPECT_EQ(w.frame->RecentFiles(), QStringList{QFileInfo(quartic).absoluteFilePath()});
}

TEST(MainFrame, AFileThatCannotBeReadOpensNoWindow) {
  Workbench w;
  const QString broken = w.folder.filePath(QStringLiteral("broken.kvx"));
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("\x01\x00\x05", 3);  // a name tag and a text cut short
  file.close();
  w.dialogs.openFiles = {broken};
  w.Action("actionOpenEnvironment")->trigger();
  // A file that fails to load opens no window, shows one message naming the file, is not
  // remembered, and the intro stays visible.
  EXPECT_TRUE(w.frame->Frames().isEmpty());
  ASSERT_EQ(w.dialogs.messages.size(), 1);
  EXPECT_TRUE(w.dialogs.messages[0].contains(QStringLiteral("broken.kvx")));
  EXPECT_TRUE(w.frame->RecentFiles().isEmpty());
  EXPECT_TRUE(w.frame->Intro()->isVisible());

  w.dialogs.openFiles = {};  // cancelled
  w.Action("actionOpenEnvironment")->trigger();
  // A cancelled open dialog shows no further message.
  EXPECT_EQ(w.dialogs.messages.size(), 1);
}

TEST(MainFrame, CtrlSGathersThePagesAndSaves) {
  Workbench w;
  w.Action("actionNewEnvironment")->trigger();
  CEnvironmentFormView* view = w.frame->ActiveFrame()->View();
  Child<QLineEdit>(view->TabCtrl(), "environmentName")->setText(QStringLiteral("Saved by Ctrl+S"));
  const QString path = w.folder.filePath(QStringLiteral("chosen.kvx"));
  w.dialogs.saveFiles = {path};
  // The new document has no file yet, so Ctrl+S asks for one; saveFilters and proposedNames record
  // the dialog's filter and the window title it proposed.
  QTest::keyClick(w.frame.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(w.dialogs.saveFilters, QStringList{"Kelvor Files (*.kvx)"});
  EXPECT_EQ(w.dialogs.proposedNames, QStringList{"Environment1"});
  // Reading the file back proves the text typed on the page reached the saved environment, not
  // only the widget.
  Environment saved;
  std::string error;
  ASSERT_TRUE(LoadEnvironmentFile(path.toStdString(), saved, error)) << error;
  EXPECT_EQ(saved.name, "Saved by Ctrl+S");
  // A successful save gives the document a path, clears the modified state and retitles the window
  // with the file name.
  EXPECT_TRUE(view->Document().hasFilePath);
  EXPECT_FALSE(view->IsModified());
  EXPECT_EQ(w.frame->ActiveFrame()->Title(), QStringLiteral("chosen.kvx"));

  // The next save writes the same file without asking.
  Child<QLineEdit>(view->TabCtrl(), "environmentName")->setText(QStringLiteral("Second"));
  w.Action("actionSaveEnvironment")->trigger();
  // Still one recorded filter: the second save asked no dialog.
  EXPECT_EQ(w.dialogs.saveFilters.size(), 1);
  ASSERT_TRUE(LoadEnvironmentFile(path.toStdString(), saved, error));
  EXPECT_EQ(saved.name, "Second");
}

TEST(MainFrame, AFailedSaveShowsWhyAndLosesNothing) {
  Workbench w;
  const QString quartic = w.Copy("quartic");
  const std::string before = ReadFile(quartic);
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(quartic);
  CEnvironmentFormView* view = frame->View();
  Child<QLineEdit>(view->TabCtrl(), "environmentName")->setText(QStringLiteral("Changed"));

  // Save As into a folder: refused; the document keeps its file.
  w.dialogs.saveFiles = {w.folder.path()};
  w.Action("actionSaveEnvironmentAs")->trigger();
  ASSERT_EQ(w.dialogs.messages.size(), 1);
  // The message must begin with this text; the file keeps its old bytes, and the page edit still
  // counts as modified, so it is not lost.
  EXPECT_TRUE(w.dialogs.messages[0].startsWith(QStringLiteral("Could not write to file "))) << w.dialogs.messages[0].toStdString();
  EXPECT_TRUE(view->Document().hasFilePath);
  EXPECT_EQ(view->Document().filePath, quartic.toStdString());
  EXPECT_EQ(ReadFile(quartic), before);
  EXPECT_TRUE(view->IsModified());

  // Save As cancelled in the dialog changes nothing either.
  w.Action("actionSaveEnvironmentAs")->trigger();
  EXPECT_EQ(view->Document().filePath, quartic.toStdString());
  EXPECT_TRUE(view->Document().hasFilePath);
  EXPECT_EQ(ReadFile(quartic), before);
}

TEST(MainFrame, ClosingAWindowWithUnsavedChangesAsks) {
  Workbench w;
  // NewEnvironment is called directly and returns the new window.
  CEnvironmentFrame* frame = w.frame->NewEnvironment();
  Child<QLineEdit>(frame->View()->TabCtrl(), "environmentName")->setText(QStringLiteral("Unsaved"));

  // The question names the window's title; Cancel leaves the window open.
  w.dialogs.saveAnswers = {SaveChoice::Cancel};
  w.Action("actionClose")->trigger();
  EXPECT_EQ(w.dialogs.saveQuestions, QStringList{"Environment1"});
  EXPECT_EQ(w.frame->Frames().size(), 1);

  // Save, then cancelling the file dialog, keeps the window too.
  w.dialogs.saveAnswers = {SaveChoice::Save};
  // saveFiles is empty, so the file dialog after Save counts as cancelled.
  w.Action("actionClose")->trigger();
  EXPECT_EQ(w.frame->Frames().size(), 1);

  const QString path = w.folder.filePath(QStringLiteral("kept.kvx"));
  w.dialogs.saveAnswers = {SaveChoice::Save};
  w.dialogs.saveFiles = {path};
  // With a path queued, Save writes the file and the window closes.
  w.Action("actionClose")->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.frame->Frames().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(path));

  CEnvironmentFrame* other = w.frame->NewEnvironment();
  // A change on another field counts as unsaved as well; Discard closes the window without
  // writing.
  Child<QLineEdit>(other->View()->TabCtrl(), "populationSize")->setText(QStringLiteral("10"));
  w.dialogs.saveAnswers = {SaveChoice::Discard};
  w.Action("actionClose")->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.frame->Frames().isEmpty());
}

TEST(MainFrame, QuittingAsksForEachChangedWindowAndCancelKeepsAll) {
  Workbench w;
  Child<QLineEdit>(w.frame->NewEnvironment()->View()->TabCtrl(), "environmentName")->setText(QStringLiteral("A"));
  w.frame->NewEnvironment();  // unchanged
  Child<QLineEdit>(w.frame->NewEnvironment()->View()->TabCtrl(), "environmentName")->setText(QStringLiteral("C"));

  // Only changed windows are asked, in order, so the unchanged second window is skipped; Discard
  // on the first lets it go, and Cancel on the third stops the quit, so close() returns false.
  w.dialogs.saveAnswers = {SaveChoice::Discard, SaveChoice::Cancel};
  EXPECT_FALSE(w.frame->close());
  EXPECT_EQ(w.dialogs.saveQuestions, (QStringList{"Environment1", "Environment3"}));
  QCoreApplication::processEvents();
  // Windows dealt with before the Cancel, the unchanged one included, are gone; only one remains
  // and the main window stays up.
  EXPECT_EQ(w.frame->Frames().size(), 1);
  EXPECT_TRUE(w.frame->isVisible());

  // Only the remaining changed window is asked now; Discard lets the quit go through.
  w.dialogs.saveAnswers = {SaveChoice::Discard};
  EXPECT_TRUE(w.frame->close());
}

TEST(MainFrame, TabsFollowTheMouseAndTheKeyboard) {
  Workbench w;
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(w.Copy("quartic"));
  CEnvironmentTabCtrl* tabs = frame->View()->TabCtrl();
  // A copy taken before switching tabs, to prove that moving between pages leaves the document
  // unchanged.
  const Environment before = frame->Document().environment;
  QTabBar* bar = tabs->tabBar();
  QStringList texts;
  for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i);
  EXPECT_EQ(texts, (QStringList{"Environment Identification", "Environmental Parameters", "Targets",
                                "Attributes And Terminals", "User Functions", "Base Program", "Fitness Calculation"}));

  // Clicking the centre of tab 3 selects Attributes And Terminals; only the current page is
  // visible, and focus moves into that page.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
  EXPECT_EQ(tabs->Current(), 3);
  EXPECT_TRUE(tabs->attributes->isVisible());
  EXPECT_FALSE(tabs->identification->isVisible());
  EXPECT_TRUE(tabs->attributes->isAncestorOf(QApplication::focusWidget()))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");

  // With focus on the tab bar each arrow key moves one tab: Right goes from 3 to 4, two Lefts from
  // 4 to 2, and focus stays on the bar.
  bar->setFocus();
  QTest::keyClick(bar, Qt::Key_Right);
  EXPECT_EQ(tabs->Current(), 4);
  EXPECT_TRUE(tabs->userFunctions->isVisible());
  EXPECT_FALSE(tabs->attributes->isVisible());
  QTest::keyClick(bar, Qt::Key_Left);
  QTest::keyClick(bar, Qt::Key_Left);
  EXPECT_EQ(tabs->Current(), 2);
  EXPECT_TRUE(tabs->targets->isVisible());
  EXPECT_TRUE(bar->hasFocus());
  EXPECT_EQ(frame->Document().environment, before);
}

TEST(QtUserDialogs, MessageBoxesAreCaptionedKelvor) {
  QtUserDialogs dialogs;
  QString caption;
  QString text;
  // A message box blocks inside its own event loop, so a zero-delay timer fires while it is up,
  // reads the active modal box and closes it, letting ShowMessage return.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    box->accept();
  });
  dialogs.ShowMessage(nullptr, QStringLiteral("Depth cannot be less than two."));
  EXPECT_EQ(caption, QStringLiteral("Kelvor"));
  EXPECT_EQ(text, QStringLiteral("Depth cannot be less than two."));

  // Pressing Yes in the box makes AskYesNo return true; the caption must match the message box's.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_TRUE(dialogs.AskYesNo(nullptr, QStringLiteral("Really remove F?"), true));
  EXPECT_EQ(caption, QStringLiteral("Kelvor"));
}

}  // namespace
}  // namespace kelvor::ui
