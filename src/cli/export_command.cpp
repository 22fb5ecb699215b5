// kelvor-cli export (not built yet).
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/cli_common.h"
#include "cli/commands.h"

namespace kelvor::cli {

void RegisterExportCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("export", "Print an environment file as JSON");
  command->allow_extras();
  command->callback([&action] {
    action = [] {
      std::cerr << "kelvor-cli: export is not available yet\n";
      return kExitUsage;
    };
  });
}

}  // namespace kelvor::cli
