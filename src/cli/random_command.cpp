// kelvor-cli random: prints draws of the generator, so that a run's stream can be
// checked against other builds and machines.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "engine/random.h"

namespace kelvor::cli {

namespace {

// Seed and count stay as text until RunRandom, so ReadNumberOption, not CLI11, checks their ranges
// and reports errors.
struct RandomOptions {
  std::string seedText;
  std::string countText;
  bool doubles = false;
};

int RunRandom(const RandomOptions& options) {
  const auto seed = ReadNumberOption("--seed", options.seedText, 0, UINT64_MAX, kSeedRule);
  if (!seed) return kExitUsage;
  // A count of 0 is allowed and prints nothing.
  const auto count = ReadNumberOption("--count", options.countText, 0, UINT64_MAX, "a whole number of draws");
  if (!count) return kExitUsage;
  MersenneRandom random(static_cast<uint32_t>(*seed));  // seed modulo 2^32
  std::string out;
  char buffer[64];
  for (uint64_t i = 0; i < *count; ++i) {
    std::to_chars_result result;
    if (options.doubles) {
      // Plain to_chars of a double writes the shortest text that reads back as the same value, so
      // draws can be compared exactly across builds.
      result = std::to_chars(buffer, buffer + sizeof buffer, random.NextDouble());
    } else {
      result = std::to_chars(buffer, buffer + sizeof buffer, random.NextWord());
    }
    out.append(buffer, result.ptr);
    out += '\n';
    // Draws gather in out and are written in blocks once it reaches 65536 bytes, not once per
    // draw.
    if (out.size() >= 1 << 16) {
      // Output that cannot be written ends the drawing (main reports it).
      if (!WriteStandardOutput(out)) return kExitRefused;
      out.clear();
    }
  }
  // The remainder, under 65536 bytes; with --count 0 this writes an empty string.
  WriteStandardOutput(out);
  return kExitOk;
}

}  // namespace

void RegisterRandomCommand(CLI::App& app, Action& action) {
  // Shared so that the parsed values outlive registration and reach the action run after parsing.
  auto options = std::make_shared<RandomOptions>();
  auto* command = app.add_subcommand("random", "Print draws of the random number generator");
  command->add_option("--seed", options->seedText, "Seed: a whole number below 2^64, used modulo 2^32")->required();
  command->add_option("--count", options->countText, "Number of draws")->required();
  command->add_flag("--doubles", options->doubles, "Print NextDouble instead of NextWord");
  command->callback([&action, options] {
    action = [options] { return RunRandom(*options); };
  });
}

}  // namespace kelvor::cli
