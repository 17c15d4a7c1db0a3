#pragma once
// The machine's memory figures, in bytes, 64-bit. Both can be replaced in
// tests so that budgets and reserves are exercised without a machine of that
// size.

#include <cstdint>
#include <functional>

namespace platform {

// Physical memory installed; 0 when it cannot be read.
uint64_t PhysicalMemory();

// Memory that can still be allocated without pushing other memory out
// (the kernel's "available" figure); 0 when it cannot be read.
uint64_t AvailableMemory();

// Test hooks. Passing an empty function restores the real figure.
void SetPhysicalMemorySource(std::function<uint64_t()> source);
void SetAvailableMemorySource(std::function<uint64_t()> source);

}  // namespace platform
