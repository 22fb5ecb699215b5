// kelvor-cli built without MPI: every run is one process.
#include "distribute/rank_group.h"

namespace kelvor::distribute {

std::unique_ptr<RankGroup> JoinRankGroup() { return nullptr; }

}  // namespace kelvor::distribute
