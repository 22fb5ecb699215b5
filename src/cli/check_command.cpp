// kelvor-cli check ENV.kvx...: prepares each environment for a run, as Execute does,
// and prints every message the preparation showed, and the warnings of a ready one, to
// standard error. A JSON twin is read as well. Exit 0 when all are ready, 1 when one
// was refused, 2 when one could not be read; the others are checked all the same.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/compile_details.h"
#include "document/environment_doc.h"
#include "document/run_limits.h"

namespace kelvor::cli {

namespace {
int CheckOne(const std::string& path, bool named) {
  CEnvironmentDoc document;
  std::string error;
  if (!LoadEnvironmentInput(path, document.environment, error)) {
    std::cerr << "kelvor-cli: " << TerminalText(error) << "\n";
    if (named) WriteStandardOutput(TerminalText(path) + ": unreadable\n");
    return kExitUsage;
  }
  StderrMessageSink messages;
  const bool ready = document.PrepareForRun(messages);
  if (const auto& error = document.compileError)
    PrintCompileDetails(error->failure, TextOf(document.environment, *error), TextName(*error));
  if (ready) {
    for (const std::string& warning : RunSettingWarnings(document.environment))
      std::cerr << TerminalText(warning) << "\n";
  }
  if (named) WriteStandardOutput(TerminalText(path) + ": " + (ready ? "ready" : "refused") + "\n");
  return ready ? kExitOk : kExitRefused;
}
}  // namespace

void RegisterCheckCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("check", "Prepare an environment for a run and report what stops it");
  auto paths = std::make_shared<std::vector<std::string>>();
  command->add_option("files", *paths, "the environments (.kvx, or their JSON twins)")->required();
  command->callback([&action, paths] {
    action = [paths] {
      int result = kExitOk;
      for (const std::string& path : *paths) {
        result = std::max(result, CheckOne(path, paths->size() > 1));
      }
      return result;
    };
  });
}

}  // namespace kelvor::cli
