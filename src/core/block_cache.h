#pragma once
// A cache of freed memory blocks of one size, for reuse by the same thread. Program
// trees are built and freed by the tens of thousands per generation, and blocks of a
// node's size miss the allocator's fast paths.
//
// Threads that free more blocks than they make (a worker that frees the last
// generation's trees) and threads that make more than they free (the run's thread,
// which grows mutation's subtrees) balance through a depot that the caches of one block
// size share: a cache that fills up hands its blocks over as one batch, and an empty one
// takes a batch before it asks the system.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>

namespace kelvor {

namespace block_cache_detail {
// A cached block holds the link to the next one; the first block of a batch in a depot
// also holds the batch's size and last block and the link to the next batch.
struct FreeBlock {
  FreeBlock* next;
  FreeBlock* nextBatch;
  FreeBlock* batchLast;
  std::size_t batchCount;
};
}  // namespace block_cache_detail

// Batches of free blocks handed between the caches of threads; safe to use from any
// thread. Trivially destructible like the caches, for the same reason (blocks may come
// back while a process ends); its blocks are given back by Drain.
class BlockDepot {
 public:
  // Blocks beyond capacity that a cache hands over go back to the system.
  constexpr explicit BlockDepot(std::size_t capacity) : capacity_(capacity) {}
  BlockDepot(const BlockDepot&) = delete;
  BlockDepot& operator=(const BlockDepot&) = delete;

  // Gives every block the depot holds back to the system.
  void Drain() noexcept;
  std::size_t HeldCount() const;

 private:
  friend class BlockCache;
  using FreeBlock = block_cache_detail::FreeBlock;
  // Takes a whole batch (first to last, count blocks linked through next); false, with
  // nothing taken, when the depot is full.
  bool Put(FreeBlock* first, FreeBlock* last, std::size_t count) noexcept;
  // The last batch put, or null.
  FreeBlock* Take(FreeBlock*& last, std::size_t& count) noexcept;

  std::mutex mutex_;
  FreeBlock* batches_ = nullptr;  // linked through their first blocks' nextBatch
  // Written under the mutex; read without it too, so that an empty cache finds an empty
  // depot without taking the lock (at worst it then asks the system once more).
  std::atomic<std::size_t> held_ = 0;
  std::size_t capacity_;
};

class BlockCache {
 public:
  // A cache that holds up to capacity blocks itself, handing them to depot (when given)
  // once it is full.
  constexpr BlockCache(std::size_t blockSize, std::size_t capacity, BlockDepot* depot = nullptr)
      : blockSize_(blockSize < sizeof(FreeBlock) ? sizeof(FreeBlock) : blockSize),
        capacity_(capacity),
        depot_(depot) {}

  // Trivially destructible on purpose: a thread-local cache must still be reachable
  // (and refuse blocks, once closed) while the thread's other thread-local objects are
  // destroyed. Its owner calls Close at thread end.
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // A cached block, or one from the depot, or a new one from the system; throws
  // std::bad_alloc like new.
  void* Allocate() {
    if (!head_ && !Refill()) return ::operator new(blockSize_);
    FreeBlock* block = head_;
    head_ = block->next;
    if (--count_ == 0) tail_ = nullptr;
    return block;
  }
  // Keeps the block for reuse, or gives it back to the system when the cache is full (and
  // the depot too) or closed. The block must have come from Allocate of a cache with the
  // same block size.
  void Deallocate(void* block) noexcept {
    if (!block) return;
    if (closed_ || (count_ >= capacity_ && !HandOver())) {
      ::operator delete(block);
      return;
    }
    // The block's object has been destroyed, so its storage may hold the links.
    head_ = ::new (block) FreeBlock{head_, nullptr, nullptr, 0};
    if (count_++ == 0) tail_ = head_;
  }
  // Gives every block this cache holds back to the system.
  void Drain() noexcept;
  // Hands every block to the depot (or the system, without one), and from then on gives
  // every block straight back.
  void Close() noexcept;

  std::size_t CachedCount() const { return count_; }
  std::size_t Capacity() const { return capacity_; }
  std::size_t BlockSize() const { return blockSize_; }
  bool Closed() const { return closed_; }

 private:
  using FreeBlock = block_cache_detail::FreeBlock;
  // Hands all blocks to the depot; false when there is none or it is full.
  bool HandOver() noexcept;
  // Takes a batch from the depot; false when there is none.
  bool Refill() noexcept;

  FreeBlock* head_ = nullptr;
  FreeBlock* tail_ = nullptr;  // the block freed first, so that all can go as one batch
  std::size_t count_ = 0;
  std::size_t blockSize_;
  std::size_t capacity_;
  BlockDepot* depot_;
  bool closed_ = false;
};

}  // namespace kelvor
