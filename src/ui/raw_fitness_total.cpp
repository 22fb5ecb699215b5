/*
 * Scores an individual by summing a raw fitness over the environment's target rows. Prepare
 * compiles the base program and the raw-fitness formula against the registered user functions.
 * Evaluate then runs the base program on each row's arguments and the formula on each row's
 * target, adding up the formula's results; Programs lends the compiled pieces to a run.
 */
#include "ui/raw_fitness_total.h"

#include <algorithm>
#include <string>

#include "core/node_codes.h"
#include "core/values.h"
#include "document/environment_doc.h"

namespace kelvor::ui {

namespace {

constexpr const char* kArgumentNames[6] = {"Argument0", "Argument1", "Argument2",
                                           "Argument3", "Argument4", "Argument5"};

}  // namespace

// base_ is reset before any step can fail, so a failed Prepare makes Evaluate return 0.0 instead
// of running stale code.
bool RawFitnessTotal::Prepare(const Environment& environment, MessageSink& messages) {
  environment_ = environment;
  base_.reset();
  functions_.Clear();
  auto base = std::make_unique<CompiledProgram>();
  auto raw = std::make_unique<CompiledProgram>();
  if (!RegisterUserFunctions(environment_, functions_, nullptr, messages)) return false;
  if (!base->Compile(environment_.baseProgram, messages)) return false;
  if (!raw->Compile(environment_.rawFitnessFormula, messages)) return false;
  base_ = std::move(base);
  raw_ = std::move(raw);
  return true;
}

// The pointers lead into this object, and the next Prepare replaces the compiled programs they
// name.
PreparedRun RawFitnessTotal::Programs() {
  PreparedRun programs;
  programs.environment = &environment_;
  programs.baseProgramCode = base_.get();
  programs.rawFitnessCode = raw_.get();
  programs.functionTable = &functions_;
  return programs;
}

std::optional<double> RawFitnessTotal::Evaluate(Individual& individual, EvaluationWatch* watch) {
  if (!base_ || environment_.targetRows.empty()) return 0.0;
  AttributeStore& store = individual.attributes;
  // An argument count of 0 or less still gives Argument0; the first row's types serve every row.
  const int arguments = std::clamp(environment_.argumentCount, 1, kMaxArguments);
  const TargetRow& first = environment_.targetRows.front();
  for (int n = 0; n < arguments; ++n) store.Declare(first.argTypes[static_cast<size_t>(n)], kArgumentNames[n], 0);
  store.Declare(DataType::Number, "Target", 0);

  ProgramRunner base(*base_);
  ProgramRunner raw(*raw_);
  base.SetRpbTree(individual.tree.get());
  base.SetWatch(watch);
  raw.SetWatch(watch);
  double total = 0;
  bool stopped = false;
  for (const TargetRow& row : environment_.targetRows) {
    for (int n = 0; n < arguments; ++n) store.Set(kArgumentNames[n], row.args[static_cast<size_t>(n)]);
    base.RunProgram(store, functions_, environment_.maxEvaluations);
    if (base.Interrupted()) {
      stopped = true;
      break;
    }
    // Target is set after the base run, so the formula sees this row's target.
    store.Set("Target", row.target);
    const std::string value = raw.RunProgram(store, functions_, 0);
    if (raw.Interrupted()) {
      stopped = true;
      break;
    }
    // Two rows whose formula yields "2.5" give a total of 5.0.
    total += AtofValue(value);
  }

  // The declared names come off the individual's store, even after an interruption.
  for (int n = 0; n < arguments; ++n) store.Remove(kArgumentNames[n]);
  store.Remove("Target");
  // nullopt tells a stopped evaluation apart from a total of zero.
  if (stopped) return std::nullopt;
  return total;
}

}  // namespace kelvor::ui
