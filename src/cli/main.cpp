// kelvor-cli: the headless runner of Kelvor.
#include <CLI/CLI.hpp>

#include "cli/cli_common.h"
#include "cli/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"kelvor-cli: compile, check and run Kelvor environments without the window"};
  app.require_subcommand(1);
  kelvor::cli::Action action;
  kelvor::cli::RegisterTreeCommand(app, action);
  kelvor::cli::RegisterEvalCommand(app, action);
  kelvor::cli::RegisterExportCommand(app, action);
  kelvor::cli::RegisterImportCommand(app, action);
  kelvor::cli::RegisterCheckCommand(app, action);
  kelvor::cli::RegisterRunCommand(app, action);
  kelvor::cli::RegisterRandomCommand(app, action);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : kelvor::cli::kExitUsage;
  }
  return action ? action() : kelvor::cli::kExitUsage;
}
