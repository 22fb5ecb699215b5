#pragma once
// A compact form of statement programs: assignments, If and If-Else, While and DoUntil
// over expressions of arithmetic, logic, comparisons, constants and attributes, with
// the tree RPB() stands for taken in where it is called. Attributes are resolved to
// slots when the code is built; a run reads each slot's entry once, works on the slots
// and writes the attributes it assigned to the store at its end, so that no step looks
// a name up or builds a text it does not need.
//
// It gives exactly the tree interpreter's values, texts and evaluation counts, also
// where the evaluation limit cuts a run off: every evaluation past it is refused as the
// interpreter refuses it ("TIMEOUTERROR", 0, false) and still counted. At the points
// where the interpreter asks its watch, the code asks the caller.

#include <cstdint>
#include <string>
#include <vector>

#include "core/program_node.h"
#include "language/attribute_store.h"
#include "language/numeric_value.h"

namespace kelvor {

class StatementCode {
 public:
  // Flattens program with rpb (null for none) in place of each RPB() call; false
  // (leaving the code empty) when either holds a node this form does not cover, RPB()
  // inside rpb, or evaluations nested deeper than maxNesting.
  bool Build(const ProgramNode* program, const ProgramNode* rpb, int32_t maxNesting);
  void Clear();
  bool Empty() const { return nodes_.empty(); }
  // The most nested evaluations a run reaches.
  int32_t Nesting() const { return nesting_; }

  // Asked when a run's count passes its ceiling but not its limit: the next ceiling,
  // or -1 when every further evaluation is to be refused (the run was stopped).
  class Points {
   public:
    virtual ~Points() = default;
    virtual int64_t Next(int64_t count) = 0;
  };
  // Runs the code against store, counting its evaluations and refusing those past
  // limit; points (when not null) is asked whenever the count passes ceiling (at most
  // limit), which is ignored without it. Gives the program's text, adds its evaluations
  // to count, and writes the attributes it assigned to store.
  std::string Run(AttributeStore& store, int64_t limit, int64_t ceiling, Points* points, int64_t& count);

 private:
  // A node with its operands as indices into nodes_ (-1 for none), its attribute as a
  // slot, and a constant's text, number and truth worked out once.
  struct Node {
    int32_t code = 0;
    int32_t a = -1;
    int32_t b = -1;
    int32_t c = -1;
    int32_t next = -1;  // the chained statement
    int32_t slot = -1;  // an attribute's, or an assignment's target
    MathName math = MathName::kUnknown;
    uint8_t compare = 0;  // a comparison's operator: kLess..kUnknownOperator
    bool truth = false;
    double number = 0.0;
    const std::string* text = nullptr;
  };
  enum CompareOp : uint8_t { kLess, kGreater, kLessEqual, kGreaterEqual, kEqual, kNotEqual, kUnknownOperator };

  // A value as the interpreter would hold its text: a text (a constant's, a truth's),
  // an arithmetic value, or the value an entry held when the run began.
  struct Value {
    enum Kind : uint8_t { kText, kNumeric, kEntry };
    Kind kind = kText;
    double number = 0.0;  // ToNumber of the text, always known
    NumericValue numeric;
    const std::string* text = nullptr;
    const AttributeStore::Entry* entry = nullptr;
    int8_t truth = -1;  // IsTrue of the text: 1, 0, or -1 until it is read
  };

  // ---- Building ------------------------------------------------------------------------
  // How a node is reached, which decides whether it opens a nesting level: through
  // Evaluate (or an assignment's value), Number, Truth, or as a chained statement.
  enum class Context : uint8_t { kEvaluate, kNumber, kTruth, kChained };
  // Flattens node reached in context inside the nesting level of its parent, and the
  // statements chained after it (in a loop: chains are as long as the program); its
  // index, or -1 for no node. Stops (refused_) past maxNesting_, so the recursion is
  // never deeper than that bound.
  int32_t Flatten(const ProgramNode* node, Context context, int32_t level);
  // Flattens the node alone; chained receives the statement chained after it.
  int32_t FlattenOne(const ProgramNode* node, Context context, int32_t level, const ProgramNode*& chained);
  int32_t SlotOf(const std::string& name);

  std::vector<Node> nodes_;
  std::vector<std::string> slotNames_;
  int32_t root_ = -1;
  int32_t nesting_ = 0;
  int32_t maxNesting_ = 0;
  bool refused_ = false;
  bool inRpb_ = false;          // adding the tree RPB() stands for
  int32_t callLevel_ = -1;      // the deepest level of an RPB() call; -1 without one

  // ---- Running -------------------------------------------------------------------------
  // Counts an evaluation; false when it is refused.
  bool Admit() {
    if (++count_ <= ceiling_) [[likely]] return true;
    return PassPoint();
  }
  bool PassPoint();
  Value Evaluate(int32_t i);
  Value StepValue(int32_t i, int32_t& next);
  // StepValue for a node whose value is not read; false for an expression node, whose
  // step StepValue takes.
  bool StepStatement(const Node& node, int32_t& next);
  // Evaluate where the value is not read (a branch, a loop's body, a statement), with
  // the statements chained after it.
  void RunChain(int32_t next);
  double Number(int32_t i);
  // Number for an operand: the attributes and constants most operands are, read
  // without a call.
  double Operand(int32_t i);
  bool Truth(int32_t i);
  void AssignTo(int32_t slot, int32_t i);
  NumericValue Arithmetic(const Node& node);
  template <int32_t kCode>
  double ArithmeticNumber(const Node& node);  // Add, Subtract, Multiply
  bool Logic(const Node& node);
  int CompareResult(const Node& node);
  static Value TimeoutValue();  // what a refused Evaluate gives
  static bool TruthOf(const Value& value);
  static std::string TextOf(const Value& value);
  void Commit(AttributeStore& store);

  // What a run works on: the slots' values, their entries (looked up again when the
  // store's version changes), and which were assigned.
  std::vector<Value> values_;
  std::vector<const AttributeStore::Entry*> entries_;
  uint64_t entriesVersion_ = 0;
  // Where the commit writes each slot: found once, kept while the store's version stands.
  std::vector<AttributeStore::Place> places_;
  std::vector<uint8_t> written_;
  std::vector<std::string> owned_;  // texts taken from entries the commit overwrites
  int64_t count_ = 0;
  int64_t ceiling_ = 0;
  int64_t limit_ = 0;
  Points* points_ = nullptr;
};

}  // namespace kelvor
