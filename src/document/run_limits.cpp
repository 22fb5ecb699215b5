/*
 * Turns an environment's settings into a per-tree node limit, and checks those settings before a
 * run. TreeNodeLimit divides one fixed node budget among every tree held at once, each weighted by
 * NodeUnits. CheckRunSettings tests settings in a fixed order and stops at the first refusal,
 * showing one message. RunSettingWarnings collects every warning instead of stopping.
 */
#include "document/run_limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "core/builtins.h"

namespace kelvor {

namespace {

// How many nodes one tree node stands for in memory: a random string constant carries
// its text.
int64_t NodeUnits(const Environment& env) {
  // Without random strings every node weighs 1; otherwise a stringLengthHigh of 1000 gives 1 +
  // 1000/128 = 8 units, and the clamp caps the weight at 1 + 65536/128 = 513.
  if (!env.randomStrings) return 1;
  const int64_t longest = std::clamp<int64_t>(env.stringLengthHigh, 0, kMaxRandomStringLength);
  return 1 + longest / 128;
}

// Trees kept at once: the population, the sorted generation it is bred from, the
// honor roll.
int64_t TreesHeld(const Environment& env) {
  // Negative sizes count as 0: a population of 500 with an honor roll of 100 holds 2·500 + 100 =
  // 1100 trees.
  return 2 * static_cast<int64_t>(std::max(env.populationSize, 0)) + std::max(env.honorRollSize, 0);
}

std::string Number(int64_t value) { return std::to_string(value); }

// The shortest text that reads back as value.
std::string Decimal(double value) {
  // std::to_chars without a format gives the shortest round-trip form, and 64 bytes holds any
  // double.
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end.ptr);
}

// An item is looked up under the built-in name BuiltinNameOfItem takes from it, so an item naming
// no offered built-in is refused.
bool IsSelectableBuiltin(std::string_view item) { return FindOfferedBuiltin(BuiltinNameOfItem(item)) != nullptr; }

}  // namespace

int32_t TreeNodeLimit(const Environment& env) {
  // With 1100 trees of weight 1 the share is 33554432 / 1100 = 30504 nodes. When both sizes are 0
  // the divisor stays 1, so the full budget is capped to kMaxTreeNodes.
  const int64_t share = kRunNodeBudget / std::max<int64_t>(1, TreesHeld(env) * NodeUnits(env));
  return static_cast<int32_t>(std::min<int64_t>(share, kMaxTreeNodes));
}

bool CheckRunSettings(const Environment& env, MessageSink& messages, const FieldNames& names) {
  // Gives the field's name, as names renders it, in parentheses for the messages below.
  const auto field = [&](std::string_view model) {
    // Appended rather than "(" + ...: GCC 12 warns falsely (-Wrestrict) on the operator+ form.
    std::string text = "(";
    text += names.Of(model);
    text += ')';
    return text;
  };
  // Shows the one message and yields false, so each check ends the function in one return.
  auto refuse = [&](const std::string& message) {
    messages.ShowMessage(message);
    return false;
  };
  // The population checks come before the memory check, so its products below stay within int64_t.
  if (env.populationSize < 1)
    return refuse("The population size " + field("populationSize") + " is " + Number(env.populationSize) +
                  "; a run needs at least 1 Individual.");
  if (env.populationSize > kMaxPopulationSize)
    return refuse("The population size " + field("populationSize") + " is " + Number(env.populationSize) + "; at most " +
                  Number(kMaxPopulationSize) + " is allowed.");
  if (env.honorRollSize > kMaxPopulationSize)
    return refuse("The honor roll size " + field("honorRollSize") + " is " + Number(env.honorRollSize) + "; at most " +
                  Number(kMaxPopulationSize) + " is allowed.");
  if (env.maxUnproductiveGenerations < 0)
    return refuse("The maximum number of unproductive generations " + field("maxUnproductiveGenerations") + " is " +
                  Number(env.maxUnproductiveGenerations) + "; it must be 0 or more, or the run never ends.");
  if (env.shrinkageGenerations < 0)
    return refuse("The number of shrinkage generations " + field("shrinkageGenerations") + " is " +
                  Number(env.shrinkageGenerations) + "; it must be 0 or more, or the run never ends.");
  if (env.maxDepth > kMaxDepthSetting)
    return refuse("The maximum depth " + field("maxDepth") + " is " + Number(env.maxDepth) + "; at most " +
                  Number(kMaxDepthSetting) + " is allowed.");
  // The clamp keeps a bad count from reading past the selectedBuiltins slots.
  const int builtinCount = std::clamp(env.selectedBuiltinCount, 0, kSelectedBuiltinSlots);
  for (int k = 0; k < builtinCount; ++k) {
    const std::string& item = env.selectedBuiltins[static_cast<size_t>(k)];
    if (!IsSelectableBuiltin(item))
      return refuse("The selected built-in \"" + item +
                    "\" " + field("selectedBuiltins") + " is not one of the built-in functions and statements Kelvor offers.");
  }
  // A population of 1000000 with no honor roll gets 33554432 / 2000000 = 16 nodes per tree, below
  // kMinTreeNodes.
  if (TreeNodeLimit(env) < kMinTreeNodes) {
    // The largest population whose trees still get kMinTreeNodes each.
    const int64_t trees = kRunNodeBudget / (kMinTreeNodes * NodeUnits(env));
    // For that case, trees = 33554432 / 32 = 1048576, so at most 524288 Individuals fit; the max
    // keeps the figure from going negative when the honor roll alone is too large.
    const int64_t most = std::max<int64_t>(0, (trees - std::max(env.honorRollSize, 0)) / 2);
    std::string message = "The population size " + field("populationSize") + " of " + Number(env.populationSize) +
                          " is too large to fit in memory with these settings; at most " + Number(most) +
                          " Individuals fit";
    // The string clause appears only when strings add weight, that is, stringLengthHigh is at
    // least 128.
    if (env.randomStrings && NodeUnits(env) > 1) message += " with random strings of up to " +
                                                             Number(std::min(env.stringLengthHigh, kMaxRandomStringLength)) +
                                                             " characters";
    if (env.honorRollSize > env.populationSize) message += " beside an honor roll of " + Number(env.honorRollSize);
    return refuse(message + ".");
  }
  return true;
}

std::vector<std::string> RunSettingWarnings(const Environment& env, const FieldNames& names) {
  std::vector<std::string> warnings;
  // At most one loop warning is added: the first selected loop ends the search.
  if (env.maxEvaluations == 0) {
    const int builtinCount = std::clamp(env.selectedBuiltinCount, 0, kSelectedBuiltinSlots);
    for (int k = 0; k < builtinCount; ++k) {
      const std::string_view name = BuiltinNameOfItem(env.selectedBuiltins[static_cast<size_t>(k)]);
      const BuiltinInfo* builtin = FindOfferedBuiltin(name);
      if (builtin && (builtin->uses & BuiltinUse::kLoop)) {
        warnings.push_back("Warning: the loop " + std::string(name) +
                           " is selected and there is no evaluation limit (" + names.Of("maxEvaluations") + " is 0), so an evolved "
                           "loop can run for a very long time; set a limit to bound each program run.");
        break;
      }
    }
  }
  // Breeding mutates when a draw from [0, 1) is below the rate: any rate below 0 acts
  // as 0 %, any above 100 as 100 %.
  const double rate = env.mutationRatePercent;
  // Written as a negation so that NaN, which fails both comparisons, is caught too.
  if (!(rate >= 0 && rate <= 100)) {
    warnings.push_back("Warning: the mutation rate (" + names.Of("mutationRatePercent") + ") is " + Decimal(rate) +
                       (std::isnan(rate) ? ", not a number" : " %, outside 0 to 100 %") +
                       "; a run mutates as it would at " + (rate > 100 ? "100 %." : "0 %, that is never."));
  }
  return warnings;
}

}  // namespace kelvor
