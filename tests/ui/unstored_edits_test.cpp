// Edits are never lost and what is typed is checked: what the edit fields of the User
// Functions, Targets and Attributes pages hold but their page has not stored is asked
// about before Save, Execute, closing and quitting; number fields take numbers only;
// the window's messages name fields by their page labels.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "document/environment_file.h"
#include "engine/random.h"
#include "ui/run/process_random.h"
#include "ui/shell/environment_frame.h"
#include "ui/workbench.h"

namespace kelvor::ui {
namespace {

using testing::Child;
using testing::ReadFile;
using testing::UserRoot;
using testing::Workbench;

// Reads the saved file back for checks on what it holds; a failed load is reported with the
// loader's error, and the test goes on with whatever env holds.
Environment Load(const QString& path) {
  Environment env;
  std::string error;
  EXPECT_TRUE(LoadEnvironmentFile(path.toStdString(), env, error)) << error;
  return env;
}

// Opens a copied example in the workbench's frame and returns the form view of its new window.
CEnvironmentFormView* Open(Workbench& w, const QString& path) {
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(path);
  EXPECT_NE(frame, nullptr);
  return frame->View();
}

// Loads the user function Square of the sextic example into the editors.
void EditSquare(CUserFunctionsPage& page) {
  // Selecting the first user function under the root and double-clicking loads it into the name,
  // return type, parameter and code editors; the ASSERT ends only this helper, not the calling
  // test.
  Child<QTreeWidget>(page, "functionTree")->setCurrentItem(UserRoot(page)->child(0));
  page.OnTreeDoubleClicked();
  ASSERT_EQ(Child<QLineEdit>(page, "functionName")->text(), QStringLiteral("Square"));
}

TEST(UnstoredEdits, EveryKindOfChangeToAUserFunctionIsAskedAboutBeforeSave) {
  // One change per editor: code, name, return type and parameter list.
  const std::function<void(CUserFunctionsPage&)> changes[] = {
      [](CUserFunctionsPage& p) { Child<CTabEdit>(p, "functionCode")->setPlainText(QStringLiteral("&Square := &n * &n * 1;")); },
      [](CUserFunctionsPage& p) { Child<QLineEdit>(p, "functionName")->setText(QStringLiteral("Sq")); },
      [](CUserFunctionsPage& p) { Child<QComboBox>(p, "returnType")->setEditText(QStringLiteral("String")); },
      [](CUserFunctionsPage& p) { Child<CRowListCtrl>(p, "parameterList")->DeleteAllRows(); },
  };
  int index = 0;
  // Each change gets a fresh workbench and copy, so answers, questions and file contents never
  // carry over between them.
  for (const auto& change : changes) {
    SCOPED_TRACE(index++);
    Workbench w;
    const QString path = w.Copy("sextic");
    const std::string before = ReadFile(path);
    CEnvironmentFormView* view = Open(w, path);
    CUserFunctionsPage& page = *view->TabCtrl()->userFunctions;
    EditSquare(page);
    // Right after loading, the editors match what is stored, so the page has no question to ask.
    EXPECT_TRUE(page.UnstoredQuestion().isEmpty());
    change(page);
    // Another tab is shown first, so the check after Cancel proves the page with the changes is
    // brought forward.
    view->TabCtrl()->SetCurrent(0);

    // Cancel: nothing is saved, and the page with the changes is shown.
    w.dialogs.storeAnswers = {SaveChoice::Cancel};
    // Cancel stops the save, which returns false and leaves the file byte for byte as it was.
    EXPECT_FALSE(view->SaveEnvironment());
    // Exactly one question is asked, and it is the page's own UnstoredQuestion text.
    EXPECT_EQ(w.dialogs.storeQuestions, QStringList{page.UnstoredQuestion()});
    EXPECT_TRUE(w.dialogs.storeQuestions[0].startsWith(QStringLiteral("Store the changes to ")));
    EXPECT_EQ(view->TabCtrl()->currentWidget(), &page);
    EXPECT_EQ(ReadFile(path), before);

    // Discard: the editors show Square as stored again, and the file is saved as it was.
    w.dialogs.storeAnswers = {SaveChoice::Discard};
    // Discard restores the editors from the stored function, with its one parameter row, and the
    // save goes ahead; since the document itself was not changed, the file's bytes stay as before.
    EXPECT_TRUE(view->SaveEnvironment());
    EXPECT_TRUE(page.UnstoredQuestion().isEmpty());
    EXPECT_EQ(Child<QLineEdit>(page, "functionName")->text(), QStringLiteral("Square"));
    EXPECT_EQ(Child<CRowListCtrl>(page, "parameterList")->RowCount(), 1);
    EXPECT_EQ(ReadFile(path), before);
  }
}

TEST(UnstoredEdits, StoreKeepsTheChangeForSaveExecuteCloseAndQuit) {
  Workbench w;
  const QString path = w.Copy("sextic");
  CEnvironmentFormView* view = Open(w, path);
  CUserFunctionsPage& page = *view->TabCtrl()->userFunctions;
  EditSquare(page);

  // Save.
  Child<CTabEdit>(page, "functionCode")->setPlainText(QStringLiteral("&Square := &n * &n;\r\n"));
  // Save stands for Store here: the function is stored into the document and then written, so the
  // loaded file holds the new body.
  w.dialogs.storeAnswers = {SaveChoice::Save};
  EXPECT_TRUE(view->SaveEnvironment());
  EXPECT_EQ(w.dialogs.storeQuestions, QStringList{"Store the changes to Square?"});
  EXPECT_EQ(Load(path).userFunctions[0].body, "&Square := &n * &n;\r\n");

  // Execute: Cancel runs nothing; Store runs with the stored function.
  Child<CTabEdit>(page, "functionCode")->setPlainText(QStringLiteral("&Square := &n;"));
  // Cancel keeps the editors' text out of the document: Execute returns false, no simulation is
  // held, and the stored body is still the one saved above.
  w.dialogs.storeAnswers = {SaveChoice::Cancel};
  EXPECT_FALSE(view->Execute());
  EXPECT_EQ(view->HeldSimulation(), nullptr);
  EXPECT_EQ(view->Document().environment.userFunctions[0].body, "&Square := &n * &n;\r\n");
  w.dialogs.storeAnswers = {SaveChoice::Save};
  // A limit of one generation keeps the run short; a non-empty LastRunStatus shows it ran, and the
  // body it ran with is the newly stored one.
  view->SetRunPacing({.generationLimit = 1});
  view->Execute();  // false: the limit ends the run
  EXPECT_FALSE(view->LastRunStatus().isEmpty());
  EXPECT_EQ(view->Document().environment.userFunctions[0].body, "&Square := &n;");
  // Storing changes the document without writing it, so it counts as modified until saved.
  EXPECT_TRUE(view->IsModified());

  // Closing: Cancel keeps the window; Store, then Save, writes the change.
  Child<CTabEdit>(page, "functionCode")->setPlainText(QStringLiteral("&Square := 2 * &n;"));
  // Cancel on the store question stops the close before the save question is reached, so the frame
  // stays and no save question is recorded.
  w.dialogs.storeAnswers = {SaveChoice::Cancel};
  w.Action("actionClose")->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.frame->Frames().size(), 1);
  EXPECT_TRUE(w.dialogs.saveQuestions.isEmpty());
  // Store then Save: the two queued answers are taken in that order, the frame closes, and the
  // file holds the stored body.
  w.dialogs.storeAnswers = {SaveChoice::Save};
  w.dialogs.saveAnswers = {SaveChoice::Save};
  w.Action("actionClose")->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.frame->Frames().isEmpty());
  EXPECT_EQ(Load(path).userFunctions[0].body, "&Square := 2 * &n;");

  // Quitting asks too, and Cancel keeps everything.
  CEnvironmentFormView* again = Open(w, path);
  EditSquare(*again->TabCtrl()->userFunctions);
  // The question names the typed name Cube, not the stored Square.
  Child<QLineEdit>(again->TabCtrl(), "functionName")->setText(QStringLiteral("Cube"));
  // Cleared so the check below sees only the question asked on quitting.
  w.dialogs.storeQuestions.clear();
  w.dialogs.storeAnswers = {SaveChoice::Cancel};
  // Closing the main window returns false on Cancel and keeps the frame open; Discard then lets it
  // close.
  EXPECT_FALSE(w.frame->close());
  EXPECT_EQ(w.dialogs.storeQuestions, QStringList{"Store the changes to Cube?"});
  EXPECT_EQ(w.frame->Frames().size(), 1);
  w.dialogs.storeAnswers = {SaveChoice::Discard};
  EXPECT_TRUE(w.frame->close());
}

TEST(UnstoredEdits, ChangedFitnessCasesAndAttributesInTheEditFieldsAreAskedAbout) {
  Workbench w;
  const QString path = w.Copy("quartic");
  const std::string before = ReadFile(path);
  CEnvironmentFormView* view = Open(w, path);
  CTargetsPage& targets = *view->TabCtrl()->targets;
  CAttributesPage& attributes = *view->TabCtrl()->attributes;

  // A row clicked and changed, then stored by the answer.
  Child<CRowListCtrl>(targets, "targetList")->SetSelectionMark(2);
  targets.OnListClicked();
  EXPECT_TRUE(targets.UnstoredQuestion().isEmpty());
  Child<QLineEdit>(targets, "targetValue")->setText(QStringLiteral("9"));
  w.dialogs.storeAnswers = {SaveChoice::Save};
  EXPECT_TRUE(view->SaveEnvironment());
  EXPECT_EQ(w.dialogs.storeQuestions, QStringList{"Store the changes to fitness case 3?"});
  EXPECT_EQ(Load(path).targetRows[2].target, "9");

  // A new case typed but not added: Discard clears the fields.
  Child<QLineEdit>(targets, "arg1")->setText(QStringLiteral("0.5"));
  w.dialogs.storeAnswers = {SaveChoice::Discard};
  EXPECT_TRUE(view->SaveEnvironment());
  EXPECT_EQ(w.dialogs.storeQuestions.last(), QStringLiteral("Store the new fitness case?"));
  EXPECT_TRUE(Child<QLineEdit>(targets, "arg1")->text().isEmpty());
  // Discard leaves the quartic example's 20 cases as they were.
  EXPECT_EQ(Load(path).targetRows.size(), 20u);

  // An attribute's type changed in its fields.
  Child<CRowListCtrl>(attributes, "attributeList")->SetSelectionMark(0);
  attributes.OnListClicked();
  const QString name = Child<QLineEdit>(attributes, "attributeName")->text();
  EXPECT_TRUE(attributes.UnstoredQuestion().isEmpty());
  // Toggling the persistent box, whatever its state, is a change to the attribute's type.
  Child<QCheckBox>(attributes, "attributePersistent")->setChecked(!Child<QCheckBox>(attributes, "attributePersistent")->isChecked());
  w.dialogs.storeAnswers = {SaveChoice::Cancel};
  // Cancel stops this save, and the question names the attribute by the name it had when loaded.
  EXPECT_FALSE(view->SaveEnvironment());
  EXPECT_EQ(w.dialogs.storeQuestions.last(), QStringLiteral("Store the changes to attribute %1?").arg(name));
  // A new one typed.
  attributes.DiscardEdits();
  Child<QLineEdit>(attributes, "attributeName")->setText(QStringLiteral("Extra"));
  EXPECT_EQ(attributes.UnstoredQuestion(), QStringLiteral("Store the new attribute Extra?"));
  w.dialogs.storeAnswers = {SaveChoice::Save};
  EXPECT_TRUE(view->SaveEnvironment());
  // Save stores Extra as the last attribute and then writes the file.
  EXPECT_EQ(Load(path).attributes.back().name, "Extra");
  EXPECT_NE(ReadFile(path), before);
}

TEST(NumberFields, TextThatIsNoNumberOfTheFieldsKindIsRefusedByItsPageLabel) {
  struct Case {
    std::function<QLineEdit*(CEnvironmentTabCtrl&)> field;
    const char* text;
    const char* message;
  };
  // Each case holds the field, the text put in it and the one message expected; 99999999999 is all
  // digits but lies outside int, so its message adds the range, while 1e999 is too large for a
  // double and so counts as no number.
  const Case cases[] = {
      {[](CEnvironmentTabCtrl& t) { return Child<QLineEdit>(t, "populationSize"); }, "abc",
       "Initial Population must be a whole number; it holds 'abc'"},
      {[](CEnvironmentTabCtrl& t) { return Child<QLineEdit>(t, "populationSize"); }, "99999999999",
       "Initial Population must be a whole number from -2147483648 to 2147483647; it holds '99999999999'"},
      {[](CEnvironmentTabCtrl& t) { return Child<QLineEdit>(t, "populationSize"); }, "12 individuals",
       "Initial Population must be a whole number; it holds '12 individuals'"},
      {[](CEnvironmentTabCtrl& t) { return Child<QLineEdit>(t, "honorRollSize"); }, "2.5",
       "Honor Roll Size must be a whole number; it holds '2.5'"},
      {[](CEnvironmentTabCtrl& t) { return Child<QLineEdit>(t, "mutationRate"); }, "2.5%",
       "Mutation Rate during Cross-breeding (%) must be a number; it holds '2.5%'"},
      {[](CEnvironmentTabCtrl& t) { return Child<QLineEdit>(t, "fitnessThreshold"); }, "1e999",
       "Numeric Fitness Threshold must be a number; it holds '1e999'"},
      {[](CEnvironmentTabCtrl& t) { return Child<QLineEdit>(t, "asciiLow"); }, "A",
       "Range (ASCII) Low must be a whole number; it holds 'A'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh workbench per case keeps the recorded messages from adding up across cases.
    Workbench w;
    const QString path = w.Copy("quartic");
    const std::string before = ReadFile(path);
    CEnvironmentFormView* view = Open(w, path);
    QLineEdit* field = c.field(*view->TabCtrl());
    field->setText(QString::fromLatin1(c.text));
    // Tab 0 is shown first, so the check below proves the page holding the field is brought
    // forward.
    view->TabCtrl()->SetCurrent(0);
    EXPECT_FALSE(view->SaveEnvironment());
    EXPECT_EQ(w.dialogs.messages, QStringList{QString::fromLatin1(c.message)});
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(view->TabCtrl()->currentWidget()->isAncestorOf(field));
    // Execute refuses the same field with one more message, two in all, and starts no simulation.
    EXPECT_FALSE(view->Execute());
    EXPECT_EQ(w.dialogs.messages.size(), 2);
    EXPECT_EQ(view->HeldSimulation(), nullptr);
  }
}

TEST(NumberFields, LettersCannotBeTypedAndBlankKeepsItsMeaning) {
  Workbench w;
  const QString path = w.Copy("quartic");
  CEnvironmentFormView* view = Open(w, path);
  CParametersPage& parameters = *view->TabCtrl()->parameters;
  view->TabCtrl()->SetCurrent(1);
  Child<QLineEdit>(parameters, "populationSize")->clear();
  // The field drops letters while they are typed, so "1x2y0" becomes "120".
  QTest::keyClicks(Child<QLineEdit>(parameters, "populationSize"), QStringLiteral("1x2y0"));
  EXPECT_EQ(Child<QLineEdit>(parameters, "populationSize")->text(), QStringLiteral("120"));
  Child<QLineEdit>(parameters, "mutationRate")->clear();
  // The percent sign is refused but the exponent form is kept, and 2.5e-1 saves as 0.25.
  QTest::keyClicks(Child<QLineEdit>(parameters, "mutationRate"), QStringLiteral("2.5e-1%"));
  EXPECT_EQ(Child<QLineEdit>(parameters, "mutationRate")->text(), QStringLiteral("2.5e-1"));
  // A blank threshold is still saved, and it loads back as 0.0.
  Child<QLineEdit>(parameters, "fitnessThreshold")->clear();
  ASSERT_TRUE(view->SaveEnvironment());
  const Environment saved = Load(path);
  EXPECT_EQ(saved.populationSize, 120);
  EXPECT_EQ(saved.mutationRatePercent, 0.25);
  EXPECT_EQ(saved.fitnessThreshold, 0.0);
}

TEST(RunMessages, TheWindowNamesFieldsByTheirPageLabels) {
  Workbench w;
  // A fixed seed keeps the run below repeatable.
  ProcessRandom().Seed(5);
  CEnvironmentFormView* view = Open(w, w.Copy("quartic"));
  // Population 0 is refused before any run, with a message naming the field by its page label.
  Child<QLineEdit>(view->TabCtrl(), "populationSize")->setText(QStringLiteral("0"));
  EXPECT_FALSE(view->Execute());
  EXPECT_EQ(w.dialogs.messages,
            QStringList{"The population size (Initial Population) is 0; a run needs at least 1 Individual."});

  // A mutation rate outside 0 to 100 % runs, with a warning in the status bar.
  QStringList status;
  // Collects every status message, so the check can prove the warning is the only one sent during
  // the run.
  QObject::connect(view, &CEnvironmentFormView::StatusMessage, [&](const QString& text) { status << text; });
  Child<QLineEdit>(view->TabCtrl(), "populationSize")->setText(QStringLiteral("50"));
  // -5 lies outside 0 to 100 %; the run still goes ahead, and the generation limit below ends it.
  Child<QLineEdit>(view->TabCtrl(), "mutationRate")->setText(QStringLiteral("-5"));
  view->SetRunPacing({.generationLimit = 1});
  view->Execute();  // false: the limit ends the run
  EXPECT_FALSE(view->LastRunStatus().isEmpty());
  EXPECT_EQ(status, QStringList{"Warning: the mutation rate (Mutation Rate during Cross-breeding (%)) is -5 %, "
                                "outside 0 to 100 %; a run mutates as it would at 0 %, that is never."});
}

TEST(RunMessages, AnEmptyBaseProgramSaysSoAfterTheLanguagesMessage) {
  Workbench w;
  // A new environment starts with an empty base program, so Execute fails with two messages, in
  // this order.
  CEnvironmentFormView* view = w.frame->NewEnvironment()->View();
  EXPECT_FALSE(view->Execute());
  EXPECT_EQ(w.dialogs.messages, (QStringList{"Base Program has errors.  Cannot execute",
                                             "The base program is empty: write one with RPB() where the evolved "
                                             "code is to go."}));
  w.dialogs.messages.clear();
  // Blanks, a newline and a tab still count as empty: the same two messages come back.
  Child<CTabEdit>(view->TabCtrl(), "baseProgram")->setPlainText(QStringLiteral(" \n\t"));
  EXPECT_FALSE(view->Execute());
  EXPECT_EQ(w.dialogs.messages.size(), 2);
}

TEST(UserFunctionsPage, TheCompileStatusGoesWhenTheCodeChanges) {
  Workbench w;
  CUserFunctionsPage& page = *w.frame->NewEnvironment()->View()->TabCtrl()->userFunctions;
  // The error sits at column 12, where the ';' stands, counting from 1 along "&R := (1 + ;".
  Child<CTabEdit>(page, "functionCode")->setPlainText(QStringLiteral("&R := (1 + ;"));
  Child<QPushButton>(page, "validateCode")->click();
  EXPECT_EQ(Child<QLabel>(page, "compileStatus")->text(), QStringLiteral("Compile had errors. Line 1, column 12: unexpected token ';'"));
  Child<CTabEdit>(page, "functionCode")->setFocus();
  // Ctrl+End then Backspace deletes the ';' as a typed edit, and that change clears the status.
  QTest::keyClick(Child<CTabEdit>(page, "functionCode"), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(Child<CTabEdit>(page, "functionCode"), Qt::Key_Backspace);
  EXPECT_TRUE(Child<QLabel>(page, "compileStatus")->text().isEmpty());
}

}  // namespace
}  // namespace kelvor::ui
