#pragma once
// What a run may grow to, decided from an environment's settings alone, and the
// settings that would make a run endless, meaningless or too large for memory. The
// check before a run refuses those, so that every environment that passes it runs to
// an end within memory.

#include <cstdint>
#include <string>
#include <vector>

#include "core/messages.h"
#include "document/environment.h"
#include "document/field_names.h"

namespace kelvor {

// The largest population and honor roll a run allocates.
inline constexpr int32_t kMaxPopulationSize = 1000000;
// The deepest trees a run may be set to grow. Depth bounds the recursion of tree
// generation and checking; memory is bounded by the node limit below.
inline constexpr int32_t kMaxDepthSetting = 64;
// Every tree of a run (population, the generation being bred from, honor roll) shares
// this many nodes, about 4 GiB: a tree never holds more than its share.
inline constexpr int64_t kRunNodeBudget = int64_t{1} << 25;
// No tree holds more nodes than this, however small the population.
inline constexpr int32_t kMaxTreeNodes = 100000;
// A share below this leaves no room for a program: such a population is refused.
inline constexpr int32_t kMinTreeNodes = 32;
// Random string constants are cut to this length (the length comes from a file).
inline constexpr int32_t kMaxRandomStringLength = 65536;

// The most nodes one tree of a run may hold: the run's budget shared by every tree it
// keeps at once (two generations and the honor roll), a long random string counting as
// one node per 128 bytes, capped at kMaxTreeNodes. 0 when the settings leave no share.
int32_t TreeNodeLimit(const Environment& environment);

// Refuses settings that make a run endless, meaningless or too large: a population
// below 1 or beyond what fits, negative unproductive or shrinkage generation limits, a
// maximum depth beyond kMaxDepthSetting, a selected built-in that does not exist. Shows
// one message naming the field (as names calls it) for the first such setting and
// returns false.
bool CheckRunSettings(const Environment& environment, MessageSink& messages, const FieldNames& names = FieldNames());

// Settings that a run accepts but a user should know about (a loop selected without an
// evaluation limit, a mutation rate outside 0 to 100 %), one text each.
std::vector<std::string> RunSettingWarnings(const Environment& environment, const FieldNames& names = FieldNames());

}  // namespace kelvor
