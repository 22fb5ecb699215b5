/*
 * Tests CEnvironmentDoc, which holds an Environment and, after PrepareForRun, what a run needs
 * from it: the compiled base program and fitness formulas, the RPB() node and its context type, a
 * table of user functions, and the list of functions evolution may choose. PrepareForRun sends its
 * findings in order to a message sink, fills that state only when every check passes, and records
 * where a text fails to compile. Each test starts from ReadyEnvironment and changes one thing;
 * further tests cover field naming in run-limit messages, saving and opening files, and the
 * shipped examples read as .kvx and JSON.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "core/node_codes.h"
#include "document/environment_doc.h"
#include "document/environment_file.h"
#include "document/environment_json.h"
#include "document/run_limits.h"
#include "support/recording_message_sink.h"

namespace kelvor {
namespace {

// The soundness message, which follows any more specific message when the chosen functions and
// terminals leave some data type produced but never consumed, or consumed but never produced.
const std::string kNotSound =
    "The environment is not contextually sound.  At least one selected function or built-in "
    "statement selected requires a data type that is not returned by any function or is any "
    "terminal selected.";

// A small regression problem that is ready to run; each case below changes one thing.
Environment ReadyEnvironment() {
  // Sets up one fitness case with argument 1 and target 2 (the unused slots padded with a space),
  // a declared Number attribute Result that is not selectable, the builtins + and *, and a base
  // program that stores the evolved value in Result.
  Environment env;
  env.populationSize = 10;
  env.argumentCount = 1;
  TargetRow row;
  row.args = {"1", " ", " ", " ", " ", " "};
  row.target = "2";
  env.targetRows.push_back(row);
  env.attributes.push_back({"Result", "Number", false, false});
  env.selectableAttributes = false;
  env.selectedBuiltins[0] = "Function +";
  env.selectedBuiltins[1] = "Function *";
  env.selectedBuiltinCount = 2;
  env.baseProgram = "&Result := RPB();";
  env.rawFitnessFormula = "abs(&Target - &Result)";
  env.standardizedFitnessFormula = "&Raw";
  return env;
}

// Clears every slot first so that no earlier name remains past the new count; items must not
// outnumber the array's slots.
void Select(Environment& env, std::vector<std::string> items) {
  env.selectedBuiltins = {};
  for (size_t i = 0; i < items.size(); ++i) env.selectedBuiltins[i] = items[i];
  env.selectedBuiltinCount = static_cast<int32_t>(items.size());
}

// One scenario: a change applied to a ready environment, whether preparation should then succeed,
// and the exact messages in order.
struct Case {
  const char* what;
  std::function<void(Environment&)> change;
  bool ready;
  std::vector<std::string> messages;  // "Error in compile: *" matches any compile message
};

// Messages are compared by count and in order, so an extra or missing message fails the case.
TEST(PrepareForRun, MessagesInOrder) {
  const std::string compileError = "Error in compile: *";
  const std::vector<Case> cases = {
      {"ready", [](Environment&) {}, true, {}},
      {"base program does not compile", [](Environment& e) { e.baseProgram = "&Result := ;"; }, false,
       {compileError, "Base Program has errors.  Cannot execute"}},
      {"user function does not compile",
       [](Environment& e) { e.userFunctions.push_back({"Twice", "Number", false, "&Twice := (1;", {}}); }, false,
       {compileError, "Error while compiling function Twice"}},
      {"user function calls an unknown function",
       [](Environment& e) {
         // Outer compiles, but Missing is no user function, so the check of calls names Outer.
         e.userFunctions.push_back({"Outer", "Number", false, "&Outer := Missing(1);", {}});
       },
       false, {"Error - Some function call in Outer is undeclared in User Functions tab."}},
      {"base program calls an unknown function",
       [](Environment& e) { e.baseProgram = "&Result := Missing(RPB());"; }, false,
       {"Error - Some function call in base program is undeclared in User Functions tab."}},
      {"raw formula does not compile", [](Environment& e) { e.rawFitnessFormula = "&Target +"; }, false,
       {compileError, "Could not compile Raw Fitness Formula"}},
      {"empty raw formula means 0", [](Environment& e) { e.rawFitnessFormula.clear(); }, true, {}},
      {"no standardized formula", [](Environment& e) { e.standardizedFitnessFormula.clear(); }, false,
       {"Must have a Standardized Fitness Formula."}},
      {"standardized formula does not compile",
       [](Environment& e) { e.standardizedFitnessFormula = "(&Raw"; }, false,
       {compileError, "Could not compile Standardized Fitness Formula"}},
      {"no RPB()", [](Environment& e) { e.baseProgram = "&Result := 1;"; }, false,
       {"Base Program has no RPB() call.  The RPB() call is the location where genetic function "
        "generation will take place."}},
      {"RPB() without context", [](Environment& e) { e.baseProgram = "&Result := -RPB();"; }, false,
       {"Could not determine the context of the RPB block."}},
      {"undeclared attribute in the base program",
       [](Environment& e) { e.baseProgram = "&Result := RPB(); &Other := 1;"; }, false,
       {"An attribute used in Base Program has not been declared"}},
      {"base program may read the arguments",
       [](Environment& e) { e.baseProgram = "&Result := RPB(); &Result := &Argument5;"; }, true, {}},
      {"raw formula may not read Raw", [](Environment& e) { e.rawFitnessFormula = "&Raw"; }, false,
       {"An attribute used in Raw Fitness calculation has not been declared"}},
      {"standardized formula may not read Target",
       [](Environment& e) { e.standardizedFitnessFormula = "&Target"; }, false,
       {"An attribute used in Standard Fitness calculation has not been declared"}},
      {"selectable attributes without an available one",
       [](Environment& e) { e.selectableAttributes = true; }, false,
       {"You have checked the box that Attributes are selected, but there are no selectable "
        "attributes given.",
        kNotSound}},
      {"statements where RPB() is a condition",
       [](Environment& e) {
         // Used as the If condition, RPB() is in a value context, where statements cannot be
         // generated.
         e.baseProgram = "If (RPB()) { &Result := 1; }";
         Select(e, {"Statement If", "Function +"});
       },
       false,
       {"Statements were selected, but the RPB() context is not a statement-generating branch.", kNotSound}},
      {"statements after := are in a value context",
       [](Environment& e) { Select(e, {"Statement If", "Function +"}); }, false,
       {"Statements were selected, but the RPB() context is not a statement-generating branch.", kNotSound}},
      {"RPB() alone is a statement",
       [](Environment& e) {
         // A bare RPB(); is a statement, so Statement If can be generated there, and > gives it a
         // Boolean condition built from Number arguments.
         e.baseProgram = "RPB();";
         Select(e, {"Statement If", "B-Function >"});
       },
       true, {}},
      {"statements needing attributes without selectable attributes",
       [](Environment& e) {
         // Statement := needs attributes to assign, but selectableAttributes is false in the ready
         // environment, so both messages appear.
         e.baseProgram = "If (TRUE) { RPB(); }";
         Select(e, {"Statement :=", "Function +"});
       },
       false,
       {"Statement(s) that require attributes were selected, but the Select Attributes box is unchecked.",
        kNotSound}},
      {"statements with an available attribute",
       [](Environment& e) {
         // With an available attribute and attribute selection on, the assignment and Push
         // statements have something to act on.
         e.baseProgram = "If (TRUE) { RPB(); }";
         e.selectableAttributes = true;
         e.attributes[0].available = true;
         Select(e, {"Statement :=", "Statement Push"});
       },
       true, {}},
      {"numeric constants with + only",
       [](Environment& e) {
         // Without arguments, random numeric constants alone give + its Number inputs.
         e.useArguments = false;
         e.randomNumericConstants = true;
         Select(e, {"Function +"});
       },
       true, {}},
      {"Boolean produced but not consumed",
       [](Environment& e) {
         // Boolean constants add a Boolean that no selected function takes, so the environment is
         // not sound.
         e.useArguments = false;
         e.randomNumericConstants = true;
         e.randomBooleanConstants = true;
         Select(e, {"Function +"});
       },
       false, {kNotSound}},
      {"Boolean consumed but not produced",
       [](Environment& e) { Select(e, {"Function +", "B-Function not"}); }, false, {kNotSound}},
      {"a user function produces what its parameter consumes",
       [](Environment& e) {
         // IsBig returns a Boolean and Flip takes one; with both added, preparation still
         // succeeds.
         e.userFunctions.push_back({"IsBig", "Boolean", false, "&IsBig := &n > 10;", {{"n", "Number"}}});
         e.userFunctions.push_back({"Flip", "Number", false, "&Flip := 1;", {{"b", "Boolean"}}});
       },
       true, {}},
      {"arguments of the first case give their types",
       [](Environment& e) {
         // Argument types come from the first case, so a String argument that no selected function
         // takes makes the environment unsound.
         e.targetRows[0].argTypes[0] = DataType::String;
       },
       false, {kNotSound}},
      {"without fitness cases the arguments count as Number",
       [](Environment& e) { e.targetRows.clear(); }, true, {}},
      {"names after the selected count are ignored",
       [](Environment& e) { e.selectedBuiltins[2] = "B-Function not"; }, true, {}},
      {"a function name used twice",
       [](Environment& e) {
         // Two user functions named F give only the message about the name.
         e.userFunctions.push_back({"F", "Number", false, "&F := 1;", {}});
         e.userFunctions.push_back({"F", "Number", false, "&F := 2;", {}});
       },
       false, {"The user function name F is used more than once."}},
      {"an unknown return type",
       [](Environment& e) { e.userFunctions.push_back({"F", "Integer", false, "&F := 1;", {}}); }, false,
       {"The return type \"Integer\" of function F is not Number, Boolean, String or Void."}},
      {"an unknown parameter type",
       [](Environment& e) { e.userFunctions.push_back({"F", "Number", false, "&F := 1;", {{"p", "Void"}}}); },
       false, {"The type \"Void\" of parameter p of function F is not Number, Boolean or String."}},
  };
  // Each scenario gets a fresh document, so no prepared state carries over from one case to the
  // next.
  for (const Case& c : cases) {
    CEnvironmentDoc doc;
    doc.environment = ReadyEnvironment();
    c.change(doc.environment);
    RecordingMessageSink messages;
    EXPECT_EQ(doc.PrepareForRun(messages), c.ready) << c.what;
    ASSERT_EQ(messages.messages.size(), c.messages.size()) << c.what << ": "
        << (messages.messages.empty() ? "" : messages.messages.back());
    for (size_t i = 0; i < c.messages.size(); ++i) {
      // The wildcard matches any message that begins with the compile prefix; rfind at position 0
      // tests only that start.
      if (c.messages[i] == compileError) {
        EXPECT_EQ(messages.messages[i].rfind("Error in compile: ", 0), 0u) << c.what;
      } else {
        EXPECT_EQ(messages.messages[i], c.messages[i]) << c.what;
      }
    }
    // Success must leave all four prepared pointers set; failure must leave them null and both
    // tables empty, even for checks that come after compiling.
    if (c.ready) {
      EXPECT_NE(doc.baseProgramCode, nullptr) << c.what;
      EXPECT_NE(doc.rpbNode, nullptr) << c.what;
      EXPECT_NE(doc.rawFitnessCode, nullptr) << c.what;
      EXPECT_NE(doc.standardizedFitnessCode, nullptr) << c.what;
    } else {
      // A failure leaves nothing prepared.
      EXPECT_EQ(doc.baseProgramCode, nullptr) << c.what;
      EXPECT_EQ(doc.rawFitnessCode, nullptr) << c.what;
      EXPECT_EQ(doc.standardizedFitnessCode, nullptr) << c.what;
      EXPECT_EQ(doc.rpbNode, nullptr) << c.what;
      EXPECT_EQ(doc.functionTable.Count(), 0) << c.what;
      EXPECT_EQ(doc.selectableFunctions.Count(), 0) << c.what;
    }
  }
}

// Labels maps each model field name to a caller's label, here wrapped in angle brackets, so the
// test can see which name a message used.
TEST(PrepareForRun, TheRunsLimitsNameFieldsAsTheCallerNamesThem) {
  class Labels final : public FieldNames {
   public:
    std::string Of(std::string_view model) const override { return "<" + std::string(model) + ">"; }
  };
  CEnvironmentDoc doc;
  doc.environment = ReadyEnvironment();
  doc.environment.populationSize = 0;
  RecordingMessageSink messages;
  // A population of 0 stops preparation with one message that names the field through the labels.
  EXPECT_FALSE(doc.PrepareForRun(messages, Labels()));
  EXPECT_EQ(messages.messages,
            std::vector<std::string>{"The population size (<populationSize>) is 0; a run needs at least 1 Individual."});

  doc.environment = ReadyEnvironment();
  doc.environment.mutationRatePercent = 100.5;
  // A mutation rate above 100 % only warns, and the warning says the run treats it as 100 %; the
  // labels name the field here too.
  EXPECT_EQ(RunSettingWarnings(doc.environment, Labels()),
            std::vector<std::string>{"Warning: the mutation rate (<mutationRatePercent>) is 100.5 %, outside 0 to 100 "
                                     "%; a run mutates as it would at 100 %."});
  // The ends 0 and 100 and a value between them give no warning under the default field names.
  for (const double rate : {0.0, 5.0, 100.0}) {
    doc.environment.mutationRatePercent = rate;
    EXPECT_TRUE(RunSettingWarnings(doc.environment).empty()) << rate;
  }
}

// An empty text and one made only of blanks, tabs and line breaks both fail the generic
// base-program check first, then add the message that the program is empty.
TEST(PrepareForRun, AnEmptyBaseProgramSaysSoAfterTheMessageOfTheCheck) {
  for (const char* text : {"", " \r\n\t "}) {
    CEnvironmentDoc doc;
    doc.environment = ReadyEnvironment();
    doc.environment.baseProgram = text;
    RecordingMessageSink messages;
    EXPECT_FALSE(doc.PrepareForRun(messages));
    EXPECT_EQ(messages.messages,
              (std::vector<std::string>{"Base Program has errors.  Cannot execute",
                                        "The base program is empty: write one with RPB() where the evolved code is "
                                        "to go."}));
  }
}

// A text that does not compile is named, with its place, for the window and the CLI;
// any other outcome leaves no such error behind.
TEST(PrepareForRun, NamesTheTextThatDoesNotCompileAndWhere) {
  // Where a text stops compiling: its kind, the name TextName gives it, the line and column, and
  // the token found there.
  struct Case {
    const char* what;
    std::function<void(Environment&)> change;
    EnvironmentText text;
    std::string name;  // what TextName gives
    int line, column;
    std::string token;
  };
  const Case cases[] = {
      {"base program", [](Environment& e) { e.baseProgram = "&Result := 1;\r\n&Result := RPB() #;"; },
       EnvironmentText::BaseProgram, "the base program", 2, 18, "#"},
      {"second user function",
       [](Environment& e) {
         e.userFunctions.push_back({"Twice", "Number", false, "&Twice := 2 * &n;", {{"n", "Number"}}});
         e.userFunctions.push_back({"Half", "Number", false, "&Half := &n /\r\n\t(2;", {{"n", "Number"}}});
       },
       EnvironmentText::UserFunction, "user function Half", 2, 4, ";"},
      {"raw formula", [](Environment& e) { e.rawFitnessFormula = "abs(&Target - &Result"; },
       EnvironmentText::RawFitnessFormula, "the raw fitness formula", 1, 22, ""},
      {"standardized formula", [](Environment& e) { e.standardizedFitnessFormula = "1 / (1 + &Raw"; },
       EnvironmentText::StandardizedFitnessFormula, "the standardized fitness formula", 1, 14, ""},
  };
  for (const Case& c : cases) {
    CEnvironmentDoc doc;
    doc.environment = ReadyEnvironment();
    c.change(doc.environment);
    RecordingMessageSink messages;
    EXPECT_FALSE(doc.PrepareForRun(messages)) << c.what;
    ASSERT_TRUE(doc.compileError.has_value()) << c.what;
    const TextCompileError& error = *doc.compileError;
    EXPECT_EQ(error.text, c.text) << c.what;
    EXPECT_EQ(TextName(error), c.name) << c.what;
    EXPECT_EQ(error.failure.line, c.line) << c.what;
    EXPECT_EQ(error.failure.column, c.column) << c.what;
    EXPECT_EQ(error.failure.token, c.token) << c.what;
    // The place lies in the text the environment holds.
    const std::string& text = TextOf(doc.environment, error);
    EXPECT_EQ(text.substr(error.failure.offset, error.failure.length), c.token) << c.what;
    // For a user function the error also gives its name and its index in userFunctions, here 1 for
    // the second.
    if (c.text == EnvironmentText::UserFunction) {
      EXPECT_EQ(error.functionName, "Half");
      EXPECT_EQ(error.functionIndex, 1);
    }
    // Mended, the next preparation forgets the error; another failure sets none.
    doc.environment = ReadyEnvironment();
    EXPECT_TRUE(doc.PrepareForRun(messages)) << c.what;
    EXPECT_FALSE(doc.compileError.has_value()) << c.what;
    // The change fails again and sets the error, so the later failure, which is not a compile
    // error, must be the one that clears it.
    c.change(doc.environment);
    EXPECT_FALSE(doc.PrepareForRun(messages));
    doc.environment.baseProgram = "&Result := 1;";  // compiles, but has no RPB()
    doc.environment.userFunctions.clear();
    doc.environment.rawFitnessFormula = "1";
    doc.environment.standardizedFitnessFormula = "1";
    EXPECT_FALSE(doc.PrepareForRun(messages)) << c.what;
    EXPECT_FALSE(doc.compileError.has_value()) << c.what;
  }
}

TEST(PrepareForRun, PreparedState) {
  CEnvironmentDoc doc;
  doc.environment = ReadyEnvironment();
  doc.environment.rawFitnessFormula.clear();
  doc.environment.userFunctions.push_back({"Sq", "Number", true, "&Sq := &n * &n;", {{"n", "Number"}}});
  doc.environment.userFunctions.push_back({"Hidden", "Void", false, "&Result := 1;", {}});
  RecordingMessageSink messages;
  ASSERT_TRUE(doc.PrepareForRun(messages)) << messages.messages.front();
  EXPECT_EQ(doc.environment.rawFitnessFormula, "0");  // the Environment keeps it
  // The base program assigns RPB() to Result, which gives it the AnyValue context.
  EXPECT_EQ(doc.rpbContext, DataType::AnyValue);
  EXPECT_EQ(doc.rpbNode->GetCode(), NodeCode::RpbCall);
  // The function table holds both user functions, the unselected Hidden included.
  EXPECT_EQ(doc.functionTable.Count(), 2);
  EXPECT_EQ(doc.functionTable.ParamType("Sq", 0), DataType::Number);
  EXPECT_EQ(doc.functionTable.ReturnType("Hidden"), DataType::Void);
  // The selectable list holds the selected user function Sq first, then the builtins in selection
  // order.
  ASSERT_EQ(doc.selectableFunctions.Count(), 3);
  EXPECT_EQ(doc.selectableFunctions[0].name, "Sq");
  EXPECT_TRUE(doc.selectableFunctions[0].isUserFunction);
  EXPECT_EQ(doc.selectableFunctions[1].name, "+");
  EXPECT_FALSE(doc.selectableFunctions[1].isUserFunction);
  EXPECT_EQ(doc.selectableFunctions[2].name, "*");

  // Preparing again after deselecting: the names are gone.
  Select(doc.environment, {"Function *"});
  // Preparing again rebuilds the list rather than adding to it: with Sq deselected and only *
  // chosen, one name is left.
  doc.environment.userFunctions[0].selected = false;
  ASSERT_TRUE(doc.PrepareForRun(messages));
  ASSERT_EQ(doc.selectableFunctions.Count(), 1);
  EXPECT_EQ(doc.selectableFunctions[0].name, "*");

  // A whole program of RPB() has statement context.
  doc.environment.baseProgram = "RPB();";
  ASSERT_TRUE(doc.PrepareForRun(messages));
  EXPECT_EQ(doc.rpbContext, DataType::Void);
  // An RPB(); inside an If block is also a statement and gets the same Void context.
  doc.environment.baseProgram = "If (TRUE) { RPB(); }";
  ASSERT_TRUE(doc.PrepareForRun(messages));
  EXPECT_EQ(doc.rpbContext, DataType::Void);

  // ClearPreparedState drops the compiled code, the RPB() node and the function table.
  doc.ClearPreparedState();
  EXPECT_EQ(doc.baseProgramCode, nullptr);
  EXPECT_EQ(doc.rpbNode, nullptr);
  EXPECT_EQ(doc.functionTable.Count(), 0);
}

// The folder is removed at the start so files left from an earlier run cannot affect the result,
// and removed again at the end.
TEST(EnvironmentDoc, OpenAndSaveKeepThePathOnlyOnSuccess) {
  const auto folder = std::filesystem::temp_directory_path() / "kelvor-doc-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  CEnvironmentDoc doc;
  doc.environment = ReadyEnvironment();
  std::string error;
  // Saving into a folder that does not exist fails and leaves the document without a path.
  EXPECT_FALSE(doc.SaveToFile((folder / "missing" / "a.kvx").string(), error));
  EXPECT_FALSE(doc.hasFilePath);
  EXPECT_TRUE(doc.filePath.empty());
  const std::string path = (folder / "a.kvx").string();
  ASSERT_TRUE(doc.SaveToFile(path, error)) << error;
  EXPECT_TRUE(doc.hasFilePath);
  EXPECT_EQ(doc.filePath, path);

  CEnvironmentDoc opened;
  ASSERT_TRUE(opened.OpenFile(path, error)) << error;
  EXPECT_EQ(opened.environment, ReadyEnvironment());
  EXPECT_TRUE(opened.hasFilePath);

  { std::ofstream(folder / "bad.kvx", std::ios::binary) << "\x01\x00\x05" "ab"; }
  // The bad file holds a few bytes that do not form an environment; its literal is split in two
  // because a hex escape would otherwise take in the following a and b.
  EXPECT_FALSE(opened.OpenFile((folder / "bad.kvx").string(), error));
  // A failed open leaves both the environment and the path from the earlier successful open.
  EXPECT_EQ(opened.environment, ReadyEnvironment());  // untouched
  EXPECT_EQ(opened.filePath, path);
  std::filesystem::remove_all(folder);
}

// The shipped examples: each is ready to run, and the .kvx and its JSON twin agree
// byte for byte in both directions.
TEST(Examples, EveryExampleIsReadyAndRoundTripsExactly) {
  // Every .kvx in examples needs a .json of the same name; each file, read and written in the
  // other format, must give the other file's exact bytes, and each must prepare with no message at
  // all.
  const std::filesystem::path folder = std::filesystem::path(KELVOR_SOURCE_DIR) / "examples";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".kvx") continue;
    ++count;
    const std::string name = entry.path().filename().string();
    // Reads the file in binary so line breaks stay as they are; a file that cannot be opened
    // yields an empty string.
    auto slurp = [](const std::filesystem::path& p) {
      std::ifstream in(p, std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string kvx = slurp(entry.path());
    const std::string json = slurp(std::filesystem::path(entry.path()).replace_extension(".json"));
    // An empty result stands for a missing twin, since an ifstream that fails to open yields no
    // characters.
    ASSERT_FALSE(json.empty()) << name << " has no JSON twin";

    Environment fromKvx, fromJson;
    std::string error;
    ASSERT_TRUE(ReadEnvironment(kvx, fromKvx, error)) << name << ": " << error;
    ASSERT_TRUE(EnvironmentFromJson(json, fromJson, error)) << name << ": " << error;
    EXPECT_EQ(WriteEnvironment(fromJson), kvx) << name;
    EXPECT_EQ(EnvironmentToJson(fromKvx), json) << name;

    CEnvironmentDoc doc;
    doc.environment = fromKvx;
    RecordingMessageSink messages;
    EXPECT_TRUE(doc.PrepareForRun(messages))
        << name << ": " << (messages.messages.empty() ? "" : messages.messages.front());
    EXPECT_TRUE(messages.messages.empty()) << name;
  }
  // At least four examples must be found, so an empty or misplaced folder cannot pass unnoticed.
  EXPECT_GE(count, 4);
}

}  // namespace
}  // namespace kelvor
