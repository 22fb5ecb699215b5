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

}  // namespace kelvor::cli
