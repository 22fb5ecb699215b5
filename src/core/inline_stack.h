#pragma once
// A LIFO stack whose first N entries live inside it, so that walking an ordinary tree
// allocates nothing; deeper or wider trees spill onto the heap.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kelvor {

template <typename T, size_t N>
class InlineStack {
 public:
  InlineStack() {}  // the inline room stays raw until pushed to: a walk is often short
  InlineStack(const InlineStack&) = delete;
  InlineStack& operator=(const InlineStack&) = delete;
  ~InlineStack() {
    for (size_t i = 0; i < size_ && i < N; ++i) std::destroy_at(At(i));
  }

  bool Empty() const { return size_ == 0; }
  void Push(T value) {
    if (size_ < N)
      ::new (static_cast<void*>(At(size_))) T(std::move(value));
    else
      spill_.push_back(std::move(value));
    ++size_;
  }
  const T& Top() const { return size_ <= N ? *At(size_ - 1) : spill_.back(); }
  T Pop() {
    --size_;
    if (size_ < N) {
      T* top = At(size_);
      T value = std::move(*top);
      std::destroy_at(top);
      return value;
    }
    T value = std::move(spill_.back());
    spill_.pop_back();
    return value;
  }

 private:
  T* At(size_t i) { return std::launder(reinterpret_cast<T*>(room_ + i * sizeof(T))); }
  const T* At(size_t i) const { return std::launder(reinterpret_cast<const T*>(room_ + i * sizeof(T))); }

  alignas(T) unsigned char room_[N * sizeof(T)];
  std::vector<T> spill_;
  size_t size_ = 0;
};

}  // namespace kelvor
