// The individual viewer's "X": the per-case part of fitness testing for one Individual,
// on programs of its own. For every fitness case the base program runs with the
// Individual's branch in place of RPB() under the environment's evaluation limit, and
// the raw fitness formula's value is added up.
#pragma once

#include <memory>
#include <optional>

#include "core/messages.h"
#include "document/environment.h"
#include "engine/fitness_cases.h"
#include "engine/individual.h"
#include "engine/operator_context.h"
#include "language/function_table.h"
#include "language/program_runner.h"

namespace kelvor {

class RawFitnessTotal {
 public:
  // Compiles the base program, the user functions and the raw fitness formula of
  // environment (kept as a copy); false, with the failure shown, when one does not
  // compile.
  bool Prepare(const Environment& environment, MessageSink& messages);
  bool Prepared() const { return base_ != nullptr; }

  // The total over every fitness case for the individual's branch, in its own store
  // (declared and removed again as fitness testing does); nothing when the watch
  // stopped an evaluation. 0 without fitness cases.
  std::optional<double> Evaluate(Individual& individual, EvaluationWatch* watch = nullptr);

  // The compiled programs as a run's prepared state (without the standardized
  // formula), for a trace of a case; valid while this object is and Prepared().
  PreparedRun Programs();

 private:
  Environment environment_;
  FitnessCases cases_;
  std::unique_ptr<CompiledProgram> base_;
  std::unique_ptr<CompiledProgram> raw_;
  FunctionTable functions_;
};

}  // namespace kelvor
