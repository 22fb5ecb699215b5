#pragma once
// What the operators of a run (generation, breeding, selection, fitness testing) read:
// the run's rules, resolved once from the prepared environment, and the few things of
// the run they may touch (the growth budget of the tree being built, the stop check,
// the messages and the progress display) through OperatorContext. They never see the
// Simulation.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/program_node.h"
#include "core/values.h"
#include "document/environment_doc.h"
#include "engine/fitness_cases.h"

namespace kelvor {

struct Environment;
class FunctionTable;
class CompiledProgram;
class SelectableFunctionList;

enum GenerationMode : int { kInitialMode = 0, kBreedingMode = 1, kShrinkageMode = 2 };

// What a run reads from the prepared environment document. The compiled programs are
// only read: each testing thread runs their trees with runners of its own.
struct PreparedRun {
  Environment* environment = nullptr;
  const CompiledProgram* baseProgramCode = nullptr;
  const CompiledProgram* rawFitnessCode = nullptr;
  const CompiledProgram* standardizedFitnessCode = nullptr;
  const FunctionTable* functionTable = nullptr;
  const SelectableFunctionList* selectableFunctions = nullptr;
  DataType rpbContext = kNoRpbContext;
  // The most nodes one tree may hold (TreeNodeLimit of the environment); 0 takes it
  // from the environment.
  int64_t treeNodeLimit = 0;
};

// One selectable name, with what generation needs of it, resolved once per run so that
// generation looks up no name while it builds a tree.
struct SelectableInfo {
  std::string name;
  bool isUserFunction = false;
  DataType returnType = DataType::None;
  int builtin = -1;  // index into the built-in generation table, -1 when not listed
  // A function of the table that takes no parameters and returns a value: one that can
  // stand as a terminal.
  bool zeroParameterValue = false;
  // A user function's parameter types, as many as a node holds.
  std::vector<DataType> parameterTypes;
};

// Nodes generation may still add to the tree it is building (see generation.cpp): every
// slot already promised to a parent (pending) gets at least one node, so a function is
// placed only where its operands still fit.
struct GrowthBudget {
  int64_t used = 0;
  int64_t pending = 0;
  int64_t limit = INT64_MAX;
};

// The rules of one run, fixed when the run is made. The environment is read where it
// is: a run changes its mutation rate when it starts shrinking.
class RunRules {
 public:
  // Generated trees never go deeper than this, whatever depths a file holds, so that
  // the recursive generator and checks stay within the stack.
  static constexpr int kMaxTreeDepth = 256;
  // Long loops inside one step (selection, sorting) look for a stop request this often.
  static constexpr int kStopCheckInterval = 4096;

  explicit RunRules(const PreparedRun& prepared);

  const PreparedRun& Prepared() const { return prepared_; }
  const Environment& Env() const { return *prepared_.environment; }
  const FunctionTable& Functions() const { return *prepared_.functionTable; }
  const std::vector<SelectableInfo>& Selectable() const { return selectable_; }
  // Depth limits as generation uses them (clamped to 1 .. kMaxTreeDepth).
  int MinDepth() const { return minDepth_; }
  int MaxDepth() const { return maxDepth_; }
  int ArgumentCount() const { return cases_.ArgumentCount(); }
  // Whether some attribute is marked available for selection.
  bool HasAvailableAttribute() const { return hasAvailableAttribute_; }
  bool TerminalPossible() const { return terminalPossible_; }
  // Data type of ArgumentN from the first fitness case (Number without one).
  DataType ArgumentType(int n) const;
  // The most nodes one tree may hold in this run, and whether generation and breeding
  // must count nodes to keep to it (they need not when no tree the depth limit allows
  // can be that large).
  int64_t TreeNodeLimit() const { return treeNodeLimit_; }
  bool NodeLimitBinds() const { return nodeLimitBinds_; }
  // The most operands a selectable function or statement has, a chained statement
  // counted as one.
  int MaxFanout() const { return maxFanout_; }
  // Names of the environment's non-persistent attributes, in order.
  const std::vector<std::string>& ResetNames() const { return resetNames_; }
  // Every declared attribute name with its type code, in order.
  const std::vector<std::pair<std::string, DataType>>& AttributeDecls() const { return attributeDecls_; }
  // The fitness cases, read once when the run is made.
  const FitnessCases& Cases() const { return cases_; }

 private:
  PreparedRun prepared_;
  std::vector<SelectableInfo> selectable_;
  std::vector<std::string> resetNames_;
  std::vector<std::pair<std::string, DataType>> attributeDecls_;
  FitnessCases cases_;
  int minDepth_ = 1;
  int maxDepth_ = 1;
  bool hasAvailableAttribute_ = false;
  bool terminalPossible_ = true;
  int64_t treeNodeLimit_ = INT64_MAX;
  bool nodeLimitBinds_ = false;
  int maxFanout_ = 0;
};

// What the operators may do to the run around them.
class OperatorHost {
 public:
  virtual ~OperatorHost() = default;
  // Pumps one message of the caller's loop and tells whether the run is to stop: for
  // long loops.
  virtual bool StopSeen() = 0;
  // Whether the run is to stop, without pumping.
  virtual bool StopRequested() const = 0;
  // Shows text at most once per run (key picks the text).
  virtual void ShowMessageOnce(int key, const std::string& text) = 0;
  // Ends the run at its next stop test because the engine cannot go on; text is shown.
  virtual void StopWithError(int key, const std::string& text) = 0;
  virtual void ShowProgress(int done, int total) = 0;
  virtual void ShowStatus(const std::string& text) = 0;
  // Generation and breeding call this once the first count population slots are final,
  // so that other threads may test them meanwhile.
  virtual void SlotsFinal(int count) = 0;
};

// What an operator gets: the run's rules, the mode of the generation being made, the
// growth budget of the tree being built and the host.
struct OperatorContext {
  const RunRules& rules;
  int mode = kBreedingMode;
  GrowthBudget& growth;
  OperatorHost& host;
};

}  // namespace kelvor
