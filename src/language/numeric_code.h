#pragma once
// A compact form of the expressions evolution builds most: arithmetic, math functions,
// Not/And/Or, comparisons (of texts where "=" compares two terminals), constants,
// attribute references and calls of user functions whose body assigns such an
// expression to the result. The tree is flattened once into a postfix list run over a
// stack of doubles, so each fitness case costs a pass over a small array instead of a
// walk over the tree that builds a text per node.
//
// Building (numeric_code_build.cpp: one emitter per node kind) and running
// (numeric_code_run.cpp) are apart; numeric_code_ops.h holds the instructions.
//
// A code is only read by its runs: what a run changes lives in a Workspace, one per
// thread, so several threads may run one code at once.
//
// It gives exactly what the tree interpreter gives (the same numbers, truths and
// texts, each arithmetic result rounded to six decimals as its text would be, And/Or
// skipping their right operand). It has no side effects, so the caller checks once,
// before a run, that the run can neither pass the evaluation limit nor the nesting
// bound; where it could, the tree interpreter runs instead.

#include <cstdint>
#include <string>
#include <vector>

#include "core/program_node.h"
#include "language/attribute_store.h"
#include "language/numeric_value.h"

namespace kelvor {

class FunctionTable;
struct UserFunctionRecord;
enum class NumericOp : uint8_t;  // the instructions: numeric_code_ops.h

class NumericCode {
 public:
  // How the caller uses the tree's value: as the text Evaluate returns, or as the
  // number the interpreter's Number path reads.
  enum class Use : uint8_t { kValue, kNumber };

  // The value of a kValue run: a numeric value (arithmetic root) or a truth (logic or
  // comparison root).
  struct Result {
    bool isTruth = false;
    bool truth = false;
    NumericValue numeric;
    std::string Text() const;
  };

  // What runs of a code change: the attribute readings, the stack, the case rows and
  // the store entries looked up last. A workspace is made ready for the code it runs
  // whenever that is another code (or the same code built again) than its last.
  class Workspace {
   private:
    friend class NumericCode;
    uint64_t build = 0;  // the build of the code it is ready for; 0 for none
    std::vector<double> slotValues;  // "slots" is a macro where Qt is included
    std::vector<const AttributeStore::Entry*> entries;  // of the store whose version is entriesVersion
    uint64_t entriesVersion = 0;
    std::vector<double> stack;
    std::vector<double> rows;
    std::vector<const std::string*> texts;  // each text slot's text in this run
  };

  // Flattens tree for the given use; false (leaving the code empty) when the tree
  // holds a node this form does not cover, is deeper than maxDepth, or, for kValue,
  // when its root is not an arithmetic, logic or comparison node. Calls of functions
  // are covered, with their bodies taken in, where functions has them; the table must
  // not change while the code is in use.
  bool Build(const ProgramNode* tree, Use use, int32_t maxDepth, const FunctionTable* functions = nullptr);
  // A number no other build in the process has; 0 while the code is empty.
  uint64_t BuildNumber() const { return build_; }
  // The table of the last Build, whether or not it made a code.
  const FunctionTable* Functions() const { return functions_; }
  void Clear();
  bool Empty() const { return code_.empty(); }
  Use BuiltFor() const { return use_; }
  // Whether a kValue code's value is a truth rather than a numeric value.
  bool RootIsTruth() const { return rootIsTruth_; }

  // Evaluations a run makes at most (every node reached once; And/Or may skip some).
  int64_t NodeCount() const { return nodeCount_; }
  // Nesting a run reaches at most: the tree's depth.
  int32_t Depth() const { return depth_; }
  // User-function calls a run has open at once at most (0 without calls).
  int32_t CallNesting() const { return callNesting_; }
  // Whether NodeCount() and Depth() are the whole tree's size and depth: true unless
  // some node holds a subtree beyond its operands, which no run reaches, or the code
  // took in a function's body.
  bool ShapeIsTree() const { return shapeExact_ && !Empty(); }

  // Runs the code against store in work; returns the evaluations made. The store does
  // not change during a run; attribute entries are looked up again only when the
  // store's version has changed since work's last run. A kValue code fills result; a
  // kNumber code gives number.
  int64_t Run(const AttributeStore& store, Result& result, Workspace& work) const;
  int64_t Run(const AttributeStore& store, double& number, Workspace& work) const;

  // ---- Many cases at once ------------------------------------------------------------
  // A code whose attribute readings can be given as rows of numbers can run over many
  // cases in one pass: each operation then loops over the cases, instead of the whole
  // code being dispatched once per case. And/Or compute both operands for every case;
  // the nodes of a right operand a case skips are not counted for that case.
  bool CanRunCases() const { return casesReady_; }
  // How RunCases reads an attribute: as its number, as its truth, or as the truth of a
  // text "=" compares, which must then be a Boolean text (TRUE, FALSE, 1, 0, ...) in
  // every case: two Boolean texts are equal exactly where their truths are.
  enum class CaseRead : uint8_t { kNumber, kTruth, kBooleanText };
  // The attributes the code reads, in the order RunCases takes their values.
  int AttributeCount() const { return static_cast<int>(caseAttributes_.size()); }
  const std::string& AttributeName(int k) const {
    const CaseAttribute& attribute = caseAttributes_[static_cast<size_t>(k)];
    return attribute.read == CaseRead::kBooleanText ? texts_[attribute.from].name : attributes_[attribute.from].name;
  }
  CaseRead AttributeRead(int k) const { return caseAttributes_[static_cast<size_t>(k)].read; }
  // What attribute k holds in each case, read as AttributeRead(k) reads it (a truth as
  // 1 or 0): one per case, or the same in all.
  struct CaseInput {
    const double* perCase = nullptr;
    double constant = 0.0;
  };
  // Runs the code for cases 0..count-1 with inputs[k] for AttributeName(k). A kNumber
  // code writes numbers[c]; a kValue code with an arithmetic root writes numerics[c],
  // and numerics[c].Number() to numbers[c] unless numbers is null; a kValue code with a
  // truth root writes its truth as 1 or 0 to numbers[c]. Returns the evaluations all
  // the cases made together. With lastNumericOnly, numerics is one value, the last
  // case's: a caller that keeps only that one is spared writing the others.
  int64_t RunCases(int count, const CaseInput* inputs, double* numbers, NumericValue* numerics,
                   Workspace& work, bool lastNumericOnly = false) const;

 private:
  // ---- What both halves share ------------------------------------------------------
  using Op = NumericOp;
  struct Instruction {
    Op op;
    MathName math = MathName::kUnknown;
    int32_t a = 0;  // a slot, a node code (generic arithmetic), or a jump length
    int32_t b = 0;  // a second slot, or the nodes a jump passes over
  };
  // An attribute read by the code, and the slot its number or truth is put in.
  struct AttributeSlot {
    std::string name;
    bool truth;
    int32_t slot;
    // The node text it was first read under, while Build runs: node texts are mostly
    // interned, so a terminal naming it usually holds this very string.
    const std::string* source;
  };
  // A terminal whose text "=" compares: a constant's (in the tree) or an attribute's,
  // read at each run (its entry kept in the workspace after those of attributes_).
  struct TextSlot {
    const std::string* constant;  // null for an attribute
    std::string name;
  };
  // The code for RunCases: each instruction reads rows a and b and writes its own row;
  // rows 0..slots-1 hold the slots, row slots+i instruction i's values.
  struct CaseInstruction {
    Op op;
    MathName math;
    int32_t code;  // node code for the generic arithmetic; the nodes an And/Or skips
    int32_t a;
    int32_t b;
  };
  // An attribute RunCases reads, and the row its values go in.
  struct CaseAttribute {
    size_t from;  // its name's: an index into texts_ for kBooleanText, else into attributes_
    CaseRead read;
    int32_t slot;
  };
  static constexpr int32_t kZeroSlot = 0;  // holds 0: an absent operand, an empty entry

  uint64_t build_ = 0;  // this build's number, unique in the process; 0 when empty
  Use use_ = Use::kValue;
  bool rootIsTruth_ = false;
  std::vector<Instruction> code_;
  std::vector<double> slots_;  // constants, and a place for each attribute reading
  std::vector<AttributeSlot> attributes_;
  std::vector<TextSlot> texts_;
  std::vector<CaseInstruction> cases_;
  std::vector<CaseAttribute> caseAttributes_;
  int32_t caseResultRow_ = 0;  // the row holding a kNumber code's value
  bool casesReady_ = false;
  int64_t nodeCount_ = 0;
  int32_t depth_ = 0;
  int32_t callNesting_ = 0;
  bool shapeExact_ = true;
  const FunctionTable* functions_ = nullptr;

  // ---- Building (numeric_code_build.cpp) ---------------------------------------------
  // What a node's parent reads from it.
  enum class Read : uint8_t { kNumber, kTruth, kRootValue };
  // One emitter per node kind. Each emits the code that leaves the node's value in the
  // accumulator, read as read; depth is the node's depth in the tree. The recursion
  // stops where CountNode finds a node deeper than maxDepth, so it is never deeper than
  // that bound.
  void EmitNode(const ProgramNode* node, Read read, int32_t depth);
  void EmitTerminal(const ProgramNode& node, Read read);
  void EmitNot(const ProgramNode& node, int32_t depth);
  void EmitAndOr(const ProgramNode& node, int32_t depth);
  void EmitCompare(const ProgramNode& node, int32_t depth);
  void EmitTextCompare(const ProgramNode& node, int32_t depth);
  void EmitArithmetic(const ProgramNode& node, Read read, int32_t depth);
  void EmitCall(const ProgramNode& node, Read read, int32_t depth);
  void Emit(Op op, int32_t a = 0, int32_t b = 0, MathName math = MathName::kUnknown);
  // A forward jump that skips the code emitted between EmitJump and PatchJump (And/Or
  // over their right operand), and the nodes counted there.
  struct Jump {
    size_t at;        // the jump instruction
    int64_t countAt;  // nodes counted before the code it skips
  };
  Jump EmitJump(Op op);
  void PatchJump(const Jump& jump);
  // Counts a node at depth (a fused terminal operand too); marks the code too deep.
  void CountNode(int32_t depth);
  // Marks the code as one Build cannot make: the tree holds a node or a read this form
  // cannot give exactly. Nothing more is emitted after it, nor after too deep a node.
  void Refuse() { refused_ = true; }
  bool Stopped() const { return refused_ || tooDeep_; }
  int32_t ConstantSlot(double value);
  // The slot a terminal's number or truth is read from (constant, attribute, or a
  // parameter of a call taken in).
  int32_t TerminalSlot(const ProgramNode& node, bool truth);
  // The text slot of a terminal "=" compares; refuses the code where the name is one a
  // call taken in holds only as a number.
  int32_t TextSlotOf(const ProgramNode& node);
  // The function a call node runs, when its call can be taken in where its value is
  // read as read; else null.
  const UserFunctionRecord* TakenInCall(const ProgramNode& node, Read read) const;
  // Translates the stack code into the row code of RunCases, where it can run so.
  void BuildCases();

  // The calls being taken in while Build walks their arguments and bodies, innermost
  // last: the names their runs would declare, newest last, so that names are read as
  // the store would read them.
  struct CallScope {
    const UserFunctionRecord* record;
    int32_t firstSlot;  // the slot of each parameter's value, in order
    int set;            // parameters given their values so far
    bool inBody;        // past the arguments, in the body
  };
  std::vector<CallScope> calls_;
  // Code taken in from bodies beyond this many evaluations is left to the interpreter.
  static constexpr int64_t kMaxTakenInCount = 1 << 16;
  int32_t maxDepth_ = 0;
  bool tooDeep_ = false;
  bool refused_ = false;
  std::vector<int32_t> rowStack_;  // BuildCases's work stack, kept to spare the allocation
  // BuildCases's And/Or whose right operand is being translated, innermost last.
  struct OpenChoice {
    size_t end;       // the stack code's index after the right operand
    Op op;            // kAnd or kOr
    int32_t reached;  // the row of the cases that reach the right operand; -1 for all
  };
  std::vector<OpenChoice> choices_;
  std::vector<int32_t> slotRows_;  // BuildCases's row of each slot

  // ---- Running (numeric_code_run.cpp) ------------------------------------------------
  void Ready(Workspace& work) const;
  // Runs every instruction; the value of a kValue arithmetic root goes to root, any
  // other code's value is returned. Adds the nodes And/Or skipped to skipped.
  double Execute(const AttributeStore& store, NumericValue* root, int64_t& skipped, Workspace& work) const;
  // The root of a kValue code over a row of cases.
  static void RootRow(const CaseInstruction& in, size_t n, const double* a, const double* b,
                      NumericValue* numerics, double* numbers, bool lastNumericOnly);
};

}  // namespace kelvor
