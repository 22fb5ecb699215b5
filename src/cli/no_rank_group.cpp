// kelvor-cli built without MPI: every run is one process.
#include "cli/rank_group.h"

namespace kelvor::cli {

std::unique_ptr<RankGroup> JoinRankGroup() { return nullptr; }

}  // namespace kelvor::cli
