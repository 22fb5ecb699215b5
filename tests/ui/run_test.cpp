// Execute and Stop in the environment window, the honor-roll buttons and the viewers,
// with runs of the shipped examples; the command line is the reference for what a run
// with a given seed must give.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QComboBox>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <functional>

#include "document/environment_doc.h"
#include "engine/random.h"
#include "ui/run/process_random.h"
#include "engine/simulation.h"
#include "render/functional_list.h"
#include "render/render_sources.h"
#include "ui/pages/base_program_page.h"
#include "ui/viewer/case_trace_view.h"
#include "ui/shell/environment_frame.h"
#include "ui/viewer/individual_view_dialog.h"
#include "ui/pages/parameters_page.h"
#include "ui/pages/tab_edit.h"
#include "ui/common/user_dialogs.h"
#include "ui/workbench.h"

namespace kelvor::ui {
namespace {

using testing::Example;
using testing::ReadFile;
using testing::RunCommandLine;
using testing::Child;
using testing::Workbench;
using testing::HonorRollButton;
using testing::NextButton;
using testing::PreviousButton;

// The example with changes, as a file in the workbench's folder.
QString Variant(const Workbench& w, const char* example, const char* name,
                const std::function<void(Environment&)>& change) {
  // Opens the named example into a fresh document, lets change edit its environment, then saves
  // the result under a new name. Open and save failures are recorded with EXPECT rather than
  // ASSERT, so the path comes back even when a step failed and the caller's next step shows the
  // damage.
  CEnvironmentDoc document;
  std::string error;
  EXPECT_TRUE(document.OpenFile(QFile::encodeName(Example(example)).toStdString(), error)) << error;
  change(document.environment);
  // The variant lands beside the copied examples, e.g. name "endless" gives endless.kvx in the
  // workbench folder, so each Workbench gets its own files.
  const QString path = w.folder.filePath(QLatin1String(name) + QStringLiteral(".kvx"));
  EXPECT_TRUE(document.SaveToFile(QFile::encodeName(path).toStdString(), error)) << error;
  return path;
}

// A quartic run that only a stop ends.
QString Endless(const Workbench& w) {
  // Only these three fields differ from the quartic example; every other setting stays as shipped.
  return Variant(w, "quartic", "endless", [](Environment& env) {
    env.fitnessThreshold = 0;
    env.maxUnproductiveGenerations = 1000000;
    env.shrinkageGenerations = 1000000;
  });
}

// Four decimals, e.g. 0.81234 gives "0.8123", the same text the honor-roll buttons show. Comparing
// labels rather than doubles ignores digits the JSON and the in-process run may round differently.
QString Label(double fitness) { return QString::asprintf("%1.4f", fitness); }

// Returns null when the frame could not be opened; callers ASSERT on the result, so a failure
// stops the test there.
CEnvironmentFormView* Open(Workbench& w, const QString& path) {
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(path);
  EXPECT_NE(frame, nullptr);
  return frame != nullptr ? frame->View() : nullptr;
}

// Seeds the one process-wide stream before opening, then runs twice in the same view and checks
// each run against a command-line run started at the same point in that stream.
TEST(Run, ExecuteGivesTheCommandLinesHonorRollAndEveryRunOfASessionReplays) {
  Workbench w;
  const QString path = w.Copy("quartic");
  const QString cFolder = w.folder.filePath(QStringLiteral("c"));
  ProcessRandom().Seed(7);
  CEnvironmentFormView* view = Open(w, path);
  ASSERT_NE(view, nullptr);
  // The second run starts where the first left the session's one stream.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // The draws taken so far: zero before the first run, and whatever the first run consumed
    // before the second, which is why the replay command needs a skip count as well as the seed.
    const uint64_t draws = ProcessRandom().Draws();
    EXPECT_EQ(draws == 0, run == 1);
    // Execute returns only after the run is over, so the status, simulation and buttons below all
    // belong to this run.
    ASSERT_TRUE(view->Execute());
    EXPECT_TRUE(view->LastRunStatus().startsWith(QStringLiteral("SIMULATION COMPLETE: ")));
    // The replay command carries the seed and the draws to skip, e.g. run 2 with 40000 draws
    // already taken gives --skip-draws 40000.
    EXPECT_EQ(view->ReplayCommand(), QStringLiteral("kelvor-cli run %1 --seed 7 --skip-draws %2 --json").arg(path).arg(draws));
    // The same arguments as the replay command plus --c-out, which makes the command line write
    // one C file per honor-roll entry into cFolder for the viewer comparison below.
    const QJsonObject end = RunCommandLine({QStringLiteral("run"), path, QStringLiteral("--seed"), QStringLiteral("7"),
                                            QStringLiteral("--skip-draws"), QString::number(draws),
                                            QStringLiteral("--json"), QStringLiteral("--c-out"), cFolder});
    EXPECT_EQ(end[QStringLiteral("status")].toString(), view->LastRunStatus());
    const QJsonArray roll = end[QStringLiteral("honorRoll")].toArray();
    const Simulation* simulation = view->HeldSimulation();
    ASSERT_NE(simulation, nullptr);
    // ASSERT before the loop so that indexing the simulation's honor roll by the JSON's positions
    // can never run past its end.
    ASSERT_EQ(roll.size(), static_cast<qsizetype>(simulation->HonorRoll().size()));
    for (qsizetype i = 0; i < roll.size(); ++i) {
      const QJsonObject expected = roll[i].toObject();
      const Individual& entry = simulation->HonorRoll()[static_cast<size_t>(i)];
      EXPECT_EQ(entry.identifier, expected[QStringLiteral("id")].toInt()) << i;
      // Fitness is compared through Label, to four decimals, both for the entry and for its
      // button.
      EXPECT_EQ(Label(entry.fitness), Label(expected[QStringLiteral("fitness")].toDouble())) << i;
      EXPECT_EQ(QString::fromLatin1(NodeToFunctionalList(entry.tree.get())),
                expected[QStringLiteral("functionalList")].toString())
          << i;
      // Buttons are numbered from 1 while roll positions start at 0, so entry i is on button i +
      // 1.
      CHonorRollButton* button = HonorRollButton(view, static_cast<int>(i) + 1);
      EXPECT_TRUE(button->isVisible()) << i;
      EXPECT_EQ(button->Label(), Label(expected[QStringLiteral("fitness")].toDouble())) << i;
    }
    // What a viewer saves is the C file the command line writes for that entry.
    for (int k = 1; k <= 2; ++k) {
      // k is the rank, from 1; the command line names the matching file rank-01.c, rank-02.c and
      // so on.
      CIndividualViewDialog* viewer = view->OpenHonorRollIndividual(k);
      ASSERT_NE(viewer, nullptr);
      // The run number in the name keeps the second run's saves from overwriting the first's.
      const QString target = w.folder.filePath(QStringLiteral("viewer-%1-%2.c").arg(run).arg(k));
      // The scripted save dialog hands out this path the next time a file name is asked for.
      w.dialogs.saveFiles.push_back(target);
      ASSERT_TRUE(viewer->SaveAsText());
      EXPECT_EQ(ReadFile(target), ReadFile(cFolder + QStringLiteral("/rank-0%1.c").arg(k)));
      // After switching, Text holds the functional list, which must match the command line's text
      // for the same rank.
      viewer->ViewAsFunction();
      EXPECT_EQ(QString::fromLatin1(viewer->Text()), roll[k - 1].toObject()[QStringLiteral("functionalList")].toString());
      viewer->close();
    }
  }
  // Only the first save dialog's filter and proposed name are checked; the later saves are driven
  // by the queued paths.
  EXPECT_EQ(w.dialogs.saveFilters.first(), QStringLiteral("C source code files(*.c)"));
  EXPECT_EQ(w.dialogs.proposedNames.first(), QStringLiteral("KelvorGenFunct"));
  // Neither run nor any save may have raised a message; the join puts any that did into the
  // failure output.
  EXPECT_TRUE(w.dialogs.messages.isEmpty()) << w.dialogs.messages.join(QLatin1Char('\n')).toStdString();
}

// A first run fills the buttons, then a broken base program makes the next Execute fail during
// preparation.
TEST(Run, AFailedPreparationShowsItsMessageAndHoldsNoSimulation) {
  Workbench w;
  ProcessRandom().Seed(3);
  CEnvironmentFormView* view = Open(w, w.Copy("quartic"));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->Execute());
  ASSERT_TRUE(HonorRollButton(view, 1)->isVisible());

  // Editing the base-program tab is enough; Execute picks up the new text and fails to compile it.
  Child<CTabEdit>(view->TabCtrl(), "baseProgram")->setPlainText(QStringLiteral("&Result := RPB(;"));
  EXPECT_FALSE(view->Execute());
  // Exactly two messages: the compiler's error first, then the refusal to execute.
  ASSERT_EQ(w.dialogs.messages.size(), 2) << w.dialogs.messages.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(w.dialogs.messages.first().startsWith(QStringLiteral("Error in compile: ")))
      << w.dialogs.messages.first().toStdString();
  EXPECT_EQ(w.dialogs.messages.last(), QStringLiteral("Base Program has errors.  Cannot execute"));
  // The failed preparation also drops the simulation the first run left behind.
  EXPECT_EQ(view->HeldSimulation(), nullptr);
  // The earlier run's buttons would open nothing now.
  for (int k = 1; k <= 5; ++k) EXPECT_FALSE(HonorRollButton(view, k)->isVisible()) << k;
  EXPECT_EQ(view->OpenHonorRollIndividual(1), nullptr);
  // After the failure the actions are back in their idle state: Execute on, Stop off.
  EXPECT_TRUE(w.Action("actionExecute")->isEnabled());
  EXPECT_FALSE(w.Action("actionStop")->isEnabled());
}

// Stop asks first; Yes ends the run as cancelled at its next stop test, No changes
// nothing. While the run goes nothing may take the running document away.
TEST(Run, StopAsksAndOnlyYesEndsTheRun) {
  // Yes cancels the run, so Execute reports no completion; No leaves the run to complete by
  // itself.
  const struct {
    bool answer;
    bool completes;
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Workbench w;
    // Only a stop ends the endless run; the other one completes by itself.
    CEnvironmentFormView* view = Open(w, c.answer ? Endless(w) : w.Copy("quartic"));
    ASSERT_NE(view, nullptr);
    ProcessRandom().Seed(5);
    // One scripted answer, for the one question Stop asks.
    w.dialogs.yesNoAnswers = {c.answer};
    int generationsSeen = 0;
    // The hook records the held simulation's generation count each time it is called, so the Yes
    // case can check how far the run had got when the stop took effect.
    view->SetRunPacing({.beforeDispatch = [&] {
      if (const Simulation* simulation = view->HeldSimulation()) generationsSeen = simulation->generations;
    }});
    bool checkedDuringRun = false;
    // Queued to the frame, the lambda runs only once Execute pumps events during the run;
    // checkedDuringRun proves the checks really happened while running.
    QMetaObject::invokeMethod(
        w.frame.get(),
        [&] {
          checkedDuringRun = true;
          EXPECT_TRUE(view->IsRunning());
          EXPECT_FALSE(w.Action("actionExecute")->isEnabled());
          EXPECT_FALSE(w.Action("actionSaveEnvironment")->isEnabled());
          EXPECT_FALSE(w.Action("actionSaveEnvironmentAs")->isEnabled());
          EXPECT_TRUE(w.Action("actionStop")->isEnabled());
          // A second Execute and a save during the run both refuse and return false.
          EXPECT_FALSE(view->Execute());  // one run at a time
          EXPECT_FALSE(view->SaveEnvironment());
          EXPECT_FALSE(HonorRollButton(view, 1)->isVisible());
          // Triggering Stop asks the question, answered from yesNoAnswers; with Yes the run ends
          // at its next stop test.
          w.Action("actionStop")->trigger();
        },
        Qt::QueuedConnection);
    // Execute returns true only for a run that completed.
    EXPECT_EQ(view->Execute(), c.completes);
    EXPECT_TRUE(checkedDuringRun);
    EXPECT_EQ(w.dialogs.questions, QStringList{QStringLiteral("Really halt the execution?")});
    EXPECT_FALSE(view->IsRunning());
    // A cancelled run holds no simulation and shows no buttons; a completed one keeps both.
    EXPECT_EQ(view->HeldSimulation() != nullptr, c.completes);
    EXPECT_EQ(HonorRollButton(view, 1)->isVisible(), c.completes);
    if (c.completes) {
      EXPECT_TRUE(view->LastRunStatus().startsWith(QStringLiteral("SIMULATION COMPLETE: ")));
    } else {
      EXPECT_EQ(view->LastRunStatus(), QStringLiteral("**SIMULATION CANCELED**"));
      // The question came while the initial population was made, so the hook can have seen
      // generation 1 at most.
      EXPECT_LE(generationsSeen, 1);  // asked during the initial population
    }
    EXPECT_TRUE(w.Action("actionExecute")->isEnabled());
    EXPECT_FALSE(w.Action("actionStop")->isEnabled());
    EXPECT_TRUE(w.Action("actionSaveEnvironment")->isEnabled());
  }
}

// With no evaluation limit one evolved loop, or here the base program itself, never
// ends by itself: the interpreter's pump points still let Stop in.
TEST(Run, StopEndsAnEvaluationThatNeverEnds) {
  Workbench w;
  const QString path = Variant(w, "quartic", "loop", [](Environment& env) {
    // The base program loops forever, and maxEvaluations set to 0 takes away the evaluation limit,
    // so no evaluation ends by itself.
    env.baseProgram = "&Result := RPB();\r\nWhile (TRUE) { &Result := &Result; }";
    env.maxEvaluations = 0;
  });
  CEnvironmentFormView* view = Open(w, path);
  ASSERT_NE(view, nullptr);
  w.dialogs.yesNoAnswers = {true};
  // The first pump point of generation 1 comes before its first test; the next one is
  // inside that test's evaluation.
  int pointsInTesting = 0;
  int lastGeneration = 0;
  // A zero pump interval, together with the counting hook below, lets the test pick the exact pump
  // point at which Stop is triggered.
  RunPacing pacing;
  pacing.pumpIntervalMs = 0;
  // The hook returns early until a simulation is held, so the count covers only pump points of the
  // running simulation.
  pacing.beforeDispatch = [&] {
    const Simulation* simulation = view->HeldSimulation();
    if (simulation == nullptr) return;
    lastGeneration = simulation->generations;
    // The count rises only in generation 1, because of the &&; the second such point is inside the
    // first test's evaluation, where Stop is triggered.
    if (simulation->generations == 1 && ++pointsInTesting == 2) w.Action("actionStop")->trigger();
  };
  view->SetRunPacing(std::move(pacing));
  // Cancelled runs make Execute return false.
  EXPECT_FALSE(view->Execute());
  // The stop ended the endless evaluation where it was: the run never reached another
  // generation, however often the run's thread pumped while the other testing threads
  // came to see the stop.
  EXPECT_GE(pointsInTesting, 2);
  // Still generation 1: the endless evaluation ended where it was and no further generation began.
  EXPECT_EQ(lastGeneration, 1);
  EXPECT_EQ(view->LastRunStatus(), QStringLiteral("**SIMULATION CANCELED**"));
}

TEST(Run, ClosingTheRunningWindowStopsTheRunAndClosesAfterIt) {
  Workbench w;
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(Endless(w));
  ASSERT_NE(frame, nullptr);
  // The QPointer turns null once the frame is deleted, so the test can check deletion without
  // touching a dangling pointer.
  QPointer<CEnvironmentFrame> guard(frame);
  // No first: the window stays and the run goes on; Yes: it stops, then the window goes.
  w.dialogs.yesNoAnswers = {false, true};
  // Queued so that both closes happen while Execute is pumping events during the run.
  QMetaObject::invokeMethod(
      w.frame.get(),
      [&] {
        // First close: the question is answered No, so the window refuses to close and the run
        // goes on.
        EXPECT_FALSE(frame->close());
        EXPECT_TRUE(frame->View()->IsRunning());
        // Second close: Yes stops the run, yet close still returns false, because the window waits
        // for the run to end before it goes.
        EXPECT_FALSE(frame->close());
      },
      Qt::QueuedConnection);
  EXPECT_FALSE(frame->View()->Execute());
  EXPECT_EQ(w.dialogs.questions.size(), 2);
  // A few passes of the event loop let the closing that follows the run happen, then posted
  // deferred deletes are carried out.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // Deferred deletion is not done by processEvents alone; this flushes it so the frame is really
  // gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
  EXPECT_TRUE(w.frame->Frames().isEmpty());
  // Closing after the stop asked no save question.
  EXPECT_TRUE(w.dialogs.saveQuestions.isEmpty());
}

TEST(Run, QuittingDuringARunStopsItAndThenQuits) {
  Workbench w;
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(Endless(w));
  ASSERT_NE(frame, nullptr);
  w.dialogs.yesNoAnswers = {true};
  // Closing the main window during the run asks the stop question and refuses for now.
  QMetaObject::invokeMethod(
      w.frame.get(), [&] { EXPECT_FALSE(w.frame->close()); }, Qt::QueuedConnection);
  // The Yes answer cancels the run, so Execute returns false.
  EXPECT_FALSE(frame->View()->Execute());
  EXPECT_EQ(w.dialogs.questions, QStringList{QStringLiteral("Really halt the execution?")});
  // The main window hides within a few event-loop passes after the run has ended.
  for (int i = 0; i < 5 && w.frame->isVisible(); ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(w.frame->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.frame->Frames().isEmpty());
}

// The five buttons show five honor-roll positions from the first one; the arrows page
// by five.
TEST(Run, TheHonorRollButtonsPageThroughTwelveEntries) {
  Workbench w;
  ProcessRandom().Seed(11);
  // An honor roll of 12 entries gives pages of 5, 5 and 2 buttons.
  CEnvironmentFormView* view = Open(w, Variant(w, "quartic", "twelve", [](Environment& env) { env.honorRollSize = 12; }));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->Execute());
  const Simulation* simulation = view->HeldSimulation();
  ASSERT_EQ(simulation->HonorRoll().size(), 12u);
  // firstEntry is zero-based while FirstHonorRollIndex counts from 1; buttons is how many of the
  // five are visible.
  const struct {
    const char* step;
    std::function<void()> act;
    int firstEntry;
    int buttons;
    bool previous;
    bool next;
  } steps[] = {
      {"after the run", [] {}, 0, 5, false, true},
      {">>", [&] { NextButton(view)->click(); }, 5, 5, true, true},
      {">> again", [&] { NextButton(view)->click(); }, 10, 2, true, false},
      {">> at the end", [&] { view->ShowNextHonorRollPage(); }, 10, 2, true, false},
      {"<<", [&] { PreviousButton(view)->click(); }, 5, 5, true, true},
      {"<< again", [&] { PreviousButton(view)->click(); }, 0, 5, false, true},
      {"<< at the start", [&] { view->ShowPreviousHonorRollPage(); }, 0, 5, false, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.act();
    // E.g. the second page shows entries 5 to 9, reported as first index 6.
    EXPECT_EQ(view->FirstHonorRollIndex(), s.firstEntry + 1);
    EXPECT_EQ(PreviousButton(view)->isVisible(), s.previous);
    EXPECT_EQ(NextButton(view)->isVisible(), s.next);
    for (int k = 1; k <= 5; ++k) {
      // Buttons beyond the page's count are hidden, e.g. buttons 3 to 5 on the last page of two
      // entries.
      EXPECT_EQ(HonorRollButton(view, k)->isVisible(), k <= s.buttons) << k;
      if (k > s.buttons) continue;
      const Individual& entry = simulation->HonorRoll()[static_cast<size_t>(s.firstEntry + k - 1)];
      EXPECT_EQ(HonorRollButton(view, k)->Label(), Label(entry.fitness)) << k;
    }
  }
  // A button opens its own entry.
  NextButton(view)->click();
  // Clicking the button opens a viewer as a child of the main frame, found below by type.
  HonorRollButton(view, 2)->click();
  auto viewers = w.frame->findChildren<CIndividualViewDialog*>();
  ASSERT_EQ(viewers.size(), 1);
  // The title shows the identifier and the fitness to four decimals of entry 6.
  EXPECT_EQ(viewers.first()->windowTitle(),
            QString::asprintf("ID = %d, Fitness = %1.4f", simulation->HonorRoll()[6].identifier,
                              simulation->HonorRoll()[6].fitness));
}

// A viewer has its own copy of the individual and of its renderings: the next Execute,
// a failed one and the closing of the environment window change nothing in it.
TEST(Run, ViewersKeepWorkingAfterTheRunAndTheWindowAreGone) {
  Workbench w;
  ProcessRandom().Seed(21);
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(w.Copy("quartic"));
  ASSERT_NE(frame, nullptr);
  CEnvironmentFormView* view = frame->View();
  ASSERT_TRUE(view->Execute());
  // QPointers make every later check see it if a viewer was deleted with its run or window.
  QPointer<CIndividualViewDialog> first = view->OpenHonorRollIndividual(1);
  QPointer<CIndividualViewDialog> second = view->OpenHonorRollIndividual(2);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->isVisible());
  // A new viewer starts in the C code view with only that radio button checked.
  EXPECT_EQ(first->CurrentView(), CIndividualViewDialog::View::CCode);
  EXPECT_TRUE(Child<QRadioButton>(first, "viewAsCCode")->isChecked());
  EXPECT_FALSE(Child<QRadioButton>(first, "viewAsFunction")->isChecked() ||
               Child<QRadioButton>(first, "viewAsTree")->isChecked());
  const std::string cSource = first->Text();
  first->ViewAsFunction();
  const std::string functionalList = first->Text();
  EXPECT_NE(cSource, functionalList);
  // Switching the first viewer's mode leaves the second in its own C code view.
  EXPECT_EQ(second->CurrentView(), CIndividualViewDialog::View::CCode);  // its own mode
  const std::string secondText = second->Text();
  const QString title = first->windowTitle();

  // Runs the same checks at each stage; ASSERT inside the lambda leaves only the lambda, so the
  // test goes on to the next stage.
  const auto stillWorks = [&](const char* when) {
    SCOPED_TRACE(when);
    // Fails this stage at once if the first viewer has been deleted.
    ASSERT_TRUE(first);
    first->ViewAsCCode();
    EXPECT_EQ(first->Text(), cSource);
    EXPECT_EQ(Child<QPlainTextEdit>(first, "individualText")->toPlainText(), QString::fromLatin1(cSource));
    Child<QRadioButton>(first, "viewAsFunction")->click();
    EXPECT_EQ(first->Text(), functionalList);
    Child<QRadioButton>(first, "viewAsTree")->click();
    EXPECT_TRUE(Child<QTreeWidget>(first, "individualTree")->isVisible());
    EXPECT_FALSE(Child<QPlainTextEdit>(first, "individualText")->isVisible());
    QStringList top;
    // Collects the tree's top-level item texts in order.
    for (int i = 0; i < Child<QTreeWidget>(first, "individualTree")->topLevelItemCount(); ++i) top << Child<QTreeWidget>(first, "individualTree")->topLevelItem(i)->text(0);
    EXPECT_EQ(top, (QStringList{QStringLiteral("Main Program Tree"), QStringLiteral("Result Branch")}));
    // The tree is not text: what is saved is the functional list shown before it.
    const QString target = w.folder.filePath(QStringLiteral("saved.c"));
    w.dialogs.saveFiles.push_back(target);
    ASSERT_TRUE(first->SaveAsText());
    // Saving from the tree view writes the functional list with a final newline.
    EXPECT_EQ(ReadFile(target), functionalList + "\n");
    EXPECT_EQ(first->windowTitle(), title);
    // Raw-fitness evaluation must still run, using the viewer's own copy of what it needs.
    Child<QPushButton>(first, "evaluateRawFitness")->click();
    EXPECT_TRUE(Child<QLabel>(first, "rawFitnessTotal")->text().startsWith(QStringLiteral("Raw fitness total: ")))
        << Child<QLabel>(first, "rawFitnessTotal")->text().toStdString();
  };
  stillWorks("after the run");
  ASSERT_TRUE(view->Execute());
  stillWorks("after the next Execute");
  // An incomplete expression makes the next Execute fail in preparation.
  Child<CTabEdit>(view->TabCtrl(), "baseProgram")->setPlainText(QStringLiteral("&Result := ;"));
  EXPECT_FALSE(view->Execute());
  stillWorks("after a failed Execute");
  // The edited base program makes closing ask about saving; Discard lets the window close without
  // writing.
  w.dialogs.saveAnswers = {SaveChoice::Discard};
  frame->close();
  // Carries out the window's deferred deletion before the last check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.frame->Frames().isEmpty());
  stillWorks("after its window closed");
  ASSERT_TRUE(second);
  // The second viewer's text and mode are untouched by everything done to the first and to the
  // window.
  EXPECT_EQ(second->Text(), secondText);
  EXPECT_EQ(second->CurrentView(), CIndividualViewDialog::View::CCode);
}

// X on a program that never ends keeps the window alive; pressing X again stops it,
// and closing the viewer stops it and closes it once the evaluation has returned.
TEST(Run, TheViewersXCanBeStoppedAndItsWindowClosedMeanwhile) {
  // Builds the document and the individual directly, with no workbench, so the viewer evaluates a
  // program that never ends.
  CEnvironmentDoc document;
  std::string error;
  ASSERT_TRUE(document.OpenFile(QFile::encodeName(Example("quartic")).toStdString(), error)) << error;
  document.environment.baseProgram = "&Result := RPB();\r\nWhile (TRUE) { &Result := &Result; }";
  document.environment.maxEvaluations = 0;
  testing::ScriptedDialogs dialogs;
  DialogMessageSink messages(dialogs, nullptr);
  // Preparation must succeed before the branch is compiled and before the viewer evaluates with
  // this document.
  ASSERT_TRUE(document.PrepareForRun(messages));
  CompiledProgram branch;
  // A one-terminal branch; the endless loop is in the base program, so evaluation never returns by
  // itself.
  ASSERT_TRUE(branch.Compile("&Argument0", messages));
  Individual individual;
  individual.tree = branch.Tree()->Copy();
  individual.identifier = 3;
  individual.fitness = 0.5;

  // Pass false stops the evaluation with a second press of the button; pass true closes the viewer
  // instead.
  for (const bool closeIt : {false, true}) {
    SCOPED_TRACE(closeIt);
    // No parent, so a QPointer is what shows whether the viewer was deleted.
    QPointer<CIndividualViewDialog> viewer = new CIndividualViewDialog(dialogs);
    viewer->SetIndividual(individual, document);
    viewer->show();
    // Queued onto the viewer, the lambda runs while EvaluateRawFitness pumps events; the
    // Evaluating label proves it ran mid-evaluation.
    QMetaObject::invokeMethod(
        viewer.data(),
        [&] {
          EXPECT_EQ(Child<QLabel>(viewer, "rawFitnessTotal")->text(), QStringLiteral("Evaluating\u2026"));
          if (closeIt) {
            // close refuses while the evaluation runs, but it stops the evaluation and the window
            // closes after it returns.
            EXPECT_FALSE(viewer->close());
          } else {
            Child<QPushButton>(viewer, "evaluateRawFitness")->click();
          }
        },
        Qt::QueuedConnection);
    // Returns only once the evaluation has stopped, by either route.
    viewer->EvaluateRawFitness();
    ASSERT_TRUE(viewer);
    // Both routes leave the viewer alive here with the stopped label.
    EXPECT_EQ(Child<QLabel>(viewer, "rawFitnessTotal")->text(), QStringLiteral("Evaluation stopped"));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only the pass that closed the viewer sees it deleted after the event loop and deferred
    // deletes.
    EXPECT_EQ(viewer.isNull(), closeIt);
    // The first pass closes its viewer here so it does not outlive the pass.
    if (viewer) viewer->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST(Run, AFailedSaveOfTheViewerSaysWhichFile) {
  Workbench w;
  ProcessRandom().Seed(4);
  CEnvironmentFormView* view = Open(w, w.Copy("quartic"));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->Execute());
  CIndividualViewDialog* viewer = view->OpenHonorRollIndividual(1);
  ASSERT_NE(viewer, nullptr);
  // The folder does not exist, so writing the file fails.
  const QString target = w.folder.filePath(QStringLiteral("missing-folder/KelvorGenFunct.c"));
  w.dialogs.saveFiles.push_back(target);
  EXPECT_FALSE(viewer->SaveAsText());
  // One message, and it names the target path.
  ASSERT_EQ(w.dialogs.messages.size(), 1);
  EXPECT_TRUE(w.dialogs.messages.first().startsWith(QStringLiteral("Could not write to file ") + target))
      << w.dialogs.messages.first().toStdString();
  // Cancelling the dialog writes nothing and says nothing.
  EXPECT_FALSE(viewer->SaveAsText());
  // Still one message after the cancelled dialog.
  EXPECT_EQ(w.dialogs.messages.size(), 1);
}

// "View as portable C" shows portable C, which Save as Text writes; "Trace" shows the
// steps of a case, the node of the chosen step in the tree and the attributes then.
TEST(Run, TheViewerShowsPortableCAndTheTraceOfACase) {
  CEnvironmentDoc document;
  std::string error;
  ASSERT_TRUE(document.OpenFile(QFile::encodeName(Example("quartic")).toStdString(), error)) << error;
  testing::ScriptedDialogs dialogs;
  DialogMessageSink messages(dialogs, nullptr);
  ASSERT_TRUE(document.PrepareForRun(messages));
  CompiledProgram branch;
  // The divisor is always zero; the trace's division step below shows 1.0 for it.
  ASSERT_TRUE(branch.Compile("&Argument0 / (&Argument0 - &Argument0)", messages));
  Individual individual;
  individual.tree = branch.Tree()->Copy();
  individual.identifier = 3;
  individual.fitness = 0.5;
  // Every attribute of the environment is declared at 0 so the trace's attribute table has a row
  // for each.
  for (const AttributeDecl& attribute : document.environment.attributes)
    individual.attributes.Declare(DataTypeFromName(attribute.type), attribute.name, 0);
  CIndividualViewDialog viewer(dialogs);
  viewer.SetIndividual(individual, document);
  viewer.show();

  Child<QRadioButton>(viewer, "viewAsPortableC")->click();
  EXPECT_EQ(viewer.CurrentView(), CIndividualViewDialog::View::PortableC);
  EXPECT_TRUE(Child<QRadioButton>(viewer, "viewAsPortableC")->isChecked());
  EXPECT_FALSE(Child<QRadioButton>(viewer, "viewAsCCode")->isChecked());
  // The expected text comes from the same generator the viewer uses for this individual and
  // document.
  const std::string portable = GeneratePortableC(individual, document).Shown();
  EXPECT_EQ(viewer.Text(), portable);
  EXPECT_NE(portable.find("kv_quotient"), std::string::npos);
  EXPECT_EQ(Child<QPlainTextEdit>(viewer, "individualText")->toPlainText(), QString::fromLatin1(portable));
  // The process id in the name keeps concurrent test processes from writing the same temp file; it
  // is removed afterwards.
  const QString target = QDir::temp().filePath(QStringLiteral("kelvor-viewer-portable-%1.c").arg(getpid()));
  dialogs.saveFiles.push_back(target);
  ASSERT_TRUE(viewer.SaveAsText());
  EXPECT_EQ(ReadFile(target), portable);

  Child<QRadioButton>(viewer, "viewTrace")->click();
  EXPECT_EQ(viewer.CurrentView(), CIndividualViewDialog::View::Trace);
  CCaseTraceView* trace = Child<CCaseTraceView>(viewer, "caseTrace");
  EXPECT_TRUE(trace->isVisible());
  EXPECT_FALSE(Child<QPlainTextEdit>(viewer, "individualText")->isVisible());
  // One selector entry per case, 20 in all, labelled with its inputs and target.
  EXPECT_EQ(trace->CaseSelector()->count(), 20);
  EXPECT_EQ(trace->CaseSelector()->itemText(0),
            QStringLiteral("Case 1: &Argument0 = -0.950000, &Target = -0.090369"));
  // Assign, RPB(), "/", its two operands (the second with its two), then the write.
  ASSERT_EQ(trace->StepList()->count(), 8);
  EXPECT_EQ(trace->StepList()->item(0)->text(), QStringLiteral("      1  Assign"));
  EXPECT_EQ(trace->StepList()->item(2)->text(), QStringLiteral("      3      / = 1.0"));
  // The fitness term is the distance from the result 1.0 to the target -0.090369: 1.0 + 0.090369 =
  // 1.090369.
  EXPECT_EQ(trace->Summary()->text(), QStringLiteral("7 evaluations, raw fitness term 1.090369"));
  // Steps are chosen by zero-based index; 2 is the third step, the division, shown as item(2).
  trace->ChooseStep(2);
  ASSERT_NE(trace->ProgramTree()->currentItem(), nullptr);
  EXPECT_EQ(trace->ProgramTree()->currentItem()->text(0), QStringLiteral("/"));
  EXPECT_EQ(trace->ProgramTree()->currentItem()->parent()->text(0), QStringLiteral("Result Branch"));
  // The attributes at the step, and after the write.
  auto value = [trace](const QString& name) {
    for (int row = 0; row < trace->AttributeTable()->rowCount(); ++row)
      if (trace->AttributeTable()->item(row, 0)->text() == name) return trace->AttributeTable()->item(row, 2)->text();
    return QStringLiteral("<none>");
  };
  EXPECT_EQ(value(QStringLiteral("&Argument0")), QStringLiteral("-0.950000"));
  EXPECT_EQ(value(QStringLiteral("&Result")), QStringLiteral("0"));
  // Step 7 is the last, the write of &Result; choosing it shows the value after the write.
  trace->ChooseStep(7);
  EXPECT_EQ(trace->StepList()->item(7)->text(), QStringLiteral("           &Result: \"0\" -> \"1.0\""));
  EXPECT_EQ(value(QStringLiteral("&Result")), QStringLiteral("1.0"));
  EXPECT_EQ(trace->ProgramTree()->currentItem()->text(0), QStringLiteral("Assign"));  // the step's statement

  // Another case; Save as Text writes the steps shown.
  trace->CaseSelector()->setCurrentIndex(2);
  // The trace now shows the third case's steps and summary.
  emit trace->CaseSelector()->activated(2);
  // Same seven evaluations; only the case's term differs.
  EXPECT_EQ(trace->Summary()->text(), QStringLiteral("7 evaluations, raw fitness term 1.292969"));
  dialogs.saveFiles.push_back(target);
  ASSERT_TRUE(viewer.SaveAsText());
  // In trace view, Save as Text writes the shown steps followed by the case's fitness term.
  const std::string saved = ReadFile(target);
  EXPECT_TRUE(saved.starts_with("      1  Assign\n")) << saved;
  EXPECT_NE(saved.find("Raw fitness term: 1.292969\n"), std::string::npos) << saved;
  // Removes the temp file written twice above.
  QFile::remove(target);

  // Leaving the trace hides it and brings the text view back.
  Child<QRadioButton>(viewer, "viewAsCCode")->click();
  EXPECT_FALSE(trace->isVisible());
  EXPECT_TRUE(Child<QPlainTextEdit>(viewer, "individualText")->isVisible());
}

}  // namespace
}  // namespace kelvor::ui
