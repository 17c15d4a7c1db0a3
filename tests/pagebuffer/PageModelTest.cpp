// The page model and the band cache, on an in-memory reader that counts its
// reads and decodes.
#include <algorithm>
#include <cstring>

#include "PgbTestSupport.h"
#include "foundation/Bitmap.h"
#include "foundation/Memory.h"
#include "platform/clock/Ticks.h"
#include "platform/memory/MemoryFigures.h"

namespace {

// A reader whose page is set up by the test. A coded band is stored as one
// byte that the "decoder" repeats over the whole band.
class CFakePageBuffer : public CPageBuffer {
 public:
  bool OpenFile(CConnection*, const char*) override { return true; }
  CPageBuffer* NewPageBuffer() override { return new CFakePageBuffer(); }
  int64_t GetBandSize(int32_t slot) override {
    return static_cast<int64_t>(stored.at(slot).size());
  }
  bool ReadBand(int32_t slot, void* destination, int64_t size) override {
    ++reads;
    std::memcpy(destination, stored.at(slot).data(), static_cast<size_t>(size));
    return true;
  }
  bool IsBandCompressed(int32_t slot) override { return coded.at(slot); }
  bool DecompressBand(uint8_t* destination, int64_t bitsPerLine, int64_t rows,
                      const uint8_t* source, int64_t, bool, int32_t) override {
    ++decodes;
    std::memset(destination, source[0], static_cast<size_t>(bitsPerLine / 8 * rows));
    return true;
  }
  bool ReadHeader() override { return true; }
  bool ParseHeader() override {
    imageWidth = width;
    imageHeight = height;
    bandHeight = rowsPerBand;
    rasterDepth = depth;
    packingUnit = unit;
    interleavingStyle = static_cast<InterleavingStyle>(style);
    channelCount = channels;
    colorantFamily = static_cast<ColorantFamily>(family);
    return CreateColorants();
  }
  bool ReadBandTable() override {
    const int64_t n = GetSlotCount();
    stored.resize(static_cast<size_t>(n));
    coded.resize(static_cast<size_t>(n), true);
    for (size_t s = 0; s < stored.size(); ++s) stored[s] = {static_cast<uint8_t>(s + 1), 0};
    return true;
  }

  int32_t width = 64, height = 1000, rowsPerBand = 64, depth = 8, unit = 4, style = 1, channels = 1,
          family = 2;
  std::vector<Bytes> stored;
  std::vector<bool> coded;
  int reads = 0;
  int decodes = 0;
};

// Opens the fake page; every band coded as the byte band + 1 unless the test
// changes it afterwards.
void OpenFake(CFakePageBuffer& page, int32_t flags = 19) {
  ASSERT_TRUE(page.Open(
      {.path = "Root:fake", .flags = static_cast<OpenFlags>(flags), .depth = OpenDepth::kParsed}));
  ASSERT_TRUE(page.ReadBandTable());
  page.opened = true;
}

TEST(PageModel, NewPageDefaults) {
  CFakePageBuffer page;
  EXPECT_EQ(page.GetWidth(false), 0);
  EXPECT_EQ(page.GetHeight(false), 0);
  EXPECT_EQ(page.jobNumber, -1);
  EXPECT_EQ(page.pageNumber, -1);
  EXPECT_EQ(page.separationCount, -1);
  EXPECT_EQ(page.colorantFamily, ColorantFamily::kUnknown);
  EXPECT_EQ(page.openFlags, 3);
  EXPECT_FALSE(page.opened);
  const uint8_t expected[8] = {0xFF, 0, 0xFF, 0, 0, 0xFF, 0, 0xFF};
  EXPECT_EQ(0, std::memcmp(page.bitExpansion[0xA5], expected, 8));
  page.BuildBitExpansionTable(7);
  EXPECT_EQ(page.bitExpansion[0][3], 7);
}

TEST(PageModel, OpenStagesAndFormatChecks) {
  CScriptedMessageBoxes boxes;
  {
    CFakePageBuffer page;
    EXPECT_TRUE(page.Open(
        {.path = "Root:fake", .flags = OpenFlags::kHeaderScan, .depth = OpenDepth::kHeader}));
    EXPECT_FALSE(page.opened);
    EXPECT_EQ(page.packingUnit, 0);  // not parsed
  }
  for (const auto& [depth, unit, expected] :
       {std::tuple{1, 0, 32}, {8, 0, 4}, {1, 16, -1}, {4, 4, -1}}) {
    CFakePageBuffer page;
    page.depth = depth;
    page.unit = unit;
    boxes.warnings.clear();
    const bool ok = page.Open({.path = "Root:fake", .depth = OpenDepth::kParsed});
    EXPECT_EQ(ok, expected > 0);
    if (ok) {
      EXPECT_EQ(page.packingUnit, expected);
    } else {
      EXPECT_EQ(boxes.warnings, std::vector<std::string>{"Unsupported Image format."});
    }
  }
  CFakePageBuffer page;
  page.channels = 0;
  boxes.warnings.clear();
  EXPECT_FALSE(page.Open({.path = "Root:fake", .depth = OpenDepth::kParsed}));
  EXPECT_EQ(boxes.warnings,
            std::vector<std::string>{"Corrupt Image (ChannelCount error).\r  Root:fake"});
}

TEST(PageModel, GeometryStretchAndReduction) {
  CFakePageBuffer page;
  page.imageWidth = 1001;
  page.imageHeight = 10;
  page.downSampleFactor = 4;
  EXPECT_EQ(page.GetWidth(true), 251);
  EXPECT_EQ(page.GetWidth(false), 1001);
  EXPECT_EQ(page.GetHeight(true), 3);
  const struct {
    int x, y, xFactor, yFactor;
  } cases[] = {{1200, 2400, 1, 2},
               {2400, 1200, 2, 1},
               {1200, 1800, 1, 1},
               {1200, 1200, 1, 1},
               {600, 2400, 1, 4}};
  for (const auto& c : cases) {
    page.xResolution = c.x;
    page.yResolution = c.y;
    page.ComputeStretch(true);
    EXPECT_EQ(page.xAspectFactor, c.xFactor) << c.x << " x " << c.y;
    EXPECT_EQ(page.yAspectFactor, c.yFactor) << c.x << " x " << c.y;
    EXPECT_EQ(page.HasStretch(), c.xFactor != 1 || c.yFactor != 1);
  }
  page.ComputeStretch(false);
  EXPECT_FALSE(page.HasStretch());
  EXPECT_DOUBLE_EQ(page.GetXResolution(true), 600.0 / 4);

  // Bytes in line: pixel-interleaved rows hold every channel's samples.
  page.interleavingStyle = InterleavingStyle::kPixel;
  page.channelCount = 4;
  page.imageWidth = 5;
  page.rasterDepth = 8;
  page.packingUnit = 8;
  EXPECT_EQ(page.ComputeBytesInLine(), 24);
  page.interleavingStyle = InterleavingStyle::kSingle;
  page.rasterDepth = 1;
  page.packingUnit = 4;
  page.imageWidth = 21;  // 24 bits, three whole bytes
  EXPECT_EQ(page.ComputeBytesInLine(), 3);
}

TEST(PageModel, DisplayAndChannelSettings) {
  CFakePageBuffer page;
  page.channels = 2;
  page.style = 3;
  OpenFake(page);
  page.SetDisplayNegative(true);
  page.SetImageNegate(true);
  EXPECT_TRUE(page.GetDisplayNegative());
  page.SetImageNegate(false);
  EXPECT_TRUE(page.GetDisplayNegative());
  EXPECT_TRUE(page.displayInversion);

  // A new colour shows in the next render; the spare byte is not a colour.
  page.coded[0] = false;
  page.stored[0].assign(2 * 64 * 64, 0x80);
  page.ShowSeparation(1);
  auto drawn = [&page] {
    CBitmap preview;
    SCompositeState state;
    if (!page.Render({.x0 = 0, .y0 = 0, .x1 = 0, .y1 = 0, .preview = &preview, .state = &state}))
      return ~0u;
    page.ResolvePreview(&preview, state);
    return preview.Pixels()[0];
  };
  SSeparationColor c{10, 20, 30, 40};
  page.SetSeparationColor(1, c, false);
  const uint32_t first = drawn();
  page.SetSeparationColor(1, SSeparationColor{200, 20, 30, 40}, false);
  const uint32_t second = drawn();
  EXPECT_NE(second, first);
  SSeparationColor same{200, 20, 30, 99};
  page.SetSeparationColor(1, same, false);
  EXPECT_EQ(drawn(), second);
  EXPECT_EQ(page.colorants[1].displayColor.spare, 40);
  EXPECT_EQ(page.GetSeparationColor(1, false)[2], 30);
  page.SetSeparationColor(1, same, true);
  EXPECT_EQ(page.GetSeparationColor(1, true)[3], 99);

  EXPECT_TRUE(page.SetColorantName(0, "Spot"));
  EXPECT_STREQ(page.GetColorantName(0), "Spot");
  EXPECT_STREQ(page.GetColorantName(1), "(missing colorant)");
  EXPECT_STREQ(page.GetColorantName(7), "(missing colorant)");
  EXPECT_EQ(page.GetBlankValue(), 0);
  page.colorantFamily = ColorantFamily::kRGB;
  EXPECT_EQ(page.GetBlankValue(), -1);
  page.interleavingStyle = InterleavingStyle::kChannel;
  EXPECT_EQ(page.GetBlankValue(), 0);
}

// Tone tables follow the curve of each channel's colorant on 8-bit pages, and
// are rebuilt when the set, the switch or a name changes.
TEST(PageModel, ToneTablesFollowTheColorantCurves) {
  ToneCurveSet set;
  ToneCurve half;
  half.SetName("Cyan");
  half.SetEnabled(true);
  half.InsertPoint(0, 0, 0);
  half.InsertPoint(1, 100, 50);
  ASSERT_TRUE(set.InsertCurve(1, half));

  CFakePageBuffer page;
  page.channels = 2;
  page.style = 4;
  OpenFake(page);
  ASSERT_TRUE(page.SetColorantName(0, "Cyan"));
  ASSERT_TRUE(page.SetColorantName(1, "Black"));
  page.SetToneCurveSet(true, set);
  const int cyan = half.Evaluate(255);
  EXPECT_LT(cyan, 200);
  EXPECT_EQ(page.colorants[0].toneTable[255], cyan);
  EXPECT_EQ(page.colorants[1].toneTable[255], 255);  // "Default" is not enabled
  ASSERT_TRUE(page.SetColorantName(1, "cyan"));
  EXPECT_EQ(page.colorants[1].toneTable[255], cyan);
  // The same curve for another ink is another set to draw with, though the
  // sets compare equal: the tables follow the ink.
  ToneCurveSet black = set;
  black.GetCurve(1).SetName("Black");
  ASSERT_TRUE(black.Equals(set));
  ASSERT_TRUE(page.SetColorantName(1, "Black"));
  page.SetToneCurveSet(true, black);
  EXPECT_EQ(page.colorants[0].toneTable[255], 255);
  EXPECT_EQ(page.colorants[1].toneTable[255], cyan);

  // A page opened with tone curves on gets its tables at open.
  CFakePageBuffer later;
  later.channels = 1;
  later.SetToneCurveSet(true, set);
  ASSERT_TRUE(later.Open({.path = "Root:fake", .depth = OpenDepth::kParsed}));
  EXPECT_EQ(later.colorants[0].toneTable[255], 255);
  ASSERT_TRUE(later.SetColorantName(0, "Cyan"));
  EXPECT_EQ(later.colorants[0].toneTable[255], cyan);
  later.SetToneCurveSet(false, set);
  EXPECT_FALSE(later.toneCurvesOn);

  // The last-built dot-gain set differs from every real set at first.
  DotGainSet real;
  EXPECT_TRUE(later.lastBuiltDotGainSet.EntriesDiffer(real));
  later.SetDotGainSet(true, real);
  EXPECT_TRUE(later.dotGainOn);
  EXPECT_FALSE(later.requestedDotGainSet.EntriesDiffer(real));
}

TEST(PageModel, AbbreviatedColorantSuffixes) {
  const struct {
    const char* name;
    const char* colorant;
    bool result;
    const char* out;  // null: untouched
  } cases[] = {
      {"Job 12 p1 (Cyan)", "Cyan", true, "Job 12 p1 (C)"},
      {"Job 12 p1 (Spot 1)", "Spot 1", false, "Job 12 p1 (Spot 1)"},
      {"Page (Magenta)", "Magenta", true, "Page (M)"},
      {"Page (Black)", "Black", true, "Page (K)"},
      {"Page (x)", "yellow", true, "Page (yellow)"},
      {"Page(Cyan)", "Cyan", false, nullptr},
      {"(Cyan)", "Cyan", false, nullptr},
      {"Page Cyan)", "Cyan", false, nullptr},
      {"Page (Cyan", "Cyan", false, nullptr},
      {"", "Cyan", false, nullptr},
  };
  for (const auto& c : cases) {
    char out[256] = "untouched";
    EXPECT_EQ(AbbreviateColorantSuffix(c.name, c.colorant, out), c.result) << c.name;
    EXPECT_STREQ(out, c.out ? c.out : "untouched") << c.name;
  }
}

// ---- The band cache ----

TEST(BandCache, FetchingTheCurrentBandAgainNeitherReadsNorDecodes) {
  platform::ManualTicks ticks;
  CFakePageBuffer page;
  OpenFake(page);
  page.stored[2].clear();  // an empty band
  page.coded[2] = false;
  ASSERT_TRUE(page.FetchBand(0, 0));
  EXPECT_EQ(page.reads, 1);
  EXPECT_EQ(page.decodes, 1);
  EXPECT_EQ(page.GetBandPointer(0)[63], 1);
  EXPECT_TRUE(page.IsCacheRegistered());
  ticks.Advance(10);
  ASSERT_TRUE(page.FetchBand(0, 0));
  EXPECT_EQ(page.reads, 1);
  EXPECT_EQ(page.decodes, 1);
  EXPECT_EQ(page.GetSlotState(0)->lastUse, ticks.Now());
  ASSERT_TRUE(page.FetchBand(2, 0));
  EXPECT_EQ(page.GetSlotState(2)->decodedSize, 0);  // an empty band takes no block
  ASSERT_TRUE(page.FetchBand(2, 0));
  EXPECT_EQ(page.reads, 1);
  // Every fetched band stays cached, coded bands with their stored bytes.
  ASSERT_TRUE(page.FetchBand(1, 0));
  EXPECT_EQ(page.GetSlotState(0)->decodedSize, 64 * 64);
  EXPECT_EQ(page.GetSlotState(0)->storedSize, 2);
  // Each block counts with what it costs beyond its bytes.
  EXPECT_EQ(page.GetDecodedBandBytes(), 2 * (64 * 64 + CPageBuffer::kBandBlockCost));
  EXPECT_EQ(page.GetCachedBandBytes(), 2 * (64 * 64 + 2 + 2 * CPageBuffer::kBandBlockCost));
}

TEST(BandCache, EmptyBandsReadAsZerosOrAsPaper) {
  CFakePageBuffer page;
  OpenFake(page);
  page.stored[0].clear();
  page.stored[1].clear();
  page.coded[1] = false;
  page.SetDisplayNegative(true);
  ASSERT_TRUE(page.FetchBand(0, 0));  // empty and flagged coded: paper
  EXPECT_EQ(page.GetBandPointer(0)[100], 0xFF);
  ASSERT_TRUE(page.FetchBand(1, 0));
  EXPECT_EQ(page.GetBandPointer(0)[100], 0);
  page.SetDisplayNegative(false);
  ASSERT_TRUE(page.FetchBand(0, 0));
  EXPECT_EQ(page.GetBandPointer(0)[100], 0);
  EXPECT_EQ(page.reads, 0);
  EXPECT_EQ(page.GetCachedBandBytes(), 0);

  // Views of empty bands give the same fills, whole bands and their slack,
  // from one block per fill (no copy per view), and keep their fill while
  // the display changes.
  page.SetDisplayNegative(true);
  const BandView paper = page.ViewBand(0, 0), zeros = page.ViewBand(1, 0);
  const BandView paperAgain = page.ViewBand(0, 0);
  ASSERT_TRUE(paper && zeros && paperAgain);
  EXPECT_EQ(paper.At(0), paperAgain.At(0));
  const int64_t bytes = paper.decodedSize + CPageBuffer::kBandSlack;
  EXPECT_EQ(paper.decodedSize, 64 * 64);
  EXPECT_EQ(std::count(paper.At(0), paper.At(bytes), 0xFF), bytes);
  EXPECT_EQ(std::count(zeros.At(0), zeros.At(bytes), 0), bytes);
  page.SetDisplayNegative(false);
  const BandView zerosNow = page.ViewBand(0, 0);
  ASSERT_TRUE(zerosNow);
  EXPECT_EQ(zerosNow.At(100)[0], 0);
  EXPECT_EQ(paper.At(100)[0], 0xFF);
  EXPECT_EQ(page.reads, 0);
  EXPECT_EQ(page.GetCachedBandBytes(), 0);
}

TEST(BandCache, TheLastBandIsShorterAndGeometryFollowsTheFetchedBand) {
  CFakePageBuffer page;
  OpenFake(page);
  ASSERT_TRUE(page.FetchBand(15, 0));
  EXPECT_EQ(page.BandGeometry(15).bandRows, 40);
  EXPECT_EQ(page.BandGeometry(15).bytesInBand, 40 * 64);
  EXPECT_EQ(page.GetSlotState(15)->decodedSize, 40 * 64);
  // The decoder was asked for the short band's rows only.
  EXPECT_EQ(page.GetDecodedBandBytes(), 40 * 64 + CPageBuffer::kBandBlockCost);
  ASSERT_TRUE(page.FetchBand(0, 0));
  EXPECT_EQ(page.BandGeometry(0).bandRows, 64);
  EXPECT_EQ(page.BandGeometry(0).bytesInBand, 64 * 64);
  EXPECT_EQ(page.GetSlotState(0)->decodedSize, 64 * 64);
  EXPECT_FALSE(page.FetchBand(16, 0));
  EXPECT_FALSE(page.FetchBand(-1, 0));
}

TEST(BandCache, StreamingModeKeepsNothingInSlots) {
  CFakePageBuffer page;
  OpenFake(page, 23);
  page.coded[1] = false;
  page.stored[1].assign(64 * 64, 9);
  for (int b = 0; b < 3; ++b) {
    ASSERT_TRUE(page.FetchBand(b, 0));
    EXPECT_EQ(page.GetBandPointer(0)[5], b == 1 ? 9 : b + 1);
  }
  EXPECT_FALSE(page.GetSlotState(0));
  EXPECT_FALSE(page.IsCacheRegistered());
  EXPECT_EQ(page.reads, 3);
}

TEST(BandCache, RawBandsAreUsedInPlaceAndHidingReleasesStamps) {
  CFakePageBuffer page;
  OpenFake(page);
  page.coded[0] = false;
  page.stored[0].assign(64 * 64, 3);
  ASSERT_TRUE(page.FetchBand(0, 0));
  EXPECT_EQ(page.decodes, 0);
  EXPECT_EQ(page.GetSlotState(0)->storedSize, 0);
  EXPECT_EQ(page.GetSlotState(0)->decodedSize, 64 * 64);
  // One block, charged once.
  EXPECT_EQ(page.GetCachedBandBytes(), 64 * 64 + CPageBuffer::kBandBlockCost);
  // Single channel without swapping: the cached bytes themselves.
  ASSERT_TRUE(page.LoadBand(0, false, false));
  EXPECT_EQ(page.GetBandData(0, false, false), page.GetBandPointer(0));
  ASSERT_TRUE(page.LoadBand(0, false, true));
  // A forced copy: a plane of its own with the band's bytes.
  const uint8_t* copy = page.GetBandData(0, false, true);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, page.GetBandPointer(0));
  EXPECT_EQ(copy[4095], 3);

  page.HideSeparation(0);
  EXPECT_FALSE(page.IsSeparationShown(0));
  for (int32_t s = 0; s < 16; ++s) EXPECT_EQ(page.GetSlotState(s)->lastUse, 0u);
}

TEST(BandCache, PurgedBandsAreDecodedAgainFromMemory) {
  platform::ManualTicks ticks;
  CFakePageBuffer page;
  OpenFake(page);
  ASSERT_TRUE(page.FetchBand(0, 0));
  ticks.Advance(5000);
  ASSERT_TRUE(page.FetchBand(1, 0));
  PurgeCaches(0);
  // Band 0 lost its decoded block; band 1 is protected.
  EXPECT_EQ(page.GetSlotState(0)->decodedSize, 0);
  EXPECT_NE(page.GetSlotState(1)->decodedSize, 0);
  const int readsBefore = page.reads;
  const bool storedKept = page.GetSlotState(0)->storedSize > 0;
  ASSERT_TRUE(page.FetchBand(0, 0));
  EXPECT_EQ(page.GetBandPointer(0)[10], 1);
  if (storedKept) {
    EXPECT_EQ(page.reads, readsBefore);
  }
}

TEST(BandCache, UnderLowMemoryTheOldestBandOfTheSameSizeGivesItsBlock) {
  platform::ManualTicks ticks;
  CFakePageBuffer page;
  OpenFake(page);
  ASSERT_TRUE(page.FetchBand(0, 0));
  const uint8_t* block = page.GetBandPointer(0);
  ticks.Advance(100);
  // Free memory of 10 MiB.
  const uint64_t physical = (static_cast<uint64_t>(GetAllocatedTotal()) + (10u << 20)) * 4 / 3 + 4;
  platform::SetPhysicalMemorySource([physical] { return physical; });
  ResetMemoryBudget();
  ASSERT_LT(GetFreeMemory(), 16 << 20);
  const bool ok = page.FetchBand(1, 0);
  platform::SetPhysicalMemorySource({});
  ResetMemoryBudget();
  ASSERT_TRUE(ok);
  EXPECT_EQ(page.GetBandPointer(0), block);
  EXPECT_EQ(page.GetSlotState(0)->decodedSize, 0);
  EXPECT_EQ(page.GetBandPointer(0)[0], 2);
  EXPECT_EQ(page.GetDecodedBandBytes(), 64 * 64 + CPageBuffer::kBandBlockCost);
}

// A page of many bands of one short row: every block costs the cache far
// more than its few bytes, and the budget holds what the blocks really take.
// Counted by their bytes alone, the 4 + 2 bytes of each band kept all
// 100,000 bands within a budget of 1 MiB while they took about 60 MB.
TEST(BandCache, TinyBandsAreHeldToTheBudgetWithWhatTheirBlocksCost) {
  CFakePageBuffer page;
  page.width = 4;
  page.height = 100000;
  page.rowsPerBand = 1;
  OpenFake(page);
  constexpr int64_t kBudget = 1 << 20;
  page.SetBandBudget(kBudget);
  const int64_t before = GetAllocatedTotal();
  int64_t most = 0;
  for (int32_t b = 0; b < page.height; ++b) {
    if (b % 2 == 0) {
      ASSERT_TRUE(page.FetchBand(b, 0)) << b;
    } else {
      ASSERT_TRUE(page.ViewBand(b, 0)) << b;
    }
    most = std::max(most, GetAllocatedTotal() - before);
  }
  EXPECT_EQ(page.decodes, page.height);
  const int64_t oneBand = 2 * (4 + CPageBuffer::kBandBlockCost);
  EXPECT_LE(page.GetCachedBandBytes(), kBudget + oneBand);
  EXPECT_GT(page.GetCachedBandBytes(), kBudget - 2 * oneBand);
  // The blocks' accounted sizes (without malloc's own header) and the
  // shared buffers of a band.
  EXPECT_LE(most, kBudget + (64 << 10));
}

TEST(BandCache, PreparedPagesHaveEveryBufferAndNoRegisteredCache) {
  CFakePageBuffer page;
  page.channels = 3;
  page.style = 4;
  ASSERT_TRUE(page.Open({.path = "Root:fake", .flags = OpenFlags::kThumbnail}));
  EXPECT_TRUE(page.GetSlotState(47));
  EXPECT_FALSE(page.GetSlotState(48));
  EXPECT_FALSE(page.IsCacheRegistered());
  const std::unique_ptr<SRenderScratch> scratch = page.TakeRenderScratch();
  ASSERT_EQ(scratch->channels.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Channel planes are there before any band was loaded.
    EXPECT_NE(page.GetBandData(i, false, true), nullptr);
    EXPECT_EQ(scratch->channels[i].edgeRowStride, 2);
  }
  // The prepared buffers serve a coded band and an empty one: nothing more
  // is allocated.
  page.stored[1].clear();
  const int64_t allocated = GetAllocatedTotal();
  ASSERT_TRUE(page.FetchBand(0, 0));
  ASSERT_TRUE(page.FetchBand(1, 0));
  EXPECT_EQ(GetAllocatedTotal(), allocated);
}

TEST(BandCache, PlanesOfEveryInterleavingStyle) {
  // Band-interleaved: each channel's rows one after another in one band.
  CFakePageBuffer page;
  page.channels = 3;
  page.style = 3;
  OpenFake(page);
  page.coded[0] = false;
  page.stored[0].clear();
  for (uint8_t c = 0; c < 3; ++c)
    page.stored[0].insert(page.stored[0].end(), 64 * 64, static_cast<uint8_t>(c + 10));
  ASSERT_TRUE(page.LoadBand(0, false, false));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(page.GetBandData(c, false, false)[64 * 64 - 1], c + 10);
  ASSERT_TRUE(page.LoadBand(0, false, true));
  for (int c = 0; c < 3; ++c) {
    const uint8_t* copy = page.GetBandData(c, false, true);
    EXPECT_NE(copy, page.GetBandData(c, false, false));
    EXPECT_EQ(copy[0], c + 10);
    EXPECT_EQ(copy[64 * 64 - 1], c + 10);
  }

  // 1-bit DeviceRGB single channel: planes are inverted; big-endian swapping
  // reverses each word.
  CFakePageBuffer rgb;
  rgb.depth = 1;
  rgb.unit = 32;
  rgb.family = 1;
  rgb.width = 64;
  OpenFake(rgb);
  rgb.highByteFirst = true;
  rgb.coded[0] = false;
  rgb.stored[0].assign(8 * 64, 0);
  rgb.stored[0][0] = 0x0F;
  ASSERT_TRUE(rgb.LoadBand(0, true, false));
  const uint8_t* plane = rgb.GetBandData(0, true, false);
  EXPECT_NE(plane, rgb.GetBandPointer(0));
  EXPECT_EQ(plane[3], 0xF0);
  EXPECT_EQ(plane[0], 0xFF);
}

}  // namespace
