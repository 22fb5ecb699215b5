// kelvor-cli trace ENV (--program FILE | --run-seed S --honor-roll K) --case N [--json]:
// every step of the base program on fitness case N with the program in place of RPB(),
// as lines or as JSON Lines, then the case's raw fitness term.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/program_input.h"
#include "experiment/run_events.h"
#include "experiment/tree_json.h"
#include "core/values.h"
#include "engine/case_trace.h"
#include "engine/fitness.h"

namespace kelvor::cli {

using namespace kelvor::experiment;

namespace {

// The options are kept as raw text so that RunTrace can parse and range-check each one itself; an
// empty string means the option was not given.
struct TraceOptions {
  std::string path;
  std::string programPath;
  std::string seedText;
  std::string rankText;
  std::string caseText;
  std::string maxStepsText;
  bool json = false;
};

// The cap on recorded steps when --max-steps is not given; that option accepts 1 to 100000000.
constexpr size_t kDefaultMaxSteps = 200000;

std::string Quoted(const std::string& text) { return "\"" + TerminalText(text) + "\""; }

// The evaluation count, then the step indented by its depth.
std::string StepLine(const TraceStep& step, int32_t limit) {
  // Only node and refused steps carry an evaluation count; the other kinds leave the count column
  // blank.
  const bool evaluation = step.kind == TraceStep::Kind::kNode || step.kind == TraceStep::Kind::kRefused;
  const std::string count = evaluation ? std::to_string(step.count) : std::string();
  // Right-aligns the count in 8 columns: "123" gets 5 spaces in front. A longer count gets no
  // padding and pushes the rest of the line right.
  std::string line(count.size() < 8 ? 8 - count.size() : 0, ' ');
  // Depth 1 gets no indent and each deeper level adds 2 spaces, so depth 3 gets 4. The max keeps
  // depth 0 from giving a negative width.
  line += count + "  " + std::string(static_cast<size_t>(std::max(0, step.depth - 1)) * 2, ' ');
  return line + TerminalText(TraceStepText(step, limit)) + "\n";
}

const char* KindName(TraceStep::Kind kind) {
  switch (kind) {
    case TraceStep::Kind::kNode: return "node";
    case TraceStep::Kind::kRefused: return "refused";
    case TraceStep::Kind::kAssign: return "assign";
    case TraceStep::Kind::kDeclare: return "declare";
    case TraceStep::Kind::kIteration: return "iteration";
    case TraceStep::Kind::kCall: return "call";
    case TraceStep::Kind::kSkipped: return "skipped";
    case TraceStep::Kind::kReturn: return "return";
    case TraceStep::Kind::kPush: return "push";
    case TraceStep::Kind::kPop: return "pop";
  }
  // This is reached only for a kind value outside the named ones.
  return "node";
}

std::string StepJson(const TraceStep& step, size_t number) {
  // number is the 1-based step index that the caller counts.
  std::string out = "{\"step\":" + std::to_string(number) + ",\"kind\":\"" + KindName(step.kind) + "\"";
  out += ",\"count\":" + std::to_string(step.count) + ",\"depth\":" + std::to_string(step.depth);
  // Free text such as node text, names and values is escaped through JsonString. Names from the
  // fixed tables (kind, code, cut, type) are quoted without escaping.
  auto field = [&out](const char* name, const std::string& text) { out += ",\"" + std::string(name) + "\":" + JsonString(text); };
  if (step.node) {
    field("node", step.node->GetText());
    out += ",\"code\":\"" + std::string(NodeCodeName(step.node->GetCode())) + "\"";
  }
  switch (step.kind) {
    case TraceStep::Kind::kNode:
      field("value", step.value);
      break;
    case TraceStep::Kind::kRefused:
      field("value", step.value);
      out += ",\"cut\":\"" + std::string(CutName(step.cut)) + "\"";
      break;
    case TraceStep::Kind::kAssign:
      field("name", step.name);
      out += std::string(",\"declared\":") + (step.declared ? "true" : "false");
      field("before", step.before);
      field("after", step.after);
      break;
    case TraceStep::Kind::kDeclare:
      field("name", step.name);
      out += ",\"type\":\"" + std::string(DataTypeName(step.type)) + "\",\"level\":" + std::to_string(step.level);
      break;
    case TraceStep::Kind::kIteration:
      out += ",\"iteration\":" + std::to_string(step.iteration);
      break;
    case TraceStep::Kind::kCall:
      field("function", step.name);
      out += ",\"level\":" + std::to_string(step.level) + ",\"parameters\":[";
      for (size_t i = 0; i < step.parameters.size(); ++i)
        out += std::string(i > 0 ? "," : "") + "{\"name\":" + JsonString(step.parameters[i].first) +
               ",\"value\":" + JsonString(step.parameters[i].second) + "}";
      out += "]";
      break;
    case TraceStep::Kind::kSkipped:
      field("function", step.name);
      out += std::string(",\"reason\":\"") +
             (step.skipped == EvaluationObserver::CallSkipped::kTooDeep ? "depth" : "unknown") + "\"";
      break;
    case TraceStep::Kind::kReturn:
      field("function", step.name);
      out += ",\"level\":" + std::to_string(step.level);
      field("value", step.value);
      break;
    case TraceStep::Kind::kPush:
    case TraceStep::Kind::kPop:
      field("stack", step.name);
      field("value", step.value);
      field("before", step.before);
      field("after", step.after);
      break;
  }
  return out + "}\n";
}

int RunTrace(const TraceOptions& options) {
  const bool fromFile = !options.programPath.empty();
  const bool fromRun = !options.seedText.empty() || !options.rankText.empty();
  // fromFile == fromRun rejects both sources given together or neither given. A run source also
  // needs both the seed and the rank.
  if (fromFile == fromRun || (fromRun && (options.seedText.empty() || options.rankText.empty()))) {
    std::cerr << "kelvor-cli: trace takes --program FILE, or --run-seed S with --honor-roll K\n";
    return kExitUsage;
  }
  if (options.caseText.empty()) {
    std::cerr << "kelvor-cli: trace needs --case N (the fitness case, from 1)\n";
    return kExitUsage;
  }
  size_t maxSteps = kDefaultMaxSteps;
  if (!ReadOptionalNumber("--max-steps", options.maxStepsText, 1, 100000000, "a whole number of steps from 1",
                          maxSteps))
    return kExitUsage;
  ProgramInput input;
  // The environment is prepared before the case number is read, because the upper bound for the
  // case is its number of target rows.
  if (const auto failed = PrepareEnvironment(options.path, input.document)) return *failed;
  const Environment& env = input.document.environment;
  const auto caseNumber = ReadNumberOption("--case", options.caseText, 1, UINT32_MAX, "a fitness case from 1");
  if (!caseNumber) return kExitUsage;
  // Case numbers start at 1, so an environment with 5 rows accepts 1 to 5.
  if (*caseNumber > env.targetRows.size()) {
    std::cerr << "kelvor-cli: the environment has " << env.targetRows.size() << " fitness cases, not " << *caseNumber
              << "\n";
    return kExitUsage;
  }
  if (fromFile) {
    if (const auto failed = CompileProgramFile(options.programPath, input)) return *failed;
  } else {
    const auto seed = ReadNumberOption("--run-seed", options.seedText, 0, UINT64_MAX, kSeedRule);
    const auto rank = ReadNumberOption("--honor-roll", options.rankText, 1, INT32_MAX, "an honor-roll rank from 1");
    if (!seed || !rank) return kExitUsage;
    if (const auto failed = TakeHonorRollEntry(static_cast<uint32_t>(*seed), static_cast<int>(*rank), input))
      return *failed;
  }

  // A store as a new Individual has it.
  AttributeStore store;
  // Each attribute the environment declares is added with initial value 0, in declaration order,
  // whichever way the program was supplied.
  for (const AttributeDecl& attribute : env.attributes)
    store.Declare(DataTypeFromName(attribute.type), attribute.name, 0);
  // The checks above ensure 1 ≤ case ≤ row count, so this 0-based index is always within
  // targetRows.
  const size_t caseIndex = static_cast<size_t>(*caseNumber - 1);
  const Trace trace =
      TraceFitnessCase(PreparedRunOf(input.document), input.Tree(), store, caseIndex, maxSteps, false);

  std::string out;
  const TargetRow& row = env.targetRows[caseIndex];
  if (!options.json) {
    out += "Case " + std::to_string(*caseNumber) + " of " + std::to_string(env.targetRows.size()) + ":";
    // The argument count is clamped to 1 through kMaxArguments, so the index into kArgumentNames
    // and row.args stays within those bounds.
    for (int n = 0; n < std::clamp(env.argumentCount, 1, kMaxArguments); ++n)
      out += std::string(n > 0 ? "," : "") + " &" + kArgumentNames[n] + " = " +
             Quoted(row.args[static_cast<size_t>(n)]);
    out += ", &Target = " + Quoted(row.target) + "\n";
    out += "    eval  step\n";
  }
  size_t number = 0;
  for (const TraceStep& step : trace.steps) {
    // JSON steps are numbered from 1. Text lines pass the environment's evaluation limit on to
    // TraceStepText.
    out += options.json ? StepJson(step, ++number) : StepLine(step, env.maxEvaluations);
    // Written in pieces, so that a long trace needs no second copy in memory.
    if (out.size() > (1u << 16)) {
      if (!WriteStandardOutput(out)) return kExitRefused;
      out.clear();
    }
  }
  const FitnessCaseOutcome& outcome = trace.outcome;
  if (options.json) {
    out += "{\"case\":" + std::to_string(*caseNumber) + ",\"evaluations\":" + std::to_string(outcome.evaluations) +
           ",\"steps\":" + std::to_string(trace.steps.size()) + ",\"complete\":" + (trace.full ? "false" : "true") +
           ",\"raw\":" + JsonNumber(outcome.raw) + "}\n";
  } else {
    // When the cap is hit there are two outcomes: if the evaluation was interrupted, it ended with
    // the trace; otherwise it ran on to its end without being recorded.
    if (trace.full && outcome.interrupted)
      out += "The trace stops after " + std::to_string(maxSteps) +
             " steps (--max-steps), and so does the evaluation, which has no evaluation limit to end it\n";
    else if (trace.full)
      out += "The trace stops after " + std::to_string(maxSteps) +
             " steps (--max-steps); the evaluation went on to its end unrecorded\n";
    out += "Evaluations: " + std::to_string(outcome.evaluations) + "\n";
    out += "Raw fitness term: " + FormatNumber(outcome.raw) + "\n";
  }
  WriteStandardOutput(out);
  return kExitOk;
}

}  // namespace

void RegisterTraceCommand(CLI::App& app, Action& action) {
  // The options live in a shared_ptr so that the fields bound to the parser and the deferred
  // action refer to the same object after this function returns.
  auto options = std::make_shared<TraceOptions>();
  auto* command = app.add_subcommand(
      "trace", "Print every step of the base program on one fitness case, with a program in place of RPB()");
  command->add_option("file", options->path, "the environment (.kvx, or its JSON twin)")->required();
  command->add_option("--program", options->programPath,
                      "an environment-language text that takes the place of RPB(); - reads standard input");
  command->add_option("--run-seed", options->seedText,
                      "take the program from the run `kelvor-cli run ENV --seed S` makes (with --honor-roll)");
  command->add_option("--honor-roll", options->rankText, "the rank of that run's honor-roll entry, from 1");
  command->add_option("--case", options->caseText, "the fitness case, from 1 (a row of the targets)");
  command->add_option("--max-steps", options->maxStepsText,
                      "record at most this many steps (200000); the evaluation still goes on to its end");
  command->add_flag("--json", options->json, "one JSON object per step, and a last one with the raw fitness term");
  // The callback runs when the subcommand is parsed and only stores the action. RunTrace runs
  // later, after parsing has filled in every option.
  command->callback([&action, options] { action = [options] { return RunTrace(*options); }; });
}

}  // namespace kelvor::cli
