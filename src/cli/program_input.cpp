/*
 * Fills a ProgramInput for trace and render: it prepares the environment, compiles a program text,
 * or replays a seeded run to copy one honor-roll entry; each step returns an exit code on failure
 * and nothing on success.
 */
#include "cli/program_input.h"

#include <atomic>
#include <iostream>

#include "experiment/run_queue.h"
#include "cli/cli_common.h"
#include "engine/simulation.h"

namespace kelvor::cli {

using namespace kelvor::experiment;

std::optional<int> PrepareEnvironment(const std::string& path, CEnvironmentDoc& document) {
  std::string error;
  if (!LoadEnvironmentInput(path, document.environment, error)) {
    std::cerr << "kelvor-cli: " << TerminalText(error) << "\n";
    return kExitUsage;
  }
  StderrMessageSink messages;
  if (!document.PrepareForRun(messages)) return kExitRefused;
  return std::nullopt;
}

std::optional<int> CompileProgramFile(const std::string& path, ProgramInput& input) {
  const auto text = ReadInputFile(path);
  if (!text) return kExitUsage;
  StderrMessageSink messages;
  input.text = std::make_unique<CompiledProgram>();
  if (!input.text->Compile(*text, messages)) {
    // A failed compile with no message means the text held no program, so this says so here.
    if (messages.count == 0) std::cerr << "kelvor-cli: " << TerminalText(path) << " holds no program\n";
    return kExitRefused;
  }
  return std::nullopt;
}

std::optional<int> TakeHonorRollEntry(uint32_t seed, int rank, ProgramInput& input) {
  // The run of `run ENV --seed S`, made by the set-up batch runs use.
  SeedRunSettings settings;
  size_t entries = 0;
  // Copied inside the callback, the only place here that sees the simulation; entries keeps the
  // roll's size for the message below.
  settings.finished = [&](uint32_t, const CEnvironmentDoc&, const Simulation& simulation) {
    entries = simulation.HonorRoll().size();
    // rank counts from 1, so rank 1 reads index 0; rank 0 wraps to the largest size_t and fails
    // the bound check.
    const size_t index = static_cast<size_t>(rank - 1);
    if (index < entries && simulation.HonorRoll()[index].tree) input.entry = simulation.HonorRoll()[index].tree->Copy();
  };
  const std::atomic<bool> stop{false};
  const std::atomic<int> interrupts{0};
  const SeedResult result = RunSeed(input.document.environment, seed, settings, std::nullopt, stop, interrupts);
  for (const std::string& message : result.messages) std::cerr << TerminalText(message, true) << "\n";
  if (input.entry) return std::nullopt;
  // A rank past the roll's end is a usage error; an entry that exists but holds no tree is
  // refused.
  if (static_cast<size_t>(rank) > entries) {
    std::cerr << "kelvor-cli: the run's honor roll holds " << entries << " entries, not " << rank << "\n";
    return kExitUsage;
  }
  std::cerr << "kelvor-cli: the run left entry " << rank << " of its honor roll empty\n";
  return kExitRefused;
}

}  // namespace kelvor::cli
