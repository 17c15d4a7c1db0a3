// The tile grid of the current view, the mapping between display pixels and
// tile positions under the orientations and the aspect mode, the window of
// rendered tiles kept between requests (sized by the free memory), and the
// tile requests of the panes.
#include <algorithm>
#include <new>

#include "foundation/Memory.h"
#include "roam/RoamManager.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;

int32_t CeilTiles(int32_t pixels) {
  return static_cast<int32_t>((int64_t{pixels} + kTileSide - 1) / kTileSide);
}

}  // namespace

int32_t CRoamManager::WindowSizeFor(int64_t avail) {
  static constexpr int64_t kThresholds[] = {1024, 896, 768, 640, 512, 384, 256,
                                            224,  192, 160, 128, 96,  64,  32};
  int32_t size = 155;
  for (const int64_t t : kThresholds)
    if (avail <= t * kMiB - 1) size -= 10;
  return size / 5;
}

void CRoamManager::RebuildTileGrid(bool invalidate, bool reallocate) {
  if (invalidate) InvalidateTiles();
  const ViewSize s = GetPageSize({.magnify = false, .aspect = false, .selection = true});
  int32_t columns = CeilTiles(s.width), rows = CeilTiles(s.height);
  if (aspectMode_ == 2) columns *= 2;
  if (aspectMode_ == 3) rows *= 2;
  const int64_t layers = aspectMode_ == 1 ? 2 : 1;
  const int64_t count = int64_t{columns} * rows * layers;
  gridColumns_ = columns;
  gridRows_ = rows;
  if (!reallocate) return;
  // The grid is a size only: tiles are kept by position, so a page of any
  // claimed size costs nothing until its tiles are drawn.
  if (count != gridSlotCount_) {
    FreeTileCache();
    gridSlotCount_ = count;
  }
}

void CRoamManager::InvalidateTiles() {
  if (!windowValid_) return;
  windowValid_ = false;
  FreeTileRange(window_);
}

CRoamManager::TileSlot* CRoamManager::FindTileSlot(int32_t column, int32_t row) {
  const auto found = tileCache_.find(TileKey(column, row));
  return found == tileCache_.end() ? nullptr : &found->second;
}

void CRoamManager::FreeTileRange(const TileRect& range) {
  for (auto i = tileCache_.begin(); i != tileCache_.end();) {
    const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(i->first));
    const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(i->first >> 32));
    if (x >= range.left && x <= range.right && y >= range.top && y <= range.bottom)
      i = tileCache_.erase(i);
    else
      ++i;
  }
}

void CRoamManager::FreeTileCache() {
  tileCache_.clear();
  windowValid_ = false;
}

void CRoamManager::PixelToTile(int32_t x, int32_t y, int32_t& column, int32_t& row) {
  const ViewSize all = GetPageSize({.magnify = false, .aspect = true, .selection = true});
  const ViewSize one = GetPageSize({.magnify = false, .aspect = false, .selection = true});
  x = std::clamp(x, 0, std::max(all.width - 1, 0));
  y = std::clamp(y, 0, std::max(all.height - 1, 0));
  int32_t startColumn = 0, startRow = 0;
  if (x >= one.width && one.width > 0) {
    x -= one.width;
    startColumn = CeilTiles(one.width);
  }
  if (y >= one.height && one.height > 0) {
    y -= one.height;
    startRow = CeilTiles(one.height);
  }
  const int32_t o = orientation_;
  if (o >= 1 && o <= 4 && one.width % kTileSide != 0) x += kTileSide - one.width % kTileSide;
  if (o >= 3 && o <= 6 && one.height % kTileSide != 0) y += kTileSide - one.height % kTileSide;
  column = x / kTileSide + startColumn;
  row = y / kTileSide + startRow;
}

bool CRoamManager::PlaceTile(CBitmap& tile, int32_t a, int32_t b) {
  const ViewSize one = GetPageSize({.magnify = false, .aspect = false, .selection = true});
  const int32_t c = aspectMode_ == 2 ? gridColumns_ / 2 : gridColumns_;
  const int32_t f = aspectMode_ == 3 ? gridRows_ / 2 : gridRows_;
  int32_t offsetX = 0, offsetY = 0;
  if (a >= c) {
    a -= c;
    offsetX = one.width;
  }
  if (b >= f) {
    b -= f;
    offsetY = one.height;
  }
  const int32_t o = orientation_;
  if (!tile.Orient(o)) return false;
  int32_t left =
      o >= 1 && o <= 4 ? one.width - tile.Width() - (c - 1 - a) * kTileSide : a * kTileSide;
  int32_t top =
      o >= 3 && o <= 6 ? one.height - tile.Height() - (f - 1 - b) * kTileSide : b * kTileSide;
  left += offsetX;
  top += offsetY;
  if (magnification_ > 1) {
    left *= magnification_;
    top *= magnification_;
  }
  tile.SetPosition(left, top);
  return true;
}

TileRect CRoamManager::PageTileRect(int32_t a, int32_t b, bool wholePage) {
  const ViewSize one = GetPageSize({.magnify = false, .aspect = false, .selection = true});
  const bool turned = (orientation_ & 2) != 0;
  const int32_t wp = turned ? one.height : one.width;
  const int32_t hp = turned ? one.width : one.height;
  if (wholePage) return {0, 0, wp - 1, hp - 1};
  const int32_t c = aspectMode_ == 2 ? gridColumns_ / 2 : gridColumns_;
  const int32_t f = aspectMode_ == 3 ? gridRows_ / 2 : gridRows_;
  if (a >= c) a -= c;
  if (b >= f) b -= f;
  int32_t pc = a, pr = b;
  switch (orientation_) {
    case 1:
      pc = c - a - 1, pr = b;
      break;
    case 2:
      pc = b, pr = c - a - 1;
      break;
    case 3:
      pc = f - b - 1, pr = c - a - 1;
      break;
    case 4:
      pc = c - a - 1, pr = f - b - 1;
      break;
    case 5:
      pc = a, pr = f - b - 1;
      break;
    case 6:
      pc = f - b - 1, pr = a;
      break;
    case 7:
      pc = b, pr = a;
      break;
    default:
      break;
  }
  TileRect r;
  r.left = pc * kTileSide;
  r.top = pr * kTileSide;
  r.right = std::min(r.left + kTileSide - 1, wp - 1);
  r.bottom = std::min(r.top + kTileSide - 1, hp - 1);
  return r;
}

TileResult CRoamManager::GetTiles(const TileRect& rect, CBitmap** tiles, CBitmap** values,
                                  int32_t& skip) {
  // Memory that runs out while tiles are kept or drawn ends the request
  // like a tile that cannot be drawn (without a message: the pane asks
  // again); the tiles kept so far stay valid.
  try {
    return RequestTiles(rect, tiles, values, skip);
  } catch (const std::bad_alloc&) {
    tileRequestState_ = 2;
    tiles[0] = nullptr;
    if (values) values[0] = nullptr;
    return TileResult::kFailed;
  }
}

TileResult CRoamManager::RequestTiles(const TileRect& rect, CBitmap** tiles, CBitmap** values,
                                      int32_t& skip) {
  const int32_t limit = temporaryMode_ ? kMaxTilesPerTemporaryCall : kMaxTilesPerCall;
  TileRect r = rect;
  if (magnification_ > 1) {
    r.left /= magnification_;
    r.top /= magnification_;
    r.right /= magnification_;
    r.bottom /= magnification_;
  }
  int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  PixelToTile(r.left, r.top, c0, r0);
  PixelToTile(r.right, r.bottom, c1, r1);
  if (gridColumns_ <= 0 || gridRows_ <= 0 || gridSlotCount_ == 0) {
    tiles[0] = nullptr;
    if (values) values[0] = nullptr;
    return files_.empty() ? TileResult::kNothingShown : TileResult::kFailed;
  }
  // Cache pass.
  TileResult result = TileResult::kComplete;
  int32_t taken = 0, position = 0;
  bool missing = false;
  for (int32_t y = r0; y <= r1 && result == TileResult::kComplete; ++y)
    for (int32_t x = c0; x <= c1; ++x, ++position) {
      if (position < skip) continue;
      if (taken == limit) {
        result = TileResult::kMore;
        break;
      }
      TileSlot* slot = FindTileSlot(x, y);
      tiles[taken] = slot ? slot->tile.get() : nullptr;
      if (!tiles[taken]) missing = true;
      if (values) {
        CBitmap* v = slot ? slot->value.get() : nullptr;
        if (v && v->Depth() != groupCount_) {
          slot->value.reset();
          v = nullptr;
        }
        values[taken] = v;
        if (!v) missing = true;
      }
      ++taken;
    }
  if (taken < kMaxTilesPerCall) {
    tiles[taken] = nullptr;
    if (values) values[taken] = nullptr;
  }
  if (!missing) {
    skip += taken;
    return result;
  }

  if (temporaryMode_) InvalidateTiles();
  const int64_t free = GetFreeMemory();
  if (free < kMiB) {
    if (windowSize_ > 10) --windowSize_;
    if (windowSize_ > initialWindowSize_) --windowSize_;
  } else {
    if (free > 8 * kMiB && windowSize_ < initialWindowSize_) ++windowSize_;
    if (free < 32 * kMiB && windowSize_ > initialWindowSize_) --windowSize_;
    if (free > 64 * kMiB && windowSize_ < kLargestWindow) ++windowSize_;
  }
  const int32_t e = windowSize_;
  if (!windowValid_) {
    window_ = {c0, r0, c1, r1};
    windowValid_ = true;
  } else {
    const TileRect u{std::min(window_.left, c0), std::min(window_.top, r0),
                     std::max(window_.right, c1), std::max(window_.bottom, r1)};
    if (u.right - u.left < e && u.bottom - u.top < e) {
      window_ = u;
    } else {
      const TileRect old = window_;
      FreeTileRange({old.left, old.top, std::min(old.right, c1 - e), old.bottom});
      FreeTileRange({std::max(c0 + e, old.left), old.top, old.right, old.bottom});
      FreeTileRange({old.left, old.top, old.right, std::min(old.bottom, r1 - e)});
      FreeTileRange({old.left, std::max(r0 + e, old.top), old.right, old.bottom});
      window_.left = std::min(c0, std::max(c1 - e + 1, old.left));
      window_.top = std::min(r0, std::max(r1 - e + 1, old.top));
      window_.right = std::max(c1, std::min(c0 + e - 1, old.right));
      window_.bottom = std::max(r1, std::min(r0 + e - 1, old.bottom));
    }
  }

  // Render pass.
  tileRequestState_ = 1;
  int32_t delivered = 0;
  position = 0;
  bool done = false;
  for (int32_t y = r0; y <= r1 && !done; ++y)
    for (int32_t x = c0; x <= c1; ++x, ++position) {
      if (position < skip) continue;
      if (delivered == limit) {
        done = true;
        break;
      }
      TileSlot& slot = tileCache_[TileKey(x, y)];
      std::unique_ptr<CBitmap> newTile, newValue;
      if (!slot.tile) newTile = std::make_unique<CBitmap>(CBitmap::kPacked);
      if (values && !slot.value) newValue = std::make_unique<CBitmap>(CBitmap::kPlanes);
      if (newTile || newValue) {
        CBitmap& tile = newTile ? *newTile : *slot.tile;
        bool nothingShown = false;
        if (!RenderTile(tile, x, y,
                        values ? (newValue ? newValue.get() : slot.value.get()) : nullptr,
                        nothingShown, false)) {
          if (!slot.tile && !slot.value) tileCache_.erase(TileKey(x, y));
          tileRequestState_ = 2;
          tiles[delivered] = nullptr;
          if (values) values[delivered] = nullptr;
          if (delivered > 0) {
            skip += delivered;
            return TileResult::kMore;
          }
          return nothingShown ? TileResult::kNothingShown : TileResult::kFailed;
        }
        if (newTile) slot.tile = std::move(newTile);
        if (newValue) slot.value = std::move(newValue);
      }
      tiles[delivered] = slot.tile.get();
      if (values) values[delivered] = slot.value.get();
      ++delivered;
    }
  tileRequestState_ = 2;
  if (delivered < kMaxTilesPerCall) {
    tiles[delivered] = nullptr;
    if (values) values[delivered] = nullptr;
  }
  if (delivered == 0) return TileResult::kFailed;
  skip += delivered;
  return result;
}
