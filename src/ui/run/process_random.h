#pragma once
// The window's one random stream: seeded once at start-up with StartupSeed(), and every
// run of the session draws from it in turn, so that a run is named by the start-up seed
// and the draws made before it (its replay command says both).

namespace kelvor {

class MersenneRandom;

// The generator, seeded on first use (which the application makes at start-up).
MersenneRandom& ProcessRandom();

}  // namespace kelvor
