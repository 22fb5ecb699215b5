#include "document/run_limits.h"

#include <algorithm>
#include <string_view>

#include "core/builtins.h"

namespace kelvor {

namespace {

// How many nodes one tree node stands for in memory: a random string constant carries
// its text.
int64_t NodeUnits(const Environment& env) {
  if (!env.randomStrings) return 1;
  const int64_t longest = std::clamp<int64_t>(env.stringLengthHigh, 0, kMaxRandomStringLength);
  return 1 + longest / 128;
}

// Trees kept at once: the population, the sorted generation it is bred from, the
// honor roll.
int64_t TreesHeld(const Environment& env) {
  return 2 * static_cast<int64_t>(std::max(env.populationSize, 0)) + std::max(env.honorRollSize, 0);
}

std::string Number(int64_t value) { return std::to_string(value); }

bool IsSelectableBuiltin(std::string_view item) { return FindOfferedBuiltin(BuiltinNameOfItem(item)) != nullptr; }

}  // namespace

int32_t TreeNodeLimit(const Environment& env) {
  const int64_t share = kRunNodeBudget / std::max<int64_t>(1, TreesHeld(env) * NodeUnits(env));
  return static_cast<int32_t>(std::min<int64_t>(share, kMaxTreeNodes));
}

bool CheckRunSettings(const Environment& env, MessageSink& messages) {
  auto refuse = [&](const std::string& message) {
    messages.ShowMessage(message);
    return false;
  };
  if (env.populationSize < 1)
    return refuse("The population size (populationSize) is " + Number(env.populationSize) +
                  "; a run needs at least 1 Individual.");
  if (env.populationSize > kMaxPopulationSize)
    return refuse("The population size (populationSize) is " + Number(env.populationSize) + "; at most " +
                  Number(kMaxPopulationSize) + " is allowed.");
  if (env.honorRollSize > kMaxPopulationSize)
    return refuse("The honor roll size (honorRollSize) is " + Number(env.honorRollSize) + "; at most " +
                  Number(kMaxPopulationSize) + " is allowed.");
  if (env.maxUnproductiveGenerations < 0)
    return refuse("The maximum number of unproductive generations (maxUnproductiveGenerations) is " +
                  Number(env.maxUnproductiveGenerations) + "; it must be 0 or more, or the run never ends.");
  if (env.shrinkageGenerations < 0)
    return refuse("The number of shrinkage generations (shrinkageGenerations) is " +
                  Number(env.shrinkageGenerations) + "; it must be 0 or more, or the run never ends.");
  if (env.maxDepth > kMaxDepthSetting)
    return refuse("The maximum depth (maxDepth) is " + Number(env.maxDepth) + "; at most " +
                  Number(kMaxDepthSetting) + " is allowed.");
  const int builtinCount = std::clamp(env.selectedBuiltinCount, 0, kSelectedBuiltinSlots);
  for (int k = 0; k < builtinCount; ++k) {
    const std::string& item = env.selectedBuiltins[static_cast<size_t>(k)];
    if (!IsSelectableBuiltin(item))
      return refuse("The selected built-in \"" + item +
                    "\" (selectedBuiltins) is not one of the built-in functions and statements Kelvor offers.");
  }
  if (TreeNodeLimit(env) < kMinTreeNodes) {
    // The largest population whose trees still get kMinTreeNodes each.
    const int64_t trees = kRunNodeBudget / (kMinTreeNodes * NodeUnits(env));
    const int64_t most = std::max<int64_t>(0, (trees - std::max(env.honorRollSize, 0)) / 2);
    std::string message = "The population size (populationSize) of " + Number(env.populationSize) +
                          " is too large to fit in memory with these settings; at most " + Number(most) +
                          " Individuals fit";
    if (env.randomStrings && NodeUnits(env) > 1) message += " with random strings of up to " +
                                                             Number(std::min(env.stringLengthHigh, kMaxRandomStringLength)) +
                                                             " characters";
    if (env.honorRollSize > env.populationSize) message += " beside an honor roll of " + Number(env.honorRollSize);
    return refuse(message + ".");
  }
  return true;
}

std::vector<std::string> RunSettingWarnings(const Environment& env) {
  std::vector<std::string> warnings;
  if (env.maxEvaluations == 0) {
    const int builtinCount = std::clamp(env.selectedBuiltinCount, 0, kSelectedBuiltinSlots);
    for (int k = 0; k < builtinCount; ++k) {
      const std::string_view name = BuiltinNameOfItem(env.selectedBuiltins[static_cast<size_t>(k)]);
      const BuiltinInfo* builtin = FindOfferedBuiltin(name);
      if (builtin && (builtin->uses & BuiltinUse::kLoop)) {
        warnings.push_back("Warning: the loop " + std::string(name) +
                           " is selected and there is no evaluation limit (maxEvaluations is 0), so an evolved "
                           "loop can run for a very long time; set a limit to bound each program run.");
        break;
      }
    }
  }
  return warnings;
}

}  // namespace kelvor
