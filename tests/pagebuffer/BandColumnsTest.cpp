// Band views of some columns against the whole bands: every kind of band
// (coded, raw, blank; one channel, channels apart, interleaved; 1 and 8
// bits; both byte orders; packing units whose rows are not whole words)
// read by ranges touching either edge, odd and one byte wide; the indexes
// and columns kept going with the rows shown; and a file cut short after it
// was opened.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "PgbTestSupport.h"
#include "foundation/Memory.h"
#include "platform/memory/MemoryFigures.h"

namespace {

struct Kind {
  const char* label;
  int32_t depth, width, packingUnit, style, channels;
  bool highFirst, compress;
};

// Bands of 16 rows, the second blank.
PgbLayout LayoutOf(const Kind& k) {
  PgbLayout l = TestLayout({.depth = k.depth,
                            .width = k.width,
                            .height = 52,
                            .bandHeight = 16,
                            .packingUnit = k.packingUnit,
                            .style = k.style,
                            .channels = k.channels,
                            .highFirst = k.highFirst,
                            .compress = k.compress,
                            .seed = 5,
                            .seedStep = 13});
  const int64_t rowBytes = k.depth == 1 ? (k.width + 7) / 8 : k.width;
  for (PgbChannel& channel : l.channels)
    std::fill(channel.raster.begin() + 16 * rowBytes, channel.raster.begin() + 32 * rowBytes, 0);
  return l;
}

TEST(BandColumns, ColumnViewsHoldTheBytesOfTheWholeBands) {
  const Kind kinds[] = {
      {"1-bit coded, one channel", 1, 1000, 32, 1, 1, false, true},
      {"1-bit coded, channels apart, high byte first", 1, 1500, 32, 4, 3, true, true},
      {"1-bit coded, unit 64 low byte first", 1, 700, 64, 1, 1, false, true},
      {"1-bit coded, unit 8, rows of 126 bytes", 1, 1001, 8, 1, 1, false, true},
      {"1-bit raw, channels apart", 1, 1000, 32, 4, 2, false, false},
      {"8-bit coded, channels apart", 8, 301, 4, 4, 2, false, true},
      {"8-bit coded, band-interleaved", 8, 130, 8, 2, 3, false, true},
      {"8-bit coded, pixel-interleaved", 8, 97, 8, 3, 2, false, true},
  };
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.label);
    std::string error;
    const std::string path = folder.Write("k.pgb", BuildPgbFile(LayoutOf(k), &error));
    ASSERT_TRUE(error.empty()) << error;
    // The whole bands from a page of their own, so that the columns are
    // not served from a band held whole.
    CRIPPageBuffer whole, columns;
    ASSERT_TRUE(whole.Open({.path = path.c_str()}));
    ASSERT_TRUE(columns.Open({.path = path.c_str()}));
    const int64_t line = whole.ComputeBytesInLine();
    const int64_t ranges[][2] = {{0, 1},           {0, line},
                                 {line - 1, line}, {3, 5},
                                 {8, 24},          {line / 3, line / 3 + 13},
                                 {line - 9, line}, {line / 2, line / 2 + 1}};
    const int32_t planes = k.style == 4 ? k.channels : 1;
    bool narrower = false;
    for (int32_t b = 0; b < whole.GetBandsPerChannel(); ++b)
      for (int32_t c = 0; c < planes; ++c) {
        const BandView all = whole.ViewBand(b, c);
        ASSERT_TRUE(all);
        for (const auto& [first, end] : ranges) {
          SCOPED_TRACE("band " + std::to_string(b) + " channel " + std::to_string(c) + " bytes " +
                       std::to_string(first) + " to " + std::to_string(end));
          const BandView part = columns.ViewBand(b, c, {first, end});
          ASSERT_TRUE(part);
          ASSERT_LE(part.firstByte, first);
          ASSERT_GE(part.firstByte + part.bytesInLine, end);
          EXPECT_EQ(part.bandRows, all.bandRows);
          narrower = narrower || part.bytesInLine < all.bytesInLine;
          for (int64_t r = 0; r < all.bandRows; ++r)
            ASSERT_EQ(0, std::memcmp(part.At(r * part.bytesInLine + first - part.firstByte),
                                     all.At(r * all.bytesInLine + first),
                                     static_cast<size_t>(end - first)))
                << "row " << r;
        }
      }
    // Coded bands of one channel or channels apart are decoded by columns.
    EXPECT_EQ(narrower, k.compress && (k.style == 1 || k.style == 4));
  }
  EXPECT_TRUE(boxes.warnings.empty()) << boxes.warnings.front();
}

// A page shown a screen of rows at a time keeps the band indexes and
// decoded columns of those rows only: those of the bands the rows leave go
// at once, from the bytes the page reports and from the memory accounting,
// but for columns a view still reads. Without rows every band's are kept.
TEST(BandColumns, IndexesAndColumnsGoWithTheRowsTheyBelongTo) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  std::string error;
  // Ten bands of 16 rows of 5,000 bytes: an index point every 512 bytes.
  const std::string path = folder.Write(
      "rows.pgb",
      BuildPgbFile(TestLayout({.width = 40000, .height = 160, .bandHeight = 16}), &error));
  ASSERT_TRUE(error.empty()) << error;
  CRIPPageBuffer page;
  ASSERT_TRUE(page.Open({.path = path.c_str()}));
  const int32_t bands = page.GetBandsPerChannel();
  ASSERT_EQ(bands, 10);
  const BandColumns columns{64, 128};
  const int64_t columnBytes = (columns.endByte - columns.firstByte) * 16;
  const int64_t pointBytes = 16 * 10 * 6;  // rows x points a row x 6 bytes
  for (int32_t b = 0; b < bands; ++b) ASSERT_TRUE(page.ViewBand(b, 0, columns));
  const int64_t indexBytes = page.GetBandIndexBytes() / bands;
  EXPECT_GE(indexBytes, pointBytes);
  EXPECT_EQ(page.GetBandIndexBytes(), bands * indexBytes);
  EXPECT_EQ(page.GetDecodedColumnBytes(), bands * columnBytes);

  // The screen shows bands 2 and 3; band 5 is still read by a view.
  BandView reading = page.ViewBand(5, 0, columns);
  ASSERT_TRUE(reading);
  const int64_t accounted = GetAllocatedTotal();
  page.KeepColumnsOfRows(32, 63);
  EXPECT_EQ(page.GetBandIndexBytes(), 2 * indexBytes);
  EXPECT_EQ(page.GetDecodedColumnBytes(), 3 * columnBytes);
  EXPECT_GE(accounted - GetAllocatedTotal(), 8 * pointBytes + 7 * columnBytes);

  // The rows move on to bands 3 and 4, the view of band 5 has ended.
  reading = BandView();
  page.KeepColumnsOfRows(48, 79);
  EXPECT_EQ(page.GetBandIndexBytes(), indexBytes);
  EXPECT_EQ(page.GetDecodedColumnBytes(), columnBytes);
  ASSERT_TRUE(page.ViewBand(4, 0, columns));
  EXPECT_EQ(page.GetBandIndexBytes(), 2 * indexBytes);
  EXPECT_EQ(page.GetDecodedColumnBytes(), 2 * columnBytes);

  // No rows known: every band's are kept again.
  page.ReleaseCachedBands();
  for (int32_t b = 0; b < bands; ++b) ASSERT_TRUE(page.ViewBand(b, 0, columns));
  EXPECT_EQ(page.GetBandIndexBytes(), bands * indexBytes);
  EXPECT_EQ(page.GetDecodedColumnBytes(), bands * columnBytes);
  EXPECT_TRUE(boxes.warnings.empty());
}

// A screen whose bands' indexes are more than the page's limit keeps them
// all: the least recently used went at every band, so that every frame made
// the screen's indexes again, a pass over each band's whole code (a plate
// of 12 or 16 inks at 25 %). Beyond the screen's rows, and once no screen
// is shown from the page, the limit holds.
TEST(BandColumns, TheIndexesOfTheScreensBandsStayBeyondThePagesLimit) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  // 36 bands of 256 rows of 100,000 bytes, 300 KB of index points each:
  // one tile's row of a dot every 64 pixels, repeated down and across.
  PgbLayout layout;
  layout.width = 800000;
  layout.height = 36 * 256;
  layout.bandHeight = 256;
  PgbChannel channel;
  channel.tileWidth = channel.tileHeight = 64;
  channel.raster.assign(8 * 64, 0);
  for (int32_t y = 0; y < 64; ++y) channel.raster[static_cast<size_t>(y) * 8] = 0x80;
  layout.channels.push_back(std::move(channel));
  std::string error;
  const std::string path = folder.Write("wide.pgb", BuildPgbFile(layout, &error));
  ASSERT_TRUE(error.empty()) << error;
  CRIPPageBuffer page;
  ASSERT_TRUE(page.Open({.path = path.c_str()}));
  const int32_t bands = page.GetBandsPerChannel();
  ASSERT_EQ(bands, 36);
  const BandColumns columns{50000, 50064};
  ASSERT_TRUE(page.ViewBand(0, 0, columns));
  const int64_t indexBytes = page.GetBandIndexBytes();
  ASSERT_GT(bands * indexBytes, CPageBuffer::kMaxBandIndexBytes);

  page.KeepColumnsOfRows(0, layout.height - 1);
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t b = 0; b < bands; ++b) ASSERT_TRUE(page.ViewBand(b, 0, columns));
  EXPECT_EQ(page.GetBandIndexBytes(), bands * indexBytes);
  // The view moves to the page's copies: the screen is no longer shown
  // from the page, and its indexes keep to the limit.
  page.ReleaseCachedBands();
  EXPECT_LE(page.GetBandIndexBytes(), CPageBuffer::kMaxBandIndexBytes);
  EXPECT_GT(page.GetBandIndexBytes(), 0);

  // The screen moves on to the first band: the others' go.
  page.KeepColumnsOfRows(0, 255);
  ASSERT_TRUE(page.ViewBand(0, 0, columns));
  EXPECT_EQ(page.GetBandIndexBytes(), indexBytes);
  // Rows drawn but not shown keep to the limit.
  page.ReleaseCachedBands();
  page.KeepBandsOfRows(0, layout.height - 1, RenderRequest::kAllGroups);
  for (int32_t b = 0; b < bands; ++b) ASSERT_TRUE(page.ViewBand(b, 0, columns));
  EXPECT_LE(page.GetBandIndexBytes(), CPageBuffer::kMaxBandIndexBytes);
  EXPECT_TRUE(boxes.warnings.empty());
}

// A file cut short after it was opened is not read where it no longer has
// bytes: the band fails as a read would (no fault through a mapping of the
// bytes it had), and a band still inside the file is read.
TEST(BandColumns, AFileCutShortAfterOpeningFailsItsBandsBeyondTheEnd) {
  const Kind k{"1-bit coded", 1, 4000, 32, 4, 2, false, true};
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  std::string error;
  PgbLayout layout = LayoutOf(k);
  const std::string path = folder.Write("cut.pgb", BuildPgbFile(layout, &error));
  ASSERT_TRUE(error.empty()) << error;
  CRIPPageBuffer page, reference;
  ASSERT_TRUE(page.Open({.path = path.c_str(), .showErrors = false}));
  ASSERT_TRUE(reference.Open({.path = path.c_str(), .showErrors = false}));
  const int32_t last = page.SlotOf(page.GetBandsPerChannel() - 1, 1);
  // Read one band through the file's mapping, then cut the file before
  // the last band.
  ASSERT_TRUE(page.ViewBand(0, 0, {16, 48}));
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(folder.Posix("cut.pgb")));
  std::filesystem::resize_file(folder.Posix("cut.pgb"),
                               static_cast<uintmax_t>(size - page.GetBandSize(last)));
  EXPECT_FALSE(page.ViewBand(page.GetBandsPerChannel() - 1, 1, {16, 48}));
  EXPECT_EQ(page.FirstError().code, PageErrorCode::kRead);
  const BandView first = page.ViewBand(0, 1, {16, 48});
  const BandView all = reference.ViewBand(0, 1);
  ASSERT_TRUE(first && all);
  for (int64_t r = 0; r < all.bandRows; ++r)
    EXPECT_EQ(0, std::memcmp(first.At(r * first.bytesInLine + 16 - first.firstByte),
                             all.At(r * all.bytesInLine + 16), 32));
}

// A page cut short between the check of its size and the read of a band
// through the file's mapping (a page copied over in place while it is
// shown): the read does not fault, the band fails with the page's path and
// why, and the page's later bands fail as reads of a short file do; once
// the file is whole again its bands are its own.
class CutWhileReading : public CRIPPageBuffer {
 public:
  std::string cutPath;
  int64_t cutTo = -1;
  const uint8_t* StoredBandInPlace(int32_t slot) override {
    const uint8_t* bytes = CRIPPageBuffer::StoredBandInPlace(slot);
    if (bytes && cutTo >= 0) {
      EXPECT_EQ(::truncate(cutPath.c_str(), cutTo), 0);
      cutTo = -1;
    }
    return bytes;
  }
};

TEST(BandColumns, AFileCutShortWhileABandIsReadInPlaceFailsTheBandWithoutAFault) {
  const Kind k{"1-bit coded", 1, 4000, 32, 4, 2, false, true};
  ScratchFolder folder;
  std::string error;
  // Bands of several pages each, so that the last lies past half the file.
  PgbLayout layout = LayoutOf(k);
  layout.width = 40000;
  for (PgbChannel& c : layout.channels) c.raster = TestRaster(layout.width / 8, layout.height, 77u);
  const Bytes file = BuildPgbFile(layout, &error);
  ASSERT_TRUE(error.empty()) << error;
  const auto size = static_cast<int64_t>(file.size());
  ASSERT_GT(size, 4 * sysconf(_SC_PAGESIZE));
  CRIPPageBuffer reference;
  const std::string copy = folder.Write("reference.pgb", file);
  ASSERT_TRUE(reference.Open({.path = copy.c_str(), .showErrors = false}));
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "index made before the cut" : "index made from the cut bytes");
    const std::string shown = folder.Write("shown.pgb", file);
    CScriptedMessageBoxes boxes;
    CutWhileReading page;
    ASSERT_TRUE(page.Open({.path = shown.c_str(), .showErrors = false}));
    const int32_t lastBand = page.GetBandsPerChannel() - 1;
    // The first band through the mapping, which is made then.
    ASSERT_TRUE(page.ViewBand(0, 0, {16, 48}));
    if (indexed) {
      ASSERT_TRUE(page.ViewBand(lastBand, 1, {0, 8}));
    }
    page.cutPath = folder.Posix("shown.pgb");
    page.cutTo = size / 2;
    EXPECT_FALSE(page.ViewBand(lastBand, 1, {1000, 1200}));
    EXPECT_EQ(page.cutTo, -1);
    ASSERT_FALSE(page.Errors().empty());
    EXPECT_EQ(page.FirstError().code, PageErrorCode::kRead);
    EXPECT_EQ(page.FirstError().Text(),
              "File read error (the file was cut short while it was read).\r  " + shown);
    // Again: read from the file, which is short now.
    page.ClearErrors();
    EXPECT_FALSE(page.ViewBand(lastBand, 1, {1000, 1200}));
    EXPECT_EQ(page.FirstError().code, PageErrorCode::kRead);
    EXPECT_EQ(page.FirstError().Text(), "File read error.\r  " + shown);
    // The file written whole again in place: the columns are the file's,
    // not decoded from where the rows started in the zeros read at the cut.
    folder.Write("shown.pgb", file);
    page.ClearErrors();
    const BandView part = page.ViewBand(lastBand, 1, {1000, 1200});
    const BandView all = reference.ViewBand(lastBand, 1);
    ASSERT_TRUE(part && all) << (page.Errors().empty() ? "" : page.FirstError().Text());
    for (int64_t r = 0; r < all.bandRows; ++r)
      ASSERT_EQ(0, std::memcmp(part.At(r * part.bytesInLine + 1000 - part.firstByte),
                               all.At(r * all.bytesInLine + 1000), 200))
          << "row " << r;
  }
}

// Columns decoded from the zeros read past the end of a file cut short
// while it was read (zeros are valid code) fail the band and leave no rows'
// starts behind: once the file is whole again, the same columns are the
// file's, not decoded from where the zeros' rows began.
TEST(BandColumns, ColumnsDecodedFromTheZerosOfACutFileLeaveNoStartsBehind) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  std::string error;
  // Two channels of two bands of 16 rows, every row's code long enough
  // for the zeros to give each row's columns (no row repeats the one
  // before it); the last band lies in the file's last quarter.
  PgbLayout layout =
      TestLayout({.width = 40000, .height = 32, .bandHeight = 16, .style = 4, .channels = 2});
  std::mt19937 random(91u);
  for (PgbChannel& c : layout.channels)
    for (uint8_t& byte : c.raster) {
      const uint32_t k = random() % 16;
      byte = k < 8 ? 0 : k < 11 ? 0xFF : static_cast<uint8_t>(random());
    }
  const Bytes file = BuildPgbFile(layout, &error);
  ASSERT_TRUE(error.empty()) << error;
  const auto size = static_cast<int64_t>(file.size());
  const std::string shown = folder.Write("shown.pgb", file);
  const std::string copy = folder.Write("reference.pgb", file);
  CutWhileReading page;
  CRIPPageBuffer reference;
  ASSERT_TRUE(page.Open({.path = shown.c_str(), .showErrors = false}));
  ASSERT_TRUE(reference.Open({.path = copy.c_str(), .showErrors = false}));
  ASSERT_TRUE(page.IsBandCompressed(page.SlotOf(1, 1)));
  // The band's index and the starts of other columns, made from the file.
  ASSERT_TRUE(page.ViewBand(0, 0, {16, 48}));
  ASSERT_TRUE(page.ViewBand(1, 1, {0, 8}));
  page.cutPath = folder.Posix("shown.pgb");
  page.cutTo = size / 2;
  EXPECT_FALSE(page.ViewBand(1, 1, {16, 48}));
  EXPECT_EQ(page.cutTo, -1);
  ASSERT_FALSE(page.Errors().empty());
  EXPECT_EQ(page.FirstError().Text(),
            "File read error (the file was cut short while it was read).\r  " + shown);
  folder.Write("shown.pgb", file);
  page.ClearErrors();
  const BandView part = page.ViewBand(1, 1, {16, 48});
  const BandView all = reference.ViewBand(1, 1);
  ASSERT_TRUE(part && all) << (page.Errors().empty() ? "" : page.FirstError().Text());
  for (int64_t r = 0; r < all.bandRows; ++r)
    ASSERT_EQ(0, std::memcmp(part.At(r * part.bytesInLine + 16 - part.firstByte),
                             all.At(r * all.bytesInLine + 16), 32))
        << "row " << r;
}

}  // namespace

// No memory for a band's index: the band fails as a page error of memory,
// on the thread that asked, without an exception leaving the decoder.
TEST(BandColumns, NoMemoryForAnIndexFailsTheBandWithAMemoryError) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  std::string error;
  const std::string path = folder.Write(
      "k.pgb", BuildPgbFile(LayoutOf({"1-bit coded", 1, 1000, 32, 1, 1, false, true}), &error));
  ASSERT_TRUE(error.empty()) << error;
  CRIPPageBuffer page;
  ASSERT_TRUE(page.Open({.path = path.c_str()}));
  page.ClearErrors();
  platform::SetPhysicalMemorySource([] { return uint64_t{1}; });
  platform::SetAvailableMemorySource([] { return uint64_t{0}; });
  ResetMemoryBudget();
  bool viewed = true;
  EXPECT_NO_THROW(viewed = static_cast<bool>(page.ViewBand(0, 0, {8, 24})));
  platform::SetPhysicalMemorySource({});
  platform::SetAvailableMemorySource({});
  ResetMemoryBudget();
  EXPECT_FALSE(viewed);
  EXPECT_EQ(page.FirstError().code, PageErrorCode::kMemory);
  // With memory back the band is read.
  EXPECT_TRUE(page.ViewBand(0, 0, {8, 24}));
}
