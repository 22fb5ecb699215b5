#pragma once
// The honor roll of a finished run as the command line reports it.

#include <string>
#include <vector>

namespace kelvor {
class CEnvironmentDoc;
class Simulation;
}  // namespace kelvor

namespace kelvor::cli {

struct HonorRollReport {
  int rank = 0;  // 1-based
  int identifier = 0;
  double fitness = 0;
  int depth = 0;
  int size = 0;
  std::string functionalList;
  std::string cSource;
};

// Every honor-roll entry that holds a tree, best first, rendered against the
// document's prepared state.
std::vector<HonorRollReport> ReportHonorRoll(const CEnvironmentDoc& document, const Simulation& simulation);

}  // namespace kelvor::cli
