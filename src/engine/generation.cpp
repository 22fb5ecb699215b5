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
#include "language/function_table.h"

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
ProgramNode::Ptr RandomAttribute(MersenneRandom& random, const Simulation& simulation) {
  const auto& attributes = simulation.Env().attributes;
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
bool FunctionFits(Simulation& simulation) {
  const GrowthBudget& growth = simulation.Growth();
  return growth.used + growth.pending + simulation.MaxFanout() <= growth.limit;
}

// Appends the statement that follows a generated statement, when the draw says so. Its
// slot was promised with the statement; it is released when nothing follows.
void MaybeChainNext(MersenneRandom& random, Simulation& simulation, ProgramNode& node, int depth) {
  const double r = random.NextDouble();
  if (r > 0.33 || depth < simulation.MinDepth())
    node.AppendChild(GenerateSubtree(random, simulation, depth + 1, DataType::Void));
  else
    --simulation.Growth().pending;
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

void BeginGrowth(Simulation& simulation, int64_t limit) {
  GrowthBudget& growth = simulation.Growth();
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

void DeclareIndividualAttributes(const Simulation& simulation, Individual& individual) {
  for (const auto& [name, type] : simulation.AttributeDecls())
    individual.attributes.Declare(type, name, 0);
}

bool GenerateInitialPopulation(MersenneRandom& random, Simulation& simulation) {
  simulation.generationMode = kInitialMode;
  const Environment& env = simulation.Env();
  const int count = static_cast<int>(simulation.population.size());
  const DataType context = simulation.Prepared().rpbContext;
  const int64_t limit = simulation.NodeLimitBinds() ? simulation.TreeNodeLimit() : INT64_MAX;
  for (int i = 0; i < count; ++i) {
    simulation.PumpMessage();
    simulation.display.ShowProgress(i, count);
    if (simulation.StopSeen()) break;
    BeginGrowth(simulation, limit);
    ProgramNode::Ptr tree;
    switch (env.generationStrategy) {
      case GenerationStrategy::Full:
        tree = FullSubtree(random, simulation, 1, context);
        break;
      case GenerationStrategy::HalfAndHalf:
        tree = random.NextDouble() < 0.5 ? GrowSubtree(random, simulation, 1, context)
                                         : FullSubtree(random, simulation, 1, context);
        break;
      default:
        tree = GrowSubtree(random, simulation, 1, context);
        break;
    }
    Individual& individual = simulation.population[static_cast<size_t>(i)];
    individual.tree = std::move(tree);
    individual.identifier = simulation.nextIdentifier++;
    individual.fitness = 0;
    individual.attributes.Clear();
    DeclareIndividualAttributes(simulation, individual);
    simulation.SlotsFinal(i + 1);
  }
  return true;
}

ProgramNode::Ptr GenerateSubtree(MersenneRandom& random, Simulation& simulation, int depth, DataType type) {
  if (simulation.generationMode != kInitialMode) return GrowSubtree(random, simulation, depth, type);
  switch (simulation.Env().generationStrategy) {
    case GenerationStrategy::Full:
      return FullSubtree(random, simulation, depth, type);
    case GenerationStrategy::HalfAndHalf:
      return random.NextDouble() > 0.5 ? GrowSubtree(random, simulation, depth, type)
                                       : FullSubtree(random, simulation, depth, type);
    default:
      return GrowSubtree(random, simulation, depth, type);
  }
}

ProgramNode::Ptr GrowSubtree(MersenneRandom& random, Simulation& simulation, int depth, DataType type) {
  FillSlot(simulation.Growth());
  if (!FunctionFits(simulation)) return GenerateTerminal(random, simulation, type);
  if (depth < simulation.MinDepth()) return GenerateFunctionNode(random, simulation, depth, type);
  // Any depth at or past the maximum is terminal, so that no setting can make
  // generation run on.
  if (depth >= simulation.MaxDepth()) return GenerateTerminal(random, simulation, type);
  const double p = simulation.generationMode == kShrinkageMode ? 0.8 : 0.667;
  if (random.NextDouble() > p) return GenerateFunctionNode(random, simulation, depth, type);
  return GenerateTerminal(random, simulation, type);
}

ProgramNode::Ptr FullSubtree(MersenneRandom& random, Simulation& simulation, int depth, DataType type) {
  FillSlot(simulation.Growth());
  if (depth >= simulation.MaxDepth() || !FunctionFits(simulation)) return GenerateTerminal(random, simulation, type);
  return GenerateFunctionNode(random, simulation, depth, type);
}

int GetRandomFunction(MersenneRandom& random, Simulation& simulation) {
  const int count = static_cast<int>(simulation.Selectable().size());
  const int index = random.RandomIndex(count);
  if (index >= count) {
    simulation.ShowMessageOnce(kCatastrophicKey, kCatastrophicMessage);
    return -1;
  }
  return index;
}

ProgramNode::Ptr GenerateFunctionNode(MersenneRandom& random, Simulation& simulation, int depth, DataType type) {
  const auto& selectable = simulation.Selectable();
  for (int attempt = 0; attempt < 256; ++attempt) {
    const int index = GetRandomFunction(random, simulation);
    // The name "Catastrophic error!" stands for a missing entry; it is no built-in, so
    // its type is none.
    const DataType returnType = index < 0 ? DataType::None : selectable[static_cast<size_t>(index)].returnType;
    if (!ReturnTypeMatches(returnType, type)) continue;
    if (index < 0) return FallbackNode(type);
    const SelectableInfo& info = selectable[static_cast<size_t>(index)];
    if (!info.isUserFunction) return GenerateBuiltinNode(random, simulation, index, depth, type);

    const FunctionTable& functions = simulation.Functions();
    auto node = std::make_unique<ProgramNode>(NodeCode::FunctionCall, info.name);
    const int count = std::clamp(functions.ParamCount(info.name), 0, ProgramNode::kSlots - 1);
    simulation.Growth().pending += count + (info.returnType == DataType::Void ? 1 : 0);
    for (int k = 0; k < count; ++k)
      node->SetChild(k, GenerateSubtree(random, simulation, depth + 1, functions.ParamType(info.name, k)));
    if (info.returnType == DataType::Void) MaybeChainNext(random, simulation, *node, depth);
    return node;
  }
  return FallbackNode(type);
}

ProgramNode::Ptr GenerateBuiltinNode(MersenneRandom& random, Simulation& simulation, int index,
                                     int depth, DataType type) {
  const SelectableInfo& info = simulation.Selectable()[static_cast<size_t>(index)];
  // A name without a generation rule, or a statement that needs an attribute when none
  // is available, stands in as the fallback node rather than an ill-formed node.
  if (info.builtin < 0) return FallbackNode(type);
  const BuiltinInfo& shape = kBuiltins[static_cast<size_t>(info.builtin)];
  const auto operands = std::span(shape.operands).first(static_cast<size_t>(shape.operandCount));
  if (!simulation.HasAvailableAttribute() &&
      std::any_of(operands.begin(), operands.end(),
                  [](const Operand& operand) { return operand.kind == Operand::Kind::Attribute; }))
    return FallbackNode(type);

  auto node = std::make_unique<ProgramNode>(shape.code, info.name);
  simulation.Growth().pending += BuiltinFanout(info.builtin);
  for (int k = 0; k < shape.operandCount; ++k) {
    const Operand& operand = operands[static_cast<size_t>(k)];
    switch (operand.kind) {
      case Operand::Kind::Attribute:
        FillSlot(simulation.Growth());
        node->SetChild(k, RandomAttribute(random, simulation));
        break;
      case Operand::Kind::NoOp:
        FillSlot(simulation.Growth());
        node->SetChild(k, std::make_unique<ProgramNode>(NodeCode::NoOp, ""));
        break;
      case Operand::Kind::Subtree:
        node->SetChild(k, GenerateSubtree(random, simulation, depth + 1, operand.type));
        break;
    }
  }
  if (shape.chains) MaybeChainNext(random, simulation, *node, depth);
  return node;
}

ProgramNode::Ptr GenerateTerminal(MersenneRandom& random, Simulation& simulation, DataType type) {
  if (type == DataType::Void) return std::make_unique<ProgramNode>(NodeCode::NoOp, "");
  if (!simulation.TerminalPossible()) {
    // Nothing can make a terminal: say so once and end the run at its next stop test;
    // meanwhile a constant keeps the tree whole.
    simulation.StopWithError(kNoTerminalKey, kNoTerminalMessage);
    return FallbackNode(type);
  }
  const Environment& env = simulation.Env();
  for (;;) {
    switch (random.RandomIndex(6)) {
      case 0:
        if (env.useArguments) {
          // ArgumentCount is at most 6, so the index is one digit.
          const int index = random.RandomIndex(simulation.ArgumentCount());
          std::string name = "Argument0";
          name.back() = static_cast<char>('0' + std::clamp(index, 0, 9));
          return std::make_unique<ProgramNode>(NodeCode::AttributeRef, std::move(name));
        }
        break;
      case 1:
        if (env.selectableAttributes && simulation.HasAvailableAttribute())
          return RandomAttribute(random, simulation);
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
        const int index = GetRandomFunction(random, simulation);
        if (index < 0) break;
        const SelectableInfo& info = simulation.Selectable()[static_cast<size_t>(index)];
        if (info.zeroParameterValue) return std::make_unique<ProgramNode>(NodeCode::FunctionCall, info.name);
        break;
      }
    }
  }
}

}  // namespace kelvor
