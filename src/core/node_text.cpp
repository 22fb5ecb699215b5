#include "core/node_text.h"

#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace kelvor {

namespace {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct SharedTexts {
  std::mutex mutex;
  // Elements of a node-based set keep their address while it grows.
  std::unordered_set<std::string, TextHash, std::equal_to<>> texts;
  std::size_t bytes = 0;
};

// Never destroyed: nodes that point into it may outlive static destruction.
SharedTexts& Shared() {
  static SharedTexts* shared = new SharedTexts;
  return *shared;
}

// Each thread remembers the texts it has looked up, so that making nodes on several
// threads rarely takes the lock. Its keys view the shared strings.
constexpr std::size_t kThreadCacheLimit = std::size_t{1} << 16;
thread_local std::unordered_map<std::string_view, const std::string*> threadTexts;

}  // namespace

const std::string* InternNodeText(std::string_view text) {
  if (text.size() > kMaxInternedTextLength) return nullptr;
  if (const auto known = threadTexts.find(text); known != threadTexts.end()) return known->second;
  SharedTexts& shared = Shared();
  const std::string* interned = nullptr;
  {
    const std::lock_guard lock(shared.mutex);
    if (const auto found = shared.texts.find(text); found != shared.texts.end()) {
      interned = &*found;
    } else {
      if (shared.texts.size() >= kMaxInternedTexts || shared.bytes + text.size() > kMaxInternedTextBytes)
        return nullptr;
      interned = &*shared.texts.emplace(text).first;
      shared.bytes += text.size();
    }
  }
  if (threadTexts.size() >= kThreadCacheLimit) threadTexts.clear();
  threadTexts.emplace(*interned, interned);
  return interned;
}

const std::string* NodeText::Empty() {
  // Never destroyed, like the interned texts: a node may outlive static destruction.
  static const std::string* const empty = new std::string();
  return empty;
}

uintptr_t NodeText::Own(std::string_view text) {
  static_assert(alignof(std::string) > 1, "the low bit of a string's address marks ownership");
  return reinterpret_cast<uintptr_t>(new std::string(text)) | 1;
}

NodeText::NodeText(std::string_view text) {
  if (text.empty())
    bits_ = reinterpret_cast<uintptr_t>(Empty());
  else if (const std::string* interned = InternNodeText(text))
    bits_ = reinterpret_cast<uintptr_t>(interned);
  else
    bits_ = Own(text);
}

std::size_t InternedNodeTexts() {
  SharedTexts& shared = Shared();
  const std::lock_guard lock(shared.mutex);
  return shared.texts.size();
}

}  // namespace kelvor
