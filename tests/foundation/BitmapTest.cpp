/*
 * Checks CBitmap against pictures small enough to write out by hand and against an independent
 * coordinate mapping. Make and Letters turn strings into packed pixels and back, so that
 * orientations, copies and doublings compare as text, while Destination gives the expected place
 * of a pixel for larger squares. Further tests cover block reuse, plane splitting, the stored
 * header and refused geometry. The last one sets up a band cache and a small memory budget, both
 * shared by the process, and has to undo them when it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/CachePurge.h"
#include "foundation/Memory.h"
#include "platform/clock/Ticks.h"
#include "platform/memory/MemoryFigures.h"

namespace {

// Packed bitmap of w x h from a string of pixel letters, row by row.
void Make(CBitmap& b, int w, int h, const std::string& letters) {
  // A failed assertion here returns from Make only, and the calling test goes on.
  ASSERT_TRUE(b.Allocate(w, h, 4));
  for (int i = 0; i < w * h; ++i) b.Pixels()[i] = static_cast<uint32_t>(letters[i]);
}

std::string Letters(const CBitmap& b) {
  std::string s;
  // For a packed bitmap PlaneBytes equals the pixel count, 6 for 3 x 2. Only the low byte of each
  // pixel is kept, which is where Make put the letter.
  for (int64_t i = 0; i < b.PlaneBytes(); ++i) s += static_cast<char>(b.Pixels()[i]);
  return s;
}

// The source
//   a b c
//   d e f
// in every orientation, written out by hand.
struct OrientCase {
  int code;
  int width, height;
  const char* result;
};
// Results read row by row at the new width: code 2 gives the rows da, eb, fc.
const OrientCase kOrientCases[] = {
    {0, 3, 2, "abcdef"},  // as is
    {1, 3, 2, "cbafed"},  // mirrored horizontally
    {2, 2, 3, "daebfc"},  // quarter turn clockwise
    {3, 2, 3, "fcebda"},  // mirrored, then a quarter turn clockwise
    {4, 3, 2, "fedcba"},  // half turn
    {5, 3, 2, "defabc"},  // mirrored vertically
    {6, 2, 3, "cfbead"},  // quarter turn counter-clockwise
    {7, 2, 3, "adbecf"},  // transposed
};

TEST(Bitmap, OrientationsOfAnAsymmetricPicture) {
  for (const auto& c : kOrientCases) {
    CBitmap packed;
    Make(packed, 3, 2, "abcdef");
    ASSERT_TRUE(packed.Orient(c.code));
    EXPECT_EQ(packed.Width(), c.width) << c.code;
    EXPECT_EQ(packed.Height(), c.height) << c.code;
    EXPECT_EQ(Letters(packed), c.result) << "code " << c.code;

    // Byte planes: every plane follows, the plane count stays.
    CBitmap planar(CBitmap::kPlanes);
    ASSERT_TRUE(planar.Allocate(3, 2, 3));
    // Adding 8 per plane keeps the planes' values apart (a to f, i to n, q to v), so a plane that
    // is mixed up with another shows.
    for (int p = 0; p < 3; ++p)
      for (int i = 0; i < 6; ++i) planar.Plane(p)[i] = static_cast<uint8_t>("abcdef"[i] + 8 * p);
    ASSERT_TRUE(planar.Orient(c.code));
    EXPECT_EQ(planar.Depth(), 3);
    for (int p = 0; p < 3; ++p)
      for (int i = 0; i < 6; ++i)
        EXPECT_EQ(planar.Plane(p)[i], static_cast<uint8_t>(c.result[i] + 8 * p))
            << c.code << " plane " << p;
  }
  // The named operations are the codes.
  CBitmap b;
  Make(b, 3, 2, "abcdef");
  b.MirrorHorizontal();
  EXPECT_EQ(Letters(b), "cbafed");
  // Repeating a mirror or half turn undoes it, so each operation starts again from abcdef. Further
  // down, Rotate90 takes back Rotate270 for the same reason.
  b.MirrorHorizontal();
  b.MirrorVertical();
  EXPECT_EQ(Letters(b), "defabc");
  b.MirrorVertical();
  b.Rotate180();
  EXPECT_EQ(Letters(b), "fedcba");
  b.Rotate180();
  ASSERT_TRUE(b.Rotate90Flip());
  EXPECT_EQ(Letters(b), "fcebda");
  ASSERT_TRUE(b.Rotate90Flip());
  ASSERT_TRUE(b.Rotate270());
  EXPECT_EQ(Letters(b), "cfbead");
  ASSERT_TRUE(b.Rotate90());
  ASSERT_TRUE(b.Transpose());
  EXPECT_EQ(Letters(b), "adbecf");
  // Codes end at 7.
  EXPECT_FALSE(b.Orient(8));
}

// Reference destination of (x, y) for a w x h source.
void Destination(int code, int w, int h, int x, int y, int& dx, int& dy) {
  // For codes 2, 3, 6 and 7 the result is h wide and w high. With a 3 x 2 source and code 2, the
  // pixel at (2, 0) goes to (1, 2), index 2 * 2 + 1 = 5, the c that ends "daebfc".
  switch (code) {
    case 1:
      dx = w - 1 - x;
      dy = y;
      break;
    case 2:
      dx = h - 1 - y;
      dy = x;
      break;
    case 3:
      dx = h - 1 - y;
      dy = w - 1 - x;
      break;
    case 4:
      dx = w - 1 - x;
      dy = h - 1 - y;
      break;
    case 5:
      dx = x;
      dy = h - 1 - y;
      break;
    case 6:
      dx = y;
      dy = w - 1 - x;
      break;
    case 7:
      dx = y;
      dy = x;
      break;
    default:
      dx = x;
      dy = y;
      break;
  }
}

TEST(Bitmap, SquaresTurnInPlace) {
  // An even side, an odd one with a centre pixel that stays put, and a single pixel.
  for (int n : {256, 5, 1}) {
    for (int code = 0; code < 8; ++code) {
      CBitmap b;
      ASSERT_TRUE(b.Allocate(n, n, 4));
      // Multiplying by an odd number modulo 2^32 gives every pixel a different value, so no two
      // can be swapped unnoticed.
      for (int i = 0; i < n * n; ++i) b.Pixels()[i] = static_cast<uint32_t>(i * 2654435761u);
      std::vector<uint32_t> before(b.Pixels(), b.Pixels() + n * n);
      const uint8_t* block = b.Bytes();
      ASSERT_TRUE(b.Orient(code));
      // The same address shows that a square is turned within its own block.
      EXPECT_EQ(b.Bytes(), block) << "square " << n << " code " << code;
      // Gathered into one flag, so that a wrong turn gives one message instead of up to 65,536.
      bool same = true;
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          int dx, dy;
          Destination(code, n, n, x, y, dx, dy);
          same = same && b.Pixels()[dy * n + dx] == before[y * n + x];
        }
      EXPECT_TRUE(same) << "square " << n << " code " << code;
    }
  }
}

TEST(Bitmap, CompositionsRestoreThePicture) {
  for (auto [w, h] : {std::pair{3, 2}, std::pair{4, 4}, std::pair{7, 3}}) {
    std::string start;
    for (int i = 0; i < w * h; ++i) start += static_cast<char>('!' + i);
    CBitmap b;
    Make(b, w, h, start);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(b.Orient(2));
    EXPECT_EQ(Letters(b), start);
    // These four are reflections, each its own inverse, so applying one twice must restore both
    // the shape and the pixels.
    for (int code : {1, 5, 7, 3}) {
      ASSERT_TRUE(b.Orient(code));
      ASSERT_TRUE(b.Orient(code));
      EXPECT_EQ(Letters(b), start) << code;
    }
    CBitmap c;
    Make(c, w, h, start);
    // Both bitmaps hold the start picture here. Code 3 must equal a horizontal mirror followed by
    // a clockwise quarter turn, in that order.
    ASSERT_TRUE(b.Orient(3));
    ASSERT_TRUE(c.Orient(1));
    ASSERT_TRUE(c.Orient(2));
    EXPECT_EQ(Letters(b), Letters(c));
  }
}

TEST(Bitmap, AllocateKeepsTheBlockOnlyForTheSameGeometry) {
  CBitmap b;
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Tag(), 0x424D0001u);
  ASSERT_TRUE(b.Allocate(4, 3, 4));
  b.Pixels()[5] = 0x123456;
  const uint8_t* block = b.Bytes();
  ASSERT_TRUE(b.Allocate(4, 3, 4));
  EXPECT_EQ(b.Bytes(), block);
  EXPECT_EQ(b.Pixels()[5], 0x123456u);
  // Both shapes take 48 bytes, so matching on size alone would leave the old width in place.
  ASSERT_TRUE(b.Allocate(3, 4, 4));
  EXPECT_EQ(b.Width(), 3);
  // Impossible geometry: empty, false.
  EXPECT_FALSE(b.Allocate(-1, 4, 4));
  // A refused allocation also drops the 3 x 4 picture held before it.
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_FALSE(b.Allocate(1 << 30, 1 << 30, 4));  // 2^62 bytes: refused, not wrapped
  EXPECT_TRUE(b.IsEmpty());
}

TEST(Bitmap, AssignSwapFill) {
  CBitmap a, b;
  Make(a, 3, 2, "abcdef");
  a.SetPosition(10, 20);
  ASSERT_TRUE(b.Assign(a));
  EXPECT_EQ(Letters(b), "abcdef");
  EXPECT_EQ(b.X(), 10);
  // Assign copies the pixels into a block of its own; the position comes along with them.
  EXPECT_NE(b.Bytes(), a.Bytes());

  CBitmap empty;
  // Assigning an empty bitmap succeeds, and clears the old size and position too.
  ASSERT_TRUE(b.Assign(empty));
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.X(), 0);

  CBitmap planar(CBitmap::kPlanes);
  planar.Swap(a);
  EXPECT_EQ(planar.Layout(), CBitmap::kPlanes);  // layout stays with the object
  EXPECT_EQ(planar.Width(), 3);
  EXPECT_TRUE(a.IsEmpty());

  CBitmap f;
  ASSERT_TRUE(f.Allocate(5, 5, 4));
  f.Fill({255, 255, 255});
  for (int i = 0; i < 25; ++i) ASSERT_EQ(f.Pixels()[i], 0x00FFFFFFu);
  f.Fill({0x12, 0x34, 0x56});
  const uint8_t* bytes = f.Bytes();
  EXPECT_EQ(bytes[0], 0x56);  // blue, green, red, 0 in memory
  EXPECT_EQ(bytes[1], 0x34);
  EXPECT_EQ(bytes[2], 0x12);
  EXPECT_EQ(bytes[3], 0x00);
}

TEST(Bitmap, DoublingAndPlanes) {
  CBitmap b;
  Make(b, 3, 2, "abcdef");
  // The row is repeated beside itself, not stretched: abc becomes abcabc, not aabbcc.
  ASSERT_TRUE(b.DoubleWidth());
  EXPECT_EQ(b.Width(), 6);
  EXPECT_EQ(Letters(b), "abcabcdefdef");
  ASSERT_TRUE(b.DoubleHeight());
  EXPECT_EQ(b.Height(), 4);
  EXPECT_EQ(Letters(b), "abcabcdefdefabcabcdefdef");
  CBitmap planar(CBitmap::kPlanes);
  ASSERT_TRUE(planar.Allocate(2, 2, 3));
  EXPECT_FALSE(planar.DoubleWidth());

  CBitmap p;
  ASSERT_TRUE(p.Allocate(4, 3, 4));
  // The three factors keep each colour byte free of carries: pixel 5 is 0x0F1923, so red is 0x0F
  // and green 0x19. The 0xAB on top is there to be lost.
  for (int i = 0; i < 12; ++i) p.Pixels()[i] = 0xAB000000u | static_cast<uint32_t>(i * 0x030507);
  std::vector<uint32_t> before(p.Pixels(), p.Pixels() + 12);
  ASSERT_TRUE(p.SplitPlanes());
  EXPECT_EQ(p.Width(), 4);
  EXPECT_EQ(p.Depth(), 4);
  // The layout still says packed although the bytes now lie plane by plane, so Pixels() gives no
  // whole pixels until MergePlanes.
  EXPECT_EQ(p.Layout(), CBitmap::kPacked);
  EXPECT_EQ(p.Bytes()[5], static_cast<uint8_t>((5 * 0x030507) >> 16));      // red plane
  EXPECT_EQ(p.Bytes()[12 + 5], static_cast<uint8_t>((5 * 0x030507) >> 8));  // green plane
  ASSERT_TRUE(p.MergePlanes());
  // The fourth byte does not survive the round trip and comes back as 0.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(p.Pixels()[i], before[i] & 0x00FFFFFFu);
}

TEST(Bitmap, StoredHeader) {
  CBitmap b(CBitmap::kPlanes);
  ASSERT_TRUE(b.Allocate(7, 5, 3));
  b.SetPosition(-2, 9);
  uint8_t h[CBitmap::kStoredHeaderSize];
  b.StoreHeader(h);
  EXPECT_EQ(h[0], 0x01);
  EXPECT_EQ(h[3], 0x42);  // "BM" in the high half, version 1 in the low half
  EXPECT_EQ(h[2], 0x4D);
  CBitmap c;
  ASSERT_TRUE(c.LoadHeader(h));
  // Unlike Swap, loading a header replaces the object's layout: c was created packed.
  EXPECT_EQ(c.Layout(), CBitmap::kPlanes);
  EXPECT_EQ(c.X(), -2);
  EXPECT_EQ(c.Width(), 7);
  EXPECT_EQ(c.Height(), 5);
  EXPECT_EQ(c.Depth(), 3);
  EXPECT_FALSE(c.IsEmpty());

  // Overwrites one 32-bit field, low byte first, in a copy of the good header, so a refusal can
  // only come from that field.
  auto corrupt = [&](int offset, uint32_t value) {
    uint8_t bad[CBitmap::kStoredHeaderSize];
    std::copy(h, h + sizeof h, bad);
    for (int i = 0; i < 4; ++i) bad[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    CBitmap d;
    return d.LoadHeader(bad);
  };
  EXPECT_FALSE(corrupt(0, 0x424D0002));   // other version
  EXPECT_FALSE(corrupt(4, 2));            // unknown layout
  EXPECT_FALSE(corrupt(16, 0xFFFFFFFF));  // negative width
  EXPECT_FALSE(corrupt(24, 0x7FFFFFFF));  // absurd plane count
}

// Low memory: allocation purges band caches until the first reserve level
// (39,452,672 bytes) is free, then allocates.
TEST(Bitmap, AllocationPurgesCachesWhenMemoryIsShort) {
  platform::ManualTicks clock(100000);
  constexpr int64_t kBlock = 4 << 20;
  constexpr int kSlots = 16;
  SBandCacheTable table;
  std::vector<SBandCacheSlot> slots(kSlots);
  table.slots = slots.data();
  table.slotCount = kSlots;
  for (int i = 0; i < kSlots; ++i) {
    slots[i].decodedBlock = AllocateBlock(kBlock);
    ASSERT_NE(slots[i].decodedBlock, nullptr);
    slots[i].decodedSize = kBlock;
    slots[i].lastUse = 100000 - 2000 + i;  // older than the interval, younger than a minute
    // The total is kept by hand and must match the blocks in the slots.
    table.decodedTotal += kBlock;
  }
  ASSERT_TRUE(RegisterCacheTable(&table));
  SetCacheTableStamp(&table, slots[kSlots - 1].lastUse);

  // The budget leaves 10 MiB free beside the 64 MiB of cached bands.
  const int64_t wantFree = 10 << 20;
  // Works back from a budget of three quarters of the RAM: free memory is then that budget less
  // what is already allocated.
  const uint64_t ram = static_cast<uint64_t>(GetAllocatedTotal() + wantFree) / 3 * 4;
  platform::SetPhysicalMemorySource([ram] { return ram; });
  ResetMemoryBudget();
  ASSERT_LT(GetFreeMemory(), 39452672);

  CBitmap b;
  // The bitmap takes 262,144 bytes after the purge, which is why its size is added back below.
  ASSERT_TRUE(b.Allocate(256, 256, 4));
  // Each purge frees 16 MiB (8 MiB per pressure pass); two purges reach the
  // reserve. The bands go in slot order and the rest stay.
  EXPECT_GE(GetFreeMemory() + b.ByteCount(), 39452672);
  // 10 MiB plus one purge of 16 MiB is 27,262,976 bytes, still short; a second brings 44,040,192,
  // so eight of the sixteen bands are left.
  EXPECT_EQ(table.decodedTotal, 8 * kBlock);
  for (int i = 0; i < kSlots; ++i) EXPECT_EQ(slots[i].decodedBlock == nullptr, i < 8) << i;

  // The table and its slots are locals, so they must leave the registry before they go out of
  // scope.
  UnregisterCacheTable(&table);
  for (auto& s : slots) FreeBlock(s.decodedBlock);
  // Later tests in the process would otherwise go on with the small RAM figure.
  platform::SetPhysicalMemorySource(nullptr);
  ResetMemoryBudget();
}

}  // namespace
