/*
 * Tests the path from a prepared run state to the renderers. CatalogFromTable and
 * AttributesFromStore convert the compiled function table and the attribute store. MakeRenderInput
 * gathers these with the compiled base and branch into a RenderInput, which GenerateCSource,
 * NodeToFunctionalList and FillProgramTree render. A second group runs
 * CEnvironmentDoc::PrepareForRun on a small regression environment and renders an Individual
 * against the document, both after a successful preparation and after a failed one.
 */
#include "render/render_sources.h"

#include <gtest/gtest.h>

#include <string>

#include "core/messages.h"
#include "render/c_source.h"
#include "render/functional_list.h"
#include "render/program_tree_model.h"
#include "support/recording_message_sink.h"

namespace kelvor {
namespace {

// The rule line that frames each section header in the generated C text.
const std::string kStar = "/************************************************************/\n";

// A prepared state built the way the document's preparation builds it.
struct PreparedFixture : ::testing::Test {
  RecordingMessageSink messages;
  Environment environment;
  FunctionTable table;
  CompiledProgram base;
  CompiledProgram branch;
  AttributeStore store;

  // SetUp builds the same function twice: once as environment text, and once registered in the
  // table with its parameter and compiled body. Any failed ASSERT here stops the test before its
  // body runs.
  void SetUp() override {
    UserFunction f;
    f.name = "F";
    f.returnType = "Number";
    f.body = "&F := &x + 1;";
    f.parameters.push_back({"x", "Number"});
    environment.userFunctions.push_back(f);

    // The function and its parameter are registered before the body that uses &F and &x is
    // compiled.
    ASSERT_TRUE(table.AddFunction("F", DataType::Number));
    ASSERT_TRUE(table.AddParameter("F", "x", DataType::Number));
    ASSERT_TRUE(table.CompileBody("F", f.body, messages));
    ASSERT_TRUE(base.Compile("RPB();", messages));
    // The branch calls F, which the table already holds at this point.
    ASSERT_TRUE(branch.Compile("&y := F(&y);", messages));
    store.Declare(DataType::Number, "y", 0);
    store.Declare(DataType::String, "s", 0);
  }
};

TEST_F(PreparedFixture, CatalogCarriesSignaturesAndBodies) {
  const FunctionCatalog catalog = CatalogFromTable(table);
  ASSERT_EQ(catalog.All().size(), 1u);
  const FunctionSignature& f = catalog.All()[0];
  EXPECT_EQ(f.name, "F");
  EXPECT_EQ(f.returnType, DataType::Number);
  ASSERT_EQ(f.parameters.size(), 1u);
  EXPECT_EQ(f.parameters[0].name, "x");
  EXPECT_EQ(f.parameters[0].type, DataType::Number);
  // The catalog's body compares equal to the table's compiled tree for F.
  EXPECT_EQ(f.body, table.GetBody("F")->Tree());
}

TEST_F(PreparedFixture, AttributesKeepTheirKeysAndAreWrittenBare) {
  const auto attributes = AttributesFromStore(store);
  ASSERT_EQ(attributes.size(), 2u);
  // Keys keep the ".000" suffix and the order of declaration, while the C source declares them
  // bare, as "double y;".
  EXPECT_EQ(attributes[0].name, "y.000");
  EXPECT_EQ(attributes[1].name, "s.000");
  EXPECT_EQ(attributes[1].type, DataType::String);
}

TEST_F(PreparedFixture, WholeFileFromCompiledTexts) {
  // Argument order: branch first, then store, environment and table, with the base tree last.
  const RenderInput input =
      MakeRenderInput(branch.Tree(), store, environment, table, base.Tree());
  const std::string file = GenerateCSource(input);
  // Skips a banner of 15 lines of 63 characters each, so the comparison starts at the attribute
  // declarations. A banner of another size would shift this offset.
  const std::string afterBanner = file.substr(15 * 63);
  // Number maps to double and String to CString. F gets a local named after itself that holds the
  // result and is returned. Main holds the branch with the & prefixes dropped.
  EXPECT_EQ(afterBanner,
            "double y;\nCString s;\n"
            "\n\n" + kStar + "  double F(double  x)\n" + kStar +
                "{\n\n\tdouble F;\n\n\tF = (x + 1);\n\treturn F;\n}\n\n"
                "\n" + kStar + "/* main                                                     */\n" +
                kStar + "\nvoid main(int argc, char argv[])\n{\n\ty = F(y);\n\n}\n");
  EXPECT_EQ(NodeToFunctionalList(input.branch), " Assign(y,  F(y))");

  ProgramTreeModel model;
  FillProgramTree(model, input);
  // Three headings: main tree, result branch and the one user function F.
  ASSERT_EQ(model.TopLevel().size(), 3u);
  EXPECT_EQ(model.At(model.TopLevel()[2]).text, "User Function F");
}

}  // namespace
}  // namespace kelvor

namespace kelvor {
namespace {

// A small regression problem that prepares successfully.
Environment ReadyEnvironment() {
  // A minimal environment: one target row with one argument, one attribute, one built-in, one user
  // function, and a base that calls RPB().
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
  env.selectedBuiltinCount = 1;
  env.userFunctions.push_back({"Twice", "Number", false, "&Twice := &v * 2;", {{"v", "Number"}}});
  // The test below shows that preparation fails once the base lacks RPB().
  env.baseProgram = "&Result := RPB();";
  env.rawFitnessFormula = "abs(&Target - &Result)";
  env.standardizedFitnessFormula = "&Raw";
  return env;
}

TEST(DocumentRendering, PreparedDocumentAndIndividual) {
  CEnvironmentDoc doc;
  doc.environment = ReadyEnvironment();
  RecordingMessageSink messages;
  // On failure, the last recorded message is printed.
  ASSERT_TRUE(doc.PrepareForRun(messages))
      << (messages.messages.empty() ? "" : messages.messages.back());
  Individual individual;
  individual.tree = MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::AttributeRef, "Argument0"),
                             MakeNode(NodeCode::NumberConstant, "1"));
  individual.attributes.Declare(DataType::Number, "Result", 0);

  const std::string file = GenerateCSource(individual, doc);
  EXPECT_NE(file.find("double Result;\n\n\n" + kStar + "  double Twice(double  v)\n"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("\tTwice = v * 2;\n\treturn Twice;\n}\n\n"), std::string::npos) << file;
  // Main shows the base program with the individual's tree in place of RPB().
  const std::string tail = "{\n\tResult = (Argument0 + 1);\n\n}\n";
  EXPECT_EQ(file.substr(file.size() - tail.size()), tail) << file;

  ProgramTreeModel model;
  FillProgramTree(model, individual, doc);
  ASSERT_EQ(model.TopLevel().size(), 3u);
  EXPECT_EQ(model.At(model.TopLevel()[2]).text, "User Function Twice");
  // The base program is shown as compiled, RPB() included.
  bool sawRpb = false;
  // A flat scan over every item finds the RPB node at any depth.
  for (const auto& item : model.Items()) sawRpb = sawRpb || item.text == "RPB";
  EXPECT_TRUE(sawRpb);
}

TEST(DocumentRendering, FailedPreparationLeavesNothingToRender) {
  CEnvironmentDoc doc;
  doc.environment = ReadyEnvironment();
  doc.environment.baseProgram = "&Result := 1;";  // no RPB()
  RecordingMessageSink messages;
  ASSERT_FALSE(doc.PrepareForRun(messages));
  Individual individual;
  individual.tree = MakeNode(NodeCode::NumberConstant, "1");
  const std::string text = GenerateCSource(individual, doc);
  // rfind with position 0 checks only for a match at the start, so this is a starts-with test.
  EXPECT_EQ(text.rfind("/* Nothing to render", 0), 0u) << text;

  ProgramTreeModel model;
  // Filling still works after a failed preparation, taking what it can from the individual and the
  // environment.
  FillProgramTree(model, individual, doc);
  // Main item empty, the branch, and the listed function without a compiled body.
  ASSERT_EQ(model.TopLevel().size(), 3u);
  EXPECT_TRUE(model.At(model.TopLevel()[0]).children.empty());
  // The branch heading holds the individual's tree, here a single constant.
  EXPECT_EQ(model.At(model.TopLevel()[1]).children.size(), 1u);
  EXPECT_TRUE(model.At(model.TopLevel()[2]).children.empty());
}

}  // namespace
}  // namespace kelvor
