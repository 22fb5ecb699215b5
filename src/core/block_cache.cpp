#include "core/block_cache.h"

#include <new>

namespace kelvor {

void BlockCache::Drain() noexcept {
  while (FreeBlock* block = head_) {
    head_ = block->next;
    ::operator delete(block);
  }
  count_ = 0;
}

void BlockCache::Close() noexcept {
  Drain();
  closed_ = true;
}

}  // namespace kelvor
