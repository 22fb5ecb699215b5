#pragma once
// The rank group over MPI, shared by its two halves: the group with the other ranks'
// side of the tests (mpi_rank_group.cpp) and rank 0's side (mpi_slot_testing.cpp).
// Only the MPI build of kelvor-cli includes it.
// MPI's C interface only: the C++ bindings are deprecated (and need a library of their own).
#define OMPI_SKIP_MPICXX 1
#define MPICH_SKIP_MPICXX 1
#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "distribute/rank_group.h"
#include "distribute/rank_tags.h"
#include "engine/slot_testing.h"

namespace kelvor::distribute {

// Waiting for a message without taking a core from the ranks that work: a short spin
// (a result often follows within microseconds), then sleeps that grow up to a limit.
class Backoff {
 public:
  explicit Backoff(int maxSleepMicroseconds) : maxSleep_(maxSleepMicroseconds) {}
  // True after a sleep.
  bool Pause() {
    if (spins_ < kSpins) {
      ++spins_;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(sleep_));
    sleep_ = std::min(sleep_ * 2, maxSleep_);
    return true;
  }
  void Reset() {
    spins_ = 0;
    sleep_ = kMinSleep;
  }

 private:
  static constexpr int kSpins = 200;
  static constexpr int kMinSleep = 10;
  int maxSleep_;
  int spins_ = 0;
  int sleep_ = kMinSleep;
};

// Receives the message that probed announced into bytes. A message above the limit is
// not ours (no rank sends one): the whole run is ended, since it cannot be received
// without its size of memory.
void ReceiveAnnounced(const MPI_Status& probed, std::string& bytes);

// Rank 0's side of the tests of a run over the group's ranks (mpi_slot_testing.cpp).
class MpiRankGroup;
std::unique_ptr<SlotTesting> MakeMpiSlotTesting(Simulation& simulation, MpiRankGroup& group);

class MpiRankGroup final : public RankGroup {
 public:
  MpiRankGroup();
  ~MpiRankGroup() override;
  MpiRankGroup(const MpiRankGroup&) = delete;
  MpiRankGroup& operator=(const MpiRankGroup&) = delete;

  int Rank() const override { return rank_; }
  int Size() const override { return size_; }

  bool Agree(const RankReport& mine, std::string& error) override;

  std::unique_ptr<SlotTesting> MakeSlotTesting(Simulation& simulation) override {
    return MakeMpiSlotTesting(simulation, *this);
  }

  void ServeTests(Simulation& simulation) override;

  void Post(int rank, int tag, std::string bytes) override {
    if (bytes.size() > kMaxRankMessageBytes) {
      std::fprintf(stderr, "kelvor-cli: rank %d has a message too large to send\n", rank_);
      MPI_Abort(MPI_COMM_WORLD, 2);
    }
    Send(rank, tag, std::move(bytes));
  }
  bool Next(int& from, int& tag, std::string& bytes, bool wait, bool& released) override;
  void Release() override { ReleaseWorkers(); }

  // ---- Rank 0's sends -----------------------------------------------------------------
  void Send(int rank, int tag, std::string bytes) {
    auto& pending = sends_.emplace_back();
    pending.bytes = std::move(bytes);
    MPI_Isend(pending.bytes.data(), static_cast<int>(pending.bytes.size()), MPI_BYTE, rank, tag, MPI_COMM_WORLD,
              &pending.request);
    // Finished sends free their buffers now and then, not at every send.
    if (sends_.size() > 64) TestSends();
  }
  void TestSends() {
    for (auto it = sends_.begin(); it != sends_.end();) {
      int flag = 0;
      MPI_Test(&it->request, &flag, MPI_STATUS_IGNORE);
      it = flag ? sends_.erase(it) : std::next(it);
    }
  }
  void FinishSends() {
    for (auto& pending : sends_) MPI_Wait(&pending.request, MPI_STATUS_IGNORE);
    sends_.clear();
  }
  // Tells every worker that the run has ended (once).
  void ReleaseWorkers() {
    if (released_) return;
    released_ = true;
    for (int r = 1; r < size_; ++r) Send(r, kStopTag, {});
  }

 private:
  struct PendingSend {
    MPI_Request request = MPI_REQUEST_NULL;
    std::string bytes;
  };
  int rank_ = 0;
  int size_ = 1;
  bool agreed_ = false;
  bool running_ = false;
  bool released_ = false;
  std::list<PendingSend> sends_;  // a list: the buffers must stay where they are until sent
};

}  // namespace kelvor::distribute
