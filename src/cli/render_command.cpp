// kelvor-cli render ENV --program FILE --portable-c: a program text, standing for RPB()
// in an environment, as portable C on standard output.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/program_input.h"
#include "render/render_sources.h"

namespace kelvor::cli {

namespace {

struct RenderOptions {
  std::string path;
  std::string programPath;
  bool portableC = false;
};

int RunRender(const RenderOptions& options) {
  // --portable-c is the only form; without it nothing is read and the call is a usage error.
  if (!options.portableC) {
    std::cerr << "kelvor-cli: render needs the form to write: --portable-c\n";
    return kExitUsage;
  }
  ProgramInput input;
  // Each step ends the command at its first failure with that step's exit code; the environment is
  // prepared before the program file is read.
  if (const auto failed = PrepareEnvironment(options.path, input.document)) return *failed;
  if (const auto failed = CompileProgramFile(options.programPath, input)) return *failed;
  // input.Tree() is the compiled text's tree, since no honor-roll entry is taken here;
  // MakePortableCInput pairs it with the prepared document.
  const PortableC c = GeneratePortableC(MakePortableCInput(input.Tree(), input.document));
  // A program that the generator cannot express is refused with kExitRefused, and nothing goes to
  // standard output.
  if (!c.ok) {
    std::cerr << "kelvor-cli: portable C cannot express this program: " << TerminalText(c.refusal) << "\n";
    return kExitRefused;
  }
  WriteStandardOutput(c.text);
  return kExitOk;
}

}  // namespace

void RegisterRenderCommand(CLI::App& app, Action& action) {
  auto options = std::make_shared<RenderOptions>();
  auto* command = app.add_subcommand("render", "Print a program, in place of RPB() in an environment, as portable C");
  command->add_option("file", options->path, "the environment (.kvx, or its JSON twin)")->required();
  command->add_option("--program", options->programPath,
                      "an environment-language text that takes the place of RPB(); - reads standard input")
      ->required();
  command->add_flag("--portable-c", options->portableC,
                    "a self-contained C99 program that computes what Kelvor computes");
  // Registering only stores the work: RunRender runs when main calls action after parsing.
  command->callback([&action, options] { action = [options] { return RunRender(*options); }; });
}

}  // namespace kelvor::cli
