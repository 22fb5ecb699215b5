#pragma once
// A run saved at the start of a generation, so that it can go on later exactly as it
// would have gone on: the environment as the run uses it, the run's state (population
// and honor roll with their trees and stores, counters, the random generator), what the
// run reports about itself, and the statistics of the generations reported so far.
//
// The file: the magic text "KELVOR CHECKPOINT\n", a 32-bit format version, the 64-bit
// length of the payload, the payload, and the payload's 64-bit FNV-1a checksum; all
// numbers little-endian. Every count and length in the payload is checked against what
// is left before anything is allocated for it, and trees are read without recursion,
// so a damaged or hostile file gives an error, never a crash or a huge allocation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/environment.h"
#include "engine/simulation.h"

namespace kelvor {

inline constexpr std::string_view kCheckpointMagic = "KELVOR CHECKPOINT\n";
inline constexpr uint32_t kCheckpointVersion = 2;
// Checkpoints hold every tree of a population: far larger than environment files, so
// they are read with a cap of their own.
inline constexpr size_t kMaxCheckpointFileBytes = size_t{2} << 30;

struct Checkpoint {
  Environment environment;  // as the run uses it
  RunState state;
  uint32_t seed = 0;        // the seed the run reports
  uint64_t skipDraws = 0;   // draws skipped after seeding, as the run reports them
  std::vector<GenerationStatistics> history;  // every generation reported so far
};

std::string WriteCheckpoint(const Checkpoint& checkpoint);
// The file around a payload: magic, version, length, the payload, its checksum. For the
// writer, and for tests and fuzzing that reach the payload's reader past the checksum.
std::string SealCheckpointPayload(std::string_view payload);

// One Individual (fitness, identifier, tree, attribute store with its values) in the
// checkpoint's form, for whatever carries Individuals elsewhere (other processes). The
// reader checks as the checkpoint reader does; false with a reason on failure.
std::string EncodeIndividual(const Individual& individual);
bool DecodeIndividual(std::string_view bytes, Individual& out, std::string& error);
// Reads a checkpoint into out; on failure returns false with a one-line reason and
// leaves out as it was.
bool ReadCheckpoint(std::string_view bytes, Checkpoint& out, std::string& error);

}  // namespace kelvor
