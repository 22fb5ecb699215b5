// kelvor-cli eval (not built yet).
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/cli_common.h"
#include "cli/commands.h"

namespace kelvor::cli {

void RegisterEvalCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("eval", "Run an environment-language text and print its result and attributes as JSON");
  command->allow_extras();
  command->callback([&action] {
    action = [] {
      std::cerr << "kelvor-cli: eval is not available yet\n";
      return kExitUsage;
    };
  });
}

}  // namespace kelvor::cli
