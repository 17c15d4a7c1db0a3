#pragma once
// The machine's memory figures, in bytes, 64-bit. Both can be replaced in
// tests so that budgets and reserves are exercised without a machine of that
// size.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

// Physical memory installed; 0 when it cannot be read.
uint64_t PhysicalMemory();

// Memory that can still be allocated without pushing other memory out
// (the kernel's "available" figure); 0 when it cannot be read.
uint64_t AvailableMemory();

// Lets freed blocks of up to 32 MiB (decoded bands, tiles) be reused by the
// next allocation instead of being handed back to the system at once: the
// C library maps each large block afresh by default, and threads decoding
// bands side by side then wait for one another in the kernel's page-table
// updates and faults. Memory above 64 MiB free at the top of the heap is
// still returned, and every thread allocates from one heap (blocks made on
// a worker and freed elsewhere are not left behind in a heap per thread).
// Call it before the threads start; once per process, later calls do
// nothing.
void ReuseLargeBlocks();

// Asks the system to back [address, address + bytes) with huge pages where
// it can: one fault then maps 2 MiB where small pages fault once per 4 KiB,
// which is most of the cost of filling memory for the first time. Advice
// only: where the system has no huge pages nothing changes.
void AdviseHugePages(void* address, size_t bytes);

// Test hooks. Passing an empty function restores the real figure.
void SetPhysicalMemorySource(std::function<uint64_t()> source);
void SetAvailableMemorySource(std::function<uint64_t()> source);

}  // namespace platform
