#include "engine/operator_context.h"

#include <algorithm>

#include "document/environment.h"
#include "document/environment_doc.h"
#include "document/run_limits.h"
#include "engine/generation.h"
#include "language/function_table.h"

namespace kelvor {

namespace {

// Nodes of a full tree of this depth whose every node has fanout operands, or more than
// ceiling when that is larger.
int64_t WorstCaseNodes(int depth, int fanout, int64_t ceiling) {
  int64_t total = 0;
  int64_t level = 1;
  for (int d = 0; d < depth; ++d) {
    total += level;
    if (total > ceiling) return ceiling + 1;
    level *= std::max(fanout, 0);
    if (level > ceiling) level = ceiling + 1;
  }
  return total;
}

}  // namespace

RunRules::RunRules(const PreparedRun& prepared) : prepared_(prepared), cases_(*prepared.environment) {
  const Environment& env = *prepared_.environment;
  maxDepth_ = std::clamp(env.maxDepth, 1, kMaxTreeDepth);
  minDepth_ = std::clamp(env.minDepth, 1, maxDepth_);

  for (const AttributeDecl& attribute : env.attributes) {
    attributeDecls_.emplace_back(attribute.name, DataTypeFromName(attribute.type));
    if (!attribute.persistent) resetNames_.push_back(attribute.name);
    if (attribute.available) hasAvailableAttribute_ = true;
  }

  bool zeroParameterTerminal = false;
  if (prepared_.selectableFunctions && prepared_.functionTable) {
    const FunctionTable& functions = *prepared_.functionTable;
    for (const SelectableFunction& entry : prepared_.selectableFunctions->Entries()) {
      SelectableInfo info;
      info.name = entry.name;
      info.isUserFunction = entry.isUserFunction;
      info.returnType = entry.isUserFunction ? functions.ReturnType(entry.name) : BuiltinReturnType(entry.name);
      info.builtin = entry.isUserFunction ? -1 : BuiltinGenerationIndex(entry.name);
      info.zeroParameterValue = functions.Exists(entry.name) && functions.ReturnType(entry.name) != DataType::Void &&
                                functions.ParamCount(entry.name) == 0;
      if (info.zeroParameterValue) zeroParameterTerminal = true;
      int fanout = 0;
      if (info.isUserFunction) {
        const int count = std::clamp(functions.ParamCount(entry.name), 0, ProgramNode::kSlots - 1);
        for (int k = 0; k < count; ++k) info.parameterTypes.push_back(functions.ParamType(entry.name, k));
        fanout = count + (info.returnType == DataType::Void ? 1 : 0);
      } else if (info.builtin >= 0) {
        fanout = BuiltinFanout(info.builtin);
      }
      maxFanout_ = std::max(maxFanout_, fanout);
      selectable_.push_back(std::move(info));
    }
  }
  // Trees are counted only where the depth limit alone does not keep them within the
  // node limit; ordinary settings never need it.
  treeNodeLimit_ = std::max<int64_t>(1, prepared_.treeNodeLimit > 0 ? prepared_.treeNodeLimit : kelvor::TreeNodeLimit(env));
  nodeLimitBinds_ = WorstCaseNodes(maxDepth_, maxFanout_, treeNodeLimit_) > treeNodeLimit_;
  // Whether the terminal draw can ever end: some kind must be switched on and able to
  // make a node.
  terminalPossible_ = env.useArguments || env.randomStrings || env.randomBooleanConstants ||
                      env.randomNumericConstants || (env.selectableAttributes && hasAvailableAttribute_) ||
                      zeroParameterTerminal;
}

DataType RunRules::ArgumentType(int n) const {
  if (n < 0 || n >= static_cast<int>(kArgumentNames.size())) return DataType::Number;
  return cases_.ArgumentType(n);
}

}  // namespace kelvor
