// kelvor-cli random (not built yet).
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/cli_common.h"
#include "cli/commands.h"

namespace kelvor::cli {

void RegisterRandomCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("random", "Print draws of the random number generator");
  command->allow_extras();
  command->callback([&action] {
    action = [] {
      std::cerr << "kelvor-cli: random is not available yet\n";
      return kExitUsage;
    };
  });
}

}  // namespace kelvor::cli
