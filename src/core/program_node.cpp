#include "core/program_node.h"

#include <algorithm>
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

#if KELVOR_NODE_POOL
// A thread keeps this many freed nodes itself and hands more over to the depot in one
// batch, where a thread that makes more nodes than it frees takes them.
constexpr size_t kNodeCacheCapacity = size_t{1} << 14;
// Enough for the trees of a large population between two generations; beyond it
// freed nodes go back to the system.
constexpr size_t kNodeDepotCapacity = size_t{1} << 19;

// Safe because every block in a cache came from ::operator new with the size of a
// ProgramNode and holds no live object; a block freed on another thread just joins that
// thread's cache. The caches and the depot are trivially destructible, so they stay
// reachable until the thread (or the process) is gone; the closer below hands a
// thread's blocks to the depot at thread end and makes its cache refuse later ones.
constinit BlockDepot nodeDepot(kNodeDepotCapacity);
constinit thread_local BlockCache nodeCache(sizeof(ProgramNode), kNodeCacheCapacity, &nodeDepot);
constinit thread_local bool nodeCacheCloserArmed = false;

struct NodeCacheCloser {
  bool armed = false;
  ~NodeCacheCloser() { nodeCache.Close(); }
};
thread_local NodeCacheCloser nodeCacheCloser;

// Registers the closer to run at thread end, on the first use of the thread's cache.
void ArmNodeCacheCloser() {
  if (!nodeCacheCloserArmed && !nodeCache.Closed()) {
    nodeCacheCloser.armed = true;
    nodeCacheCloserArmed = true;
  }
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
}
#else
// Under AddressSanitizer every node goes back to the system at once.
void* ProgramNode::operator new(std::size_t size) { return ::operator new(size); }
void ProgramNode::operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }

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
  // Leaves are freed on the spot.
  InlineStack<Ptr, 16> pending;
  auto detach = [&pending](ProgramNode& node) {
    for (int i = node.SlotEnd() - 1; i >= 0; --i) {
      Ptr& child = node.Slot(i);
      if (!child) continue;
      if (child->HasChildren())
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
  int size = 0;
  WalkTree(this, [&size](const ProgramNode*, int) { ++size; });
  return size;
}

ProgramNode::Ptr ProgramNode::Copy() const {
  int depth = 0;
  return Copy(depth);
}

ProgramNode::Ptr ProgramNode::Copy(int& depth) const {
  struct Frame {
    const ProgramNode* from;
    ProgramNode* to;
    int depth;
  };
  auto root = CopyNode();
  InlineStack<Frame, 64> stack;
  stack.Push({this, root.get(), 1});
  depth = 0;
  while (!stack.Empty()) {
    const auto [from, to, level] = stack.Pop();
    depth = std::max(depth, level);
    // A leaf is complete once made, so only nodes with children go onto the stack.
    const int end = from->SlotEnd();
    for (int i = 0; i < end; ++i) {
      if (const ProgramNode* child = from->GetChild(i)) {
        Ptr& slot = to->Slot(i);
        slot = child->CopyNode();
        if (child->HasChildren())
          stack.Push({child, slot.get(), level + 1});
        else
          depth = std::max(depth, level + 1);
      }
    }
  }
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
