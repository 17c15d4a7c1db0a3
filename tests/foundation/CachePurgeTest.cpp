#include <gtest/gtest.h>

#include <vector>

#include "foundation/CachePurge.h"
#include "foundation/Memory.h"
#include "platform/clock/Ticks.h"
#include "platform/memory/MemoryFigures.h"

namespace {

constexpr int64_t kMiB = 1 << 20;
constexpr uint64_t kNow = 1000000;

// A band cache with real blocks, registered for the test's life.
struct Cache {
  SBandCacheTable table;
  std::vector<SBandCacheSlot> slots;
  Cache(int n) : slots(n) {
    table.slots = slots.data();
    table.slotCount = n;
  }
  ~Cache() {
    UnregisterCacheTable(&table);
    for (auto& s : slots) {
      FreeBlock(s.storedBlock);
      FreeBlock(s.decodedBlock);
    }
  }
  void Hold(int i, uint64_t lastUse, int64_t stored, int64_t decoded) {
    auto& s = slots[i];
    s.lastUse = lastUse;
    if (stored > 0) {
      s.storedBlock = AllocateBlock(static_cast<uint64_t>(stored));
      s.storedSize = stored;
      table.storedTotal += stored;
    }
    if (decoded > 0) {
      s.decodedBlock = AllocateBlock(static_cast<uint64_t>(decoded));
      s.decodedSize = decoded;
      table.decodedTotal += decoded;
    }
  }
  CacheTableNode& Node() { return *FindCacheTableNode(&table); }
};

class CachePurgeTest : public ::testing::Test {
 protected:
  platform::ManualTicks clock{kNow};
  ~CachePurgeTest() override {
    platform::SetPhysicalMemorySource(nullptr);
    ResetMemoryBudget();
  }
  // Makes the free memory about `bytes` beside what is allocated now.
  void SetFreeMemory(int64_t bytes) {
    const uint64_t ram = static_cast<uint64_t>(GetAllocatedTotal() + bytes + 2) / 3 * 4;
    platform::SetPhysicalMemorySource([ram] { return ram; });
    ResetMemoryBudget();
  }
};

TEST_F(CachePurgeTest, NothingRegistered) {
  for (bool stored : {false, true})
    for (bool decoded : {false, true}) EXPECT_EQ(GetCacheTotals(stored, decoded), 0);
  EXPECT_FALSE(PurgeCaches(0));
  SBandCacheTable stray;
  UnregisterCacheTable(&stray);  // not registered: nothing happens
  SetCacheTableStamp(&stray, 5);
  EXPECT_EQ(FindCacheTableNode(&stray), nullptr);
}

TEST_F(CachePurgeTest, TotalsAndRegistrationOrder) {
  Cache a(2), b(2);
  a.Hold(0, kNow - 1000, 3 * kMiB, 5 * kMiB);
  b.Hold(0, kNow - 1000, 0, 5 * kMiB);
  ASSERT_TRUE(RegisterCacheTable(&a.table));
  ASSERT_TRUE(RegisterCacheTable(&b.table));
  SetCacheTableStamp(&a.table, kNow);
  SetCacheTableStamp(&b.table, kNow);
  EXPECT_EQ(GetCacheTotals(true, true), 13 * kMiB);
  EXPECT_EQ(GetCacheTotals(true, false), 3 * kMiB);
  EXPECT_EQ(GetCacheTotals(false, true), 10 * kMiB);
  EXPECT_EQ(GetCacheTotals(false, false), 0);
  // Short by a little less than one block: the first registered table
  // gives its decoded block and memory is then sufficient for the second.
  SetFreeMemory(64 * kMiB - 4 * kMiB);
  EXPECT_TRUE(PurgeCaches(0));
  EXPECT_EQ(a.slots[0].decodedSize, 0);
  EXPECT_EQ(b.slots[0].decodedSize, 5 * kMiB);
  EXPECT_EQ(a.table.decodedTotal, 0);
}

TEST_F(CachePurgeTest, YoungSlotsWaitForTheirDueTime) {
  Cache c(3);
  c.Hold(0, kNow - 100, 0, kMiB);
  c.Hold(1, kNow - 500, kMiB, 0);
  c.Hold(2, kNow - 10, 0, kMiB);
  ASSERT_TRUE(RegisterCacheTable(&c.table));
  SetCacheTableStamp(&c.table, kNow);
  SetFreeMemory(0);  // memory is short
  CacheTableNode& node = c.Node();
  EXPECT_FALSE(PurgeTable(node, false, false));
  EXPECT_EQ(node.interval, 594);
  EXPECT_EQ(node.due, kNow - 500);

  // Until the oldest slot is older than the interval the pass returns at
  // once, even for a slot that has meanwhile become old enough.
  c.slots[0].lastUse = kNow - 599;
  clock.Advance(5);
  EXPECT_FALSE(PurgeTable(node, false, false));
  EXPECT_EQ(c.slots[0].decodedSize, kMiB);
  EXPECT_EQ(node.interval, 588);

  clock.Advance(100);  // slot 1 is now older than the interval
  EXPECT_TRUE(PurgeTable(node, false, false));
  EXPECT_EQ(node.interval, 594);
  EXPECT_EQ(node.due, 0u);
  EXPECT_EQ(c.slots[2].decodedSize, kMiB);  // the young slot stays
}

TEST_F(CachePurgeTest, DecodedBlockGoesFirstAndProtectedSlotsStay) {
  Cache c(2);
  c.Hold(0, kNow - 10000, 2 * kMiB, 3 * kMiB);
  c.Hold(1, kNow - 10000, 2 * kMiB, 3 * kMiB);
  ASSERT_TRUE(RegisterCacheTable(&c.table));
  SetCacheTableStamp(&c.table, kNow - 10000);  // slot 1's band was fetched last
  c.slots[0].lastUse = kNow - 10001;
  CacheTableNode& node = c.Node();
  EXPECT_TRUE(ReleaseSlot(node, c.slots[0]));
  EXPECT_EQ(c.slots[0].decodedSize, 0);
  EXPECT_EQ(c.slots[0].decodedBlock, nullptr);
  EXPECT_EQ(c.slots[0].storedSize, 2 * kMiB);
  EXPECT_TRUE(ReleaseSlot(node, c.slots[0]));
  EXPECT_EQ(c.slots[0].storedBlock, nullptr);
  EXPECT_FALSE(ReleaseSlot(node, c.slots[0]));
  EXPECT_EQ(c.table.storedTotal, 2 * kMiB);
  EXPECT_EQ(c.table.decodedTotal, 3 * kMiB);

  // Not even repeated forced passes under pressure touch the protected band.
  SetFreeMemory(0);
  for (int i = 0; i < 5; ++i) PurgeCaches(0);
  EXPECT_EQ(c.slots[1].decodedSize, 3 * kMiB);
  EXPECT_EQ(c.slots[1].storedSize, 2 * kMiB);
}

TEST_F(CachePurgeTest, WithoutPressureOnlyMinuteOldBlocksGo) {
  Cache c(3);
  c.Hold(0, kNow - 3600, kMiB, 0);  // exactly at the cutoff: goes
  c.Hold(1, kNow - 3599, kMiB, 0);
  c.Hold(2, kNow - 700, 0, kMiB);
  ASSERT_TRUE(RegisterCacheTable(&c.table));
  SetCacheTableStamp(&c.table, kNow);
  SetFreeMemory(0);
  EXPECT_TRUE(PurgeCaches(100 * kMiB));  // caches hold less than the limit
  EXPECT_EQ(c.slots[0].storedSize, 0);
  EXPECT_EQ(c.slots[1].storedSize, kMiB);
  EXPECT_EQ(c.slots[2].decodedSize, kMiB);
  // Under pressure the ordinary pass takes the slots older than the interval.
  EXPECT_TRUE(PurgeCaches(0));
  EXPECT_EQ(c.table.storedTotal + c.table.decodedTotal, 0);
}

TEST_F(CachePurgeTest, AggressivePassTakesDecodedBlocksUntilBelowTheMark) {
  Cache c(8);
  for (int i = 0; i < 8; ++i) c.Hold(i, kNow - 1000 + i, 4 * kMiB, 4 * kMiB);
  ASSERT_TRUE(RegisterCacheTable(&c.table));
  SetCacheTableStamp(&c.table, kNow);
  // T = 64 MiB, D = 32 MiB; with 80 MiB free the budget is 80 MiB and the
  // three-quarter mark 60 MiB: D is below it and nothing decoded may go.
  SetFreeMemory(80 * kMiB);
  CacheTableNode& node = c.Node();
  EXPECT_FALSE(PurgeTable(node, true, false));  // sufficient: T < B and D < Q
  // With less free memory the budget falls to 40 MiB and the mark to 30 MiB:
  // the aggressive pass frees one decoded block (D 28 MiB < Q) and stops.
  SetFreeMemory(40 * kMiB);
  EXPECT_TRUE(PurgeTable(node, true, false));
  EXPECT_EQ(c.table.decodedTotal, 28 * kMiB);
  EXPECT_EQ(c.table.storedTotal, 32 * kMiB);
  // Below the mark it frees nothing, and stored blocks are never its business.
  EXPECT_FALSE(PurgeTable(node, true, false));
  EXPECT_EQ(c.table.storedTotal, 32 * kMiB);
  // The ordinary pass frees 8 MiB and stops.
  EXPECT_TRUE(PurgeTable(node, false, false));
  EXPECT_EQ(c.table.storedTotal + c.table.decodedTotal, 52 * kMiB);
}

}  // namespace
