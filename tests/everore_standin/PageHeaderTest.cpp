/*
 * Exercises the stamping of a job name and number into a page buffer held in a string. PageBuffer
 * builds a small buffer whose band offsets point at known letters, and OffsetOfSlot reads an
 * offset back, so a test can see whether the table still leads to the right bytes once the header
 * has changed length. The second test feeds in headers whose table size cannot be worked out or
 * does not fit, and expects a refusal that changes nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tools/everore-standin/PageHeader.h"

namespace {

// A version 19 page buffer of the header's keys, a band table of `slots`
// entries (sizes, then 64-bit offsets, low byte first) whose offsets point
// one byte each past the table, and those bytes.
std::string PageBuffer(const std::string& keys, int slots) {
  std::string file = "/PGB\n<<\n  /PageHeaderVersion 19\n" + keys +
                     "  /JobNumber 1\n  /JobName (old)\n>>\n%%PGBEndHeader: 1\npgbimage\n";
  // Each slot takes 12 bytes, 4 of size and 8 of offset, so the first band byte lies that far past
  // the header.
  const size_t data = file.size() + static_cast<size_t>(slots) * 12;
  for (int s = 0; s < slots; ++s) file += std::string{1, 0, 0, 0};
  for (int s = 0; s < slots; ++s) {
    const size_t offset = data + static_cast<size_t>(s);
    for (int i = 0; i < 8; ++i) file += static_cast<char>(i < 4 ? offset >> (8 * i) : 0);
  }
  for (int s = 0; s < slots; ++s) file += static_cast<char>('a' + s);
  return file;
}

uint64_t OffsetOfSlot(const std::string& file, int slots, int slot) {
  // The 9 skips the marker line itself, and 4 bytes per slot skip the sizes that come before the
  // offsets.
  const size_t at = file.find("pgbimage\n") + 9 + static_cast<size_t>(slots) * 4 + 8 * slot;
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{static_cast<unsigned char>(file[at + i])} << (8 * i);
  return v;
}

TEST(StandinPageHeader, AJobIsStampedAndTheBandTableFollowsTheHeader) {
  // Two bands (8 / 4) of two channels make the four slots.
  const std::string keys =
      "  /ImageHeight 8\n  /BandHeight 4\n  /InterleavingStyle 4\n  /NumChannels 2\n";
  std::string file = PageBuffer(keys, 4);
  ASSERT_TRUE(standin::StampJobInPageBuffer(file, "A longer job name", 1234));
  EXPECT_NE(file.find("/JobNumber 1234\n"), std::string::npos);
  EXPECT_NE(file.find("/JobName (A longer job name)\n"), std::string::npos);
  // The longer name and number add 14 and 3 bytes to the header, so offsets left as they were
  // would miss their letters.
  for (int s = 0; s < 4; ++s)
    EXPECT_EQ(file[OffsetOfSlot(file, 4, s)], static_cast<char>('a' + s)) << s;
}

TEST(StandinPageHeader, AHeaderThatCannotBeReadLeavesTheCopyAsItWas) {
  struct Case {
    const char* keys;
    int slots;
  };
  // In the fifth case the slot count, about 2^62, still fits 64 bits, but 12 bytes for each does
  // not. The table longer than the file needs 8 slots, 96 bytes, where only 26 follow the header.
  for (const Case& c : {
           // Numbers past 64 bits, or past what the table's size can be.
           Case{"  /ImageHeight 99999999999999999999999\n  /BandHeight 4\n"
                "  /InterleavingStyle 1\n  /NumChannels 1\n",
                2},
           Case{"  /ImageHeight 9223372036854775807\n  /BandHeight 2\n"
                "  /InterleavingStyle 1\n  /NumChannels 1\n",
                2},
           Case{"  /ImageHeight 8\n  /BandHeight 9223372036854775807\n"
                "  /InterleavingStyle 1\n  /NumChannels 1\n",
                1},
           Case{"  /ImageHeight 2147483647\n  /BandHeight 1\n"
                "  /InterleavingStyle 4\n  /NumChannels 9223372036854775807\n",
                2},
           Case{"  /ImageHeight 2147483647\n  /BandHeight 1\n"
                "  /InterleavingStyle 4\n  /NumChannels 2147483647\n",
                2},
           Case{"  /ImageHeight 8\n  /BandHeight 4\n  /InterleavingStyle 4\n"
                "  /NumChannels -3\n",
                2},
           // A table longer than the file.
           Case{"  /ImageHeight 8\n  /BandHeight 1\n  /InterleavingStyle 1\n  /NumChannels 1\n", 2},
           // No interleaving or channel count: the table's size is unknown.
           Case{"  /ImageHeight 8\n  /BandHeight 4\n  /NumChannels 1\n", 2},
           Case{"  /ImageHeight 8\n  /BandHeight 4\n  /InterleavingStyle 1\n", 2},
       }) {
    // The untouched copy shows up a header stamped in part before the refusal.
    const std::string original = PageBuffer(c.keys, c.slots);
    std::string file = original;
    EXPECT_FALSE(standin::StampJobInPageBuffer(file, "Job", 7)) << c.keys;
    EXPECT_EQ(file, original) << c.keys;
  }
}

}  // namespace
