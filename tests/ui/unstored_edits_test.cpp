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

using testing::ReadFile;
using testing::Workbench;

Environment Load(const QString& path) {
  Environment env;
  std::string error;
  EXPECT_TRUE(LoadEnvironmentFile(path.toStdString(), env, error)) << error;
  return env;
}

CEnvironmentFormView* Open(Workbench& w, const QString& path) {
  CEnvironmentFrame* frame = w.frame->OpenEnvironmentFile(path);
  EXPECT_NE(frame, nullptr);
  return frame->View();
}

// Loads the user function Square of the sextic example into the editors.
void EditSquare(CUserFunctionsPage& page) {
  page.tree->setCurrentItem(page.userRoot->child(0));
  page.OnTreeDoubleClicked();
  ASSERT_EQ(page.nameEdit->text(), QStringLiteral("Square"));
}

TEST(UnstoredEdits, EveryKindOfChangeToAUserFunctionIsAskedAboutBeforeSave) {
  const std::function<void(CUserFunctionsPage&)> changes[] = {
      [](CUserFunctionsPage& p) { p.codeEdit->setPlainText(QStringLiteral("&Square := &n * &n * 1;")); },
      [](CUserFunctionsPage& p) { p.nameEdit->setText(QStringLiteral("Sq")); },
      [](CUserFunctionsPage& p) { p.returnTypeCombo->setEditText(QStringLiteral("String")); },
      [](CUserFunctionsPage& p) { p.parameterList->DeleteAllRows(); },
  };
  int index = 0;
  for (const auto& change : changes) {
    SCOPED_TRACE(index++);
    Workbench w;
    const QString path = w.Copy("sextic");
    const std::string before = ReadFile(path);
    CEnvironmentFormView* view = Open(w, path);
    CUserFunctionsPage& page = *view->TabCtrl()->userFunctions;
    EditSquare(page);
    EXPECT_TRUE(page.UnstoredQuestion().isEmpty());
    change(page);
    view->TabCtrl()->SetCurrent(0);

    // Cancel: nothing is saved, and the page with the changes is shown.
    w.dialogs.storeAnswers = {SaveChoice::Cancel};
    EXPECT_FALSE(view->SaveEnvironment());
    EXPECT_EQ(w.dialogs.storeQuestions, QStringList{page.UnstoredQuestion()});
    EXPECT_TRUE(w.dialogs.storeQuestions[0].startsWith(QStringLiteral("Store the changes to ")));
    EXPECT_EQ(view->TabCtrl()->currentWidget(), &page);
    EXPECT_EQ(ReadFile(path), before);

    // Discard: the editors show Square as stored again, and the file is saved as it was.
    w.dialogs.storeAnswers = {SaveChoice::Discard};
    EXPECT_TRUE(view->SaveEnvironment());
    EXPECT_TRUE(page.UnstoredQuestion().isEmpty());
    EXPECT_EQ(page.nameEdit->text(), QStringLiteral("Square"));
    EXPECT_EQ(page.parameterList->RowCount(), 1);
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
  page.codeEdit->setPlainText(QStringLiteral("&Square := &n * &n;\r\n"));
  w.dialogs.storeAnswers = {SaveChoice::Save};
  EXPECT_TRUE(view->SaveEnvironment());
  EXPECT_EQ(w.dialogs.storeQuestions, QStringList{"Store the changes to Square?"});
  EXPECT_EQ(Load(path).userFunctions[0].body, "&Square := &n * &n;\r\n");

  // Execute: Cancel runs nothing; Store runs with the stored function.
  page.codeEdit->setPlainText(QStringLiteral("&Square := &n;"));
  w.dialogs.storeAnswers = {SaveChoice::Cancel};
  EXPECT_FALSE(view->Execute());
  EXPECT_EQ(view->HeldSimulation(), nullptr);
  EXPECT_EQ(view->Document().environment.userFunctions[0].body, "&Square := &n * &n;\r\n");
  w.dialogs.storeAnswers = {SaveChoice::Save};
  view->SetGenerationLimit(1);
  view->Execute();  // false: the limit ends the run
  EXPECT_FALSE(view->LastRunStatus().isEmpty());
  EXPECT_EQ(view->Document().environment.userFunctions[0].body, "&Square := &n;");
  EXPECT_TRUE(view->IsModified());

  // Closing: Cancel keeps the window; Store, then Save, writes the change.
  page.codeEdit->setPlainText(QStringLiteral("&Square := 2 * &n;"));
  w.dialogs.storeAnswers = {SaveChoice::Cancel};
  w.Action("actionClose")->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.frame->Frames().size(), 1);
  EXPECT_TRUE(w.dialogs.saveQuestions.isEmpty());
  w.dialogs.storeAnswers = {SaveChoice::Save};
  w.dialogs.saveAnswers = {SaveChoice::Save};
  w.Action("actionClose")->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.frame->Frames().isEmpty());
  EXPECT_EQ(Load(path).userFunctions[0].body, "&Square := 2 * &n;");

  // Quitting asks too, and Cancel keeps everything.
  CEnvironmentFormView* again = Open(w, path);
  EditSquare(*again->TabCtrl()->userFunctions);
  again->TabCtrl()->userFunctions->nameEdit->setText(QStringLiteral("Cube"));
  w.dialogs.storeQuestions.clear();
  w.dialogs.storeAnswers = {SaveChoice::Cancel};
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
  targets.list->SetSelectionMark(2);
  targets.OnListClicked();
  EXPECT_TRUE(targets.UnstoredQuestion().isEmpty());
  targets.targetEdit->setText(QStringLiteral("9"));
  w.dialogs.storeAnswers = {SaveChoice::Save};
  EXPECT_TRUE(view->SaveEnvironment());
  EXPECT_EQ(w.dialogs.storeQuestions, QStringList{"Store the changes to fitness case 3?"});
  EXPECT_EQ(Load(path).targetRows[2].target, "9");

  // A new case typed but not added: Discard clears the fields.
  targets.argumentEdits[0]->setText(QStringLiteral("0.5"));
  w.dialogs.storeAnswers = {SaveChoice::Discard};
  EXPECT_TRUE(view->SaveEnvironment());
  EXPECT_EQ(w.dialogs.storeQuestions.last(), QStringLiteral("Store the new fitness case?"));
  EXPECT_TRUE(targets.argumentEdits[0]->text().isEmpty());
  EXPECT_EQ(Load(path).targetRows.size(), 20u);

  // An attribute's type changed in its fields.
  attributes.list->SetSelectionMark(0);
  attributes.OnListClicked();
  const QString name = attributes.nameEdit->text();
  EXPECT_TRUE(attributes.UnstoredQuestion().isEmpty());
  attributes.persistentCheck->setChecked(!attributes.persistentCheck->isChecked());
  w.dialogs.storeAnswers = {SaveChoice::Cancel};
  EXPECT_FALSE(view->SaveEnvironment());
  EXPECT_EQ(w.dialogs.storeQuestions.last(), QStringLiteral("Store the changes to attribute %1?").arg(name));
  // A new one typed.
  attributes.DiscardEdits();
  attributes.nameEdit->setText(QStringLiteral("Extra"));
  EXPECT_EQ(attributes.UnstoredQuestion(), QStringLiteral("Store the new attribute Extra?"));
  w.dialogs.storeAnswers = {SaveChoice::Save};
  EXPECT_TRUE(view->SaveEnvironment());
  EXPECT_EQ(Load(path).attributes.back().name, "Extra");
  EXPECT_NE(ReadFile(path), before);
}

TEST(NumberFields, TextThatIsNoNumberOfTheFieldsKindIsRefusedByItsPageLabel) {
  struct Case {
    std::function<QLineEdit*(CEnvironmentTabCtrl&)> field;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {[](CEnvironmentTabCtrl& t) { return t.parameters->populationEdit; }, "abc",
       "Initial Population must be a whole number; it holds 'abc'"},
      {[](CEnvironmentTabCtrl& t) { return t.parameters->populationEdit; }, "99999999999",
       "Initial Population must be a whole number from -2147483648 to 2147483647; it holds '99999999999'"},
      {[](CEnvironmentTabCtrl& t) { return t.parameters->populationEdit; }, "12 individuals",
       "Initial Population must be a whole number; it holds '12 individuals'"},
      {[](CEnvironmentTabCtrl& t) { return t.parameters->honorRollEdit; }, "2.5",
       "Honor Roll Size must be a whole number; it holds '2.5'"},
      {[](CEnvironmentTabCtrl& t) { return t.parameters->mutationRateEdit; }, "2.5%",
       "Mutation Rate during Cross-breeding (%) must be a number; it holds '2.5%'"},
      {[](CEnvironmentTabCtrl& t) { return t.parameters->thresholdEdit; }, "1e999",
       "Numeric Fitness Threshold must be a number; it holds '1e999'"},
      {[](CEnvironmentTabCtrl& t) { return t.attributes->asciiLowEdit; }, "A",
       "Range (ASCII) Low must be a whole number; it holds 'A'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Workbench w;
    const QString path = w.Copy("quartic");
    const std::string before = ReadFile(path);
    CEnvironmentFormView* view = Open(w, path);
    QLineEdit* field = c.field(*view->TabCtrl());
    field->setText(QString::fromLatin1(c.text));
    view->TabCtrl()->SetCurrent(0);
    EXPECT_FALSE(view->SaveEnvironment());
    EXPECT_EQ(w.dialogs.messages, QStringList{QString::fromLatin1(c.message)});
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(view->TabCtrl()->currentWidget()->isAncestorOf(field));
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
  parameters.populationEdit->clear();
  QTest::keyClicks(parameters.populationEdit, QStringLiteral("1x2y0"));
  EXPECT_EQ(parameters.populationEdit->text(), QStringLiteral("120"));
  parameters.mutationRateEdit->clear();
  QTest::keyClicks(parameters.mutationRateEdit, QStringLiteral("2.5e-1%"));
  EXPECT_EQ(parameters.mutationRateEdit->text(), QStringLiteral("2.5e-1"));
  parameters.thresholdEdit->clear();
  ASSERT_TRUE(view->SaveEnvironment());
  const Environment saved = Load(path);
  EXPECT_EQ(saved.populationSize, 120);
  EXPECT_EQ(saved.mutationRatePercent, 0.25);
  EXPECT_EQ(saved.fitnessThreshold, 0.0);
}

TEST(RunMessages, TheWindowNamesFieldsByTheirPageLabels) {
  Workbench w;
  ProcessRandom().Seed(5);
  CEnvironmentFormView* view = Open(w, w.Copy("quartic"));
  view->TabCtrl()->parameters->populationEdit->setText(QStringLiteral("0"));
  EXPECT_FALSE(view->Execute());
  EXPECT_EQ(w.dialogs.messages,
            QStringList{"The population size (Initial Population) is 0; a run needs at least 1 Individual."});

  // A mutation rate outside 0 to 100 % runs, with a warning in the status bar.
  QStringList status;
  QObject::connect(view, &CEnvironmentFormView::StatusMessage, [&](const QString& text) { status << text; });
  view->TabCtrl()->parameters->populationEdit->setText(QStringLiteral("50"));
  view->TabCtrl()->parameters->mutationRateEdit->setText(QStringLiteral("-5"));
  view->SetGenerationLimit(1);
  view->Execute();  // false: the limit ends the run
  EXPECT_FALSE(view->LastRunStatus().isEmpty());
  EXPECT_EQ(status, QStringList{"Warning: the mutation rate (Mutation Rate during Cross-breeding (%)) is -5 %, "
                                "outside 0 to 100 %; a run mutates as it would at 0 %, that is never."});
}

TEST(RunMessages, AnEmptyBaseProgramSaysSoAfterTheLanguagesMessage) {
  Workbench w;
  CEnvironmentFormView* view = w.frame->NewEnvironment()->View();
  EXPECT_FALSE(view->Execute());
  EXPECT_EQ(w.dialogs.messages, (QStringList{"Base Program has errors.  Cannot execute",
                                             "The base program is empty: write one with RPB() where the evolved "
                                             "code is to go."}));
  w.dialogs.messages.clear();
  view->TabCtrl()->baseProgram->programEdit->setPlainText(QStringLiteral(" \n\t"));
  EXPECT_FALSE(view->Execute());
  EXPECT_EQ(w.dialogs.messages.size(), 2);
}

TEST(UserFunctionsPage, TheCompileStatusGoesWhenTheCodeChanges) {
  Workbench w;
  CUserFunctionsPage& page = *w.frame->NewEnvironment()->View()->TabCtrl()->userFunctions;
  page.codeEdit->setPlainText(QStringLiteral("&R := (1 + ;"));
  page.validateButton->click();
  EXPECT_EQ(page.compileStatus->text(), QStringLiteral("Compile had errors. Line 1, column 12: unexpected token ';'"));
  page.codeEdit->setFocus();
  QTest::keyClick(page.codeEdit, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(page.codeEdit, Qt::Key_Backspace);
  EXPECT_TRUE(page.compileStatus->text().isEmpty());
}

}  // namespace
}  // namespace kelvor::ui
