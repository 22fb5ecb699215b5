// A run spread over the ranks mpirun started, with MPI's C interface. Rank 0 keeps the
// run loop, generation and breeding (their random draws are one ordered stream) and
// sends the Individuals of each generation in batches, as breeding makes them final,
// to the other ranks; it tests what is left itself and takes the results in population
// order, so that the run reports exactly what a one-process run reports.
//
// Rank 0 never blocks in a send (its sends are nonblocking): a worker may be blocked
// sending a large result to it, and two blocked sends would wait for each other.
// MPI's C interface only: the C++ bindings are deprecated (and need a library of their own).
#define OMPI_SKIP_MPICXX 1
#define MPICH_SKIP_MPICXX 1
#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "distribute/rank_group.h"
#include "distribute/rank_tags.h"
#include "engine/checkpoint.h"
#include "engine/fitness.h"
#include "engine/slot_testing.h"

namespace kelvor::distribute {

namespace {

// The run's message shown once for a broken exchange between ranks (see ShowMessageOnce).
constexpr int kRankFailureKey = 9;

// Batches a worker may hold at once: the next one is there when it finishes one.
constexpr int kBatchesAhead = 2;
// Individuals per batch: enough that a message costs little beside the tests, few
// enough that the last batches of a generation leave no rank idle for long.
constexpr int kMinBatch = 8;
constexpr int kMaxBatch = 64;
// A batch closes once it holds this many bytes (trees can be large).
constexpr size_t kBatchBytes = size_t{4} << 20;

// Open MPI's mpirun sets OMPI_COMM_WORLD_SIZE, PMIx-based launchers PMIX_RANK, others
// PMI_RANK. Without one of them there is no mpirun: MPI_Init would then start a
// singleton, which takes about half a second, forks a helper daemon and aborts the
// program where that daemon cannot be started, all for a run of one process.
bool StartedByLauncher() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK"})
    if (std::getenv(name)) return true;
  return false;
}

SlotTesting::Result Interrupted() {
  SlotTesting::Result result;
  result.interrupted = true;
  return result;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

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

class MpiRankGroup;

// Rank 0's side of the tests.
class MpiSlotTesting final : public SlotTesting {
 public:
  MpiSlotTesting(Simulation& simulation, MpiRankGroup& group);
  ~MpiSlotTesting() override;
  MpiSlotTesting(const MpiSlotTesting&) = delete;
  MpiSlotTesting& operator=(const MpiSlotTesting&) = delete;

  void BeginRound(int slots, bool shrinking) override;
  void Publish(int ready) override;
  Result Take(int i) override;

 private:
  // Sends batches of published, unsent slots to workers that have room for one.
  void Dispatch();
  int BatchSize() const;
  // Receives every result that has arrived; true when there was one.
  bool Poll();
  void Absorb(int source, std::string_view message);
  void TestHere(int slot);
  void ReportTimes();

  Simulation& simulation_;
  MpiRankGroup& group_;
  int ranks_;
  uint32_t round_ = 0;
  int slots_ = 0;
  bool shrinking_ = false;
  int published_ = 0;
  int cursor_ = 0;  // slots below it are sent or tested here
  std::vector<Result> results_;
  std::vector<char> done_;
  std::vector<int> owner_;        // the rank each sent slot went to
  std::vector<int> outstanding_;  // batches each rank has not answered yet
  bool outOfMemory_ = false;      // a worker ran out of memory
  std::string failure_;           // a worker's answer made no sense
  bool releasing_ = false;        // results only drain now
  std::string message_;

  // What KELVOR_RANK_TIMES asks to see on standard error, per generation.
  bool timing_ = false;
  std::chrono::steady_clock::time_point roundStart_;
  std::chrono::steady_clock::duration sending_{};
  std::chrono::steady_clock::duration receiving_{};
  std::chrono::steady_clock::duration waiting_{};
  uint64_t workerNanoseconds_ = 0;
  int testedHere_ = 0;
  int batches_ = 0;
  size_t bytesSent_ = 0;
  size_t bytesReceived_ = 0;
};

class MpiRankGroup final : public RankGroup {
 public:
  MpiRankGroup() {
    MPI_Init(nullptr, nullptr);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
  }
  ~MpiRankGroup() override {
    // Whatever ended this rank's part early, the other ranks must not wait for it.
    if (!agreed_) {
      std::string ignored;
      Agree(RankReport{}, ignored);
    }
    if (rank_ == 0 && running_) ReleaseWorkers();
    FinishSends();
    MPI_Finalize();
  }
  MpiRankGroup(const MpiRankGroup&) = delete;
  MpiRankGroup& operator=(const MpiRankGroup&) = delete;

  int Rank() const override { return rank_; }
  int Size() const override { return size_; }

  bool Agree(const RankReport& mine, std::string& error) override {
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

  std::unique_ptr<SlotTesting> MakeSlotTesting(Simulation& simulation) override {
    return std::make_unique<MpiSlotTesting>(simulation, *this);
  }

  void ServeTests(Simulation& simulation) override;

  void Post(int rank, int tag, std::string bytes) override {
    if (bytes.size() > kMaxRankMessageBytes) {
      std::fprintf(stderr, "kelvor-cli: rank %d has a message too large to send\n", rank_);
      MPI_Abort(MPI_COMM_WORLD, 2);
    }
    Send(rank, tag, std::move(bytes));
  }
  bool Next(int& from, int& tag, std::string& bytes, bool wait, bool& released) override {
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

// ---- Rank 0 ---------------------------------------------------------------------------

MpiSlotTesting::MpiSlotTesting(Simulation& simulation, MpiRankGroup& group)
    : simulation_(simulation), group_(group), ranks_(group.Size()) {
  outstanding_.assign(static_cast<size_t>(ranks_), 0);
  const char* times = std::getenv("KELVOR_RANK_TIMES");
  timing_ = times && *times && std::string_view(times) != "0";
  roundStart_ = std::chrono::steady_clock::now();
}

MpiSlotTesting::~MpiSlotTesting() {
  if (timing_ && slots_ > 0) ReportTimes();
  // Workers stop their tests once told, and answer every batch they hold; the answers
  // are received (and dropped) so that no rank is left blocked in a send.
  releasing_ = true;
  group_.ReleaseWorkers();
  Backoff wait(200);
  while (std::any_of(outstanding_.begin(), outstanding_.end(), [](int n) { return n > 0; })) {
    if (Poll())
      wait.Reset();
    else
      wait.Pause();
  }
}

void MpiSlotTesting::BeginRound(int slots, bool shrinking) {
  if (timing_ && slots_ > 0) ReportTimes();
  ++round_;
  slots_ = slots;
  shrinking_ = shrinking;
  published_ = 0;
  cursor_ = 0;
  results_.assign(static_cast<size_t>(slots), Result{});
  done_.assign(static_cast<size_t>(slots), 0);
  owner_.assign(static_cast<size_t>(slots), 0);
}

void MpiSlotTesting::Publish(int ready) {
  published_ = std::clamp(ready, published_, slots_);
  Poll();
  Dispatch();
}

int MpiSlotTesting::BatchSize() const {
  // Large batches while much is left, smaller ones towards the end of a generation, so
  // that what the workers hold when rank 0 runs out of slots is little.
  const int left = slots_ - cursor_;
  return std::clamp(left / (2 * ranks_ * kBatchesAhead), kMinBatch, kMaxBatch);
}

void MpiSlotTesting::Dispatch() {
  if (!failure_.empty() || outOfMemory_ || simulation_.stopRequested) return;
  for (int r = 1; r < ranks_; ++r) {
    while (outstanding_[static_cast<size_t>(r)] < kBatchesAhead) {
      const int available = published_ - cursor_;
      const int batch = BatchSize();
      // During breeding a batch waits until it is full; once every slot is final, the
      // rest goes as it is.
      if (available <= 0 || (available < batch && published_ < slots_)) return;
      const auto start = std::chrono::steady_clock::now();
      WorkWriter writer(round_, shrinking_);
      while (cursor_ < published_ && static_cast<int>(writer.Count()) < batch && writer.Size() < kBatchBytes) {
        const std::string bytes = EncodeIndividual(simulation_.SlotToTest(cursor_));
        // One that no message may carry is tested here (Take finds it unsent).
        if (writer.Size() + bytes.size() + 8 > kMaxRankMessageBytes) break;
        writer.Add(static_cast<uint32_t>(cursor_), bytes);
        owner_[static_cast<size_t>(cursor_)] = r;
        ++cursor_;
      }
      if (writer.Count() == 0) return;
      std::string message = writer.Finish();
      bytesSent_ += message.size();
      group_.Send(r, kWorkTag, std::move(message));
      ++outstanding_[static_cast<size_t>(r)];
      ++batches_;
      sending_ += std::chrono::steady_clock::now() - start;
    }
  }
}

bool MpiSlotTesting::Poll() {
  bool any = false;
  for (;;) {
    int flag = 0;
    MPI_Status status;
    const auto start = std::chrono::steady_clock::now();
    MPI_Iprobe(MPI_ANY_SOURCE, kResultTag, MPI_COMM_WORLD, &flag, &status);
    if (!flag) break;
    any = true;
    ReceiveAnnounced(status, message_);
    bytesReceived_ += message_.size();
    Absorb(status.MPI_SOURCE, message_);
    receiving_ += std::chrono::steady_clock::now() - start;
  }
  group_.TestSends();
  return any;
}

void MpiSlotTesting::Absorb(int source, std::string_view message) {
  const std::string from = "rank " + std::to_string(source);
  if (source <= 0 || source >= ranks_ || outstanding_[static_cast<size_t>(source)] == 0) {
    failure_ = from + " sent results nobody asked for";
    return;
  }
  --outstanding_[static_cast<size_t>(source)];
  if (releasing_) return;
  ResultBatch batch;
  std::string error;
  if (!DecodeResults(message, batch, error)) {
    failure_ = from + " sent unreadable results: " + error;
    return;
  }
  // A batch it could not read comes back as one unreadable item, whatever its round.
  for (const TestedItem& item : batch.items)
    if (item.status == TestStatus::Unreadable) {
      failure_ = from + " could not read what it was sent";
      return;
    }
  // Results of a round that a stop ended are late; they belong to nobody now.
  if (batch.round != round_) return;
  workerNanoseconds_ += batch.testNanoseconds;
  for (const TestedItem& item : batch.items) {
    const auto slot = static_cast<size_t>(item.slot);
    if (item.slot >= static_cast<uint32_t>(slots_) || slot >= static_cast<size_t>(cursor_) || owner_[slot] != source ||
        done_[slot]) {
      failure_ = from + " answered for an Individual it was not sent";
      return;
    }
    Result& result = results_[slot];
    switch (item.status) {
      case TestStatus::Tested: {
        Individual store;
        if (!DecodeIndividual(item.store, store, error) || store.tree) {
          failure_ = from + " sent an unreadable attribute store" + (error.empty() ? "" : ": " + error);
          return;
        }
        simulation_.SlotToTest(static_cast<int>(item.slot)).attributes = std::move(store.attributes);
        result.fitness = item.fitness;
        result.shape = TreeShape{item.depth, item.size};
        result.evaluations = item.evaluations;
        break;
      }
      case TestStatus::Interrupted: result.interrupted = true; break;
      case TestStatus::OutOfMemory:
        outOfMemory_ = true;
        result.interrupted = true;
        break;
      case TestStatus::Unreadable: break;  // refused above
    }
    done_[slot] = 1;
  }
}

void MpiSlotTesting::TestHere(int slot) {
  const auto index = static_cast<size_t>(slot);
  owner_[index] = 0;
  ++cursor_;
  ++testedHere_;
  FitnessContext& context = simulation_.MainFitnessContext();
  Result& result = results_[index];
  const int64_t before = context.evaluations;
  result.fitness = TestFitness(context, simulation_.SlotToTest(slot), shrinking_, &result.shape);
  result.evaluations = context.evaluations - before;
  result.interrupted = simulation_.stopRequested;
  done_[index] = 1;
}

SlotTesting::Result MpiSlotTesting::Take(int i) {
  const auto slot = static_cast<size_t>(i);
  Backoff wait(200);
  for (;;) {
    if (Poll()) wait.Reset();
    if (outOfMemory_) throw std::bad_alloc();
    if (!failure_.empty()) {
      simulation_.StopWithError(kRankFailureKey, "The run over several processes failed: " + failure_ + ".");
      return Interrupted();
    }
    if (done_[slot]) return results_[slot];
    if (simulation_.stopRequested) return Interrupted();
    Dispatch();
    // Slots are handed out from the front, so i is either sent or the next to go.
    if (i >= cursor_ || cursor_ < published_) {
      TestHere(cursor_);
      wait.Reset();
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    if (wait.Pause()) simulation_.PumpMessage();
    waiting_ += std::chrono::steady_clock::now() - start;
  }
}

void MpiSlotTesting::ReportTimes() {
  const double total = Seconds(std::chrono::steady_clock::now() - roundStart_);
  const double communication = Seconds(sending_) + Seconds(receiving_);
  std::fprintf(stderr,
               "rank times: round %u: %.3f ms, sending %.3f ms, receiving %.3f ms (communication %.1f %%), "
               "waiting %.3f ms; %d batches, %zu bytes out, %zu bytes in; rank 0 tested %d of %d; workers tested "
               "%.3f ms\n",
               round_, 1e3 * total, 1e3 * Seconds(sending_), 1e3 * Seconds(receiving_),
               total > 0 ? 100 * communication / total : 0.0, 1e3 * Seconds(waiting_), batches_, bytesSent_,
               bytesReceived_, testedHere_, slots_, 1e-6 * static_cast<double>(workerNanoseconds_));
  roundStart_ = std::chrono::steady_clock::now();
  sending_ = receiving_ = waiting_ = {};
  workerNanoseconds_ = 0;
  testedHere_ = batches_ = 0;
  bytesSent_ = bytesReceived_ = 0;
}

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

}  // namespace

std::unique_ptr<RankGroup> JoinRankGroup() {
  if (!StartedByLauncher()) return nullptr;
  return std::make_unique<MpiRankGroup>();
}

}  // namespace kelvor::distribute
