#pragma once
// Helpers of the rendering tests: PGB pages made in memory by the fixture
// writer, opened with the PGB reader, and drawn into resolved previews.
#include <memory>

#include "PgbTestSupport.h"
#include "colour/ColorLibrary.h"
#include "foundation/Bitmap.h"

namespace rendertest {

struct Ink {
  const char* name;
  double r, g, b;
};
inline constexpr Ink kCyan{"Cyan", 0, 1, 1};
inline constexpr Ink kMagenta{"Magenta", 1, 0, 1};
inline constexpr Ink kYellow{"Yellow", 1, 1, 0};
inline constexpr Ink kBlack{"Black", 0, 0, 0};

inline PgbChannel Channel(const Ink& ink, Bytes raster) {
  PgbChannel c;
  c.name = ink.name;
  c.rgb[0] = ink.r;
  c.rgb[1] = ink.g;
  c.rgb[2] = ink.b;
  c.raster = std::move(raster);
  return c;
}

inline PgbLayout Layout(int32_t width, int32_t height, int32_t depth, int32_t bandHeight) {
  PgbLayout l;
  l.width = width;
  l.height = height;
  l.depth = depth;
  l.bandHeight = bandHeight;
  l.packingUnit = depth == 1 ? 32 : 4;
  // 1-bit rasters are given in memory order (leftmost pixel in the high
  // bit of the first byte), which is how high-byte-first words are stored.
  l.highByteFirst = depth == 1;
  l.style = 1;
  return l;
}

// Writes the layout and opens it; every channel shown.
inline std::unique_ptr<CRIPPageBuffer> Open(ScratchFolder& folder, PgbLayout layout,
                                            const char* name = "page.pgb") {
  // Several channels are band-interleaved unless the test says otherwise.
  if (layout.channels.size() > 1 && layout.style == 1) layout.style = 3;
  std::string error;
  const Bytes file = BuildPgbFile(layout, &error);
  EXPECT_TRUE(error.empty()) << error;
  const std::string path = folder.Write(name, file);
  auto page = std::make_unique<CRIPPageBuffer>();
  if (!page->Open({.path = path.c_str()})) return nullptr;
  for (int32_t i = 0; i < page->channelCount; ++i) page->ShowSeparation(i);
  return page;
}

inline NamedColor Paper(float r = 1, float g = 1, float b = 1) {
  NamedColor c;
  c.red = r;
  c.green = g;
  c.blue = b;
  return c;
}

// Draws the display rectangle with every shown channel and resolves it.
inline bool Draw(CPageBuffer& page, CBitmap& preview, int32_t x0, int32_t y0, int32_t x1,
                 int32_t y1, const NamedColor& paper = Paper()) {
  SCompositeState state;
  if (!page.Render({.x0 = x0,
                    .y0 = y0,
                    .x1 = x1,
                    .y1 = y1,
                    .preview = &preview,
                    .state = &state,
                    .paper = paper}))
    return false;
  // Full-resolution previews (colour modes above 0) are reduced once
  // resolved to 0x00RRGGBB.
  page.ResolvePreview(&preview, state);
  return page.colorMode == 0 || page.ReducePreview(&preview);
}

inline uint32_t Grey(uint32_t v) {
  return v << 16 | v << 8 | v;
}

}  // namespace rendertest
