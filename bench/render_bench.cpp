// Rendering benchmarks: C source and functional list of long statement chains and of
// bushy expression trees of the size the engine breeds.
#include <benchmark/benchmark.h>

#include "core/node_codes.h"
#include "core/program_node.h"
#include "render/c_source.h"
#include "render/functional_list.h"
#include "render/program_tree_model.h"

namespace {

using kelvor::MakeNode;
using kelvor::ProgramNode;
namespace NodeCode = kelvor::NodeCode;

ProgramNode::Ptr Chain(int length) {
  // Each statement is the assignment x := x + 1.
  auto statement = [] {
    return MakeNode(NodeCode::Assign, "Assign", MakeNode(NodeCode::AttributeRef, "x"),
                    MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::AttributeRef, "x"),
                             MakeNode(NodeCode::NumberConstant, "1")));
  };
  ProgramNode::Ptr first = statement();
  ProgramNode* last = first.get();
  for (int i = 1; i < length; ++i) {
    // The next statement becomes the third child of the last one, so the chain grows downward;
    // keeping last avoids walking the chain on each append.
    last->AppendChild(statement());
    last = last->GetChild(2);
  }
  return first;
}

// A full binary expression tree of the given depth.
ProgramNode::Ptr Bushy(int depth) {
  // Depth d gives 2^d - 1 nodes: Bushy(8) has 255, Bushy(16) has 65535.
  if (depth <= 1) return MakeNode(NodeCode::AttributeRef, "x");
  return MakeNode(NodeCode::Multiply, "*", Bushy(depth - 1), Bushy(depth - 1));
}

void BM_GenerateCSourceChain(benchmark::State& state) {
  auto base = Chain(static_cast<int>(state.range(0)));
  // The branch stays at 255 nodes, so the time changes only with the chain's length.
  auto branch = Bushy(8);
  kelvor::RenderInput input;
  input.baseTree = base.get();
  input.branch = branch.get();
  for (auto _ : state) benchmark::DoNotOptimize(kelvor::GenerateCSource(input));
  // Items are counted per statement of the chain.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GenerateCSourceChain)->Arg(1000)->Arg(100000);

void BM_FunctionalListBushy(benchmark::State& state) {
  auto tree = Bushy(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kelvor::NodeToFunctionalList(tree.get()));
  state.SetItemsProcessed(state.iterations() * tree->Size());
}
BENCHMARK(BM_FunctionalListBushy)->Arg(10)->Arg(16);

void BM_ProgramTreeChain(benchmark::State& state) {
  auto base = Chain(static_cast<int>(state.range(0)));
  kelvor::RenderInput input;
  input.baseTree = base.get();
  kelvor::ProgramTreeModel model;
  for (auto _ : state) {
    // The same model is filled on every iteration, and Count is read so the filling is not
    // optimised away.
    kelvor::FillProgramTree(model, input);
    benchmark::DoNotOptimize(model.Count());
  }
  state.SetItemsProcessed(state.iterations() * base->Size());
}
BENCHMARK(BM_ProgramTreeChain)->Arg(100000);

}  // namespace
