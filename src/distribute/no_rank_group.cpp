// kelvor-cli, which has no MPI: every run it makes is one process (under mpirun it
// hands over to kelvor-cli-mpi before it gets here).
#include "distribute/rank_group.h"

namespace kelvor::distribute {

std::unique_ptr<RankGroup> JoinRankGroup() { return nullptr; }

}  // namespace kelvor::distribute
