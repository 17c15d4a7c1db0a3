#pragma once
// The most memory a piece of work holds at once: every allocation and free
// while it runs is counted through the sanitizer allocator's hooks, so the
// figure covers new, malloc and the page blocks alike. Builds without the
// address sanitizer have no hooks: the peak is then unknown (-1).
#include <atomic>
#include <cstddef>
#include <cstdint>

// GCC says the address sanitizer is on with __SANITIZE_ADDRESS__, clang
// (before 16) only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define PREPRESS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PREPRESS_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(PREPRESS_ADDRESS_SANITIZER)
// The sanitizer runtime's allocator interface.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*allocate)(const volatile void*, size_t),
                                              void (*free)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#define PREPRESS_ALLOCATION_HOOKS 1
#endif

namespace allocationpeak {

inline std::atomic<bool> counting{false};
inline std::atomic<int64_t> current{0};
inline std::atomic<int64_t> peak{0};

#ifdef PREPRESS_ALLOCATION_HOOKS
inline void OnAllocate(const volatile void*, size_t size) {
  if (!counting.load()) return;
  const int64_t now = current += static_cast<int64_t>(size);
  int64_t high = peak.load();
  while (now > high && !peak.compare_exchange_weak(high, now)) {
  }
}

inline void OnFree(const volatile void* block) {
  if (!counting.load() || !block) return;
  current -= static_cast<int64_t>(__sanitizer_get_allocated_size(block));
}

// Once per process: the runtime calls every pair installed, so a second
// installation would count each block twice.
inline void InstallHooks() {
  static const bool installed = [] {
    __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree);
    return true;
  }();
  (void)installed;
}
#endif

}  // namespace allocationpeak

// Bytes allocated and not yet freed at the busiest moment of work(), above
// what was allocated before it started; -1 without the hooks.
template <typename Work>
int64_t PeakAllocation(Work&& work) {
#ifdef PREPRESS_ALLOCATION_HOOKS
  allocationpeak::InstallHooks();
  allocationpeak::current = 0;
  allocationpeak::peak = 0;
  allocationpeak::counting = true;
  work();
  allocationpeak::counting = false;
  return allocationpeak::peak.load();
#else
  work();
  return -1;
#endif
}
