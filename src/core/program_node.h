#pragma once
// The program tree: every base program, function body, fitness formula and evolved
// branch is a tree of ProgramNodes with ten owned child slots.
//
// Breeding copies and frees whole trees every generation and fitness testing walks them,
// so a node is kept to 56 bytes: the text is one word (a shared interned copy, or the
// node's own string: node_text.h), the first four slots are held in the node
// and the other six, which only wide calls use, in a block of their own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
  void SetText(std::string_view text) { text_ = NodeText(text); }

  // Depth counts nodes (a lone node has depth 1); both look at all ten slots.
  int Depth() const;
  int Size() const;
  Ptr Copy() const;
  // Copy, also giving the tree's Depth, found in the same walk.
  Ptr Copy(int& depth) const;
  // The node alone: the same code and text (shared, not copied), no children.
  Ptr CopyNode() const { return Ptr(new ProgramNode(code_, text_)); }

  // Nodes come from a per-thread cache of blocks (node_cache.h).
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

 private:
  static constexpr int kInlineSlots = 4;

  ProgramNode(int32_t code, const NodeText& text) : code_(code), text_(text), children_{} {}
  bool HasWideChildren() const;
  // Empties every slot, freeing the subtrees without recursion.
  void FreeSubtrees() noexcept;

  int32_t code_ = 0;
  NodeText text_;
  // In a union only so that the destructor above can leave out the slots' destructors.
  union {
    std::array<Ptr, kInlineSlots> children_;
  };
  std::unique_ptr<std::array<Ptr, kSlots - kInlineSlots>> more_;  // slots 4..9, once one is used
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
