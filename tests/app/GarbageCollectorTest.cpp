// The garbage collector: its 6-tick spacing, the grow-zone message and the
// new handler that retries an allocation only after bytes were freed.

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "app/GarbageCollector.h"
#include "foundation/CachePurge.h"
#include "foundation/Memory.h"
#include "platform/clock/Ticks.h"

namespace {

constexpr uint64_t kNow = 1000000;
constexpr int64_t kBlock = 4096;

// A registered band cache whose blocks were last used long ago, so that any
// purge frees them.
struct StaleCache {
  SBandCacheTable table;
  std::vector<SBandCacheSlot> slots = std::vector<SBandCacheSlot>(4);
  StaleCache() {
    table.slots = slots.data();
    table.slotCount = static_cast<int32_t>(slots.size());
    RegisterCacheTable(&table);
    SetCacheTableStamp(&table, kNow);  // the band fetched last is newer
  }
  ~StaleCache() {
    UnregisterCacheTable(&table);
    for (auto& s : slots) FreeBlock(s.decodedBlock);
  }
  void Hold(int i) {
    std::lock_guard lock(CacheLock());
    auto& s = slots[i];
    s.lastUse = kNow - 10000;  // untouched for more than a minute
    s.decodedBlock = AllocateBlock(kBlock);
    s.decodedSize = kBlock;
    table.decodedTotal += kBlock;
  }
  bool Held(int i) const { return slots[i].decodedBlock != nullptr; }
};

TEST(GarbageCollector, PurgesOnlyWhenMoreThanSixTicksPassed) {
  platform::ManualTicks clock(kNow);
  StaleCache cache;
  VTGarbageCollector collector;
  cache.Hold(0);
  collector.SpendTime();  // the first turn purges
  EXPECT_FALSE(cache.Held(0));

  cache.Hold(1);
  clock.Advance(6);
  collector.SpendTime();
  EXPECT_TRUE(cache.Held(1));
  clock.Advance(1);
  collector.SpendTime();
  EXPECT_FALSE(cache.Held(1));
}

TEST(GarbageCollector, GrowZoneMessageReportsTheBytesFreed) {
  platform::ManualTicks clock(kNow);
  StaleCache cache;
  VTGarbageCollector collector;
  cache.Hold(0);
  cache.Hold(2);
  int64_t freed = -1;
  collector.ListenToMessage(VTGarbageCollector::kGrowZoneMessage, &freed);
  EXPECT_EQ(freed, 2 * kBlock);  // no page shown, no periodical: still purged
  collector.ListenToMessage(VTGarbageCollector::kGrowZoneMessage, &freed);
  EXPECT_EQ(freed, 0);
  cache.Hold(3);
  collector.ListenToMessage(800, &freed);  // not the grow-zone message
  EXPECT_TRUE(cache.Held(3));
  EXPECT_EQ(freed, 0);
}

TEST(GarbageCollector, FailedAllocationIsRetriedOnlyAfterBytesWereFreed) {
  platform::ManualTicks clock(kNow);
  StaleCache cache;
  ASSERT_EQ(std::get_new_handler(), nullptr);
  {
    VTGarbageCollector collector;
    collector.InstallGrowZone();
    const std::new_handler growZone = std::get_new_handler();
    ASSERT_NE(growZone, nullptr);
    cache.Hold(0);
    EXPECT_NO_THROW(growZone());  // freed a block: the allocator tries again
    EXPECT_FALSE(cache.Held(0));
    EXPECT_THROW(growZone(), std::bad_alloc);  // nothing left to free
  }
  EXPECT_EQ(std::get_new_handler(), nullptr);
}

}  // namespace
