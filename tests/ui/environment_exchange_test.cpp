// The pages as the working copy of a document: what LoadEnvironmentIntoPages shows and
// GatherEnvironment gives back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "document/environment_file.h"
#include "document/environment_json.h"
#include "ui/shell/environment_form_view.h"
#include "ui/scripted_dialogs.h"
#include "ui/workbench.h"

namespace kelvor::ui {
namespace {

using testing::BuiltinRoot;
using testing::Child;
using testing::HonorRollButton;
using testing::NextButton;
using testing::PreviousButton;
using testing::UserRoot;

using testing::ScriptedDialogs;
namespace fs = std::filesystem;

// Reads the whole file in binary mode, so CR LF pairs and non-ASCII bytes reach the comparisons
// unchanged.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A document shown in its window, as opening a file or New Environment makes it.
struct Window {
  // With an environment, the document acts as if opened from "test.kvx". Without one, it stays as
  // New Environment leaves it.
  explicit Window(const Environment* environment = nullptr) {
    if (environment != nullptr) {
      document.environment = *environment;
      document.hasFilePath = true;
      document.filePath = "test.kvx";
    }
    // This must come after the document is filled, because it loads the pages from the document.
    view.OnInitialUpdate();
  }
  // Gathers and returns the bytes of the file a save would write.
  std::string GatheredBytes() {
    // GatherEnvironment writes the pages into document.environment. Only after that does
    // WriteEnvironment serialize what a save would write.
    EXPECT_TRUE(view.GatherEnvironment());
    return WriteEnvironment(document.environment);
  }
  // Declared before view, because view's initializer binds references to dialogs and document.
  // Members are built in declaration order.
  ScriptedDialogs dialogs;
  CEnvironmentDoc document;
  CEnvironmentFormView view{document, dialogs};
  // Declared after view so that TabCtrl() is called on a constructed view.
  CEnvironmentTabCtrl& tabs = *view.TabCtrl();
};

// Every field differs from a new environment's value.
Environment EveryFieldChanged() {
  Environment env;
  env.name = "Caf\xe9 & friends";
  env.description = "Line one\r\nLine two\twith a tab\r\n";
  // A tiny rate checks that the number keeps its precision through the text field and back.
  env.mutationRatePercent = 1e-7;
  env.maxUnproductiveGenerations = 11;
  env.shrinkageGenerations = 3;
  env.populationSize = 250;
  env.honorRollSize = 12;
  env.maxEvaluations = 5000;
  env.fitnessThreshold = 0.001;
  env.generationStrategy = GenerationStrategy::Full;
  env.minDepth = 3;
  env.maxDepth = 9;
  env.selectionStrategy = SelectionStrategy::Overselection;
  env.overselectionTopPercent = 29;
  env.tournamentSize = 4;
  // The count is 3, yet each row holds six arguments. The three past the count carry " ".
  env.argumentCount = 3;
  for (int i = 0; i < 2; ++i) {
    TargetRow row;
    // Row 0 gets "0", "FALSE", "abc"; row 1 gets "1", "TRUE", "abc". The last three are the hidden
    // slots.
    row.args = {std::to_string(i), i ? "TRUE" : "FALSE", "abc", " ", " ", " "};
    // The targets are "-0.5" and "-1.5", typed Boolean below, so values are kept as text whatever
    // their type.
    row.target = "-" + std::to_string(i) + ".5";
    using enum DataType;
    row.argTypes = {Number, Boolean, String, Boolean, String, Boolean};
    row.targetType = Boolean;
    env.targetRows.push_back(row);
  }
  env.attributes = {{"Result", "Number", false, true}, {"Store", "String", true, false}};
  env.useArguments = false;
  env.selectableAttributes = false;
  env.randomNumericConstants = true;
  env.numericDecimalPlaces = 2;
  env.numericRangeLow = -1.5;
  env.numericRangeHigh = 2.25;
  env.randomBooleanConstants = true;
  env.randomStrings = true;
  env.asciiLow = 65;
  env.asciiHigh = 90;
  env.stringLengthLow = 1;
  env.stringLengthHigh = 5;
  // Square is selected and Say is not, so both check states are exercised.
  env.userFunctions = {{"Square", "Number", true, "&Result := &X * &X;\r\n", {{"X", "Number"}}},
                       {"Say", "Void", false, "Push(&S, \"a\");", {{"S", "String"}, {"N", "Number"}}}};
  // Not in tree order, and a name that lingers past the count.
  env.selectedBuiltins[0] = "Function *";
  env.selectedBuiltins[1] = "Statement If";
  env.selectedBuiltins[2] = "B-Function &&";
  env.selectedBuiltins[3] = "Function sin";
  // With count 3, "Function sin" in slot 3 lies past the count but must still come back unchanged.
  env.selectedBuiltinCount = 3;
  env.baseProgram = "&Result := 0;\r\nIf (TRUE) {\r\n\tRPB();\r\n}";
  env.rawFitnessFormula = "abs(&Target - &Result)";
  env.standardizedFitnessFormula = "&Raw / 2";
  return env;
}

// Each .kvx example is opened, shown, gathered and written again, and must match its file byte for
// byte.
TEST(EnvironmentExchange, EveryExampleComesBackByteForByte) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(KELVOR_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".kvx") continue;
    ++files;
    const std::string bytes = ReadFile(entry.path());
    ScriptedDialogs dialogs;
    CEnvironmentDoc document;
    std::string error;
    ASSERT_TRUE(document.OpenFile(entry.path().string(), error)) << error;
    CEnvironmentFormView view(document, dialogs);
    view.OnInitialUpdate();
    // Showing a file that was just opened must not count as a change.
    EXPECT_FALSE(view.IsModified()) << entry.path();
    ASSERT_TRUE(view.GatherEnvironment());
    EXPECT_EQ(WriteEnvironment(document.environment), bytes) << entry.path();
  }
  // At least four examples must be found, so the loop cannot pass by finding none.
  EXPECT_GE(files, 4);
}

TEST(EnvironmentExchange, AFileWithEveryFieldChangedComesBackByteForByte) {
  const Environment env = EveryFieldChanged();
  // This makes sure the round trip below cannot pass just because env equals a new environment.
  ASSERT_NE(WriteEnvironment(env), WriteEnvironment(Environment{}));
  Window window(&env);
  EXPECT_EQ(window.GatheredBytes(), WriteEnvironment(env));
  // The gathered structure must equal env, including hidden arguments and lingering built-in
  // names.
  EXPECT_EQ(window.document.environment, env);
}

// Tournament size and the overselection percent are kept whichever strategy is chosen, including
// one that does not use them.
TEST(EnvironmentExchange, TournamentSizeAndOverselectionSplitSurviveEitherStrategy) {
  for (const SelectionStrategy strategy :
       {SelectionStrategy::Fitness, SelectionStrategy::Tournament, SelectionStrategy::Overselection}) {
    Environment env = EveryFieldChanged();
    env.selectionStrategy = strategy;
    Window window(&env);
    EXPECT_EQ(window.GatheredBytes(), WriteEnvironment(env)) << static_cast<int>(strategy);
  }
}

TEST(EnvironmentExchange, ANewWindowSavesWhatImportOfAnEmptyJsonWrites) {
  // The process id in the folder name keeps parallel runs from sharing files.
  const fs::path dir = fs::temp_directory_path() / ("kelvor-ui-new-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "empty.json") << "{}";
  // Paths are quoted so the shell command works when they contain spaces. The CLI imports "{}"
  // into a .kvx.
  const std::string command = std::string("\"") + KELVOR_CLI + "\" import \"" + (dir / "empty.json").string() +
                              "\" \"" + (dir / "empty.kvx").string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string imported = ReadFile(dir / "empty.kvx");
  // The folder is removed before any assertion below can end the test early.
  fs::remove_all(dir);

  Window window;
  EXPECT_FALSE(window.view.IsModified());
  // A new window gathers the same bytes that the CLI writes for an empty JSON. The size then pins
  // that output at 313 bytes.
  EXPECT_EQ(window.GatheredBytes(), imported);
  EXPECT_EQ(imported.size(), 313u);
}

// A new window opens on tab 0, with one argument column plus the target. The honor-roll and
// navigation buttons stay hidden.
TEST(EnvironmentExchange, ANewWindowShowsTheStartingValues) {
  Window window;
  EXPECT_EQ(window.tabs.Current(), 0);
  EXPECT_EQ(Child<CRowListCtrl>(window.tabs, "targetList")->ColumnCount(), 2);
  EXPECT_EQ(Child<CRowListCtrl>(window.tabs, "targetList")->ColumnTitle(0), QStringLiteral("Argument 0"));
  EXPECT_EQ(Child<CRowListCtrl>(window.tabs, "targetList")->ColumnTitle(1), QStringLiteral("Target Value"));
  EXPECT_EQ(Child<QLineEdit>(window.tabs, "argumentCountText")->text(), QStringLiteral("1"));
  for (int k = 1; k <= 5; ++k) EXPECT_TRUE(HonorRollButton(&window.view, k)->isHidden());
  EXPECT_TRUE(PreviousButton(&window.view)->isHidden());
  EXPECT_TRUE(NextButton(&window.view)->isHidden());
}

// Stored counts outside 1..6 are shown clamped: 0 and -4 show as 1, and 9 shows as 6.
TEST(EnvironmentExchange, ArgumentCountGivesTheColumnsAndIsShownWithinOneToSix) {
  const struct {
    int32_t stored;
    int shown;
  } cases[] = {{3, 3}, {6, 6}, {0, 1}, {-4, 1}, {9, 6}};
  for (const auto& c : cases) {
    Environment env;
    env.argumentCount = c.stored;
    Window window(&env);
    const CTargetsPage& targets = *window.tabs.targets;
    EXPECT_EQ(targets.ArgumentCount(), c.shown) << c.stored;
    EXPECT_EQ(Child<QSlider>(targets, "argumentCountSlider")->value(), c.shown) << c.stored;
    // One column per shown argument, plus the target column.
    ASSERT_EQ(Child<CRowListCtrl>(targets, "targetList")->ColumnCount(), c.shown + 1) << c.stored;
    EXPECT_EQ(Child<CRowListCtrl>(targets, "targetList")->ColumnTitle(c.shown - 1), QStringLiteral("Argument %1").arg(c.shown - 1));
    EXPECT_EQ(Child<CRowListCtrl>(targets, "targetList")->ColumnTitle(c.shown), QStringLiteral("Target Value"));
    // Only fields arg1 up to the shown count are enabled; for a shown count of 1, only arg1.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Child<QLineEdit>(targets, QStringLiteral("arg%1").arg(k + 1))->isEnabled(), k < c.shown);
    // A count the slider cannot show is marked, and kept until the user changes it.
    EXPECT_EQ(Child<QSlider>(targets, "argumentCountSlider")->toolTip().contains(QStringLiteral("The file holds")), c.stored != c.shown);
    // Gathering without a move keeps the stored value, so 9 is written back as 9 even though the
    // slider shows 6.
    ASSERT_TRUE(window.view.GatherEnvironment());
    EXPECT_EQ(window.document.environment.argumentCount, c.stored);
    // The value set always differs from the shown one (3 when 2 is shown, else 2), so the slider
    // really changes and its value replaces the stored one.
    Child<QSlider>(window.tabs, "argumentCountSlider")->setValue(c.shown == 2 ? 3 : 2);
    ASSERT_TRUE(window.view.GatherEnvironment());
    EXPECT_EQ(window.document.environment.argumentCount, c.shown == 2 ? 3 : 2);
  }
}

// The position is the stored percent times ten, rounded and clamped to 0..1000. The tooltip marks
// a stored value that the position does not give back exactly.
TEST(EnvironmentExchange, OverselectionIsShownAtTheNearestPositionAndKeptExactlyUntilTheSliderMoves) {
  const struct {
    double stored;
    int position;
    bool marked;
  } cases[] = {{37.5, 375, false}, {19.9999999, 200, true}, {123456.789, 1000, true}, {-3, 0, true}, {29, 290, false}};
  for (const auto& c : cases) {
    Environment env;
    env.selectionStrategy = SelectionStrategy::Overselection;
    env.overselectionTopPercent = c.stored;
    Window window(&env);
    CParametersPage& parameters = *window.tabs.parameters;
    EXPECT_EQ(Child<QSlider>(parameters, "overselectionSlider")->value(), c.position) << c.stored;
    EXPECT_TRUE(Child<QSlider>(parameters, "overselectionSlider")->isEnabled());
    EXPECT_EQ(Child<QSlider>(parameters, "overselectionSlider")->toolTip().contains(QStringLiteral("The file holds")), c.marked)
        << c.stored;
    ASSERT_TRUE(window.view.GatherEnvironment());
    EXPECT_EQ(window.document.environment.overselectionTopPercent, c.stored);
    // The user's move gives the position's value.
    Child<QSlider>(parameters, "overselectionSlider")->setValue(253);
    ASSERT_TRUE(window.view.GatherEnvironment());
    EXPECT_EQ(window.document.environment.overselectionTopPercent, 25.3);
    EXPECT_FALSE(Child<QSlider>(parameters, "overselectionSlider")->toolTip().contains(QStringLiteral("The file holds")));
  }
  Environment env;
  env.selectionStrategy = SelectionStrategy::Overselection;
  env.overselectionTopPercent = 37.5;
  Window window(&env);
  // The caption shows the top share and what remains of 100: 37.5 and 62.5.
  EXPECT_EQ(Child<QLineEdit>(window.tabs, "selectionCaption")->text(),
            QStringLiteral("I: top 37.5% fitness-wise; II: remaining 62.5%"));
  // Every whole percentage the slider gives comes back exactly.
  for (int percent = 0; percent <= 100; ++percent) {
    // The slider is first moved away from the target position (to 1 when the target is 0), so the
    // next setValue is a real move even if the slider already sits there.
    Child<QSlider>(window.tabs, "overselectionSlider")->setValue(percent == 0 ? 1 : 0);
    Child<QSlider>(window.tabs, "overselectionSlider")->setValue(percent * 10);
    const std::optional<Environment> gathered = window.view.GatheredEnvironment();
    ASSERT_TRUE(gathered.has_value());
    // For every whole percent 0..100, the position percent*10 must gather back as exactly that
    // percent.
    EXPECT_EQ(gathered->overselectionTopPercent, percent);
  }
}

// Whitespace around a number is trimmed, a blank field reads as 0, and a leading "+", an exponent
// and "-0" are all accepted.
TEST(EnvironmentExchange, NumbersAreReadWholeAndABlankFieldIsZero) {
  Window window;
  CParametersPage& parameters = *window.tabs.parameters;
  Child<QLineEdit>(parameters, "populationSize")->setText(QStringLiteral("  120 "));
  Child<QLineEdit>(parameters, "honorRollSize")->setText(QString());
  Child<QLineEdit>(parameters, "mutationRate")->setText(QStringLiteral("+2.5"));
  Child<QLineEdit>(parameters, "fitnessThreshold")->setText(QStringLiteral("1e-7"));
  Child<QLineEdit>(parameters, "maxEvaluations")->setText(QStringLiteral("-0"));
  ASSERT_TRUE(window.view.GatherEnvironment());
  EXPECT_EQ(window.document.environment.populationSize, 120);
  EXPECT_EQ(window.document.environment.honorRollSize, 0);
  EXPECT_EQ(window.document.environment.mutationRatePercent, 2.5);
  EXPECT_EQ(window.document.environment.fitnessThreshold, 1e-7);
  EXPECT_EQ(window.document.environment.maxEvaluations, 0);
  // Refused: trailing words, a non-number, a fraction in a whole-number field, and 2147483648,
  // which is one past the largest 32-bit signed value.
  for (const char* text : {"  120 individuals", "many", "1.5", "2147483648"}) {
    Child<QLineEdit>(parameters, "populationSize")->setText(QString::fromLatin1(text));
    EXPECT_FALSE(window.view.GatherEnvironment()) << text;
  }
  // Each of the four refusals shows exactly one message.
  EXPECT_EQ(window.dialogs.messages.size(), 4);
  // Failed gathers leave the document's last good value, 120.
  EXPECT_EQ(window.document.environment.populationSize, 120);
}

// Codes with no button, -3 and 7, check the nearest buttons, "full" and "overselection". The
// tooltips keep the raw code.
TEST(EnvironmentExchange, StrategyCodesNoButtonStandsForAreShownAsTheNearestAndKeptUntilChosen) {
  Environment env;
  env.generationStrategy = static_cast<GenerationStrategy>(-3);
  env.selectionStrategy = static_cast<SelectionStrategy>(7);
  Window window(&env);
  CParametersPage& parameters = *window.tabs.parameters;
  EXPECT_TRUE(Child<QRadioButton>(parameters, "full")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(parameters, "overselection")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(parameters, "full")->toolTip().contains(QStringLiteral("generation strategy -3")));
  EXPECT_TRUE(Child<QRadioButton>(parameters, "fitness")->toolTip().contains(QStringLiteral("selection strategy 7")));
  // Showing an unknown code is not an edit, and gathering writes the raw code back unchanged.
  EXPECT_FALSE(window.view.IsModified());
  ASSERT_TRUE(window.view.GatherEnvironment());
  EXPECT_EQ(static_cast<int>(window.document.environment.generationStrategy), -3);
  EXPECT_EQ(static_cast<int>(window.document.environment.selectionStrategy), 7);
  // A click on the button shown is a choice too.
  Child<QRadioButton>(parameters, "full")->click();
  Child<QRadioButton>(parameters, "overselection")->click();
  EXPECT_TRUE(window.view.IsModified());
  ASSERT_TRUE(window.view.GatherEnvironment());
  EXPECT_EQ(window.document.environment.generationStrategy, GenerationStrategy::Full);
  EXPECT_EQ(window.document.environment.selectionStrategy, SelectionStrategy::Overselection);
  EXPECT_FALSE(Child<QRadioButton>(parameters, "full")->toolTip().contains(QStringLiteral("The file holds")));
}

TEST(EnvironmentExchange, RowsKeepTheirOwnTypesAndHiddenArgumentsUntilATypeBoxChanges) {
  Environment env = EveryFieldChanged();
  // Row 0's first argument becomes String while row 1's stays Number, so the arg1Type box shows a
  // "different types" tooltip.
  env.targetRows[0].argTypes[0] = DataType::String;
  // Slot 4 lies past the count of 3, so this value is hidden yet must survive gathering.
  env.targetRows[0].args[4] = "hidden";
  Window window(&env);
  CTargetsPage& targets = *window.tabs.targets;
  EXPECT_TRUE(Child<QComboBox>(targets, "arg1Type")->toolTip().contains(QStringLiteral("different types")));
  // A new row takes the boxes' types and " " past the count.
  Child<QLineEdit>(targets, "arg1")->setText(QStringLiteral("7"));
  Child<QLineEdit>(targets, "targetValue")->setText(QStringLiteral("8"));
  // The new row takes the type boxes' types, which match row 1's, and " " in every slot past the
  // count.
  targets.OnAddTarget();
  ASSERT_TRUE(window.view.GatherEnvironment());
  const std::vector<TargetRow>& rows = window.document.environment.targetRows;
  ASSERT_EQ(rows.size(), 3u);
  // Adding a row changes neither the types nor the hidden values of the rows already there.
  EXPECT_EQ(rows[0], env.targetRows[0]);
  EXPECT_EQ(rows[1], env.targetRows[1]);
  EXPECT_EQ(rows[2].args[0], "7");
  EXPECT_EQ(rows[2].args[4], " ");
  EXPECT_EQ(rows[2].argTypes, env.targetRows[1].argTypes);

  // After a save without the first row, each row still keeps its own.
  QTemporaryDir folder;
  // The file path points into a temporary folder, so the save below writes there and not to
  // "test.kvx".
  window.document.filePath = folder.filePath(QStringLiteral("rows.kvx")).toStdString();
  // Selection mark 0 makes OnRemoveTarget remove the first row.
  Child<CRowListCtrl>(targets, "targetList")->SetSelectionMark(0);
  targets.OnRemoveTarget();
  ASSERT_TRUE(window.view.SaveEnvironment());
  ASSERT_TRUE(window.view.GatherEnvironment());
  ASSERT_EQ(window.document.environment.targetRows.size(), 2u);
  // After the save, the former row 1 still carries its own types; they are not overwritten by the
  // boxes.
  EXPECT_EQ(window.document.environment.targetRows[0], env.targetRows[1]);
  EXPECT_EQ(window.document.environment.targetRows[1].args[0], "7");
}

TEST(EnvironmentExchange, TargetRowsAreShownAndGatheredWithTheColumnTypes) {
  Environment env = EveryFieldChanged();
  Window window(&env);
  const CTargetsPage& targets = *window.tabs.targets;
  ASSERT_EQ(Child<CRowListCtrl>(targets, "targetList")->RowCount(), 2);
  // Only the shown arguments and the target are listed: "1", "TRUE", "abc", "-1.5". Hidden slots
  // are not shown.
  EXPECT_EQ(Child<CRowListCtrl>(targets, "targetList")->RowTexts(1), (QStringList{"1", "TRUE", "abc", "-1.5"}));
  EXPECT_EQ(Child<QComboBox>(targets, "arg2Type")->currentText(), QStringLiteral("Boolean"));
  EXPECT_EQ(Child<QComboBox>(targets, "targetType")->currentText(), QStringLiteral("Boolean"));

  // Changing a type box sets that column's type in every row.
  Child<QComboBox>(window.tabs, "arg1Type")->setCurrentText(QStringLiteral("String"));
  ASSERT_TRUE(window.view.GatherEnvironment());
  for (const TargetRow& row : window.document.environment.targetRows) {
    EXPECT_EQ(row.argTypes[0], DataType::String);
    // Slot 3, past the count, holds " " in every row after the type change.
    EXPECT_EQ(row.args[3], " ");
  }
}

TEST(EnvironmentExchange, SelectionsOfUserFunctionsAndBuiltInsFollowTheCheckBoxes) {
  Environment env = EveryFieldChanged();
  Window window(&env);
  CUserFunctionsPage& functions = *window.tabs.userFunctions;
  ASSERT_EQ(UserRoot(functions)->childCount(), 2);
  EXPECT_EQ(UserRoot(functions)->child(0)->checkState(0), Qt::Checked);
  EXPECT_EQ(UserRoot(functions)->child(1)->checkState(0), Qt::Unchecked);
  // The tree lists built-ins in its own order, not in the file's selection order.
  EXPECT_EQ(BuiltinRoot(functions)->child(11)->checkState(0), Qt::Checked);  // "Function *"
  EXPECT_EQ(BuiltinRoot(functions)->child(13)->checkState(0), Qt::Unchecked);  // "Function sin" lingers only

  UserRoot(functions)->child(0)->setCheckState(0, Qt::Unchecked);
  BuiltinRoot(functions)->child(0)->setCheckState(0, Qt::Unchecked);   // "Statement If"
  BuiltinRoot(functions)->child(8)->setCheckState(0, Qt::Checked);     // "Function +"
  // Changing any check box counts as an edit.
  EXPECT_TRUE(window.view.IsModified());
  ASSERT_TRUE(window.view.GatherEnvironment());
  const Environment& gathered = window.document.environment;
  EXPECT_FALSE(gathered.userFunctions[0].selected);
  // Survivors keep their order ("Function *", "B-Function &&"), and the newly checked "Function +"
  // comes after them. The count stays 3.
  ASSERT_EQ(gathered.selectedBuiltinCount, 3);
  EXPECT_EQ(gathered.selectedBuiltins[0], "Function *");
  EXPECT_EQ(gathered.selectedBuiltins[1], "B-Function &&");
  EXPECT_EQ(gathered.selectedBuiltins[2], "Function +");
  // Slot 3, past the count, still holds the lingering name.
  EXPECT_EQ(gathered.selectedBuiltins[3], "Function sin");
}

// "€" has no Latin-1 code, so gathering is refused with one message naming Environment Name. The
// document keeps env, though the raw fitness formula also changed.
TEST(EnvironmentExchange, TextsThatAFileCannotHoldAreRefusedWithoutChangingTheDocument) {
  Environment env = EveryFieldChanged();
  Window window(&env);
  Child<QLineEdit>(window.tabs, "environmentName")->setText(QStringLiteral("Price in \u20ac"));
  Child<QLineEdit>(window.tabs, "rawFitnessFormula")->setText(QStringLiteral("0"));
  EXPECT_TRUE(window.view.IsModified());
  EXPECT_FALSE(window.view.GatherEnvironment());
  ASSERT_EQ(window.dialogs.messages.size(), 1);
  EXPECT_TRUE(window.dialogs.messages[0].contains(QStringLiteral("Environment Name:")));
  EXPECT_EQ(window.document.environment, env);
}

// Being modified means the pages differ from the document: putting the text back clears it, and
// clicking "full" sets it.
TEST(EnvironmentExchange, EditsMarkTheWindowModifiedAndUndoingThemDoesNot) {
  Window window;
  EXPECT_FALSE(window.view.IsModified());
  Child<CTabEdit>(window.tabs, "baseProgram")->setPlainText(QStringLiteral("&R := RPB();"));
  EXPECT_TRUE(window.view.IsModified());
  Child<CTabEdit>(window.tabs, "baseProgram")->setPlainText(QString());
  EXPECT_FALSE(window.view.IsModified());
  Child<QRadioButton>(window.tabs, "full")->click();
  EXPECT_TRUE(window.view.IsModified());
}

}  // namespace
}  // namespace kelvor::ui
