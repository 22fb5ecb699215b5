#include <cstdlib>

#include "distribute/rank_group.h"

namespace kelvor::distribute {

// Without one of these there is no mpirun: MPI_Init would then start a singleton, which
// takes about half a second, forks a helper daemon and aborts the program where that
// daemon cannot be started, all for a run of one process.
bool StartedByLauncher() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK"})
    if (std::getenv(name)) return true;
  return false;
}

}  // namespace kelvor::distribute
