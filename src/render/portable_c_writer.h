#pragma once
// The writer of portable C, shared by its two halves: the walk of the evolved tree,
// which builds the C expressions (portable_c_walk.cpp), and the file it then writes
// around them (portable_c.cpp).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "language/program_runner.h"
#include "render/portable_c.h"
#include "render/portable_c_expr.h"
#include "render/portable_c_helpers.h"

namespace kelvor::portable_c {

inline std::string ArgumentName(int k) { return "arg" + std::to_string(k + 1); }
inline std::string FunctionName(const std::string& name) { return "u_" + name; }
inline std::string ParameterName(const std::string& name) { return "p_" + name; }

// How kelvor_evolved takes an argument: as the number, the truth or the text of it.
enum class ArgumentForm { kNumber, kTruth, kText };

// What a node's parent reads from it; kRoot is the program's value, with its text.
enum class Read { kNumber, kTruth, kRoot };

// The C type of an expression.
enum class CType { kDouble, kInt, kText };

struct Expr {
  CExpr c;
  CType type = CType::kDouble;
  int64_t count = 0;   // evaluations Kelvor makes at most
  int32_t depth = 0;   // nesting, this node included
  int32_t calls = 0;   // user-function calls open at once at most
};

class Writer {
 public:
  Writer(const PortableCInput& input, const std::array<ArgumentForm, 6>& forms, const std::string& resultName)
      : input_(input), forms_(forms), resultName_(resultName) {
    const ProgramNode* root = input.branch;
    // A call at the root whose body divides writes the "1.0" of a zero divisor itself.
    if (root && root->GetCode() == NodeCode::FunctionCall)
      if (const FunctionSignature* f = input.functions.Find(root->GetText()); f && f->body)
        if (const ProgramNode* value = f->body->GetChild(1); value && value->GetCode() == NodeCode::Divide)
          writesText_ = f->name;
  }

  bool Walk() {
    root_ = Node(input_.branch, Read::kRoot);
    if (!refusal_.empty()) return false;
    if (root_.calls > ProgramRunner::kMaxCallDepth)
      return Refuse("user-function calls nested more than " + std::to_string(ProgramRunner::kMaxCallDepth) +
                    " deep, where Kelvor's calls stop");
    // The base program's Assign and RPB() come before the tree.
    if (2 + root_.depth > ProgramRunner::kMaxEvaluationNesting)
      return Refuse("evaluations nested more than " + std::to_string(ProgramRunner::kMaxEvaluationNesting) +
                    " deep, where Kelvor ends a run");
    if (input_.evaluationLimit != 0 && 2 + root_.count > input_.evaluationLimit)
      return Refuse("the evaluation limit: the environment stops an evaluation after " +
                    std::to_string(input_.evaluationLimit) + " evaluations, and this program may make " +
                    std::to_string(2 + root_.count));
    return true;
  }

  const std::string& Refusal() const { return refusal_; }
  bool ArgumentTextRead(int k) const { return textRead_[static_cast<size_t>(k)]; }

  std::string File() const;

 private:
  struct CallScope {
    const FunctionSignature* function;
    int set;      // parameters given their values so far
    bool inBody;  // past the arguments
  };
  struct FunctionInfo {
    enum State { kNone, kVisiting, kDone } state = kNone;
    Expr body;
    std::set<std::string> freeNames;  // names its body reads from outside its own call
    std::set<int> arguments;          // the arguments among them
    std::set<std::string> parametersRead;
    bool writesText = false;
  };
  // What a name reads where it stands.
  struct Resolved {
    enum Kind { kEmpty, kParameter, kArgument, kConstant } kind = kEmpty;
    int index = 0;
    std::string text;
    DataType type = DataType::Number;
  };

  bool Refuse(std::string why) {
    if (refusal_.empty()) refusal_ = std::move(why);
    return false;
  }
  Expr Refused(std::string why) {
    Refuse(std::move(why));
    return {CExpr::Atom("0"), CType::kDouble, 0, 0, 0};
  }
  void Use(Helper helper) { used_.insert(helper); }

  // The function whose body is being written (its C scope), or null at the tree.
  const CallScope* CScope() const {
    for (auto call = calls_.rbegin(); call != calls_.rend(); ++call)
      if (call->inBody) return &*call;
    return nullptr;
  }
  FunctionInfo* CScopeInfo() {
    const CallScope* scope = CScope();
    return scope ? &functions_[scope->function->name] : nullptr;
  }
  // Whether name is one of the names an open call declares.
  const CallScope* CallHolding(const std::string& name) const {
    for (auto call = calls_.rbegin(); call != calls_.rend(); ++call) {
      if (call->function->name == name) return &*call;
      for (const FunctionParameter& parameter : call->function->parameters)
        if (parameter.name == name) return &*call;
    }
    return nullptr;
  }

  std::optional<Resolved> Resolve(const std::string& name);
  Expr Node(const ProgramNode* node, Read read);
  Expr Arithmetic(const ProgramNode& node, Read read);
  Expr Logic(const ProgramNode& node, Read read);
  Expr Comparison(const ProgramNode& node, Read read);
  Expr Terminal(const ProgramNode& node, Read read);
  Expr Call(const ProgramNode& node, Read read);
  Expr Text(const std::string& text, DataType type, Read read, int64_t count);
  // The text "=" compares: a literal, or the C expression of an argument's text.
  std::optional<std::string> ComparedText(const ProgramNode& node, bool& isLiteral, std::string& literal);
  bool RenderFunction(const FunctionSignature& function);

  const PortableCInput& input_;
  std::array<ArgumentForm, 6> forms_;
  const std::string& resultName_;
  std::string writesText_;  // the function called at the root whose body divides
  std::string refusal_;
  Expr root_;
  std::vector<CallScope> calls_;
  std::map<std::string, FunctionInfo> functions_;
  std::vector<std::string> functionOrder_;  // as each body was finished
  std::set<Helper> used_;
  std::array<bool, 6> textRead_{};
  std::array<bool, 6> argumentUsed_{};
  int nesting_ = 0;
};

}  // namespace kelvor::portable_c
