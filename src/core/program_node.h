#pragma once
// The program tree: every base program, function body, fitness formula and evolved
// branch is a tree of ProgramNodes with ten owned child slots.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/node_codes.h"

namespace kelvor {

struct NodeToken {
  int32_t code = 0;
  std::string text;
};

class ProgramNode {
 public:
  static constexpr int kSlots = 10;
  using Ptr = std::unique_ptr<ProgramNode>;

  ProgramNode() : children_{} {}
  ProgramNode(int32_t code, std::string text) : token_{code, std::move(text)}, children_{} {}
  explicit ProgramNode(const NodeToken& token) : token_(token), children_{} {}
  // Iterative, so that a long statement chain cannot exhaust the stack. A node without
  // children (every node once the walk has detached its subtrees) frees nothing else.
  ~ProgramNode() {
    if (HasChildren()) FreeSubtrees();
    // Every slot is empty now, and an empty pointer's destructor does nothing, so the
    // slots need not be destroyed one by one.
  }

  ProgramNode(const ProgramNode&) = delete;
  ProgramNode& operator=(const ProgramNode&) = delete;

  ProgramNode* GetChild(int i) const { return children_[static_cast<size_t>(i)].get(); }
  // Replaces the slot's subtree (the previous one is freed).
  void SetChild(int i, Ptr node) { children_[static_cast<size_t>(i)] = std::move(node); }
  // Gives up ownership of a slot's subtree, leaving the slot empty.
  Ptr TakeChild(int i) { return std::move(children_[static_cast<size_t>(i)]); }
  // Direct access to a slot, for swapping subtrees between trees.
  Ptr& Slot(int i) { return children_[static_cast<size_t>(i)]; }
  // Whether any of the ten slots holds a subtree (ChildCount stops at the first gap).
  bool HasChildren() const {
    uintptr_t any = 0;
    for (const auto& child : children_) any |= reinterpret_cast<uintptr_t>(child.get());
    return any != 0;
  }
  // SetChild(ChildCount(), node).
  void AppendChild(Ptr node);
  // Leading non-null slots, stopping at the first empty one.
  int ChildCount() const;

  int32_t GetCode() const { return token_.code; }
  void SetCode(int32_t code) { token_.code = code; }
  const std::string& GetText() const { return token_.text; }
  void SetText(std::string text) { token_.text = std::move(text); }
  const NodeToken& Token() const { return token_; }

  // Depth counts nodes (a lone node has depth 1); both look at all ten slots.
  int Depth() const;
  int Size() const;
  Ptr Copy() const;
  // Copy, also giving the tree's Depth, found in the same walk.
  Ptr Copy(int& depth) const;

  // Nodes come from a per-thread cache of blocks (node_cache.h).
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

 private:
  // Empties every slot, freeing the subtrees without recursion.
  void FreeSubtrees() noexcept;

  NodeToken token_;
  // In a union only so that the destructor above can leave out the slots' destructors.
  union {
    std::array<Ptr, kSlots> children_;
  };
};

// Builds a node: MakeNode(NodeCode::Add, "+", MakeNode(...), MakeNode(...)).
template <typename... Children>
ProgramNode::Ptr MakeNode(int32_t code, std::string text, Children&&... children) {
  auto node = std::make_unique<ProgramNode>(code, std::move(text));
  (node->AppendChild(std::forward<Children>(children)), ...);
  return node;
}

// One-line dump for tests and debugging: Code("text", child, ...), "_" for an empty
// slot before a filled one.
std::string Dump(const ProgramNode* node);

}  // namespace kelvor
