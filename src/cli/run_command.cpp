// kelvor-cli run (not built yet).
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/cli_common.h"
#include "cli/commands.h"

namespace kelvor::cli {

void RegisterRunCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("run", "Run an environment's simulation to the end");
  command->allow_extras();
  command->callback([&action] {
    action = [] {
      std::cerr << "kelvor-cli: run is not available yet\n";
      return kExitUsage;
    };
  });
}

}  // namespace kelvor::cli
