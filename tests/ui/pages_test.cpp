#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ui/pages/attributes_page.h"
#include "ui/pages/parameters_page.h"
#include "ui/pages/targets_page.h"
#include "ui/pages/user_functions_page.h"
#include "ui/scripted_dialogs.h"

namespace kelvor::ui {
namespace {

using testing::ScriptedDialogs;

const QString kDepthTwo = QStringLiteral("Depth cannot be less than two.");
const QString kMaxBelowMin = QStringLiteral("Maximum Depth cannot be less than minimum depth");
const QString kMinAboveMax = QStringLiteral("Minimum Depth cannot be greater than maximum depth");

// ---- Environmental Parameters ---------------------------------------------------

TEST(ParametersPage, DepthChecksShowTheirMessagesAndPutAValueBack) {
  const struct {
    const char* maximum;
    const char* minimum;
    bool leaveMaximum;
    QStringList messages;
    const char* maximumAfter;
    const char* minimumAfter;
  } cases[] = {
      {"1", "3", true, {kDepthTwo, kMaxBelowMin}, "3", "3"},
      {"", "2", true, {kDepthTwo, kMaxBelowMin}, "2", "2"},
      {"7", "3", true, {}, "7", "3"},
      {"4", "1", false, {kDepthTwo}, "4", "2"},
      {"5", "6", false, {kMinAboveMax}, "5", "5"},
      {"5", "5", false, {}, "5", "5"},
  };
  for (const auto& c : cases) {
    ScriptedDialogs dialogs;
    CParametersPage page(dialogs);
    page.maxDepthEdit->setText(QString::fromLatin1(c.maximum));
    page.minDepthEdit->setText(QString::fromLatin1(c.minimum));
    if (c.leaveMaximum) {
      page.CheckMaximumDepth();
    } else {
      page.CheckMinimumDepth();
    }
    EXPECT_EQ(dialogs.messages, c.messages) << c.maximum << " " << c.minimum;
    EXPECT_EQ(page.maxDepthEdit->text(), QString::fromLatin1(c.maximumAfter)) << c.maximum << " " << c.minimum;
    EXPECT_EQ(page.minDepthEdit->text(), QString::fromLatin1(c.minimumAfter)) << c.maximum << " " << c.minimum;
  }
}

TEST(ParametersPage, LeavingADepthEditChecksItOnceEvenWhenTheMessageMovesTheFocus) {
  ScriptedDialogs dialogs;
  CParametersPage page(dialogs);
  page.show();
  QApplication::setActiveWindow(&page);
  page.minDepthEdit->setText(QStringLiteral("3"));
  page.maxDepthEdit->setFocus();
  page.maxDepthEdit->setText(QStringLiteral("1"));
  // While a message box is up the focus goes elsewhere and back.
  dialogs.onMessage = [&] { page.populationEdit->setFocus(Qt::OtherFocusReason); };
  page.minDepthEdit->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.messages, (QStringList{kDepthTwo, kMaxBelowMin}));
  EXPECT_EQ(page.maxDepthEdit->text(), QStringLiteral("3"));
}

TEST(ParametersPage, GenerationStrategyEnablesTheMinimumDepth) {
  ScriptedDialogs dialogs;
  CParametersPage page(dialogs);
  EXPECT_TRUE(page.growRadio->isChecked());
  page.fullRadio->click();
  EXPECT_FALSE(page.minDepthEdit->isEnabled());
  EXPECT_FALSE(page.minDepthLabel->isEnabled());
  EXPECT_FALSE(page.growRadio->isChecked());
  page.halfRadio->click();
  EXPECT_TRUE(page.minDepthEdit->isEnabled());
  EXPECT_TRUE(page.minDepthLabel->isEnabled());
  page.fullRadio->click();
  page.growRadio->click();
  EXPECT_TRUE(page.minDepthEdit->isEnabled());
}

TEST(ParametersPage, SelectionStrategyChangesTheCaptionAndWhatCanBeEdited) {
  ScriptedDialogs dialogs;
  CParametersPage page(dialogs);
  EXPECT_FALSE(page.overselectionSlider->isEnabled());
  EXPECT_FALSE(page.tournamentSizeEdit->isEnabled());
  EXPECT_EQ(page.overselectionSlider->value(), 200);

  page.tournamentRadio->click();
  EXPECT_EQ(page.selectionCaption->text(), QStringLiteral("Tournament Selection Size:"));
  EXPECT_TRUE(page.tournamentSizeEdit->isEnabled());
  EXPECT_FALSE(page.overselectionSlider->isEnabled());

  page.overselectionRadio->click();
  EXPECT_EQ(page.selectionCaption->text(), QStringLiteral("Group I: 20.0%, Group II: 80.0%"));
  EXPECT_TRUE(page.overselectionSlider->isEnabled());
  EXPECT_FALSE(page.tournamentSizeEdit->isEnabled());
  page.overselectionSlider->setValue(350);  // comes to rest at 35 percent
  EXPECT_EQ(page.selectionCaption->text(), QStringLiteral("I: top 35.0% fitness-wise; II: remaining 65.0%"));
  page.overselectionRadio->click();
  EXPECT_EQ(page.selectionCaption->text(), QStringLiteral("Group I: 35.0%, Group II: 65.0%"));
  EXPECT_DOUBLE_EQ(page.groupIPercent, 35.0);

  page.fitnessRadio->click();
  EXPECT_EQ(page.selectionCaption->text(), QString());
  EXPECT_FALSE(page.overselectionSlider->isEnabled());
  EXPECT_FALSE(page.selectionCaption->isEnabled());
}

// ---- Targets ----------------------------------------------------------------------

QStringList ColumnTitles(const CRowListCtrl& list) {
  QStringList titles;
  for (int c = 0; c < list.ColumnCount(); ++c) titles << list.ColumnTitle(c);
  return titles;
}

void FillEdits(CTargetsPage& page, const QStringList& arguments, const QString& target) {
  for (int k = 0; k < arguments.size(); ++k) page.argumentEdits[static_cast<size_t>(k)]->setText(arguments[k]);
  page.targetEdit->setText(target);
}

TEST(TargetsPage, NumberOfArgumentsRebuildsTheColumnsOnlyWhileThereAreNoCases) {
  CTargetsPage page;
  page.RebuildColumns(1);
  page.argumentSlider->setValue(3);
  EXPECT_EQ(page.argumentCount, 3);
  EXPECT_EQ(page.argumentCountText->text(), QStringLiteral("3"));
  EXPECT_EQ(ColumnTitles(*page.list),
            (QStringList{"Argument 0", "Argument 1", "Argument 2", "Target Value"}));
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(page.argumentEdits[static_cast<size_t>(k)]->isEnabled(), k < 3) << k;
    EXPECT_EQ(page.argumentTypeCombos[static_cast<size_t>(k)]->isEnabled(), k < 3) << k;
  }

  FillEdits(page, {"1", "2", "3"}, "6");
  page.addButton->click();
  page.argumentSlider->setValue(5);
  EXPECT_EQ(page.argumentSlider->value(), 3);
  EXPECT_EQ(page.argumentCount, 3);
  EXPECT_EQ(page.list->ColumnCount(), 4);
}

TEST(TargetsPage, AddStoreAndRemoveRows) {
  CTargetsPage page;
  page.RebuildColumns(1);
  page.argumentSlider->setValue(2);
  EXPECT_EQ(page.addButton->text(), QStringLiteral("Add Target"));

  FillEdits(page, {"1", "2"}, "3");
  page.addButton->click();
  FillEdits(page, {"4", "", ""}, "");  // empty texts are taken as they are
  page.addButton->click();
  FillEdits(page, {"7", "8"}, "15");
  page.addButton->click();
  ASSERT_EQ(page.list->RowCount(), 3);
  EXPECT_EQ(page.list->RowTexts(0), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(page.list->RowTexts(1), (QStringList{"4", "", ""}));
  EXPECT_EQ(page.addButton->text(), QStringLiteral("Add"));
  EXPECT_TRUE(page.argumentEdits[0]->text().isEmpty());
  EXPECT_TRUE(page.targetEdit->text().isEmpty());

  // A click loads the row; Store changes it in place.
  page.list->SetSelectionMark(1);
  page.OnListClicked();
  EXPECT_EQ(page.addButton->text(), QStringLiteral("Store"));
  EXPECT_EQ(page.argumentEdits[0]->text(), QStringLiteral("4"));
  page.argumentEdits[1]->setText(QStringLiteral("5"));
  page.targetEdit->setText(QStringLiteral("9"));
  page.addButton->click();
  EXPECT_EQ(page.list->RowCount(), 3);
  EXPECT_EQ(page.list->RowTexts(1), (QStringList{"4", "5", "9"}));
  EXPECT_EQ(page.addButton->text(), QStringLiteral("Add"));
  EXPECT_FALSE(page.editingRow);

  page.list->SetSelectionMark(0);
  page.OnListClicked();
  page.removeButton->click();
  EXPECT_EQ(page.list->RowCount(), 2);
  EXPECT_EQ(page.list->RowTexts(0), (QStringList{"4", "5", "9"}));
  EXPECT_EQ(page.addButton->text(), QStringLiteral("Add"));
  EXPECT_TRUE(page.argumentEdits[0]->text().isEmpty());

  // Without a selected row Remove removes nothing.
  page.removeButton->click();
  EXPECT_EQ(page.list->RowCount(), 2);
}

// ---- Attributes And Terminals -------------------------------------------------------

void AddAttribute(CAttributesPage& page, const QString& name, const QString& type, bool persistent, bool available) {
  page.nameEdit->setText(name);
  page.typeCombo->setEditText(type);
  page.persistentCheck->setChecked(persistent);
  page.availableCheck->setChecked(available);
  page.addButton->click();
}

TEST(AttributesPage, AddUpdatesAnAttributeOfTheSameName) {
  ScriptedDialogs dialogs;
  CAttributesPage page(dialogs);
  AddAttribute(page, "X", "Number", false, true);
  AddAttribute(page, "Flag", "Boolean", true, false);
  AddAttribute(page, "X", "String", true, true);
  ASSERT_EQ(page.list->RowCount(), 2);
  EXPECT_EQ(page.list->RowTexts(0), (QStringList{"X", "String", "TRUE", "TRUE"}));
  EXPECT_EQ(page.list->RowTexts(1), (QStringList{"Flag", "Boolean", "TRUE", "FALSE"}));
  AddAttribute(page, "x", "None", false, false);  // names are case-sensitive
  EXPECT_EQ(page.list->RowCount(), 3);

  page.list->SetSelectionMark(1);
  page.OnListClicked();
  EXPECT_EQ(page.addButton->text(), QStringLiteral("Update"));
  EXPECT_EQ(page.nameEdit->text(), QStringLiteral("Flag"));
  EXPECT_EQ(page.typeCombo->currentText(), QStringLiteral("Boolean"));
  EXPECT_TRUE(page.persistentCheck->isChecked());
  EXPECT_FALSE(page.availableCheck->isChecked());

  page.removeButton->click();
  EXPECT_EQ(page.list->RowCount(), 2);
  EXPECT_TRUE(page.nameEdit->text().isEmpty());
  EXPECT_TRUE(page.typeCombo->currentText().isEmpty());
  EXPECT_FALSE(page.persistentCheck->isChecked());
  EXPECT_EQ(page.addButton->text(), QStringLiteral("Add"));
}

TEST(AttributesPage, HoldsAtMostOneHundredAttributes) {
  ScriptedDialogs dialogs;
  CAttributesPage page(dialogs);
  for (int i = 0; i < 100; ++i) AddAttribute(page, QStringLiteral("A%1").arg(i), "Number", false, false);
  EXPECT_TRUE(dialogs.messages.isEmpty());
  AddAttribute(page, "One too many", "Number", false, false);
  EXPECT_EQ(page.list->RowCount(), 100);
  EXPECT_EQ(dialogs.messages.size(), 1);
  AddAttribute(page, "A5", "String", false, false);  // an update is still possible
  EXPECT_EQ(page.list->CellText(5, 1), QStringLiteral("String"));
}

TEST(AttributesPage, TerminalOptionsEnableTheirBoxes) {
  ScriptedDialogs dialogs;
  CAttributesPage page(dialogs);
  EXPECT_TRUE(page.argumentsCheck->isChecked());
  EXPECT_TRUE(page.selectableAttributesCheck->isChecked());
  const std::vector<QLineEdit*> numeric = {page.decimalPlacesEdit, page.numericLowEdit, page.numericHighEdit};
  const std::vector<QLineEdit*> strings = {page.asciiLowEdit, page.asciiHighEdit, page.lengthLowEdit,
                                           page.lengthHighEdit};
  for (QLineEdit* edit : numeric) EXPECT_FALSE(edit->isEnabled());
  for (QLineEdit* edit : strings) EXPECT_FALSE(edit->isEnabled());
  page.numericConstantsCheck->click();
  for (QLineEdit* edit : numeric) EXPECT_TRUE(edit->isEnabled());
  for (QLineEdit* edit : strings) EXPECT_FALSE(edit->isEnabled());
  page.stringsCheck->click();
  for (QLineEdit* edit : strings) EXPECT_TRUE(edit->isEnabled());
  page.numericConstantsCheck->click();
  for (QLineEdit* edit : numeric) EXPECT_FALSE(edit->isEnabled());
}

// ---- User Functions -----------------------------------------------------------------

void StoreFunction(CUserFunctionsPage& page, const QString& name, const QString& type, const QString& code,
                   const QList<QPair<QString, QString>>& parameters) {
  page.OnCreateNew();
  page.nameEdit->setText(name);
  page.returnTypeCombo->setEditText(type);
  page.codeEdit->setPlainText(code);
  for (const auto& [parameter, parameterType] : parameters) {
    page.parameterNameEdit->setText(parameter);
    page.parameterTypeCombo->setEditText(parameterType);
    page.parameterAddButton->click();
  }
  page.storeButton->click();
}

QStringList UserItems(const CUserFunctionsPage& page) {
  QStringList names;
  for (int i = 0; i < page.userRoot->childCount(); ++i) names << page.userRoot->child(i)->text(0);
  return names;
}

TEST(UserFunctionsPage, StartsWithTheThirtyBuiltInsUncheckedAndFunction1) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  ASSERT_EQ(page.builtinRoot->childCount(), 30);
  EXPECT_EQ(page.builtinRoot->child(0)->text(0), QStringLiteral("Statement If"));
  EXPECT_EQ(page.builtinRoot->child(22)->text(0), QStringLiteral("B-Function &&"));
  EXPECT_EQ(page.builtinRoot->child(29)->text(0), QStringLiteral("B-Function ="));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(page.builtinRoot->child(i)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(page.signatureLabel->text(), QStringLiteral("void Function1()"));
}

TEST(UserFunctionsPage, StoreAddsACheckedItemOnceAndUpdatesTheRecordAfterwards) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  StoreFunction(page, "Area", "Number", "&Result := &H * &W;", {{"H", "Number"}, {"W", "Number"}});
  EXPECT_EQ(page.signatureLabel->text(), QStringLiteral("number Area(number &H, number &W)"));
  ASSERT_EQ(UserItems(page), QStringList{"Area"});
  EXPECT_EQ(page.userRoot->child(0)->checkState(0), Qt::Checked);
  ASSERT_EQ(page.functions.size(), 1u);
  EXPECT_EQ(page.functions[0].parameters.size(), 2u);

  StoreFunction(page, "Area", "String", "x", {});
  EXPECT_EQ(UserItems(page), QStringList{"Area"});
  ASSERT_EQ(page.functions.size(), 1u);
  EXPECT_EQ(page.functions[0].returnType, "String");
  EXPECT_EQ(page.functions[0].body, "x");
  EXPECT_TRUE(page.functions[0].parameters.empty());
}

TEST(UserFunctionsPage, RemoveAsksAndKeepsTheOthersWithTheirParameters) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  StoreFunction(page, "F1", "Number", "a", {{"P", "Number"}});
  StoreFunction(page, "F2", "Boolean", "b", {{"Q", "Boolean"}, {"R", "String"}});
  StoreFunction(page, "F3", "Void", "c", {{"S", "String"}});
  page.tree->setCurrentItem(page.userRoot->child(1));

  dialogs.yesNoAnswers = {false};
  page.removeButton->click();
  EXPECT_EQ(dialogs.questions, QStringList{"Really remove F2?"});
  EXPECT_EQ(page.functions.size(), 3u);

  dialogs.yesNoAnswers = {true};
  page.removeButton->click();
  EXPECT_EQ(UserItems(page), (QStringList{"F1", "F3"}));
  ASSERT_EQ(page.functions.size(), 2u);
  EXPECT_EQ(page.functions[0].name, "F1");
  EXPECT_EQ(page.functions[0].parameters, (std::vector<Parameter>{{"P", "Number"}}));
  EXPECT_EQ(page.functions[1].name, "F3");
  EXPECT_EQ(page.functions[1].parameters, (std::vector<Parameter>{{"S", "String"}}));
  EXPECT_TRUE(page.nameEdit->text().isEmpty());
  EXPECT_EQ(page.parameterList->RowCount(), 0);

  // Built-ins and the roots are not removed, and nothing is asked about them.
  page.tree->setCurrentItem(page.builtinRoot->child(0));
  page.removeButton->click();
  EXPECT_EQ(dialogs.questions.size(), 2);
}

TEST(UserFunctionsPage, DoubleClickLoadsAFunctionOrOnlyTheNameOfABuiltIn) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  StoreFunction(page, "Sq", "Number", "&R := &X * &X;", {{"X", "Number"}});
  page.OnCreateNew();
  page.tree->setCurrentItem(page.userRoot->child(0));
  page.OnTreeDoubleClicked();
  EXPECT_EQ(page.nameEdit->text(), QStringLiteral("Sq"));
  EXPECT_EQ(page.codeEdit->toPlainText(), QStringLiteral("&R := &X * &X;"));
  EXPECT_EQ(page.returnTypeCombo->currentText(), QStringLiteral("Number"));
  EXPECT_EQ(page.parameterList->RowCount(), 1);

  page.tree->setCurrentItem(page.builtinRoot->child(0));
  page.OnTreeDoubleClicked();
  EXPECT_EQ(page.nameEdit->text(), QStringLiteral("Statement If"));
  EXPECT_EQ(page.codeEdit->toPlainText(), QStringLiteral("&R := &X * &X;"));
  EXPECT_EQ(page.returnTypeCombo->currentText(), QStringLiteral("Number"));
  EXPECT_EQ(page.parameterList->RowCount(), 1);
}

TEST(UserFunctionsPage, SignatureWordsComeFromTheStartOfTheTypeTexts) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  page.OnCreateNew();
  page.nameEdit->setText(QStringLiteral("Area"));
  page.returnTypeCombo->setEditText(QStringLiteral("Xyz"));
  const std::initializer_list<std::pair<const char*, const char*>> parameters = {
      {"A", "Numeric"}, {"B", "Bool"}, {"C", "Str"}, {"D", "Other"}};
  for (const auto& [name, type] : parameters) {
    page.parameterNameEdit->setText(QString::fromLatin1(name));
    page.parameterTypeCombo->setEditText(QString::fromLatin1(type));
    page.parameterAddButton->click();
  }
  EXPECT_EQ(page.Signature(), QStringLiteral("Area(number &A, boolean &B, string &C, &D)"));

  // A parameter row clicked is updated in place; Remove deletes it.
  page.parameterList->SetSelectionMark(3);
  page.OnParameterListClicked();
  EXPECT_EQ(page.parameterAddButton->text(), QStringLiteral("Update"));
  page.parameterTypeCombo->setEditText(QStringLiteral("String"));
  page.parameterAddButton->click();
  EXPECT_EQ(page.parameterList->RowCount(), 4);
  EXPECT_EQ(page.Signature(), QStringLiteral("Area(number &A, boolean &B, string &C, string &D)"));
  page.parameterRemoveButton->click();
  EXPECT_EQ(page.parameterList->RowCount(), 3);
  EXPECT_EQ(page.parameterAddButton->text(), QStringLiteral("Add"));
  // Both texts are needed.
  page.parameterNameEdit->setText(QStringLiteral("E"));
  page.parameterTypeCombo->setEditText(QString());
  page.parameterAddButton->click();
  EXPECT_EQ(page.parameterList->RowCount(), 3);
}

TEST(UserFunctionsPage, ValidateCodeJudgesTheCodeAlone) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  page.codeEdit->setPlainText(QStringLiteral("&R := 1 + 2;"));
  page.nameEdit->setText(QStringLiteral("not a name ("));
  page.validateButton->click();
  EXPECT_EQ(page.compileStatus->text(), QStringLiteral("Function compiled with 0 errors."));
  EXPECT_TRUE(dialogs.messages.isEmpty());

  page.codeEdit->setPlainText(QStringLiteral("&R := (1 + ;"));
  page.validateButton->click();
  EXPECT_EQ(page.compileStatus->text(), QStringLiteral("Compile had errors. Line 1, column 12: unexpected token ';'"));
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Error in compile: "))) << dialogs.messages[0].toStdString();
}

TEST(UserFunctionsPage, HoldsAtMostSixParametersAndOneHundredFunctions) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  page.OnCreateNew();
  for (int i = 0; i < 7; ++i) {
    page.parameterNameEdit->setText(QStringLiteral("P%1").arg(i));
    page.parameterTypeCombo->setEditText(QStringLiteral("Number"));
    page.parameterAddButton->click();
  }
  EXPECT_EQ(page.parameterList->RowCount(), 6);
  EXPECT_EQ(dialogs.messages.size(), 1);

  for (int i = 0; i < 101; ++i) StoreFunction(page, QStringLiteral("F%1").arg(i), "Number", "1", {});
  EXPECT_EQ(page.functions.size(), 100u);
  EXPECT_EQ(page.userRoot->childCount(), 100);
  EXPECT_EQ(dialogs.messages.size(), 2);
}

TEST(UserFunctionsPage, RefusesTextsThatAFileCannotHold) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  StoreFunction(page, QStringLiteral("Caf\u00e9"), "Number", QStringLiteral("&R := 1; // \u20ac"), {});
  EXPECT_TRUE(page.functions.empty());
  EXPECT_EQ(dialogs.messages.size(), 1);
  StoreFunction(page, QStringLiteral("Caf\u00e9"), "Number", QStringLiteral("&R := 1;"), {});
  ASSERT_EQ(page.functions.size(), 1u);
  EXPECT_EQ(page.functions[0].name, "Caf\xe9");
}

}  // namespace
}  // namespace kelvor::ui
