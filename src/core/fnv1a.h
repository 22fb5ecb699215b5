#pragma once
// 64-bit FNV-1a: the checksum of checkpoints and the digests by which processes compare
// what they prepared. Chain calls by passing the previous hash on.

#include <cstdint>
#include <string_view>

namespace kelvor {

inline constexpr uint64_t kFnv1aOffset = 0xcbf29ce484222325ull;

inline uint64_t Fnv1a(std::string_view bytes, uint64_t hash = kFnv1aOffset) {
  for (const char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace kelvor
