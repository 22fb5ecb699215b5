#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "core/block_cache.h"
#include "core/node_cache.h"
#include "core/program_node.h"

namespace kelvor {
namespace {

TEST(BlockCache, ReusesFreedBlocksUpToItsCapacity) {
  BlockCache cache(64, 2);
  void* a = cache.Allocate();
  void* b = cache.Allocate();
  void* c = cache.Allocate();
  EXPECT_EQ(std::set<void*>({a, b, c}).size(), 3u);
  cache.Deallocate(a);
  cache.Deallocate(b);
  cache.Deallocate(c);  // beyond the capacity: back to the system
  EXPECT_EQ(cache.CachedCount(), 2u);
  // Last in, first out; then new blocks once the cache is empty.
  EXPECT_EQ(cache.Allocate(), b);
  EXPECT_EQ(cache.Allocate(), a);
  EXPECT_EQ(cache.CachedCount(), 0u);
  void* d = cache.Allocate();
  cache.Deallocate(nullptr);
  EXPECT_EQ(cache.CachedCount(), 0u);
  for (void* block : {a, b, d}) cache.Deallocate(block);
  cache.Drain();
  EXPECT_EQ(cache.CachedCount(), 0u);
}

TEST(BlockCache, ClosedCacheGivesEveryBlockBack) {
  BlockCache cache(sizeof(ProgramNode), 8);
  void* a = cache.Allocate();
  void* b = cache.Allocate();
  cache.Deallocate(a);
  cache.Close();
  EXPECT_TRUE(cache.Closed());
  EXPECT_EQ(cache.CachedCount(), 0u);
  cache.Deallocate(b);  // a block freed after the thread's end is not kept
  EXPECT_EQ(cache.CachedCount(), 0u);
  void* c = cache.Allocate();  // still usable, straight from the system
  cache.Deallocate(c);
  EXPECT_EQ(cache.CachedCount(), 0u);
}

TEST(BlockCache, FullCachesHandBatchesToTheDepotAndEmptyOnesTakeThem) {
  // A thread that frees more than it makes and one that makes more than it frees.
  BlockDepot depot(4);
  BlockCache freeing(64, 2, &depot);
  BlockCache making(64, 2, &depot);
  std::vector<void*> blocks;
  for (int i = 0; i < 7; ++i) blocks.push_back(freeing.Allocate());
  for (int i = 0; i < 6; ++i) freeing.Deallocate(blocks[static_cast<size_t>(i)]);
  // Two batches of two went over; the depot holds no more than four, so the sixth
  // block stays and the seventh, with the cache and the depot full, goes to the system.
  EXPECT_EQ(depot.HeldCount(), 4u);
  EXPECT_EQ(freeing.CachedCount(), 2u);
  freeing.Deallocate(blocks[6]);
  EXPECT_EQ(freeing.CachedCount(), 2u);
  EXPECT_EQ(depot.HeldCount(), 4u);
  // The other cache takes the last batch first, each batch last freed first.
  std::vector<void*> made;
  for (int i = 0; i < 4; ++i) made.push_back(making.Allocate());
  EXPECT_EQ(made, (std::vector<void*>{blocks[3], blocks[2], blocks[1], blocks[0]}));
  EXPECT_EQ(depot.HeldCount(), 0u);
  made.push_back(making.Allocate());  // nothing left to take: from the system
  EXPECT_EQ(making.CachedCount(), 0u);
  // A cache that closes leaves its blocks to the depot, and refuses later ones.
  freeing.Close();
  EXPECT_EQ(freeing.CachedCount(), 0u);
  EXPECT_EQ(depot.HeldCount(), 2u);
  for (void* block : made) making.Deallocate(block);
  EXPECT_EQ(depot.HeldCount(), 4u);  // two from each cache; the fifth block went to the system
  EXPECT_EQ(making.CachedCount(), 2u);
  making.Drain();
  depot.Drain();
  EXPECT_EQ(depot.HeldCount(), 0u);
}

TEST(BlockCache, TinyBlocksStillHoldTheLink) {
  BlockCache cache(1, 4);
  EXPECT_GE(cache.BlockSize(), sizeof(void*));
  void* a = cache.Allocate();
  cache.Deallocate(a);
  EXPECT_EQ(cache.Allocate(), a);
  cache.Deallocate(a);
  cache.Drain();
}

ProgramNode::Ptr SampleTree() {
  return MakeNode(NodeCode::Assign, ":=", MakeNode(NodeCode::AttributeRef, "a fairly long attribute name"),
                  MakeNode(NodeCode::Add, "+", MakeNode(NodeCode::NumberConstant, "1"),
                           MakeNode(NodeCode::NumberConstant, "2")),
                  MakeNode(NodeCode::NoOp, ""));
}

TEST(NodePool, ReusedBlocksBehaveLikeFreshNodes) {
  ReleasePooledNodeBlocks();
  SampleTree().reset();
  if (NodePoolEnabled()) {
    EXPECT_EQ(PooledNodeBlocks(), 6u);
  } else {
    EXPECT_EQ(PooledNodeBlocks(), 0u);
  }
  // Every one of the next nodes comes from a freed block when the pool is on.
  std::vector<ProgramNode::Ptr> nodes;
  for (int i = 0; i < 6; ++i) nodes.push_back(std::make_unique<ProgramNode>(NodeCode::If, "If"));
  EXPECT_EQ(PooledNodeBlocks(), 0u);
  for (const auto& node : nodes) {
    EXPECT_EQ(node->GetCode(), NodeCode::If);
    EXPECT_EQ(node->GetText(), "If");
    for (int k = 0; k < ProgramNode::kSlots; ++k) EXPECT_EQ(node->GetChild(k), nullptr);
    EXPECT_EQ(node->Size(), 1);
  }
  nodes.front()->SetChild(0, SampleTree());
  EXPECT_EQ(Dump(nodes.front()->GetChild(0)),
            "Assign(\":=\", AttributeRef(\"a fairly long attribute name\"), Add(\"+\", "
            "NumberConstant(\"1\"), NumberConstant(\"2\")), NoOp(\"\"))");
  nodes.clear();
  ReleasePooledNodeBlocks();
  EXPECT_EQ(PooledNodeBlocks(), 0u);
}

TEST(NodePool, TreesFreedOnAnotherThreadJoinThatThreadsCache) {
  ReleasePooledNodeBlocks();
  auto tree = SampleTree();
  size_t cachedThere = 0;
  std::thread worker([&tree, &cachedThere] {
    tree.reset();
    cachedThere = PooledNodeBlocks();
    // A node made from the other thread's block works as usual here.
    auto node = MakeNode(NodeCode::Not, "not", MakeNode(NodeCode::BooleanConstant, "TRUE"));
    EXPECT_EQ(node->Depth(), 2);
  });  // the worker's cache goes to the depot when it ends
  worker.join();
  EXPECT_EQ(cachedThere, NodePoolEnabled() ? 6u : 0u);
  EXPECT_EQ(PooledNodeBlocks(), 0u);  // nothing came back to this thread
  // Trees made on the worker can be freed here.
  ProgramNode::Ptr made;
  std::thread maker([&made] { made = SampleTree(); });
  maker.join();
  EXPECT_EQ(made->Size(), 6);
  made.reset();
  EXPECT_EQ(PooledNodeBlocks(), NodePoolEnabled() ? 6u : 0u);
  ReleasePooledNodeBlocks();
}

// Holds a tree in a thread-local object made before the thread frees any node, so that
// it is destroyed after the thread's node cache has been closed.
struct ThreadTreeHolder {
  ProgramNode::Ptr tree;
};
thread_local ThreadTreeHolder threadHolder;

TEST(NodePool, TreeFreedAfterTheThreadsCacheClosedIsGivenBack) {
  std::thread worker([] {
    threadHolder.tree = SampleTree();
    SampleTree().reset();  // arms this thread's cache after the holder exists
  });
  worker.join();  // must neither crash nor keep blocks (the leak checker sees them)
  SUCCEED();
}

TEST(NodePool, BlocksOfCopiesAreReusedBySize) {
  // The block of a freed copy serves the next copy of a tree of about its size; a copy
  // of another size takes another block.
  ReleasePooledNodeBlocks();
  const auto tree = SampleTree();
  const void* first = tree->Copy().get();  // made and freed at once
  auto again = tree->Copy();
  auto wider = MakeNode(NodeCode::Add, "+", tree->Copy(), tree->Copy());
  auto widerCopy = wider->Copy();
  if (NodePoolEnabled()) {
    EXPECT_EQ(again.get(), first);
    EXPECT_NE(widerCopy.get(), first);
  }
  EXPECT_EQ(Dump(again.get()), Dump(tree.get()));
  EXPECT_EQ(Dump(widerCopy.get()), Dump(wider.get()));
  // Blocks freed on a thread that has ended are not lost to the others.
  std::thread([&again, &widerCopy] {
    again.reset();
    widerCopy.reset();
  }).join();
  EXPECT_EQ(tree->Copy()->Size(), 6);
  ReleasePooledNodeBlocks();
}

TEST(NodePool, CopyGivesTheDepth) {
  auto tree = SampleTree();
  int depth = 0;
  auto copy = tree->Copy(depth);
  EXPECT_EQ(depth, 3);
  EXPECT_EQ(Dump(copy.get()), Dump(tree.get()));
  ProgramNode lone(NodeCode::NoOp, "");
  EXPECT_EQ(lone.Copy(depth)->Size(), 1);
  EXPECT_EQ(depth, 1);
}

TEST(NodePool, DeepTreesOfEveryShapeAreWalkedAndFreedWithoutRecursion) {
  // Each level keeps a leaf beside the deep branch, on the first or the last side, so that
  // the walks' stacks outgrow their built-in room in one order or the other.
  for (const bool deepFirst : {true, false}) {
    constexpr int kLevels = 100'000;
    auto root = std::make_unique<ProgramNode>(NodeCode::Add, "+");
    ProgramNode* last = root.get();
    for (int i = 1; i < kLevels; ++i) {
      last->SetChild(deepFirst ? 0 : 1, std::make_unique<ProgramNode>(NodeCode::Add, "+"));
      last->SetChild(deepFirst ? 1 : 0, std::make_unique<ProgramNode>(NodeCode::NumberConstant, "1"));
      last = last->GetChild(deepFirst ? 0 : 1);
    }
    EXPECT_EQ(root->Depth(), kLevels);
    EXPECT_EQ(root->Size(), 2 * kLevels - 1);
    int depth = 0;
    auto copy = root->Copy(depth);
    EXPECT_EQ(depth, kLevels);
    EXPECT_EQ(copy->Size(), 2 * kLevels - 1);
    root.reset();
    copy.reset();
  }
  // A wide tree: ten children on every node, four levels.
  auto wide = std::make_unique<ProgramNode>(NodeCode::FunctionCall, "F");
  std::vector<ProgramNode*> level{wide.get()};
  for (int d = 1; d < 4; ++d) {
    std::vector<ProgramNode*> next;
    for (ProgramNode* node : level)
      for (int k = 0; k < ProgramNode::kSlots; ++k) {
        node->SetChild(k, std::make_unique<ProgramNode>(NodeCode::FunctionCall, "F"));
        next.push_back(node->GetChild(k));
      }
    level = std::move(next);
  }
  EXPECT_EQ(wide->Size(), 1 + 10 + 100 + 1000);
  EXPECT_EQ(wide->Copy()->Depth(), 4);
  ReleasePooledNodeBlocks();
}

}  // namespace
}  // namespace kelvor
