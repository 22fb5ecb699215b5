#pragma once
// What a run reports when it is written down: the honor roll of a finished run, and the
// JSON Lines of `run --json`, which `batch` also writes, byte for byte, for each seed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {
class CEnvironmentDoc;
class Simulation;
struct Environment;
struct GenerationStatistics;
enum class StopReason;
}  // namespace kelvor

namespace kelvor::experiment {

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

// "termination", "max-generations", "interrupt", "error" (what "stoppedBy" says).
const char* StopReasonName(StopReason reason);
// The reason of such a name ("none" for StopReason::None); nothing for any other text.
std::optional<StopReason> StopReasonFromName(std::string_view name);

// The JSON line of one generation's statistics step, newline included.
std::string GenerationEvent(const GenerationStatistics& statistics);

// The JSON line that ends a run's output, newline included. skipDraws appears only
// when it is not 0.
std::string EndEvent(const Simulation& simulation, bool completed, const Environment& env, uint32_t seed,
                     uint64_t skipDraws, double seconds, const std::vector<HonorRollReport>& roll);

}  // namespace kelvor::experiment
