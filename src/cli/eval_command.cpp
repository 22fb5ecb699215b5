// kelvor-cli eval FILE [--attr NAME:TYPE=VALUE]... [--limit N]: compiles a text, runs it
// against attributes declared at level 0 and prints the result and the attributes as
// one JSON object.
#include <CLI/CLI.hpp>
#include <climits>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/compile_details.h"
#include "experiment/tree_json.h"
#include "core/node_codes.h"
#include "document/environment_file.h"
#include "document/environment_doc.h"
#include "language/attribute_store.h"
#include "language/compiled_program.h"
#include "language/program_runner.h"
#include "language/function_table.h"

namespace kelvor::cli {

using namespace kelvor::experiment;

namespace {
// Bound to CLI11 options through a shared_ptr, so the action can still read it after parsing.
struct EvalOptions {
  std::string path;
  std::vector<std::string> attributes;
  // A text from anywhere may loop for ever: ten million evaluations (about a second) unless
  // asked otherwise.
  int32_t limit = 10000000;
  // Empty when --functions was not given; the text then runs against an empty FunctionTable.
  std::string functionsPath;
};

// One parsed --attr, with name and value already converted to Latin-1.
struct AttributeOption {
  std::string name;
  DataType type = DataType::None;
  std::string value;
};

// NAME:TYPE or NAME:TYPE=VALUE with TYPE Number, Boolean or String; the value is
// UTF-8 on the command line and Latin-1 bytes inside.
std::optional<AttributeOption> ParseAttributeOption(const std::string& spec) {
  // The name is everything before the first colon and must not be empty, so a name can never
  // contain a colon. The type runs up to the first '=' after that colon, and the value is the
  // rest: "s:String=a=b" gives name "s", type "String" and value "a=b"; "flag:Boolean" gives an
  // empty value.
  const size_t colon = spec.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  const size_t equals = spec.find('=', colon + 1);
  const std::string typeName = spec.substr(colon + 1, equals == std::string::npos ? std::string::npos : equals - colon - 1);
  AttributeOption option;
  option.type = DataTypeFromName(typeName);
  // Any type name that IsValueType refuses rejects the whole option.
  if (!IsValueType(option.type)) return std::nullopt;
  const auto name = Utf8ToLatin1(spec.substr(0, colon));
  const auto value = Utf8ToLatin1(equals == std::string::npos ? std::string() : spec.substr(equals + 1));
  // If either the name or the value cannot be converted by Utf8ToLatin1, the whole option is
  // refused.
  if (!name || !value) return std::nullopt;
  option.name = *name;
  option.value = *value;
  return option;
}

// Every --attr is parsed before the file is read, so a bad option exits 2 without consuming
// standard input. The user functions are compiled before the text, and a compile failure in either
// exits 1. A run stopped at the limit still prints its JSON and exits 0.
int RunEval(const EvalOptions& options) {
  std::vector<AttributeOption> attributes;
  for (const std::string& spec : options.attributes) {
    auto attribute = ParseAttributeOption(spec);
    if (!attribute) {
      std::cerr << "kelvor-cli: --attr expects NAME:TYPE or NAME:TYPE=VALUE with TYPE Number, Boolean or String, not "
                << ArgumentText(spec) << "\n";
      return kExitUsage;
    }
    attributes.push_back(std::move(*attribute));
  }
  const auto text = ReadInputFile(options.path);
  if (!text) return kExitUsage;

  StderrMessageSink messages;
  // The user functions of an environment, when --functions names one.
  FunctionTable functions;
  if (!options.functionsPath.empty()) {
    Environment environment;
    std::string error;
    if (!LoadEnvironmentInput(options.functionsPath, environment, error)) {
      std::cerr << "kelvor-cli: " << error << "\n";
      return kExitUsage;
    }
    std::optional<TextCompileError> compileError;
    if (!RegisterUserFunctions(environment, functions, nullptr, messages, &compileError)) {
      if (compileError)
        PrintCompileDetails(compileError->failure, TextOf(environment, *compileError), TextName(*compileError));
      return kExitRefused;
    }
  }

  CompiledProgram program;
  if (!program.Compile(*text, messages)) {
    // Compile may fail without sending anything to the sink; the fallback line makes sure standard
    // error never stays silent on a refusal.
    if (messages.count == 0) std::cerr << "kelvor-cli: the text does not compile\n";
    if (program.Failure() != nullptr) PrintCompileDetails(*program.Failure(), *text, "");
    return kExitRefused;
  }

  AttributeStore store;
  for (const AttributeOption& attribute : attributes) {
    // Each attribute is declared at level 0 and then set from its text, in command-line order;
    // when no =VALUE was given, the text is empty.
    store.Declare(attribute.type, attribute.name, 0);
    store.Set(attribute.name, attribute.value);
  }
  ProgramRunner runner(program);
  // The limit is passed as given, and 0 means no limit, as the help text says.
  const std::string result = runner.RunProgram(store, functions, options.limit);

  std::ostringstream out;
  // Writes a single line such as {"result":"5","evaluations":12,"attributes":[...]}, with every
  // string passed through JsonString and each attribute's type written as its DataTypeCode.
  out << "{\"result\":" << JsonString(result) << ",\"evaluations\":" << runner.EvaluationCount()
      << ",\"attributes\":[";
  bool first = true;
  for (const AttributeStore::Entry& entry : store.Entries()) {
    if (!first) out << ",";
    first = false;
    out << "{\"name\":" << JsonString(entry.name) << ",\"type\":" << DataTypeCode(entry.type)
        << ",\"value\":" << JsonString(entry.Value()) << "}";
  }
  out << "]}\n";
  WriteStandardOutput(out.str());
  // A count above a nonzero limit means the run was cut off; the notice goes to standard error
  // after the JSON, and the exit code stays 0.
  if (options.limit > 0 && runner.EvaluationCount() > options.limit)
    std::cerr << "kelvor-cli: the text was stopped at the evaluation limit of " << options.limit
              << " (--limit N sets another, --limit 0 none)\n";
  return kExitOk;
}
}  // namespace

void RegisterEvalCommand(CLI::App& app, Action& action) {
  auto* command = app.add_subcommand("eval", "Run an environment-language text and print its result and attributes as JSON");
  auto options = std::make_shared<EvalOptions>();
  command->add_option("FILE", options->path, "the text to run; - reads standard input")->required();
  command->add_option("--attr", options->attributes,
                      "declare an attribute at level 0 before the run: NAME:TYPE[=VALUE], TYPE Number, Boolean or String")
      ->allow_extra_args(false);
  command->add_option("--functions", options->functionsPath,
                      "take the user functions of this environment (.kvx, or its JSON twin)");
  // The range check keeps --limit within int32_t, the type of the field it fills.
  command->add_option("--limit", options->limit, "evaluation limit (default 10000000); 0 means none")
      ->check(CLI::Range(0, INT32_MAX));
  command->callback([&action, options] { action = [options] { return RunEval(*options); }; });
}

}  // namespace kelvor::cli
