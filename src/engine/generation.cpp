#include "engine/generation.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "core/builtins.h"
#include "core/values.h"
#include "document/environment.h"
#include "document/run_limits.h"

namespace kelvor {

namespace {

// Message keys for ShowMessageOnce.
constexpr int kNoTerminalKey = 0;
constexpr int kCatastrophicKey = 1;

bool ReturnTypeMatches(DataType returnType, DataType requested) {
  return returnType == requested ||
         (requested == DataType::AnyValue &&
          (returnType == DataType::Number || returnType == DataType::Boolean));
}

// An AttributeRef to a random attribute available for selection; the caller has made
// sure one exists.
ProgramNode::Ptr RandomAttribute(MersenneRandom& random, const RunRules& rules) {
  const auto& attributes = rules.Env().attributes;
  const int count = static_cast<int>(attributes.size());
  for (;;) {
    const int index = random.RandomIndex(count);
    if (index < count && attributes[static_cast<size_t>(index)].available)
      return std::make_unique<ProgramNode>(NodeCode::AttributeRef,
                                           attributes[static_cast<size_t>(index)].name);
  }
}

// Node counting. Each Grow/Full call fills one slot that was promised (pending) with
// one node; a function promises its operands. A function may take a slot only when
// its operands fit beside every slot already promised, so a tree never passes the
// limit: once it is near, the remaining slots get terminals.
void FillSlot(GrowthBudget& growth) {
  --growth.pending;
  ++growth.used;
}
bool FunctionFits(const OperatorContext& context) {
  const GrowthBudget& growth = context.growth;
  return growth.used + growth.pending + context.rules.MaxFanout() <= growth.limit;
}

// Appends the statement that follows a generated statement, when the draw says so. Its
// slot was promised with the statement; it is released when nothing follows.
void MaybeChainNext(MersenneRandom& random, const OperatorContext& context, ProgramNode& node, int depth) {
  const double r = random.NextDouble();
  if (r > 0.33 || depth < context.rules.MinDepth())
    node.AppendChild(GenerateSubtree(random, context, depth + 1, DataType::Void));
  else
    --context.growth.pending;
}

std::string NumericConstantText(double r, const Environment& env) {
  const double v = (env.numericRangeHigh - env.numericRangeLow + 1.0) * r + env.numericRangeLow;
  std::string text = FormatNumber(v);
  const size_t point = text.find('.');
  if (point == std::string::npos) return text;  // inf or nan: no point to cut at
  const long long keep = static_cast<long long>(point) + env.numericDecimalPlaces;
  text.resize(static_cast<size_t>(std::clamp<long long>(keep, 0, static_cast<long long>(text.size()))));
  return text;
}

std::string RandomString(MersenneRandom& random, const Environment& env) {
  const long long lengthSpan = static_cast<long long>(env.stringLengthHigh) - env.stringLengthLow + 1;
  long long n = env.stringLengthLow +
                random.RandomIndex(static_cast<int>(std::clamp<long long>(lengthSpan, INT32_MIN, INT32_MAX)));
  n = std::clamp<long long>(n, 0, kMaxRandomStringLength);
  const long long charSpan = static_cast<long long>(env.asciiHigh) - env.asciiLow - 1;
  const int span = static_cast<int>(std::clamp<long long>(charSpan, INT32_MIN, INT32_MAX));
  std::string text;
  text.reserve(static_cast<size_t>(n));
  for (long long i = 0; i < n; ++i) {
    const long long code = env.asciiLow + static_cast<long long>(random.RandomIndex(span));
    text += static_cast<char>(static_cast<unsigned char>(code & 0xFF));
  }
  return text;
}

}  // namespace

int BuiltinFanout(int index) {
  if (index < 0 || index >= static_cast<int>(kBuiltins.size())) return 0;
  const BuiltinInfo& shape = kBuiltins[static_cast<size_t>(index)];
  return shape.operandCount + (shape.chains ? 1 : 0);
}

void BeginGrowth(GrowthBudget& growth, int64_t limit) {
  growth.used = 0;
  growth.pending = 1;  // the root's slot
  growth.limit = limit;
}

int BuiltinGenerationIndex(const std::string& name) {
  const BuiltinInfo* builtin = FindOfferedBuiltin(name);
  if (builtin) return static_cast<int>(builtin - kBuiltins.data());
  return -1;
}

ProgramNode::Ptr FallbackNode(DataType type) {
  // Requests for 4 (none) and 6 (an attribute slot) reach the generator only through
  // mutation, at a Pop or at a statement chained where its own code gives no type: a
  // statement's place, so they get the statement's node.
  struct Fallback {
    int32_t code;
    const char* text;
  };
  static constexpr std::array<Fallback, 7> kFallbacks = {{
      {NodeCode::NumberConstant, "1"},   // 0 Number
      {NodeCode::BooleanConstant, "1"},  // 1 Boolean
      {NodeCode::StringConstant, "1"},   // 2 String
      {NodeCode::NoOp, ""},              // 3 Void
      {NodeCode::NoOp, ""},              // 4 none
      {NodeCode::NumberConstant, "1"},   // 5 a value slot
      {NodeCode::NoOp, ""},              // 6 an attribute slot
  }};
  const int32_t code = DataTypeCode(type);
  const Fallback& fallback = code >= 0 && code < static_cast<int32_t>(kFallbacks.size())
                                 ? kFallbacks[static_cast<size_t>(code)]
                                 : kFallbacks[0];
  return std::make_unique<ProgramNode>(fallback.code, fallback.text);
}

void DeclareIndividualAttributes(const RunRules& rules, Individual& individual) {
  for (const auto& [name, type] : rules.AttributeDecls())
    individual.attributes.Declare(type, name, 0);
}

namespace {
ProgramNode::Ptr GrowInitialTree(MersenneRandom& random, const OperatorContext& context) {
  const RunRules& rules = context.rules;
  BeginGrowth(context.growth, rules.NodeLimitBinds() ? rules.TreeNodeLimit() : INT64_MAX);
  const DataType type = rules.Prepared().rpbContext;
  switch (rules.Env().generationStrategy) {
    case GenerationStrategy::Full:
      return FullSubtree(random, context, 1, type);
    case GenerationStrategy::HalfAndHalf:
      return random.NextDouble() < 0.5 ? GrowSubtree(random, context, 1, type) : FullSubtree(random, context, 1, type);
    default:
      return GrowSubtree(random, context, 1, type);
  }
}
}  // namespace

ProgramNode::Ptr GenerateInitialTree(MersenneRandom& random, const OperatorContext& context) {
  // Laid out in one block, like every tree bred later: the nodes it grew in go back to
  // the node cache at once and serve the next tree, instead of waiting there unused
  // once the first generation is gone.
  const ProgramNode::Ptr grown = GrowInitialTree(random, context);
  return grown ? grown->Copy() : nullptr;
}

ProgramNode::Ptr GenerateSubtree(MersenneRandom& random, const OperatorContext& context, int depth, DataType type) {
  if (context.mode != kInitialMode) return GrowSubtree(random, context, depth, type);
  switch (context.rules.Env().generationStrategy) {
    case GenerationStrategy::Full:
      return FullSubtree(random, context, depth, type);
    case GenerationStrategy::HalfAndHalf:
      return random.NextDouble() > 0.5 ? GrowSubtree(random, context, depth, type)
                                       : FullSubtree(random, context, depth, type);
    default:
      return GrowSubtree(random, context, depth, type);
  }
}

ProgramNode::Ptr GrowSubtree(MersenneRandom& random, const OperatorContext& context, int depth, DataType type) {
  FillSlot(context.growth);
  if (!FunctionFits(context)) return GenerateTerminal(random, context, type);
  if (depth < context.rules.MinDepth()) return GenerateFunctionNode(random, context, depth, type);
  // Any depth at or past the maximum is terminal, so that no setting can make
  // generation run on.
  if (depth >= context.rules.MaxDepth()) return GenerateTerminal(random, context, type);
  const double p = context.mode == kShrinkageMode ? 0.8 : 0.667;
  if (random.NextDouble() > p) return GenerateFunctionNode(random, context, depth, type);
  return GenerateTerminal(random, context, type);
}

ProgramNode::Ptr FullSubtree(MersenneRandom& random, const OperatorContext& context, int depth, DataType type) {
  FillSlot(context.growth);
  if (depth >= context.rules.MaxDepth() || !FunctionFits(context)) return GenerateTerminal(random, context, type);
  return GenerateFunctionNode(random, context, depth, type);
}

int GetRandomFunction(MersenneRandom& random, const OperatorContext& context) {
  const int count = static_cast<int>(context.rules.Selectable().size());
  const int index = random.RandomIndex(count);
  if (index >= count) {
    context.host.ShowMessageOnce(kCatastrophicKey, kCatastrophicMessage);
    return -1;
  }
  return index;
}

ProgramNode::Ptr GenerateFunctionNode(MersenneRandom& random, const OperatorContext& context, int depth, DataType type) {
  const auto& selectable = context.rules.Selectable();
  for (int attempt = 0; attempt < 256; ++attempt) {
    const int index = GetRandomFunction(random, context);
    // The name "Catastrophic error!" stands for a missing entry; it is no built-in, so
    // its type is none.
    const DataType returnType = index < 0 ? DataType::None : selectable[static_cast<size_t>(index)].returnType;
    if (!ReturnTypeMatches(returnType, type)) continue;
    if (index < 0) return FallbackNode(type);
    const SelectableInfo& info = selectable[static_cast<size_t>(index)];
    if (!info.isUserFunction) return GenerateBuiltinNode(random, context, index, depth, type);

    auto node = std::make_unique<ProgramNode>(NodeCode::FunctionCall, info.name);
    const int count = static_cast<int>(info.parameterTypes.size());
    context.growth.pending += count + (info.returnType == DataType::Void ? 1 : 0);
    for (int k = 0; k < count; ++k)
      node->SetChild(k, GenerateSubtree(random, context, depth + 1, info.parameterTypes[static_cast<size_t>(k)]));
    if (info.returnType == DataType::Void) MaybeChainNext(random, context, *node, depth);
    return node;
  }
  return FallbackNode(type);
}

ProgramNode::Ptr GenerateBuiltinNode(MersenneRandom& random, const OperatorContext& context, int index,
                                     int depth, DataType type) {
  const SelectableInfo& info = context.rules.Selectable()[static_cast<size_t>(index)];
  // A name without a generation rule, or a statement that needs an attribute when none
  // is available, stands in as the fallback node rather than an ill-formed node.
  if (info.builtin < 0) return FallbackNode(type);
  const BuiltinInfo& shape = kBuiltins[static_cast<size_t>(info.builtin)];
  const auto operands = std::span(shape.operands).first(static_cast<size_t>(shape.operandCount));
  if (!context.rules.HasAvailableAttribute() &&
      std::any_of(operands.begin(), operands.end(),
                  [](const Operand& operand) { return operand.kind == Operand::Kind::Attribute; }))
    return FallbackNode(type);

  auto node = std::make_unique<ProgramNode>(shape.code, info.name);
  context.growth.pending += BuiltinFanout(info.builtin);
  for (int k = 0; k < shape.operandCount; ++k) {
    const Operand& operand = operands[static_cast<size_t>(k)];
    switch (operand.kind) {
      case Operand::Kind::Attribute:
        FillSlot(context.growth);
        node->SetChild(k, RandomAttribute(random, context.rules));
        break;
      case Operand::Kind::NoOp:
        FillSlot(context.growth);
        node->SetChild(k, std::make_unique<ProgramNode>(NodeCode::NoOp, ""));
        break;
      case Operand::Kind::Subtree:
        node->SetChild(k, GenerateSubtree(random, context, depth + 1, operand.type));
        break;
    }
  }
  if (shape.chains) MaybeChainNext(random, context, *node, depth);
  return node;
}

ProgramNode::Ptr GenerateTerminal(MersenneRandom& random, const OperatorContext& context, DataType type) {
  if (type == DataType::Void) return std::make_unique<ProgramNode>(NodeCode::NoOp, "");
  if (!context.rules.TerminalPossible()) {
    // Nothing can make a terminal: say so once and end the run at its next stop test;
    // meanwhile a constant keeps the tree whole.
    context.host.StopWithError(kNoTerminalKey, kNoTerminalMessage);
    return FallbackNode(type);
  }
  const Environment& env = context.rules.Env();
  for (;;) {
    switch (random.RandomIndex(6)) {
      case 0:
        if (env.useArguments) {
          // ArgumentCount is at most 6, so the index is one digit.
          const int index = random.RandomIndex(context.rules.ArgumentCount());
          std::string name = "Argument0";
          name.back() = static_cast<char>('0' + std::clamp(index, 0, 9));
          return std::make_unique<ProgramNode>(NodeCode::AttributeRef, std::move(name));
        }
        break;
      case 1:
        if (env.selectableAttributes && context.rules.HasAvailableAttribute())
          return RandomAttribute(random, context.rules);
        break;
      case 2:
        if (env.randomNumericConstants)
          return std::make_unique<ProgramNode>(NodeCode::NumberConstant,
                                               NumericConstantText(random.NextDouble(), env));
        break;
      case 3:
        if (env.randomBooleanConstants)
          return std::make_unique<ProgramNode>(NodeCode::BooleanConstant,
                                               random.NextDouble() > 0.5 ? "TRUE" : "FALSE");
        break;
      case 4:
        if (env.randomStrings)
          return std::make_unique<ProgramNode>(NodeCode::StringConstant, RandomString(random, env));
        break;
      default: {
        const int index = GetRandomFunction(random, context);
        if (index < 0) break;
        const SelectableInfo& info = context.rules.Selectable()[static_cast<size_t>(index)];
        if (info.zeroParameterValue) return std::make_unique<ProgramNode>(NodeCode::FunctionCall, info.name);
        break;
      }
    }
  }
}

}  // namespace kelvor
