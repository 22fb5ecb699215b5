#pragma once
// A LIFO stack whose first N entries live inside it, so that walking an ordinary tree
// allocates nothing; deeper or wider trees spill onto the heap.

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace kelvor {

template <typename T, size_t N>
class InlineStack {
 public:
  bool Empty() const { return size_ == 0; }
  void Push(T value) {
    if (size_ < N)
      inline_[size_] = std::move(value);
    else
      spill_.push_back(std::move(value));
    ++size_;
  }
  T Pop() {
    --size_;
    if (size_ < N) return std::move(inline_[size_]);
    T value = std::move(spill_.back());
    spill_.pop_back();
    return value;
  }

 private:
  std::array<T, N> inline_;
  std::vector<T> spill_;
  size_t size_ = 0;
};

}  // namespace kelvor
