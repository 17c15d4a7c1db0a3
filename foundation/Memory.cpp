/*
 * Hands out heap blocks that carry a header in front and keeps one running total of their
 * accounted sizes. AllocateBlock admits a request when the budget less that total, or failing that
 * the machine's available memory, leaves the reserve; FreeBlock reads the header to undo the
 * accounting. The total and the budget are atomics shared by these functions, and the budget is
 * computed on first use. The byte primitives at the end use none of this state.
 */
#include "foundation/Memory.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/memory/MemoryFigures.h"

namespace {

struct BlockHeader {
  void* start;         // the block's own start, checked when it is freed
  uint64_t accounted;  // rounded size plus the header
};
static_assert(sizeof(BlockHeader) == kBlockHeaderSize);
static_assert(alignof(std::max_align_t) >= 16, "malloc must give 16-byte alignment");

std::atomic<int64_t> gAllocatedTotal{0};
std::atomic<int64_t> gBudget{0};

constexpr int64_t kDefaultBudget = 256ll * 1024 * 1024;

int64_t ToSigned(uint64_t v) {
  return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
             ? std::numeric_limits<int64_t>::max()
             : static_cast<int64_t>(v);
}

// True when `room` exceeds the accounted size by more than the reserve.
bool LeavesReserve(int64_t room, uint64_t accounted) {
  if (room <= 0) return false;
  const uint64_t r = static_cast<uint64_t>(room);
  // The first test keeps the unsigned subtraction from wrapping. With 3 MiB of room a block
  // accounted at 1 MiB is refused, since exactly 2 MiB would remain.
  return r > accounted && r - accounted > kBlockReserve;
}

}  // namespace

int64_t GetMemoryBudget() {
  int64_t budget = gBudget.load();
  // Zero stands for "not computed yet", the state that ResetMemoryBudget restores.
  if (budget == 0) {
    const uint64_t ram = platform::PhysicalMemory();
    // Dividing before multiplying keeps the product in range: 16 GiB gives 12 GiB.
    budget = ram == 0 ? kDefaultBudget : ToSigned(ram / 4 * 3);
    gBudget.store(budget);
  }
  return budget;
}

void ResetMemoryBudget() {
  gBudget.store(0);
}

uint64_t AccountedBlockSize(uint64_t size) {
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // The limit leaves room for the rounding and the header, so the sum below cannot wrap. Even an
  // empty block accounts for 16 bytes, so 0 is free to mean failure.
  if (size > kLimit - kBlockHeaderSize - 3) return 0;
  // For 5 bytes: 8 after rounding, 24 with the header.
  return ((size + 3) & ~uint64_t{3}) + kBlockHeaderSize;
}

void* AllocateBlock(uint64_t size) {
  const uint64_t accounted = AccountedBlockSize(size);
  if (accounted == 0 || accounted > std::numeric_limits<size_t>::max()) return nullptr;

  // First within the budget, then on what the machine still has available.
  bool allowed = LeavesReserve(GetFreeMemory(), accounted);
  if (!allowed) allowed = LeavesReserve(GetHeapFreeBytes(), accounted);
  if (!allowed) return nullptr;

  void* start = std::malloc(static_cast<size_t>(accounted));
  if (!start) return nullptr;
  auto* header = static_cast<BlockHeader*>(start);
  header->start = start;
  header->accounted = accounted;
  gAllocatedTotal.fetch_add(static_cast<int64_t>(accounted));
  // The caller's address lies 16 bytes past start, which keeps malloc's alignment.
  return header + 1;
}

void FreeBlock(void* block) {
  if (!block) return;
  auto* header = static_cast<BlockHeader*>(block) - 1;
  if (header->start != header) return;  // not one of ours: leave it alone
  // The size is read from the header, so this must precede the free.
  gAllocatedTotal.fetch_sub(static_cast<int64_t>(header->accounted));
  header->start = nullptr;
  std::free(header);
}

uint64_t BlockAccountedSize(const void* block) {
  return block ? (static_cast<const BlockHeader*>(block) - 1)->accounted : 0;
}

int64_t GetAllocatedTotal() {
  return gAllocatedTotal.load();
}

int64_t GetFreeMemory() {
  const int64_t room = GetMemoryBudget() - gAllocatedTotal.load();
  return room < 0 ? GetHeapFreeBytes() : room;
}

int64_t GetTempFreeMemory() {
  return GetFreeMemory();
}

int64_t GetPhysicalMemory() {
  const uint64_t ram = platform::PhysicalMemory();
  return ram == 0 ? GetHeapFreeBytes() : ToSigned(ram);
}

int64_t GetHeapFreeBytes() {
  return ToSigned(platform::AvailableMemory());
}

bool IsOSX() {
  return true;
}

void FillBytes(void* buffer, int64_t n, uint8_t value) {
  // Without the test a negative n would convert to a huge size_t.
  if (n > 0) std::memset(buffer, value, static_cast<size_t>(n));
}

void MoveBytes(void* destination, const void* source, int64_t n) {
  if (n > 0) std::memmove(destination, source, static_cast<size_t>(n));
}

int CompareBytes(const void* a, const void* b, int64_t n) {
  if (n <= 0) return 0;
  const int result = std::memcmp(a, b, static_cast<size_t>(n));
  // memcmp promises only a sign, so the result is reduced to -1, 0 or 1.
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
