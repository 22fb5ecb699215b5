/*
 * Hands out one process-wide generator, seeded with StartupSeed() on first call.
 */
#include "ui/run/process_random.h"

#include "engine/random.h"

namespace kelvor {

MersenneRandom& ProcessRandom() {
  static MersenneRandom generator(StartupSeed());
  return generator;
}

}  // namespace kelvor
