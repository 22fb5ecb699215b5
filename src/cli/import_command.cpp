// kelvor-cli import (not built yet).
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/cli_common.h"
#include "cli/commands.h"

namespace kelvor::cli {

void RegisterImportCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("import", "Write an environment file from its JSON twin");
  command->allow_extras();
  command->callback([&action] {
    action = [] {
      std::cerr << "kelvor-cli: import is not available yet\n";
      return kExitUsage;
    };
  });
}

}  // namespace kelvor::cli
