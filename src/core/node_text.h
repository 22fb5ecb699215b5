#pragma once
// The texts of program nodes, kept once for the whole process: the operators, names and
// constants of a run recur in thousands of nodes, which then hold just a pointer, and
// copying a tree copies pointers. Interned texts live as long as the process, so the
// store is bounded: long texts, and any text once it is full, are not interned (the
// node keeps a string of its own instead).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kelvor {

inline constexpr std::size_t kMaxInternedTextLength = 64;
inline constexpr std::size_t kMaxInternedTexts = std::size_t{1} << 18;
inline constexpr std::size_t kMaxInternedTextBytes = std::size_t{8} << 20;

// The shared copy of text, valid until the process ends; nullptr when text is not
// interned (too long, or the store is full). Safe on any thread.
const std::string* InternNodeText(std::string_view text);

// How many texts are interned now.
std::size_t InternedNodeTexts();

// A node's text: the interned copy when there is one, else a string of the node's own.
// One word: the low bit of the pointer says whether the string is owned.
class NodeText {
 public:
  NodeText() : bits_(reinterpret_cast<uintptr_t>(Empty())) {}
  explicit NodeText(std::string_view text);
  NodeText(const NodeText& other) : bits_(other.Owns() ? Own(other.Text()) : other.bits_) {}
  NodeText& operator=(NodeText&& other) noexcept {
    std::swap(bits_, other.bits_);
    return *this;
  }
  NodeText& operator=(const NodeText&) = delete;
  ~NodeText() {
    if (Owns()) delete &Text();
  }

  const std::string& Text() const { return *reinterpret_cast<const std::string*>(bits_ & ~uintptr_t{1}); }
  // Whether the text is a string of the node's own, which its destructor frees.
  bool Owns() const { return (bits_ & 1) != 0; }

 private:
  static const std::string* Empty();
  static uintptr_t Own(std::string_view text);

  uintptr_t bits_;
};

}  // namespace kelvor
