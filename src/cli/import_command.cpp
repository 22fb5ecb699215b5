// kelvor-cli import ENV.json OUT.kvx: writes the .kvx file of a JSON twin.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "document/environment_file.h"
#include "document/environment_json.h"

namespace kelvor::cli {

void RegisterImportCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("import", "Write an environment file from its JSON twin");
  struct Paths {
    std::string json;
    std::string kvx;
  };
  // Both paths share one heap object, so CLI11 can fill them while parsing and the deferred action
  // can still read them after this function returns.
  auto paths = std::make_shared<Paths>();
  command->add_option("json", paths->json, "the JSON file (- for standard input)")->required();
  command->add_option("out", paths->kvx, "the .kvx file to write")->required();
  command->callback([&action, paths] {
    action = [paths] {
      // This refuses, before anything is read, an output that names the JSON input, so the write
      // cannot replace the file it is made from; the option name is empty because out is
      // positional.
      if (!OutputSparesInputs("", paths->kvx, {{paths->json, "the JSON twin import reads"}})) return kExitUsage;
      const auto text = ReadInputFile(paths->json);
      if (!text) return kExitUsage;
      Environment environment;
      std::string error;
      // Only a fully decoded environment is saved, so bad JSON writes nothing.
      if (!EnvironmentFromJson(*text, environment, error)) {
        std::cerr << "kelvor-cli: " << ArgumentText(paths->json) << ": " << TerminalText(error) << "\n";
        return kExitUsage;
      }
      if (!SaveEnvironmentFile(paths->kvx, environment, error)) {
        std::cerr << "kelvor-cli: " << ArgumentText(error) << "\n";
        return kExitUsage;
      }
      return kExitOk;
    };
  });
}

}  // namespace kelvor::cli
