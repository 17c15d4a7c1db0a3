// The PGB reader against files made by the independent fixture writer: every
// table variant, both byte orders, coded and raw bands, every interleaving
// style; and the reader's defences against damaged files.
#include <cstdio>
#include <cstring>

#include "AllocationPeak.h"
#include "PgbTestSupport.h"
#include "platform/thread/WorkerPool.h"

namespace {

// One row of the table below, filled by position, so the order of the fields matters. The styles
// are 1 for a single channel, 2 for pixel-interleaved, 3 for band-interleaved and 4 for
// channel-separate.
struct Variant {
  const char* label;
  int32_t depth, width, height, bandHeight, packingUnit, style, channels, version;
  bool highFirst, offsetsFirst, compress;
};

// Every row of every channel, read back through the plane interface, equals
// the source raster. 1-bit rows of a page that is not HighByteFirst are held
// as little-endian 32-bit words (the leftmost pixel in the top bit of each
// word's last byte); bytes of a row that make no whole word stay in order.
void ExpectRowsEqual(CRIPPageBuffer& page, const PgbLayout& layout, const char* label) {
  // Length of a row in the source raster, which has no padding: 1000 pixels of 1 bit take 125
  // bytes.
  const int64_t rowBytes = layout.depth == 1 ? (layout.width + 7) / 8 : layout.width;
  // Distance between rows in the loaded plane. A pixel-interleaved page is split into planes whose
  // rows are rounded up to 4 bytes, so a width of 5 gives 8; other styles keep the row length of
  // the file.
  const int64_t stride = layout.style == 2 ? (layout.width + 3) & ~3 : PgbBytesInLine(layout);
  const bool lowFirstWords = layout.depth == 1 && !layout.highByteFirst;
  Bytes row(static_cast<size_t>(rowBytes));
  for (int32_t b = 0; b < page.GetBandsPerChannel(); ++b) {
    // LoadBand has to come before GetBandData, which then gives the plane of each channel for that
    // band.
    ASSERT_TRUE(page.LoadBand(b, false, true)) << label << " band " << b;
    for (int32_t c = 0; c < page.channelCount; ++c) {
      const uint8_t* plane = page.GetBandData(c, false, true);
      ASSERT_NE(plane, nullptr);
      // The last band may be short: 300 rows in bands of 64 leave 44 for it, so the count is asked
      // for each band.
      for (int64_t r = 0; r < page.BandGeometry(b).bandRows; ++r) {
        const int64_t y = int64_t{b} * layout.bandHeight + r;
        const uint8_t* stored = plane + r * stride;
        for (int64_t x = 0; x < rowBytes; ++x) {
          const int64_t word = x & ~int64_t{3};
          // Mirrors the byte inside its word: x = 5 lies in the word at 4 and is read from 4 + 3 -
          // 1 = 6. In a row of 3 bytes with a stride of 3 no whole word fits, and the byte is
          // taken where it stands.
          row[x] = lowFirstWords && word + 4 <= stride ? stored[word + 3 - (x & 3)] : stored[x];
        }
        ASSERT_EQ(0, std::memcmp(row.data(), &layout.channels[c].raster[y * rowBytes], rowBytes))
            << label << " band " << b << " channel " << c << " row " << r;
      }
    }
  }
}

PgbLayout MakeLayout(const Variant& v) {
  return TestLayout({.depth = v.depth,
                     .width = v.width,
                     .height = v.height,
                     .bandHeight = v.bandHeight,
                     .packingUnit = v.packingUnit,
                     .style = v.style,
                     .channels = v.channels,
                     .version = v.version,
                     .highFirst = v.highFirst,
                     .offsetsFirst = v.offsetsFirst,
                     .compress = v.compress});
}

TEST(PgbReader, EveryTableVariantAndLayoutReadsBackTheSourceRows) {
  // The sizes are picked to leave remainders: rows that do not fill their packing unit, short last
  // bands, and rows of 3 bytes that hold no whole 32-bit word. Each style occurs, and raw and
  // coded bands occur in both byte orders.
  const Variant variants[] = {
      {"v19 1-bit coded", 1, 1000, 300, 64, 32, 1, 1, 19, false, false, true},
      {"v19 1-bit raw", 1, 1000, 300, 64, 32, 1, 1, 19, false, false, false},
      {"v10 32-bit offsets", 1, 200, 70, 16, 32, 1, 1, 10, false, false, true},
      {"v11 big-endian offsets first", 1, 200, 70, 16, 32, 1, 1, 11, true, true, true},
      {"v19 big-endian raw", 1, 200, 70, 16, 32, 1, 1, 19, true, false, false},
      {"1-bit unit 64 little-endian coded", 1, 300, 40, 16, 64, 1, 1, 19, false, false, true},
      {"1-bit unit 64 little-endian raw", 1, 300, 40, 16, 64, 1, 1, 19, false, false, false},
      {"1-bit unit 64 big-endian", 1, 300, 40, 16, 64, 1, 1, 19, true, false, true},
      {"1-bit unit 8, rows of 3 bytes", 1, 20, 33, 8, 8, 1, 1, 19, false, false, true},
      {"1-bit unit 4, rows of 3 bytes raw", 1, 21, 33, 8, 4, 1, 1, 19, false, false, false},
      {"1-bit unit 4 coded", 1, 21, 33, 8, 4, 1, 1, 19, true, false, true},
      {"8-bit contone", 8, 301, 50, 16, 4, 1, 1, 19, false, false, true},
      {"8-bit channel-separate", 8, 64, 50, 16, 4, 4, 4, 19, false, true, true},
      {"8-bit band-interleaved", 8, 65, 50, 16, 8, 3, 4, 19, false, false, true},
      {"8-bit pixel-interleaved", 8, 5, 20, 8, 8, 2, 4, 19, false, false, true},
      {"8-bit pixel-interleaved raw", 8, 7, 20, 8, 4, 2, 3, 19, true, false, false},
      {"1-bit channel-separate big-endian", 1, 100, 30, 8, 32, 4, 4, 19, true, true, false},
      {"v10 big-endian offsets first raw", 1, 100, 30, 8, 32, 1, 1, 10, true, true, false},
  };
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  for (const Variant& v : variants) {
    const PgbLayout layout = MakeLayout(v);
    std::string error;
    const std::string path = folder.Write("v.pgb", BuildPgbFile(layout, &error));
    // Stops when the writer itself has failed, so that its error is not taken for one of the
    // reader.
    ASSERT_TRUE(error.empty()) << error;
    // 23 is 19 with the bit of value 4 added. Both must give the same rows, but with 23 no band
    // may stay in the cache, as the checks after the loop over the rows show.
    for (int32_t flags : {19, 23}) {
      CRIPPageBuffer page;
      ASSERT_TRUE(page.Open({.path = path.c_str(), .flags = static_cast<OpenFlags>(flags)}))
          << v.label << ": " << (boxes.warnings.empty() ? "" : boxes.warnings.back());
      EXPECT_TRUE(page.opened);
      EXPECT_EQ(page.imageWidth, v.width);
      EXPECT_EQ(page.imageHeight, v.height);
      EXPECT_EQ(page.channelCount, v.channels);
      EXPECT_EQ(page.highByteFirst, v.highFirst);
      EXPECT_EQ(page.offsetsFirst, v.offsetsFirst);
      EXPECT_EQ(page.bandCodingIndicator,
                v.compress ? BandCoding::kPGB : BandCoding::kUncompressed);
      ExpectRowsEqual(page, layout, v.label);
      if (flags == 23) {
        EXPECT_FALSE(page.GetSlotState(0)) << v.label;
        EXPECT_EQ(page.GetCachedBandBytes(), 0) << v.label;
      }
    }
  }
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(boxes.warnings.empty()) << boxes.warnings.front();
}

// The channels of a channel-separate page without band cache, loaded side
// by side on a pool, give the planes and decode counts of the loads one
// after another: coded, raw and empty bands, both byte orders with and
// without word swapping, 8-bit samples, and RGB (whose samples are
// inverted).
TEST(PgbReader, ChannelsLoadedSideBySideEqualThoseLoadedInTurn) {
  struct Case {
    const char* label;
    int32_t depth, width;
    bool highFirst, compress;
    const char* family;
    bool blankChannel;
  };
  const Case cases[] = {
      {"1-bit coded", 1, 1000, false, true, "DeviceCMYK", false},
      {"1-bit coded, an empty channel", 1, 1000, false, true, "DeviceCMYK", true},
      {"1-bit raw big-endian", 1, 203, true, false, "DeviceCMYK", false},
      {"1-bit coded big-endian", 1, 203, true, true, "DeviceCMYK", false},
      {"8-bit coded", 8, 301, false, true, "DeviceCMYK", false},
      {"1-bit RGB coded", 1, 500, false, true, "DeviceRGB", true},
  };
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  platform::WorkerPool pool(3);
  int32_t items = 0;
  // Stands in for the caller's way of running items. The count is added before the batch starts
  // and not inside the items, so the workers do not share it and it needs no atomic.
  const CPageBuffer::RunItems sideBySide = [&](int32_t count,
                                               const std::function<void(int32_t)>& item) {
    items += count;
    pool.RunBatch(count, item);
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // The seventh letter of the family tells DeviceRGB from DeviceCMYK and gives 3 or 4 channels.
    // The 150 rows in bands of 32 make five bands, the last with 22 rows.
    PgbLayout layout = MakeLayout({k.label, k.depth, k.width, 150, 32, 32, 4,
                                   k.family[6] == 'R' ? 3 : 4, 19, k.highFirst, false, k.compress});
    layout.family = k.family;
    // Must happen before the file is built, so that the writer sees channel 1 as blank throughout.
    if (k.blankChannel)
      std::fill(layout.channels[1].raster.begin(), layout.channels[1].raster.end(), 0);
    std::string error;
    const std::string path = folder.Write("s.pgb", BuildPgbFile(layout, &error));
    ASSERT_TRUE(error.empty()) << error;
    for (const OpenFlags flags : {OpenFlags::kRoamViewUncached, OpenFlags::kQuiet}) {
      // Two pages on the same file keep separate planes and counters, so that one can serve as the
      // reference for the other.
      CRIPPageBuffer inTurn, apart;
      ASSERT_TRUE(inTurn.Open({.path = path.c_str(), .flags = flags}));
      ASSERT_TRUE(apart.Open({.path = path.c_str(), .flags = flags}));
      for (const bool swap : {false, true}) {
        items = 0;
        for (int32_t b = 0; b < inTurn.GetBandsPerChannel(); ++b) {
          ASSERT_TRUE(inTurn.LoadBand(b, swap, false));
          ASSERT_TRUE(apart.LoadBand(b, swap, false, sideBySide));
          // Asked for each band, because the last one holds fewer rows and bytes beyond them need
          // not agree.
          const int64_t bytes = inTurn.BandGeometry(b).bytesInBand;
          for (int32_t c = 0; c < inTurn.channelCount; ++c)
            ASSERT_EQ(0, std::memcmp(inTurn.GetBandData(c, swap, false),
                                     apart.GetBandData(c, swap, false), static_cast<size_t>(bytes)))
                << "band " << b << " channel " << c << " swap " << swap;
        }
        // Each LoadBand must hand out one item for each channel: five bands of four channels give
        // 20. This also proves that the pool was used and not a silent fallback to loading in
        // turn.
        EXPECT_EQ(items, inTurn.GetBandsPerChannel() * inTurn.channelCount);
      }
      // The counters run on through both swap passes, so this compares the total for the page.
      EXPECT_EQ(apart.GetDecodeCount(), inTurn.GetDecodeCount());
    }
  }
  EXPECT_TRUE(boxes.warnings.empty());
}

// A channel-separate page opened to be read band by band (the down-sampler's
// source) and loaded side by side holds one band of each channel and their
// stored bands: no render scratch and no shared band buffers beside the
// planes (they took as much again and three bands more).
TEST(PgbReader, ChannelsLoadedSideBySideHoldOneBandEach) {
  ScratchFolder folder;
  // 16384 pixels make rows of 2048 bytes, and 1024 rows in bands of 512 make two bands for each of
  // the four channels.
  PgbLayout layout = MakeLayout({"wide", 1, 16384, 1024, 512, 32, 4, 4, 19, false, false, true});
  for (PgbChannel& c : layout.channels)
    for (size_t i = 0; i < c.raster.size(); ++i) c.raster[i] = i % 2048 < 200 ? 0xFF : 0;
  std::string error;
  const std::string path = folder.Write("w.pgb", BuildPgbFile(layout, &error));
  ASSERT_TRUE(error.empty()) << error;
  platform::WorkerPool pool(3);
  const CPageBuffer::RunItems sideBySide =
      [&](int32_t count, const std::function<void(int32_t)>& item) { pool.RunBatch(count, item); };
  // One band of each channel: 4 * 2048 * 512 = 4194304 bytes.
  const int64_t planes = int64_t{4} * 2048 * 512;
  CRIPPageBuffer page;
  bool loaded = true;
  // Opening is measured too, so buffers taken by Open count towards the peak as well as those of
  // the loads.
  const int64_t peak = PeakAllocation([&] {
    loaded = page.Open({.path = path.c_str(), .flags = OpenFlags::kQuiet});
    for (int32_t b = 0; loaded && b < page.GetBandsPerChannel(); ++b)
      loaded = page.LoadBand(b, true, false, sideBySide);
  });
  ASSERT_TRUE(loaded);
  // A negative result is not taken as a measurement, and the bounds are then skipped.
  if (peak >= 0) {
    EXPECT_GE(peak, planes);
    // The margin of a quarter equals one band of 1048576 bytes. The stored bands fit in it because
    // their long runs compress well, but a single further band buffer would reach the limit.
    EXPECT_LT(peak, planes + planes / 4);
  }
}

TEST(PgbReader, LegacyVersion12HeaderOpensAndNamesItsChannels) {
  // Version 12 describes its channels through the legacy colour keys, so style, names and colours
  // have to be derived from them instead of being read from channel dictionaries.
  Variant v{"legacy", 8, 40, 20, 8, 4, 3, 4, 12, false, false, true};
  PgbLayout layout = MakeLayout(v);
  layout.colorType = 6;  // band-interleaved CMYK
  layout.channels[0].areaCoverage = 10;
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const std::string path = folder.Write("l.pgb", BuildPgbFile(layout, nullptr));
  CRIPPageBuffer page;
  ASSERT_TRUE(page.Open({.path = path.c_str()}));
  EXPECT_EQ(page.interleavingStyle, InterleavingStyle::kBand);
  EXPECT_STREQ(page.GetColorantName(0), "Cyan");
  EXPECT_STREQ(page.GetColorantName(3), "Black");
  // Display colours are red, green and blue, so cyan has no red and full green.
  EXPECT_EQ(page.colorants[0].displayColor.red, 0);
  EXPECT_EQ(page.colorants[0].displayColor.green, 255);
  EXPECT_EQ(page.GetAreaCoverage(0), 10);
  ExpectRowsEqual(page, layout, "legacy");
}

TEST(PgbReader, OlderHeaderEndAndPackingUnitDefaults) {
  // The packing unit of 0 makes the writer leave out the key, and the reader must then supply its
  // default.
  Variant v{"old end", 1, 100, 20, 8, 0, 1, 1, 19, false, false, true};
  PgbLayout layout = MakeLayout(v);
  layout.legacyEnd = true;
  ScratchFolder folder;
  const Bytes file = BuildPgbFile(layout, nullptr);
  const std::string path = folder.Write("o.pgb", file);
  CRIPPageBuffer page;
  ASSERT_TRUE(page.Open({.path = path.c_str()}));
  EXPECT_EQ(page.packingUnit, 32);  // no PackingUnit key
  const std::string text(file.begin(), file.end());
  // The table starts right behind the line feed after pgbimage. The 10 counts the blank, the eight
  // letters and the line feed. The text may hold zero bytes, since std::string keeps its length
  // apart.
  EXPECT_EQ(page.bandTableOffset, static_cast<int64_t>(text.find(" pgbimage\n") + 10));
  ExpectRowsEqual(page, layout, "old end");
}

// A stored raw 1-bit band of 64-bit units in a little-endian file has the
// halves of each unit exchanged; the reader exchanges them back.
TEST(PgbReader, HalvesOfSixtyFourBitUnitsAreExchangedOnlyWhereStoredSo) {
  ScratchFolder folder;
  for (int unit : {64, 32}) {
    for (bool highFirst : {false, true}) {
      // A page of one row of 64 pixels, so its only band is 8 bytes long, exactly one unit of 64
      // bits or two of 32.
      PgbLayout l;
      l.width = 64;
      l.height = 1;
      l.bandHeight = 1;
      l.packingUnit = unit;
      l.highByteFirst = highFirst;
      // The band must be raw, because its bytes are overwritten below and have to reach the reader
      // as they stand.
      l.compress = false;
      PgbChannel c;
      c.raster = {1, 2, 3, 4, 5, 6, 7, 8};
      l.channels.push_back(c);
      Bytes file = BuildPgbFile(l, nullptr);
      // Replace the stored band by 01 .. 08 whatever the writer did.
      for (int i = 0; i < 8; ++i) file[file.size() - 8 + i] = static_cast<uint8_t>(i + 1);
      const std::string path = folder.Write("h.pgb", file);
      CRIPPageBuffer page;
      ASSERT_TRUE(page.Open({.path = path.c_str()}));
      ASSERT_TRUE(page.FetchBand(0, 0));
      // The two pointers bound a half-open range, the 8 bytes of the band.
      const Bytes got(page.GetBandPointer(0), page.GetBandPointer(8));
      const Bytes expected =
          unit == 64 && !highFirst ? Bytes{5, 6, 7, 8, 1, 2, 3, 4} : Bytes{1, 2, 3, 4, 5, 6, 7, 8};
      EXPECT_EQ(got, expected) << "unit " << unit << " high first " << highFirst;
    }
  }
}

// ---- Damaged files ----

// A file of one 1-bit channel, 64 x 8 pixels in two bands of 4 rows (32 bytes
// each), with a hand-made version-19 table.
Bytes HandMade(const std::vector<uint32_t>& sizeWords, const std::vector<uint64_t>& offsets,
               size_t dataBytes, const std::string& extraKeys = "") {
  const std::string header = Header(SimpleKeys() + extraKeys);
  Bytes file(header.begin(), header.end());
  // The table holds one size word of 4 bytes for each band, followed by one offset of 8 bytes for
  // each, low half first. Two bands thus take 2 * 4 + 2 * 8 = 24 bytes.
  for (uint32_t w : sizeWords) Put32(file, w);
  for (uint64_t o : offsets) {
    Put32(file, static_cast<uint32_t>(o));
    Put32(file, static_cast<uint32_t>(o >> 32));
  }
  // Fills the band area with a fixed byte. With dataBytes 0 the file ends where the table ends.
  file.resize(file.size() + dataBytes, 0x55);
  return file;
}

TEST(PgbReader, BandTableMustLieInsideTheFile) {
  ScratchFolder folder;
  const int64_t headerSize = static_cast<int64_t>(Header(SimpleKeys()).size());
  // The first byte behind the 24-byte table, and so the lowest offset that a band with data may
  // have.
  const int64_t tableEnd = headerSize + 24;
  struct Case {
    const char* label;
    Bytes file;
    int32_t flags;
    std::vector<std::string> messages;
  };
  // The warning names the file by its Hfs path, after a carriage return and two blanks.
  const auto path = [&](const char* m) { return std::string(m) + "\r  " + folder.Hfs("t.pgb"); };
  Bytes shortTable = HandMade({32, 32}, {uint64_t(tableEnd), uint64_t(tableEnd + 32)}, 0);
  // Leaves the two size words and 5 of the 16 offset bytes, so the sizes can be read but the first
  // offset cannot.
  shortTable.resize(static_cast<size_t>(headerSize + 8 + 5));  // ends inside the offsets
  // The data area is 64 bytes long. A band of 32 bytes at 40 would end at 72 and so outside it.
  // The last two offset rows guard the arithmetic: INT64_MAX - 8 is a valid signed number, but
  // adding 32 to it would overflow. Flags 39 drop the general read error and keep the message that
  // names the array.
  const Case cases[] = {
      {"size word with bit 31",
       HandMade({0x80000000u, 32}, {uint64_t(tableEnd), uint64_t(tableEnd)}, 64),
       19,
       {path("Corrupt Image (BandSize error).")}},
      {"offset inside the table",
       HandMade({32, 32}, {uint64_t(tableEnd - 4), uint64_t(tableEnd + 32)}, 64),
       19,
       {path("Corrupt Image (BandOffset error).")}},
      {"band past the end",
       HandMade({32, 32}, {uint64_t(tableEnd), uint64_t(tableEnd + 40)}, 64),
       19,
       {path("Corrupt Image (BandOffset error).")}},
      {"offset beyond 63 bits",
       HandMade({32, 32}, {uint64_t(tableEnd), ~uint64_t{0} - 8}, 64),
       19,
       {path("Corrupt Image (BandOffset error).")}},
      {"offset plus size past 63 bits",
       HandMade({32, 32}, {uint64_t(tableEnd), uint64_t{INT64_MAX} - 8}, 64),
       19,
       {path("Corrupt Image (BandOffset error).")}},
      {"file ends in the offsets",
       shortTable,
       19,
       {path("File read error."), path("Corrupt Image (BandOffsets error).")}},
      {"quiet: only the array's message",
       shortTable,
       39,
       {path("Corrupt Image (BandOffsets error).")}},
  };
  for (const Case& c : cases) {
    CScriptedMessageBoxes boxes;
    const std::string p = folder.Write("t.pgb", c.file);
    CRIPPageBuffer page;
    EXPECT_FALSE(page.Open({.path = p.c_str(), .flags = static_cast<OpenFlags>(c.flags)}))
        << c.label;
    EXPECT_FALSE(page.opened);
    EXPECT_EQ(boxes.warnings, c.messages) << c.label;
  }
  // Empty slots (0, and 1 for never written) need no valid offset.
  CScriptedMessageBoxes boxes;
  // The same file is accepted with the default flags and refused with kThumbnail, and neither
  // gives a warning.
  const std::string p = folder.Write("t.pgb", HandMade({0, 1}, {0, 0}, 0));
  CRIPPageBuffer page;
  EXPECT_TRUE(page.Open({.path = p.c_str()}));
  CRIPPageBuffer strict;
  EXPECT_FALSE(strict.Open({.path = p.c_str(), .flags = OpenFlags::kThumbnail}));
  EXPECT_TRUE(boxes.warnings.empty());
}

// Headers that claim more than their small file holds are refused before
// memory is taken for what they claim.
TEST(PgbReader, OversizedGeometryFailsBeforeAnythingIsAllocated) {
  ScratchFolder folder;
  struct Case {
    const char* label;
    std::string keys;
    const char* message;
    // Rows that take many channel records raise this to 8 MiB.
    int64_t limit = 1 << 20;  // the most it may allocate
  };
  // The figures sit close to the limits. 2^24 pixels make 2097152 bytes a row, so 16 rows would be
  // exactly the 33554432 allowed and 17 are too many. 2^28 rows in bands of 64 make 4194304 bands,
  // whose size words alone would need 16 MiB in a file that holds 64 bytes after its header.
  const Case cases[] = {
      {"a billion one-row bands", SimpleKeys(64, 2000000000, 1),
       "Corrupt Image (BandCount error)."},
      {"band of 2^31 bytes", SimpleKeys(2000000000, 64, 64), "Corrupt Image (BandSize error)."},
      {"1-bit row of 2^31-1 pixels", SimpleKeys(2147483647, 1, 1),
       "A band of 268435456 bytes exceeds the limit of 33554432 bytes per band."},
      {"8-bit row of 2^28 pixels",
       "  /PageHeaderVersion 19\n  /ImageWidth 268435456\n  /ImageHeight 1\n  /BandHeight 1\n"
       "  /RasterDepth 8\n  /NumChannels 1\n  /InterleavingStyle 1\n",
       "A band of 268435456 bytes exceeds the limit of 33554432 bytes per band."},
      {"band just over the limit", SimpleKeys(1 << 24, 64, 17),
       "A band of 35651584 bytes exceeds the limit of 33554432 bytes per band."},
      {"2^28 one-row bands", SimpleKeys(64, 1 << 28, 1), "Corrupt Image (BandCount error)."},
      {"band-interleaved channels multiply",
       "  /PageHeaderVersion 19\n  /ImageWidth 100000\n  /ImageHeight 1000\n  /BandHeight 1000\n"
       "  /RasterDepth 8\n  /NumChannels 16\n  /InterleavingStyle 3\n",
       "Corrupt Image (BandSize error)."},
      // Pages of 1024 channels take their colorant records (a few KB per
      // channel) and no more.
      {"1024 channels of their own with bands of 1 GiB",
       "  /PageHeaderVersion 19\n  /ImageWidth 8388608\n  /ImageHeight 4096\n"
       "  /BandHeight 1024\n  /RasterDepth 1\n  /NumChannels 1024\n  /InterleavingStyle 4\n",
       "A band of 1073741824 bytes exceeds the limit of 33554432 bytes per band.", 8 << 20},
      {"1024 pixel-interleaved channels a million wide",
       "  /PageHeaderVersion 19\n  /ImageWidth 1048576\n  /ImageHeight 16\n  /BandHeight 16\n"
       "  /RasterDepth 8\n  /NumChannels 1024\n  /InterleavingStyle 2\n",
       "Corrupt Image (BandSize error).", 8 << 20},
      {"height 2^28 in bands of 64 rows", SimpleKeys(64, 1 << 28, 64),
       "Corrupt Image (BandSizes error)."},
      {"channel count beyond the records", "  /NumChannels 99999\n" + SimpleKeys(),
       "Corrupt Image (ChannelCount error)."},
      {"width that overflows an int", "  /ImageWidth 99999999999\n" + SimpleKeys(),
       "Corrupt Image (parse error: ImageWidth)."},
      {"no width at all",
       "  /PageHeaderVersion 19\n  /ImageHeight 8\n  /BandHeight 4\n  /RasterDepth 1\n  "
       "/NumChannels 1\n"
       "  /InterleavingStyle 1\n",
       "Corrupt Image (ImageWidth error)."},
  };
  for (const Case& c : cases) {
    CScriptedMessageBoxes boxes;
    const std::string p = folder.Write("g.pgb", Header(c.keys) + std::string(64, '\0'));
    CRIPPageBuffer page;
    bool opened = true;
    // Only Open is measured; the file's contents were built and written before.
    const int64_t peak = PeakAllocation([&] { opened = page.Open({.path = p.c_str()}); });
    EXPECT_FALSE(opened) << c.label;
    EXPECT_LT(peak, c.limit) << c.label;
    ASSERT_FALSE(boxes.warnings.empty()) << c.label;
    // Looks at the last warning only, and so does not forbid earlier ones.
    EXPECT_EQ(boxes.warnings.back(), std::string(c.message) + "\r  " + p) << c.label;
  }
}

TEST(PgbReader, BandsMustDecodeToTheirWholeSize) {
  ScratchFolder folder;
  const int64_t tableEnd = static_cast<int64_t>(Header(SimpleKeys()).size()) + 24;
  // Band 0: raw but 16 bytes where 32 are needed. Band 1: a code that
  // produces 8 bytes of 32, then a code with a bad first byte.
  Bytes file = HandMade({16, 8 | 1}, {uint64_t(tableEnd), uint64_t(tableEnd + 16)}, 0);
  // The bytes of the two bands in table order. Size word 16 means 16 raw bytes; 8 | 1 has the low
  // bit set and means 8 coded bytes.
  for (uint8_t b : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) file.push_back(b);
  for (uint8_t b : {7, 0xD0, 1, 2, 3, 4, 5, 0xFF}) file.push_back(b);
  CScriptedMessageBoxes boxes;
  const std::string p = folder.Write("d.pgb", file);
  for (int32_t flags : {19, 23}) {
    CRIPPageBuffer page;
    ASSERT_TRUE(page.Open({.path = p.c_str(), .flags = static_cast<OpenFlags>(flags)}));
    // The failure shows only here: sizes and offsets are valid, so Open succeeds without decoding
    // the bands.
    EXPECT_FALSE(page.FetchBand(0, 0));
    EXPECT_FALSE(page.FetchBand(1, 0));
    // A page that keeps no slots has no state to return; value_or then supplies an empty one, so
    // that the same check serves both flags.
    for (int32_t s = 0; s < 2; ++s)
      EXPECT_EQ(page.GetSlotState(s).value_or(CPageBuffer::SlotState()).decodedSize, 0);
    EXPECT_EQ(page.GetDecodedBandBytes(), 0);
    // Asked again, the bad bands fail again rather than show stale bytes.
    EXPECT_FALSE(page.FetchBand(1, 0));
  }
  // Later fetches may add further warnings. Only the first two are compared, which come from bands
  // 0 and 1 of the first page.
  ASSERT_GE(boxes.warnings.size(), 2u);
  EXPECT_EQ(boxes.warnings[0], "Corrupt Image (BandSize error).\r  " + p);
  EXPECT_EQ(boxes.warnings[1], "Corrupt Image (BandData error).\r  " + p);

  CRIPPageBuffer page;
  ASSERT_TRUE(page.Open({.path = p.c_str()}));
  // Calls the decoder directly with two bytes that cannot fill the 64 of the band. The output
  // buffer has kBandSlack bytes more than the band.
  const uint8_t bad[] = {6, 0xFF};
  uint8_t out[64 + CPageBuffer::kBandSlack];
  EXPECT_FALSE(page.DecompressBand(out, 64, 4, bad, 2, false, 1));
}

// ---- Reading the header ----

TEST(PgbHeaderRead, RoundsGrowUntilTheEndMarkerOrTheLimit) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  // The end marker at byte 10000: read in a second round.
  std::string text = "/PGB \n<<\n" + SimpleKeys() + "  /Pad (";
  // The 6 are the characters still to come in front of the marker: the closing parenthesis, a line
  // feed, two angle brackets and two line feeds. The padding thus puts the marker at exactly
  // 10000.
  text += std::string(10000 - text.size() - 6, 'x') + ")\n>>\n\n";
  ASSERT_EQ(text.size(), 10000u);
  text += std::string(kPGBEndMarker) + "\n\npgbimage\n";
  const size_t tableOffset = text.size();
  text += std::string(24, '\0');
  {
    const std::string p = folder.Write("a.pgb", text);
    CRIPPageBuffer page;
    ASSERT_TRUE(page.Open({.path = p.c_str(), .depth = OpenDepth::kHeader}));
    EXPECT_EQ(page.bandTableOffset, static_cast<int64_t>(tableOffset));
    EXPECT_EQ(page.headerLength, 10000 - 2);  // back over the line feeds
    // The text kept includes the marker and the pgbimage line, and ends where the band table
    // begins.
    EXPECT_EQ(page.headerText.size(), tableOffset);
    EXPECT_FALSE(page.opened);
  }
  // The first file ends before any marker is found. The second does have one, but only after 40000
  // bytes of padding, beyond what the reader will search. The third lacks the opening /PGB, and
  // the last is empty.
  const struct {
    std::string content;
    const char* message;
  } failures[] = {
      {"/PGB \n<<\n" + std::string(5000, 'x'), "File read error (header loop)."},
      {"/PGB \n<<\n" + std::string(40000, 'x') + kPGBEndMarker + "\n\npgbimage\n",
       "Corrupt Image (header)."},
      {std::string(100, 'x'), "Unknown image type (header)."},
      {"", "File read error (header)."},
  };
  for (const auto& f : failures) {
    // The list is shared by the cases, so it is emptied to let each one be checked for a single
    // warning.
    boxes.warnings.clear();
    const std::string p = folder.Write("b.pgb", f.content);
    CRIPPageBuffer page;
    EXPECT_FALSE(page.Open({.path = p.c_str(), .depth = OpenDepth::kHeader}));
    ASSERT_EQ(boxes.warnings.size(), 1u);
    EXPECT_EQ(boxes.warnings[0], std::string(f.message) + "\r  " + p);
  }
  boxes.warnings.clear();
  CRIPPageBuffer missing;
  EXPECT_FALSE(missing.Open({.path = folder.Hfs("none.pgb").c_str()}));
  CRIPPageBuffer unnamed;
  EXPECT_FALSE(unnamed.Open({.path = ""}));
  // The vector also fixes the order of the two messages. An empty name has no path to show, so its
  // message ends without one.
  EXPECT_EQ(boxes.warnings,
            (std::vector<std::string>{"Image doesn't exist!\r  " + folder.Hfs("none.pgb"),
                                      "Image name required."}));
}

// ---- Ghostscript raster output ----

bool RunShell(const std::string& command) {
  // system returns the command's status, which is 0 only when it ran and succeeded, so a missing
  // program also counts as failure.
  return std::system(command.c_str()) == 0;
}

TEST(PgbReader, GhostscriptRasterBecomesAPageWithEqualFieldsAndRows) {
  ScratchFolder folder;
  const std::string ps = folder.Posix("p.ps");
  std::ofstream(ps)
      << "%!\n/Helvetica findfont 30 scalefont setfont\n"
         "0.5 setgray 20 40 moveto (Page buffer) show\n"
         "0.2 setgray 10 10 150 20 rectfill 0 setgray 100 70 40 0 360 arc fill showpage\n";
  // pbmraw gives a raster of 1 bit and pgmraw one of 8 bits, so the same page runs through both
  // depths.
  for (const char* device : {"pbmraw", "pgmraw"}) {
    const std::string raster = folder.Posix(std::string("p.") + device);
    // The size avoids round numbers: 1003 pixels do not fill whole bytes, and 517 rows in bands of
    // 100 leave 17 for the sixth band.
    ASSERT_TRUE(RunShell("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=" + std::string(device) +
                         " -r300 -g1003x517 -sOutputFile=" + raster + " " + ps +
                         " >/dev/null 2>&1"));
    PgbLayout layout;
    PgbChannel channel;
    std::string error;
    ASSERT_TRUE(
        ReadNetpbm(raster, &layout.width, &layout.height, &layout.depth, &channel.raster, &error))
        << error;
    layout.channels.push_back(channel);
    layout.packingUnit = layout.depth == 1 ? 32 : 4;
    layout.bandHeight = 100;
    layout.xResolution = 300;
    layout.yResolution = 300;
    // The file is written under its Posix path and opened below under its Hfs path; both name the
    // same file.
    ASSERT_TRUE(WritePgbFile(layout, folder.Posix("p.pgb"), &error)) << error;
    CRIPPageBuffer page;
    ASSERT_TRUE(page.Open({.path = folder.Hfs("p.pgb").c_str()}));
    EXPECT_EQ(page.imageWidth, 1003);
    EXPECT_EQ(page.imageHeight, 517);
    EXPECT_EQ(page.rasterDepth, layout.depth);
    EXPECT_EQ(page.xResolution, 300);
    // The job and page values are not set in this layout, so they are the defaults of the fixture
    // writer.
    EXPECT_EQ(page.jobNumber, 12);
    EXPECT_EQ(page.pageNumber, 1);
    EXPECT_EQ(page.jobName, "Job 12");
    EXPECT_EQ(page.colorantFamily, ColorantFamily::kCMYK);
    EXPECT_EQ(page.GetBandsPerChannel(), 6);
    ExpectRowsEqual(page, layout, device);
  }
}

}  // namespace

TEST(PgbReader, TiledChannelsReadBackAsTheirTilesRepeatedAndShareEqualBands) {
  struct Case {
    const char* label;
    int32_t depth, tileWidth, tileHeight, style, channels;
  };
  // Widths of 37, 40 and 5 do not divide 300, so tiles are cut off at the right edge. All tiles
  // are 11 rows high, half a band.
  const Case cases[] = {
      {"1-bit tile of 37 x 11, one channel", 1, 37, 11, 1, 1},
      {"1-bit tiles, channel-separate", 1, 40, 11, 4, 3},
      {"8-bit tiles, band-interleaved", 8, 5, 11, 3, 4},
  };
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  for (const Case& c : cases) {
    PgbLayout tiled;
    tiled.width = 300;
    tiled.height = 100;  // 4 bands of 22 rows, then 12
    tiled.depth = c.depth;
    // Two tile heights, so each full band starts at the top of a tile and the four full bands come
    // out equal.
    tiled.bandHeight = 22;
    tiled.packingUnit = c.depth == 1 ? 32 : 4;
    tiled.style = c.style;
    // Copied while the layout has no channels yet; the two then differ only in how their rasters
    // are given.
    PgbLayout whole = tiled;
    const int64_t tileRowBytes = c.depth == 1 ? (c.tileWidth + 7) / 8 : c.tileWidth;
    const int64_t rowBytes = c.depth == 1 ? (tiled.width + 7) / 8 : tiled.width;
    for (int32_t k = 0; k < c.channels; ++k) {
      PgbChannel t;
      // A different last argument for each channel keeps their rasters apart, so that channels
      // mixed up by the reader would show.
      t.raster = TestRaster(tileRowBytes, c.tileHeight, 5u + 7u * k);
      t.tileWidth = c.tileWidth;
      t.tileHeight = c.tileHeight;
      PgbChannel w;
      // Starts at zero, because the 1-bit branch below only sets bits and does not clear them.
      w.raster.assign(static_cast<size_t>(rowBytes * tiled.height), 0);
      for (int64_t y = 0; y < tiled.height; ++y)
        for (int64_t x = 0; x < tiled.width; ++x) {
          const int64_t tx = x % c.tileWidth, ty = y % c.tileHeight;
          if (c.depth == 8) {
            w.raster[y * rowBytes + x] = t.raster[ty * tileRowBytes + tx];
          } else if (t.raster[ty * tileRowBytes + tx / 8] & (0x80 >> (tx % 8))) {
            // The leftmost pixel is the top bit: x = 10 goes to byte 1 with mask 0x80 >> 2 = 0x20.
            w.raster[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
          }
        }
      // The tile is moved away only now, after the loop above has read it.
      tiled.channels.push_back(std::move(t));
      whole.channels.push_back(std::move(w));
    }
    std::string error;
    const Bytes tiledFile = BuildPgbFile(tiled, &error);
    ASSERT_TRUE(error.empty()) << c.label << ": " << error;
    const Bytes wholeFile = BuildPgbFile(whole, &error);
    // Four equal bands are stored once: the file holds two bands' bytes of
    // each channel instead of five.
    EXPECT_LT(tiledFile.size(), wholeFile.size() * 3 / 5) << c.label;
    const std::string path = folder.Write("t.pgb", tiledFile);
    CRIPPageBuffer page;
    ASSERT_TRUE(page.Open({.path = path.c_str(), .flags = static_cast<OpenFlags>(19)})) << c.label;
    // Compared with the full raster, since ExpectRowsEqual indexes rows over the whole page and
    // the tiled layout holds only one tile.
    ExpectRowsEqual(page, whole, c.label);
  }
  EXPECT_TRUE(boxes.warnings.empty());
}
