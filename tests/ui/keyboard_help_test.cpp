// The keyboard and the help of the workbench: page keys, F5 and Shift+F5, the unsaved
// mark in the title, the manual and What's This, and opening a copy of an example.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QWhatsThis>
#include <QWindow>

#include "engine/simulation.h"
#include "ui/shell/environment_frame.h"
#include "ui/pages/field_help.h"
#include "ui/shell/intro_dialog.h"
#include "ui/pages/tab_edit.h"
#include "ui/workbench.h"

namespace kelvor::ui {
namespace {

using testing::Child;
using testing::ReadFile;
using testing::Workbench;

// What the platform shows as the main window's title.
QString ShownTitle(const QWidget& window) { return window.windowHandle()->title(); }

// Gives widget the keyboard focus, as a click would, and checks that it has it.
void Focus(QWidget* widget) {
  widget->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), widget) << widget->objectName().toStdString();
}

QMenu* MenuTitled(const CMainFrame& frame, const QString& title) {
  for (QAction* action : frame.menuBar()->actions()) {
    if (action->text() == title) return action->menu();
  }
  return nullptr;
}

QTextBrowser* HelpBrowser(const Workbench& w) {
  auto* browser = w.frame->findChild<QTextBrowser*>(QStringLiteral("helpBrowser"));
  return browser != nullptr && browser->isVisible() ? browser : nullptr;
}

// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp move through the seven pages from
// any control of the window: an edit, a code editor, a list, a combo box, a slider,
// the tab bar; they neither type into the control nor switch to another window.
TEST(Keyboard, PageKeysMoveThroughThePagesWhereverTheFocusIs) {
  Workbench w;
  w.frame->NewEnvironment();
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(w.Copy("sextic"));
  ASSERT_NE(frame, nullptr);
  CEnvironmentTabCtrl* tabs = frame->View()->TabCtrl();
  const struct {
    int page;
    QWidget* control;
  } places[] = {{0, Child<QLineEdit>(tabs, "environmentName")},
                {0, Child<CMultiLineEdit>(tabs, "environmentDescription")},
                {1, Child<QLineEdit>(tabs, "populationSize")},
                {1, Child<QRadioButton>(tabs, "grow")},
                {2, Child<CRowListCtrl>(tabs, "targetList")},
                {2, Child<QSlider>(tabs, "argumentCountSlider")},
                {3, Child<QComboBox>(tabs, "attributeType")},
                {4, Child<CTabEdit>(tabs, "functionCode")},
                {4, Child<QTreeWidget>(tabs, "functionTree")},
                {5, Child<CTabEdit>(tabs, "baseProgram")},
                {6, Child<QLineEdit>(tabs, "standardizedFitnessFormula")},
                {6, tabs->tabBar()}};
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int step;
  } keys[] = {{Qt::Key_Tab, Qt::ControlModifier, 1},
              // X11 sends Shift+Tab as Backtab; other platforms as Tab.
              {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
              {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1},
              {Qt::Key_PageDown, Qt::ControlModifier, 1},
              {Qt::Key_PageUp, Qt::ControlModifier, -1}};
  const Environment before = frame->Document().environment;
  for (const auto& place : places) {
    for (const auto& key : keys) {
      SCOPED_TRACE(place.control->objectName().toStdString() + " " + QKeySequence(key.key | key.modifiers).toString().toStdString());
      tabs->SetCurrent(place.page);
      Focus(place.control);
      QTest::keyClick(place.control, key.key, key.modifiers);
      EXPECT_EQ(tabs->Current(), (place.page + key.step + 7) % 7);
      EXPECT_EQ(w.frame->ActiveFrame(), frame);
    }
  }
  EXPECT_FALSE(frame->View()->IsModified());
  EXPECT_EQ(frame->Document().environment, before);

  // From a field the next page takes the keyboard; from the tab bar the bar keeps it.
  tabs->SetCurrent(0);
  Focus(Child<QLineEdit>(tabs, "environmentName"));
  QTest::keyClick(Child<QLineEdit>(tabs, "environmentName"), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(tabs->parameters->isAncestorOf(QApplication::focusWidget()));
  Focus(tabs->tabBar());
  QTest::keyClick(tabs->tabBar(), Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(tabs->Current(), 2);
  EXPECT_TRUE(tabs->tabBar()->hasFocus());
}

// Ctrl+F6 and Ctrl+Shift+F6 switch between the environment windows instead.
TEST(Keyboard, CtrlF6SwitchesEnvironmentWindows) {
  Workbench w;
  CEnvironmentFrame* first = w.frame->OpenEnvironmentFile(w.Copy("quartic"));
  CEnvironmentFrame* second = w.frame->NewEnvironment();
  ASSERT_EQ(w.frame->ActiveFrame(), second);
  Focus(Child<QLineEdit>(second->View()->TabCtrl(), "environmentName"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier);
  EXPECT_EQ(w.frame->ActiveFrame(), first);
  EXPECT_EQ(first->View()->TabCtrl()->Current(), 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w.frame->ActiveFrame(), second);
}

// F5 executes and Shift+F5 stops, from a field of the window, and the Simulation menu
// shows both keys.
TEST(Keyboard, F5ExecutesAndShiftF5Stops) {
  Workbench w;
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(w.Copy("quartic"));
  ASSERT_NE(frame, nullptr);
  CEnvironmentFormView* view = frame->View();
  EXPECT_EQ(w.Action("actionExecute")->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(w.Action("actionStop")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F5));
  QMenu* simulation = MenuTitled(*w.frame, QStringLiteral("Simulation"));
  ASSERT_NE(simulation, nullptr);
  EXPECT_TRUE(simulation->actions().contains(w.Action("actionExecute")));
  EXPECT_TRUE(simulation->actions().contains(w.Action("actionStop")));

  view->SetRunPacing({.generationLimit = 1});
  QLineEdit* field = Child<QLineEdit>(view->TabCtrl(), "populationSize");
  view->TabCtrl()->SetCurrent(1);
  Focus(field);
  ASSERT_TRUE(view->LastRunStatus().isEmpty());
  QTest::keyClick(field, Qt::Key_F5);
  EXPECT_FALSE(view->LastRunStatus().isEmpty());  // a run of one generation has been made
  EXPECT_TRUE(w.dialogs.questions.isEmpty());

  // Shift+F5 during a run asks, and Yes ends it.
  w.dialogs.yesNoAnswers = {true};
  bool pressed = false;
  view->SetRunPacing({.beforeDispatch = [&] {
    if (pressed || view->HeldSimulation() == nullptr) return;
    pressed = true;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5, Qt::ShiftModifier);
  }});
  QTest::keyClick(field, Qt::Key_F5);
  view->SetRunPacing({});
  EXPECT_TRUE(pressed);
  EXPECT_EQ(w.dialogs.questions, QStringList{QStringLiteral("Really halt the execution?")});
  EXPECT_EQ(view->LastRunStatus(), QStringLiteral("**SIMULATION CANCELED**"));
}

// An environment with unsaved changes shows "*" after its name, in its own title and
// in the main window's; saving, or undoing the change, takes it away.
TEST(Keyboard, AnUnsavedEnvironmentShowsAStarInItsTitle) {
  Workbench w;
  const QString path = w.Copy("quartic");
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(path);
  ASSERT_NE(frame, nullptr);
  CEnvironmentTabCtrl* tabs = frame->View()->TabCtrl();
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("quartic.kvx[*]"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(frame->isWindowModified());
  EXPECT_EQ(ShownTitle(*w.frame), QStringLiteral("Kelvor - [quartic.kvx]"));

  // Typing.
  QLineEdit* name = Child<QLineEdit>(tabs, "environmentName");
  Focus(name);
  QTest::keyClicks(name, QStringLiteral("!"));
  QTRY_VERIFY(frame->isWindowModified());
  EXPECT_EQ(ShownTitle(*w.frame), QStringLiteral("Kelvor - [quartic.kvx*]"));
  QTest::keyClick(name, Qt::Key_Backspace);
  QTRY_VERIFY(!frame->isWindowModified());
  EXPECT_EQ(ShownTitle(*w.frame), QStringLiteral("Kelvor - [quartic.kvx]"));

  // A change made with a button: a fitness case added, then saved.
  tabs->SetCurrent(2);
  Child<QLineEdit>(tabs, "arg1")->setText(QStringLiteral("2"));
  Child<QLineEdit>(tabs, "targetValue")->setText(QStringLiteral("30"));
  QTest::mouseClick(Child<QPushButton>(tabs, "addTarget"), Qt::LeftButton);
  QTRY_VERIFY(frame->isWindowModified());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  QTRY_VERIFY(!frame->isWindowModified());
  EXPECT_NE(ReadFile(path), ReadFile(testing::Example("quartic")));

  // A user function stored with its button.
  tabs->SetCurrent(4);
  Child<QLineEdit>(tabs, "functionName")->setText(QStringLiteral("Twice"));
  Child<CTabEdit>(tabs, "functionCode")->SetBytes("&Twice := 2 * &n;");
  QTRY_VERIFY(!frame->isWindowModified());  // not stored yet: the environment is the same
  QTest::mouseClick(Child<QPushButton>(tabs, "storeFunction"), Qt::LeftButton);
  QTRY_VERIFY(frame->isWindowModified());

  // A name that holds the mark itself is shown as it is.
  const QString oddPath = w.folder.filePath(QStringLiteral("a[*]b.kvx"));
  ASSERT_TRUE(QFile::copy(testing::Example("sextic"), oddPath));
  CEnvironmentFrame* marked = w.frame->OpenEnvironmentFile(oddPath);
  ASSERT_NE(marked, nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(marked->Title(), QStringLiteral("a[*]b.kvx"));
  EXPECT_EQ(ShownTitle(*w.frame), QStringLiteral("Kelvor - [a[*]b.kvx]"));
}

// Every field of the seven pages has a tooltip and a What's This text; in What's This
// mode (the toolbar's button, or Shift+F1) a click on a field shows its text.
TEST(Help, EveryFieldOfThePagesDescribesItself) {
  Workbench w;
  CEnvironmentFrame* frame = w.frame->NewEnvironment();
  CEnvironmentTabCtrl* tabs = frame->View()->TabCtrl();
  int fields = 0;
  for (int page = 0; page < CEnvironmentTabCtrl::kPageCount; ++page) {
    for (QWidget* widget : tabs->widget(page)->findChildren<QWidget*>()) {
      const QString name = widget->objectName();
      // Qt's own inner parts (a combo box's edit, a list's scroll bars) belong to their control.
      if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
      const bool field = qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
                         qobject_cast<QComboBox*>(widget) != nullptr || qobject_cast<QAbstractButton*>(widget) != nullptr ||
                         qobject_cast<QAbstractSlider*>(widget) != nullptr || qobject_cast<QTreeWidget*>(widget) != nullptr;
      if (!field) continue;
      ++fields;
      EXPECT_FALSE(widget->toolTip().isEmpty()) << name.toStdString();
      EXPECT_GT(widget->whatsThis().size(), widget->toolTip().size()) << name.toStdString();
    }
  }
  EXPECT_GE(fields, 70);
  // And the table names no field that is gone.
  for (const FieldHelp& entry : FieldHelpTable()) {
    EXPECT_NE(tabs->findChild<QWidget*>(entry.objectName), nullptr) << entry.objectName.toStdString();
  }

  tabs->SetCurrent(1);
  QLineEdit* population = Child<QLineEdit>(tabs, "populationSize");
  w.Action("actionContextHelp")->trigger();
  ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
  QTest::mouseClick(population, Qt::LeftButton);
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
  QWidget* popup = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && (top->inherits("QWhatsThat") || top->windowType() == Qt::Popup)) popup = top;
  }
  ASSERT_NE(popup, nullptr) << "no What's This text was shown";
  QWhatsThis::hideText();
}

// F1 opens the manual at the page shown; Help Topics at its contents. The manual's
// links all lead somewhere: to a page of it, and to a heading of that page.
TEST(Help, F1AndHelpTopicsOpenTheManual) {
  Workbench w;
  EXPECT_EQ(HelpBrowser(w), nullptr);
  w.Action("actionHelpTopics")->trigger();
  QTextBrowser* browser = HelpBrowser(w);
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(w.dialogs.messages.isEmpty());
  EXPECT_EQ(browser->source().fileName(), QStringLiteral("index.md"));
  EXPECT_EQ(browser->window()->windowTitle(), QStringLiteral("Kelvor Help"));
  EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Kelvor"))) << browser->toPlainText().toStdString();

  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(w.Copy("quartic"));
  ASSERT_NE(frame, nullptr);
  CEnvironmentTabCtrl* tabs = frame->View()->TabCtrl();
  QWidget* const fields[] = {Child<QLineEdit>(tabs, "environmentName"),     Child<QLineEdit>(tabs, "populationSize"),
                             Child<QLineEdit>(tabs, "arg1"),      Child<QLineEdit>(tabs, "attributeName"),
                             Child<CTabEdit>(tabs, "functionCode"),        Child<CTabEdit>(tabs, "baseProgram"),
                             Child<QLineEdit>(tabs, "rawFitnessFormula")};
  for (int page = 0; page < CEnvironmentTabCtrl::kPageCount; ++page) {
    // Back to the main window, once the help window has taken the focus.
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(w.frame.get());
    tabs->SetCurrent(page);
    QWidget* field = fields[page];
    Focus(field);
    QTest::keyClick(field, Qt::Key_F1);
    ASSERT_EQ(HelpBrowser(w), browser);  // the same window, shown again
    EXPECT_EQ(browser->source().fileName(), QStringLiteral("pages.md"));
    // The heading of that page is in view, as near the top as the text allows.
    const QString tab = tabs->tabText(page);
    QTextBlock heading;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
      if (block.blockFormat().headingLevel() > 0 && block.text() == tab) heading = block;
    }
    ASSERT_TRUE(heading.isValid()) << "pages.md has no heading " << tab.toStdString();
    QTextCursor cursor(heading);
    const QRect place = browser->cursorRect(cursor);
    EXPECT_TRUE(browser->viewport()->rect().contains(place)) << tab.toStdString();
    const QScrollBar* bar = browser->verticalScrollBar();
    if (bar->value() < bar->maximum()) {
      EXPECT_LT(place.top(), 40) << tab.toStdString();
    }
  }
}

// Every link of every page of the manual leads to a page that exists and, with a
// "#", to one of its headings.
TEST(Help, TheManualsLinksLeadSomewhere) {
  Workbench w;
  w.Action("actionHelpTopics")->trigger();
  QTextBrowser* browser = HelpBrowser(w);
  ASSERT_NE(browser, nullptr);
  const QDir folder = QFileInfo(browser->source().toLocalFile()).dir();
  const QStringList pages = folder.entryList({QStringLiteral("*.md")}, QDir::Files);
  EXPECT_GE(pages.size(), 5) << folder.path().toStdString();
  int links = 0;
  for (const QString& page : pages) {
    browser->setSource(QUrl::fromLocalFile(folder.filePath(page)));
    QStringList targets;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QString href = it.fragment().charFormat().anchorHref();
        if (!href.isEmpty() && !targets.contains(href)) targets << href;
      }
    }
    for (const QString& href : targets) {
      SCOPED_TRACE(page.toStdString() + " -> " + href.toStdString());
      const QUrl url(href);
      if (!url.scheme().isEmpty()) {
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        continue;
      }
      ++links;
      const QString file = url.path().isEmpty() ? page : url.path();
      ASSERT_TRUE(QFileInfo::exists(folder.filePath(file)));
      if (url.hasFragment()) {
        browser->setSource(QUrl::fromLocalFile(folder.filePath(file)));
        bool found = false;
        for (QTextBlock block = browser->document()->begin(); block.isValid() && !found; block = block.next()) {
          for (auto it = block.begin(); !it.atEnd() && !found; ++it) {
            found = it.fragment().charFormat().anchorNames().contains(url.fragment());
          }
        }
        EXPECT_TRUE(found);
        browser->setSource(QUrl::fromLocalFile(folder.filePath(page)));
      }
    }
  }
  EXPECT_GE(links, 15);
}

// File -> Open Example lists the shipped examples; choosing one opens a copy that has
// no file yet, so that Save asks for a name and the shipped file stays as it is.
TEST(OpenExample, OpensACopyThatSaveWritesElsewhere) {
  Workbench w;
  QMenu* file = MenuTitled(*w.frame, QStringLiteral("&File"));
  ASSERT_NE(file, nullptr);
  QStringList texts;
  QMenu* examples = nullptr;
  for (QAction* action : file->actions()) {
    if (action->isSeparator()) continue;
    texts << action->text();
    if (action->menu() != nullptr && action->text() == QStringLiteral("Open &Example")) examples = action->menu();
  }
  EXPECT_EQ(texts.mid(0, 3), (QStringList{"&New Environment", "&Open Environment", "Open &Example"}));
  ASSERT_NE(examples, nullptr);
  emit examples->aboutToShow();
  QStringList names;
  QAction* quartic = nullptr;
  for (QAction* action : examples->actions()) {
    names << action->text();
    if (action->text() == QStringLiteral("quartic")) quartic = action;
  }
  EXPECT_EQ(names, (QStringList{"factorial", "multiplexer", "noisy-plane", "quartic", "sextic"}));
  ASSERT_NE(quartic, nullptr);

  const std::string shipped = ReadFile(testing::Example("quartic"));
  quartic->trigger();
  CEnvironmentFrame* frame = w.frame->ActiveFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Title(), QStringLiteral("quartic"));
  EXPECT_FALSE(w.frame->Intro()->isVisible());
  EXPECT_FALSE(frame->Document().hasFilePath);
  EXPECT_EQ(Child<QLineEdit>(frame->View()->TabCtrl(), "environmentName")->text(), QStringLiteral("Quartic polynomial"));
  EXPECT_FALSE(frame->View()->IsModified());
  EXPECT_TRUE(w.frame->RecentFiles().isEmpty());

  const QString path = w.folder.filePath(QStringLiteral("mine.kvx"));
  w.dialogs.saveFiles = {path};
  w.Action("actionSaveEnvironment")->trigger();
  EXPECT_EQ(w.dialogs.proposedNames, QStringList{"quartic"});
  EXPECT_EQ(ReadFile(path), shipped);
  EXPECT_EQ(ReadFile(testing::Example("quartic")), shipped);
  EXPECT_EQ(frame->Title(), QStringLiteral("mine.kvx"));
}

}  // namespace
}  // namespace kelvor::ui
