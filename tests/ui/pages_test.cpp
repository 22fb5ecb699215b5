/*
 * Tests the editor pages one by one, each built on its own with a ScriptedDialogs recorder and
 * reached by object name through Child<>. Each test drives a page through its widgets or its
 * handler methods and reads the results back from widget texts, list rows and the messages and
 * questions the recorder took. The lists share one pattern: a clicked row is loaded into the edit
 * fields and renames the add button, the next add stores into that row, and remove clears the
 * fields. Size limits refuse the excess entry with one message each.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ui/pages/attributes_page.h"
#include "ui/pages/parameters_page.h"
#include "ui/pages/targets_page.h"
#include "ui/pages/user_functions_page.h"
#include "ui/find_child.h"
#include "ui/scripted_dialogs.h"

namespace kelvor::ui {
namespace {

using testing::BuiltinRoot;
using testing::Child;
using testing::ScriptedDialogs;
using testing::UserRoot;

// The exact message texts the depth cases expect.
const QString kDepthTwo = QStringLiteral("Depth cannot be less than two.");
const QString kMaxBelowMin = QStringLiteral("Maximum Depth cannot be less than minimum depth");
const QString kMinAboveMax = QStringLiteral("Minimum Depth cannot be greater than maximum depth");

// ---- Environmental Parameters ---------------------------------------------------

TEST(ParametersPage, DepthChecksShowTheirMessagesAndPutAValueBack) {
  // For example, maximum 1 and minimum 3, leaving the maximum: 1 is below two and below the
  // minimum, so both messages appear and the maximum is set to 3; an empty maximum reads as zero
  // and is set to the minimum, 2. Leaving a minimum of 1 sets it to 2, and a minimum of 6 over a
  // maximum of 5 sets it to 5.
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
    Child<QLineEdit>(page, "maxDepth")->setText(QString::fromLatin1(c.maximum));
    Child<QLineEdit>(page, "minDepth")->setText(QString::fromLatin1(c.minimum));
    // leaveMaximum selects which edit's check is run.
    if (c.leaveMaximum) {
      page.CheckMaximumDepth();
    } else {
      page.CheckMinimumDepth();
    }
    EXPECT_EQ(dialogs.messages, c.messages) << c.maximum << " " << c.minimum;
    EXPECT_EQ(Child<QLineEdit>(page, "maxDepth")->text(), QString::fromLatin1(c.maximumAfter)) << c.maximum << " " << c.minimum;
    EXPECT_EQ(Child<QLineEdit>(page, "minDepth")->text(), QString::fromLatin1(c.minimumAfter)) << c.maximum << " " << c.minimum;
  }
}

TEST(ParametersPage, LeavingADepthEditChecksItOnceEvenWhenTheMessageMovesTheFocus) {
  ScriptedDialogs dialogs;
  CParametersPage page(dialogs);
  page.show();
  // The page must be the active window for setFocus to move keyboard focus and send focus events.
  QApplication::setActiveWindow(&page);
  Child<QLineEdit>(page, "minDepth")->setText(QStringLiteral("3"));
  Child<QLineEdit>(page, "maxDepth")->setFocus();
  Child<QLineEdit>(page, "maxDepth")->setText(QStringLiteral("1"));
  // While a message box is up the focus goes elsewhere and back.
  dialogs.onMessage = [&] { Child<QLineEdit>(page, "populationSize")->setFocus(Qt::OtherFocusReason); };
  // Tabbing to the minimum leaves the maximum edit, which runs its check.
  Child<QLineEdit>(page, "minDepth")->setFocus(Qt::TabFocusReason);
  // Events are processed twice before the messages are counted, so a repeated check would have
  // added more messages.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.messages, (QStringList{kDepthTwo, kMaxBelowMin}));
  EXPECT_EQ(Child<QLineEdit>(page, "maxDepth")->text(), QStringLiteral("3"));
}

TEST(ParametersPage, GenerationStrategyEnablesTheMinimumDepth) {
  ScriptedDialogs dialogs;
  CParametersPage page(dialogs);
  EXPECT_TRUE(Child<QRadioButton>(page, "grow")->isChecked());
  // Full disables the minimum depth and its label; the strategies are exclusive, so Grow is
  // unchecked.
  Child<QRadioButton>(page, "full")->click();
  EXPECT_FALSE(Child<QLineEdit>(page, "minDepth")->isEnabled());
  EXPECT_FALSE(Child<QLabel>(page, "minDepthLabel")->isEnabled());
  EXPECT_FALSE(Child<QRadioButton>(page, "grow")->isChecked());
  Child<QRadioButton>(page, "halfAndHalf")->click();
  EXPECT_TRUE(Child<QLineEdit>(page, "minDepth")->isEnabled());
  EXPECT_TRUE(Child<QLabel>(page, "minDepthLabel")->isEnabled());
  // Going from Full back to Grow enables the minimum depth again.
  Child<QRadioButton>(page, "full")->click();
  Child<QRadioButton>(page, "grow")->click();
  EXPECT_TRUE(Child<QLineEdit>(page, "minDepth")->isEnabled());
}

TEST(ParametersPage, SelectionStrategyChangesTheCaptionAndWhatCanBeEdited) {
  ScriptedDialogs dialogs;
  CParametersPage page(dialogs);
  // Under the default strategy the slider and the tournament size are disabled; the slider starts
  // at 200.
  EXPECT_FALSE(Child<QSlider>(page, "overselectionSlider")->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>(page, "tournamentSize")->isEnabled());
  EXPECT_EQ(Child<QSlider>(page, "overselectionSlider")->value(), 200);

  Child<QRadioButton>(page, "tournament")->click();
  EXPECT_EQ(Child<QLineEdit>(page, "selectionCaption")->text(), QStringLiteral("Tournament Selection Size:"));
  EXPECT_TRUE(Child<QLineEdit>(page, "tournamentSize")->isEnabled());
  EXPECT_FALSE(Child<QSlider>(page, "overselectionSlider")->isEnabled());

  Child<QRadioButton>(page, "overselection")->click();
  EXPECT_EQ(Child<QLineEdit>(page, "selectionCaption")->text(), QStringLiteral("Group I: 20.0%, Group II: 80.0%"));
  EXPECT_TRUE(Child<QSlider>(page, "overselectionSlider")->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>(page, "tournamentSize")->isEnabled());
  Child<QSlider>(page, "overselectionSlider")->setValue(350);  // comes to rest at 35 percent
  // Moving the slider writes a longer caption: 350 gives 35.0% and the remaining 65.0%; clicking
  // the strategy again brings back the Group form with the new share.
  EXPECT_EQ(Child<QLineEdit>(page, "selectionCaption")->text(), QStringLiteral("I: top 35.0% fitness-wise; II: remaining 65.0%"));
  Child<QRadioButton>(page, "overselection")->click();
  EXPECT_EQ(Child<QLineEdit>(page, "selectionCaption")->text(), QStringLiteral("Group I: 35.0%, Group II: 65.0%"));

  // Fitness selection clears the caption and disables both the slider and the caption.
  Child<QRadioButton>(page, "fitness")->click();
  EXPECT_EQ(Child<QLineEdit>(page, "selectionCaption")->text(), QString());
  EXPECT_FALSE(Child<QSlider>(page, "overselectionSlider")->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>(page, "selectionCaption")->isEnabled());
}

// ---- Targets ----------------------------------------------------------------------

QStringList ColumnTitles(const CRowListCtrl& list) {
  // Reads the list's column headers in order.
  QStringList titles;
  for (int c = 0; c < list.ColumnCount(); ++c) titles << list.ColumnTitle(c);
  return titles;
}

void FillEdits(CTargetsPage& page, const QStringList& arguments, const QString& target) {
  // Argument k goes into the edit named arg(k+1); edits beyond the list are left as they were, and
  // the target value is set as well.
  for (int k = 0; k < arguments.size(); ++k) Child<QLineEdit>(page, QStringLiteral("arg%1").arg(k + 1))->setText(arguments[k]);
  Child<QLineEdit>(page, "targetValue")->setText(target);
}

TEST(TargetsPage, NumberOfArgumentsRebuildsTheColumnsOnlyWhileThereAreNoCases) {
  CTargetsPage page;
  // Starts from one argument column.
  page.RebuildColumns(1);
  Child<QSlider>(page, "argumentCountSlider")->setValue(3);
  EXPECT_EQ(page.ArgumentCount(), 3);
  EXPECT_EQ(Child<QLineEdit>(page, "argumentCountText")->text(), QStringLiteral("3"));
  // Argument columns are numbered from 0 and the target column comes last.
  EXPECT_EQ(ColumnTitles(*Child<CRowListCtrl>(page, "targetList")),
            (QStringList{"Argument 0", "Argument 1", "Argument 2", "Target Value"}));
  // Only the first three argument edits and type boxes are enabled; the other three are disabled.
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(Child<QLineEdit>(page, QStringLiteral("arg%1").arg(k + 1))->isEnabled(), k < 3) << k;
    EXPECT_EQ(Child<QComboBox>(page, QStringLiteral("arg%1Type").arg(k + 1))->isEnabled(), k < 3) << k;
  }

  FillEdits(page, {"1", "2", "3"}, "6");
  Child<QPushButton>(page, "addTarget")->click();
  // Once a case row exists the slider is held at 3, so the columns stay as they are.
  Child<QSlider>(page, "argumentCountSlider")->setValue(5);
  EXPECT_EQ(Child<QSlider>(page, "argumentCountSlider")->value(), 3);
  EXPECT_EQ(page.ArgumentCount(), 3);
  EXPECT_EQ(Child<CRowListCtrl>(page, "targetList")->ColumnCount(), 4);
}

TEST(TargetsPage, AddStoreAndRemoveRows) {
  CTargetsPage page;
  page.RebuildColumns(1);
  Child<QSlider>(page, "argumentCountSlider")->setValue(2);
  EXPECT_EQ(Child<QPushButton>(page, "addTarget")->text(), QStringLiteral("Add Target"));

  FillEdits(page, {"1", "2"}, "3");
  Child<QPushButton>(page, "addTarget")->click();
  // With two arguments the row takes arg1, arg2 and the target, so the third text is ignored and
  // the row holds 4 with two empty texts.
  FillEdits(page, {"4", "", ""}, "");  // empty texts are taken as they are
  Child<QPushButton>(page, "addTarget")->click();
  FillEdits(page, {"7", "8"}, "15");
  Child<QPushButton>(page, "addTarget")->click();
  ASSERT_EQ(Child<CRowListCtrl>(page, "targetList")->RowCount(), 3);
  EXPECT_EQ(Child<CRowListCtrl>(page, "targetList")->RowTexts(0), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(Child<CRowListCtrl>(page, "targetList")->RowTexts(1), (QStringList{"4", "", ""}));
  // After the first add the button's text changes to Add, and the edits are cleared.
  EXPECT_EQ(Child<QPushButton>(page, "addTarget")->text(), QStringLiteral("Add"));
  EXPECT_TRUE(Child<QLineEdit>(page, "arg1")->text().isEmpty());
  EXPECT_TRUE(Child<QLineEdit>(page, "targetValue")->text().isEmpty());

  // A click loads the row; Store changes it in place.
  Child<CRowListCtrl>(page, "targetList")->SetSelectionMark(1);
  page.OnListClicked();
  EXPECT_EQ(Child<QPushButton>(page, "addTarget")->text(), QStringLiteral("Store"));
  EXPECT_EQ(Child<QLineEdit>(page, "arg1")->text(), QStringLiteral("4"));
  Child<QLineEdit>(page, "arg2")->setText(QStringLiteral("5"));
  Child<QLineEdit>(page, "targetValue")->setText(QStringLiteral("9"));
  Child<QPushButton>(page, "addTarget")->click();
  EXPECT_EQ(Child<CRowListCtrl>(page, "targetList")->RowCount(), 3);
  EXPECT_EQ(Child<CRowListCtrl>(page, "targetList")->RowTexts(1), (QStringList{"4", "5", "9"}));
  EXPECT_EQ(Child<QPushButton>(page, "addTarget")->text(), QStringLiteral("Add"));

  Child<CRowListCtrl>(page, "targetList")->SetSelectionMark(0);
  page.OnListClicked();
  // Removing row 0 moves the stored row to the top, clears the edits and the selection, and resets
  // the button.
  Child<QPushButton>(page, "removeTarget")->click();
  EXPECT_EQ(Child<CRowListCtrl>(page, "targetList")->RowCount(), 2);
  EXPECT_EQ(Child<CRowListCtrl>(page, "targetList")->RowTexts(0), (QStringList{"4", "5", "9"}));
  EXPECT_EQ(Child<QPushButton>(page, "addTarget")->text(), QStringLiteral("Add"));
  EXPECT_TRUE(Child<QLineEdit>(page, "arg1")->text().isEmpty());

  // Without a selected row Remove removes nothing.
  Child<QPushButton>(page, "removeTarget")->click();
  EXPECT_EQ(Child<CRowListCtrl>(page, "targetList")->RowCount(), 2);
}

// ---- Attributes And Terminals -------------------------------------------------------

void AddAttribute(CAttributesPage& page, const QString& name, const QString& type, bool persistent, bool available) {
  // Types the attribute into the editable combo box and sets both check boxes before clicking Add.
  Child<QLineEdit>(page, "attributeName")->setText(name);
  Child<QComboBox>(page, "attributeType")->setEditText(type);
  Child<QCheckBox>(page, "attributePersistent")->setChecked(persistent);
  Child<QCheckBox>(page, "attributeAvailable")->setChecked(available);
  Child<QPushButton>(page, "addAttribute")->click();
}

TEST(AttributesPage, AddUpdatesAnAttributeOfTheSameName) {
  ScriptedDialogs dialogs;
  CAttributesPage page(dialogs);
  AddAttribute(page, "X", "Number", false, true);
  AddAttribute(page, "Flag", "Boolean", true, false);
  AddAttribute(page, "X", "String", true, true);
  ASSERT_EQ(Child<CRowListCtrl>(page, "attributeList")->RowCount(), 2);
  // The second X replaces row 0 in place; the two check boxes show as TRUE or FALSE in the last
  // two columns.
  EXPECT_EQ(Child<CRowListCtrl>(page, "attributeList")->RowTexts(0), (QStringList{"X", "String", "TRUE", "TRUE"}));
  EXPECT_EQ(Child<CRowListCtrl>(page, "attributeList")->RowTexts(1), (QStringList{"Flag", "Boolean", "TRUE", "FALSE"}));
  AddAttribute(page, "x", "None", false, false);  // names are case-sensitive
  EXPECT_EQ(Child<CRowListCtrl>(page, "attributeList")->RowCount(), 3);

  Child<CRowListCtrl>(page, "attributeList")->SetSelectionMark(1);
  page.OnListClicked();
  // A clicked row loads its fields and renames the button Update.
  EXPECT_EQ(Child<QPushButton>(page, "addAttribute")->text(), QStringLiteral("Update"));
  EXPECT_EQ(Child<QLineEdit>(page, "attributeName")->text(), QStringLiteral("Flag"));
  EXPECT_EQ(Child<QComboBox>(page, "attributeType")->currentText(), QStringLiteral("Boolean"));
  EXPECT_TRUE(Child<QCheckBox>(page, "attributePersistent")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(page, "attributeAvailable")->isChecked());

  // Remove deletes the selected row and clears every field.
  Child<QPushButton>(page, "removeAttribute")->click();
  EXPECT_EQ(Child<CRowListCtrl>(page, "attributeList")->RowCount(), 2);
  EXPECT_TRUE(Child<QLineEdit>(page, "attributeName")->text().isEmpty());
  EXPECT_TRUE(Child<QComboBox>(page, "attributeType")->currentText().isEmpty());
  EXPECT_FALSE(Child<QCheckBox>(page, "attributePersistent")->isChecked());
  EXPECT_EQ(Child<QPushButton>(page, "addAttribute")->text(), QStringLiteral("Add"));
}

TEST(AttributesPage, HoldsAtMostOneHundredAttributes) {
  ScriptedDialogs dialogs;
  CAttributesPage page(dialogs);
  // A hundred attributes fit without a message; the hundred and first is refused with one message.
  for (int i = 0; i < 100; ++i) AddAttribute(page, QStringLiteral("A%1").arg(i), "Number", false, false);
  EXPECT_TRUE(dialogs.messages.isEmpty());
  AddAttribute(page, "One too many", "Number", false, false);
  EXPECT_EQ(Child<CRowListCtrl>(page, "attributeList")->RowCount(), 100);
  EXPECT_EQ(dialogs.messages.size(), 1);
  AddAttribute(page, "A5", "String", false, false);  // an update is still possible
  // A5 is row 5, and column 1 holds its type.
  EXPECT_EQ(Child<CRowListCtrl>(page, "attributeList")->CellText(5, 1), QStringLiteral("String"));
}

TEST(AttributesPage, TerminalOptionsEnableTheirBoxes) {
  ScriptedDialogs dialogs;
  CAttributesPage page(dialogs);
  // Both options start checked, while the random numeric and random string edits start disabled.
  EXPECT_TRUE(Child<QCheckBox>(page, "useArguments")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(page, "selectableAttributes")->isChecked());
  const std::vector<QLineEdit*> numeric = {Child<QLineEdit>(page, "numericDecimalPlaces"), Child<QLineEdit>(page, "numericRangeLow"), Child<QLineEdit>(page, "numericRangeHigh")};
  const std::vector<QLineEdit*> strings = {Child<QLineEdit>(page, "asciiLow"), Child<QLineEdit>(page, "asciiHigh"), Child<QLineEdit>(page, "stringLengthLow"),
                                           Child<QLineEdit>(page, "stringLengthHigh")};
  for (QLineEdit* edit : numeric) EXPECT_FALSE(edit->isEnabled());
  for (QLineEdit* edit : strings) EXPECT_FALSE(edit->isEnabled());
  // Each check box enables only its own group, independently of the other.
  Child<QCheckBox>(page, "randomNumericConstants")->click();
  for (QLineEdit* edit : numeric) EXPECT_TRUE(edit->isEnabled());
  for (QLineEdit* edit : strings) EXPECT_FALSE(edit->isEnabled());
  Child<QCheckBox>(page, "randomStrings")->click();
  for (QLineEdit* edit : strings) EXPECT_TRUE(edit->isEnabled());
  Child<QCheckBox>(page, "randomNumericConstants")->click();
  for (QLineEdit* edit : numeric) EXPECT_FALSE(edit->isEnabled());
}

// ---- User Functions -----------------------------------------------------------------

void StoreFunction(CUserFunctionsPage& page, const QString& name, const QString& type, const QString& code,
                   const QList<QPair<QString, QString>>& parameters) {
  // OnCreateNew first, so every stored function starts from empty fields; parameters are added one
  // by one before Store.
  page.OnCreateNew();
  Child<QLineEdit>(page, "functionName")->setText(name);
  Child<QComboBox>(page, "returnType")->setEditText(type);
  Child<CTabEdit>(page, "functionCode")->setPlainText(code);
  for (const auto& [parameter, parameterType] : parameters) {
    Child<QLineEdit>(page, "parameterName")->setText(parameter);
    Child<QComboBox>(page, "parameterType")->setEditText(parameterType);
    Child<QPushButton>(page, "addParameter")->click();
  }
  Child<QPushButton>(page, "storeFunction")->click();
}

QStringList UserItems(const CUserFunctionsPage& page) {
  QStringList names;
  // Names of the user functions, read from column 0 of the user root's children.
  for (int i = 0; i < UserRoot(page)->childCount(); ++i) names << UserRoot(page)->child(i)->text(0);
  return names;
}

TEST(UserFunctionsPage, StartsWithTheThirtyBuiltInsUncheckedAndFunction1) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  // Exactly thirty built-ins, all unchecked, with known names at the first, twenty-third and last
  // places.
  ASSERT_EQ(BuiltinRoot(page)->childCount(), 30);
  EXPECT_EQ(BuiltinRoot(page)->child(0)->text(0), QStringLiteral("Statement If"));
  EXPECT_EQ(BuiltinRoot(page)->child(22)->text(0), QStringLiteral("B-Function &&"));
  EXPECT_EQ(BuiltinRoot(page)->child(29)->text(0), QStringLiteral("B-Function ="));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(BuiltinRoot(page)->child(i)->checkState(0), Qt::Unchecked);
  // A fresh page shows a default signature for Function1 before anything is stored.
  EXPECT_EQ(Child<QLabel>(page, "signature")->text(), QStringLiteral("void Function1()"));
}

TEST(UserFunctionsPage, StoreAddsACheckedItemOnceAndUpdatesTheRecordAfterwards) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  StoreFunction(page, "Area", "Number", "&Result := &H * &W;", {{"H", "Number"}, {"W", "Number"}});
  // The signature writes each type in lower case and prefixes every parameter with &.
  EXPECT_EQ(Child<QLabel>(page, "signature")->text(), QStringLiteral("number Area(number &H, number &W)"));
  ASSERT_EQ(UserItems(page), QStringList{"Area"});
  EXPECT_EQ(UserRoot(page)->child(0)->checkState(0), Qt::Checked);
  ASSERT_EQ(page.Functions().size(), 1u);
  EXPECT_EQ(page.Functions()[0].parameters.size(), 2u);

  // Storing under an existing name replaces that record: one item stays, with the new type, body
  // and no parameters.
  StoreFunction(page, "Area", "String", "x", {});
  EXPECT_EQ(UserItems(page), QStringList{"Area"});
  ASSERT_EQ(page.Functions().size(), 1u);
  EXPECT_EQ(page.Functions()[0].returnType, "String");
  EXPECT_EQ(page.Functions()[0].body, "x");
  EXPECT_TRUE(page.Functions()[0].parameters.empty());
}

TEST(UserFunctionsPage, RemoveAsksAndKeepsTheOthersWithTheirParameters) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  StoreFunction(page, "F1", "Number", "a", {{"P", "Number"}});
  StoreFunction(page, "F2", "Boolean", "b", {{"Q", "Boolean"}, {"R", "String"}});
  StoreFunction(page, "F3", "Void", "c", {{"S", "String"}});
  Child<QTreeWidget>(page, "functionTree")->setCurrentItem(UserRoot(page)->child(1));

  // A No answer removes nothing; questions records the text asked.
  dialogs.yesNoAnswers = {false};
  Child<QPushButton>(page, "removeFunction")->click();
  EXPECT_EQ(dialogs.questions, QStringList{"Really remove F2?"});
  EXPECT_EQ(page.Functions().size(), 3u);

  dialogs.yesNoAnswers = {true};
  Child<QPushButton>(page, "removeFunction")->click();
  EXPECT_EQ(UserItems(page), (QStringList{"F1", "F3"}));
  ASSERT_EQ(page.Functions().size(), 2u);
  EXPECT_EQ(page.Functions()[0].name, "F1");
  // Each remaining function keeps its own parameters after the middle one is removed.
  EXPECT_EQ(page.Functions()[0].parameters, (std::vector<Parameter>{{"P", "Number"}}));
  EXPECT_EQ(page.Functions()[1].name, "F3");
  EXPECT_EQ(page.Functions()[1].parameters, (std::vector<Parameter>{{"S", "String"}}));
  EXPECT_TRUE(Child<QLineEdit>(page, "functionName")->text().isEmpty());
  EXPECT_EQ(Child<CRowListCtrl>(page, "parameterList")->RowCount(), 0);

  // Built-ins and the roots are not removed, and nothing is asked about them.
  Child<QTreeWidget>(page, "functionTree")->setCurrentItem(BuiltinRoot(page)->child(0));
  Child<QPushButton>(page, "removeFunction")->click();
  EXPECT_EQ(dialogs.questions.size(), 2);
}

TEST(UserFunctionsPage, DoubleClickLoadsAFunctionOrOnlyTheNameOfABuiltIn) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  StoreFunction(page, "Sq", "Number", "&R := &X * &X;", {{"X", "Number"}});
  page.OnCreateNew();
  Child<QTreeWidget>(page, "functionTree")->setCurrentItem(UserRoot(page)->child(0));
  // A double-clicked user function loads its name, code, return type and parameters.
  page.OnTreeDoubleClicked();
  EXPECT_EQ(Child<QLineEdit>(page, "functionName")->text(), QStringLiteral("Sq"));
  EXPECT_EQ(Child<CTabEdit>(page, "functionCode")->toPlainText(), QStringLiteral("&R := &X * &X;"));
  EXPECT_EQ(Child<QComboBox>(page, "returnType")->currentText(), QStringLiteral("Number"));
  EXPECT_EQ(Child<CRowListCtrl>(page, "parameterList")->RowCount(), 1);

  Child<QTreeWidget>(page, "functionTree")->setCurrentItem(BuiltinRoot(page)->child(0));
  // A built-in loads only its name; code, return type and parameter rows stay those of Sq.
  page.OnTreeDoubleClicked();
  EXPECT_EQ(Child<QLineEdit>(page, "functionName")->text(), QStringLiteral("Statement If"));
  EXPECT_EQ(Child<CTabEdit>(page, "functionCode")->toPlainText(), QStringLiteral("&R := &X * &X;"));
  EXPECT_EQ(Child<QComboBox>(page, "returnType")->currentText(), QStringLiteral("Number"));
  EXPECT_EQ(Child<CRowListCtrl>(page, "parameterList")->RowCount(), 1);
}

TEST(UserFunctionsPage, SignatureWordsComeFromTheStartOfTheTypeTexts) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  page.OnCreateNew();
  Child<QLineEdit>(page, "functionName")->setText(QStringLiteral("Area"));
  Child<QComboBox>(page, "returnType")->setEditText(QStringLiteral("Xyz"));
  const std::initializer_list<std::pair<const char*, const char*>> parameters = {
      {"A", "Numeric"}, {"B", "Bool"}, {"C", "Str"}, {"D", "Other"}};
  for (const auto& [name, type] : parameters) {
    Child<QLineEdit>(page, "parameterName")->setText(QString::fromLatin1(name));
    Child<QComboBox>(page, "parameterType")->setEditText(QString::fromLatin1(type));
    Child<QPushButton>(page, "addParameter")->click();
  }
  EXPECT_EQ(page.Signature(), QStringLiteral("Area(number &A, boolean &B, string &C, &D)"));

  // A parameter row clicked is updated in place; Remove deletes it.
  Child<CRowListCtrl>(page, "parameterList")->SetSelectionMark(3);
  page.OnParameterListClicked();
  EXPECT_EQ(Child<QPushButton>(page, "addParameter")->text(), QStringLiteral("Update"));
  Child<QComboBox>(page, "parameterType")->setEditText(QStringLiteral("String"));
  Child<QPushButton>(page, "addParameter")->click();
  EXPECT_EQ(Child<CRowListCtrl>(page, "parameterList")->RowCount(), 4);
  EXPECT_EQ(page.Signature(), QStringLiteral("Area(number &A, boolean &B, string &C, string &D)"));
  Child<QPushButton>(page, "removeParameter")->click();
  EXPECT_EQ(Child<CRowListCtrl>(page, "parameterList")->RowCount(), 3);
  EXPECT_EQ(Child<QPushButton>(page, "addParameter")->text(), QStringLiteral("Add"));
  // Both texts are needed.
  Child<QLineEdit>(page, "parameterName")->setText(QStringLiteral("E"));
  Child<QComboBox>(page, "parameterType")->setEditText(QString());
  Child<QPushButton>(page, "addParameter")->click();
  EXPECT_EQ(Child<CRowListCtrl>(page, "parameterList")->RowCount(), 3);
}

TEST(UserFunctionsPage, ValidateCodeJudgesTheCodeAlone) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  Child<CTabEdit>(page, "functionCode")->setPlainText(QStringLiteral("&R := 1 + 2;"));
  // The name is not valid, but validation judges only the code, so it compiles without a message.
  Child<QLineEdit>(page, "functionName")->setText(QStringLiteral("not a name ("));
  Child<QPushButton>(page, "validateCode")->click();
  EXPECT_EQ(Child<QLabel>(page, "compileStatus")->text(), QStringLiteral("Function compiled with 0 errors."));
  EXPECT_TRUE(dialogs.messages.isEmpty());

  Child<CTabEdit>(page, "functionCode")->setPlainText(QStringLiteral("&R := (1 + ;"));
  Child<QPushButton>(page, "validateCode")->click();
  // The error sits at the twelfth character of the line, the ";", counting from 1; the failure is
  // also shown in a message.
  EXPECT_EQ(Child<QLabel>(page, "compileStatus")->text(), QStringLiteral("Compile had errors. Line 1, column 12: unexpected token ';'"));
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Error in compile: "))) << dialogs.messages[0].toStdString();
}

TEST(UserFunctionsPage, HoldsAtMostSixParametersAndOneHundredFunctions) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  page.OnCreateNew();
  // The seventh parameter is refused with one message, leaving six rows.
  for (int i = 0; i < 7; ++i) {
    Child<QLineEdit>(page, "parameterName")->setText(QStringLiteral("P%1").arg(i));
    Child<QComboBox>(page, "parameterType")->setEditText(QStringLiteral("Number"));
    Child<QPushButton>(page, "addParameter")->click();
  }
  EXPECT_EQ(Child<CRowListCtrl>(page, "parameterList")->RowCount(), 6);
  EXPECT_EQ(dialogs.messages.size(), 1);

  // Of 101 stores, 100 are kept and the last is refused with a second message.
  for (int i = 0; i < 101; ++i) StoreFunction(page, QStringLiteral("F%1").arg(i), "Number", "1", {});
  EXPECT_EQ(page.Functions().size(), 100u);
  EXPECT_EQ(UserRoot(page)->childCount(), 100);
  EXPECT_EQ(dialogs.messages.size(), 2);
}

TEST(UserFunctionsPage, RefusesTextsThatAFileCannotHold) {
  ScriptedDialogs dialogs;
  CUserFunctionsPage page(dialogs);
  // é fits a single byte but the euro sign in the code does not, so the whole store is refused
  // with one message.
  StoreFunction(page, QStringLiteral("Caf\u00e9"), "Number", QStringLiteral("&R := 1; // \u20ac"), {});
  EXPECT_TRUE(page.Functions().empty());
  EXPECT_EQ(dialogs.messages.size(), 1);
  StoreFunction(page, QStringLiteral("Caf\u00e9"), "Number", QStringLiteral("&R := 1;"), {});
  ASSERT_EQ(page.Functions().size(), 1u);
  // The name is kept as the single Latin-1 byte for é.
  EXPECT_EQ(page.Functions()[0].name, "Caf\xe9");
}

}  // namespace
}  // namespace kelvor::ui
