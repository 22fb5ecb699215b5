/*
 * A Mersenne Twister stream whose state, read position and draw count together replay any point of
 * a run. Seed fills the words and marks them used, so the first draw calls Regenerate. NextWord
 * then tempers one word per draw. Discard moves the read position the same way without tempering.
 * NextDouble and RandomIndex each take exactly one word.
 */
#include "engine/random.h"

#include <algorithm>
#include <bit>
#include <ctime>

namespace kelvor {

void MersenneRandom::Seed(uint32_t seed) {
  uint32_t s = seed;
  for (auto& word : state_) {
    // Each word comes from the one before, starting from the seed itself.
    s = s * 29943829u - 1u;  // wraps modulo 2^32
    word = s;
  }
  index_ = kStateWords;
  seed_ = seed;
  draws_ = 0;
}

void MersenneRandom::Regenerate() {
  // One pass with a wrapping partner index; words already rewritten in this pass are
  // read with their new values.
  int j = kMiddleWord;
  for (int k = 0; k < kStateWords - 1; ++k) {
    const uint32_t y = (state_[static_cast<size_t>(k)] & kUpperMask) |
                       (state_[static_cast<size_t>(k + 1)] & kLowerMask);
    state_[static_cast<size_t>(k)] =
        state_[static_cast<size_t>(j)] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    if (++j == kStateWords) j = 0;
  }
  // The last word pairs with word 0, which this pass has already rewritten. Its partner, word
  // kMiddleWord - 1, is also new.
  const uint32_t y = (state_[kStateWords - 1] & kUpperMask) | (state_[0] & kLowerMask);
  state_[kStateWords - 1] =
      state_[kMiddleWord - 1] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  index_ = 0;
}

uint32_t MersenneRandom::NextWord() {
  if (index_ >= kStateWords) Regenerate();
  ++draws_;
  uint32_t y = state_[static_cast<size_t>(index_++)];
  y ^= y >> 11;
  y ^= (y << 7) & 0x655E5280u;
  y ^= (y << 15) & 0xFFD58000u;
  y ^= y >> 17;
  return y;
}

// Skips in whole chunks up to the end of the state and regenerates at each boundary. From index
// 340 with count 20: step 11 reaches 351, then regeneration, then index 9.
void MersenneRandom::Discard(uint64_t count) {
  draws_ += count;
  while (count > 0) {
    if (index_ >= kStateWords) Regenerate();
    const uint64_t step = std::min<uint64_t>(count, static_cast<uint64_t>(kStateWords - index_));
    index_ += static_cast<int>(step);
    count -= step;
  }
}

double MersenneRandom::NextDouble() {
  const uint32_t r = NextWord();
  // The 32 bits of r fill the top of the mantissa under exponent 0, giving 1 + r / 2^32. For r =
  // 0x80000000 this is 1.5, and subtracting 1 gives 0.5.
  const uint64_t bits = (static_cast<uint64_t>((r >> 12) | 0x3FF00000u) << 32) |
                        static_cast<uint64_t>(static_cast<uint32_t>(r << 20));
  return std::bit_cast<double>(bits) - 1.0;
}

int MersenneRandom::RandomIndex(int n) {
  // Always one draw, so that the stream stays in step whatever n is.
  const double r = NextDouble();
  if (n <= 0) return 0;
  return static_cast<int>(r * static_cast<double>(n));
}

uint32_t StartupSeed() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Different times can sum alike, for example minute 10 at hour 20 and minute 20 at hour 10, so
  // they give the same seed.
  return static_cast<uint32_t>(local.tm_year + 1900) + static_cast<uint32_t>(local.tm_mon + 1) +
         static_cast<uint32_t>(local.tm_mday) + static_cast<uint32_t>(local.tm_hour) +
         static_cast<uint32_t>(local.tm_min) + static_cast<uint32_t>(local.tm_sec);
}

}  // namespace kelvor
