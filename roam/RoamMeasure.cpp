// Point and area measurements of the roam engine: the mean colour of a
// rectangle from the display tiles, the mean value of each shown separation
// from the value tiles, and the bar-code hand-off of a marked rectangle. They
// see the page as it is drawn: the current zoom level and orientation.
//
// Each reading carries the value-tile plane of its own separation. The
// planes are filled in drawing order (by group key when separations are
// grouped, by file otherwise, the front side only in the duplex view), which
// is not always the order the readings list the separations in.
#include <algorithm>
#include <vector>

#include "barcode/BarCodeReader.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/clock/Ticks.h"
#include "roam/RoamManager.h"

namespace {

// Ticks between two looks for the shown files from the measurements.
constexpr uint64_t kFileLookInterval = 60;

// Calls `visit(column, row, index)` for every pixel of the area inside the
// tile, index being the pixel's position in the tile's data.
template <typename F>
void ForCoveredPixels(const CBitmap& tile, int32_t magnification, int32_t x0, int32_t y0,
                      int32_t x1, int32_t y1, F&& visit) {
  int32_t tx = tile.X(), ty = tile.Y();
  if (magnification > 1) {
    tx /= magnification;
    ty /= magnification;
  }
  const int32_t c0 = std::max(x0, tx), c1 = std::min(x1, tx + tile.Width() - 1);
  const int32_t r0 = std::max(y0, ty), r1 = std::min(y1, ty + tile.Height() - 1);
  for (int32_t row = r0; row <= r1; ++row) {
    const int64_t base = int64_t{row - ty} * tile.Width() - tx;
    for (int32_t column = c0; column <= c1; ++column) visit(column, row, base + column);
  }
}

// The bar code decoders know two levels, no ink (0) and full ink (255), and
// take a value between them only as an edge within a pixel. A contone
// separation's solid ink is often less than full (a rich black of 89 %, a
// 72 % cyan under it), and none of its bars read: the strip's darkest value,
// from half ink on, is made full ink, the others in proportion. A strip that
// holds full ink somewhere, as every 1-bit page does, is left as it is.
void StretchToFullInk(std::vector<uint8_t>& strip) {
  const uint8_t darkest = strip.empty() ? 0 : *std::max_element(strip.begin(), strip.end());
  if (darkest < 128 || darkest == 255) return;
  for (uint8_t& v : strip) v = static_cast<uint8_t>(std::min(255, v * 255 / darkest));
}

}  // namespace

CRoamManager::AreaPreparation CRoamManager::PrepareMeasureArea(int32_t x0, int32_t y0, int32_t x1,
                                                               int32_t y1, bool withValues,
                                                               MeasureArea& area) {
  const ViewSize page = GetPageSize({.magnify = true, .aspect = true, .selection = true});
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (x1 < 0 || y1 < 0 || x0 >= page.width || y0 >= page.height) return AreaPreparation::kOffPage;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, page.width - 1);
  y1 = std::min(y1, page.height - 1);
  // A measurement reads tiles drawn before, perhaps before a file of the
  // page was deleted or replaced: the files are looked for first, and the
  // tiles then refuse one lost. The pointer measures at every move and a
  // look is a stat of each shown file, perhaps on a network share: it is
  // made at most once a second. While a file is lost the tiles refuse it
  // and look for it themselves.
  if (!HasLostFiles() &&
      (!filesLookedFor_ || platform::Ticks() - lastFileLook_ >= kFileLookInterval))
    LookForLostFiles();
  int32_t skip = 0;
  std::fill(std::begin(area.tiles), std::end(area.tiles), nullptr);
  std::fill(std::begin(area.values), std::end(area.values), nullptr);
  if (GetTiles({x0, y0, x1, y1}, area.tiles, withValues ? area.values : nullptr, skip) !=
      TileResult::kComplete)
    return AreaPreparation::kFailed;
  const int32_t m = magnification_;
  area.middleRow = (y0 + y1) / 2 - y0;
  area.middleColumn = (x0 + x1) / 2 - x0;
  if (m > 1) {
    x0 /= m;
    y0 /= m;
    x1 /= m;
    y1 /= m;
    area.middleRow /= m;
    area.middleColumn /= m;
  }
  area.x0 = x0;
  area.y0 = y0;
  area.x1 = x1;
  area.y1 = y1;
  return AreaPreparation::kReady;
}

std::vector<CRoamManager::ShownSeparation> CRoamManager::ListShownSeparations(bool frontSideOnly) {
  std::vector<ShownSeparation> list;
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    const CPageBuffer& page = *GetDisplayBuffer(i);
    if (frontSideOnly && duplexView_ && page.backSide != duplexFrontSide_) continue;
    for (int32_t c = 0; c < page.ColorantCount(); ++c)
      if (page.IsSeparationShown(c)) list.push_back({i, c, page.GetColorantName(c), -1});
  }
  // The planes in the order the tiles are drawn (RenderTile): by group, by
  // file, by channel, front side only, at most one plane per group.
  const int32_t turns = grouping_ ? groupCount_ : 1;
  int32_t plane = 0;
  for (int32_t g = 0; g < turns; ++g) {
    const int32_t group = grouping_ ? g : RenderRequest::kAllGroups;
    for (int32_t i = 0; i < GetFileCount(); ++i) {
      if (!IsBufferRendered(i, group, true)) continue;
      const CPageBuffer& page = *GetDisplayBuffer(i);
      if (duplexView_ && page.backSide != duplexFrontSide_) continue;
      for (int32_t c = 0; c < page.ColorantCount() && plane < PlaneCount(); ++c) {
        if (!page.IsDrawn(c, group)) continue;
        for (ShownSeparation& s : list)
          if (s.file == i && s.channel == c) s.plane = plane;
        ++plane;
      }
    }
  }
  return list;
}

void CRoamManager::ClearDensityResults(DensityReadings& out) {
  out.fill({});
  const std::vector<ShownSeparation> shown = ListShownSeparations(true);
  for (size_t k = 0; k < shown.size() && k < out.size(); ++k) out[k].name = shown[k].name;
}

bool CRoamManager::MeasureColorInRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                      ColorReading& out) {
  MeasureArea area;
  switch (PrepareMeasureArea(x0, y0, x1, y1, false, area)) {
    case AreaPreparation::kOffPage:
      out = {100, 100, 100};
      return true;
    case AreaPreparation::kFailed:
      return false;
    case AreaPreparation::kReady:
      break;
  }
  int64_t red = 0, green = 0, blue = 0;
  for (int32_t t = 0; t < kMaxTilesPerCall && area.tiles[t]; ++t) {
    const CBitmap& tile = *area.tiles[t];
    const uint32_t* pixels = tile.Pixels();
    ForCoveredPixels(tile, magnification_, area.x0, area.y0, area.x1, area.y1,
                     [&](int32_t, int32_t, int64_t index) {
                       const uint32_t p = pixels[index];
                       blue += p & 0xFF;
                       green += (p >> 8) & 0xFF;
                       red += (p >> 16) & 0xFF;
                     });
  }
  const double scale = 100.0 / (static_cast<double>(area.PixelCount()) * 255.0);
  out.red = static_cast<float>(static_cast<double>(red) * scale);
  out.green = static_cast<float>(static_cast<double>(green) * scale);
  out.blue = static_cast<float>(static_cast<double>(blue) * scale);
  return true;
}

bool CRoamManager::MeasureColorAtPoint(int32_t x, int32_t y, ColorReading& out) {
  TileRect r;
  if (!GetSampleRect(x, y, r)) {
    out = {100, 100, 100};
    return true;
  }
  return MeasureColorInRect(r.left, r.top, r.right, r.bottom, out);
}

bool CRoamManager::MeasureDensityInRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                        DensityReadings& out) {
  MeasureArea area;
  switch (PrepareMeasureArea(x0, y0, x1, y1, true, area)) {
    case AreaPreparation::kOffPage:
      ClearDensityResults(out);
      return true;
    case AreaPreparation::kFailed:
      return false;
    case AreaPreparation::kReady:
      break;
  }
  ClearDensityResults(out);
  const std::vector<ShownSeparation> shown = ListShownSeparations(true);
  const double scale = 100.0 / (static_cast<double>(area.PixelCount()) * 255.0);
  for (size_t k = 0; k < shown.size() && k < out.size(); ++k) {
    const int32_t plane = shown[k].plane;
    if (plane < 0) continue;
    int64_t sum = 0;
    for (int32_t t = 0; t < kMaxTilesPerCall && area.values[t]; ++t) {
      const CBitmap& tile = *area.values[t];
      if (plane >= tile.Depth()) continue;
      const uint8_t* data = tile.Plane(plane);
      ForCoveredPixels(tile, magnification_, area.x0, area.y0, area.x1, area.y1,
                       [&](int32_t, int32_t, int64_t index) { sum += data[index]; });
    }
    out[k].value = static_cast<float>(static_cast<double>(sum) * scale);
  }
  return true;
}

bool CRoamManager::MeasureDensityAtPoint(int32_t x, int32_t y, DensityReadings& out) {
  TileRect r;
  if (!GetSampleRect(x, y, r)) {
    ClearDensityResults(out);
    return true;
  }
  return MeasureDensityInRect(r.left, r.top, r.right, r.bottom, out);
}

bool CRoamManager::ReadBarcodeRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                     CBarCodeReader& reader, bool keepSelection) {
  MeasureArea area;
  if (PrepareMeasureArea(x0, y0, x1, y1, true, area) != AreaPreparation::kReady) return false;
  const int32_t w = area.x1 - area.x0 + 1, h = area.y1 - area.y0 + 1;
  // The rectangle is read as the page holds it, whatever turn and mirror
  // it is shown with: the decoders read rows, and a symbol read upright
  // reads turned and mirrored too. Page pixel (x, y) of the rectangle is
  // shown where the page's orientation puts it (CBitmap::Orient).
  const OrientationCode code = orientation_ & 7;
  const bool turned = (code & 2) != 0;
  const int32_t pw = turned ? h : w, ph = turned ? w : h;
  const auto shownAt = [&](int32_t x, int32_t y) -> int64_t {
    int32_t sx = x, sy = y;
    switch (code) {
      case 1:
        sx = pw - 1 - x;
        break;
      case 2:
        sx = ph - 1 - y, sy = x;
        break;
      case 3:
        sx = ph - 1 - y, sy = pw - 1 - x;
        break;
      case 4:
        sx = pw - 1 - x, sy = ph - 1 - y;
        break;
      case 5:
        sy = ph - 1 - y;
        break;
      case 6:
        sx = y, sy = pw - 1 - x;
        break;
      case 7:
        sx = y, sy = x;
        break;
      default:
        break;
    }
    return int64_t{sy} * w + sx;
  };
  // The row of the page through the middle of the rectangle as shown.
  const int32_t middle = code <= 1   ? area.middleRow
                         : code <= 3 ? ph - 1 - area.middleColumn
                         : code <= 5 ? ph - 1 - area.middleRow
                                     : area.middleColumn;
  std::vector<uint8_t> shown, strip;
  try {
    shown.resize(static_cast<size_t>(area.PixelCount()));
    if (code != 0) strip.resize(shown.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Along the page's rows, the page's own horizontal resolution at the
  // level shown (the view's across is the page's vertical one when turned).
  const ViewResolution r = GetResolution(false);
  const double resolution = turned ? r.y : r.x;
  for (const ShownSeparation& s : ListShownSeparations(false)) {
    if (s.plane < 0) continue;
    std::fill(shown.begin(), shown.end(), uint8_t{0});
    for (int32_t t = 0; t < kMaxTilesPerCall && area.values[t]; ++t) {
      const CBitmap& tile = *area.values[t];
      if (s.plane >= tile.Depth()) continue;
      const uint8_t* data = tile.Plane(s.plane);
      ForCoveredPixels(tile, magnification_, area.x0, area.y0, area.x1, area.y1,
                       [&](int32_t column, int32_t row, int64_t index) {
                         shown[static_cast<size_t>(int64_t{row - area.y0} * w + column - area.x0)] =
                             data[index];
                       });
    }
    if (code != 0)
      for (int32_t y = 0; y < ph; ++y)
        for (int32_t x = 0; x < pw; ++x)
          strip[static_cast<size_t>(int64_t{y} * pw + x)] =
              shown[static_cast<size_t>(shownAt(x, y))];
    std::vector<uint8_t>& page = code != 0 ? strip : shown;
    StretchToFullInk(page);
    reader.ReadStrip(page.data(), pw, ph, std::clamp(middle, 0, ph - 1), resolution);
  }
  return reader.PublishResults(keepSelection);
}
