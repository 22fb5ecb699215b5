// kelvor-cli tree FILE: compiles a text and prints its program tree as JSON.
#include <CLI/CLI.hpp>
#include <iostream>
#include <vector>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/compile_details.h"
#include "experiment/tree_json.h"
#include "language/compiled_program.h"

namespace kelvor::cli {

using namespace kelvor::experiment;

namespace {
// Reads the text, compiles it, and on success writes the tree's JSON followed by a newline. An
// unreadable file gives kExitUsage, and a compile failure gives kExitRefused after its details are
// printed.
int RunTree(const std::string& path) {
  const auto text = ReadInputFile(path);
  if (!text) return kExitUsage;
  StderrMessageSink messages;
  CompiledProgram program;
  if (!program.Compile(*text, messages)) {
    // The generic message appears only when the compiler reported nothing through the sink, so a
    // failure is never silent.
    if (messages.count == 0) std::cerr << "kelvor-cli: the text does not compile\n";
    if (program.Failure() != nullptr) PrintCompileDetails(*program.Failure(), *text, "");
    return kExitRefused;
  }
  WriteStandardOutput(TreeToJson(program.Tree()) + "\n");
  return kExitOk;
}
}  // namespace

void RegisterTreeCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("tree", "Compile an environment-language text and print its tree as JSON");
  // The path is shared between the parser and the deferred action, so it outlives this function.
  auto path = std::make_shared<std::string>();
  command->add_option("FILE", *path, "the text to compile; - reads standard input")->required();
  command->callback([&action, path] { action = [path] { return RunTree(*path); }; });
}

}  // namespace kelvor::cli
