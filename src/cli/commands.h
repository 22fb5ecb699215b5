#pragma once
// Each kelvor-cli command registers itself on the app and sets the action that runs
// when it was chosen. Actions return the exit code: 0 success, 1 refused, 2 usage or I/O.

#include <functional>

namespace CLI {
class App;
}

namespace kelvor::cli {

using Action = std::function<int()>;

void RegisterTreeCommand(CLI::App& app, Action& action);
void RegisterEvalCommand(CLI::App& app, Action& action);
void RegisterExportCommand(CLI::App& app, Action& action);
void RegisterImportCommand(CLI::App& app, Action& action);
void RegisterCheckCommand(CLI::App& app, Action& action);
void RegisterRunCommand(CLI::App& app, Action& action);
void RegisterBatchCommand(CLI::App& app, Action& action);
void RegisterRandomCommand(CLI::App& app, Action& action);
void RegisterCasesCommand(CLI::App& app, Action& action);
void RegisterTraceCommand(CLI::App& app, Action& action);
void RegisterRenderCommand(CLI::App& app, Action& action);

}  // namespace kelvor::cli
