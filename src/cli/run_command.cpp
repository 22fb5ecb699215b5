// kelvor-cli run: prepares an environment file as Execute does and runs its simulation
// to the end, with a live progress line, plain lines, or JSON Lines.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/run_output.h"
#include "cli/tree_json.h"
#include "document/environment_doc.h"
#include "document/environment_file.h"
#include "engine/random.h"
#include "engine/simulation.h"
#include "render/functional_list.h"

namespace kelvor::cli {

namespace {

struct RunOptions {
  std::string path;
  std::optional<uint64_t> seed;
  int maxGenerations = 0;
  bool json = false;
  std::string cOut;
};

volatile std::sig_atomic_t interrupts = 0;

extern "C" void OnInterrupt(int) {
  interrupts = interrupts + 1;
  if (interrupts >= 2) _exit(130);  // a second Ctrl+C leaves at once
}

// Ctrl+C asks the running simulation to stop at its next stop test.
class InterruptPump final : public MessagePump {
 public:
  void PumpOneMessage() override {
    if (interrupts > 0 && simulation) simulation->stopRequested = true;
  }
  Simulation* simulation = nullptr;
};

// The text of a double that reads back to the same bits; null for what JSON cannot hold.
std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Text output: a redrawn status and progress line on a terminal, the statistics texts
// of each generation as lines.
class TextRunDisplay final : public RunDisplay {
 public:
  explicit TextRunDisplay(bool terminal) : terminal_(terminal) {}

  void ShowStatus(const std::string& text) override {
    status_ = text;
    if (!terminal_) return;
    Redraw(true);
  }
  void ShowProgress(int done, int total) override {
    done_ = done;
    total_ = total;
    if (terminal_) Redraw(false);
  }
  void ShowText(TextPlace place, const std::string& text) override { texts_[place] = TrimRight(text); }
  void ShowBestFitness(double fitness, bool) override { best_ = fitness; }
  void ShowGenerationStatistics(const GenerationStatistics& statistics) override {
    ClearLine();
    std::string out;
    for (TextPlace place : {TextPlace::CurrentGeneration, TextPlace::GenerationTime, TextPlace::TotalTime,
                            TextPlace::UnproductiveCount}) {
      out += texts_[place];
      out += '\n';
    }
    if (statistics.mode == kShrinkageMode || texts_.count(TextPlace::ShrinkageCount)) {
      out += texts_[TextPlace::ShrinkageCount];
      out += '\n';
    }
    for (TextPlace place : {TextPlace::AverageFitness, TextPlace::AverageDepth, TextPlace::AverageSize}) {
      out += texts_[place];
      out += '\n';
    }
    char best[64];
    std::snprintf(best, sizeof best, "Current Best Fitness: %1.4f\n\n", best_);
    out += best;
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    if (terminal_) Redraw(true);
  }
  void EndRun() override { ClearLine(); }

 private:
  void ClearLine() {
    if (terminal_ && drawn_) {
      std::fputs("\r\x1b[2K", stdout);
      drawn_ = false;
    }
  }
  void Redraw(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    constexpr int kWidth = 30;
    const double q = total_ > 0 ? std::clamp(static_cast<double>(done_) / total_, 0.0, 1.0) : 0.0;
    const int filled = static_cast<int>(q * kWidth);
    std::string line = "\r\x1b[2K[";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kWidth - filled), ' ');
    char percent[16];
    std::snprintf(percent, sizeof percent, "] %3.0f%% ", 100 * q);
    line += percent;
    line += status_;
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    drawn_ = true;
  }

  bool terminal_;
  bool drawn_ = false;
  std::string status_;
  int done_ = 0;
  int total_ = 1;
  double best_ = 0;
  std::map<TextPlace, std::string> texts_;
  std::chrono::steady_clock::time_point lastDraw_{};
};

// JSON Lines: one line per generation's statistics step.
class JsonRunDisplay final : public RunDisplay {
 public:
  void ShowGenerationStatistics(const GenerationStatistics& s) override {
    std::string line = "{\"event\":\"generation\",\"generation\":" + std::to_string(s.generation);
    line += ",\"mode\":";
    line += s.mode == kShrinkageMode ? "\"Shrinkage\"" : "\"Breeding\"";
    line += ",\"totalFitness\":" + JsonNumber(s.totalFitness);
    line += ",\"averageFitness\":" + JsonNumber(s.averageFitness);
    line += ",\"bestOfGeneration\":" + JsonNumber(s.bestOfGeneration);
    line += ",\"bestEver\":" + JsonNumber(s.bestEver);
    line += ",\"averageDepth\":" + JsonNumber(s.averageDepth);
    line += ",\"minDepth\":" + std::to_string(s.minDepth);
    line += ",\"maxDepth\":" + std::to_string(s.maxDepth);
    line += ",\"averageSize\":" + JsonNumber(s.averageSize);
    line += ",\"minSize\":" + std::to_string(s.minSize);
    line += ",\"maxSize\":" + std::to_string(s.maxSize);
    line += ",\"unproductive\":" + std::to_string(s.unproductive);
    line += ",\"shrinkageCount\":" + std::to_string(s.shrinkageCount);
    line += "}\n";
    std::fputs(line.c_str(), stdout);
  }
};

int RunEnvironment(const RunOptions& options) {
  CEnvironmentDoc document;
  std::string error;
  if (!LoadEnvironmentFile(options.path, document.environment, error)) {
    std::cerr << "kelvor-cli: " << error << "\n";
    return kExitUsage;
  }
  StderrMessageSink messages;
  if (!document.PrepareForRun(messages)) return kExitRefused;
  const Environment& env = document.environment;
  if (env.populationSize > Simulation::kMaxPopulation || env.honorRollSize > Simulation::kMaxPopulation) {
    std::cerr << "kelvor-cli: population and honor roll are limited to " << Simulation::kMaxPopulation
              << " individuals\n";
    return kExitRefused;
  }
  if (!options.cOut.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.cOut, ec);
    if (ec) {
      std::cerr << "kelvor-cli: cannot create " << options.cOut << ": " << ec.message() << "\n";
      return kExitUsage;
    }
  }

  MersenneRandom& random = ProcessRandom();
  if (options.seed) random.Seed(static_cast<uint32_t>(*options.seed));

  const bool terminal = !options.json && isatty(STDOUT_FILENO);
  TextRunDisplay textDisplay(terminal);
  JsonRunDisplay jsonDisplay;
  RunDisplay& display = options.json ? static_cast<RunDisplay&>(jsonDisplay) : textDisplay;
  InterruptPump pump;
  Simulation simulation(PreparedRunOf(document), display, pump, messages, random);
  pump.simulation = &simulation;
  simulation.stopAfterGeneration = options.maxGenerations;

  interrupts = 0;
  auto previous = std::signal(SIGINT, OnInterrupt);
  const auto start = std::chrono::steady_clock::now();
  const bool completed = simulation.Run();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::signal(SIGINT, previous);

  std::vector<HonorRollReport> roll = ReportHonorRoll(document, simulation);
  int exitCode = kExitOk;
  if (!options.cOut.empty()) {
    for (const HonorRollReport& entry : roll) {
      char name[32];
      std::snprintf(name, sizeof name, "rank-%02d.c", entry.rank);
      const std::string path = (std::filesystem::path(options.cOut) / name).string();
      std::string writeError;
      if (!SaveFileReplacing(path, entry.cSource, writeError)) {
        std::cerr << "kelvor-cli: " << writeError << "\n";
        exitCode = kExitUsage;
      }
    }
  }

  if (options.json) {
    std::string line = "{\"event\":\"end\",\"completed\":";
    line += completed ? "true" : "false";
    line += ",\"status\":" + JsonString(simulation.finalStatus);
    line += ",\"generations\":" + std::to_string(simulation.generations);
    line += ",\"mutationRatePercent\":" + JsonNumber(env.mutationRatePercent);
    line += ",\"evaluations\":" + std::to_string(simulation.evaluations);
    line += ",\"seconds\":" + JsonNumber(seconds);
    line += ",\"honorRoll\":[";
    bool first = true;
    for (const HonorRollReport& entry : roll) {
      if (!first) line += ',';
      first = false;
      line += "{\"rank\":" + std::to_string(entry.rank) + ",\"id\":" + std::to_string(entry.identifier) +
              ",\"fitness\":" + JsonNumber(entry.fitness) + ",\"depth\":" + std::to_string(entry.depth) +
              ",\"size\":" + std::to_string(entry.size) + ",\"functionalList\":" +
              JsonString(entry.functionalList) + ",\"cSource\":" + JsonString(entry.cSource) + "}";
    }
    line += "]}\n";
    std::fputs(line.c_str(), stdout);
  } else {
    std::printf("%s\n", simulation.finalStatus.c_str());
    if (!roll.empty()) std::printf("Honor Roll\n");
    for (const HonorRollReport& entry : roll) {
      std::printf("%2d. id %d  fitness %1.4f  depth %d  size %d  %s\n", entry.rank, entry.identifier,
                  entry.fitness, entry.depth, entry.size, entry.functionalList.c_str());
    }
  }
  std::fflush(stdout);
  return exitCode;
}

}  // namespace

void RegisterRunCommand(CLI::App& app, Action& action) {
  auto options = std::make_shared<RunOptions>();
  auto* command = app.add_subcommand("run", "Run an environment's simulation to the end");
  command->add_option("file", options->path, "the .kvx environment file")->required();
  command->add_option("--seed", options->seed, "seed the generator (taken modulo 2^32)");
  command->add_option("--max-generations", options->maxGenerations,
                      "stop once this generation has been tested")
      ->check(CLI::PositiveNumber);
  command->add_flag("--json", options->json, "JSON Lines on standard output");
  command->add_option("--c-out", options->cOut, "write each honor-roll entry's C source here");
  command->callback([&action, options] {
    action = [options] { return RunEnvironment(*options); };
  });
}

}  // namespace kelvor::cli
