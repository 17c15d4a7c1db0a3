#pragma once
// Marks memory that an allocator keeps for reuse as not to be touched, in
// the address sanitiser's builds: a block used after it went back to its
// pool is then still caught. Elsewhere these do nothing.

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(PLATFORM_ADDRESS_SANITIZER)
#define PLATFORM_ADDRESS_SANITIZER 1
#endif
#ifndef PLATFORM_ADDRESS_SANITIZER
#define PLATFORM_ADDRESS_SANITIZER 0
#endif
#if PLATFORM_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace platform {

inline constexpr bool kAddressSanitizer = PLATFORM_ADDRESS_SANITIZER != 0;

inline void PoisonMemory([[maybe_unused]] void* at, [[maybe_unused]] size_t bytes) {
#if PLATFORM_ADDRESS_SANITIZER
  ASAN_POISON_MEMORY_REGION(at, bytes);
#endif
}

inline void UnpoisonMemory([[maybe_unused]] void* at, [[maybe_unused]] size_t bytes) {
#if PLATFORM_ADDRESS_SANITIZER
  ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#endif
}

}  // namespace platform
