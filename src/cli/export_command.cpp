// kelvor-cli export ENV.kvx: prints the environment as its JSON twin.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "document/environment_file.h"
#include "document/environment_json.h"

namespace kelvor::cli {

void RegisterExportCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("export", "Print an environment file as JSON");
  // Shared so that the option's storage outlives this function: CLI11 fills it during parsing, and
  // the action reads it later through its own copy of the pointer.
  auto path = std::make_shared<std::string>();
  command->add_option("file", *path, "the .kvx file (- for standard input)")->required();
  command->callback([&action, path] {
    // The callback only stores the work; main runs action after parsing, and a failure to read or
    // decode returns the usage exit code.
    action = [path] {
      const auto bytes = ReadInputFile(*path);
      if (!bytes) return kExitUsage;
      Environment environment;
      std::string error;
      if (!ReadEnvironment(*bytes, environment, error)) {
        std::cerr << "kelvor-cli: cannot read " << ArgumentText(*path) << ": " << TerminalText(error) << "\n";
        return kExitUsage;
      }
      WriteStandardOutput(EnvironmentToJson(environment));
      return kExitOk;
    };
  });
}

}  // namespace kelvor::cli
