#pragma once
// The engine's only source of randomness: a Mersenne Twister with the MT11213A
// parameter set, producing 32-bit words and doubles in [0, 1). Every random decision
// of a run is one draw from one ordered stream, so a seed reproduces a run.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvor {

class MersenneRandom {
 public:
  static constexpr int kStateWords = 351;
  static constexpr int kMiddleWord = 175;
  static constexpr uint32_t kMatrixA = 0xE4BD75F5u;
  static constexpr uint32_t kUpperMask = 0xFFF80000u;
  static constexpr uint32_t kLowerMask = 0x0007FFFFu;

  explicit MersenneRandom(uint32_t seed = 0) { Seed(seed); }

  // Fills the state from seed and marks it exhausted, so the next draw regenerates.
  // Remembers the seed and starts counting draws from 0.
  void Seed(uint32_t seed);
  uint32_t NextWord();
  // Moves on as count NextWord calls would, without tempering the skipped words: a
  // seed and a draw count replay any point of a stream.
  void Discard(uint64_t count);
  // NextWord() / 2^32 exactly, in [0, 1).
  double NextDouble();
  // trunc(NextDouble() * n); 0 for n <= 1 (one draw in every case).
  int RandomIndex(int n);

  // The seed of the last Seed, and the words drawn since (NextDouble and RandomIndex
  // draw one word each).
  uint32_t SeedValue() const { return seed_; }
  uint64_t Draws() const { return draws_; }

  // Everything the generator is: saved with a run and restored to go on exactly where
  // it was.
  struct State {
    std::array<uint32_t, kStateWords> words{};
    int index = kStateWords;
    uint32_t seed = 0;
    uint64_t draws = 0;
  };
  State SaveState() const { return {state_, index_, seed_, draws_}; }
  void RestoreState(const State& state) {
    state_ = state.words;
    index_ = state.index;
    seed_ = state.seed;
    draws_ = state.draws;
  }

 private:
  void Regenerate();

  std::array<uint32_t, kStateWords> state_{};
  int index_ = kStateWords;
  uint32_t seed_ = 0;
  uint64_t draws_ = 0;
};

// The seed formed from the local date and time at start-up: year + month + day +
// hour + minute + second.
uint32_t StartupSeed();

}  // namespace kelvor
