#pragma once
// Memory blocks with accounting, the free-memory figures that renderers and
// the cache purge consult, and the byte fill, move and compare primitives.
//
// Every large buffer of the Viewer (bitmaps, bands, previews, resampler and
// writer buffers) comes from AllocateBlock. The allocator keeps a running
// total of what it handed out; with a budget of three quarters of physical
// memory that total gives GetFreeMemory. All sizes are 64-bit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// Bytes in front of every block: the block's start address and its accounted
// size. Blocks stay 16-byte aligned.
inline constexpr uint64_t kBlockHeaderSize = 16;

// The reserve that must remain (strictly more than this) after a block is
// taken from the budget or from the machine's available memory.
inline constexpr uint64_t kBlockReserve = 2ull * 1024 * 1024;

// The size accounted for a block of `size` bytes: rounded up to a multiple
// of 4, plus the header. 0 when that does not fit in 63 bits.
uint64_t AccountedBlockSize(uint64_t size);

// A block of at least `size` bytes, or null when the memory is not there
// (nothing is shown). The accounted size is the size rounded up to a multiple
// of 4, plus the header.
void* AllocateBlock(uint64_t size);

// Releases a block from AllocateBlock and lowers the total by its accounted
// size. Null is ignored.
void FreeBlock(void* block);

// Owns a block from AllocateBlock and frees it through FreeBlock.
struct BlockDeleter {
  void operator()(void* block) const { FreeBlock(block); }
};
template <class T>
using BlockPtr = std::unique_ptr<T, BlockDeleter>;

// A block of `count` elements of T (trivial types), or empty.
template <class T>
BlockPtr<T> AllocateBlockOf(int64_t count) {
  if (count < 0) return BlockPtr<T>();
  return BlockPtr<T>(static_cast<T*>(AllocateBlock(static_cast<uint64_t>(count) * sizeof(T))));
}

// A standard allocator over AllocateBlock, for containers whose bytes are
// to count with the blocks' (std::bad_alloc when the memory is not there).
template <class T>
struct BlockAllocator {
  using value_type = T;
  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U>&) {}  // NOLINT: converts as allocators do
  T* allocate(size_t n) {
    void* block = AllocateBlock(static_cast<uint64_t>(n) * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, size_t) { FreeBlock(p); }
  friend bool operator==(const BlockAllocator&, const BlockAllocator&) { return true; }
};

// The accounted size of a live block (0 for null).
uint64_t BlockAccountedSize(const void* block);

// Sum of the accounted sizes of all live blocks.
int64_t GetAllocatedTotal();

// The budget minus the allocated total, or the machine's available memory
// when that difference is negative.
int64_t GetFreeMemory();
// The same figure: this system has no separate temporary memory.
int64_t GetTempFreeMemory();
// Physical memory; the available memory when it cannot be read.
int64_t GetPhysicalMemory();
// Memory the machine can still hand out.
int64_t GetHeapFreeBytes();
// The allocation budget: three quarters of physical memory, or 256 MiB when
// that cannot be read. Computed on first need and kept.
int64_t GetMemoryBudget();
// The figures follow the modern system's rules everywhere here.
bool IsOSX();

// Forgets the computed budget so that the next call recomputes it (tests that
// replace the memory figures).
void ResetMemoryBudget();

// Sets n bytes to the value; nothing when n is 0 or less.
void FillBytes(void* buffer, int64_t n, uint8_t value);
// Overlap-safe move of n bytes; nothing when n is 0 or less.
void MoveBytes(void* destination, const void* source, int64_t n);
// 0 when the n bytes are equal (and for n of 0 or less), else 1 or -1.
int CompareBytes(const void* a, const void* b, int64_t n);
