/*
 * Checks the MersenneRandom generator in the order it is used: seeding fills the state words by a
 * fixed recurrence and leaves the index at kStateWords, so the first draw regenerates the state.
 * Known word sequences pin the output, including draws past a regeneration. NextDouble is a word
 * divided by 2^32, and RandomIndex truncates such a double times n. Draws counts every kind of
 * draw, and Discard(n) lands where n draws would, so a seed and a count name a point of the
 * stream.
 */
#include "engine/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvor {
namespace {

TEST(MersenneRandom, SeedFillsStateByTheRecurrence) {
  // For seed 0 the first word is all ones, and each later word is derived from the one before by
  // the loop's recurrence, which wraps modulo 2^32 through uint32_t arithmetic.
  const MersenneRandom::State state = MersenneRandom(0).SaveState();
  EXPECT_EQ(state.words[0], 0xFFFFFFFFu);
  uint32_t s = 0xFFFFFFFFu;
  for (size_t i = 1; i < state.words.size(); ++i) {
    s = s * 29943829u - 1u;
    EXPECT_EQ(state.words[i], s) << i;
  }
  // An index equal to kStateWords means no word of this state has been handed out, so the next
  // draw must regenerate first.
  EXPECT_EQ(state.index, MersenneRandom::kStateWords);
}

TEST(MersenneRandom, FirstDrawRegeneratesTheState) {
  MersenneRandom random(0);
  const uint32_t before = random.SaveState().words[0];
  random.NextWord();
  // One word was taken from the fresh state, so the index is 1, and the changed first word shows
  // the whole array was rewritten.
  EXPECT_EQ(random.SaveState().index, 1);
  EXPECT_NE(random.SaveState().words[0], before);
}

struct KnownDraws {
  uint32_t seed;
  int skip;
  std::vector<uint32_t> words;
};

TEST(MersenneRandom, KnownWords) {
  const KnownDraws cases[] = {
      {0, 0, {181098056u, 2693552888u, 1109610203u}},
      {1, 0, {2258625865u, 4233392635u, 1874677523u}},
      {2024, 0, {1242788822u, 2514138882u}},
      // Past the second regeneration.
      {5, 798, {2224991930u, 3193531046u}},
  };
  for (const auto& c : cases) {
    MersenneRandom random(c.seed);
    // Skipped draws move the stream forward before the known words are compared.
    for (int i = 0; i < c.skip; ++i) random.NextWord();
    for (const uint32_t expected : c.words) EXPECT_EQ(random.NextWord(), expected) << c.seed;
  }
}

TEST(MersenneRandom, ReseedingRestartsTheStream) {
  MersenneRandom random(7);
  const uint32_t first = random.NextWord();
  random.NextWord();
  random.Seed(7);
  EXPECT_EQ(random.NextWord(), first);
}

TEST(MersenneRandom, DoubleIsWordOverTwoToThe32) {
  MersenneRandom words(3);
  MersenneRandom doubles(3);
  for (int i = 0; i < 1000; ++i) {
    // 4294967296.0 is 2^32, so word 0 gives 0.0 and the largest word gives just under 1.0, which
    // the range checks below rely on.
    const double expected = static_cast<double>(words.NextWord()) / 4294967296.0;
    const double d = doubles.NextDouble();
    EXPECT_EQ(d, expected);
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 1.0);
  }
}

TEST(MersenneRandom, RandomIndexTruncatesAndAlwaysDraws) {
  MersenneRandom random(11);
  MersenneRandom mirror(11);
  // Nonpositive n gives 0 but still takes one draw, which is why the mirror takes a double on
  // every pass; for n = 6 and r = 0.5, the index is trunc(3.0) = 3.
  for (int n : {0, 1, 2, 6, 351, 1000000, -3}) {
    const double r = mirror.NextDouble();
    const int index = random.RandomIndex(n);
    if (n <= 0) {
      EXPECT_EQ(index, 0);
    } else {
      EXPECT_EQ(index, static_cast<int>(std::trunc(r * n)));
      EXPECT_LT(index, n);
    }
  }
  EXPECT_EQ(random.NextWord(), mirror.NextWord());  // both streams stayed in step
}

// A seed and a draw count name any point of a stream: Discard(n) leaves the generator
// where n draws of any kind would, across regenerations.
TEST(MersenneRandom, DrawsAreCountedAndDiscardReplaysThem) {
  for (const uint64_t n : {uint64_t{0}, uint64_t{1}, uint64_t{350}, uint64_t{351}, uint64_t{352}, uint64_t{1000},
                           uint64_t{351 * 4}}) {
    MersenneRandom drawn(9);
    for (uint64_t i = 0; i < n; ++i) {
      // The three kinds of draw take turns, so Draws must count each kind as exactly one draw.
      if (i % 3 == 0) drawn.NextWord();
      if (i % 3 == 1) drawn.NextDouble();
      if (i % 3 == 2) drawn.RandomIndex(7);
    }
    EXPECT_EQ(drawn.Draws(), n);
    MersenneRandom skipped(9);
    skipped.Discard(n);
    EXPECT_EQ(skipped.Draws(), n);
    // Comparing the next two words checks the real position of the stream, not only the counter.
    EXPECT_EQ(skipped.NextWord(), drawn.NextWord()) << n;
    EXPECT_EQ(skipped.NextWord(), drawn.NextWord()) << n;
  }
  MersenneRandom random(12);
  random.Discard(5);
  // Seed records the new seed value and sets the draw count back to 0.
  random.Seed(44);
  EXPECT_EQ(random.SeedValue(), 44u);
  EXPECT_EQ(random.Draws(), 0u);
}

TEST(MersenneRandom, StartupSeedIsTheSumOfTheDateFields) {
  const uint32_t seed = StartupSeed();
  // The date cannot be known here, so only the bounds are checked.
  EXPECT_GE(seed, 1972u);  // any year after 1970 plus at least 2
  EXPECT_LE(seed, 9999u + 184u);
}

}  // namespace
}  // namespace kelvor
