// The tile grid of the current view, the mapping between display pixels and
// tile positions under the orientations and the aspect mode, the window of
// rendered tiles kept between requests (sized by the free memory), and the
// tile requests of the panes.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "foundation/Memory.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/memory/MemoryFigures.h"
#include "platform/thread/WorkerPool.h"
#include "roam/RoamManager.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;

int32_t CeilTiles(int32_t pixels) {
  return static_cast<int32_t>((int64_t{pixels} + kTileSide - 1) / kTileSide);
}

bool IsEmpty(const TileRect& r) {
  return r.left > r.right || r.top > r.bottom;
}

bool Covers(const TileRect& outer, const TileRect& inner) {
  return IsEmpty(inner) || (!IsEmpty(outer) && outer.left <= inner.left && outer.top <= inner.top &&
                            outer.right >= inner.right && outer.bottom >= inner.bottom);
}

TileRect Bounds(const TileRect& a, const TileRect& b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// What `outer` holds beyond `inner` (inside it), as up to four rectangles:
// the rows above and below, then the columns beside.
std::vector<TileRect> Beyond(const TileRect& outer, const TileRect& inner) {
  if (IsEmpty(inner)) return {outer};
  std::vector<TileRect> parts;
  const auto add = [&parts](const TileRect& r) {
    if (!IsEmpty(r)) parts.push_back(r);
  };
  add({outer.left, outer.top, outer.right, inner.top - 1});
  add({outer.left, inner.bottom + 1, outer.right, outer.bottom});
  add({outer.left, inner.top, inner.left - 1, inner.bottom});
  add({inner.right + 1, inner.top, outer.right, inner.bottom});
  return parts;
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
  ++shownChanges_;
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

ViewSize CRoamManager::ScreenTiles() const {
  // A pane whose size was not given counts as a common screen.
  constexpr int32_t kUsualWidth = 1920, kUsualHeight = 1200;
  const int32_t m = std::max(magnification_, 1);
  const int32_t w = viewWidth_ > 0 ? viewWidth_ : kUsualWidth;
  const int32_t h = viewHeight_ > 0 ? viewHeight_ : kUsualHeight;
  // A screen that does not start on a tile edge touches one more.
  return {CeilTiles((w + m - 1) / m) + 1, CeilTiles((h + m - 1) / m) + 1};
}

int64_t CRoamManager::GetTilesKeptBeyondRequest() const {
  constexpr int64_t kScreensKept = 2;
  const ViewSize screen = ScreenTiles();
  return kScreensKept * screen.width * screen.height;
}

std::vector<std::unique_ptr<CBitmap>> CRoamManager::DropTilesFarFrom(const TileRect& request) {
  std::vector<std::unique_ptr<CBitmap>> dropped;
  const int64_t kept = GetTilesKeptBeyondRequest();
  if (static_cast<int64_t>(tileCache_.size()) <= kept) return dropped;
  // Distance in tiles from the request's rectangle, the larger of the two
  // directions; equal distances go by position, so that the same drag
  // keeps the same tiles.
  std::vector<std::pair<int64_t, uint64_t>> outside;
  for (const auto& [key, slot] : tileCache_) {
    const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(key));
    const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
    const int64_t dx =
        std::max({int64_t{request.left} - x, int64_t{x} - request.right, int64_t{0}});
    const int64_t dy =
        std::max({int64_t{request.top} - y, int64_t{y} - request.bottom, int64_t{0}});
    if (dx > 0 || dy > 0) outside.emplace_back(std::max(dx, dy), key);
  }
  if (static_cast<int64_t>(outside.size()) <= kept) return dropped;
  const auto nearest = outside.begin() + kept;
  std::nth_element(outside.begin(), nearest, outside.end());
  for (auto i = nearest; i != outside.end(); ++i) {
    const auto found = tileCache_.find(i->second);
    if (found->second.tile) dropped.push_back(std::move(found->second.tile));
    tileCache_.erase(found);
  }
  return dropped;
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
  if (!tile.Orient(orientation_)) return false;
  PositionTile(tile, a, b);
  return true;
}

void CRoamManager::PositionTile(CBitmap& tile, int32_t a, int32_t b) {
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
}

TileRect CRoamManager::WholeTile(int32_t a, int32_t b) {
  const TileRect t = PageTileRect(a, b, false);
  return {0, 0, t.right - t.left, t.bottom - t.top};
}

TileRect CRoamManager::ShownPartOfTile(int32_t a, int32_t b, const TileRect& shown) {
  const ViewSize one = GetPageSize({.magnify = false, .aspect = false, .selection = true});
  const int32_t c = aspectMode_ == 2 ? gridColumns_ / 2 : gridColumns_;
  const int32_t f = aspectMode_ == 3 ? gridRows_ / 2 : gridRows_;
  // The rectangle on the copy of the page the tile belongs to.
  const int32_t dx = a >= c ? one.width : 0, dy = b >= f ? one.height : 0;
  const int32_t x0 = std::max(shown.left - dx, 0), x1 = std::min(shown.right - dx, one.width - 1);
  const int32_t y0 = std::max(shown.top - dy, 0), y1 = std::min(shown.bottom - dy, one.height - 1);
  if (x0 > x1 || y0 > y1) return {};
  // The page pixel under a view pixel: the turn undone.
  const bool turned = (orientation_ & 2) != 0;
  const int32_t w = turned ? one.height : one.width;
  const int32_t h = turned ? one.width : one.height;
  const auto onPage = [&](int32_t x, int32_t y) -> std::pair<int32_t, int32_t> {
    switch (orientation_) {
      case 1:
        return {w - 1 - x, y};
      case 2:
        return {y, h - 1 - x};
      case 3:
        return {w - 1 - y, h - 1 - x};
      case 4:
        return {w - 1 - x, h - 1 - y};
      case 5:
        return {x, h - 1 - y};
      case 6:
        return {w - 1 - y, x};
      case 7:
        return {y, x};
      default:
        return {x, y};
    }
  };
  const auto [px0, py0] = onPage(x0, y0);
  const auto [px1, py1] = onPage(x1, y1);
  const TileRect t = PageTileRect(a, b, false);
  const TileRect part{std::max(std::min(px0, px1), t.left) - t.left,
                      std::max(std::min(py0, py1), t.top) - t.top,
                      std::min(std::max(px0, px1), t.right) - t.left,
                      std::min(std::max(py0, py1), t.bottom) - t.top};
  if (part.left > part.right || part.top > part.bottom) return {};
  return part;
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
  // A page file gone since the view opened it is not drawn from the
  // readers opened before (LookForLostFiles; one put back draws again); a
  // level shown from the stand-in picture while its copies failed would
  // stay blank.
  if ((HasLostFiles() && !LookForReturnedFiles()) ||
      (separationsState_ == BackgroundState::kFailed && IsStandingIn())) {
    tiles[0] = nullptr;
    if (values) values[0] = nullptr;
    return TileResult::kFailed;
  }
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
  // A tile the request shows in part is drawn in part where the request is
  // a tile or more each way (a screen, a jump): a cold screen decodes and
  // draws what it shows. The tiles of a narrower strip, as a scroll shows,
  // are drawn whole, and those drawn in part before are completed, so that
  // a scroll across a tile draws it once and not a strip at a time. A view
  // whose tiles are drawn whole, a tile at a time, needs them whole: the
  // bands of their rows beyond the part shown are kept for them too.
  const bool shownOnly = !values && r.right - r.left + 1 >= kTileSide &&
                         r.bottom - r.top + 1 >= kTileSide && !PagesDrawnBandByBand().empty();
  const auto needed = [&](int32_t x, int32_t y) {
    const TileRect part = shownOnly ? ShownPartOfTile(x, y, r) : TileRect{};
    return IsEmpty(part) ? WholeTile(x, y) : part;
  };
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
      tiles[taken] = slot && Covers(slot->drawn, needed(x, y)) ? slot->tile.get() : nullptr;
      if (!tiles[taken]) missing = true;
      if (values) {
        CBitmap* v = slot ? slot->value.get() : nullptr;
        if (v && v->Depth() != PlaneCount()) {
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

  // The tiles dropped are drawn again as the new ones: their blocks, of the
  // same size, are not freed and taken again between blocks of other sizes
  // (the heap's free space would grow with the drag, the blocks of a band
  // or a scratch buffer settling in the holes).
  std::vector<std::unique_ptr<CBitmap>> spare = DropTilesFarFrom({c0, r0, c1, r1});
  auto newTile = [&spare] {
    if (spare.empty()) return std::make_unique<CBitmap>(CBitmap::kPacked);
    std::unique_ptr<CBitmap> tile = std::move(spare.back());
    spare.pop_back();
    return tile;
  };

  // Render pass. The slots of the positions to draw are made here, on this
  // thread (the cache is not touched elsewhere); the missing tiles are drawn
  // into bitmaps of their own, on the pool when the request has several,
  // and stored or handed out here in position order.
  tileRequestState_ = 1;
  struct Position {
    int32_t x = 0;
    int32_t y = 0;
    TileSlot* slot = nullptr;
    std::unique_ptr<CBitmap> tile;
    std::unique_ptr<CBitmap> value;
    // The part of the tile drawn once this request is drawn, and whether
    // only that part was drawn (otherwise the whole tile).
    TileRect target;
    bool inPart = false;
    bool drawn = false;
    bool ok = true;
    bool nothingShown = false;
  };
  std::vector<Position> positions;
  std::vector<size_t> toDraw;
  // Memory that runs out while the tiles are drawn leaves the request (to
  // GetTiles) half done: a tile drawn again in place may then hold a picture
  // half made, even of another size, so every tile this request was to
  // draw in place is dropped, as a tile that fails to draw is below.
  struct DropUndrawnOnThrow {
    CRoamManager& roam;
    std::vector<Position>& positions;
    const std::vector<size_t>& toDraw;
    const bool withValues;
    const int exceptions = std::uncaught_exceptions();
    ~DropUndrawnOnThrow() {
      if (std::uncaught_exceptions() == exceptions) return;
      for (const size_t k : toDraw) {
        if (k >= positions.size()) continue;  // ran out while listed
        Position& p = positions[k];
        if (!p.tile) p.slot->tile.reset();
        if (withValues && !p.value) p.slot->value.reset();
        p.slot->drawn = {};
      }
      for (const Position& p : positions)
        if (!p.slot->tile && !p.slot->value) roam.tileCache_.erase(TileKey(p.x, p.y));
    }
  } dropUndrawn{*this, positions, toDraw, values != nullptr};
  position = 0;
  for (int32_t y = r0; y <= r1 && static_cast<int32_t>(positions.size()) < limit; ++y)
    for (int32_t x = c0; x <= c1 && static_cast<int32_t>(positions.size()) < limit;
         ++x, ++position) {
      if (position < skip) continue;
      Position p;
      p.x = x;
      p.y = y;
      p.slot = &tileCache_[TileKey(x, y)];
      p.target = needed(x, y);
      if (!p.slot->tile)
        p.tile = newTile();
      else
        p.target = Bounds(p.slot->drawn, p.target);
      if (values && !p.slot->value) p.value = std::make_unique<CBitmap>(CBitmap::kPlanes);
      if (p.tile || p.value || !Covers(p.slot->drawn, p.target)) toDraw.push_back(positions.size());
      positions.push_back(std::move(p));
    }
  auto draw = [&](Position& p, const TileRect* decodeRow, const std::vector<HeldBandView>* held) {
    CBitmap& tile = p.tile ? *p.tile : *p.slot->tile;
    CBitmap* value = values ? (p.value ? p.value.get() : p.slot->value.get()) : nullptr;
    p.ok = RenderTile(tile, p.x, p.y, value, p.nothingShown, false, decodeRow, held);
    p.drawn = true;
  };
  // The page rows the request's tiles draw (of the current view, unturned):
  // the stored blocks of their bands are kept, so that drawing the same
  // rows again decodes without reading.
  int32_t rowsTop = 0, rowsBottom = -1;
  for (const size_t k : toDraw) {
    const TileRect t = PageTileRect(positions[k].x, positions[k].y, false);
    const int32_t top = t.top + positions[k].target.top;
    const int32_t bottom = t.top + positions[k].target.bottom;
    rowsTop = rowsBottom < rowsTop ? top : std::min(rowsTop, top);
    rowsBottom = std::max(rowsBottom, bottom);
  }
  KeepStoredBandsOfRows(rowsTop, rowsBottom);
  // A plain view's tiles are drawn band by band, all of them at once: each
  // band's columns are read once and counted into every tile while they
  // are in the processor's caches. Those not drawn so are drawn below, a
  // tile at a time.
  // A tile drawn in part is drawn so: its parts not drawn before, each
  // into the tile allocated and placed beforehand.
  if (!values && !toDraw.empty()) {
    std::vector<TileToDraw> batch;
    std::vector<size_t> entryOf;  // into toDraw, per entry of the batch
    batch.reserve(toDraw.size());
    bool inParts = false;
    const bool turned = (orientation_ & 2) != 0;
    for (size_t n = 0; n < toDraw.size(); ++n) {
      Position& p = positions[toDraw[n]];
      const TileRect whole = WholeTile(p.x, p.y);
      CBitmap& tile = p.tile ? *p.tile : *p.slot->tile;
      const int32_t w = whole.right + 1, h = whole.bottom + 1;
      if (p.tile &&
          (Covers(p.target, whole) || !tile.Allocate(turned ? h : w, turned ? w : h, 4))) {
        p.target = whole;
        batch.push_back({p.x, p.y, &tile, true, whole});
        entryOf.push_back(n);
        continue;
      }
      if (p.tile) PositionTile(tile, p.x, p.y);
      for (const TileRect& part : Beyond(p.target, p.tile ? TileRect{} : p.slot->drawn)) {
        batch.push_back({p.x, p.y, &tile, false, part});
        entryOf.push_back(n);
      }
      inParts = true;
    }
    const std::vector<uint8_t> drawn =
        batch.size() > 1 || inParts ? DrawTilesBandByBand(batch) : std::vector<uint8_t>();
    if (!drawn.empty()) {
      std::vector<uint8_t> whole(toDraw.size(), 1);
      for (size_t e = 0; e < batch.size(); ++e)
        if (!drawn[e]) whole[entryOf[e]] = 0;
      std::vector<size_t> rest;
      for (size_t n = 0; n < toDraw.size(); ++n) {
        Position& p = positions[toDraw[n]];
        if (whole[n]) {
          p.drawn = true;
          p.inPart = true;
        } else {
          rest.push_back(toDraw[n]);
        }
      }
      toDraw.swap(rest);
    }
  }
  if (toDraw.size() > 1 && DrawsTilesConcurrently()) {
    drawableFiles_.assign(files_.size(), 0);
    for (int32_t i = 0; i < GetFileCount(); ++i)
      drawableFiles_[static_cast<size_t>(i)] = IsFileLevelDrawable(i);
    struct Snapshot {
      std::vector<uint8_t>& files;
      ~Snapshot() { files.clear(); }
    } forget{drawableFiles_};
    // The tiles are drawn a page row of tiles at a time: the bands that row
    // reads are decoded first, each by one worker, so that the tiles do not
    // all wait for the one thread decoding the band they need first. One
    // batch takes the rows in page order, each row's bands before its
    // tiles, so the next row's bands are decoded while this row's tiles
    // are drawn; a row's bands stay held until its last job ends, and a
    // row's decoding waits until the row two before it has ended, so that
    // no more than two rows of bands are held.
    std::vector<std::pair<int32_t, size_t>> order;  // page row of the tile, position
    for (const size_t k : toDraw)
      order.emplace_back(PageTileRect(positions[k].x, positions[k].y, false).top, k);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    struct Row {
      TileRect rect;  // of its tiles on the page
      std::vector<BandOfRows> bands;
      std::vector<BandView> views;
      int32_t left = 0;  // jobs not yet ended, under `lock`
    };
    struct Job {
      size_t row = 0;
      bool band = false;
      size_t index = 0;  // into the row's bands, or into `order`
    };
    std::vector<Row> rows;
    std::vector<Job> jobs;
    for (size_t first = 0; first < order.size();) {
      size_t end = first;
      while (end < order.size() && order[end].first == order[first].first) ++end;
      TileRect r =
          PageTileRect(positions[order[first].second].x, positions[order[first].second].y, false);
      for (size_t k = first + 1; k < end; ++k) {
        const TileRect t =
            PageTileRect(positions[order[k].second].x, positions[order[k].second].y, false);
        r.left = std::min(r.left, t.left);
        r.right = std::max(r.right, t.right);
      }
      Row& row = rows.emplace_back();
      row.rect = r;
      row.bands = BandsOfRows(r.top, r.bottom, r.left, r.right);
      row.views.resize(row.bands.size());
      row.left = static_cast<int32_t>(row.bands.size() + (end - first));
      for (size_t b = 0; b < row.bands.size(); ++b) jobs.push_back({rows.size() - 1, true, b});
      for (size_t k = first; k < end; ++k) jobs.push_back({rows.size() - 1, false, k});
      first = end;
    }
    std::mutex lock;
    std::condition_variable rowEnded;
    TilePool().RunBatch(static_cast<int32_t>(jobs.size()), [&](int32_t j) {
      const Job& job = jobs[static_cast<size_t>(j)];
      Row& row = rows[job.row];
      struct Ended {
        Row& row;
        std::mutex& lock;
        std::condition_variable& ended;
        ~Ended() {
          std::vector<BandView> release;
          {
            const std::lock_guard hold(lock);
            if (--row.left > 0) return;
            release.swap(row.views);
          }
          ended.notify_all();
        }
      } ended{row, lock, rowEnded};
      if (job.band) {
        if (job.row >= 2) {
          // The rows before were taken up earlier and end without this one.
          std::unique_lock hold(lock);
          rowEnded.wait(hold, [&] { return rows[job.row - 2].left == 0; });
        }
        const BandOfRows& b = row.bands[job.index];
        BandView view = b.page->ViewBand(b.band, b.channel, {b.firstByte, b.endByte});
        const std::lock_guard hold(lock);
        row.views[job.index] = std::move(view);
      } else {
        // The tile reads the row's bands decoded so far through views of
        // its own, without the pages' locks; a tile drawn before a band of
        // its row is decoded decodes the row's columns of it, which the
        // row's job then finds.
        std::vector<HeldBandView> held;
        {
          const std::lock_guard hold(lock);
          held.reserve(row.views.size());
          for (size_t b = 0; b < row.views.size(); ++b)
            if (BandView view = row.views[b].Share())
              held.push_back({row.bands[b].page, std::move(view)});
        }
        draw(positions[order[job.index].second], row.bands.empty() ? nullptr : &row.rect, &held);
      }
    });
  } else {
    // The tiles of one page row of tiles, drawn one after another, read
    // the same bands: their columns of the row are decoded once, before
    // the first, and held until the last (each tile would otherwise decode
    // its own columns of every band again).
    std::vector<HeldBandView> held;
    int32_t heldTop = -1;
    for (size_t n = 0; n < toDraw.size(); ++n) {
      const size_t k = toDraw[n];
      const TileRect t = PageTileRect(positions[k].x, positions[k].y, false);
      if (toDraw.size() > 1 && t.top != heldTop) {
        held.clear();
        heldTop = t.top;
        TileRect r = t;
        for (size_t m = n + 1; m < toDraw.size(); ++m) {
          const TileRect u = PageTileRect(positions[toDraw[m]].x, positions[toDraw[m]].y, false);
          if (u.top != t.top) break;
          r.left = std::min(r.left, u.left);
          r.right = std::max(r.right, u.right);
        }
        for (const BandOfRows& b : BandsOfRows(r.top, r.bottom, r.left, r.right))
          held.push_back({b.page, b.page->ViewBand(b.band, b.channel, {b.firstByte, b.endByte})});
      }
      draw(positions[k], nullptr, &held);
      if (!positions[k].ok) break;
    }
  }

  int32_t delivered = 0;
  for (Position& p : positions) {
    if (p.drawn && !p.ok) {
      // A tile drawn again in place that failed may be spoilt, its bitmap
      // even of another size (this one, and any later one the pool drew at
      // the same time): dropped, to be drawn anew when next shown.
      for (size_t k = static_cast<size_t>(delivered); k < positions.size(); ++k) {
        Position& q = positions[k];
        if (!q.drawn || q.ok) continue;
        if (!q.tile) q.slot->tile.reset();
        if (values && !q.value) q.slot->value.reset();
        q.slot->drawn = {};
      }
      // The tiles after a failed one are not handed out (nor kept, unless
      // already cached), as if drawing had stopped there.
      for (size_t k = static_cast<size_t>(delivered); k < positions.size(); ++k) {
        const TileSlot& slot = *positions[k].slot;
        if (!slot.tile && !slot.value) tileCache_.erase(TileKey(positions[k].x, positions[k].y));
      }
      tileRequestState_ = 2;
      tiles[delivered] = nullptr;
      if (values) values[delivered] = nullptr;
      if (delivered > 0) {
        skip += delivered;
        return TileResult::kMore;
      }
      return p.nothingShown ? TileResult::kNothingShown : TileResult::kFailed;
    }
    if (p.tile) p.slot->tile = std::move(p.tile);
    if (p.value) p.slot->value = std::move(p.value);
    if (p.drawn) p.slot->drawn = p.inPart ? p.target : WholeTile(p.x, p.y);
    tiles[delivered] = p.slot->tile.get();
    if (values) values[delivered] = p.slot->value.get();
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

void CRoamManager::ForEachDrawnPage(const std::function<void(CPageBuffer&, int64_t)>& each) {
  auto visit = [&](CPageBuffer& page) {
    if (page.bandHeight <= 0 || page.imageHeight <= 0) return;
    each(page, int64_t{page.downSampleFactor} * page.yAspectFactor);
  };
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    const size_t k = static_cast<size_t>(i);
    const bool drawable = k < drawableFiles_.size() ? drawableFiles_[k] : IsFileLevelDrawable(i);
    if (drawable && ShowsAny(*GetDisplayBuffer(i))) visit(*GetDisplayBuffer(i));
  }
  if (display_.composite) visit(*display_.composite);
}

namespace {

// Page rows that the tiles of view rows top..bottom read: dot gain (on a
// 1-bit page) reads two rows beyond, nothing else does. A screen of tiles
// whose rows meet the bands' reads no band of the rows beyond it (at actual
// pixels on a B1 plate of eight separations, 24 decoded bands a row of
// tiles instead of 8).
std::pair<int64_t, int64_t> PageRowsOf(const CPageBuffer& page, int64_t factor, int32_t top,
                                       int32_t bottom) {
  const int64_t beyond = page.dotGainOn && page.rasterDepth == 1 ? 2 : 0;
  return {std::max<int64_t>(0, top * factor - beyond),
          std::min<int64_t>(page.imageHeight - 1, (bottom + 1) * factor - 1 + beyond)};
}

}  // namespace

std::vector<CRoamManager::BandOfRows> CRoamManager::BandsOfRows(int32_t top, int32_t bottom,
                                                                int32_t left, int32_t right) {
  // Only where the tiles read the rows asked for: no back side, no view
  // selection moving them.
  if (duplexView_ || selectionOn_) return {};
  std::vector<BandOfRows> bands;
  int64_t bytes = 0;
  ForEachDrawnPage([&](CPageBuffer& page, int64_t factor) {
    const auto [r0, r1] = PageRowsOf(page, factor, top, bottom);
    // The columns as the renderer asks for them (one column factor).
    const int64_t across = int64_t{page.downSampleFactor} * page.xAspectFactor;
    const BandColumns columns = page.ColumnsOfPixels(
        left * across, std::min<int64_t>((right + 1) * across - 1, page.imageWidth - 1));
    const bool perChannel = page.interleavingStyle == InterleavingStyle::kChannel;
    for (int64_t b = r0 / page.bandHeight; b <= r1 / page.bandHeight; ++b)
      for (int32_t c = 0; c < (perChannel ? page.channelCount : 1); ++c) {
        if (perChannel && !page.IsDrawn(c, RenderRequest::kAllGroups)) continue;
        bands.push_back({&page, static_cast<int32_t>(b), c, columns.firstByte, columns.endByte});
        bytes += page.BandGeometry(static_cast<int32_t>(b)).decodedSize;
      }
  });
  // A page whose rows of one tile span more than this is left to the
  // renderers band by band.
  constexpr int64_t kMostDecodedAhead = int64_t{256} << 20;
  if (bands.size() < 2 || bytes > kMostDecodedAhead) return {};
  return bands;
}

void CRoamManager::KeepStoredBandsOfRows(int32_t top, int32_t bottom) {
  // A few band budgets: a screen at full size of a large plate of eight
  // separations, not the screens of a zoom far out. Its decoded bands too,
  // so that the screen drawn again for a new display setting (a separation
  // shown or hidden, a dot-gain edit) decodes nothing.
  // While the page's copies are being made their workers hold bands of
  // their own (a band of every channel and of every level): the screen
  // then keeps no decoded band beyond the band budget.
  constexpr int64_t kBudgetsOfStoredBands = 3;
  const int64_t budgetsOfDecodedBands = IsDownSampling() ? 0 : 6;
  const bool known = top <= bottom && !duplexView_ && !selectionOn_;
  // The bands held are those of a screen's rows, as many as any screen
  // touches, sliding only as far as the request's rows need: a strip
  // scrolled in keeps the rest of the screen's bands, and the bytes held
  // stay the same wherever the screen is (a screen that happens to touch
  // one band less does not leave room for one more as the drag goes on).
  const ViewSize screen = ScreenTiles();
  const int32_t screenRows = ((orientation_ & 2) != 0 ? screen.width : screen.height) * kTileSide;
  const bool slides = known && bottom - top < screenRows;
  if (slides) heldRowsTop_ = std::clamp(heldRowsTop_, bottom - screenRows + 1, top);
  ForEachDrawnPage([&](CPageBuffer& page, int64_t factor) {
    const std::pair<int64_t, int64_t> rows = PageRowsOf(page, factor, top, bottom);
    const int64_t r0 = rows.first, r1 = rows.second;
    int64_t h0 = r0, h1 = r1;
    if (slides) {
      // The most bands the page rows of a screen can touch.
      const int64_t screenPageRows = int64_t{screenRows} * factor + 4;
      const int64_t bands = (screenPageRows - 2) / page.bandHeight + 2;
      const int64_t lastBand = (int64_t{page.imageHeight} - 1) / page.bandHeight;
      const int64_t first = std::max<int64_t>(
          0, std::min(PageRowsOf(page, factor, heldRowsTop_, heldRowsTop_).first / page.bandHeight,
                      lastBand - bands + 1));
      h0 = first * page.bandHeight;
      h1 = std::min<int64_t>((first + bands) * page.bandHeight, page.imageHeight) - 1;
    }
    // Where a screen's bands are more than the limit, those of the request
    // alone may still fit.
    auto keep = [&](auto setRows, auto kept, int64_t most) {
      (page.*setRows)(known ? h0 : 0, known ? h1 : -1, RenderRequest::kAllGroups, most);
      if (slides && (page.*kept)() == 0) (page.*setRows)(r0, r1, RenderRequest::kAllGroups, most);
    };
    // Band indexes and decoded columns go with the screen's rows.
    page.KeepColumnsOfRows(known ? h0 : 0, known ? h1 : -1);
    keep(&CPageBuffer::KeepStoredBandsOfRows, &CPageBuffer::GetKeptStoredBytes,
         kBudgetsOfStoredBands * page.GetBandBudget());
    keep(&CPageBuffer::KeepDecodedBandsOfRows, &CPageBuffer::GetKeptDecodedBytes,
         budgetsOfDecodedBands * page.GetBandBudget());
  });
  // A file whose separations are all hidden is not drawn: the indexes of
  // the screen it was last drawn for keep to the limit like any others.
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    const size_t k = static_cast<size_t>(i);
    const bool drawable = k < drawableFiles_.size() ? drawableFiles_[k] : IsFileLevelDrawable(i);
    if (drawable && !ShowsAny(*GetDisplayBuffer(i))) GetDisplayBuffer(i)->KeepColumnsOfRows(0, -1);
  }
}

void CRoamManager::SetTileThreads(int32_t threads) {
  const int32_t before = GetTileThreads();
  tileThreads_ = std::max(threads, 0);
  if (GetTileThreads() != before) tilePool_.reset();
}

platform::WorkerPool& CRoamManager::TilePool() {
  if (!tilePool_) {
    platform::ReuseLargeBlocks();
    tilePool_ = std::make_unique<platform::WorkerPool>(GetTileThreads() - 1);
  }
  return *tilePool_;
}

int32_t CRoamManager::GetTileThreads() const {
  return tileThreads_ > 0 ? tileThreads_ : platform::WorkerPool::HardwareThreads();
}

bool CRoamManager::DrawsTilesConcurrently() const {
  // The ink mixer (modes 3 to 5) and the colour cache (4 and 5, also for a
  // composite copy) remember colours while they convert.
  return GetTileThreads() > 1 && !files_.empty() && pageWidth_ > 0 &&
         static_cast<int32_t>(colorMode_) < static_cast<int32_t>(ColorMode::kSpectral);
}
