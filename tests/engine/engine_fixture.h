#pragma once
// A hand-built prepared environment for engine tests: the programs are compiled from
// texts, the selection is filled by name, and every report is recorded.

#include <memory>
#include <string>
#include <vector>

#include "core/messages.h"
#include "document/environment.h"
#include "engine/random.h"
#include "engine/simulation.h"
#include "language/compiled_program.h"
#include "language/function_table.h"
#include "support/recording_message_sink.h"

namespace kelvor::testing {

// Keeps the reports a test looks at.
class RecordingDisplay : public RunDisplay {
 public:
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }
  void ShowText(TextPlace place, const std::string& text) override {
    texts.emplace_back(place, text);
  }
  void PlotFitness(int slot, double fitness) override { plots.emplace_back(slot, fitness); }
  void KeepPicture() override { ++keptPictures; }
  void ShowGenerationStatistics(const GenerationStatistics& statistics) override {
    generations.push_back(statistics);
  }
  void BeginRun() override { ++begun; }
  void EndRun() override { ++ended; }

  std::vector<std::string> statuses;
  std::vector<std::pair<TextPlace, std::string>> texts;
  std::vector<std::pair<int, double>> plots;
  std::vector<GenerationStatistics> generations;
  int keptPictures = 0;
  int begun = 0;
  int ended = 0;
};

// Asks to stop from a number of pumps on.
class CountingPump : public MessagePump {
 public:
  bool PumpOneMessage() override {
    ++count;
    return stopAt > 0 && count >= stopAt;
  }
  int count = 0;
  int stopAt = 0;
};

struct EngineFixture {
  EngineFixture() {
    env.populationSize = 4;
    env.honorRollSize = 3;
    env.minDepth = 2;
    env.maxDepth = 4;
    env.argumentCount = 1;
    env.useArguments = true;
    env.selectableAttributes = false;
    env.baseProgram = "&Result := RPB();";
    env.rawFitnessFormula = "abs(&Result - &Target)";
    env.standardizedFitnessFormula = "&Raw";
    env.attributes.push_back({"Result", "Number", false, false});
  }

  void AddRow(std::string argument, std::string target) {
    TargetRow row;
    row.args = {argument, " ", " ", " ", " ", " "};
    row.target = std::move(target);
    env.targetRows.push_back(row);
  }

  void Select(std::initializer_list<const char*> names) {
    for (const char* name : names) selectable.AddName(name);
  }

  // Compiles the three texts and builds the simulation on them.
  Simulation& Make(DataType rpbContext = DataType::AnyValue) {
    RecordingMessageSink compileMessages;
    base = std::make_unique<CompiledProgram>();
    raw = std::make_unique<CompiledProgram>();
    standardized = std::make_unique<CompiledProgram>();
    compiled = base->Compile(env.baseProgram, compileMessages) &&
               raw->Compile(env.rawFitnessFormula, compileMessages) &&
               standardized->Compile(env.standardizedFitnessFormula, compileMessages);
    PreparedRun prepared;
    prepared.environment = &env;
    prepared.baseProgramCode = base.get();
    prepared.rawFitnessCode = raw.get();
    prepared.standardizedFitnessCode = standardized.get();
    prepared.functionTable = &functions;
    prepared.selectableFunctions = &selectable;
    prepared.rpbContext = rpbContext;
    prepared.treeNodeLimit = treeNodeLimit;
    simulation = std::make_unique<Simulation>(prepared, display, pump, messages, random);
    return *simulation;
  }

  Environment env;
  FunctionTable functions;
  SelectableFunctionList selectable;
  std::unique_ptr<CompiledProgram> base, raw, standardized;
  bool compiled = false;
  int64_t treeNodeLimit = 0;  // 0: from the environment
  RecordingMessageSink messages;
  RecordingDisplay display;
  CountingPump pump;
  MersenneRandom random{1};
  std::unique_ptr<Simulation> simulation;
};

}  // namespace kelvor::testing
