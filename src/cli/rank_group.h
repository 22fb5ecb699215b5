#pragma once
// The processes (ranks) mpirun started for one run: rank 0 runs the simulation and is
// the only one that prints; the others test fitness for it. kelvor-cli built without
// MPI, or started without mpirun, has no group and runs as one process.

#include <cstdint>
#include <memory>
#include <string>

#include "cli/rank_messages.h"

namespace kelvor {
class Simulation;
class SlotTesting;
}  // namespace kelvor

namespace kelvor::cli {

class RankGroup {
 public:
  virtual ~RankGroup() = default;
  virtual int Rank() const = 0;
  virtual int Size() const = 0;
  // Every rank calls this once, before a run, with what it prepared. True when every
  // rank prepared the same and the run goes on. On rank 0 a false comes with the reason
  // in error (empty when rank 0 itself had not prepared: it has said why).
  virtual bool Agree(const RankReport& mine, std::string& error) = 0;
  // Rank 0: slot testing that spreads the tests of the run over every rank.
  virtual std::unique_ptr<SlotTesting> MakeSlotTesting(Simulation& simulation) = 0;
  // The other ranks: tests what rank 0 sends, with simulation (made of the same
  // prepared environment, never run), until rank 0 says the run has ended.
  virtual void ServeTests(Simulation& simulation) = 0;
};

// The group of this process when mpirun started it (MPI is then initialised, and
// finalised when the group goes); null otherwise.
std::unique_ptr<RankGroup> JoinRankGroup();

}  // namespace kelvor::cli
