// Golden snippets: each NAME.kvl in data/snippets is a text of the language, and
// NAME.expected says what it compiles to and what running it gives. Lines of an
// expected file:
//   # ...          a note for the reader
//   set &a: TEXT   a value the attribute holds before the run
//   limit: N       the run's evaluation limit (none when not given)
//   tree:          followed by the tree, one node per line, two blanks deeper per level:
//                  its code and text (Code "text"), or "_" for an empty slot before a
//                  filled one
//   value: TEXT    what the run gives
//   &a: TEXT       the attribute's value after the run
// The run sees the Number attributes x, y, z, n and k, the Boolean b and the Strings
// s and t, declared empty, no user functions and no RPB() tree. A .kvl file's final
// line break is not part of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/node_codes.h"
#include "language/attribute_store.h"
#include "language/compiled_program.h"
#include "language/function_table.h"
#include "language/program_runner.h"
#include "support/recording_message_sink.h"

namespace kelvor {
namespace {

const std::filesystem::path kSnippets = std::filesystem::path(KELVOR_TEST_DATA_DIR) / "snippets";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The snippets' names, sorted; empty when the folder is missing (a test below fails then).
std::vector<std::string> SnippetNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kSnippets, error))
    if (entry.path().extension() == ".kvl") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The tree as an expected file writes it.
void WriteTree(const ProgramNode* node, int depth, std::string& out) {
  out += std::string(2 * static_cast<size_t>(depth) + 2, ' ');
  if (!node) {
    out += "_\n";
    return;
  }
  out += std::string(NodeCodeName(node->GetCode())) + " \"" + node->GetText() + "\"\n";
  int last = -1;
  for (int i = 0; i < ProgramNode::kSlots; ++i)
    if (node->GetChild(i)) last = i;
  for (int i = 0; i <= last; ++i) WriteTree(node->GetChild(i), depth + 1, out);
}

struct Expected {
  std::vector<std::pair<std::string, std::string>> given;  // attribute, value
  int32_t limit = 0;
  std::string tree;
  bool hasValue = false;
  std::string value;
  std::vector<std::pair<std::string, std::string>> after;  // attribute, value
};

// "&name: text" (or "&name:" for the empty text) split into its name and text; false
// when the line is not of that form.
bool AttributeLine(const std::string& line, std::pair<std::string, std::string>& attribute) {
  const size_t colon = line.find(':');
  if (line.empty() || line[0] != '&' || colon == std::string::npos) return false;
  if (colon + 1 < line.size() && line[colon + 1] != ' ') return false;
  attribute.first = line.substr(1, colon - 1);
  attribute.second = colon + 1 < line.size() ? line.substr(colon + 2) : "";
  return true;
}

Expected ReadExpected(const std::string& name) {
  Expected expected;
  std::istringstream in(ReadFile(kSnippets / (name + ".expected")));
  bool inTree = false;
  for (std::string line; std::getline(in, line);) {
    if (inTree && line.starts_with("  ")) {
      expected.tree += line + "\n";
      continue;
    }
    inTree = false;
    std::pair<std::string, std::string> attribute;
    if (line.empty() || line[0] == '#') continue;
    if (line == "tree:") {
      inTree = true;
    } else if (line == "value:" || line.starts_with("value: ")) {
      expected.hasValue = true;
      expected.value = line.substr(std::min(line.size(), size_t{7}));
    } else if (line.starts_with("limit: ")) {
      expected.limit = std::stoi(line.substr(7));
    } else if (line.starts_with("set ") && AttributeLine(line.substr(4), attribute)) {
      expected.given.push_back(std::move(attribute));
    } else if (AttributeLine(line, attribute)) {
      expected.after.push_back(std::move(attribute));
    } else {
      ADD_FAILURE() << name << ".expected: a line of no known form: " << line;
    }
  }
  return expected;
}

class Snippet : public ::testing::TestWithParam<std::string> {};

TEST_P(Snippet, CompilesToItsTreeAndRunsToItsValue) {
  const std::string& name = GetParam();
  std::string text = ReadFile(kSnippets / (name + ".kvl"));
  if (text.ends_with('\n')) text.pop_back();
  const Expected expected = ReadExpected(name);
  ASSERT_FALSE(expected.tree.empty()) << name << ".expected has no tree";

  RecordingMessageSink messages;
  CompiledProgram program;
  ASSERT_TRUE(program.Compile(text, messages)) << (messages.messages.empty() ? "" : messages.messages[0]);
  EXPECT_TRUE(messages.messages.empty());
  std::string tree;
  WriteTree(program.Tree(), 0, tree);
  EXPECT_EQ(tree, expected.tree);

  // The tree interpreter and the compact numeric code (where the tree has one) give
  // the same value and leave the same attributes.
  for (const bool numeric : {true, false}) {
    AttributeStore store;
    for (const char* attribute : {"x", "y", "z", "n", "k"}) store.Declare(DataType::Number, attribute, 0);
    store.Declare(DataType::Boolean, "b", 0);
    for (const char* attribute : {"s", "t"}) store.Declare(DataType::String, attribute, 0);
    for (const auto& [attribute, value] : expected.given) ASSERT_TRUE(store.Set(attribute, value)) << attribute;
    FunctionTable functions;
    ProgramRunner runner(program);
    runner.UseNumericCode(numeric);
    const std::string value = runner.RunProgram(store, functions, expected.limit);
    if (expected.hasValue) {
      EXPECT_EQ(value, expected.value) << (numeric ? "numeric code" : "tree interpreter");
    }
    for (const auto& [attribute, after] : expected.after)
      EXPECT_EQ(store.Get(attribute), after) << "&" << attribute << (numeric ? ", numeric code" : ", tree interpreter");
  }
}

INSTANTIATE_TEST_SUITE_P(Golden, Snippet, ::testing::ValuesIn(SnippetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(Snippets, EveryTextHasItsExpectation) {
  const std::vector<std::string> names = SnippetNames();
  EXPECT_FALSE(names.empty()) << "no snippets in " << kSnippets;
  for (const std::string& name : names)
    EXPECT_TRUE(std::filesystem::exists(kSnippets / (name + ".expected"))) << name;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kSnippets, error))
    EXPECT_TRUE(entry.path().extension() != ".expected" ||
                std::filesystem::exists(std::filesystem::path(entry.path()).replace_extension(".kvl")))
        << entry.path().filename() << " has no text";
}

}  // namespace
}  // namespace kelvor
