#pragma once
// A hand-built prepared environment for engine tests: the programs are compiled from
// texts, the selection is filled by name, and every report is recorded.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/messages.h"
#include "document/environment.h"
#include "engine/fitness.h"
#include "engine/generation.h"
#include "engine/operator_context.h"
#include "engine/random.h"
#include "engine/simulation.h"
#include "language/compiled_program.h"
#include "language/function_table.h"
#include "support/recording_message_sink.h"

namespace kelvor::testing {

// The environments the project ships: every .kvx file of examples/ and bench/.
inline std::vector<std::string> ShippedEnvironmentFiles() {
  std::vector<std::string> files;
  for (const char* folder : {"/examples", "/bench"})
    for (const auto& entry : std::filesystem::directory_iterator(KELVOR_SOURCE_DIR + std::string(folder)))
      if (entry.path().extension() == ".kvx") files.push_back(entry.path().string());
  return files;
}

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
    if (onGeneration) onGeneration(statistics);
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
  // Called at each generation's report, while the run holds that generation.
  std::function<void(const GenerationStatistics&)> onGeneration;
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

// The run around operators called on their own: messages once per key into a sink,
// progress into a display, stop requests from the pump or an error.
class TestHost final : public OperatorHost {
 public:
  TestHost(RunDisplay& display, MessagePump& pump, RecordingMessageSink& messages)
      : display_(display), pump_(pump), messages_(messages) {}
  bool StopSeen() override {
    if (pump_.PumpOneMessage()) stopRequested = true;
    return stopRequested;
  }
  bool StopRequested() const override { return stopRequested; }
  void ShowMessageOnce(int key, const std::string& text) override {
    if (!shown.insert(key).second) return;
    messages_.ShowMessage(text);
  }
  void StopWithError(int key, const std::string& text) override {
    ShowMessageOnce(key, text);
    stopRequested = true;
  }
  void ShowProgress(int done, int total) override { display_.ShowProgress(done, total); }
  void ShowStatus(const std::string& text) override { display_.ShowStatus(text); }
  void SlotsFinal(int count) override { slotsFinal = count; }

  bool stopRequested = false;
  int slotsFinal = 0;
  std::set<int> shown;

 private:
  RunDisplay& display_;
  MessagePump& pump_;
  RecordingMessageSink& messages_;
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
    tester.reset();
    rules = std::make_unique<RunRules>(prepared);
    return *simulation;
  }

  // count Individuals as a run's initial population has them, numbered from
  // nextIdentifier on.
  std::vector<Individual> InitialPopulation(int count) {
    std::vector<Individual> population(static_cast<size_t>(count));
    const int before = mode;
    mode = kInitialMode;
    for (Individual& individual : population) {
      individual.tree = GenerateInitialTree(random, Ops());
      individual.identifier = nextIdentifier++;
      DeclareIndividualAttributes(*rules, individual);
    }
    mode = before;
    return population;
  }

  // Fitness testing on the rules of the last Make, as a run's own thread makes it.
  FitnessContext& Tester() {
    if (!tester) tester = std::make_unique<FitnessContext>(*rules, stop);
    return *tester;
  }
  double TestFitness(Individual& individual, TreeShape* shape = nullptr) {
    return kelvor::TestFitness(Tester(), individual, mode == kShrinkageMode, shape);
  }

  // The rules of the last Make, and an operator context on them in mode.
  const RunRules& Rules() const { return *rules; }
  OperatorContext Ops() { return OperatorContext{*rules, mode, growth, host}; }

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
  std::unique_ptr<RunRules> rules;
  std::atomic<bool> stop = false;
  std::unique_ptr<FitnessContext> tester;
  int mode = kInitialMode;  // the generation mode Ops() gives, as a new run starts
  GrowthBudget growth;
  int nextIdentifier = 0;
  TestHost host{display, pump, messages};
};

}  // namespace kelvor::testing
