#pragma once
// Freed program nodes, and the freed blocks of trees copied in one block, are kept for
// reuse by caches per thread, so that breeding, which frees and makes whole trees every
// generation, rarely calls the system allocator.

#include <cstddef>

// Freed nodes are kept for reuse by a per-thread cache, except under AddressSanitizer,
// which must see every node's memory freed to report a use after free.
#if defined(__SANITIZE_ADDRESS__)
#define KELVOR_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVOR_NODE_POOL 0
#endif
#endif
#ifndef KELVOR_NODE_POOL
#define KELVOR_NODE_POOL 1
#endif

namespace kelvor {

// The node cache of the calling thread: whether nodes are cached at all, how many
// freed node blocks it holds, and giving them all back to the system, with those of
// the depot the threads share (a thread's cache goes to the depot when the thread ends),
// and the same for the caches and depots of tree blocks.
bool NodePoolEnabled();
std::size_t PooledNodeBlocks();
void ReleasePooledNodeBlocks();

}  // namespace kelvor
