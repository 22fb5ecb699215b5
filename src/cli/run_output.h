#pragma once
// What the command line reports of a run: the honor roll of a finished run, and the
// JSON Lines of `run --json`, which `batch` also writes, byte for byte, for each seed.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvor {
class CEnvironmentDoc;
class Simulation;
struct Environment;
struct GenerationStatistics;
enum class StopReason;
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

// The text of a double that reads back to the same bits; null for what JSON cannot hold.
std::string JsonNumber(double value);

// "termination", "max-generations", "interrupt", "error" (what "stoppedBy" says).
const char* StopReasonName(StopReason reason);

// The JSON line of one generation's statistics step, newline included.
std::string GenerationEvent(const GenerationStatistics& statistics);

// The JSON line that ends a run's output, newline included. skipDraws appears only
// when it is not 0.
std::string EndEvent(const Simulation& simulation, bool completed, const Environment& env, uint32_t seed,
                     uint64_t skipDraws, double seconds, const std::vector<HonorRollReport>& roll);

}  // namespace kelvor::cli
