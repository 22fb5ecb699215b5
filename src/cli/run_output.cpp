/*
 * Builds what the command line reports of a run. ReportHonorRoll turns the simulation's honor roll
 * into reports that carry each tree's shape, functional-list text and generated C source.
 * GenerationEvent and EndEvent assemble JSON Lines objects by hand, one per generation and one at
 * the end, and the end object embeds those reports. JsonNumber and StopReasonName supply the value
 * texts that both events share. The order of the appends fixes the order of the keys in each
 * object.
 */
#include "cli/run_output.h"

#include <charconv>
#include <cmath>

#include "cli/tree_json.h"
#include "document/environment_doc.h"
#include "engine/simulation.h"
#include "render/functional_list.h"
#include "render/render_sources.h"

namespace kelvor::cli {

std::vector<HonorRollReport> ReportHonorRoll(const CEnvironmentDoc& document, const Simulation& simulation) {
  std::vector<HonorRollReport> reports;
  // The rank is counted before an entry is skipped, so each report keeps its position in the honor
  // roll. If entry 2 has no tree, the reports carry ranks 1 and 3.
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

std::string JsonNumber(double value) {
  // NaN and the infinities have no JSON literal, so they are written as null.
  if (!std::isfinite(value)) return "null";
  char buffer[40];
  // With 17 significant digits every double reads back to the same bits, and general format picks
  // fixed or exponential notation; 0.1 gives 0.10000000000000001. A negative number with a
  // three-digit exponent needs about 24 characters, well within the 40.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  return std::string(buffer, written.ptr);
}

const char* StopReasonName(StopReason reason) {
  switch (reason) {
    case StopReason::Termination: return "termination";
    case StopReason::MaxGenerations: return "max-generations";
    case StopReason::Interrupt: return "interrupt";
    case StopReason::Error: return "error";
    // None falls through to the "none" return below, and so does any value outside the named
    // cases.
    case StopReason::None: break;
  }
  return "none";
}

std::string GenerationEvent(const GenerationStatistics& s) {
  std::string line = "{\"event\":\"generation\",\"generation\":" + std::to_string(s.generation);
  line += ",\"mode\":";
  // Any mode other than kShrinkageMode is reported as Breeding.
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
  return line;
}

std::string EndEvent(const Simulation& simulation, bool completed, const Environment& env, uint32_t seed,
                     uint64_t skipDraws, double seconds, const std::vector<HonorRollReport>& roll) {
  std::string line = "{\"event\":\"end\",\"completed\":";
  line += completed ? "true" : "false";
  // The status is free text, so it goes through JsonString. The stop reason below is a fixed name
  // and is quoted directly.
  line += ",\"status\":" + JsonString(simulation.finalStatus);
  line += ",\"stoppedBy\":\"" + std::string(StopReasonName(simulation.stoppedBy)) + "\"";
  line += ",\"seed\":" + std::to_string(seed);
  if (skipDraws > 0) line += ",\"skipDraws\":" + std::to_string(skipDraws);
  line += ",\"generations\":" + std::to_string(simulation.generations);
  line += ",\"mutationRatePercent\":" + JsonNumber(env.mutationRatePercent);
  line += ",\"evaluations\":" + std::to_string(simulation.evaluations);
  line += ",\"seconds\":" + JsonNumber(seconds);
  line += ",\"honorRoll\":[";
  // Commas go only between entries, so an empty roll gives "honorRoll":[].
  bool first = true;
  for (const HonorRollReport& entry : roll) {
    if (!first) line += ',';
    first = false;
    line += "{\"rank\":" + std::to_string(entry.rank) + ",\"id\":" + std::to_string(entry.identifier) +
            ",\"fitness\":" + JsonNumber(entry.fitness) + ",\"depth\":" + std::to_string(entry.depth) +
            ",\"size\":" + std::to_string(entry.size) + ",\"functionalList\":" + JsonString(entry.functionalList) +
            ",\"cSource\":" + JsonString(entry.cSource) + "}";
  }
  line += "]}\n";
  return line;
}

}  // namespace kelvor::cli
