// kelvor-cli random: prints draws of the generator, so that a run's stream can be
// checked against other builds and machines.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "engine/random.h"

namespace kelvor::cli {

namespace {

struct RandomOptions {
  uint64_t seed = 0;
  int64_t count = 0;
  bool doubles = false;
};

int RunRandom(const RandomOptions& options) {
  MersenneRandom random(static_cast<uint32_t>(options.seed));  // seed modulo 2^32
  std::string out;
  char buffer[64];
  for (int64_t i = 0; i < options.count; ++i) {
    std::to_chars_result result;
    if (options.doubles) {
      result = std::to_chars(buffer, buffer + sizeof buffer, random.NextDouble());
    } else {
      result = std::to_chars(buffer, buffer + sizeof buffer, random.NextWord());
    }
    out.append(buffer, result.ptr);
    out += '\n';
    if (out.size() >= 1 << 16) {
      std::cout << out;
      out.clear();
    }
  }
  std::cout << out << std::flush;
  return std::cout ? kExitOk : kExitUsage;
}

}  // namespace

void RegisterRandomCommand(CLI::App& app, Action& action) {
  auto options = std::make_shared<RandomOptions>();
  auto* command = app.add_subcommand("random", "Print draws of the random number generator");
  command->add_option("--seed", options->seed, "Seed (taken modulo 2^32)")->required();
  command->add_option("--count", options->count, "Number of draws")
      ->required()
      ->check(CLI::NonNegativeNumber);
  command->add_flag("--doubles", options->doubles, "Print NextDouble instead of NextWord");
  command->callback([&action, options] {
    action = [options] { return RunRandom(*options); };
  });
}

}  // namespace kelvor::cli
