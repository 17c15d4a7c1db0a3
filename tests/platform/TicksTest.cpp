/*
 * Checks the tick clock, real and replaced by a manual one, and the seconds counted from 1904.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "platform/clock/Ticks.h"

TEST(Ticks, ManualClockReplacesAndRestoresTheRealOne) {
  {
    platform::ManualTicks clock(500);
    EXPECT_EQ(platform::Ticks(), 500u);
    clock.Advance(480);  // eight seconds
    EXPECT_EQ(platform::Ticks(), 980u);
  }
  const uint64_t a = platform::Ticks();
  const uint64_t b = platform::Ticks();
  EXPECT_LE(a, b);
  // Sixty ticks make a second, so the bound is 216000 ticks, one hour.
  EXPECT_LT(b, 60u * 3600u);  // the real clock counts from process start
}

TEST(Ticks, WallClockCountsFrom1904) {
  const uint64_t now1904 = platform::SecondsSince1904();
  const uint64_t now1970 = static_cast<uint64_t>(std::time(nullptr));
  // The two clocks are read one after the other, so a second may turn between them.
  EXPECT_NEAR(static_cast<double>(now1904 - platform::kEpochDelta1904),
              static_cast<double>(now1970), 2.0);
}
