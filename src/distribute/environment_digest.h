#pragma once
// What every rank of a run or a batch must hold alike before the work is spread: the
// digest of the environment, the same for `run` and `batch`.

#include <cstdint>

namespace kelvor {
struct Environment;
}

namespace kelvor::distribute {

// FNV-1a of the environment's .kvx bytes, which hold every field a run reads.
uint64_t EnvironmentDigest(const Environment& environment);

}  // namespace kelvor::distribute
