#pragma once
// kelvor-cli links no MPI, so that a process that runs alone never loads its libraries.
// Under mpirun it hands over to its twin built with MPI, kelvor-cli-mpi, which lives at
// a fixed place beside it (KELVOR_MPI_BUILD, relative to kelvor-cli's own folder).

namespace kelvor::cli {

// Runs kelvor-cli-mpi in this process with the same arguments. Returns only when that
// fails, with the exit code after saying why.
int HandOverToMpiBuild(char** argv);

}  // namespace kelvor::cli
