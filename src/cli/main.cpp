// kelvor-cli: the headless runner of Kelvor.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

#include "cli/cli_common.h"
#include "cli/commands.h"
#ifdef KELVOR_MPI_BUILD
#include "cli/mpi_hand_over.h"
#include "distribute/rank_group.h"
#endif

namespace {

// A word where a command belongs that names none: CLI11 would only say that a
// subcommand is required.
bool ReportUnknownCommand(const CLI::App& app, int argc, char** argv) {
  std::string names;
  for (const CLI::App* command : app.get_subcommands({})) names += (names.empty() ? "" : ", ") + command->get_name();
  if (argc < 2) {
    std::cerr << "kelvor-cli: no command given; the commands are " << names
              << " (kelvor-cli --help describes them)\n";
    return true;
  }
  const std::string_view first = argv[1];
  if (first.starts_with("-")) return false;
  for (const CLI::App* command : app.get_subcommands({}))
    if (command->get_name() == first) return false;
  std::cerr << "kelvor-cli: unknown command '" << kelvor::cli::ArgumentText(first) << "'; the commands are " << names
            << " (kelvor-cli --help describes them)\n";
  return true;
}

struct Command {
  std::string_view name;
  void (*Register)(CLI::App&, kelvor::cli::Action&);
};

constexpr Command kCommands[] = {
    {"tree", kelvor::cli::RegisterTreeCommand},     {"eval", kelvor::cli::RegisterEvalCommand},
    {"export", kelvor::cli::RegisterExportCommand}, {"import", kelvor::cli::RegisterImportCommand},
    {"check", kelvor::cli::RegisterCheckCommand},   {"run", kelvor::cli::RegisterRunCommand},
    {"batch", kelvor::cli::RegisterBatchCommand},   {"random", kelvor::cli::RegisterRandomCommand},
    {"cases", kelvor::cli::RegisterCasesCommand},   {"trace", kelvor::cli::RegisterTraceCommand},
    {"render", kelvor::cli::RegisterRenderCommand},
};

// Setting up a command's options is most of what kelvor-cli does before a short
// command runs, so only the command that is named first gets them. The others are
// still there by name (in the same order), so that a second command name on the line
// is refused as before; the help and an unknown or missing command set up all of them.
void RegisterCommands(CLI::App& app, kelvor::cli::Action& action, std::string_view first) {
  bool named = false;
  for (const Command& command : kCommands) named = named || command.name == first;
  for (const Command& command : kCommands) {
    if (!named || command.name == first)
      command.Register(app, action);
    else
      app.add_subcommand(std::string(command.name));
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvor::cli;
#ifdef KELVOR_MPI_BUILD
  // Under mpirun the ranks run the build with MPI; alone, kelvor-cli never loads it.
  if (kelvor::distribute::StartedByLauncher()) return HandOverToMpiBuild(argv);
#endif
  CLI::App app{"kelvor-cli: compile, check and run Kelvor environments without the window"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "kelvor-cli " KELVOR_VERSION, "Print the version and exit");
  Action action;
  RegisterCommands(app, action, argc >= 2 ? std::string_view(argv[1]) : std::string_view());
  if (ReportUnknownCommand(app, argc, argv)) return kExitUsage;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return FinishOutput(code == 0 ? kExitOk : kExitUsage);
  }
  // No exception may end the program with an abort: what a command did not handle
  // itself is reported here.
  try {
    return FinishOutput(action ? action() : kExitUsage);
  } catch (const std::bad_alloc&) {
    std::cerr << "kelvor-cli: out of memory\n";
  } catch (const std::exception& error) {
    std::cerr << "kelvor-cli: " << error.what() << "\n";
  }
  return kExitUsage;
}
