/*
 * Works out one Individual's raw fitness total on programs compiled from a private copy of an
 * environment. Prepare copies the environment, rebuilds the cases and the function table, and
 * compiles the base program and the raw fitness formula. Evaluate declares the ArgumentN and
 * target attributes in the Individual's store, runs both programs for each case and sums the
 * results. It removes those attributes again afterwards. Programs lends out pointers into this
 * object.
 */
#include "engine/raw_fitness_total.h"

#include <algorithm>
#include <string>

#include "core/node_codes.h"
#include "core/values.h"
#include "document/environment_doc.h"

namespace kelvor {

bool RawFitnessTotal::Prepare(const Environment& environment, MessageSink& messages) {
  environment_ = environment;
  cases_ = FitnessCases(environment_);
  // Cleared first so that Prepared() reports false if any later step fails.
  base_.reset();
  functions_.Clear();
  auto base = std::make_unique<CompiledProgram>();
  auto raw = std::make_unique<CompiledProgram>();
  if (!RegisterUserFunctions(environment_, functions_, nullptr, messages)) return false;
  if (!base->Compile(environment_.baseProgram, messages)) return false;
  if (!raw->Compile(environment_.rawFitnessFormula, messages)) return false;
  // Stored only once both programs have compiled.
  base_ = std::move(base);
  raw_ = std::move(raw);
  return true;
}

PreparedRun RawFitnessTotal::Programs() {
  PreparedRun programs;
  programs.environment = &environment_;
  programs.baseProgramCode = base_.get();
  programs.rawFitnessCode = raw_.get();
  programs.functionTable = &functions_;
  return programs;
}

std::optional<double> RawFitnessTotal::Evaluate(Individual& individual, EvaluationWatch* watch) {
  // Without prepared programs or without cases the store is left untouched.
  if (!base_ || cases_.Count() == 0) return 0.0;
  AttributeStore& store = individual.attributes;
  const int arguments = cases_.ArgumentCount();
  for (int n = 0; n < arguments; ++n) store.Declare(cases_.ArgumentType(n), kArgumentNames[static_cast<size_t>(n)], 0);
  store.Declare(DataType::Number, kTargetName, 0);

  ProgramRunner base(*base_);
  ProgramRunner raw(*raw_);
  base.SetRpbTree(individual.tree.get());
  base.SetWatch(watch);
  raw.SetWatch(watch);
  double total = 0;
  bool stopped = false;
  for (size_t c = 0; c < cases_.Count(); ++c) {
    for (int n = 0; n < arguments; ++n) store.Set(kArgumentNames[static_cast<size_t>(n)], cases_.ArgumentText(c, n));
    base.RunProgram(store, functions_, environment_.maxEvaluations);
    if (base.Interrupted()) {
      stopped = true;
      break;
    }
    store.Set(kTargetName, cases_.TargetText(c));
    const std::string value = raw.RunProgram(store, functions_, 0);
    if (raw.Interrupted()) {
      stopped = true;
      break;
    }
    // The formula's text result is converted to a number before it is added.
    total += AtofValue(value);
  }

  // Runs on a stop too, so the declared attributes never stay in the store.
  for (int n = 0; n < arguments; ++n) store.Remove(kArgumentNames[static_cast<size_t>(n)]);
  store.Remove(kTargetName);
  // A stop discards the partial total.
  if (stopped) return std::nullopt;
  return total;
}

}  // namespace kelvor
