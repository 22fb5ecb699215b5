/*
 * Implements the out-of-line parts of the depot and the per-thread cache. The depot keeps whole
 * batches on a stack linked through their first blocks, guarded by its mutex, with held_ counting
 * the blocks inside. A cache hands over its entire list as one batch (head to tail, with its
 * count) and takes back the batch put last, so no block is ever relinked. Close belongs at thread
 * end: it hands over or frees the blocks, then marks the cache closed so later frees go straight
 * to the system.
 */
#include "core/block_cache.h"

#include <new>

namespace kelvor {

namespace {
void FreeChain(block_cache_detail::FreeBlock* block) noexcept {
  while (block) {
    block_cache_detail::FreeBlock* next = block->next;
    ::operator delete(block);
    block = next;
  }
}
}  // namespace

bool BlockDepot::Put(FreeBlock* first, FreeBlock* last, std::size_t count) noexcept {
  const std::lock_guard lock(mutex_);
  const std::size_t held = held_.load(std::memory_order_relaxed);
  // Refused before anything changes, so the caller still owns the batch; capacity 1000 with 900
  // held refuses a batch of 200.
  if (held + count > capacity_) return false;
  first->nextBatch = batches_;
  first->batchLast = last;
  first->batchCount = count;
  batches_ = first;
  held_.store(held + count, std::memory_order_relaxed);
  return true;
}

block_cache_detail::FreeBlock* BlockDepot::Take(FreeBlock*& last, std::size_t& count) noexcept {
  // An unlocked peek; a stale nonzero read only finds batches_ null below.
  if (held_.load(std::memory_order_relaxed) == 0) return nullptr;
  const std::lock_guard lock(mutex_);
  FreeBlock* first = batches_;
  if (!first) return nullptr;
  batches_ = first->nextBatch;
  last = first->batchLast;
  count = first->batchCount;
  held_.store(held_.load(std::memory_order_relaxed) - count, std::memory_order_relaxed);
  return first;
}

void BlockDepot::Drain() noexcept {
  FreeBlock* batches = nullptr;
  {
    const std::lock_guard lock(mutex_);
    batches = batches_;
    batches_ = nullptr;
    held_.store(0, std::memory_order_relaxed);
  }
  // Blocks are freed after the lock is released, so other threads are not held up by the frees.
  while (batches) {
    FreeBlock* next = batches->nextBatch;
    FreeChain(batches);
    batches = next;
  }
}

std::size_t BlockDepot::HeldCount() const { return held_.load(std::memory_order_relaxed); }

bool BlockCache::HandOver() noexcept {
  // An empty cache hands nothing over and reports false, so Close then drains a null chain.
  if (!depot_ || !head_ || !depot_->Put(head_, tail_, count_)) return false;
  head_ = tail_ = nullptr;
  count_ = 0;
  return true;
}

bool BlockCache::Refill() noexcept {
  if (!depot_ || closed_) return false;
  FreeBlock* last = nullptr;
  std::size_t count = 0;
  FreeBlock* first = depot_->Take(last, count);
  if (!first) return false;
  head_ = first;
  tail_ = last;
  count_ = count;
  return true;
}

void BlockCache::Drain() noexcept {
  FreeChain(head_);
  head_ = tail_ = nullptr;
  count_ = 0;
}

void BlockCache::Close() noexcept {
  // A thread that ends leaves its blocks to the threads that go on.
  if (!HandOver()) Drain();
  // Set after the blocks are gone, so every later Deallocate frees directly.
  closed_ = true;
}

}  // namespace kelvor
