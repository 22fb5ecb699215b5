#include "core/program_node.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "core/block_cache.h"
#include "core/node_cache.h"
#include "core/inline_stack.h"
#include "core/tree_walk.h"

namespace kelvor {

std::string_view NodeCodeName(int32_t code) {
  switch (code) {
#define KELVOR_CODE_NAME(value, name, text) \
  case value:                               \
    return #name;
    KELVOR_NODE_CODES(KELVOR_CODE_NAME)
#undef KELVOR_CODE_NAME
    default:
      return "";
  }
}

DataType DataTypeFromName(std::string_view name) {
  if (name == "Number") return DataType::Number;
  if (name == "Boolean") return DataType::Boolean;
  if (name == "String") return DataType::String;
  if (name == "Void") return DataType::Void;
  return DataType::None;
}

std::string_view DataTypeName(DataType type) {
  switch (type) {
    case DataType::Number: return "Number";
    case DataType::Boolean: return "Boolean";
    case DataType::String: return "String";
    case DataType::Void: return "Void";
    default: return "";
  }
}

namespace {

// The nodes of a block begin after its head, aligned as a node must be.
constexpr std::size_t kBlockHeadBytes = 24;
constexpr std::size_t BlockBytes(uint32_t room) { return kBlockHeadBytes + std::size_t{room} * sizeof(ProgramNode); }

#if KELVOR_NODE_POOL
// A thread keeps this many freed nodes itself and hands more over to the depot in one
// batch, where a thread that makes more nodes than it frees takes them.
constexpr size_t kNodeCacheCapacity = size_t{1} << 14;
// Enough for the trees of a large population between two generations; beyond it
// freed nodes go back to the system.
constexpr size_t kNodeDepotCapacity = size_t{1} << 19;

// Blocks of trees are kept the same way, by size class: room for 4, 8, ... 128 nodes
// (larger trees are rare and their blocks go to the system). A generation's blocks are
// mostly freed just before the next one's are made, so the same memory serves again.
// Tree sizes drift over a run, so blocks of a class that is no longer asked for would
// pile up: a thread keeps at most a budget of nodes' worth over all classes, and an
// empty class takes a block of the next classes up before it asks the depot or the
// system.
constexpr uint32_t kBlockClassStep = 4;
constexpr size_t kBlockClasses = 32;
constexpr size_t kBlockClassesAbove = 2;
constexpr size_t kBlockCacheBudget = size_t{1} << 13;
// Per class, in nodes' worth of blocks: a thread's cache and the depot.
constexpr size_t kBlockCacheNodes = kBlockCacheBudget;
constexpr size_t kBlockDepotNodes = size_t{1} << 15;
constexpr uint32_t ClassRoom(size_t c) { return static_cast<uint32_t>((c + 1) * kBlockClassStep); }

template <size_t... C>
constexpr std::array<BlockDepot, kBlockClasses> MakeBlockDepots(std::index_sequence<C...>) {
  return {BlockDepot(kBlockDepotNodes / ClassRoom(C))...};
}

// Safe because every block in a cache came from ::operator new with the cache's block
// size and holds no live object; a block freed on another thread just joins that
// thread's cache. The caches and the depot are trivially destructible, so they stay
// reachable until the thread (or the process) is gone; the closer below hands a
// thread's blocks to the depot at thread end and makes its cache refuse later ones.
constinit BlockDepot nodeDepot(kNodeDepotCapacity);
constinit thread_local BlockCache nodeCache(sizeof(ProgramNode), kNodeCacheCapacity, &nodeDepot);
constinit std::array<BlockDepot, kBlockClasses> treeBlockDepots =
    MakeBlockDepots(std::make_index_sequence<kBlockClasses>{});

template <size_t... C>
constexpr std::array<BlockCache, kBlockClasses> MakeBlockCaches(std::index_sequence<C...>) {
  return {BlockCache(BlockBytes(ClassRoom(C)), kBlockCacheNodes / ClassRoom(C), &treeBlockDepots[C])...};
}
constinit thread_local std::array<BlockCache, kBlockClasses> treeBlockCaches =
    MakeBlockCaches(std::make_index_sequence<kBlockClasses>{});
constinit thread_local bool nodeCacheCloserArmed = false;

struct NodeCacheCloser {
  bool armed = false;
  ~NodeCacheCloser() {
    nodeCache.Close();
    for (BlockCache& cache : treeBlockCaches) cache.Close();
  }
};
thread_local NodeCacheCloser nodeCacheCloser;

// Registers the closer to run at thread end, on the first use of the thread's caches.
void ArmNodeCacheCloser() {
  if (!nodeCacheCloserArmed && !nodeCache.Closed()) {
    nodeCacheCloser.armed = true;
    nodeCacheCloserArmed = true;
  }
}

// Nodes' worth of blocks in the calling thread's caches.
constinit thread_local size_t treeBlockCachedNodes = 0;

// Takes a block from class c's cache (or its depot), keeping the thread's count.
void* TakeCachedBlock(size_t c) {
  BlockCache& cache = treeBlockCaches[c];
  const size_t before = cache.CachedCount();
  void* block = cache.Allocate();
  const size_t after = cache.CachedCount();
  // A refill from the depot adds a batch before the block is taken.
  treeBlockCachedNodes = treeBlockCachedNodes + after * ClassRoom(c) - before * ClassRoom(c);
  return block;
}

// Memory for a block of at least nodes nodes; room tells how many it holds.
void* AllocateTreeBlock(uint32_t nodes, uint32_t& room) {
  const size_t c = (nodes - 1) / kBlockClassStep;
  if (c >= kBlockClasses) {
    room = nodes;
    return ::operator new(BlockBytes(nodes));
  }
  // An empty cache may take a batch from the depot, which the thread must give back.
  ArmNodeCacheCloser();
  if (treeBlockCaches[c].CachedCount() == 0) {
    for (size_t up = c + 1; up <= c + kBlockClassesAbove && up < kBlockClasses; ++up) {
      if (treeBlockCaches[up].CachedCount() > 0) {
        room = ClassRoom(up);
        return TakeCachedBlock(up);
      }
    }
  }
  room = ClassRoom(c);
  return TakeCachedBlock(c);
}

void FreeTreeBlock(void* memory, uint32_t room) noexcept {
  if (room > ClassRoom(kBlockClasses - 1) || treeBlockCachedNodes + room > kBlockCacheBudget) {
    ::operator delete(memory);
    return;
  }
  ArmNodeCacheCloser();
  BlockCache& cache = treeBlockCaches[room / kBlockClassStep - 1];
  const size_t before = cache.CachedCount();
  cache.Deallocate(memory);
  // A full cache hands its blocks to the depot before it keeps this one.
  treeBlockCachedNodes = treeBlockCachedNodes + cache.CachedCount() * room - before * room;
}
#endif

}  // namespace

#if KELVOR_NODE_POOL
void* ProgramNode::operator new(std::size_t size) {
  if (size != sizeof(ProgramNode)) return ::operator new(size);
  // An empty cache may take a batch from the depot, which the thread must give back.
  if (nodeCache.CachedCount() == 0) ArmNodeCacheCloser();
  return nodeCache.Allocate();
}

void ProgramNode::operator delete(void* block, std::size_t size) noexcept {
  if (size != sizeof(ProgramNode)) {
    ::operator delete(block, size);
    return;
  }
  ArmNodeCacheCloser();
  nodeCache.Deallocate(block);
}

bool NodePoolEnabled() { return true; }
std::size_t PooledNodeBlocks() { return nodeCache.CachedCount(); }
void ReleasePooledNodeBlocks() {
  nodeCache.Drain();
  nodeDepot.Drain();
  for (BlockCache& cache : treeBlockCaches) cache.Drain();
  for (BlockDepot& depot : treeBlockDepots) depot.Drain();
  treeBlockCachedNodes = 0;
}
#else
// Under AddressSanitizer every node and every block goes back to the system at once.
void* ProgramNode::operator new(std::size_t size) { return ::operator new(size); }
void ProgramNode::operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }

namespace {
void* AllocateTreeBlock(uint32_t nodes, uint32_t& room) {
  room = nodes;
  return ::operator new(BlockBytes(nodes));
}
void FreeTreeBlock(void* memory, uint32_t) noexcept { ::operator delete(memory); }
}  // namespace

bool NodePoolEnabled() { return false; }
std::size_t PooledNodeBlocks() { return 0; }
void ReleasePooledNodeBlocks() {}
#endif

static_assert(sizeof(void*) != 8 || sizeof(ProgramNode) == 56, "a node is meant to fit in 56 bytes");

bool ProgramNode::HasWideChildren() const {
  uintptr_t any = 0;
  for (const auto& child : *more_) any |= reinterpret_cast<uintptr_t>(child.get());
  return any != 0;
}

int ProgramNode::SlotEnd() const {
  if (more_) {
    for (int i = kSlots - 1; i >= kInlineSlots; --i)
      if ((*more_)[static_cast<size_t>(i - kInlineSlots)]) return i + 1;
  }
  for (int i = kInlineSlots - 1; i >= 0; --i)
    if (children_[static_cast<size_t>(i)]) return i + 1;
  return 0;
}

void ProgramNode::FreeSubtrees() noexcept {
  // Subtrees are detached onto an explicit stack, so no destructor recurses. The last
  // slot goes first onto the stack and so is freed last: a statement chain (the next
  // statement sits in the last filled slot) then keeps the stack short.
  // Leaves, and whole unchanged blocks, are freed on the spot.
  InlineStack<Ptr, 16> pending;
  auto detach = [&pending](ProgramNode& node) {
    for (int i = node.SlotEnd() - 1; i >= 0; --i) {
      Ptr& child = node.Slot(i);
      if (!child) continue;
      if (child->HasChildren() && !child->IsIntactBlockRoot())
        pending.Push(std::move(child));
      else
        child.reset();
    }
  };
  detach(*this);
  while (!pending.Empty()) {
    Ptr node = pending.Pop();
    detach(*node);
  }
}

void ProgramNode::AppendChild(Ptr node) {
  const int slot = ChildCount();
  if (slot < kSlots) SetChild(slot, std::move(node));
}

int ProgramNode::ChildCount() const {
  int n = 0;
  while (n < kSlots && GetChild(n)) ++n;
  return n;
}

int ProgramNode::Depth() const {
  int deepest = 0;
  WalkTree(this, [&deepest](const ProgramNode*, int depth) { deepest = std::max(deepest, depth); });
  return deepest;
}

int ProgramNode::Size() const {
  if (InIntactBlock()) return blockSpan_;
  int size = 0;
  WalkTree(this, [&size](const ProgramNode*, int) { ++size; });
  return size;
}

ProgramNode::Ptr ProgramNode::Copy() const {
  const int size = Size();
  if (size > TreeBlockBuilder::kMaxNodes) return CopyNodeByNode();
  TreeBlockBuilder builder(size);
  builder.AddTree(*this, nullptr, 0);
  return builder.Finish();
}

ProgramNode::Ptr ProgramNode::Copy(int& depth) const {
  depth = Depth();
  return Copy();
}

ProgramNode::Ptr ProgramNode::CopyNodeByNode() const {
  struct Frame {
    const ProgramNode* from;
    ProgramNode* to;
  };
  auto root = CopyNode();
  InlineStack<Frame, 64> stack;
  stack.Push({this, root.get()});
  while (!stack.Empty()) {
    const auto [from, to] = stack.Pop();
    // A leaf is complete once made, so only nodes with children go onto the stack.
    const int end = from->SlotEnd();
    for (int i = 0; i < end; ++i) {
      if (const ProgramNode* child = from->GetChild(i)) {
        Ptr& slot = to->Slot(i);
        slot = child->CopyNode();
        if (child->HasChildren()) stack.Push({child, slot.get()});
      }
    }
  }
  return root;
}

// ---- Trees in one block ----
//
// A block is one allocation: this head, then the nodes in preorder. While no slot of
// its nodes has been asked for (Slot, SetChild, TakeChild, SetText), every node's
// subtree is the run of blockSpan_ nodes from it, all in the block, and only the root
// is owned from outside: deleting the root then frees the block at once. Once a slot has
// been asked for, subtrees may have moved in or out, so the nodes are destroyed one by
// one like nodes made alone, and the block counts them down.

struct ProgramNode::BlockHead {
  uint32_t capacity = 0;             // room for nodes in the block's memory
  uint32_t count = 0;                // nodes laid out
  std::atomic<uint32_t> live{0};     // nodes not yet destroyed
  std::atomic<bool> changed{false};  // a slot has been asked for since it was built
  bool extras = false;               // some node owns its text or has wide slots
};

namespace {
static_assert(sizeof(ProgramNode) % alignof(ProgramNode) == 0);
static_assert(kBlockHeadBytes % alignof(ProgramNode) == 0);

ProgramNode* BlockNodes(void* head) {
  return reinterpret_cast<ProgramNode*>(static_cast<char*>(head) + kBlockHeadBytes);
}
}  // namespace

ProgramNode::BlockHead* ProgramNode::Block() const {
  static_assert(sizeof(BlockHead) <= kBlockHeadBytes);
  const char* first = reinterpret_cast<const char*>(this) - std::size_t{blockIndex_} * sizeof(ProgramNode);
  return reinterpret_cast<BlockHead*>(const_cast<char*>(first) - kBlockHeadBytes);
}

void ProgramNode::MarkBlockChanged() const {
  std::atomic<bool>& changed = Block()->changed;
  if (!changed.load(std::memory_order_relaxed)) changed.store(true, std::memory_order_relaxed);
}

bool ProgramNode::InIntactBlock() const {
  return blockSpan_ != 0 && !Block()->changed.load(std::memory_order_relaxed);
}

void ProgramNode::ForgetSlots() noexcept {
  for (Ptr& child : children_) static_cast<void>(child.release());
  if (more_)
    for (Ptr& child : *more_) static_cast<void>(child.release());
}

void ProgramNode::FreeIntactBlock(BlockHead* block) noexcept {
  // Without owned texts or wide slots the nodes' destructors would do nothing.
  if (block->extras) {
    ProgramNode* nodes = BlockNodes(block);
    for (uint32_t i = 0; i < block->count; ++i) {
      nodes[i].ForgetSlots();
      nodes[i].~ProgramNode();
    }
  }
  const uint32_t room = block->capacity;
  block->~BlockHead();
  FreeTreeBlock(block, room);
}

void ProgramNode::operator delete(ProgramNode* node, std::destroying_delete_t) noexcept {
  if (node->blockSpan_ == 0) {
    node->~ProgramNode();
    ProgramNode::operator delete(static_cast<void*>(node), sizeof(ProgramNode));
    return;
  }
  BlockHead* block = node->Block();
  if (node->blockIndex_ == 0 && !block->changed.load(std::memory_order_relaxed)) {
    FreeIntactBlock(block);
    return;
  }
  node->~ProgramNode();
  if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    const uint32_t room = block->capacity;
    block->~BlockHead();
    FreeTreeBlock(block, room);
  }
}

TreeBlockBuilder::TreeBlockBuilder(int size) {
  // A size out of range is the caller's mistake, never the input's.
  if (size < 1 || size > kMaxNodes) std::abort();
  capacity_ = static_cast<uint32_t>(size);
  uint32_t room = 0;
  void* memory = AllocateTreeBlock(capacity_, room);
  block_ = ::new (memory) ProgramNode::BlockHead;
  block_->capacity = room;
  nodes_ = BlockNodes(memory);
}

TreeBlockBuilder::~TreeBlockBuilder() {
  if (!block_) return;
  for (uint32_t i = 0; i < made_; ++i) {
    nodes_[i].ForgetSlots();
    nodes_[i].~ProgramNode();
  }
  const uint32_t room = block_->capacity;
  block_->~BlockHead();
  FreeTreeBlock(block_, room);
}

ProgramNode* TreeBlockBuilder::Place(const ProgramNode& source, ProgramNode* parent, int k, uint16_t span) {
  // Never past the block's end, whatever the size given.
  if (made_ >= capacity_) std::abort();
  ProgramNode* node = ::new (nodes_ + made_) ProgramNode(source.code_, source.text_);
  node->blockIndex_ = static_cast<uint16_t>(made_);
  node->blockSpan_ = span;
  ++made_;
  if (node->text_.Owns()) block_->extras = true;
  if (parent) Link(parent, k, node);
  return node;
}

void TreeBlockBuilder::Link(ProgramNode* parent, int k, ProgramNode* child) {
  // Each slot takes one subtree: one put over another would free a node of the block.
  if (k < 0 || k >= ProgramNode::kSlots || parent->GetChild(k)) std::abort();
  if (k >= ProgramNode::kInlineSlots) {
    block_->extras = true;
    if (!parent->more_)
      parent->more_ = std::make_unique<std::array<ProgramNode::Ptr, ProgramNode::kSlots - ProgramNode::kInlineSlots>>();
    (*parent->more_)[static_cast<size_t>(k - ProgramNode::kInlineSlots)] = ProgramNode::Ptr(child);
  } else {
    parent->children_[static_cast<size_t>(k)] = ProgramNode::Ptr(child);
  }
}

void TreeBlockBuilder::CheckParent(const ProgramNode* parent) const {
  // A node goes below the innermost open node, or is the root of an empty block: so the
  // layout stays in preorder and every span counts exactly its subtree, which copies of
  // runs of nodes rely on.
  const bool fits = open_.Empty() ? parent == nullptr && made_ == 0 : parent == open_.Top();
  if (!fits) std::abort();
}

ProgramNode* TreeBlockBuilder::Open(const ProgramNode& source, ProgramNode* parent, int k) {
  CheckParent(parent);
  ProgramNode* node = Place(source, parent, k, 1);
  open_.Push(node);
  return node;
}

void TreeBlockBuilder::Close(ProgramNode* node) {
  if (open_.Empty() || open_.Top() != node) std::abort();
  open_.Pop();
  node->blockSpan_ = static_cast<uint16_t>(made_ - node->blockIndex_);
}

void TreeBlockBuilder::AddTree(const ProgramNode& source, ProgramNode* parent, int k) {
  CheckParent(parent);
  CopyTree(source, parent, k);
}

void TreeBlockBuilder::CopyTree(const ProgramNode& source, ProgramNode* parent, int k) {
  if (source.InIntactBlock()) {
    // The subtree is one run of nodes, children pointing within it: copied in order,
    // each pointer moved by the distance between the two runs.
    const uint32_t span = source.blockSpan_;
    if (span > capacity_ - made_) std::abort();
    const ProgramNode* from = &source;
    ProgramNode* to = nodes_ + made_;
    const uint32_t first = made_;
    for (uint32_t j = 0; j < span; ++j) {
      ::new (to + j) ProgramNode(from[j], from, to, static_cast<uint16_t>(first + j));
      made_ = first + j + 1;  // counted at once: a text that fails to copy leaves the rest to free
    }
    if (parent) Link(parent, k, to);
    if (source.Block()->extras) {
      block_->extras = true;
      for (uint32_t j = 0; j < span; ++j) {
        const ProgramNode& s = from[j];
        if (!s.more_) continue;
        ProgramNode* d = to + j;
        d->more_ = std::make_unique<std::array<ProgramNode::Ptr, ProgramNode::kSlots - ProgramNode::kInlineSlots>>();
        for (size_t c = 0; c < d->more_->size(); ++c)
          if (const ProgramNode* child = (*s.more_)[c].get()) (*d->more_)[c] = ProgramNode::Ptr(to + (child - from));
      }
    }
    return;
  }
  struct Frame {
    const ProgramNode* from;
    ProgramNode* to;
    int next;  // the first slot not yet copied
  };
  ProgramNode* root = Place(source, parent, k, 1);
  InlineStack<Frame, 64> stack;
  stack.Push({&source, root, 0});
  while (!stack.Empty()) {
    Frame frame = stack.Pop();
    const int end = frame.from->SlotEnd();
    int c = frame.next;
    while (c < end && !frame.from->GetChild(c)) ++c;
    if (c >= end) {
      frame.to->blockSpan_ = static_cast<uint16_t>(made_ - frame.to->blockIndex_);
      continue;
    }
    frame.next = c + 1;
    stack.Push(frame);
    const ProgramNode* child = frame.from->GetChild(c);
    if (child->InIntactBlock()) {
      CopyTree(*child, frame.to, c);  // one run, without going further down
      continue;
    }
    ProgramNode* made = Place(*child, frame.to, c, 1);
    if (child->HasChildren()) stack.Push({child, made, 0});
  }
}

ProgramNode::Ptr TreeBlockBuilder::Finish() {
  if (made_ == 0 || !open_.Empty()) std::abort();
  block_->count = made_;
  block_->live.store(made_, std::memory_order_relaxed);
  ProgramNode::Ptr root(nodes_);
  block_ = nullptr;
  nodes_ = nullptr;
  return root;
}

std::string Dump(const ProgramNode* node) {
  if (!node) return "null";
  std::string out;
  // Each frame is a node whose children are being written and the next slot to look at.
  struct Frame {
    const ProgramNode* node;
    int slot;
    int last;
  };
  auto open = [&out](const ProgramNode* n) {
    const std::string_view name = NodeCodeName(n->GetCode());
    out += name.empty() ? "Code" + std::to_string(n->GetCode()) : std::string(name);
    out += "(\"" + n->GetText() + "\"";
    int last = -1;
    for (int i = 0; i < ProgramNode::kSlots; ++i)
      if (n->GetChild(i)) last = i;
    return Frame{n, 0, last};
  };
  std::vector<Frame> stack{open(node)};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.slot > top.last) {
      out += ")";
      stack.pop_back();
      continue;
    }
    const ProgramNode* child = top.node->GetChild(top.slot++);
    out += ", ";
    if (child)
      stack.push_back(open(child));
    else
      out += "_";
  }
  return out;
}

}  // namespace kelvor
