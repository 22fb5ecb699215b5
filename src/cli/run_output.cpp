#include "cli/run_output.h"

#include "document/environment_doc.h"
#include "engine/simulation.h"
#include "render/functional_list.h"
#include "render/render_sources.h"

namespace kelvor::cli {

std::vector<HonorRollReport> ReportHonorRoll(const CEnvironmentDoc& document, const Simulation& simulation) {
  std::vector<HonorRollReport> reports;
  int rank = 0;
  for (const Individual& entry : simulation.honorRoll) {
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

}  // namespace kelvor::cli
