#pragma once
// CTVDArray: a small growable array of plain values, and CTVDList: a list of
// pointers that owns the objects they point to.
//
// The array grows and shrinks in steps of 50 elements and has no capacity
// field: the block is reallocated exactly when the count is a multiple of the
// step (so an array of 1 to 50 elements holds a block of 50, one of 51 to 100
// a block of 100, and so on). Elements are copied byte for byte; no
// constructor or destructor of an element ever runs, so only trivially
// copyable types can be stored.
//
// Only allocation can fail: Add, Insert, RemoveAt and SetSize then answer
// false and leave the container exactly as it was (an element that was not
// added still belongs to the caller). A bad index is refused with false.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace tvd {

// Where the containers get their blocks. Tests replace it to watch block sizes
// or to make an allocation fail; null means malloc.
using AllocateFunction = void* (*)(size_t bytes);
inline AllocateFunction gAllocate = nullptr;

inline void* Allocate(size_t bytes) {
  return gAllocate ? gAllocate(bytes) : std::malloc(bytes);
}

}  // namespace tvd

template <typename T>
class CTVDArray {
  static_assert(std::is_trivially_copyable_v<T>, "CTVDArray copies its elements byte for byte");

 public:
  static constexpr int32_t kStep = 50;

  CTVDArray() = default;
  CTVDArray(const CTVDArray&) = delete;
  CTVDArray& operator=(const CTVDArray&) = delete;
  virtual ~CTVDArray() { CTVDArray::Clear(); }

  // Frees the block; the count becomes 0.
  virtual void Clear() {
    std::free(block_);
    block_ = nullptr;
    count_ = 0;
  }

  bool Add(const T& element) { return Insert(element, count_); }

  // Stores element at index (0 to the count), moving later elements up.
  bool Insert(const T& element, int32_t index) {
    if (index < 0 || index > count_) return false;
    if (count_ % step_ != 0) {
      std::memmove(block_ + index + 1, block_ + index, Bytes(count_ - index));
      block_[index] = element;
      ++count_;
      return true;
    }
    if (count_ > INT32_MAX - step_) return false;
    T* grown = static_cast<T*>(tvd::Allocate(Bytes(count_ + step_)));
    if (!grown) return false;
    if (index > 0) std::memcpy(grown, block_, Bytes(index));
    grown[index] = element;
    if (count_ > index) std::memcpy(grown + index + 1, block_ + index, Bytes(count_ - index));
    std::free(block_);
    block_ = grown;
    ++count_;
    return true;
  }

  // Removes the element at index (a list does not delete it here).
  bool RemoveAt(int32_t index) {
    if (index < 0 || index > count_ - 1) return false;
    const int32_t remaining = count_ - 1;
    if (remaining % step_ != 0) {
      std::memmove(block_ + index, block_ + index + 1, Bytes(remaining - index));
      count_ = remaining;
      return true;
    }
    // The count falls to a multiple of the step: move into a block of exactly
    // that size (none at all for an empty array).
    T* shrunk = nullptr;
    if (remaining > 0) {
      shrunk = static_cast<T*>(tvd::Allocate(Bytes(remaining)));
      if (!shrunk) return false;
      if (index > 0) std::memcpy(shrunk, block_, Bytes(index));
      if (remaining > index)
        std::memcpy(shrunk + index, block_ + index + 1, Bytes(remaining - index));
    }
    std::free(block_);
    block_ = shrunk;
    count_ = remaining;
    return true;
  }

  // Copies the element at index into out; out is untouched for a bad index.
  bool Get(int32_t index, T& out) const {
    if (index < 0 || index > count_ - 1) return false;
    out = block_[index];
    return true;
  }

  // Index of the first element equal to value, -1 when there is none.
  int32_t Find(const T& value) const {
    for (int32_t i = 0; i < count_; ++i)
      if (block_[i] == value) return i;
    return -1;
  }

  int32_t GetCount() const { return count_; }

  // Replaces the block by one with room for n elements and sets the count to
  // n; the old contents are not kept and the new ones are left to the caller.
  bool SetSize(int32_t n) {
    if (n < 0 || n > INT32_MAX - step_) return false;
    const int32_t room = n - n % step_ + step_;
    T* block = static_cast<T*>(tvd::Allocate(Bytes(room)));
    if (!block) return false;
    std::free(block_);
    block_ = block;
    count_ = n;
    return true;
  }

  // Direct access to the slots 0 to count - 1 for loops bounded by the count.
  T& operator[](int32_t index) { return block_[index]; }
  const T& operator[](int32_t index) const { return block_[index]; }
  T* begin() { return block_; }
  T* end() { return block_ + count_; }
  const T* begin() const { return block_; }
  const T* end() const { return block_ + count_; }

 protected:
  static size_t Bytes(int32_t elements) { return static_cast<size_t>(elements) * sizeof(T); }

  int32_t step_ = kStep;
  T* block_ = nullptr;
  int32_t count_ = 0;
};

// A CTVDArray of pointers that owns the pointed-to objects: Clear, Delete and
// destruction delete them. Slots may hold null.
template <typename T>
class CTVDList : public CTVDArray<T> {
  static_assert(std::is_pointer_v<T>, "CTVDList holds pointers to the objects it owns");

 public:
  CTVDList() = default;
  ~CTVDList() override { CTVDList::Clear(); }

  // Deletes every element, then frees the block.
  void Clear() override {
    for (int32_t i = 0; i < this->count_; ++i) {
      delete this->block_[i];
      this->block_[i] = nullptr;
    }
    CTVDArray<T>::Clear();
  }

  // Removes element from the list and deletes it; nothing happens when it is
  // not in the list (or when it cannot be removed).
  void Delete(T element) {
    const int32_t index = this->Find(element);
    if (index < 0) return;
    if (this->RemoveAt(index)) delete element;
  }
};
