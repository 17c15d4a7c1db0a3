#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "foundation/Memory.h"
#include "foundation/Text.h"
#include "platform/memory/MemoryFigures.h"

namespace {

constexpr uint64_t kOneMiB = 1024 * 1024;

// Replaces the machine's memory figures for one test and restores them.
class MemoryFigures {
 public:
  MemoryFigures(uint64_t physical, uint64_t available)
      : physical_(physical), available_(available) {
    platform::SetPhysicalMemorySource([this] { return physical_; });
    platform::SetAvailableMemorySource([this] { return available_; });
    ResetMemoryBudget();
  }
  ~MemoryFigures() {
    platform::SetPhysicalMemorySource({});
    platform::SetAvailableMemorySource({});
    ResetMemoryBudget();
  }
  void SetPhysical(uint64_t v) {
    physical_ = v;
    ResetMemoryBudget();
  }
  void SetAvailable(uint64_t v) { available_ = v; }

 private:
  uint64_t physical_;
  uint64_t available_;
};

}  // namespace

TEST(Memory, BlocksAreAccountedAndAligned) {
  MemoryFigures figures(1024 * kOneMiB, 512 * kOneMiB);
  const int64_t before = GetAllocatedTotal();
  struct Case {
    uint64_t size;
    uint64_t accounted;
  };
  for (const Case& c : {Case{1, 20}, Case{0, 16}, Case{4096, 4112}, Case{5, 24}}) {
    void* block = AllocateBlock(c.size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(BlockAccountedSize(block), c.accounted);
    EXPECT_EQ(GetAllocatedTotal(), before + static_cast<int64_t>(c.accounted));
    std::memset(block, 0xAB, c.size);
    FreeBlock(block);
    EXPECT_EQ(GetAllocatedTotal(), before);
  }
  FreeBlock(nullptr);
  EXPECT_EQ(GetAllocatedTotal(), before);
}

TEST(Memory, SizesBeyond32BitsDoNotWrap) {
  EXPECT_EQ(AccountedBlockSize(0xFFFFFFFFull), 0x100000000ull + kBlockHeaderSize);
  EXPECT_EQ(AccountedBlockSize(0x100000001ull), 0x100000004ull + kBlockHeaderSize);
  EXPECT_EQ(AccountedBlockSize(UINT64_MAX), 0u);
  EXPECT_EQ(AccountedBlockSize(UINT64_MAX - 3), 0u);

  MemoryFigures figures(24 * 1024 * kOneMiB, 20 * 1024 * kOneMiB);
  EXPECT_EQ(GetMemoryBudget(), 18ll * 1024 * 1024 * 1024);  // 3/4 of 24 GiB, no 32-bit wrap
  EXPECT_EQ(AllocateBlock(UINT64_MAX), nullptr);
  EXPECT_EQ(AllocateBlock(uint64_t{1} << 62), nullptr);  // far beyond budget and machine
}

TEST(Memory, BudgetIsThreeQuartersOfPhysicalMemory) {
  MemoryFigures figures(1024 * kOneMiB, 0);
  EXPECT_EQ(GetMemoryBudget(), static_cast<int64_t>(768 * kOneMiB));
  EXPECT_EQ(GetPhysicalMemory(), static_cast<int64_t>(1024 * kOneMiB));
  figures.SetPhysical(0);  // cannot be read
  EXPECT_EQ(GetMemoryBudget(), static_cast<int64_t>(256 * kOneMiB));
}

TEST(Memory, ReserveMustBeExceededNotMet) {
  // Other live blocks of the process count against the budget too.
  const uint64_t base = static_cast<uint64_t>(GetAllocatedTotal());
  // A budget that leaves exactly the reserve after one block: accounted sizes
  // 16, 20 and 24 cover every remainder modulo 3, so one of them makes a
  // budget of three quarters of a whole physical figure.
  uint64_t size = 0;
  while ((base + 2 * kOneMiB + AccountedBlockSize(size)) % 3 != 0) size += 4;
  const uint64_t budget = base + 2 * kOneMiB + AccountedBlockSize(size);
  MemoryFigures figures(budget / 3 * 4, 0);
  ASSERT_EQ(GetMemoryBudget(), static_cast<int64_t>(budget));
  EXPECT_EQ(AllocateBlock(size), nullptr);  // the reserve is met, not exceeded

  // The machine's figure decides next: one byte beyond reserve and block.
  figures.SetAvailable(2 * kOneMiB + AccountedBlockSize(size) + 1);
  void* block = AllocateBlock(size);
  EXPECT_NE(block, nullptr);
  FreeBlock(block);

  figures.SetAvailable(0);
  figures.SetPhysical((budget + 3) / 3 * 4);  // a budget 3 bytes larger
  block = AllocateBlock(size);
  EXPECT_NE(block, nullptr);
  FreeBlock(block);
}

TEST(Memory, FreeMemoryNeverGoesNegative) {
  const int64_t base = GetAllocatedTotal();
  MemoryFigures figures((static_cast<uint64_t>(base) / 3 + 1 * kOneMiB) * 4, 64 * kOneMiB);
  const int64_t budget = GetMemoryBudget();  // about 3 MiB beyond what is live
  ASSERT_GE(budget, base + static_cast<int64_t>(3 * kOneMiB) - 3);
  EXPECT_EQ(GetFreeMemory(), budget - base);
  void* a = AllocateBlock(2 * kOneMiB);  // over the budget: taken on the machine's figure
  void* b = AllocateBlock(2 * kOneMiB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetFreeMemory(), static_cast<int64_t>(64 * kOneMiB));
  EXPECT_EQ(GetTempFreeMemory(), GetFreeMemory());
  FreeBlock(a);
  FreeBlock(b);
  EXPECT_EQ(GetFreeMemory(), budget - base);
}

TEST(Memory, RealFiguresAreSensible) {
  EXPECT_GT(GetPhysicalMemory(), 0);
  EXPECT_GT(GetHeapFreeBytes(), 0);
  EXPECT_LE(GetHeapFreeBytes(), GetPhysicalMemory());
}

TEST(Memory, BytePrimitives) {
  unsigned char a[256];
  unsigned char b[256];
  FillBytes(a, sizeof a, 0x5A);
  FillBytes(b, sizeof b, 0x5A);
  EXPECT_EQ(CompareBytes(a, b, 256), 0);
  b[255] = 0x5B;
  EXPECT_NE(CompareBytes(a, b, 256), 0);
  EXPECT_EQ(CompareBytes(a, b, 255), 0);
  FillBytes(a, -5, 0);  // nothing
  EXPECT_EQ(a[0], 0x5A);

  unsigned char m[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  MoveBytes(m + 2, m, 5);  // overlapping
  const unsigned char expected[8] = {1, 2, 1, 2, 3, 4, 5, 8};
  EXPECT_EQ(std::memcmp(m, expected, 8), 0);
  ClearBytes(m, 8);
  EXPECT_EQ(m[7], 0);
}
