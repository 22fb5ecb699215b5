#pragma once
// `run --portable-c-out DIR`: each honor-roll entry as portable C, named as --c-out
// names the C sources (rank-01.c, ...).

#include <string>

namespace kelvor {
class CEnvironmentDoc;
class Simulation;
}  // namespace kelvor

namespace kelvor::cli {

// Writes rank-NN.c for every honor-roll entry that holds a tree: its portable C, or a
// C comment saying which construct portable C cannot express. False after a failure,
// which is reported.
bool WritePortableCSources(const std::string& folder, const CEnvironmentDoc& document, const Simulation& simulation);

}  // namespace kelvor::cli
