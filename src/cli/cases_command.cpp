// kelvor-cli cases export ENV [--out FILE.csv] and
// kelvor-cli cases import ENV FILE.csv --out NEW.kvx|NEW.json [--types N,N,S...]:
// an environment's fitness cases as a CSV file, and an environment with the cases of one.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "core/file_io.h"
#include "document/cases_csv.h"
#include "document/environment.h"
#include "document/environment_file.h"
#include "document/environment_json.h"

namespace kelvor::cli {

namespace {

// Loads an environment through LoadEnvironmentInput, which takes a .kvx file or its JSON twin, and
// on failure prints one line on standard error with the program's prefix; both subcommands turn
// false into kExitUsage.
bool LoadEnvironment(const std::string& path, Environment& environment) {
  std::string error;
  if (LoadEnvironmentInput(path, environment, error)) return true;
  std::cerr << "kelvor-cli: " << error << "\n";  // already shown as the terminal takes it
  return false;
}

// Registers "cases export". The options are bound to fields of a Paths held by a shared_ptr,
// because CLI11 writes into those strings while parsing and the action lambda, run after this
// function has returned, must still read them.
void RegisterExport(CLI::App& cases, Action& action) {
  auto* command = cases.add_subcommand("export", "Write an environment's fitness cases as CSV");
  struct Paths {
    std::string environment;
    std::string out;
  };
  auto paths = std::make_shared<Paths>();
  command->add_option("environment", paths->environment, "the .kvx file or its JSON twin")->required();
  command->add_option("--out", paths->out, "the CSV file to write (standard output without it)");
  // CLI11 calls this only when "export" was chosen, and it only stores the work in action, so the
  // caller decides when the action runs and gets its exit code.
  command->callback([&action, paths] {
    action = [paths] {
      // Only a named output file is checked against the environment being read; without --out the
      // CSV goes to standard output and there is no file to compare.
      if (!paths->out.empty() &&
          !OutputSparesInputs("--out", paths->out, {{paths->environment, "the environment cases export reads"}}))
        return kExitUsage;
      Environment environment;
      if (!LoadEnvironment(paths->environment, environment)) return kExitUsage;
      const std::string csv = WriteCasesCsv(environment);
      // The result of WriteStandardOutput is not checked here; FinishOutput flushes and turns any
      // failed write into kExitRefused.
      if (paths->out.empty()) {
        WriteStandardOutput(csv);
        return FinishOutput(kExitOk);
      }
      std::string error;
      if (!SaveFileReplacing(paths->out, csv, error)) {
        std::cerr << "kelvor-cli: " << TerminalText(error) << "\n";
        return kExitUsage;
      }
      return kExitOk;
    };
  });
}

// Registers "cases import". The action checks --types before any file is touched, then keeps --out
// off both inputs, loads the environment, reads and puts in the cases, checks the sizes and
// writes; failures before the cases are read exit 2, while a CSV or environment that refuses the
// cases exits 1.
void RegisterImport(CLI::App& cases, Action& action) {
  auto* command = cases.add_subcommand("import", "Write an environment with the fitness cases of a CSV file");
  struct Paths {
    std::string environment;
    std::string csv;
    std::string out;
    std::string types;
  };
  auto paths = std::make_shared<Paths>();
  command->add_option("environment", paths->environment, "the .kvx file or its JSON twin")->required();
  command->add_option("csv", paths->csv, "the CSV file (- for standard input)")->required();
  command->add_option("--out", paths->out, "the environment to write: a .kvx file, or its JSON twin for .json")
      ->required();
  command->add_option("--types", paths->types,
                      "the type of each column of the file, left to right: N (Number), B (Boolean) or S (String), "
                      "separated by commas; detected without it");
  command->callback([&action, paths] {
    action = [paths] {
      // Left empty unless --types was given; ReadCasesCsv then gets nullptr in place of the column
      // types.
      std::optional<CsvColumnTypes> types;
      if (!paths->types.empty()) {
        types = ParseCsvColumnTypes(paths->types);
        if (!types) {
          std::cerr << "kelvor-cli: --types takes N, B or S for each column, separated by commas, not '"
                    << TerminalText(paths->types) << "'\n";
          return kExitUsage;
        }
      }
      // Written to a new file, so that the environment and the data it came from stay.
      if (!OutputSparesInputs("--out", paths->out,
                              {{paths->environment, "the environment cases import reads"},
                               {paths->csv, "the CSV file cases import reads"}}))
        return kExitUsage;
      Environment environment;
      if (!LoadEnvironment(paths->environment, environment)) return kExitUsage;
      const auto bytes = ReadInputFile(paths->csv);
      if (!bytes) return kExitUsage;
      std::string error;
      // ReadCasesCsv and ReplaceCases share one error string, so either failure ends in the same
      // line, prefixed with the CSV's path.
      std::optional<CsvCases> cases = ReadCasesCsv(*bytes, error, types ? &*types : nullptr);
      if (!cases || !ReplaceCases(environment, std::move(*cases), error)) {
        std::cerr << "kelvor-cli: " << ArgumentText(paths->csv) << ": " << TerminalText(error) << "\n";
        return kExitRefused;
      }
      // Every environment Kelvor writes can be read again, in either form.
      if (!CheckEnvironmentFileSizes(environment, error)) {
        std::cerr << "kelvor-cli: " << ArgumentText(paths->csv) << ": the environment with these cases: "
                  << TerminalText(error) << "\n";
        return kExitRefused;
      }
      // The written form follows the --out name: a name ending in .json, in any case, gets the
      // JSON text, and any other name gets the .kvx stream.
      const bool saved = EndsWithJson(paths->out)
                             ? SaveFileReplacing(paths->out, EnvironmentToJson(environment), error)
                             : SaveFileReplacing(paths->out, WriteEnvironment(environment), error);
      // A save that fails exits 2 like other I/O failures, not 1, since the cases themselves were
      // accepted.
      if (!saved) {
        std::cerr << "kelvor-cli: " << TerminalText(error) << "\n";
        return kExitUsage;
      }
      return kExitOk;
    };
  });
}

}  // namespace

// Registers "cases" with require_subcommand(1), so exactly one of export or import must follow it;
// both share the one action, and the subcommand that was chosen sets it.
void RegisterCasesCommand(CLI::App& app, Action& action) {
  auto* cases = app.add_subcommand("cases", "Fitness cases from a CSV file and back");
  cases->require_subcommand(1);
  RegisterExport(*cases, action);
  RegisterImport(*cases, action);
}

}  // namespace kelvor::cli
