#include "engine/testing_pool.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace kelvor {

namespace {

// A few hundred nanoseconds of waiting without giving up the core.
void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  for (int i = 0; i < 16; ++i) __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Rounds of Relax before a waiting thread sleeps: a few tens of microseconds, about
// what breeding takes to finish the next slots.
constexpr int kSpinRounds = 200;

}  // namespace

// Workers cannot pump the run's messages: a long evaluation on a worker just looks at
// the stop flag, which the run's own thread sets when a message asks for it.
class TestingPool::StopWatch final : public EvaluationWatch {
 public:
  explicit StopWatch(const Simulation& simulation) : simulation_(simulation) {}
  bool StopNow() override { return simulation_.stopRequested; }

 private:
  const Simulation& simulation_;
};

TestingPool::TestingPool(Simulation& simulation, int threads, int64_t parallelNanos)
    : simulation_(simulation), parallelNanos_(parallelNanos), watch_(std::make_unique<StopWatch>(simulation)) {
  for (int t = 1; t < threads; ++t) {
    contexts_.push_back(std::make_unique<FitnessContext>(simulation.Rules(), simulation.stopRequested));
    contexts_.back()->SetWatch(watch_.get());
  }
  for (const auto& context : contexts_) workers_.emplace_back([this, worker = context.get()] { Work(*worker); });
}

TestingPool::~TestingPool() {
  quitting_ = true;
  {
    const std::lock_guard lock(mutex_);
    wake_.notify_all();
  }
  for (std::thread& worker : workers_) worker.join();
}

void TestingPool::BeginRound(int slots, bool shrinking) {
  const uint64_t round = round_.load() + 1;
  // From here on no thread can take a slot of the last round.
  next_.store(Tagged(round, 0));
  while (busy_.load() > 0) Relax();
  // The last round's sample decides whether workers take part in this one.
  if (const int tests = sampledTests_.exchange(0); tests > 0)
    parallel_.store(sampledNanos_.exchange(0) / tests >= parallelNanos_);
  done_ = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(slots));
  results_.assign(static_cast<size_t>(slots), Result{});
  slots_ = slots;
  shrinking_ = shrinking;
  round_.store(round);
  published_.store(Tagged(round, 0));
}

void TestingPool::Publish(int ready) {
  published_.store(Tagged(round_.load(), std::clamp(ready, 0, slots_)));
  if ((parallel_.load() && workSleepers_.load() > 0) || doneSleepers_.load() > 0) {
    const std::lock_guard lock(mutex_);
    wake_.notify_all();
  }
}

bool TestingPool::TakeNext(int& slot) {
  busy_.fetch_add(1);
  for (;;) {
    uint64_t next = next_.load();
    const uint64_t published = published_.load();
    if ((next >> 32) != (published >> 32) || static_cast<uint32_t>(next) >= static_cast<uint32_t>(published)) {
      busy_.fetch_sub(1);
      return false;
    }
    if (next_.compare_exchange_weak(next, next + 1)) {
      slot = static_cast<int>(static_cast<uint32_t>(next));
      return true;
    }
  }
}

void TestingPool::Finish(FitnessContext& context, int slot) {
  Result result;
  const bool timed = slot % kSampleEvery == 0;
  const auto start = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  try {
    result.fitness = simulation_.TestSlot(context, slot, shrinking_, result.shape, result.evaluations);
    result.interrupted = simulation_.stopRequested;
  } catch (const std::bad_alloc&) {
    // Passed on to the run's own thread, which ends the run as out of memory.
    failed_ = true;
    result.interrupted = true;
  }
  if (timed) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    sampledNanos_.fetch_add(nanos.count());
    sampledTests_.fetch_add(1);
  }
  results_[static_cast<size_t>(slot)] = result;
  done_[static_cast<size_t>(slot)].store(true);
  busy_.fetch_sub(1);
  if (doneSleepers_.load() > 0) {
    const std::lock_guard lock(mutex_);
    wake_.notify_all();
  }
}

void TestingPool::Discard(std::vector<ProgramNode::Ptr> trees) {
  if (workers_.empty() || !parallel_.load()) {
    trees.clear();
    return;
  }
  const std::lock_guard lock(mutex_);
  for (ProgramNode::Ptr& tree : trees) discarded_.push_back(std::move(tree));
  hasDiscarded_ = true;
  wake_.notify_all();
}

void TestingPool::Work(FitnessContext& context) {
  int idleRounds = 0;
  std::vector<ProgramNode::Ptr> trees;
  while (!quitting_) {
    int slot = 0;
    if (parallel_.load() && !simulation_.stopRequested && !failed_ && TakeNext(slot)) {
      Finish(context, slot);
      idleRounds = 0;
      continue;
    }
    if (hasDiscarded_.load()) {
      {
        const std::lock_guard lock(mutex_);
        trees.swap(discarded_);
        hasDiscarded_ = false;
      }
      trees.clear();
      idleRounds = 0;
      continue;
    }
    Pause(nullptr, idleRounds);
  }
}

TestingPool::Result TestingPool::Take(int i) {
  const auto slot = static_cast<size_t>(i);
  int idleRounds = 0;
  for (;;) {
    if (failed_) throw std::bad_alloc();
    if (done_[slot].load()) return results_[slot];
    // Whatever is left untaken is tested here, the lowest first, so i is among them
    // unless a worker has it.
    int other = 0;
    if (TakeNext(other)) {
      Finish(simulation_.MainFitnessContext(), other);
      idleRounds = 0;
      continue;
    }
    Pause(&done_[slot], idleRounds);
  }
}

bool TestingPool::WorkPublished() const {
  const uint64_t next = next_.load();
  const uint64_t published = published_.load();
  return (next >> 32) == (published >> 32) && static_cast<uint32_t>(next) < static_cast<uint32_t>(published);
}

void TestingPool::Pause(const std::atomic<bool>* awaited, int& idleRounds) {
  if (idleRounds < kSpinRounds) {
    ++idleRounds;
    Relax();
    return;
  }
  // Long enough: sleep until something is published or done (the counters are looked
  // at again once this thread counts as a sleeper, so no wake-up is missed), or briefly.
  {
    std::unique_lock lock(mutex_);
    std::atomic<int>& sleepers = awaited ? doneSleepers_ : workSleepers_;
    sleepers.fetch_add(1);
    wake_.wait_for(lock, std::chrono::milliseconds(awaited ? 10 : 50), [this, awaited] {
      if (awaited) return quitting_.load() || WorkPublished() || awaited->load();
      return quitting_.load() || hasDiscarded_.load() || (parallel_.load() && WorkPublished());
    });
    sleepers.fetch_sub(1);
  }
  idleRounds = 0;
  // The run's thread keeps the run responsive while it waits for a long test.
  if (awaited) simulation_.PumpMessage();
}

}  // namespace kelvor
