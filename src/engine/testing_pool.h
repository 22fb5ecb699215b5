#pragma once
// Fitness testing on several threads, with the run's results exactly those of one
// thread. Generation and breeding's draws stay on the run's own thread (they are one
// ordered stream) and hand over each population slot once it is final; worker threads
// build the slots' offspring from their parents and test them in any order while
// breeding goes on; the run loop then takes the results in population order and reports
// them as a one-thread run does. The run's
// own thread tests slots too whenever it would otherwise wait.
//
// Testing one Individual takes a few microseconds in ordinary problems, less than waking
// a sleeping thread, so slots are handed out through atomics and threads spin a little
// before they sleep; the mutex is only for sleeping and waking.
//
// Where tests are shorter still, a worker costs more than it gives: every tree it builds
// is read again on the run's thread (sorting, the honor roll), so its nodes cross
// between the cores. The pool times a sample of the tests of each
// round, and when they took less than parallelNanos on average, the next round is
// tested on the run's own thread alone. Which thread tests a slot never changes what the
// run reports.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/fitness.h"
#include "engine/simulation.h"
#include "engine/slot_testing.h"

namespace kelvor {

class TestingPool final : public SlotTesting {
 public:
  // threads counts the run's own thread: threads - 1 workers are started. Workers take
  // part in a round when the last round's tests took parallelNanos or more on average
  // (0: always).
  TestingPool(Simulation& simulation, int threads, int64_t parallelNanos = kParallelNanos);
  ~TestingPool() override;  // waits for the tests in progress (a stop request shortens them)
  TestingPool(const TestingPool&) = delete;
  TestingPool& operator=(const TestingPool&) = delete;

  // A new round, only once every slot of the last round was taken or the run is
  // stopping.
  void BeginRound(int slots, bool shrinking) override;
  void Publish(int ready) override;
  // Slot i is tested on this thread when nobody has taken it yet, else waited for
  // (testing later slots meanwhile, and pumping the run's messages now and then).
  Result Take(int i) override;
  // Handed to a worker, which frees them while the run's thread sorts and breeds, and
  // then builds the next trees from the freed nodes (its own cache).
  void Discard(std::vector<ProgramNode::Ptr> trees) override;

 private:
  // A slot index with the round it belongs to, so that a thread that read the counters
  // of an earlier round can never take a slot of the new one by mistake.
  static uint64_t Tagged(uint64_t round, int index) { return round << 32 | static_cast<uint32_t>(index); }
  // Takes the lowest untaken published slot of the current round; false when none.
  bool TakeNext(int& slot);
  void Finish(FitnessContext& context, int slot);
  void Work(FitnessContext& context);
  bool WorkPublished() const;
  // Waits a little for work to be published (or, on the run's own thread, for the slot
  // it awaits to be done, pumping the run's messages after a sleep).
  void Pause(const std::atomic<bool>* awaited, int& idleRounds);

  // Tests shorter than this on average are not worth handing to a worker.
  static constexpr int64_t kParallelNanos = 5000;

  Simulation& simulation_;
  const int64_t parallelNanos_;
  std::vector<std::unique_ptr<FitnessContext>> contexts_;  // one per worker
  std::vector<std::thread> workers_;
  class StopWatch;
  std::unique_ptr<StopWatch> watch_;

  std::atomic<uint64_t> round_ = 0;
  std::atomic<uint64_t> next_ = 0;       // Tagged(round, lowest untaken slot)
  std::atomic<uint64_t> published_ = 0;  // Tagged(round, slots that may be taken)
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::vector<Result> results_;  // results_[i] is written before done_[i] is set
  int slots_ = 0;
  bool shrinking_ = false;  // written by BeginRound before any slot of the round is published
  std::atomic<bool> quitting_ = false;
  std::atomic<bool> failed_ = false;  // a worker ran out of memory
  std::atomic<int> busy_ = 0;         // threads testing a slot now
  // Threads asleep waiting for work (workers) and for a slot to be done (the run's
  // thread): each is only woken for what it waits for, so that a worker left out of a
  // round is not woken by every test the run's thread finishes.
  std::atomic<int> workSleepers_ = 0;
  std::atomic<int> doneSleepers_ = 0;
  std::atomic<bool> parallel_ = true;  // whether workers take slots in this round
  // The timed sample of this round's tests: every kSampleEvery-th slot.
  static constexpr int kSampleEvery = 8;
  std::atomic<int64_t> sampledNanos_ = 0;
  std::atomic<int> sampledTests_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<ProgramNode::Ptr> discarded_;  // guarded by mutex_
  std::atomic<bool> hasDiscarded_ = false;
};

}  // namespace kelvor
