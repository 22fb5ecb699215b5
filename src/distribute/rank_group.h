#pragma once
// The processes (ranks) mpirun started for one run: rank 0 runs the simulation and is
// the only one that prints; the others test fitness for it. kelvor-cli started without
// mpirun has no group and runs as one process; under mpirun it hands over to its twin
// built with MPI (kelvor-cli-mpi), which joins the group.

#include <cstdint>
#include <memory>
#include <string>

#include "distribute/rank_messages.h"

namespace kelvor {
class Simulation;
class SlotTesting;
}  // namespace kelvor

namespace kelvor::distribute {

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

  // Plain messages for commands other than run (a batch hands out whole runs), with tags
  // from kCommandTags up (rank_tags.h). Post sends without waiting for the receiver.
  virtual void Post(int rank, int tag, std::string bytes) = 0;
  // The next message for this rank: true with it, false when none has come (wait: waits
  // for one without holding a core) or, on the other ranks, once rank 0 has released
  // them (released is then set).
  virtual bool Next(int& from, int& tag, std::string& bytes, bool wait, bool& released) = 0;
  // Rank 0: tells every other rank that the work has ended; the group does it when it
  // goes, if not before.
  virtual void Release() = 0;
};

// Whether mpirun (or another launcher of MPI programs) started this process: Open MPI's
// sets OMPI_COMM_WORLD_SIZE, PMIx-based launchers PMIX_RANK, others PMI_RANK.
bool StartedByLauncher();

// The group of this process when mpirun started it (MPI is then initialised, and
// finalised when the group goes); null otherwise.
std::unique_ptr<RankGroup> JoinRankGroup();

}  // namespace kelvor::distribute
