// The test binary's operator new: malloc, failing where FailingNew.h asks.
// Arrays and aligned forms stay the library's.
#include "tests/support/FailingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> gFailAt{-1};
std::atomic<int64_t> gCalls{0};

}  // namespace

namespace roamtest {

void FailNewAfter(int64_t allocations) {
  gCalls = 0;
  gFailAt = allocations;
}

void StopFailingNew() {
  gFailAt = -1;
  gCalls = 0;
}

int64_t NewCalls() {
  return gCalls.load();
}

}  // namespace roamtest

// These are the operators that pair malloc with free: the compiler's
// check that memory from operator new is not handed to free does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  const int64_t failAt = gFailAt.load(std::memory_order_relaxed);
  if (failAt >= 0 && gCalls.fetch_add(1) == failAt) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

// The library's nothrow form would take its blocks elsewhere than the
// operator delete above frees them to.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
