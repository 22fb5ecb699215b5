// The rank group over MPI: joining the ranks mpirun started, their agreement before a
// run, plain messages, and the side of the ranks other than 0, which test what rank 0
// sends them (rank 0's side: mpi_slot_testing.cpp).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "distribute/mpi_rank_group.h"
#include "engine/checkpoint.h"
#include "engine/fitness.h"

namespace kelvor::distribute {

// Receives the message that probed announced into bytes. A message above the limit is
// not ours (no rank sends one): the whole run is ended, since it cannot be received
// without its size of memory.
void ReceiveAnnounced(const MPI_Status& probed, std::string& bytes) {
  int count = 0;
  MPI_Get_count(&probed, MPI_BYTE, &count);
  if (count < 0 || static_cast<size_t>(count) > kMaxRankMessageBytes) {
    std::fprintf(stderr, "kelvor-cli: rank %d sent a message of %d bytes; no rank sends one that large\n",
                 probed.MPI_SOURCE, count);
    MPI_Abort(MPI_COMM_WORLD, 2);
  }
  bytes.resize(static_cast<size_t>(count));
  MPI_Recv(bytes.data(), count, MPI_BYTE, probed.MPI_SOURCE, probed.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
}

// ---- The group ----------------------------------------------------------------------

MpiRankGroup::MpiRankGroup() {
  MPI_Init(nullptr, nullptr);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
}

MpiRankGroup::~MpiRankGroup() {
  // Whatever ended this rank's part early, the other ranks must not wait for it.
  if (!agreed_) {
    std::string ignored;
    Agree(RankReport{}, ignored);
  }
  if (rank_ == 0 && running_) ReleaseWorkers();
  FinishSends();
  MPI_Finalize();
}

bool MpiRankGroup::Agree(const RankReport& mine, std::string& error) {
  agreed_ = true;
  const std::string record = EncodeReport(mine);
  std::string all;
  if (rank_ == 0) all.resize(kRankReportBytes * static_cast<size_t>(size_));
  MPI_Gather(record.data(), static_cast<int>(kRankReportBytes), MPI_BYTE, rank_ == 0 ? all.data() : nullptr,
             static_cast<int>(kRankReportBytes), MPI_BYTE, 0, MPI_COMM_WORLD);
  int go = 0;
  if (rank_ == 0) {
    error.clear();
    for (int r = 1; r < size_ && mine.prepared && error.empty(); ++r) {
      RankReport theirs;
      const std::string_view bytes =
          std::string_view(all).substr(static_cast<size_t>(r) * kRankReportBytes, kRankReportBytes);
      if (!DecodeReport(bytes, theirs)) {
        error = "rank " + std::to_string(r) + " sent an unreadable report";
      } else if (!theirs.prepared) {
        error = "rank " + std::to_string(r) + " could not prepare the run (" + theirs.reason +
                "); every rank must read the same file";
      } else if (theirs.environmentDigest != mine.environmentDigest) {
        char digests[80];
        std::snprintf(digests, sizeof digests, "digest %016llx, rank 0 has %016llx",
                      static_cast<unsigned long long>(theirs.environmentDigest),
                      static_cast<unsigned long long>(mine.environmentDigest));
        error = "rank " + std::to_string(r) + " read a different environment (" + digests +
                "); every rank must read the same file";
      } else if (theirs.settingsDigest != mine.settingsDigest) {
        error = "rank " + std::to_string(r) +
                " was started with other run options (--seed, --skip-draws, --max-generations); every rank must "
                "run the same command";
      }
    }
    go = mine.prepared && error.empty() ? 1 : 0;
  }
  MPI_Bcast(&go, 1, MPI_INT, 0, MPI_COMM_WORLD);
  running_ = go == 1;
  return running_;
}

bool MpiRankGroup::Next(int& from, int& tag, std::string& bytes, bool wait, bool& released) {
  released = false;
  Backoff pause(2000);
  for (;;) {
    int flag = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &status);
    if (flag) {
      ReceiveAnnounced(status, bytes);
      if (rank_ != 0 && status.MPI_TAG == kStopTag) {
        released = true;
        return false;
      }
      from = status.MPI_SOURCE;
      tag = status.MPI_TAG;
      return true;
    }
    if (!wait) return false;
    pause.Pause();
  }
}

namespace {

// ---- The other ranks ------------------------------------------------------------------

// Ends a long evaluation once rank 0 has said that the run has ended.
class StopWatch final : public EvaluationWatch {
 public:
  explicit StopWatch(Simulation& simulation) : simulation_(simulation) {}
  bool StopNow() override {
    if (!simulation_.stopRequested) {
      int flag = 0;
      MPI_Iprobe(0, kStopTag, MPI_COMM_WORLD, &flag, MPI_STATUS_IGNORE);
      if (flag) simulation_.stopRequested = true;
    }
    return simulation_.stopRequested;
  }

 private:
  Simulation& simulation_;
};

// Tests one batch of Individuals and gives the message of its results, whatever the
// batch held (every batch gets one).
std::string TestBatch(Simulation& simulation, FitnessContext& context, StopWatch& watch, std::string_view message) {
  WorkBatch batch;
  std::string error;
  if (!DecodeWork(message, batch, error)) {
    // Rank 0 takes an unreadable item as a failure of the run.
    ResultWriter writer(0, 0);
    TestedItem unreadable;
    unreadable.slot = UINT32_MAX;
    unreadable.status = TestStatus::Unreadable;
    writer.Add(unreadable);
    return writer.Finish();
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<TestedItem> items(batch.items.size());
  std::vector<std::string> stores(batch.items.size());
  for (size_t k = 0; k < batch.items.size(); ++k) {
    TestedItem& item = items[k];
    item.slot = batch.items[k].slot;
    Individual individual;
    if (watch.StopNow()) {
      item.status = TestStatus::Interrupted;
      continue;
    }
    if (!DecodeIndividual(batch.items[k].individual, individual, error)) {
      item.status = TestStatus::Unreadable;
      continue;
    }
    try {
      TreeShape shape;
      const int64_t before = context.evaluations;
      item.fitness = TestFitness(context, individual, batch.shrinking, &shape);
      item.depth = shape.depth;
      item.size = shape.size;
      item.evaluations = context.evaluations - before;
      if (simulation.stopRequested) {
        item.status = TestStatus::Interrupted;
        continue;
      }
      // The store goes back as the test left it: a run reports and saves it so.
      Individual storeOnly;
      storeOnly.attributes = std::move(individual.attributes);
      stores[k] = EncodeIndividual(storeOnly);
      item.store = stores[k];
    } catch (const std::bad_alloc&) {
      item.status = TestStatus::OutOfMemory;
    }
  }
  const auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  ResultWriter writer(batch.round, static_cast<uint64_t>(nanoseconds));
  for (const TestedItem& item : items) writer.Add(item);
  return writer.Finish();
}

}  // namespace

void MpiRankGroup::ServeTests(Simulation& simulation) {
  FitnessContext context(simulation.Rules(), simulation.stopRequested);
  StopWatch watch(simulation);
  context.SetWatch(&watch);
  Backoff wait(500);
  std::string message;
  for (;;) {
    int flag = 0;
    MPI_Status status;
    MPI_Iprobe(0, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &status);
    if (!flag) {
      wait.Pause();
      continue;
    }
    wait.Reset();
    ReceiveAnnounced(status, message);
    // Messages from one rank arrive in the order sent: every batch before the stop has
    // been answered when the stop is read.
    if (status.MPI_TAG == kStopTag) return;
    std::string results = status.MPI_TAG == kWorkTag ? TestBatch(simulation, context, watch, message)
                                                     : TestBatch(simulation, context, watch, {});
    if (results.size() > kMaxRankMessageBytes) {
      std::fprintf(stderr, "kelvor-cli: rank %d has results too large to send\n", rank_);
      MPI_Abort(MPI_COMM_WORLD, 2);
    }
    MPI_Send(results.data(), static_cast<int>(results.size()), MPI_BYTE, 0, kResultTag, MPI_COMM_WORLD);
  }
}

std::unique_ptr<RankGroup> JoinRankGroup() {
  if (!StartedByLauncher()) return nullptr;
  return std::make_unique<MpiRankGroup>();
}

}  // namespace kelvor::distribute
