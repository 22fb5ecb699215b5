/*
 * Builds what a run reports: honor-roll entries rendered as a functional list and as C source, the
 * names of stop reasons read both ways, and the JSON lines for a generation and for a run's end.
 * Those lines are made through JsonObject, with their fields in a fixed order.
 */
#include "experiment/run_events.h"

#include "experiment/json_line.h"
#include "document/environment_doc.h"
#include "engine/simulation.h"
#include "render/functional_list.h"
#include "render/render_sources.h"

namespace kelvor::experiment {

std::vector<HonorRollReport> ReportHonorRoll(const CEnvironmentDoc& document, const Simulation& simulation) {
  std::vector<HonorRollReport> reports;
  // rank counts every entry, even those skipped for lacking a tree, so a roll whose second entry
  // has no tree reports ranks 1 and 3.
  int rank = 0;
  for (const Individual& entry : simulation.HonorRoll()) {
    ++rank;
    if (!entry.tree) continue;
    HonorRollReport report;
    report.rank = rank;
    report.identifier = entry.identifier;
    report.fitness = entry.fitness;
    report.depth = entry.tree->Depth();
    report.size = entry.tree->Size();
    report.functionalList = NodeToFunctionalList(entry.tree.get());
    report.cSource = GenerateCSource(entry, document);
    reports.push_back(std::move(report));
  }
  return reports;
}

const char* StopReasonName(StopReason reason) {
  switch (reason) {
    case StopReason::Termination: return "termination";
    case StopReason::MaxGenerations: return "max-generations";
    case StopReason::Interrupt: return "interrupt";
    case StopReason::Error: return "error";
    // None leaves the switch and gets the same "none" as a value outside the listed reasons.
    case StopReason::None: break;
  }
  return "none";
}

std::optional<StopReason> StopReasonFromName(std::string_view name) {
  // Each name is matched by rendering every reason through StopReasonName, so the two functions
  // stay in step; None is in the list so that "none" reads back.
  for (StopReason reason : {StopReason::Termination, StopReason::MaxGenerations, StopReason::Interrupt,
                            StopReason::Error, StopReason::None})
    if (name == StopReasonName(reason)) return reason;
  return std::nullopt;
}

std::string GenerationEvent(const GenerationStatistics& s) {
  return JsonObject()
      .Text("event", "generation")
      .Whole("generation", s.generation)
      .Text("mode", s.mode == kShrinkageMode ? "Shrinkage" : "Breeding")
      .Number("totalFitness", s.totalFitness)
      .Number("averageFitness", s.averageFitness)
      .Number("bestOfGeneration", s.bestOfGeneration)
      .Number("bestEver", s.bestEver)
      .Number("averageDepth", s.averageDepth)
      .Whole("minDepth", s.minDepth)
      .Whole("maxDepth", s.maxDepth)
      .Number("averageSize", s.averageSize)
      .Whole("minSize", s.minSize)
      .Whole("maxSize", s.maxSize)
      .Whole("unproductive", s.unproductive)
      .Whole("shrinkageCount", s.shrinkageCount)
      .Line();
}

std::string EndEvent(const Simulation& simulation, bool completed, const Environment& env, uint32_t seed,
                     uint64_t skipDraws, double seconds, const std::vector<HonorRollReport>& roll) {
  JsonObject end;
  end.Text("event", "end")
      .Bool("completed", completed)
      .Text("status", simulation.finalStatus)
      .Text("stoppedBy", StopReasonName(simulation.stoppedBy))
      .Whole("seed", seed);
  if (skipDraws > 0) end.Whole("skipDraws", skipDraws);
  end.Whole("generations", simulation.generations)
      .Number("mutationRatePercent", env.mutationRatePercent)
      .Whole("evaluations", simulation.evaluations)
      .Number("seconds", seconds);
  // The roll is built as array text by hand: a size above 1 means an element already follows the
  // '['. Each element is a closed object with no newline, and the array goes in through Json, so
  // it is not quoted again.
  std::string entries = "[";
  for (const HonorRollReport& entry : roll) {
    if (entries.size() > 1) entries += ',';
    entries += JsonObject()
                   .Whole("rank", entry.rank)
                   .Whole("id", entry.identifier)
                   .Number("fitness", entry.fitness)
                   .Whole("depth", entry.depth)
                   .Whole("size", entry.size)
                   .Text("functionalList", entry.functionalList)
                   .Text("cSource", entry.cSource)
                   .Close();
  }
  entries += ']';
  // Line adds the closing brace and the newline, so honorRoll is always the last field of the end
  // line.
  return end.Json("honorRoll", entries).Line();
}

}  // namespace kelvor::experiment
