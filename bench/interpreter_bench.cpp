// The interpreter on a typical evolved arithmetic tree (31 nodes over &x with + - * /)
// over 20 fitness cases, one run per case and all cases in one pass, against the same
// tree walked natively on doubles.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/node_codes.h"
#include "core/values.h"
#include "language/attribute_store.h"
#include "language/compiled_program.h"
#include "language/program_runner.h"
#include "language/function_table.h"
#include "language/numeric_code.h"

namespace {

using kelvor::MakeNode;
using kelvor::ProgramNode;
namespace NodeCode = kelvor::NodeCode;

// The number of fitness cases, and so the number of values CaseValues makes; each ns_per_node
// counter multiplies by it to count node visits.
constexpr int kCases = 20;

// A full tree of the given depth: random operators inside, &x or a constant at leaves.
ProgramNode::Ptr RandomTree(std::mt19937& random, int depth) {
  // A leaf is &x two times in three (random() % 3 != 0), else the constant 2 or 0.5; each inner
  // level doubles the leaves, so depth d gives 2^d - 1 nodes.
  if (depth == 1) {
    if (random() % 3 != 0) return MakeNode(NodeCode::AttributeRef, "x");
    return MakeNode(NodeCode::NumberConstant, random() % 2 ? "2" : "0.5");
  }
  static const int32_t kCodes[] = {NodeCode::Add, NodeCode::Subtract, NodeCode::Multiply, NodeCode::Divide};
  static const char* const kTexts[] = {"+", "-", "*", "/"};
  const unsigned op = random() % 4;
  return MakeNode(kCodes[op], kTexts[op], RandomTree(random, depth - 1), RandomTree(random, depth - 1));
}

ProgramNode::Ptr BenchTree() {
  // A fixed seed gives all three per-node benchmarks the same tree, so their ns_per_node figures
  // can be compared.
  std::mt19937 random(7);
  return RandomTree(random, 5);  // 31 nodes
}

std::vector<double> CaseValues() {
  std::vector<double> values;
  // Evenly spaced over -1 to 1: i = 0 gives -1, i = 19 gives 1, with steps of 2/19, about 0.105.
  for (int i = 0; i < kCases; ++i) values.push_back(-1.0 + 2.0 * i / (kCases - 1));
  return values;
}

void BM_InterpreterPerNode(benchmark::State& state) {
  const auto tree = BenchTree();
  const int size = tree->Size();
  std::vector<std::string> caseTexts;
  // The case values are turned into text once, outside the timed loop, so only setting the
  // attribute and running the tree are timed.
  for (double x : CaseValues()) caseTexts.push_back(kelvor::FormatNumber(x));
  kelvor::AttributeStore store;
  store.Declare(kelvor::DataType::Number, "x", 0);
  kelvor::FunctionTable functions;
  kelvor::ProgramRunner runner(tree.get());
  for (auto _ : state) {
    for (const std::string& x : caseTexts) {
      // The store takes each case's value as text, as the interpreter reads it.
      store.Set("x", x);
      benchmark::DoNotOptimize(runner.RunProgram(store, functions, 0));
    }
  }
  // With kIsRate and kInvert the counter reports seconds per unit counted; one iteration counts 31
  // nodes times 20 cases, 620 node visits, so the figure is the time of one visit.
  state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * size * kCases,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["nodes"] = size;
}
BENCHMARK(BM_InterpreterPerNode);

// The same tree as compact code over all 20 cases in one pass, as fitness testing runs
// a base program that only assigns RPB(); the code is made afresh each time, as it is
// for each Individual.
void BM_CaseRunsPerNode(benchmark::State& state) {
  const auto tree = BenchTree();
  const int size = tree->Size();
  const std::vector<double> values = CaseValues();
  kelvor::NumericCode code;
  std::vector<kelvor::NumericCode::CaseInput> inputs;
  std::vector<double> numbers(values.size());
  std::vector<kelvor::NumericValue> numerics(values.size());
  kelvor::NumericCode::Workspace work;
  for (auto _ : state) {
    // Building sits inside the timed loop, so its cost is paid once per pass over the 20 cases, as
    // for each Individual.
    code.Build(tree.get(), kelvor::NumericCode::Use::kValue, 2500);
    // One input for each attribute the built code reads, each pointing at the shared array of 20
    // case values.
    inputs.assign(static_cast<size_t>(code.AttributeCount()), {});
    for (auto& input : inputs) input.perCase = values.data();
    code.RunCases(kCases, inputs.data(), numbers.data(), numerics.data(), work);
    benchmark::DoNotOptimize(numbers.data());
  }
  state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * size * kCases,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CaseRunsPerNode);

struct NativeNode {
  int32_t code;
  double constant;
  std::unique_ptr<NativeNode> left, right;
};

std::unique_ptr<NativeNode> ToNative(const ProgramNode* node) {
  auto native = std::make_unique<NativeNode>();
  native->code = node->GetCode();
  // Constants are parsed once here, not at each visit; other nodes keep 0.0.
  native->constant = node->GetCode() == NodeCode::NumberConstant ? kelvor::ToNumber(node->GetText()) : 0.0;
  // Only present children are copied, so leaves end with null left and right.
  if (node->GetChild(0)) native->left = ToNative(node->GetChild(0));
  if (node->GetChild(1)) native->right = ToNative(node->GetChild(1));
  return native;
}

double EvaluateNative(const NativeNode* node, double x) {
  switch (node->code) {
    case NodeCode::Add: return EvaluateNative(node->left.get(), x) + EvaluateNative(node->right.get(), x);
    case NodeCode::Subtract: return EvaluateNative(node->left.get(), x) - EvaluateNative(node->right.get(), x);
    case NodeCode::Multiply: return EvaluateNative(node->left.get(), x) * EvaluateNative(node->right.get(), x);
    case NodeCode::Divide: {
      const double a = EvaluateNative(node->left.get(), x);
      const double b = EvaluateNative(node->right.get(), x);
      // A zero divisor yields 1.0 rather than an infinity or NaN; for example x / (x - x)
      // evaluates to 1.0.
      return b == 0.0 ? 1.0 : a / b;
    }
    case NodeCode::AttributeRef: return x;
    // NumberConstant and any other code fall here and return the constant stored by ToNative.
    default: return node->constant;
  }
}

void BM_NativePerNode(benchmark::State& state) {
  const auto tree = BenchTree();
  const int size = tree->Size();
  const auto native = ToNative(tree.get());
  const std::vector<double> values = CaseValues();
  for (auto _ : state) {
    // Plain recursion over doubles with no store or text, the baseline for the other two per-node
    // figures.
    for (double x : values) benchmark::DoNotOptimize(EvaluateNative(native.get(), x));
  }
  state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(state.iterations()) * size * kCases,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NativePerNode);

// The text routines the interpreter leans on.
void BM_FormatNumber(benchmark::State& state) {
  double x = 0.123456789;
  for (auto _ : state) {
    // x grows by about 1 each iteration, so each call formats a different number; after n
    // iterations x is about n.
    benchmark::DoNotOptimize(kelvor::FormatNumber(x));
    x += 1.000001;
  }
}
BENCHMARK(BM_FormatNumber);

void BM_FormatNumberPrintf(benchmark::State& state) {
  double x = 0.123456789;
  char buffer[400];
  for (auto _ : state) {
    // The same loop through snprintf's "%f" as a baseline; 400 bytes hold the longest "%f" text of
    // a finite double.
    benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%f", x));
    x += 1.000001;
  }
}
BENCHMARK(BM_FormatNumberPrintf);

}  // namespace
