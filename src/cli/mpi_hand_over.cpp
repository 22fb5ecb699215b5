#include "cli/mpi_hand_over.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "cli/cli_common.h"

namespace kelvor::cli {

int HandOverToMpiBuild(char** argv) {
  // The place is taken from this executable's own file, never from the environment,
  // the working folder or argv[0], which whoever starts the process chooses.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    std::cerr << "kelvor-cli: started by mpirun, but cannot find its own file to start kelvor-cli-mpi: "
              << error.message() << "\n";
    return kExitRefused;
  }
  const std::filesystem::path twin = (self.parent_path() / KELVOR_MPI_BUILD).lexically_normal();
  // argv[0] stays as it was, so that messages name the program as the user called it.
  execv(twin.c_str(), argv);
  std::cerr << "kelvor-cli: started by mpirun, but cannot start " << twin.string() << ": " << std::strerror(errno)
            << "\n";
  return kExitRefused;
}

}  // namespace kelvor::cli
