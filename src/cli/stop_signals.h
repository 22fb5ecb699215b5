#pragma once
// The one handling of stop signals, for run and batch alike.
//
// In one process, Ctrl+C (SIGINT), SIGTERM and SIGHUP stop the work: the first says
// "stopping…" on standard error and asks the work to stop at its next stop test, so that
// no save is cut short and the report still comes; a second leaves at once. The exit
// code is then the shell's for the first signal: 130, 143 or 129.
//
// Under mpirun, on rank 0, SIGUSR1 (which mpirun passes on to its ranks) counts as
// Ctrl+C, and SIGTERM and SIGHUP are left to mpirun, which ends every rank with them;
// a caller that has something to say first (a batch, which runs are not finished) has
// SIGTERM counted apart instead (Terminations). The
// other ranks print nothing and take no Ctrl+C of their own (rank 0 says when the work
// ends): SIGINT is ignored there and SIGUSR1 is only counted.
//
// The handlers there were before come back when the object goes (or at Restore).

#include <atomic>
#include <utility>
#include <vector>

namespace kelvor::cli {

class StopSignals {
 public:
  enum class Set { OneProcess, UnderMpirun, OtherRank };
  explicit StopSignals(Set set, bool countTerminations = false);
  ~StopSignals() { Restore(); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  void Restore();
  // Stop signals received since the handlers were installed (lock-free: the handler
  // counts here, every thread may read it).
  static std::atomic<int>& Count();
  // SIGTERM received under mpirun since the handlers were installed.
  static int Terminations();
  // 128 + the first stop signal (130 for Ctrl+C and SIGUSR1); kExitInterrupted before any.
  static int ExitCode();

 private:
  bool restored_ = false;
  std::vector<std::pair<int, void (*)(int)>> previous_;
};

}  // namespace kelvor::cli
