#pragma once
// A cache of freed memory blocks of one size, for reuse by the same thread. Program
// trees are built and freed by the tens of thousands per generation, and blocks of a
// node's size miss the allocator's fast paths.

#include <cstddef>
#include <new>

namespace kelvor {

class BlockCache {
 public:
  constexpr BlockCache(std::size_t blockSize, std::size_t capacity)
      : blockSize_(blockSize < sizeof(FreeBlock) ? sizeof(FreeBlock) : blockSize), capacity_(capacity) {}

  // Trivially destructible on purpose: a thread-local cache must still be reachable
  // (and refuse blocks, once closed) while the thread's other thread-local objects are
  // destroyed. Its owner calls Close at thread end.
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // A cached block, or a new one from the system; throws std::bad_alloc like new.
  void* Allocate() {
    if (FreeBlock* block = head_) {
      head_ = block->next;
      --count_;
      return block;
    }
    return ::operator new(blockSize_);
  }
  // Keeps the block for reuse, or gives it back to the system when the cache is full or
  // closed. The block must have come from Allocate of a cache with the same block size.
  void Deallocate(void* block) noexcept {
    if (!block) return;
    if (closed_ || count_ >= capacity_) {
      ::operator delete(block);
      return;
    }
    // The block's object has been destroyed, so its storage may hold the link.
    head_ = ::new (block) FreeBlock{head_};
    ++count_;
  }
  // Gives every cached block back to the system.
  void Drain() noexcept;
  // Drains, and from then on gives every block straight back.
  void Close() noexcept;

  std::size_t CachedCount() const { return count_; }
  std::size_t Capacity() const { return capacity_; }
  std::size_t BlockSize() const { return blockSize_; }
  bool Closed() const { return closed_; }

 private:
  // A cached block holds only the link to the next one.
  struct FreeBlock {
    FreeBlock* next;
  };

  FreeBlock* head_ = nullptr;
  std::size_t count_ = 0;
  std::size_t blockSize_;
  std::size_t capacity_;
  bool closed_ = false;
};

}  // namespace kelvor
