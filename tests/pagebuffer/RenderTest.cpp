// Rendering page buffers into previews: the compositor's arithmetic, bit
// expansion at every word alignment, reductions, dot gain across band
// edges, overlays and the checks on what a page declares.
#include <bit>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <tuple>
#include <vector>

#include "RenderSupport.h"
#include "foundation/Memory.h"
#include "pagebuffer/render/BitReduction.h"
#include "pagebuffer/render/PageRenderer.h"
#include "platform/memory/MemoryFigures.h"

using namespace rendertest;

namespace {

// The resolved colour of inks on white paper by the compositor's
// arithmetic: per field the sum of (255 - colour) x sample / 255, clamped.
uint32_t Expected(std::initializer_list<std::pair<Ink, int>> inks) {
  int r = 0, g = 0, b = 0;
  for (const auto& [ink, s] : inks) {
    r += (255 - static_cast<int>(ink.r * 255 + 0.5)) * s / 255;
    g += (255 - static_cast<int>(ink.g * 255 + 0.5)) * s / 255;
    b += (255 - static_cast<int>(ink.b * 255 + 0.5)) * s / 255;
  }
  auto out = [](int v) { return static_cast<uint32_t>(255 - std::min(v, 255)); };
  return out(r) << 16 | out(g) << 8 | out(b);
}

Bytes Flat(int32_t width, int32_t height, uint8_t v) {
  return Bytes(static_cast<size_t>(width) * height, v);
}

// Four quadrants of one 8-bit channel.
Bytes Quadrants(int32_t w, int32_t h, uint8_t q0, uint8_t q1, uint8_t q2, uint8_t q3) {
  Bytes r(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      r[y * w + x] = y < h / 2 ? (x < w / 2 ? q0 : q1) : (x < w / 2 ? q2 : q3);
  return r;
}

uint32_t RawPixel(CBitmap& b, int32_t x, int32_t y) {
  return b.Pixels()[int64_t{y} * b.Width() + x];
}
uint32_t Fields(uint32_t r, uint32_t g, uint32_t b) {
  return r << 20 | g << 10 | b;
}

// A 1-bit raster of rows of ceil(width / 8) bytes, about `percent` set.
Bytes Halftone(int32_t w, int32_t h, int percent, uint32_t seed) {
  std::mt19937 random(seed);
  const int32_t rowBytes = (w + 7) / 8;
  Bytes r(static_cast<size_t>(rowBytes) * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (static_cast<int>(random() % 100) < percent)
        r[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return r;
}

// A 1-bit CMYK page in bands of 8 rows, band-interleaved, its channels
// alternately sparse (4 %) and dense (50 %) halftones seeded from `seed`.
PgbLayout HalftoneCmyk(int32_t w, int32_t h, uint32_t seed) {
  PgbLayout l = Layout(w, h, 1, 8);
  l.style = 4;
  const Ink inks[] = {kCyan, kMagenta, kYellow, kBlack};
  for (uint32_t i = 0; i < 4; ++i)
    l.channels.push_back(Channel(inks[i], Halftone(w, h, i % 2 ? 50 : 4, seed + i)));
  return l;
}

bool BitAt(const Bytes& r, int32_t w, int32_t h, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= w || y >= h) return false;
  return (r[static_cast<size_t>(y) * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
}

// The grey the pattern table gives pixel (x, y) of the raster: its 3x3 or
// 5x5 neighbourhood looked up directly (bit 3y + x, or the packed 5x5 index).
uint8_t TableGrey(const CBitPatternTable& t, const Bytes& r, int32_t w, int32_t h, int32_t x,
                  int32_t y) {
  if (t.radius == 1) {
    uint32_t index = 0;
    for (int dy = 0; dy < 3; ++dy)
      for (int dx = 0; dx < 3; ++dx)
        if (BitAt(r, w, h, x + dx - 1, y + dy - 1)) index |= 1u << (3 * dy + dx);
    return t.grey3x3[index];
  }
  uint32_t full = 0;
  for (int dy = 0; dy < 5; ++dy)
    for (int dx = 0; dx < 5; ++dx)
      if (BitAt(r, w, h, x + dx - 2, y + dy - 2)) full |= 1u << (5 * dy + dx);
  return t.grey5x5[bitpattern::Pack5x5(full)];
}

// Draws the region of a one-channel black 1-bit page with dot gain and
// compares every pixel with the table's grey of its neighbourhood.
void ExpectDotGain(CPageBuffer& page, const Bytes& raster, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1, const char* label) {
  CBitmap preview;
  ASSERT_TRUE(Draw(page, preview, x0, y0, x1, y1)) << label;
  const CBitPatternTable* table = page.ChannelPatternTable(0);
  ASSERT_NE(table, nullptr);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      const uint32_t g = TableGrey(*table, raster, page.imageWidth, page.imageHeight, x, y);
      ASSERT_EQ(RawPixel(preview, x - x0, y - y0), Grey(255 - g))
          << label << " at " << x << "," << y;
    }
}

DotGainSet DefaultDotGain(float laserDot, float exposure) {
  DotGainSet set;
  set.GetEntry(0).SetEnabled(true);
  set.GetEntry(0).laserDot = laserDot;
  set.GetEntry(0).exposure = exposure;
  return set;
}

}  // namespace

TEST(RenderRows, PixelOperationsOnPackedFields) {
  uint32_t table[256];
  for (uint32_t v = 0; v < 256; ++v) table[v] = Fields(v, 255 - v, v / 2);
  // Nine pixels: the unrolled steps and the remainder loop.
  uint32_t p[9];
  uint8_t s[9] = {0, 128, 255, 0, 128, 255, 0, 128, 255};
  struct Case {
    const char* name;
    void (*op)(uint32_t*, const uint8_t*, int64_t, const uint32_t*);
    uint32_t before, after[3];  // for samples 0, 128, 255
  } cases[] = {
      {"blend",
       CPageBuffer::BlendContribution,
       Fields(200, 0, 100),
       {Fields(200, 0, 100),
        Fields((128 * 128 + 127 * 200) / 255, (128 * 127) / 255, (128 * 64 + 127 * 100) / 255),
        table[255]}},
      {"blend negated",
       CPageBuffer::BlendNegated,
       Fields(200, 0, 100),
       {table[0],
        Fields((127 * 128 + 128 * 200) / 255, (127 * 127) / 255, (127 * 64 + 128 * 100) / 255),
        Fields(200, 0, 100)}},
      {"min",
       CPageBuffer::MinContribution,
       Fields(100, 100, 100),
       {Fields(0, 100, 0), Fields(100, 100, 64), Fields(100, 0, 100)}},
      {"max",
       CPageBuffer::MaxContribution,
       Fields(100, 100, 100),
       {Fields(100, 255, 100), Fields(128, 127, 100), Fields(255, 100, 127)}},
  };
  for (const Case& c : cases) {
    CPageBuffer::FillPixels(p, 9, c.before);
    c.op(p, s, 9, table);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p[i], c.after[i % 3]) << c.name << " pixel " << i;
  }
  // Clamping touches only the fields of 256 or more.
  uint32_t q[9];
  CPageBuffer::FillPixels(q, 9, Fields(300, 100, 1023));
  CPageBuffer::ClampChannels(q, 9);
  EXPECT_EQ(q[8], Fields(255, 100, 255));
  CPageBuffer::ResolveSubtractive(q, 9);
  EXPECT_EQ(q[0], 0x00009B00u);
  CPageBuffer::FillPixels(q, 9, Fields(512, 10, 20));
  CPageBuffer::ResolveAdditive(q, 9);
  EXPECT_EQ(q[4], 0x00FF0A14u);
}

// Rows long enough for the vector look-up (blocks of 64 and a rest) give
// every pixel its own sample's entry, each byte of it in place.
TEST(RenderRows, LongRowsTakeEachSamplesEntry) {
  std::mt19937 random(7);
  uint32_t table[256];
  for (uint32_t& e : table) e = random();
  for (const int64_t n : {int64_t{64}, int64_t{589}, int64_t{1024}}) {
    std::vector<uint8_t> s(static_cast<size_t>(n));
    std::vector<uint32_t> before(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) s[i] = static_cast<uint8_t>(random()), before[i] = random();
    std::vector<uint32_t> assigned = before, added = before;
    CPageBuffer::AssignContribution(assigned.data(), s.data(), n, table);
    CPageBuffer::AddContribution(added.data(), s.data(), n, table);
    for (int64_t i = 0; i < n; ++i) {
      ASSERT_EQ(assigned[i], table[s[i]]) << n << " pixel " << i;
      ASSERT_EQ(added[i], before[i] + table[s[i]]) << n << " pixel " << i;
    }
  }
}

TEST(Render, FlatCmykPatchesAtFullSizeAndReduced) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 64, h = 48;
  PgbLayout l = Layout(w, h, 8, 16);
  l.channels.push_back(Channel(kCyan, Quadrants(w, h, 51, 0, 0, 128)));
  l.channels.push_back(Channel(kMagenta, Quadrants(w, h, 0, 128, 0, 128)));
  l.channels.push_back(Channel(kYellow, Quadrants(w, h, 0, 128, 0, 128)));
  l.channels.push_back(Channel(kBlack, Quadrants(w, h, 0, 0, 255, 64)));
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  const uint32_t quadrant[4] = {
      Expected({{kCyan, 51}}), Expected({{kMagenta, 128}, {kYellow, 128}}),
      Expected({{kBlack, 255}}),
      Expected({{kCyan, 128}, {kMagenta, 128}, {kYellow, 128}, {kBlack, 64}})};
  EXPECT_EQ(quadrant[0], 0x00CCFFFFu);
  EXPECT_EQ(quadrant[1], 0x00FF7F7Fu);
  struct Case {
    int32_t factor, mode;
  } cases[] = {{1, 0}, {4, 0}, {4, 1}, {2, 1}};
  for (const Case& c : cases) {
    page->downSampleFactor = c.factor;
    page->SetColorMode(c.mode);
    const int32_t dw = w / c.factor, dh = h / c.factor;
    CBitmap preview;
    ASSERT_TRUE(Draw(*page, preview, 0, 0, dw - 1, dh - 1)) << c.factor;
    ASSERT_EQ(preview.Width(), dw);
    ASSERT_EQ(preview.Height(), dh);
    for (int32_t y = 0; y < dh; ++y)
      for (int32_t x = 0; x < dw; ++x) {
        const int q = (y < dh / 2 ? 0 : 2) + (x < dw / 2 ? 0 : 1);
        ASSERT_EQ(RawPixel(preview, x, y), quadrant[q])
            << "factor " << c.factor << " mode " << c.mode << " at " << x << "," << y;
      }
  }
}

TEST(Render, AccumulatorsClampOnlyWhenTheBoundSaysSo) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  PgbLayout l = Layout(8, 4, 8, 4);
  for (const char* name : {"K1", "K2", "K3", "K4", "K5"})
    l.channels.push_back(Channel({name, 0, 0, 0}, Flat(8, 4, 255)));
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  page->HideSeparation(4);
  CBitmap preview;
  SCompositeState state;
  auto render = [&] {
    return page->Render({.x0 = 0, .y0 = 0, .x1 = 7, .y1 = 3, .preview = &preview, .state = &state});
  };
  ASSERT_TRUE(render());
  EXPECT_EQ(RawPixel(preview, 3, 2), Fields(1020, 1020, 1020));  // four full inks, no clamp
  EXPECT_EQ(state.red, 1020);
  page->ShowSeparation(4);
  ASSERT_TRUE(render());
  EXPECT_EQ(RawPixel(preview, 3, 2), Fields(510, 510, 510));  // clamped to 255, then added
  page->ResolvePreview(&preview, state);
  EXPECT_EQ(RawPixel(preview, 0, 0), 0u);

  // A tinted paper starts every pixel at its absorption; grey display
  // takes the darkest of its components.
  page->HideSeparation(0), page->HideSeparation(1), page->HideSeparation(2),
      page->HideSeparation(3), page->HideSeparation(4);
  ASSERT_TRUE(page->Render({.x0 = 0,
                            .y0 = 0,
                            .x1 = 7,
                            .y1 = 3,
                            .preview = &preview,
                            .state = &state,
                            .paper = Paper(1, 0.8f, 0.6f)}));
  page->ResolvePreview(&preview, state);
  EXPECT_EQ(RawPixel(preview, 5, 1), 0x00FFCC99u);
  page->SetGreyDisplay(true);
  ASSERT_TRUE(page->Render({.x0 = 0,
                            .y0 = 0,
                            .x1 = 7,
                            .y1 = 3,
                            .preview = &preview,
                            .state = &state,
                            .paper = Paper(1, 0.8f, 0.6f)}));
  page->ResolvePreview(&preview, state);
  EXPECT_EQ(RawPixel(preview, 5, 1), 0x00999999u);
}

TEST(Render, DisplayOptionsGroupsAndComponentFamilies) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  PgbLayout l = Layout(8, 4, 8, 4);
  l.channels.push_back(Channel(kCyan, Flat(8, 4, 100)));
  l.channels.push_back(Channel(kBlack, Quadrants(8, 4, 255, 128, 255, 128)));
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  CBitmap preview;

  // Half black and half strength: a full "Black" contributes 255 / 2 / 2.
  page->HideSeparation(0);
  page->SetHalfBlack(true);
  page->SetHalfStrength(true);
  SCompositeState state;
  ASSERT_TRUE(
      page->Render({.x0 = 0, .y0 = 0, .x1 = 7, .y1 = 3, .preview = &preview, .state = &state}));
  EXPECT_EQ(RawPixel(preview, 0, 0), Fields(63, 63, 63));
  page->SetHalfBlack(false);
  page->SetHalfStrength(false);

  // Grey display: the darker of two overlapping inks, not their sum.
  page->ShowSeparation(0);
  page->SetGreyDisplay(true);
  ASSERT_TRUE(Draw(*page, preview, 0, 0, 7, 3));
  EXPECT_EQ(RawPixel(preview, 0, 0), Grey(0));
  EXPECT_EQ(RawPixel(preview, 7, 0), Grey(255 - 128));
  page->SetGreyDisplay(false);

  // A marked channel drawn alone in its group covers what lies beneath it:
  // fully at 255, about half and half at 128.
  page->SetSeparationGroup(1, 1);
  page->SetSeparationMark(1, true);
  page->SetSeparationColor(0, {0, 255, 255, 0}, false);
  ASSERT_TRUE(page->Render(
      {.x0 = 0, .y0 = 0, .x1 = 7, .y1 = 3, .preview = &preview, .state = &state, .groupKey = 0}));
  ASSERT_TRUE(page->Render({.x0 = 0,
                            .y0 = 0,
                            .x1 = 7,
                            .y1 = 3,
                            .preview = &preview,
                            .state = &state,
                            .first = false,
                            .groupKey = 1}));
  page->ResolvePreview(&preview, state);
  EXPECT_EQ(RawPixel(preview, 0, 0), 0u);
  const uint32_t red = (128 * 128 + 127 * 100) / 255, other = 128 * 128 / 255;
  EXPECT_EQ(RawPixel(preview, 7, 0), (255 - red) << 16 | (255 - other) << 8 | (255 - other));

  // Lab components feed the red, green and blue fields.
  PgbLayout lab = Layout(4, 2, 8, 2);
  lab.family = "DeviceLab";
  lab.style = 3;
  lab.channels.push_back(Channel({"L", 0, 0, 0}, Flat(4, 2, 10)));
  lab.channels.push_back(Channel({"a", 0, 0, 0}, Flat(4, 2, 20)));
  lab.channels.push_back(Channel({"b", 0, 0, 0}, Flat(4, 2, 30)));
  auto labPage = Open(folder, lab, "lab.pgb");
  ASSERT_TRUE(labPage);
  ASSERT_TRUE(Draw(*labPage, preview, 0, 0, 3, 1));
  EXPECT_EQ(RawPixel(preview, 2, 1), 0x000A141Eu);
}

// 1-bit rows are realigned to the region's first pixel. A region starting
// on a word boundary (bit shift 0) must read exactly its own words.
TEST(Render, OneBitRegionsAtEveryAlignmentMatchTheRaster) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  for (const bool highFirst : {true, false}) {
    const int32_t w = highFirst ? 200 : 192, h = 20;
    const Bytes raster = Halftone(w, h, 40, 7);
    PgbLayout l = Layout(w, h, 1, 7);
    l.highByteFirst = highFirst;
    l.channels.push_back(Channel(kBlack, raster));
    auto page = Open(folder, l);
    ASSERT_TRUE(page);
    const int32_t starts[] = {0, 1, 31, 32, 45, 64, 96, 128, 150};
    for (int32_t x0 : starts)
      for (int32_t x1 : {x0, x0 + 6, x0 + 31, x0 + 32, w - 1}) {
        if (x1 >= w) continue;
        CBitmap preview;
        ASSERT_TRUE(Draw(*page, preview, x0, 3, x1, h - 1));
        for (int32_t y = 3; y < h; ++y)
          for (int32_t x = x0; x <= x1; ++x)
            ASSERT_EQ(RawPixel(preview, x - x0, y - 3), BitAt(raster, w, h, x, y) ? 0u : 0xFFFFFFu)
                << (highFirst ? "high first" : "low first") << " region " << x0 << ".." << x1
                << " at " << x << "," << y;
      }
  }
}

TEST(Render, DownSampleAndAspectFactorsReduceEachDirection) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  PgbLayout l = Layout(40, 48, 8, 16);
  l.yResolution = 4800;
  l.channels.push_back(Channel(kMagenta, Quadrants(40, 48, 0, 200, 100, 0)));
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  page->ComputeStretch(true);
  ASSERT_EQ(page->yAspectFactor, 2);
  page->downSampleFactor = 2;
  for (int32_t mode : {0, 1}) {
    page->SetColorMode(mode);
    CBitmap preview;
    ASSERT_TRUE(Draw(*page, preview, 0, 0, 19, 11));
    ASSERT_EQ(preview.Width(), 20);
    ASSERT_EQ(preview.Height(), 12);
    EXPECT_EQ(RawPixel(preview, 15, 2), Expected({{kMagenta, 200}})) << mode;
    EXPECT_EQ(RawPixel(preview, 4, 9), Expected({{kMagenta, 100}})) << mode;
    EXPECT_EQ(RawPixel(preview, 0, 0), 0xFFFFFFu) << mode;
  }
}

// Band boundaries that fall inside a block of reduced rows: the block still
// averages all its rows, taken from both bands.
TEST(Render, ReducedRowsSpanningBandBoundaries) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 24, h = 30;
  Bytes raster(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) raster[y * w + x] = static_cast<uint8_t>(y * 8 + x);
  PgbLayout l = Layout(w, h, 8, 6);
  l.channels.push_back(Channel(kBlack, raster));
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  page->downSampleFactor = 4;
  CBitmap preview;
  ASSERT_TRUE(Draw(*page, preview, 0, 0, 5, 6));
  ASSERT_EQ(preview.Height(), 7);
  for (int32_t by = 0; by < 7; ++by)
    for (int32_t bx = 0; bx < 6; ++bx) {
      int sum = 0;
      for (int32_t y = 4 * by; y < std::min(4 * by + 4, h); ++y)
        for (int32_t x = 4 * bx; x < 4 * bx + 4; ++x) sum += raster[y * w + x];
      EXPECT_EQ(RawPixel(preview, bx, by), Grey(255 - sum / 16)) << bx << "," << by;
    }
}

// A flat ground reduced keeps its value up to the page's right edge and
// foot, where the blocks hold fewer pixels than whole ones: a 20 % cyan
// contone ground in the stored colours and in the Better method, a blank
// page whose set bits are paper (a negated one-bit page) white, with and
// without dot gain, and a solid one black, counted from the bits and from
// bytes. Nothing beyond the page counts as paper or as ink.
TEST(Render, FlatGroundsKeepTheirValueToThePagesEdges) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 101, h = 77;  // no factor divides either
  struct Case {
    const char* name;
    int32_t depth, mode;
    uint8_t fill;
    bool negate, dotGain;
    uint32_t expected;
  } cases[] = {
      {"20 % cyan ground", 8, 0, 51, false, false, Expected({{kCyan, 51}})},
      {"20 % cyan ground, Better", 8, 1, 51, false, false, Expected({{kCyan, 51}})},
      {"blank negated page", 1, 0, 0xFF, true, false, Grey(255)},
      {"blank negated page, dot gain", 1, 0, 0xFF, true, true, Grey(255)},
      {"blank negated page, Better", 1, 1, 0xFF, true, false, Grey(255)},
      {"solid page", 1, 0, 0xFF, false, false, Grey(0)},
  };
  for (const Case& c : cases) {
    PgbLayout l = Layout(w, h, c.depth, 16);
    const int32_t rowBytes = c.depth == 8 ? w : (w + 7) / 8;
    Bytes raster(static_cast<size_t>(rowBytes) * h, c.fill);
    if (c.depth == 1)  // the bits after the last pixel of a row are clear
      for (int32_t y = 0; y < h; ++y)
        raster[static_cast<size_t>(y * rowBytes + rowBytes - 1)] &=
            static_cast<uint8_t>(0xFF << (8 - w % 8));
    l.channels.push_back(Channel(c.depth == 8 ? kCyan : kBlack, raster));
    auto page = Open(folder, l);
    ASSERT_TRUE(page);
    page->SetImageNegate(c.negate);
    page->SetColorMode(c.mode);
    if (c.dotGain) page->SetDotGainSet(true, DefaultDotGain(1.2f, 0.3f));
    for (const int32_t factor : {2, 3, 4, 5, 6, 8, 16})
      for (const bool bits : {true, false}) {
        page->downSampleFactor = factor;
        AllowBitReduction(bits);
        const int32_t dw = (w + factor - 1) / factor, dh = (h + factor - 1) / factor;
        CBitmap preview;
        const bool drawn = Draw(*page, preview, 0, 0, dw - 1, dh - 1);
        AllowBitReduction(true);
        ASSERT_TRUE(drawn) << c.name;
        ASSERT_EQ(preview.Width(), dw);
        ASSERT_EQ(preview.Height(), dh);
        for (int32_t y = 0; y < dh; ++y)
          for (int32_t x = 0; x < dw; ++x)
            ASSERT_EQ(RawPixel(preview, x, y), c.expected)
                << c.name << ", factor " << factor << (bits ? "" : " from bytes") << " at " << x
                << "," << y;
      }
  }
}

// 1-bit pages drawn at a reduction: each block's grey from its count of set
// bits, 255 x count over the pixels of the page it holds (the blocks at the
// right edge and the foot hold fewer), rounded as the sums of bytes are
// (half a unit down at the square powers of two, else the rest dropped). Counted from the
// bits and from the bits spread to bytes, at every factor the zoom steps and
// the tools use, with pixels twice and four times as high as wide (so that
// up to 32 rows make a block), both byte orders, regions starting inside a
// stored word and blocks cut by band boundaries.
TEST(Render, ReducedOneBitPagesGiveEachBlockTheGreyOfItsCount) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 333, h = 61;
  for (const bool highFirst : {false, true})
    for (const int32_t aspect : {1, 2, 4}) {
      const Bytes raster = Halftone(w, h, aspect == 2 ? 90 : 30, 5 + aspect);
      PgbLayout l = Layout(w, h, 1, 7);
      l.highByteFirst = highFirst;
      l.yResolution = l.xResolution * aspect;
      l.channels.push_back(Channel(kBlack, raster));
      auto page = Open(folder, l);
      ASSERT_TRUE(page);
      page->ComputeStretch(true);
      ASSERT_EQ(page->yAspectFactor, aspect);
      for (const int32_t reduce : {2, 3, 4, 5, 6, 7, 8, 9, 16, 32}) {
        if (aspect > 1 && reduce != 2 && reduce != 3 && reduce != 8) continue;
        page->downSampleFactor = reduce;
        const int32_t fx = reduce, fy = reduce * aspect;
        const bool power = aspect == 1 && (reduce & (reduce - 1)) == 0;
        const int32_t shift = power ? std::countr_zero(static_cast<uint32_t>(fx * fy)) : 0;
        auto grey = [&](int32_t count, int32_t pixels) {
          if (pixels < fx * fy)
            return static_cast<uint32_t>((255 * count + (power ? (pixels - 1) / 2 : 0)) / pixels);
          return power ? static_cast<uint32_t>((255 * count + (1 << (shift - 1)) - 1) >> shift)
                       : static_cast<uint32_t>(255 * count / (fx * fy));
        };
        const int32_t dw = (w + fx - 1) / fx, dh = (h + fy - 1) / fy;
        struct Region {
          int32_t x0, y0, x1, y1;
        } regions[] = {{0, 0, dw - 1, dh - 1},
                       {1, dh > 1 ? 1 : 0, dw - 1, dh - 1},
                       {dw / 3, 0, dw / 3, dh - 1},
                       {dw - 1, dh - 1, dw - 1, dh - 1}};
        for (const Region& r : regions)
          for (const bool bits : {true, false}) {
            AllowBitReduction(bits);
            CBitmap preview;
            ASSERT_TRUE(Draw(*page, preview, r.x0, r.y0, r.x1, r.y1));
            AllowBitReduction(true);
            ASSERT_EQ(preview.Width(), r.x1 - r.x0 + 1);
            ASSERT_EQ(preview.Height(), r.y1 - r.y0 + 1);
            for (int32_t by = r.y0; by <= r.y1; ++by)
              for (int32_t bx = r.x0; bx <= r.x1; ++bx) {
                int32_t count = 0, pixels = 0;
                for (int32_t y = by * fy; y < std::min(by * fy + fy, h); ++y)
                  for (int32_t x = bx * fx; x < std::min(bx * fx + fx, w); ++x, ++pixels)
                    count += BitAt(raster, w, h, x, y);
                ASSERT_EQ(RawPixel(preview, bx - r.x0, by - r.y0), Grey(255 - grey(count, pixels)))
                    << (bits ? "bits" : "bytes") << (highFirst ? ", high first" : "") << ", reduce "
                    << reduce << " aspect " << aspect << ", block " << bx << "," << by
                    << " of region from " << r.x0 << "," << r.y0;
              }
          }
      }
    }
}

// Blocks of 4 x 4 (whole words of them looked up 16 at a time, and rows
// of 16 words counted in 512-bit vectors, where the processor can) and of
// 4 x 3 take the grey of their count, every count from none to a full
// block, to the last block of a row ending inside a word; both byte orders,
// and regions starting at the first bit of a word or inside it (each word
// then made of two stored words).
TEST(Render, BlockGreysOfEveryCountOfFourPixelBlocks) {
  render::BlockGreys greys;
  greys.Setup(4, 4, 4);
  const int64_t width = 32 * 40 + 12, blocks = width / 4, words = (width + 31) / 32 + 1;
  for (const int32_t shift : {0, 5})
    for (const bool highFirst : {false, true})
      for (const int32_t m : {4, 3}) {
        SCOPED_TRACE(std::to_string(m) + (highFirst ? " rows, high byte first" : " rows") +
                     ", bit " + std::to_string(shift));
        std::vector<uint8_t> rows(static_cast<size_t>(words * 4 * m), 0);
        for (int64_t b = 0; b < blocks; ++b) {
          const int64_t count = b % (4 * m + 1);
          for (int64_t k = 0; k < count; ++k) {
            const int64_t x = 4 * b + k % 4 + shift, r = k / 4;
            const int64_t bit = 31 - x % 32, at = r * words * 4 + x / 32 * 4;
            rows[static_cast<size_t>(at + (highFirst ? 3 - bit / 8 : bit / 8))] |=
                static_cast<uint8_t>(1u << (bit % 8));
          }
        }
        const render::BitRows in{.first = rows.data(),
                                 .stride = words * 4,
                                 .bit = shift,
                                 .imageWords = words,
                                 .width = width,
                                 .highFirst = highFirst};
        render::BitReductionScratch scratch;
        std::vector<uint8_t> out(static_cast<size_t>(blocks), 0);
        ASSERT_TRUE(render::BlockGreysOfRows(in, 0, m, 4, greys.Table(), scratch, out.data()));
        for (int64_t b = 0; b < blocks; ++b)
          ASSERT_EQ(out[static_cast<size_t>(b)], greys(b % (4 * m + 1))) << "block " << b;
      }
}

TEST(Render, DotGainFollowsThePatternTableAcrossBandsAndRegionEdges) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 100, h = 40;
  const Bytes raster = Halftone(w, h, 50, 3);
  PgbLayout l = Layout(w, h, 1, 6);
  l.channels.push_back(Channel(kBlack, raster));
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  struct Region {
    int32_t x0, y0, x1, y1;
  } regions[] = {
      {0, 0, w - 1, h - 1}, {30, 18, 69, 25}, {45, 5, 99, 13}, {32, 6, 32, 6}, {64, 35, 99, 39}};
  for (const float laserDot : {1.2f, 3.0f}) {
    page->SetDotGainSet(true, DefaultDotGain(laserDot, 0.3f));
    for (const Region& r : regions)
      ExpectDotGain(*page, raster, r.x0, r.y0, r.x1, r.y1, laserDot < 2 ? "3x3" : "5x5");
  }
  // The tables are built once per set: drawing again with the same set
  // keeps them, a changed set rebuilds them.
  page->SetDotGainSet(true, DefaultDotGain(1.2f, 0.3f));
  CBitmap preview;
  ASSERT_TRUE(Draw(*page, preview, 0, 0, 9, 9));
  page->sharedPatternTable.grey3x3[0] = 77;
  ASSERT_TRUE(Draw(*page, preview, 0, 0, 9, 9));
  EXPECT_EQ(page->sharedPatternTable.grey3x3[0], 77);
  page->SetDotGainSet(true, DefaultDotGain(1.2f, 0.4f));
  ASSERT_TRUE(Draw(*page, preview, 0, 0, 9, 9));
  EXPECT_NE(page->sharedPatternTable.grey3x3[0], 77);
}

// At the largest laser dot, whose dots reach from a 5 x 5 block's corners to
// its centre, dot gain leaves alone every pixel whose block is all paper or
// all ink: blank paper is drawn white and a solid patch solid, on a plain
// and on a negated page (the file's set bits are paper), with either dot
// sense, up to the page's edges: off the page is blank paper too, and so
// are the clear bits that pad the negated rows past the page's width.
TEST(Render, LargestDotLeavesBlankPaperAndSolidInkAsTheyAre) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 100, h = 48;
  // A solid patch and a halftone beside it on blank paper.
  const Bytes halftone = Halftone(w, h, 50, 7);
  Bytes ink(halftone.size(), 0);
  const int32_t rowBytes = (w + 7) / 8;
  for (int32_t y = 16; y < 32; ++y)
    for (int32_t b = 5; b < 11; ++b)
      ink[static_cast<size_t>(y * rowBytes + b)] = b < 8 ? 0xFF : halftone[y * rowBytes + b];
  const auto uniform = [&](int32_t x, int32_t y) {
    const bool first = BitAt(ink, w, h, x, y);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (BitAt(ink, w, h, x + dx, y + dy) != first) return false;
    return true;
  };
  for (const bool negated : {false, true}) {
    PgbLayout l = Layout(w, h, 1, 8);
    Bytes file = ink;
    if (negated) {
      for (uint8_t& b : file) b = static_cast<uint8_t>(~b);
      for (int32_t y = 0; y < h; ++y)
        file[static_cast<size_t>(y * rowBytes + rowBytes - 1)] &=
            static_cast<uint8_t>(0xFF << (8 - w % 8));
    }
    l.channels.push_back(Channel(kBlack, file));
    auto page = Open(folder, l);
    ASSERT_TRUE(page);
    page->SetImageNegate(negated);
    CBitmap plain;
    ASSERT_TRUE(Draw(*page, plain, 0, 0, w - 1, h - 1));
    ASSERT_EQ(RawPixel(plain, 2, 2), Grey(255)) << negated;
    ASSERT_EQ(RawPixel(plain, 44, 20), Grey(0)) << negated;
    for (const auto& [sense, exposure] : {std::pair{0, 0.31f}, std::pair{1, 0.0f}}) {
      DotGainSet set = DefaultDotGain(4.0f, exposure);
      set.GetEntry(0).dotSense = static_cast<uint8_t>(sense);
      page->SetDotGainSet(true, set);
      CBitmap gained;
      ASSERT_TRUE(Draw(*page, gained, 0, 0, w - 1, h - 1));
      int32_t changed = 0;
      std::string first;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          if (uniform(x, y) && RawPixel(gained, x, y) != RawPixel(plain, x, y) && changed++ == 0)
            first = std::to_string(x) + "," + std::to_string(y) + ": " +
                    std::to_string(RawPixel(gained, x, y) & 0xFF);
      EXPECT_EQ(changed, 0) << "negated " << negated << " sense " << sense << " exposure "
                            << exposure << ", first at " << first;
      page->SetDotGainSet(false, set);
    }
  }
}

// 3 x 3 dot gain in blocks of 64 pixels (where the processor has the vector
// look-up) and in pairs: each way gives every pixel its table grey, for
// regions of whole blocks, blocks and a rest, at every word alignment and
// against the page's right edge, on sparse, half and nearly solid rasters.
TEST(Render, DotGainBlocksAndPairsGiveTheTableGreys) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 300, h = 30;
  struct Region {
    int32_t x0, y0, x1, y1;
  } regions[] = {{0, 0, w - 1, h - 1}, {1, 3, 129, 20},         {31, 0, 222, 29},
                 {33, 7, 96, 7},       {w - 64, 10, w - 1, 17}, {w - 129, 0, w - 2, 29}};
  for (const int percent : {5, 50, 95}) {
    const Bytes raster = Halftone(w, h, percent, 11);
    PgbLayout l = Layout(w, h, 1, 7);
    l.channels.push_back(Channel(kBlack, raster));
    auto page = Open(folder, l);
    ASSERT_TRUE(page);
    page->SetDotGainSet(true, DefaultDotGain(1.2f, 0.3f));
    for (const bool vectors : {true, false}) {
      AllowDotGainVectors(vectors);
      for (const Region& r : regions)
        ExpectDotGain(*page, raster, r.x0, r.y0, r.x1, r.y1, vectors ? "blocks" : "pairs");
    }
    AllowDotGainVectors(true);
  }
}

// The row ring of the dot-gain step is its only allocation once tables,
// bands and buffers are in place: without memory for it the render fails,
// while the same render without dot gain still succeeds.
TEST(Render, DotGainWithoutMemoryFailsTheRender) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 64, h = 16;
  PgbLayout l = Layout(w, h, 1, 8);
  l.channels.push_back(Channel(kBlack, Halftone(w, h, 50, 5)));
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  for (const float laserDot : {1.2f, 3.0f}) {
    const DotGainSet set = DefaultDotGain(laserDot, 0.3f);
    page->SetDotGainSet(true, set);
    CBitmap preview;
    ASSERT_TRUE(Draw(*page, preview, 0, 0, w - 1, h - 1));
    platform::SetPhysicalMemorySource([] { return uint64_t{1}; });
    platform::SetAvailableMemorySource([] { return uint64_t{0}; });
    ResetMemoryBudget();
    const bool withDotGain = Draw(*page, preview, 0, 0, w - 1, h - 1);
    page->SetDotGainSet(false, set);
    const bool plain = Draw(*page, preview, 0, 0, w - 1, h - 1);
    platform::SetPhysicalMemorySource({});
    platform::SetAvailableMemorySource({});
    ResetMemoryBudget();
    EXPECT_FALSE(withDotGain) << laserDot;
    EXPECT_TRUE(plain) << laserDot;
  }
}

TEST(Render, PatternTablesSharedByEntryAndSkippedWithoutOne) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  PgbLayout l = Layout(32, 4, 1, 4);
  for (const Ink& ink : {kCyan, kMagenta, kYellow})
    l.channels.push_back(Channel(ink, Halftone(32, 4, 50, 1)));
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  DotGainSet set = DefaultDotGain(1.0f, 0.2f);
  DotGainEntry same = set.GetEntry(0);
  same.SetName("Cyan");
  ASSERT_TRUE(set.InsertEntry(1, same));
  DotGainEntry own = same;
  own.SetName("Magenta");
  own.exposure = 0.6f;
  ASSERT_TRUE(set.InsertEntry(2, own));
  ASSERT_TRUE(page->BuildPatternTables(set));
  EXPECT_EQ(page->ChannelPatternTable(0), &page->sharedPatternTable);
  // Magenta's own table: neither the shared one nor empty.
  ASSERT_NE(page->ChannelPatternTable(1), nullptr);
  EXPECT_NE(page->ChannelPatternTable(1), &page->sharedPatternTable);
  EXPECT_TRUE(page->ChannelPatternTable(1)->Usable());
  EXPECT_EQ(page->ChannelPatternTable(2), &page->sharedPatternTable);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(page->GetPatternTable(i), page->ChannelPatternTable(i));
  set.GetEntry(0).SetEnabled(false);
  ASSERT_TRUE(page->BuildPatternTables(set));
  EXPECT_EQ(page->ChannelPatternTable(2), nullptr);  // no entry of its own, no default
  EXPECT_EQ(page->GetPatternTable(2), nullptr);
}

TEST(Render, InkLimitMarksExactlyThePixelsOverTheLimit) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 40, h = 20;
  std::mt19937 random(5);
  PgbLayout l = Layout(w, h, 8, 6);
  for (const Ink& ink : {kCyan, kMagenta, kYellow, kBlack}) {
    Bytes r(static_cast<size_t>(w) * h);
    for (auto& v : r) v = static_cast<uint8_t>(128 + random() % 128);
    l.channels.push_back(Channel(ink, r));
  }
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  CBitmap preview, accumulator;
  SCompositeState state;
  ASSERT_TRUE(page->Render({.x0 = 0,
                            .y0 = 0,
                            .x1 = w - 1,
                            .y1 = h - 1,
                            .preview = &preview,
                            .state = &state,
                            .inkLimit = &accumulator}));
  page->ResolvePreview(&preview, state);
  NamedColor over = Paper(1, 0, 0), small = Paper(0, 1, 0);
  CPageBuffer::ShowInkLimits(&preview, accumulator, 280, over, small);
  int marked = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int sum = 0;
      for (const PgbChannel& c : l.channels) sum += c.raster[y * w + x];
      const bool over = sum > 714;  // 280 percent is 714
      marked += over;
      ASSERT_EQ(RawPixel(preview, x, y) == 0xFF0000u, over) << x << "," << y << " sum " << sum;
    }
  EXPECT_GT(marked, 0);
  EXPECT_LT(marked, w * h);

  // Thresholds: 10 percent counts 26 and flags 25; 100 percent counts only 255.
  PgbLayout one = Layout(4, 1, 8, 1);
  one.channels.push_back(Channel(kBlack, Bytes{0, 25, 26, 255}));
  auto small1 = Open(folder, one, "small.pgb");
  ASSERT_TRUE(small1);
  for (const auto& [threshold, expected] :
       std::initializer_list<std::pair<int, std::array<uint32_t, 4>>>{
           {10, {0, 0x80000000u, 26, 255}},
           {100, {0, 0x80000000u, 0x80000000u, 255}},
           {0, {0, 25, 26, 255}}}) {
    ASSERT_TRUE(small1->Render({.x0 = 0,
                                .y0 = 0,
                                .x1 = 3,
                                .y1 = 0,
                                .preview = &preview,
                                .state = &state,
                                .inkLimit = &accumulator,
                                .inkLimitThreshold = threshold}));
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(accumulator.Pixels()[x], expected[x]) << threshold << " " << x;
  }
}

// The first separation against the sum of the others, the sum kept whole.
TEST(Render, CompareSetsTheFirstSeparationAgainstTheSumOfTheOthers) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  // Column 0: equal; 1: the others absent; 2: the others' sum 266, whose
  // low byte equals the first; 3: the first absent; 4: the first equals the
  // sum of two others.
  PgbLayout l = Layout(5, 1, 8, 1);
  l.channels.push_back(Channel(kCyan, Bytes{50, 200, 10, 0, 100}));
  l.channels.push_back(Channel(kMagenta, Bytes{50, 0, 30, 100, 40}));
  l.channels.push_back(Channel(kYellow, Bytes{0, 0, 236, 0, 60}));
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  CBitmap preview, compare;
  SCompositeState state;
  // The first call starts the tile; the later ones neither composite nor
  // change the state.
  page->HideSeparation(1), page->HideSeparation(2);
  ASSERT_TRUE(page->Render({.x0 = 0,
                            .y0 = 0,
                            .x1 = 4,
                            .y1 = 0,
                            .preview = &preview,
                            .state = &state,
                            .compare = &compare}));
  page->HideSeparation(0), page->ShowSeparation(1), page->ShowSeparation(2);
  ASSERT_TRUE(page->Render({.x0 = 0,
                            .y0 = 0,
                            .x1 = 4,
                            .y1 = 0,
                            .preview = &preview,
                            .state = &state,
                            .first = false,
                            .compare = &compare}));
  EXPECT_TRUE(state.IsZero());
  page->ResolvePreview(&preview, state);
  CPageBuffer::ShowCompare(&preview, compare);
  EXPECT_EQ(RawPixel(preview, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(RawPixel(preview, 1, 0), 0x37FF37u);
  EXPECT_EQ(RawPixel(preview, 2, 0), 0xFF0000u);  // 10 against 266, not "equal"
  EXPECT_EQ(RawPixel(preview, 3, 0), 0x9B9BFFu);
  EXPECT_EQ(RawPixel(preview, 4, 0), 0xFFFFFFu);
}

TEST(Render, PlanesStopAtThirtyTwo) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  PgbLayout l = Layout(3, 2, 8, 2);
  l.style = 3;
  for (int i = 0; i < 33; ++i)
    l.channels.push_back(Channel({"Spot", 0, 0, 0}, Flat(3, 2, static_cast<uint8_t>(i))));
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  CBitmap preview, values;
  SCompositeState state;
  int32_t counter = 0;
  ASSERT_TRUE(page->Render({.x0 = 0,
                            .y0 = 0,
                            .x1 = 2,
                            .y1 = 1,
                            .preview = &preview,
                            .state = &state,
                            .valuePlanes = &values,
                            .planeCount = 32,
                            .planeCounter = &counter}));
  EXPECT_EQ(counter, 32);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(values.Plane(i)[5], i);
}

TEST(Render, RefusesRegionsAndCountsOutsideThePage) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  PgbLayout l = Layout(16, 8, 8, 4);
  l.channels.push_back(Channel(kBlack, Flat(16, 8, 1)));
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  CBitmap preview, planes;
  SCompositeState state;
  int32_t counter = 0;
  struct Case {
    const char* name;
    int32_t x0, y0, x1, y1, planeCount;
    int32_t* counter;
  } cases[] = {
      {"negative x", -1, 0, 3, 3, 0, nullptr},   {"beyond width", 0, 0, 16, 3, 0, nullptr},
      {"beyond height", 0, 0, 3, 8, 0, nullptr}, {"reversed", 5, 0, 4, 3, 0, nullptr},
      {"33 planes", 0, 0, 3, 3, 33, &counter},   {"planes without counter", 0, 0, 3, 3, 1, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(page->Render({.x0 = c.x0,
                               .y0 = c.y0,
                               .x1 = c.x1,
                               .y1 = c.y1,
                               .preview = &preview,
                               .state = &state,
                               .valuePlanes = c.planeCount ? &planes : nullptr,
                               .planeCount = c.planeCount,
                               .planeCounter = c.counter}))
        << c.name;
  // A reduced page refuses display pixels beyond its reduced size.
  page->downSampleFactor = 4;
  EXPECT_FALSE(Draw(*page, preview, 0, 0, 4, 1));
  // A header-only open leaves the page unopened.
  CRIPPageBuffer headerOnly;
  ASSERT_TRUE(headerOnly.Open(
      {.path = page->path.c_str(), .flags = OpenFlags::kHeaderScan, .depth = OpenDepth::kHeader}));
  EXPECT_FALSE(Draw(headerOnly, preview, 0, 0, 1, 1));
}

namespace {

// A small CMYK page: a 20 % cyan patch, a red of magenta and yellow, a
// solid black and a 50 % black tint, drawn by Ghostscript as separations.
const char kCmykPage[] = R"(%!PS
<< /PageSize [72 48] >> setpagedevice
0.2 0 0 0 setcmykcolor 0 0 36 24 rectfill
0 0.5 0.5 0 setcmykcolor 36 0 36 24 rectfill
0 0 0 1 setcmykcolor 0 24 36 24 rectfill
0 0 0 0.5 setcmykcolor 36 24 36 24 rectfill
showpage
)";

// Runs Ghostscript with the separation device and reads each separation
// back through netpbm; contone separations come as paper-white greys and
// are turned into ink amounts. Empty when the tools are missing.
std::vector<PgbChannel> GhostscriptSeparations(ScratchFolder& folder, const char* device, int dpi,
                                               int32_t* width, int32_t* height, int32_t* depth) {
  const std::string ps = folder.Posix("page.ps");
  std::ofstream(ps) << kCmykPage;
  const std::string gs = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + std::string(device) + " -r" +
                         std::to_string(dpi) + " -sOutputFile=" + folder.Posix("sep.tif") + " " +
                         ps + " >/dev/null 2>&1";
  if (std::system(gs.c_str()) != 0) return {};
  std::vector<PgbChannel> channels;
  for (const Ink& ink : {kCyan, kMagenta, kYellow, kBlack}) {
    const std::string pnm = folder.Posix(std::string(ink.name) + ".pnm");
    const std::string convert = "tifftopnm '" +
                                folder.Posix("sep(" + std::string(ink.name) + ").tif") + "' > " +
                                pnm + " 2>/dev/null";
    if (std::system(convert.c_str()) != 0) return {};
    Bytes raster;
    std::string error;
    if (!ReadNetpbm(pnm, width, height, depth, &raster, &error)) return {};
    if (*depth == 8)
      for (auto& v : raster) v = static_cast<uint8_t>(255 - v);
    channels.push_back(Channel(ink, std::move(raster)));
  }
  return channels;
}

}  // namespace

TEST(RenderGhostscript, SeparationsRenderAtFullSizeAndQuarter) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  int32_t w = 0, h = 0, depth = 0;
  auto channels = GhostscriptSeparations(folder, "tiffsep", 72, &w, &h, &depth);
  if (channels.empty()) GTEST_SKIP() << "Ghostscript or netpbm missing";
  ASSERT_EQ(depth, 8);
  PgbLayout l = Layout(w, h, 8, 16);
  l.channels = channels;
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  for (int32_t factor : {1, 4}) {
    page->downSampleFactor = factor;
    CBitmap preview;
    ASSERT_TRUE(Draw(*page, preview, 0, 0, w / factor - 1, h / factor - 1));
    const int32_t right = 3 * w / 4 / factor, left = w / 4 / factor, top = h / 4 / factor,
                  bottom = 3 * h / 4 / factor;
    EXPECT_EQ(RawPixel(preview, left, bottom), 0x00CCFFFFu) << factor;  // 20 % cyan
    // Ghostscript's 50 % is the sample it wrote there.
    const int half = channels[1].raster[static_cast<size_t>(3 * h / 4) * w + 3 * w / 4];
    EXPECT_NEAR(half, 128, 1);
    EXPECT_EQ(RawPixel(preview, right, bottom), Expected({{kMagenta, half}, {kYellow, half}}))
        << factor;
    EXPECT_EQ(RawPixel(preview, left, top), 0u) << factor;
    EXPECT_EQ(RawPixel(preview, right, top), Expected({{kBlack, half}})) << factor;
  }
}

TEST(RenderGhostscript, DotGainOnAHalftoneFollowsTheTableAcrossBands) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  int32_t w = 0, h = 0, depth = 0;
  auto channels = GhostscriptSeparations(folder, "tiffsep1", 300, &w, &h, &depth);
  if (channels.empty()) GTEST_SKIP() << "Ghostscript or netpbm missing";
  ASSERT_EQ(depth, 1);
  PgbLayout l = Layout(w, h, 1, 16);
  const Bytes black = channels[3].raster;
  l.channels = {channels[3]};
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  // The 50 % tint fills the right half of the upper rows; the region runs
  // over band boundaries and starts off a word boundary.
  const int32_t x0 = w / 2 + 13, x1 = w - 20, y0 = 10, y1 = h / 2 - 10;
  CBitmap plain;
  ASSERT_TRUE(Draw(*page, plain, x0, y0, x1, y1));
  page->SetDotGainSet(true, DefaultDotGain(1.4f, 0.2f));
  ExpectDotGain(*page, black, x0, y0, x1, y1, "halftone");
  // The tint darkens by what the table predicts: its mean grey.
  CBitmap gained;
  ASSERT_TRUE(Draw(*page, gained, x0, y0, x1, y1));
  const CBitPatternTable* table = page->ChannelPatternTable(0);
  double plainInk = 0, gainedInk = 0, predicted = 0;
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      plainInk += 255 - (RawPixel(plain, x - x0, y - y0) & 0xFF);
      gainedInk += 255 - (RawPixel(gained, x - x0, y - y0) & 0xFF);
      predicted += TableGrey(*table, black, w, h, x, y);
    }
  const double n = double(x1 - x0 + 1) * (y1 - y0 + 1);
  EXPECT_NEAR(plainInk / n, 127.5, 20);
  EXPECT_GT(gainedInk, plainInk);
  EXPECT_DOUBLE_EQ(gainedInk, predicted);
}

// A tone curve shapes 8-bit separations in every colour mode, the planes
// the mixing modes hand to the ink mixer and the values read out included,
// at full size and reduced.
TEST(Render, ToneCurvesShapeContoneThePlanesForMixingAndTheValues) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  PgbLayout l = Layout(8, 8, 8, 4);
  l.channels.push_back(Channel(kBlack, Flat(8, 8, 200)));
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  ToneCurveSet set;
  set.GetCurve(0).SetEnabled(true);
  ASSERT_TRUE(set.GetCurve(0).SetPoint(1, 100, 50));
  ToneCurveSet probe = set;
  probe.SelectCurveByName("Black");
  const int toned = probe.Apply(200);
  ASSERT_NE(toned, 200);
  page->SetToneCurveSet(true, set);
  for (const auto& [mode, factor] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
    page->SetColorMode(mode);
    page->downSampleFactor = factor;
    CBitmap preview;
    ASSERT_TRUE(Draw(*page, preview, 0, 0, 8 / factor - 1, 8 / factor - 1));
    EXPECT_EQ(RawPixel(preview, 1, 1), Grey(255 - toned)) << mode << " " << factor;
  }
  for (int32_t mode : {3, 4, 5})
    for (int32_t factor : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " factor " << factor);
      page->SetColorMode(mode);
      page->downSampleFactor = factor;
      CBitmap preview, mix(CBitmap::kPlanes), values(CBitmap::kPlanes);
      SCompositeState state;
      int32_t counter = 0;
      ASSERT_TRUE(page->Render({.x0 = 0,
                                .y0 = 0,
                                .x1 = 8 / factor - 1,
                                .y1 = 8 / factor - 1,
                                .preview = &preview,
                                .state = &state,
                                .mixPlanes = &mix,
                                .valuePlanes = &values,
                                .planeCount = 1,
                                .planeCounter = &counter}));
      EXPECT_TRUE(state.IsZero());
      EXPECT_EQ(counter, 1);
      EXPECT_EQ(mix.Plane(0)[9], toned);
      EXPECT_EQ(values.Plane(0)[0], toned);
    }
}

TEST(RenderOverlays, ShowThroughOperations) {
  uint32_t p[3] = {0x000000, 0xFFFFFF, 0x804020};
  CPageBuffer::ScaleAbsorption(p, 3, 0.5);
  EXPECT_EQ(p[0], 0x7F7F7Fu);  // 255 x 0.5 + 0.5 truncates to 128
  EXPECT_EQ(p[1], 0xFFFFFFu);
  EXPECT_EQ(p[2], 0xBF9F8Fu);
  uint32_t q[2] = {0x804020, 0xFFFFFF};
  CPageBuffer::ScaleChannels(q, 2, 2.0);
  EXPECT_EQ(q[0], 0xFF8040u);  // clamped per channel, no carry
  EXPECT_EQ(q[1], 0xFFFFFFu);
  uint32_t a[2] = {0x806040, 0x102030};
  const uint32_t b[2] = {0x407080, 0xF0F0F0};
  CPageBuffer::SubtractChannels(a, b, 2);
  EXPECT_EQ(a[0], 0x400000u);
  EXPECT_EQ(a[1], 0x000000u);
  uint32_t c[2] = {0xC0E0F0, 0xFFFFFF};
  CPageBuffer::CombineAbsorption(c, b, 2);
  EXPECT_EQ(c[0], 0x015171u);
  EXPECT_EQ(c[1], 0xF0F0F0u);
}

// A band cache held to a budget far below the page gives the same pictures
// as an unbounded one while it never holds more than the budget and the
// band in use; bands are freed least recently used first, and decoded
// blocks are reused instead of allocated anew. The cache counts each block
// with what it costs beyond its bytes (a band's charge).
TEST(Render, ABandBudgetBelowThePageGivesTheSamePictures) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 200, h = 120;
  const PgbLayout l = HalftoneCmyk(w, h, 10);
  auto unbounded = Open(folder, l, "a.pgb");
  auto bounded = Open(folder, l, "b.pgb");
  ASSERT_TRUE(unbounded && bounded);
  const int64_t bandBytes = 8 * bounded->ComputeBytesInLine() + CPageBuffer::kBandBlockCost;
  bounded->SetBandBudget(3 * bandBytes);
  struct Case {
    int32_t reduce;
    bool dotGain;
    int32_t x0, y0, x1, y1;
  } cases[] = {{1, false, 0, 0, w - 1, h - 1}, {1, true, 0, 0, w - 1, h - 1},
               {2, true, 10, 3, 80, 50},       {1, true, 33, 60, 150, 119},
               {4, false, 0, 0, 49, 29},       {1, false, 100, 0, 199, 40}};
  for (const Case& c : cases) {
    for (CPageBuffer* page :
         {static_cast<CPageBuffer*>(unbounded.get()), static_cast<CPageBuffer*>(bounded.get())}) {
      page->downSampleFactor = c.reduce;
      page->SetDotGainSet(c.dotGain, DefaultDotGain(1.2f, 0.3f));
    }
    CBitmap a, b;
    ASSERT_TRUE(Draw(*unbounded, a, c.x0, c.y0, c.x1, c.y1));
    ASSERT_TRUE(Draw(*bounded, b, c.x0, c.y0, c.x1, c.y1));
    ASSERT_EQ(a.ByteCount(), b.ByteCount());
    EXPECT_EQ(std::memcmp(a.Bytes(), b.Bytes(), static_cast<size_t>(a.ByteCount())), 0)
        << c.reduce << " " << c.dotGain << " " << c.x0 << "," << c.y0;
    EXPECT_LE(bounded->GetCachedBandBytes(), 4 * bandBytes);
  }
  EXPECT_GT(unbounded->GetCachedBandBytes(), 16 * bandBytes);
}

// A row of tiles reads the same bands tile after tile. With the bands kept,
// each band of the row's drawn channels is decoded once however small the
// budget, and the cache holds no more than those bands; without, a budget
// below them has every tile decode them all again.
TEST(Render, ARowOfTilesDecodesEachOfItsBandsOnce) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 200, h = 120;
  const PgbLayout l = HalftoneCmyk(w, h, 10);
  auto reference = Open(folder, l, "a.pgb");
  ASSERT_TRUE(reference);
  // A decoded band's charge: its bytes and its block's cost.
  const int64_t bandBytes = 8 * reference->ComputeBytesInLine() + CPageBuffer::kBandBlockCost;
  struct Case {
    bool keep, dotGain, hideYellow;
    int64_t decodes;  // rows 8..27 lie in bands 1..3; dot gain reads rows 6..29
  } cases[] = {
      {false, false, false, 5 * 3 * 4}, {true, false, false, 3 * 4}, {true, true, true, 4 * 3}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "b" + std::to_string(n++) + ".pgb";
    auto page = Open(folder, l, name.c_str());
    ASSERT_TRUE(page);
    page->SetBandBudget(2 * bandBytes);
    for (CPageBuffer* p :
         {static_cast<CPageBuffer*>(reference.get()), static_cast<CPageBuffer*>(page.get())}) {
      p->SetDotGainSet(c.dotGain, DefaultDotGain(1.2f, 0.3f));
      c.hideYellow ? p->HideSeparation(2) : p->ShowSeparation(2);
    }
    for (int32_t x = 0; x < w; x += 40) {
      CBitmap tile, expected;
      SCompositeState state;
      ASSERT_TRUE(page->Render({.x0 = x,
                                .y0 = 8,
                                .x1 = x + 39,
                                .y1 = 27,
                                .preview = &tile,
                                .state = &state,
                                .paper = Paper(),
                                .keepBands = c.keep}));
      page->ResolvePreview(&tile, state);
      ASSERT_TRUE(Draw(*reference, expected, x, 8, x + 39, 27));
      ASSERT_EQ(tile.ByteCount(), expected.ByteCount());
      EXPECT_EQ(std::memcmp(tile.Bytes(), expected.Bytes(), size_t(tile.ByteCount())), 0) << x;
      EXPECT_LE(page->GetCachedBandBytes(), std::max(page->GetBandLimit(), 3 * bandBytes));
    }
    // Without keeping them, each tile decodes its bands again (but where
    // the columns decoded for a tile hold the next tile's too).
    if (c.keep)
      EXPECT_EQ(page->GetDecodeCount(), c.decodes) << c.dotGain;
    else
      EXPECT_GE(page->GetDecodeCount(), c.decodes - 3 * 4);
    EXPECT_LE(page->GetDecodeCount(), c.decodes);
    if (c.keep) {
      EXPECT_LE(page->GetBandLimit(), 2 * c.decodes * bandBytes);
    }
  }
}

// Tiles of a page wider than they are draw from the columns of its coded
// bands they need (decoded by columns), and give the pixels of the same
// page stored raw, whose bands are read whole: tiles at either edge, across
// word boundaries and one pixel wide; with and without dot gain, both byte
// orders, at full size and reduced by 4.
TEST(Render, TilesDrawnFromColumnsOfBandsEqualThoseDrawnFromWholeBands) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 1203, h = 70;
  const int32_t tiles[][2] = {{0, 63}, {1139, 1202}, {31, 33}, {600, 600}, {257, 511}, {64, 127}};
  int n = 0;
  for (const bool highFirst : {false, true}) {
    PgbLayout l = HalftoneCmyk(w, h, 31);
    l.highByteFirst = highFirst;
    auto coded = Open(folder, l, ("c" + std::to_string(n) + ".pgb").c_str());
    l.compress = false;
    auto raw = Open(folder, l, ("r" + std::to_string(n++) + ".pgb").c_str());
    ASSERT_TRUE(coded && raw);
    for (const bool dotGain : {false, true})
      for (const int32_t reduction : {1, 4}) {
        for (CPageBuffer* p :
             {static_cast<CPageBuffer*>(coded.get()), static_cast<CPageBuffer*>(raw.get())}) {
          p->SetDotGainSet(dotGain, DefaultDotGain(1.2f, 0.3f));
          ASSERT_TRUE(p->SetDrawReduction(reduction));
        }
        for (const auto& [x0, x1] : tiles) {
          SCOPED_TRACE(std::to_string(x0) + " to " + std::to_string(x1) +
                       (dotGain ? ", dot gain" : "") + (highFirst ? ", high byte first" : "") +
                       ", reduced by " + std::to_string(reduction));
          const int32_t rx0 = x0 / reduction, rx1 = x1 / reduction;
          const int32_t ry1 = (h - 1) / reduction;
          CBitmap got, expected;
          ASSERT_TRUE(Draw(*coded, got, rx0, 3 / reduction, rx1, ry1));
          ASSERT_TRUE(Draw(*raw, expected, rx0, 3 / reduction, rx1, ry1));
          ASSERT_EQ(got.ByteCount(), expected.ByteCount());
          EXPECT_EQ(std::memcmp(got.Bytes(), expected.Bytes(), size_t(got.ByteCount())), 0);
        }
      }
    // The coded page's narrow tiles were drawn from columns.
    EXPECT_GT(coded->GetBandIndexBytes(), 0);
  }
}

// Tiles drawn before their row's bands are held (the tile pool's tiles may
// start before the row's decoding jobs) decode the row's columns when the
// request names them: the row's other tiles then decode nothing, where each
// tile decoded its own columns (and the row's job the band once more).
// Views of the row's bands held by the caller are read without asking the
// page: nothing is decoded. The pixels are those of the raw page.
TEST(Render, TilesOfARowDecodeTheColumnsOfTheRowOnce) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 1203, h = 70;
  PgbLayout l = HalftoneCmyk(w, h, 31);
  l.compress = false;
  auto raw = Open(folder, l, "raw.pgb");
  l.compress = true;
  ASSERT_TRUE(raw);
  enum class Mode { kTile, kRow, kHeld };
  int n = 0;
  for (const int32_t reduction : {1, 4})
    for (const Mode mode : {Mode::kTile, Mode::kRow, Mode::kHeld}) {
      SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", reduced by " +
                   std::to_string(reduction));
      auto coded = Open(folder, l, ("c" + std::to_string(n++) + ".pgb").c_str());
      ASSERT_TRUE(coded);
      ASSERT_TRUE(coded->SetDrawReduction(reduction));
      ASSERT_TRUE(raw->SetDrawReduction(reduction));
      // Both tiles of a row of two: columns 0 to 255 of the page.
      const int32_t side = 128 / reduction, y1 = (h - 1) / reduction;
      const BandColumns row = coded->ColumnsOfPixels(0, 255);
      std::vector<HeldBandView> held;
      int64_t first = 0;
      if (mode == Mode::kHeld) {
        for (int32_t b = 0; b < coded->GetBandsPerChannel(); ++b)
          for (int32_t c = 0; c < coded->channelCount; ++c)
            held.push_back({coded.get(), coded->ViewBand(b, c, row)});
        // A view of other columns is passed over.
        held.insert(held.begin(), {coded.get(), coded->ViewBand(0, 0, {136, 152})});
        first = coded->GetDecodeCount();
        EXPECT_GT(first, 0);
      }
      for (int32_t t = 0; t < 2; ++t) {
        const int32_t x0 = t * side, x1 = x0 + side - 1;
        CBitmap got, expected;
        SCompositeState state;
        ASSERT_TRUE(coded->Render({.x0 = x0,
                                   .y0 = 0,
                                   .x1 = x1,
                                   .y1 = y1,
                                   .preview = &got,
                                   .state = &state,
                                   .paper = Paper(),
                                   .keepBands = true,
                                   .decodeX0 = 0,
                                   .decodeX1 = mode == Mode::kTile ? -1 : 2 * side - 1,
                                   .heldViews = mode == Mode::kHeld ? &held : nullptr}));
        coded->ResolvePreview(&got, state);
        ASSERT_TRUE(Draw(*raw, expected, x0, 0, x1, y1));
        ASSERT_EQ(got.ByteCount(), expected.ByteCount());
        EXPECT_EQ(std::memcmp(got.Bytes(), expected.Bytes(), size_t(got.ByteCount())), 0) << t;
        if (t == 0 && mode != Mode::kHeld) first = coded->GetDecodeCount();
      }
      // The bands the first tile decoded, decoded once for the row or once
      // for each tile; none beyond the views held.
      EXPECT_GT(first, 0);
      EXPECT_EQ(coded->GetDecodeCount(), mode == Mode::kTile ? 2 * first : first);
      EXPECT_GT(coded->GetBandIndexBytes(), 0);
    }
}

namespace {

// Renders the 50 x 8 tile at (x, y) through the page's band cache, keeping
// its bands, and checks it against the same tile drawn from the reference.
void ExpectTileAsDrawn(CPageBuffer& page, CPageBuffer& reference, int32_t x, int32_t y) {
  CBitmap tile, expected;
  SCompositeState state;
  ASSERT_TRUE(page.Render({.x0 = x,
                           .y0 = y,
                           .x1 = x + 49,
                           .y1 = y + 7,
                           .preview = &tile,
                           .state = &state,
                           .paper = Paper(),
                           .keepBands = true}));
  page.ResolvePreview(&tile, state);
  ASSERT_TRUE(Draw(reference, expected, x, y, x + 49, y + 7));
  ASSERT_EQ(tile.ByteCount(), expected.ByteCount());
  EXPECT_EQ(std::memcmp(tile.Bytes(), expected.Bytes(), size_t(tile.ByteCount())), 0)
      << x << "," << y;
}

}  // namespace

// Decoded blocks held for the rows of a screen, beside the stored ones, as
// the roam engine asks: the screen drawn again (its tiles dropped) decodes
// nothing and draws the pictures of an unbounded page, and the decoded
// blocks stay within the held bytes and one band. Rows whose decoded blocks
// come to more than asked hold none beyond the budget: every band is
// decoded again.
TEST(Render, DecodedBandsOfKeptRowsAreDrawnAgainWithoutDecoding) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 200, h = 120;
  const PgbLayout l = HalftoneCmyk(w, h, 30);
  auto reference = Open(folder, l, "a.pgb");
  ASSERT_TRUE(reference);
  // A decoded band's charge: its bytes and its block's cost.
  const int64_t bandBytes = 8 * reference->ComputeBytesInLine() + CPageBuffer::kBandBlockCost;
  const int32_t top = 8, bottom = 47;               // bands 1 to 5
  const int64_t decodedOfRows = 5 * 4 * bandBytes;  // of 4 channels
  struct Case {
    int64_t most;
    bool held;
  } cases[] = {{decodedOfRows, true}, {decodedOfRows - 1, false}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "b" + std::to_string(n++) + ".pgb";
    auto page = Open(folder, l, name.c_str());
    ASSERT_TRUE(page);
    page->SetBandBudget(2 * bandBytes);
    page->KeepStoredBandsOfRows(top, bottom, RenderRequest::kAllGroups, int64_t{1} << 30);
    page->KeepDecodedBandsOfRows(top, bottom, RenderRequest::kAllGroups, c.most);
    EXPECT_EQ(page->GetKeptDecodedBytes(), c.held ? decodedOfRows : 0);
    for (int pass = 0; pass < 2; ++pass) {
      const int64_t before = page->GetDecodeCount();
      for (int32_t y = top; y <= bottom; y += 8)
        for (int32_t x = 0; x < w; x += 50) {
          ASSERT_NO_FATAL_FAILURE(ExpectTileAsDrawn(*page, *reference, x, y)) << "pass " << pass;
          EXPECT_LE(page->GetDecodedBandBytes(),
                    page->GetBandLimit() - page->GetKeptStoredBytes() + bandBytes);
          if (c.held) {
            EXPECT_LE(page->GetDecodedBandBytes(), decodedOfRows + bandBytes);
          }
        }
      const int64_t decodes = page->GetDecodeCount() - before;
      if (pass == 0 || !c.held)
        EXPECT_GE(decodes, 20) << c.held << " pass " << pass;
      else
        EXPECT_EQ(decodes, 0) << "drawn again";
    }
  }
}

// Stored blocks kept for the rows of a screen: tiles drawn over those rows
// with a budget of two bands give the pictures of an unbounded page, every
// stored block of the rows stays held (a screen drawn again decodes without
// reading), decoded blocks keep to their own limit and the cache to the
// budget plus the kept bytes. Rows whose stored blocks come to more than
// asked keep none, and the cache drops stored blocks first as before.
TEST(Render, StoredBandsOfKeptRowsStayHeldWithinTheirBytes) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 200, h = 120;
  const PgbLayout l = HalftoneCmyk(w, h, 20);
  auto reference = Open(folder, l, "a.pgb");
  ASSERT_TRUE(reference);
  // A decoded band's charge: its bytes and its block's cost.
  const int64_t bandBytes = 8 * reference->ComputeBytesInLine() + CPageBuffer::kBandBlockCost;
  const int32_t top = 8, bottom = 47;  // bands 1 to 5
  int64_t storedOfRows = 0;
  for (int32_t b = 1; b <= 5; ++b)
    for (int32_t c = 0; c < 4; ++c)
      storedOfRows += reference->cacheTable.Charge(reference->GetStoredBandSize(b, c));
  struct Case {
    int64_t most;
    bool kept;
  } cases[] = {{storedOfRows, true}, {storedOfRows - 1, false}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "b" + std::to_string(n++) + ".pgb";
    auto page = Open(folder, l, name.c_str());
    ASSERT_TRUE(page);
    page->SetBandBudget(2 * bandBytes);
    page->KeepStoredBandsOfRows(top, bottom, RenderRequest::kAllGroups, c.most);
    EXPECT_EQ(page->GetKeptStoredBytes(), c.kept ? storedOfRows : 0);
    for (int pass = 0; pass < 2; ++pass)
      for (int32_t y = top; y <= bottom; y += 8)
        for (int32_t x = 0; x < w; x += 50) {
          ASSERT_NO_FATAL_FAILURE(ExpectTileAsDrawn(*page, *reference, x, y));
          EXPECT_LE(page->GetCachedBandBytes(), page->GetBandLimit() + bandBytes);
          EXPECT_LE(page->GetDecodedBandBytes(), std::max(page->GetBandLimit(), 3 * bandBytes));
        }
    int32_t held = 0;
    for (int32_t b = 1; b <= 5; ++b)
      for (int32_t ch = 0; ch < 4; ++ch) {
        const auto s = page->GetSlotState(page->SlotOf(b, ch));
        ASSERT_TRUE(s);
        held += s->storedSize > 0;
      }
    if (c.kept) {
      EXPECT_EQ(held, 20);
      EXPECT_LE(page->GetDecodedBandBytes(), page->GetBandLimit() - storedOfRows + bandBytes);
    } else {
      EXPECT_LT(held, 20);
    }
  }
}

// Regions drawn band by band (each band's columns read once for all the
// regions that meet it, the bands in any order) give the pixels of the same
// regions drawn one by one: tiles over the whole page (whole rows) and over
// a narrow column of it (its bands' columns), a foot that ends inside a row
// of blocks, channels stored apart, together and alone, both byte orders,
// tinted paper and the display options. The columns of a page that does not
// hold its screen's decoded bands are decoded into the renderers' scratch,
// each band once, and not kept. Bands that do not hold whole rows of blocks
// are not drawn so.
TEST(Render, RegionsDrawnBandByBandEqualThoseDrawnOneByOne) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 1203, h = 70;
  struct Stored {
    const char* name;
    int32_t style, channels, bandHeight;
    bool highFirst;
  } const layouts[] = {{"apart", 4, 4, 8, false},
                       {"apart, high byte first", 4, 4, 8, true},
                       {"together", 3, 3, 8, false},
                       {"alone", 1, 1, 16, true},
                       {"bands of 6 rows", 4, 2, 6, false}};
  struct Look {
    const char* name;
    NamedColor paper;
    bool grey, negative, halfBlack;
  } const looks[] = {{"plain", Paper(), false, false, false},
                     {"tinted paper", Paper(0.9f, 0.8f, 0.6f), false, false, false},
                     {"grey, half black", Paper(), true, false, true},
                     {"negative", Paper(0.5f, 1, 1), false, true, false}};
  const Ink inks[] = {kCyan, kMagenta, kYellow, kBlack};
  int n = 0;
  for (const Stored& layout : layouts) {
    PgbLayout l = Layout(w, h, 1, layout.bandHeight);
    l.style = layout.style;
    l.highByteFirst = layout.highFirst;
    for (int32_t i = 0; i < layout.channels; ++i)
      l.channels.push_back(Channel(inks[i], Halftone(w, h, i % 2 ? 50 : 4, 7 + i)));
    auto reference = Open(folder, l, ("r" + std::to_string(n) + ".pgb").c_str());
    ASSERT_TRUE(reference);
    for (const int32_t reduction : {2, 4, 8}) {
      const bool served = layout.bandHeight % reduction == 0;
      const int32_t dw = (w + reduction - 1) / reduction, dh = (h + reduction - 1) / reduction;
      for (const Look& look : looks)
        for (const bool narrow : {false, true}) {
          SCOPED_TRACE(std::string(layout.name) + ", " + look.name + ", reduced by " +
                       std::to_string(reduction) + (narrow ? ", narrow" : ""));
          auto page = Open(folder, l, ("p" + std::to_string(n++) + ".pgb").c_str());
          ASSERT_TRUE(page);
          for (CPageBuffer* p : {static_cast<CPageBuffer*>(page.get()),
                                 static_cast<CPageBuffer*>(reference.get())}) {
            ASSERT_TRUE(p->SetDrawReduction(reduction));
            p->SetGreyDisplay(look.grey);
            p->SetDisplayNegative(look.negative);
            p->SetHalfBlack(look.halfBlack);
          }
          EXPECT_EQ(CBandByBandRender::Serves(*page), served);
          // Tiles of 24 x 5: their rows meet the bands anywhere.
          const int32_t left = narrow ? 320 / reduction : 0;
          const int32_t right = narrow ? left + 48 : dw;
          struct Tile {
            int32_t x0, y0, x1, y1;
            CBitmap got;
            SCompositeState state;
          };
          std::deque<Tile> tiles;  // bitmaps stay where they are
          for (int32_t y = 0; y < dh; y += 5)
            for (int32_t x = left; x < right; x += 24) {
              Tile& t = tiles.emplace_back();
              t.x0 = x;
              t.y0 = y;
              t.x1 = std::min(x + 23, right - 1);
              t.y1 = std::min(y + 4, dh - 1);
            }
          CBandByBandRender render(*page, true);
          for (Tile& t : tiles)
            ASSERT_EQ(render.AddRegion({.x0 = t.x0,
                                        .y0 = t.y0,
                                        .x1 = t.x1,
                                        .y1 = t.y1,
                                        .preview = &t.got,
                                        .state = &t.state,
                                        .paper = look.paper}),
                      served);
          if (!served) continue;
          for (int32_t b = render.LastBand(); b >= render.FirstBand(); --b)
            ASSERT_TRUE(render.DrawBand(b)) << b;
          for (size_t k = 0; k < tiles.size(); ++k) {
            const Tile& t = tiles[k];
            EXPECT_TRUE(render.Drawn(k));
            CBitmap expected;
            ASSERT_TRUE(Draw(*reference, expected, t.x0, t.y0, t.x1, t.y1, look.paper));
            ASSERT_EQ(t.got.ByteCount(), expected.ByteCount()) << k;
            EXPECT_EQ(std::memcmp(t.got.Bytes(), expected.Bytes(), size_t(t.got.ByteCount())), 0)
                << t.x0 << "," << t.y0;
          }
          if (narrow && layout.style != 3) {
            // Every coded band once (the dense channels are stored raw).
            int64_t coded = 0;
            for (int32_t s = 0; s < page->GetSlotCount(); ++s)
              coded += page->GetBandSize(s) > 0 && page->IsBandCompressed(s);
            EXPECT_GT(coded, 0);
            EXPECT_EQ(page->GetDecodeCount(), coded);
            EXPECT_EQ(page->GetDecodedColumnBytes(), 0);
          }
        }
    }
  }
}

// Regions drawn band by band and resolved composite every channel of a band
// in one pass, the accumulators held in registers through the channels'
// look-ups and clamps; the pixels must be those of the channels composited
// one after another and resolved. A table of inks and families whose
// bounds clamp at different channels (or never), a white ink whose
// contribution leaves nothing to bound (the next ink sets the accumulators
// again), tinted paper (the first ink adds to the paper's), the display
// options; regions wide enough for the vector passes, and not multiples of
// them; blocks small enough to be composited from their counts, and not.
TEST(Render, RegionsCompositedInOnePassEqualChannelAfterChannel) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 1203, h = 48;
  constexpr Ink kWhite{"White", 1, 1, 1}, kDark{"Dark", 0.1, 0.05, 0.2},
      kOrange{"Orange", 1, 0.5, 0}, kRed{"Red", 1, 0, 0}, kGreen{"Green", 0, 1, 0},
      kBlue{"Blue", 0, 0, 1}, kSpot{"Spot", 0.8, 0.1, 0.1};
  struct Case {
    const char* name;
    const char* family;
    std::vector<Ink> inks;
    NamedColor paper;
    bool negative, halfStrength;
  };
  const Case cases[] = {
      {"eight dark inks: clamped at the fifth",
       "DeviceCMYK",
       {kBlack, kDark, kBlack, kDark, kBlack, kDark, kBlack, kDark},
       Paper(),
       false,
       false},
      {"process and spot inks: clamped late",
       "DeviceCMYK",
       {kCyan, kMagenta, kYellow, kBlack, kOrange, kGreen, kSpot, kBlue},
       Paper(),
       false,
       false},
      {"light inks: never clamped", "DeviceCMYK", {kYellow, kCyan}, Paper(), false, false},
      {"a white ink first", "DeviceCMYK", {kWhite, kMagenta, kWhite, kDark}, Paper(), false, false},
      {"tinted paper",
       "DeviceCMYK",
       {kDark, kOrange, kBlack},
       Paper(0.9f, 0.7f, 0.5f),
       false,
       false},
      {"negative, half strength", "DeviceCMYK", {kBlack, kSpot, kDark}, Paper(), true, true},
      {"lights of a screen", "DeviceRGB", {kRed, kGreen, kBlue, kOrange}, Paper(), false, false},
      {"components", "DeviceLab", {kBlack, kCyan, kMagenta, kYellow}, Paper(), false, false},
  };
  int n = 0;
  for (const Case& c : cases)
    for (const int32_t style : {3, 4}) {
      PgbLayout l = Layout(w, h, 1, 8);
      l.style = style;
      l.highByteFirst = false;
      l.family = c.family;
      for (size_t i = 0; i < c.inks.size(); ++i)
        l.channels.push_back(
            Channel(c.inks[i], Halftone(w, h, 30 + 9 * static_cast<int>(i), 11 + uint32_t(i))));
      auto page = Open(folder, l, ("q" + std::to_string(n) + ".pgb").c_str());
      auto reference = Open(folder, l, ("s" + std::to_string(n++) + ".pgb").c_str());
      ASSERT_TRUE(page && reference);
      // The blocks' counts looked up with their colours (up to 63 pixels a
      // block), and their greys.
      for (const int32_t reduction : {2, 4, 8}) {
        SCOPED_TRACE(std::string(c.name) + ", style " + std::to_string(style) + ", reduced by " +
                     std::to_string(reduction));
        for (CPageBuffer* p :
             {static_cast<CPageBuffer*>(page.get()), static_cast<CPageBuffer*>(reference.get())}) {
          ASSERT_TRUE(p->SetDrawReduction(reduction));
          p->SetDisplayNegative(c.negative);
          p->SetHalfStrength(c.halfStrength);
        }
        // A region of the whole width and three side by side, each a few
        // rows of blocks.
        const int32_t dw = (w + reduction - 1) / reduction, dh = (h + reduction - 1) / reduction;
        struct Region {
          int32_t x0, y0, x1, y1;
          CBitmap got;
          SCompositeState state;
        };
        std::deque<Region> regions;
        const auto add = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
          Region& r = regions.emplace_back();
          r.x0 = x0, r.y0 = y0, r.x1 = x1, r.y1 = y1;
        };
        add(0, 0, dw - 1, 2);
        for (const auto& [x0, x1] :
             {std::pair{0, dw / 2 - 1}, {dw / 2, dw * 3 / 4}, {dw * 3 / 4 + 1, dw - 1}})
          add(x0, 3, x1, dh - 1);
        CBandByBandRender render(*page, true);
        for (Region& r : regions)
          ASSERT_TRUE(render.AddRegion({.x0 = r.x0,
                                        .y0 = r.y0,
                                        .x1 = r.x1,
                                        .y1 = r.y1,
                                        .preview = &r.got,
                                        .state = &r.state,
                                        .paper = c.paper}));
        for (int32_t b = render.FirstBand(); b <= render.LastBand(); ++b)
          ASSERT_TRUE(render.DrawBand(b)) << b;
        for (size_t k = 0; k < regions.size(); ++k) {
          const Region& r = regions[k];
          EXPECT_TRUE(render.Drawn(k));
          CBitmap expected;
          ASSERT_TRUE(Draw(*reference, expected, r.x0, r.y0, r.x1, r.y1, c.paper));
          ASSERT_EQ(r.got.ByteCount(), expected.ByteCount()) << k;
          int64_t differing = 0, first = -1;
          for (int64_t x = 0; x < expected.PlaneBytes(); ++x)
            if (r.got.Pixels()[x] != expected.Pixels()[x] && differing++ == 0) first = x;
          EXPECT_EQ(differing, 0) << "region " << k << ", first at pixel " << first;
        }
      }
    }
}

// Regions of one band drawn band by band may start from different
// accumulators: one the first page drawn into its preview, the one beside
// it a page drawn over an earlier one (whose first channel adds). The
// first is composited in one pass, the second channel after channel, and
// neither may count its channels over the other's planes before they are
// composited; both must be what the pages drawn one by one give.
TEST(Render, RegionsOfABandStartingFromDifferentPagesKeepTheirOwnCounts) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 640, h = 32, reduction = 4;
  const int32_t dw = w / reduction, dh = h / reduction;
  const auto layout = [&](uint32_t seed) {
    PgbLayout l = Layout(w, h, 1, 8);
    const Ink inks[] = {kCyan, kMagenta, kYellow, kBlack};
    for (uint32_t i = 0; i < 4; ++i)
      l.channels.push_back(Channel(inks[i], Halftone(w, h, 20 + 15 * int(i), seed + i)));
    return l;
  };
  auto under = Open(folder, layout(3), "under.pgb");
  auto over = Open(folder, layout(40), "over.pgb");
  auto underReference = Open(folder, layout(3), "under-reference.pgb");
  auto overReference = Open(folder, layout(40), "over-reference.pgb");
  ASSERT_TRUE(under && over && underReference && overReference);
  for (CPageBuffer* p : {under.get(), over.get(), underReference.get(), overReference.get()})
    ASSERT_TRUE(p->SetDrawReduction(reduction));
  // The left region holds the top page alone; the right one the page under
  // it already, as a view of two files leaves it before the last.
  CBitmap left, right;
  SCompositeState leftState, rightState;
  ASSERT_TRUE(under->Render({.x0 = dw / 2,
                             .y0 = 0,
                             .x1 = dw - 1,
                             .y1 = dh - 1,
                             .preview = &right,
                             .state = &rightState}));
  CBandByBandRender render(*over, true);
  ASSERT_TRUE(render.AddRegion(
      {.x0 = 0, .y0 = 0, .x1 = dw / 2 - 1, .y1 = dh - 1, .preview = &left, .state = &leftState}));
  ASSERT_TRUE(render.AddRegion({.x0 = dw / 2,
                                .y0 = 0,
                                .x1 = dw - 1,
                                .y1 = dh - 1,
                                .preview = &right,
                                .state = &rightState,
                                .first = false}));
  for (int32_t b = render.FirstBand(); b <= render.LastBand(); ++b)
    ASSERT_TRUE(render.DrawBand(b)) << b;

  CBitmap leftExpected, rightExpected;
  ASSERT_TRUE(Draw(*overReference, leftExpected, 0, 0, dw / 2 - 1, dh - 1));
  SCompositeState state;
  ASSERT_TRUE(underReference->Render({.x0 = dw / 2,
                                      .y0 = 0,
                                      .x1 = dw - 1,
                                      .y1 = dh - 1,
                                      .preview = &rightExpected,
                                      .state = &state}));
  ASSERT_TRUE(overReference->Render({.x0 = dw / 2,
                                     .y0 = 0,
                                     .x1 = dw - 1,
                                     .y1 = dh - 1,
                                     .preview = &rightExpected,
                                     .state = &state,
                                     .first = false}));
  overReference->ResolvePreview(&rightExpected, state);
  for (const auto& [name, got, expected] :
       {std::tuple{"left", &left, &leftExpected}, {"right", &right, &rightExpected}}) {
    ASSERT_EQ(got->ByteCount(), expected->ByteCount()) << name;
    EXPECT_EQ(std::memcmp(got->Bytes(), expected->Bytes(), size_t(got->ByteCount())), 0) << name;
  }
}
