// The compact statement code: built from the tree by Flatten, run by one function per way
// the interpreter reaches a node (Evaluate, Number, Truth, an assignment's value), each
// counting and nesting exactly as the interpreter's namesake does.
#include "language/statement_code.h"

#include <algorithm>

#include "core/node_codes.h"
#include "core/values.h"

namespace kelvor {

namespace {

// These are shared texts that text Values point at. They live for the whole program, so a pointer
// kept in a slot or a result stays valid across runs.
const std::string kEmptyText;
const std::string kTrue(kTrueText);
const std::string kFalse(kFalseText);
const std::string kTimeout("TIMEOUTERROR");

}  // namespace

// Returns to an empty code with root -1. Build calls it first and again on refusal, so a refused
// build keeps no nodes or slots.
void StatementCode::Clear() {
  nodes_.clear();
  slotNames_.clear();
  root_ = -1;
  nesting_ = 0;
  refused_ = false;
  inRpb_ = false;
  callLevel_ = -1;
  values_.clear();
  entries_.clear();
  entriesVersion_ = 0;
  places_.clear();
  written_.clear();
  owned_.clear();
}

// Flattens the program and then, once, the RPB() tree into nodes_, and sizes each per-slot array
// to one entry per attribute name. It returns false when any node was refused or went past
// maxNesting, and everything is then cleared.
bool StatementCode::Build(const ProgramNode* program, const ProgramNode* rpb, int32_t maxNesting) {
  Clear();
  maxNesting_ = maxNesting;
  if (!program) return false;
  root_ = Flatten(program, Context::kEvaluate, 0);
  // Every RPB() call evaluates the tree one level inside its own: one copy of the tree
  // serves them all, its nesting counted from the deepest call.
  if (!refused_ && rpb && callLevel_ >= 0) {
    inRpb_ = true;
    // Example: RPB() calls at levels 2 and 4 give callLevel_ 4, so the tree's root opens level 5
    // and the nesting bound is checked against the deepest call.
    const int32_t rpbRoot = Flatten(rpb, Context::kEvaluate, callLevel_);
    inRpb_ = false;
    // Every RpbCall node is pointed at the single copy of the tree; an RpbCall inside that copy
    // has already set refused_.
    for (Node& node : nodes_)
      if (node.code == NodeCode::RpbCall) node.a = rpbRoot;
  }
  if (refused_) {
    Clear();
    return false;
  }
  values_.resize(slotNames_.size());
  entries_.assign(slotNames_.size(), nullptr);
  places_.assign(slotNames_.size(), {});
  written_.assign(slotNames_.size(), 0);
  owned_.resize(slotNames_.size());
  return true;
}

// Uses a linear search, so every mention of one name shares a slot, and reads and assignments of
// that name meet in one value. A new name is appended.
int32_t StatementCode::SlotOf(const std::string& name) {
  for (size_t s = 0; s < slotNames_.size(); ++s)
    if (slotNames_[s] == name) return static_cast<int32_t>(s);
  slotNames_.push_back(name);
  return static_cast<int32_t>(slotNames_.size() - 1);
}

// Flattens node and then the statements chained after it, linking each added node to the next
// through next, and returns the first node's index.
int32_t StatementCode::Flatten(const ProgramNode* node, Context context, int32_t level) {
  const ProgramNode* chained = nullptr;
  const int32_t first = FlattenOne(node, context, level, chained);
  // The chained statements run inside the first one's level, without one of their own.
  const int32_t chainLevel = context == Context::kChained ? level : level + 1;
  int32_t previous = first;
  // The chain is walked in this loop rather than by recursion, so a long statement list adds no
  // native stack depth. A refusal stops the loop at once.
  while (chained && !refused_) {
    const ProgramNode* statement = chained;
    chained = nullptr;
    const int32_t added = FlattenOne(statement, Context::kChained, chainLevel, chained);
    nodes_[static_cast<size_t>(previous)].next = added;
    previous = added;
  }
  return first;
}

// Writes one node and flattens its operands and body through Flatten, returning its index, or -1
// when refused. chained receives the statement that follows an assignment or control statement,
// for Flatten to link.
int32_t StatementCode::FlattenOne(const ProgramNode* node, Context context, int32_t level, const ProgramNode*& chained) {
  chained = nullptr;
  if (!node || refused_) return -1;
  const int32_t code = node->GetCode();
  // Number and Truth read terminals without a level of their own; Evaluate, an
  // assignment's value and every other node open one.
  const bool opens = context == Context::kEvaluate ||
                     ((context == Context::kNumber || context == Context::kTruth) && !NodeCode::IsTerminal(code));
  const int32_t at = opens ? level + 1 : level;
  // When a node is too deep for the bound, the whole build is refused, so the interpreter runs
  // this tree.
  if (at > maxNesting_) {
    refused_ = true;
    return -1;
  }
  nesting_ = std::max(nesting_, at);
  Node out;
  out.code = code;
  // The index is reserved now and the node is stored only at the end, because flattening the
  // children appends to nodes_ and can move its elements.
  const auto index = static_cast<int32_t>(nodes_.size());
  nodes_.emplace_back();
  using namespace NodeCode;
  switch (code) {
    case NumberConstant: case BooleanConstant: case StringConstant:
      out.text = &node->GetText();
      out.number = ToNumber(node->GetText());
      out.truth = IsTrue(node->GetText());
      break;
    case AttributeRef:
      out.slot = SlotOf(node->GetText());
      break;
    case Add: case Subtract: case Multiply: case Divide: case Modulo: case Negate: case MathFunction:
      if (code == MathFunction) out.math = MathNameOf(node->GetText());
      out.a = Flatten(node->GetChild(0), Context::kNumber, at);
      if (IsBinaryArithmeticCode(code)) out.b = Flatten(node->GetChild(1), Context::kNumber, at);
      break;
    case Not:
      out.a = Flatten(node->GetChild(0), Context::kTruth, at);
      break;
    case And: case Or:
      out.a = Flatten(node->GetChild(0), Context::kTruth, at);
      out.b = Flatten(node->GetChild(1), Context::kTruth, at);
      break;
    case Compare: {
      const std::string& op = node->GetText();
      Context operands = Context::kEvaluate;  // texts, as Evaluate gives them
      if (op == "<") {
        out.compare = kLess;
      } else if (op == ">") {
        out.compare = kGreater;
      } else if (op == "<=") {
        out.compare = kLessEqual;
      } else if (op == ">=") {
        out.compare = kGreaterEqual;
      } else if (op == "=") {
        out.compare = kEqual;
      } else if (op == "!=" || op == "<>") {
        out.compare = kNotEqual;
      } else {
        out.compare = kUnknownOperator;
      }
      // The four orderings, placed up to kGreaterEqual, compare numbers; equality and an unknown
      // operator compare texts.
      if (out.compare <= kGreaterEqual) operands = Context::kNumber;
      out.a = Flatten(node->GetChild(0), operands, at);
      out.b = Flatten(node->GetChild(1), operands, at);
      break;
    }
    case RpbCall:
      // Its arguments and a chained statement are ignored; the tree is one level in.
      if (inRpb_) refused_ = true;  // the tree calling itself: the interpreter's nesting bound decides
      callLevel_ = std::max(callLevel_, at);
      break;
    case Assign: {
      const ProgramNode* target = node->GetChild(0);
      // Only an assignment to a plain attribute name is accepted; any other target refuses the
      // build.
      if (!target || target->GetCode() != AttributeRef) {
        refused_ = true;
        break;
      }
      out.slot = SlotOf(target->GetText());
      out.b = Flatten(node->GetChild(1), Context::kEvaluate, at);
      chained = node->GetChild(2);
      break;
    }
    case If: {
      out.a = Flatten(node->GetChild(0), Context::kTruth, at);
      out.b = Flatten(node->GetChild(1), Context::kEvaluate, at);
      const ProgramNode* otherwise = node->GetChild(2);
      // An else that is absent or NoOp is not flattened, so nothing is counted for it.
      if (otherwise && otherwise->GetCode() != NoOp) out.c = Flatten(otherwise, Context::kEvaluate, at);
      chained = node->GetChild(3);
      break;
    }
    case While:
      out.a = Flatten(node->GetChild(0), Context::kTruth, at);
      out.b = Flatten(node->GetChild(1), Context::kEvaluate, at);
      chained = node->GetChild(2);
      break;
    case DoUntil:
      out.a = Flatten(node->GetChild(0), Context::kEvaluate, at);
      out.b = Flatten(node->GetChild(1), Context::kTruth, at);
      chained = node->GetChild(2);
      break;
    case NoOp:
      break;
    default:
      refused_ = true;  // calls, texts and stacks, Map, Declare: the interpreter's
      break;
  }
  nodes_[static_cast<size_t>(index)] = out;
  return index;
}

// ---- Running -----------------------------------------------------------------------------

std::string StatementCode::Run(AttributeStore& store, int64_t limit, int64_t ceiling, Points* points,
                               int64_t& count) {
  // Entries are looked up again only when the store's version has changed since the last lookup,
  // so repeated runs on an unchanged store skip the searches.
  if (store.Version() != entriesVersion_) {
    for (size_t s = 0; s < slotNames_.size(); ++s) entries_[s] = store.Find(slotNames_[s]);
    entriesVersion_ = store.Version();
  }
  // An undeclared name reads as the empty text, and assignments to it do nothing.
  for (size_t s = 0; s < slotNames_.size(); ++s) {
    Value& slot = values_[s];
    const AttributeStore::Entry* entry = entries_[s];
    slot = Value{};
    if (entry) {
      slot.kind = Value::kEntry;
      slot.entry = entry;
      // A declared name starts as a reference to its entry, with the entry's number cached for
      // arithmetic and comparisons.
      slot.number = entry->Number();
    } else {
      slot.text = &kEmptyText;
      slot.truth = 0;
    }
    // Written flags start clear on each run, and Commit stores only the slots assigned in this
    // run.
    written_[s] = 0;
  }
  count_ = 0;
  // With watch points, the ceiling is whichever comes first, the limit or the next point;
  // PassPoint moves it on when it is reached.
  ceiling_ = points ? std::min(ceiling, limit) : limit;
  limit_ = limit;
  points_ = points;
  const Value result = Evaluate(root_);
  // The text is built before Commit, since a result that refers to an entry would otherwise read
  // the store's changed value.
  std::string value = TextOf(result);
  count += count_;
  Commit(store);
  return value;
}

// Runs when the count passes ceiling_ and returns false past the limit or without points.
// Otherwise it asks for the next point: limit 10000 and next point 8192 give ceiling 8192. A
// negative answer stops the run.
[[gnu::noinline]] bool StatementCode::PassPoint() {
  if (count_ > limit_ || !points_) return false;
  const int64_t next = points_->Next(count_);
  if (next < 0) {
    ceiling_ = limit_ = -1;  // stopped: nothing more is admitted
    return false;
  }
  ceiling_ = std::min(next, limit_);
  return true;
}

void StatementCode::Commit(AttributeStore& store) {
  // A value taken from another entry is read before any entry is written.
  for (size_t s = 0; s < slotNames_.size(); ++s) {
    Value& slot = values_[s];
    // Only a written slot that refers to another name's entry needs a copy: in a = b; b = 1, a
    // must keep b's old text whichever slot the store writes first.
    if (!written_[s] || slot.kind != Value::kEntry || slot.entry == entries_[s]) continue;
    owned_[s] = slot.entry->Value();
    slot.kind = Value::kText;
    slot.text = &owned_[s];
  }
  for (size_t s = 0; s < slotNames_.size(); ++s) {
    if (!written_[s]) continue;
    const Value& slot = values_[s];
    if (slot.kind == Value::kNumeric) {
      // A numeric value goes in as it is; a text goes in together with the number already known
      // for it.
      store.SetNumeric(places_[s], slotNames_[s], slot.numeric);
    } else if (slot.kind == Value::kText) {
      store.SetKnownNumber(places_[s], slotNames_[s], *slot.text, slot.number);
    }  // else its own entry's value, unchanged
  }
}

// A missing operand is the empty text and costs no count. Otherwise the node is counted once and
// gives the timeout value when not admitted, and chained statements run after its value is taken.
StatementCode::Value StatementCode::Evaluate(int32_t i) {
  if (i < 0) return Value{Value::kText, 0.0, {}, &kEmptyText, nullptr, 0};
  if (!Admit()) return TimeoutValue();
  int32_t next = -1;
  Value value = StepValue(i, next);
  RunChain(next);
  return value;
}

void StatementCode::RunChain(int32_t next) {
  while (next >= 0) {
    const int32_t current = next;
    next = -1;
    // A refused Admit ends the rest of the chain. A node that is not a statement is stepped for
    // its value, and that value is dropped.
    if (!Admit()) return;
    if (!StepStatement(nodes_[static_cast<size_t>(current)], next)) StepValue(current, next);
  }
}

// Runs a statement node and sets next to the statement chained after it. It returns false for
// value nodes, which callers then step through StepValue.
bool StatementCode::StepStatement(const Node& node, int32_t& next) {
  switch (node.code) {
    case NodeCode::Assign:
      AssignTo(node.slot, node.b);
      break;
    case NodeCode::If:
      RunChain(Truth(node.a) ? node.b : node.c);
      break;
    case NodeCode::While:
      while (Truth(node.a)) RunChain(node.b);
      break;
    case NodeCode::DoUntil:
      do {
        RunChain(node.a);
      } while (Truth(node.b));
      break;
    case NodeCode::RpbCall:
      // The shared RPB() tree runs from its root, counted like any chain.
      RunChain(node.a);
      return true;
    case NodeCode::NoOp:
      return true;
    default:
      return false;
  }
  next = node.next;
  return true;
}

StatementCode::Value StatementCode::StepValue(int32_t i, int32_t& next) {
  const Node& node = nodes_[static_cast<size_t>(i)];
  auto text = [](const std::string& t, double number, bool truth) {
    return Value{Value::kText, number, {}, &t, nullptr, static_cast<int8_t>(truth ? 1 : 0)};
  };
  static const double kTrueNumber = ToNumber(kTrue);
  static const double kFalseNumber = ToNumber(kFalse);
  auto truth = [&](bool t) { return t ? text(kTrue, kTrueNumber, true) : text(kFalse, kFalseNumber, false); };
  using namespace NodeCode;
  switch (node.code) {
    case Add: case Subtract: case Multiply: case Divide: case Modulo: case Negate: case MathFunction: {
      Value value;
      value.kind = Value::kNumeric;
      value.numeric = Arithmetic(node);
      value.number = value.numeric.Number();
      value.truth = value.numeric.Truth() ? 1 : 0;
      return value;
    }
    case Not: case And: case Or:
      return truth(Logic(node));
    case Compare: {
      const int result = CompareResult(node);
      // An unknown operator gives the empty text, not a truth text.
      return result < 0 ? text(kEmptyText, 0.0, false) : truth(result == 1);
    }
    case NumberConstant: case BooleanConstant: case StringConstant:
      return text(*node.text, node.number, node.truth);
    case AttributeRef:
      return values_[static_cast<size_t>(node.slot)];
    case RpbCall:
      return Evaluate(node.a);
    default:  // statements: their value is the empty text
      StepStatement(node, next);
      break;
  }
  return text(kEmptyText, 0.0, false);
}

// Counts as the interpreter's Number does: one Admit per node here, or through Evaluate for every
// other kind. It gives 0 once the ceiling refuses.
double StatementCode::Number(int32_t i) {
  if (i < 0) return 0.0;
  const Node& node = nodes_[static_cast<size_t>(i)];
  using namespace NodeCode;
  switch (node.code) {
    // What ApplyArithmetic(...).Number() gives, without the value in between.
    case Add:
      if (!Admit()) return 0.0;
      return ArithmeticNumber<Add>(node);
    case Subtract:
      if (!Admit()) return 0.0;
      return ArithmeticNumber<Subtract>(node);
    case Multiply:
      if (!Admit()) return 0.0;
      return ArithmeticNumber<Multiply>(node);
    case Divide: case Modulo: case Negate: case MathFunction:
      // These kinds need ApplyArithmetic for division by zero, the modulo rules or the function
      // name.
      return Admit() ? Arithmetic(node).Number() : 0.0;
    case NumberConstant: case BooleanConstant: case StringConstant:
      return Admit() ? node.number : 0.0;
    case AttributeRef:
      return Admit() ? values_[static_cast<size_t>(node.slot)].number : 0.0;
    case Not: case And: case Or:
      return Admit() && Logic(node) ? 1.0 : 0.0;
    case Compare:
      return Admit() && CompareResult(node) == 1 ? 1.0 : 0.0;
    default:
      return Evaluate(i).number;
  }
}

// The two commonest operands are read without Number's switch, with the same single count and the
// same number Number would give.
inline double StatementCode::Operand(int32_t i) {
  if (i >= 0) {
    const Node& node = nodes_[static_cast<size_t>(i)];
    if (node.code == NodeCode::AttributeRef) return Admit() ? values_[static_cast<size_t>(node.slot)].number : 0.0;
    if (node.code == NodeCode::NumberConstant) return Admit() ? node.number : 0.0;
  }
  return Number(i);
}

// Like Number, this does one Admit per node, and a refused Admit gives false. Other kinds take the
// truth of their evaluated value.
bool StatementCode::Truth(int32_t i) {
  if (i < 0) return false;
  const Node& node = nodes_[static_cast<size_t>(i)];
  using namespace NodeCode;
  switch (node.code) {
    case Add: case Subtract: case Multiply: case Divide: case Modulo: case Negate: case MathFunction:
      return Admit() && Arithmetic(node).Truth();
    case NumberConstant: case BooleanConstant: case StringConstant:
      return Admit() && node.truth;
    case AttributeRef:
      return Admit() && TruthOf(values_[static_cast<size_t>(node.slot)]);
    case Not: case And: case Or:
      return Admit() && Logic(node);
    case Compare:
      return Admit() && CompareResult(node) == 1;
    default:
      return TruthOf(Evaluate(i));
  }
}

void StatementCode::AssignTo(int32_t slot, int32_t i) {
  // As the interpreter's AssignValue: an attribute's value is copied and an arithmetic
  // value goes in as it is, each counted with a level of its own; anything else is
  // evaluated to its text. Assignments to an undeclared name change nothing.
  const auto s = static_cast<size_t>(slot);
  const int32_t code = i < 0 ? NodeCode::NoOp : nodes_[static_cast<size_t>(i)].code;
  if (code == NodeCode::AttributeRef || IsArithmeticCode(code)) {
    if (!Admit()) {
      // When not admitted, a declared target takes the timeout text, and the slot is still marked
      // written, so Commit stores it.
      if (entries_[s]) values_[s] = TimeoutValue();
    } else if (code == NodeCode::AttributeRef) {
      if (entries_[s]) values_[s] = values_[static_cast<size_t>(nodes_[static_cast<size_t>(i)].slot)];
    } else {
      const Node& source = nodes_[static_cast<size_t>(i)];
      NumericValue numeric;
      double number;
      int8_t truth;
      // The common sums and products are real values: their number and truth are
      // known without asking the value its kind.
      if (code == NodeCode::Add || code == NodeCode::Subtract || code == NodeCode::Multiply) {
        const double a = Operand(source.a);
        const double b = Operand(source.b);
        const double real = code == NodeCode::Add        ? AddReal(a, b)
                            : code == NodeCode::Subtract ? SubtractReal(a, b)
                                                         : MultiplyReal(a, b);
        numeric = NumericValue::Real(real);
        // This is the same six-decimal rounding that NumericValue::Number applies. Truth is 0
        // because NumericValue::Truth is false for every real value.
        number = RoundToSixDecimals(real);
        truth = 0;
      } else {
        numeric = Arithmetic(source);
        number = numeric.Number();
        truth = numeric.Truth() ? 1 : 0;
      }
      // The operands have been counted, but an undeclared target stops here without being marked
      // written.
      if (!entries_[s]) return;
      Value& value = values_[s];
      value.kind = Value::kNumeric;
      value.numeric = numeric;
      value.number = number;
      value.truth = truth;
    }
  } else {
    Value value = Evaluate(i);
    if (entries_[s]) values_[s] = value;
  }
  written_[s] = 1;
}

// Add, Subtract or Multiply is picked at compile time, with operands read left before right. For
// example, 2.5 and 4 under Multiply give 10.
template <int32_t kCode>
double StatementCode::ArithmeticNumber(const Node& node) {
  const double a = Operand(node.a);
  const double b = Operand(node.b);
  if constexpr (kCode == NodeCode::Add) return RoundToSixDecimals(AddReal(a, b));
  if constexpr (kCode == NodeCode::Subtract) return RoundToSixDecimals(SubtractReal(a, b));
  return RoundToSixDecimals(MultiplyReal(a, b));
}

NumericValue StatementCode::Arithmetic(const Node& node) {
  // The left operand is read first so that counts follow the interpreter's left-to-right order;
  // Negate and MathFunction never read b.
  const double a = Operand(node.a);
  switch (node.code) {
    case NodeCode::Add: return NumericValue::Real(AddReal(a, Operand(node.b)));
    case NodeCode::Subtract: return NumericValue::Real(SubtractReal(a, Operand(node.b)));
    case NodeCode::Multiply: return NumericValue::Real(MultiplyReal(a, Operand(node.b)));
    default: break;
  }
  if (node.code == NodeCode::Negate || node.code == NodeCode::MathFunction)
    return ApplyArithmetic(node.code, node.math, a, 0.0);
  const double b = Operand(node.b);
  return ApplyArithmetic(node.code, MathName::kUnknown, a, b);
}

bool StatementCode::Logic(const Node& node) {
  switch (node.code) {
    case NodeCode::Not:
      return !Truth(node.a);
    case NodeCode::And:
      // Short-circuit: And skips b once a is false, and Or skips it once a is true, so the skipped
      // side is neither counted nor run.
      return Truth(node.a) && Truth(node.b);
    default:
      return Truth(node.a) || Truth(node.b);
  }
}

int StatementCode::CompareResult(const Node& node) {
  if (node.compare <= kGreaterEqual) {
    const double a = Operand(node.a);
    const double b = Operand(node.b);
    switch (node.compare) {
      case kLess: return a < b;
      case kGreater: return a > b;
      case kLessEqual: return a <= b;
      default: return a >= b;
    }
  }
  // Equality and unknown operators evaluate both sides as texts, so both sides are counted even
  // when the operator is unknown and the result is -1.
  const Value left = Evaluate(node.a);
  const Value right = Evaluate(node.b);
  if (node.compare == kUnknownOperator) return -1;
  const bool equal = TextsEqual(TextOf(left), TextOf(right));
  return node.compare == kEqual ? equal : !equal;
}

StatementCode::Value StatementCode::TimeoutValue() {
  static const double kNumber = ToNumber(kTimeout);
  static const bool kTruth = IsTrue(kTimeout);
  return Value{Value::kText, kNumber, {}, &kTimeout, nullptr, static_cast<int8_t>(kTruth ? 1 : 0)};
}

bool StatementCode::TruthOf(const Value& value) {
  // A truth of 0 or 1 is used as already known. Otherwise truth comes from the value's kind, and
  // an entry's truth comes from its current text.
  if (value.truth >= 0) return value.truth == 1;
  switch (value.kind) {
    case Value::kText: return IsTrue(*value.text);
    case Value::kNumeric: return value.numeric.Truth();
    default: return IsTrue(value.entry->Value());
  }
}

// Copies the text out: a shared or owned string, the text of a numeric value, or an entry's
// current value.
std::string StatementCode::TextOf(const Value& value) {
  switch (value.kind) {
    case Value::kText: return *value.text;
    case Value::kNumeric: return value.numeric.Text();
    default: return value.entry->Value();
  }
}

}  // namespace kelvor
