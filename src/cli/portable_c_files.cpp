/*
 * Writes each tree-holding honor-roll entry of a simulation as portable C, in rank-NN.c files in
 * one folder.
 */
#include "cli/portable_c_files.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/cli_common.h"
#include "core/file_io.h"
#include "document/environment_doc.h"
#include "engine/simulation.h"
#include "render/render_sources.h"

namespace kelvor::cli {

bool WritePortableCSources(const std::string& folder, const CEnvironmentDoc& document, const Simulation& simulation) {
  bool ok = true;
  int rank = 0;
  for (const Individual& entry : simulation.HonorRoll()) {
    // Counted before the skip, so names keep roll positions: an empty second entry leaves no
    // rank-02.c, and the third is still rank-03.c.
    ++rank;
    if (!entry.tree) continue;
    char name[32];
    std::snprintf(name, sizeof name, "rank-%02d.c", rank);
    std::string error;
    if (!SaveFileReplacing((std::filesystem::path(folder) / name).string(), GeneratePortableC(entry, document).Shown(),
                           error)) {
      std::cerr << "kelvor-cli: " << ArgumentText(error) << "\n";
      // One failed file does not stop the others from being written.
      ok = false;
    }
  }
  return ok;
}

}  // namespace kelvor::cli
