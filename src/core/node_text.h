#pragma once
// The texts of program nodes, kept once for the whole process: the operators, names and
// constants of a run recur in thousands of nodes, which then hold just a pointer, and
// copying a tree copies pointers. Interned texts live as long as the process, so the
// store is bounded: long texts, and any text once it is full, are not interned (the
// node keeps a string of its own instead).

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvor {

inline constexpr std::size_t kMaxInternedTextLength = 64;
inline constexpr std::size_t kMaxInternedTexts = std::size_t{1} << 18;
inline constexpr std::size_t kMaxInternedTextBytes = std::size_t{8} << 20;

// The shared copy of text, valid until the process ends; nullptr when text is not
// interned (too long, or the store is full). Safe on any thread.
const std::string* InternNodeText(std::string_view text);

// How many texts are interned now.
std::size_t InternedNodeTexts();

}  // namespace kelvor
