// kelvor-cli check (not built yet).
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/cli_common.h"
#include "cli/commands.h"

namespace kelvor::cli {

void RegisterCheckCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("check", "Prepare an environment for a run and report what stops it");
  command->allow_extras();
  command->callback([&action] {
    action = [] {
      std::cerr << "kelvor-cli: check is not available yet\n";
      return kExitUsage;
    };
  });
}

}  // namespace kelvor::cli
