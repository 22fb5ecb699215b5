#pragma once
// The program tree: every base program, function body, fitness formula and evolved
// branch is a tree of ProgramNodes with ten owned child slots.
//
// Breeding copies and frees whole trees every generation and fitness testing walks them,
// so a node is kept to 56 bytes: the text is one word (a shared interned copy, or the
// node's own string: node_text.h), the first four slots are held in the node
// and the other six, which only wide calls use, in a block of their own.
//
// A node is made alone (from a per-thread cache, node_cache.h) or as part of a tree laid
// out in one block (TreeBlockBuilder below): copies of trees are blocks, so that copying
// writes memory in order and freeing an unchanged tree is a single free. Every node is
// still owned through its parent's slot, so any layer may detach or swap subtrees; a
// block whose shape has changed so is then freed node by node, and its memory goes once
// its last node has.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "core/inline_stack.h"
#include "core/node_codes.h"
#include "core/node_text.h"

namespace kelvor {

class ProgramNode {
 public:
  static constexpr int kSlots = 10;
  using Ptr = std::unique_ptr<ProgramNode>;

  ProgramNode() : children_{} {}
  ProgramNode(int32_t code, std::string_view text) : code_(code), text_(text), children_{} {}
  // Iterative, so that a long statement chain cannot exhaust the stack. A node without
  // children (every node once the walk has detached its subtrees) frees nothing else.
  ~ProgramNode() {
    if (HasChildren()) FreeSubtrees();
    // Every slot is empty now, and an empty pointer's destructor does nothing, so the
    // inline slots need not be destroyed one by one.
  }

  ProgramNode(const ProgramNode&) = delete;
  ProgramNode& operator=(const ProgramNode&) = delete;

  ProgramNode* GetChild(int i) const {
    if (i < kInlineSlots) return children_[static_cast<size_t>(i)].get();
    return more_ ? (*more_)[static_cast<size_t>(i - kInlineSlots)].get() : nullptr;
  }
  // Replaces the slot's subtree (the previous one is freed).
  void SetChild(int i, Ptr node) { Slot(i) = std::move(node); }
  // Gives up ownership of a slot's subtree, leaving the slot empty.
  Ptr TakeChild(int i) {
    if (i >= kInlineSlots && !more_) return nullptr;
    return std::move(Slot(i));
  }
  // Direct access to a slot, for swapping subtrees between trees.
  Ptr& Slot(int i) {
    // Whoever asks may change the tree's shape, which a block must know before it is freed.
    if (blockSpan_ != 0) MarkBlockChanged();
    if (i < kInlineSlots) return children_[static_cast<size_t>(i)];
    if (!more_) more_ = std::make_unique<std::array<Ptr, kSlots - kInlineSlots>>();
    return (*more_)[static_cast<size_t>(i - kInlineSlots)];
  }
  // Whether any of the ten slots holds a subtree (ChildCount stops at the first gap).
  bool HasChildren() const {
    uintptr_t any = 0;
    for (const auto& child : children_) any |= reinterpret_cast<uintptr_t>(child.get());
    return any != 0 || (more_ && HasWideChildren());
  }
  // One past the last filled slot (0 for a leaf): the slots a walk over all ten needs
  // to look at.
  int SlotEnd() const;
  // SetChild(ChildCount(), node).
  void AppendChild(Ptr node);
  // Leading non-null slots, stopping at the first empty one.
  int ChildCount() const;

  int32_t GetCode() const { return code_; }
  void SetCode(int32_t code) { code_ = code; }
  const std::string& GetText() const { return text_.Text(); }
  // The new text is made before the old one goes, so text may view the node's own.
  void SetText(std::string_view text) {
    if (blockSpan_ != 0) MarkBlockChanged();  // the text may now be one the block must free
    text_ = NodeText(text);
  }

  // Depth counts nodes (a lone node has depth 1); both look at all ten slots. Size is
  // known without a walk for a subtree of an unchanged block.
  int Depth() const;
  int Size() const;
  // A copy laid out in one block (node by node for a tree too large for one).
  Ptr Copy() const;
  // Copy, also giving the tree's Depth.
  Ptr Copy(int& depth) const;
  // The node alone: the same code and text (shared, not copied), no children.
  Ptr CopyNode() const { return Ptr(new ProgramNode(code_, text_)); }

  // Nodes made alone come from a per-thread cache of blocks (node_cache.h).
  static void* operator new(std::size_t size);
  // Frees what a new-expression made when the constructor throws.
  static void operator delete(void* block, std::size_t size) noexcept;
  // Every delete of a node: a node made alone goes back to the cache; the root of an
  // unchanged block frees the whole block; any other node of a block is destroyed alone
  // and gives its block's memory back when it is the last one.
  static void operator delete(ProgramNode* node, std::destroying_delete_t) noexcept;

 private:
  friend class TreeBlockBuilder;
  struct BlockHead;
  static constexpr int kInlineSlots = 4;

  ProgramNode(int32_t code, const NodeText& text) : code_(code), text_(text), children_{} {}
  // A node of a run of block nodes copied from the one at from to the one at to:
  // source's code, text and span, at index, its inline slots pointing at the copies of
  // the nodes that source's point at (the wide slots are left to the caller).
  ProgramNode(const ProgramNode& source, const ProgramNode* from, ProgramNode* to, uint16_t index)
      : code_(source.code_),
        blockIndex_(index),
        blockSpan_(source.blockSpan_),
        text_(source.text_),
        children_{Moved(source.children_[0], from, to), Moved(source.children_[1], from, to),
                  Moved(source.children_[2], from, to), Moved(source.children_[3], from, to)} {}
  static Ptr Moved(const Ptr& child, const ProgramNode* from, ProgramNode* to) {
    return Ptr(child ? to + (child.get() - from) : nullptr);
  }
  bool HasWideChildren() const;
  // Empties every slot, freeing the subtrees without recursion.
  void FreeSubtrees() noexcept;
  // The same walk for a tree too large for one block.
  Ptr CopyNodeByNode() const;

  // Block bookkeeping (program_node.cpp).
  BlockHead* Block() const;
  void MarkBlockChanged() const;
  // In a block whose shape is as it was built: its subtree is the span nodes from here on.
  bool InIntactBlock() const;
  bool IsIntactBlockRoot() const { return blockIndex_ == 0 && InIntactBlock(); }
  // Empties the slots without freeing what they held (nodes of the same block).
  void ForgetSlots() noexcept;
  static void FreeIntactBlock(BlockHead* block) noexcept;

  int32_t code_ = 0;
  // Where the node lies in its block: its place from the block's first node, and how
  // many nodes its subtree has there (0: the node was made alone). Both fit in what
  // would be padding.
  uint16_t blockIndex_ = 0;
  uint16_t blockSpan_ = 0;
  NodeText text_;
  // In a union only so that the destructor above can leave out the slots' destructors.
  union {
    std::array<Ptr, kInlineSlots> children_;
  };
  std::unique_ptr<std::array<Ptr, kSlots - kInlineSlots>> more_;  // slots 4..9, once one is used
};

// Lays out a new tree in one block, in preorder (a node, then its subtrees), for the
// number of nodes given. Copies of subtrees of unchanged blocks are taken as one run of
// nodes. The tree belongs to the block until Finish hands it over; a builder dropped
// before that frees what it made. Misuse (more nodes than the size, a node put anywhere
// but below the innermost open one, a slot filled twice, an open node left at Finish)
// stops the program rather than leave a block whose layout is not what it says.
class TreeBlockBuilder {
 public:
  // A block holds at most this many nodes.
  static constexpr int kMaxNodes = 65535;
  // size: the tree's node count, 1 to kMaxNodes.
  explicit TreeBlockBuilder(int size);
  ~TreeBlockBuilder();
  TreeBlockBuilder(const TreeBlockBuilder&) = delete;
  TreeBlockBuilder& operator=(const TreeBlockBuilder&) = delete;

  // source's code and text, without children, as the next node: child k of parent (the
  // innermost open node), or the root when the block is empty and parent is null. Its
  // subtree follows, then Close.
  ProgramNode* Open(const ProgramNode& source, ProgramNode* parent, int k);
  void Close(ProgramNode* node);
  // A copy of the whole tree below source (source included), placed as Open places a
  // node, and complete at once.
  void AddTree(const ProgramNode& source, ProgramNode* parent, int k);
  // The root, owning the block. A tree smaller than the size given leaves the rest of
  // the block unused; laying out more nodes than that stops the program.
  ProgramNode::Ptr Finish();

 private:
  void CheckParent(const ProgramNode* parent) const;
  ProgramNode* Place(const ProgramNode& source, ProgramNode* parent, int k, uint16_t span);
  void Link(ProgramNode* parent, int k, ProgramNode* child);
  void CopyTree(const ProgramNode& source, ProgramNode* parent, int k);

  ProgramNode::BlockHead* block_ = nullptr;
  ProgramNode* nodes_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t made_ = 0;
  InlineStack<ProgramNode*, 64> open_;  // opened and not yet closed, innermost last
};

// Builds a node: MakeNode(NodeCode::Add, "+", MakeNode(...), MakeNode(...)).
template <typename... Children>
ProgramNode::Ptr MakeNode(int32_t code, std::string_view text, Children&&... children) {
  auto node = std::make_unique<ProgramNode>(code, text);
  (node->AppendChild(std::forward<Children>(children)), ...);
  return node;
}

// One-line dump for tests and debugging: Code("text", child, ...), "_" for an empty
// slot before a filled one.
std::string Dump(const ProgramNode* node);

}  // namespace kelvor
