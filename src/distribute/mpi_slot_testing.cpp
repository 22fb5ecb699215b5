// Rank 0's side of a run spread over the ranks mpirun started. Rank 0 keeps the run
// loop, generation and breeding (their random draws are one ordered stream) and sends
// the Individuals of each generation in batches, as breeding makes them final, to the
// other ranks; it tests what is left itself and takes the results in population order,
// so that the run reports exactly what a one-process run reports.
//
// Rank 0 never blocks in a send (its sends are nonblocking): a worker may be blocked
// sending a large result to it, and two blocked sends would wait for each other.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "distribute/mpi_rank_group.h"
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

SlotTesting::Result Interrupted() {
  SlotTesting::Result result;
  result.interrupted = true;
  return result;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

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

}  // namespace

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

std::unique_ptr<SlotTesting> MakeMpiSlotTesting(Simulation& simulation, MpiRankGroup& group) {
  return std::make_unique<MpiSlotTesting>(simulation, group);
}

}  // namespace kelvor::distribute
