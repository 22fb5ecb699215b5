/*
 * Hashes the environment's written form with FNV-1a, so ranks can compare environments as one
 * 64-bit number.
 */
#include "distribute/environment_digest.h"

#include "core/fnv1a.h"
#include "document/environment_file.h"

namespace kelvor::distribute {

// Environments that write identical bytes get equal digests.
uint64_t EnvironmentDigest(const Environment& environment) { return Fnv1a(WriteEnvironment(environment)); }

}  // namespace kelvor::distribute
