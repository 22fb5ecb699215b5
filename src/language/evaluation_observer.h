#pragma once
// What the tree interpreter reports, step by step, to one who watches a run: each
// evaluation as it begins and the value it gives, what changes the attributes, loop
// iterations, user-function calls and returns, and where the run was cut short. A
// runner without an observer runs code that holds no trace of it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/node_codes.h"
#include "core/program_node.h"

namespace kelvor {

class EvaluationObserver {
 public:
  // Why an evaluation was not made (it yields "TIMEOUTERROR").
  enum class Cut { kLimit, kNesting, kStopped };
  // Why a call of a user function did not run its body.
  enum class CallSkipped { kTooDeep, kUnknown };

  virtual ~EvaluationObserver() = default;

  // Evaluation number count of the run begins at node.
  virtual void Enter(const ProgramNode& node, int64_t count) = 0;
  // The evaluation begun last and not left yet gave value.
  virtual void Leave(std::string_view value) = 0;
  // Evaluation number count, of node, was not made.
  virtual void Refused(const ProgramNode& node, int64_t count, Cut why) = 0;
  // A write to name's newest entry, which changed it from before to after; a name not
  // declared is not written (declared false).
  virtual void Assigned(std::string_view name, bool declared, const std::string& before,
                        const std::string& after) = 0;
  virtual void Declared(std::string_view name, DataType type, int level) = 0;
  // Iteration number (from 1) of a While or DoUntil begins.
  virtual void Iteration(const ProgramNode& loop, int64_t number) = 0;
  // A call's level exists and its parameters hold their arguments; its body runs next.
  virtual void Called(const ProgramNode& call, int level,
                      const std::vector<std::pair<std::string, std::string>>& parameters) = 0;
  virtual void Skipped(const ProgramNode& call, CallSkipped why) = 0;
  // The call's value, read before its level is removed.
  virtual void Returned(const ProgramNode& call, int level, const std::string& value) = 0;
  // Push and Pop on the stack attribute stack: its text before and after.
  virtual void Pushed(std::string_view stack, const std::string& value, const std::string& before,
                      const std::string& after) = 0;
  virtual void Popped(std::string_view stack, const std::string& top, const std::string& before,
                      const std::string& after) = 0;
};

}  // namespace kelvor
