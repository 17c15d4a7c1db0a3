// Tile rendering of the roam engine: the page rectangle behind a tile
// position, the page buffers that take part, the colour of the display by
// the colour mode (ink mixing, colour cache), the back side of a duplex
// sheet, the overlays, and the turn of the tile into the view orientation.
// The overview renders the whole page the same way at the smallest level.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/render/PageRenderer.h"
#include "platform/clock/Ticks.h"
#include "roam/RoamManager.h"

namespace {

constexpr uint64_t kOverviewIntervalFloor = 60;

// Fills the tile with the picture's pixels that cover its own: `column(x)`
// and `row(y)` name the picture's pixel of the tile's, kept inside the
// picture.
template <class Column, class Row>
void FillFromCovering(CBitmap& tile, const CBitmap& picture, Column column, Row row) {
  const int32_t w = tile.Width(), h = tile.Height();
  const int32_t pw = picture.Width(), ph = picture.Height();
  std::vector<int32_t> columns(static_cast<size_t>(w));
  for (int32_t x = 0; x < w; ++x)
    columns[static_cast<size_t>(x)] = std::clamp<int32_t>(column(x), 0, pw - 1);
  const uint32_t* in = picture.Pixels();
  uint32_t* out = tile.Pixels();
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* from = in + int64_t{std::clamp<int32_t>(row(y), 0, ph - 1)} * pw;
    for (int32_t x = 0; x < w; ++x) *out++ = from[columns[static_cast<size_t>(x)]];
  }
}

// Puts `part`, the tile's pixels of `rect` (from the corner of a tile w x h
// on the page unturned) turned by `orientation`, into the turned tile.
bool PutTurnedPart(CBitmap& tile, const CBitmap& part, const TileRect& rect, int32_t w, int32_t h,
                   int32_t orientation) {
  // Where a corner of the tile unturned goes once turned.
  const auto turn = [&](int32_t x, int32_t y) -> std::pair<int32_t, int32_t> {
    switch (orientation) {
      case 1:
        return {w - 1 - x, y};
      case 2:
        return {h - 1 - y, x};
      case 3:
        return {h - 1 - y, w - 1 - x};
      case 4:
        return {w - 1 - x, h - 1 - y};
      case 5:
        return {x, h - 1 - y};
      case 6:
        return {y, w - 1 - x};
      case 7:
        return {y, x};
      default:
        return {x, y};
    }
  };
  const auto [x0, y0] = turn(rect.left, rect.top);
  const auto [x1, y1] = turn(rect.right, rect.bottom);
  const int32_t left = std::min(x0, x1), top = std::min(y0, y1);
  const int32_t pw = part.Width(), ph = part.Height();
  if (tile.Layout() != CBitmap::kPacked || part.Layout() != CBitmap::kPacked || pw <= 0 ||
      ph <= 0 || pw != std::max(x0, x1) - left + 1 || ph != std::max(y0, y1) - top + 1 ||
      left < 0 || top < 0 || left + pw > tile.Width() || top + ph > tile.Height())
    return false;
  for (int32_t y = 0; y < ph; ++y)
    std::memcpy(tile.Pixels() + int64_t{top + y} * tile.Width() + left,
                part.Pixels() + int64_t{y} * pw, size_t(pw) * 4);
  return true;
}

}  // namespace

int32_t CRoamManager::PlaneCount() const {
  return std::min(groupCount_, CPageBuffer::kMaxPlanes);
}

bool CRoamManager::IsBufferRendered(int32_t i, int32_t group, bool checkLevel) {
  if (i < 0 || i >= GetFileCount()) return false;
  if (checkLevel) {
    // While the pool draws, the copies are not asked: their answers were
    // taken before.
    const size_t k = static_cast<size_t>(i);
    if (k < drawableFiles_.size() ? !drawableFiles_[k] : !IsFileLevelDrawable(i)) return false;
  }
  const CPageBuffer& page = *GetDisplayBuffer(i);
  if (!ShowsAny(page)) return false;
  if (!grouping_) return true;
  for (int32_t c = 0; c < page.ColorantCount(); ++c)
    if (page.IsSeparationShown(c) && page.GetSeparationGroup(c) == group) return true;
  return false;
}

bool CRoamManager::IsFileLevelDrawable(int32_t i) {
  // A level shown from the stand-in picture never reads the page itself.
  if (standInLevel_ == level_ && GetDisplayBuffer(i) == GetFullBuffer(i)) return false;
  if (!IsCachedLevel(level_) || level_ == GetZoomLevelCount() - 1) return true;
  IReducedCopies& copies = files_[static_cast<size_t>(i)].Copies();
  return copies.IsIdle() ||
         copies.GetLevelState(level_ - magnificationLevels_) == CopyLevelState::kReady;
}

bool CRoamManager::RenderTile(CBitmap& tile, int32_t a, int32_t b, CBitmap* valueTile,
                              bool& nothingShown, bool wholePage, const TileRect* decodeRow,
                              const std::vector<HeldBandView>* held) {
  nothingShown = false;
  if (files_.empty()) {
    nothingShown = true;
    return false;
  }
  TileRect front = PageTileRect(a, b, wholePage);
  const ViewSize one = GetPageSize({.magnify = false, .aspect = false, .selection = true});
  const bool turned = (orientation_ & 2) != 0;
  const int32_t wp = turned ? one.height : one.width;
  const int32_t hp = turned ? one.width : one.height;
  TileRect back = front;
  if (duplexView_ && paperFlip_ == 1) {
    back.left = wp - front.right - 1;
    back.right = wp - front.left - 1;
  } else if (duplexView_ && paperFlip_ == 5) {
    back.top = hp - front.bottom - 1;
    back.bottom = hp - front.top - 1;
  }
  if (selectionOn_) {
    for (TileRect* r : {&front, &back}) {
      r->left += selection_.left;
      r->right += selection_.left;
      r->top += selection_.top;
      r->bottom += selection_.top;
    }
  }

  // The row's columns, where the tiles read the page as it is (as the
  // bands a row of tiles decodes ahead are found).
  const bool asRow = decodeRow && !wholePage && !duplexView_ && !selectionOn_;
  const int32_t decodeX0 = asRow ? decodeRow->left : 0;
  const int32_t decodeX1 = asRow ? decodeRow->right : -1;
  const int32_t mode = static_cast<int32_t>(colorMode_);
  const bool cached = level_ == -1 || IsCachedLevel(level_);
  CBitmap mixPlanes(CBitmap::kPlanes), inkMarks, compareMarks, backImage;
  const int32_t turns = grouping_ ? groupCount_ : 1;
  CPageBuffer& first = *GetDisplayBuffer(0);

  bool frontDrawn = false;
  const bool separationsPass =
      !display_.composite || valueTile || duplexView_ || inkLimits_ || compare_;
  if (separationsPass) {
    SCompositeState accumulator;
    bool begin = true;
    const bool mixing = mode >= 3 && !cached;
    const NamedColor& paper = mode >= 2 && !cached ? effectivePaperColor_ : paperColor_;
    int32_t planesFilled = 0;
    for (int32_t g = 0; g < turns; ++g) {
      const int32_t group = grouping_ ? g : RenderRequest::kAllGroups;
      for (int32_t i = 0; i < GetFileCount(); ++i) {
        if (!IsBufferRendered(i, group, true)) continue;
        CPageBuffer& page = *GetDisplayBuffer(i);
        if (duplexView_ && page.backSide != duplexFrontSide_) continue;
        if (!page.Render({.x0 = front.left,
                          .y0 = front.top,
                          .x1 = front.right,
                          .y1 = front.bottom,
                          .preview = &tile,
                          .state = &accumulator,
                          .first = begin,
                          .paper = paper,
                          .groupKey = group,
                          .mixPlanes = mixing ? &mixPlanes : nullptr,
                          .valuePlanes = valueTile,
                          .planeCount = PlaneCount(),
                          .planeCounter = &planesFilled,
                          .inkLimit = inkLimits_ ? &inkMarks : nullptr,
                          .inkLimitThreshold = minInkLimit_,
                          .compare = compare_ ? &compareMarks : nullptr,
                          .keepBands = !wholePage,
                          .decodeX0 = decodeX0,
                          .decodeX1 = decodeX1,
                          .heldViews = held}))
          return false;
        begin = false;
        frontDrawn = true;
      }
    }
    if (frontDrawn) {
      if (mode <= 2 || cached) first.ResolvePreview(&tile, accumulator);
      if (mode != 0 && !cached) {
        if (mode >= 3 && !inkMixer_->MixImage(tile, mixPlanes, greySeparations_, false))
          return false;
        if (!first.ReducePreview(&tile)) return false;
        if (mode >= 4) {
          const NamedColor* warning = gamutCheck_ ? &maxInkLimitColor_ : nullptr;
          if (!colorCache_->ConvertBitmap(tile, warning, greySeparations_)) return false;
        }
      }
    }
  }

  if (display_.composite && !duplexView_) {
    SCompositeState accumulator;
    CPageBuffer& composite = *display_.composite;
    if (!composite.Render({.x0 = front.left,
                           .y0 = front.top,
                           .x1 = front.right,
                           .y1 = front.bottom,
                           .preview = &tile,
                           .state = &accumulator,
                           .first = true,
                           .paper = NamedColor(),
                           .keepBands = !wholePage}))
      return false;
    composite.ResolvePreview(&tile, accumulator);
    if (mode >= 4) {
      const NamedColor* warning = gamutCheck_ ? &maxInkLimitColor_ : nullptr;
      colorCache_->ConvertBitmap(tile, warning, greySeparations_);
    }
    frontDrawn = true;
  }

  bool backDrawn = false;
  if (duplexView_) {
    SCompositeState accumulator;
    bool begin = true;
    for (int32_t g = 0; g < turns; ++g) {
      const int32_t group = grouping_ ? g : RenderRequest::kAllGroups;
      for (int32_t i = 0; i < GetFileCount(); ++i) {
        if (!IsBufferRendered(i, group, true)) continue;
        CPageBuffer& page = *GetDisplayBuffer(i);
        if (page.backSide == duplexFrontSide_) continue;
        if (!page.Render({.x0 = back.left,
                          .y0 = back.top,
                          .x1 = back.right,
                          .y1 = back.bottom,
                          .preview = &backImage,
                          .state = &accumulator,
                          .first = begin,
                          .paper = NamedColor(),
                          .groupKey = group,
                          .keepBands = !wholePage}))
          return false;
        begin = false;
        backDrawn = true;
      }
    }
    if (backDrawn) first.ResolvePreview(&backImage, accumulator);
  }

  if (!frontDrawn && !backDrawn) {
    // The stand-in picture has colours only, no values of the inks.
    if (!wholePage && !valueTile && standInLevel_ == level_) {
      const bool drawn = standInSource_ != -2 ? DrawCoarserTile(tile, front)
                                              : DrawStandInTile(tile, front, wp, hp);
      return drawn && PlaceTile(tile, a, b);
    }
    nothingShown = true;
    return false;
  }

  if (duplexView_) {
    if (!frontDrawn) {
      SCompositeState accumulator;
      const RenderRequest start{.x0 = front.left,
                                .y0 = front.top,
                                .x1 = front.right,
                                .y1 = front.bottom,
                                .preview = &tile,
                                .state = &accumulator,
                                .paper = paperColor_};
      CPageRenderer renderer(first);
      if (!renderer.BeginRender(start)) return false;
      first.ResolvePreview(&tile, accumulator);
    }
    if (backDrawn) {
      if (paperFlip_ == 1)
        backImage.MirrorHorizontal();
      else
        backImage.MirrorVertical();
      const bool rgb = first.colorantFamily == ColorantFamily::kRGB;
      const int64_t n = std::min(tile.PlaneBytes(), backImage.PlaneBytes());
      if (showThrough_ != 1.0f) {
        if (rgb)
          CPageBuffer::ScaleChannels(backImage.Pixels(), n, showThrough_);
        else
          CPageBuffer::ScaleAbsorption(backImage.Pixels(), n, showThrough_);
      }
      if (rgb)
        CPageBuffer::SubtractChannels(tile.Pixels(), backImage.Pixels(), n);
      else
        CPageBuffer::CombineAbsorption(tile.Pixels(), backImage.Pixels(), n);
    }
  }

  if (compare_) CPageBuffer::ShowCompare(&tile, compareMarks);
  if (inkLimits_)
    CPageBuffer::ShowInkLimits(&tile, inkMarks, maxInkLimit_, maxInkLimitColor_, minInkLimitColor_);

  if (wholePage) return true;
  if (!PlaceTile(tile, a, b)) return false;
  if (valueTile && !PlaceTile(*valueTile, a, b)) return false;
  return true;
}

std::vector<CPageBuffer*> CRoamManager::PagesDrawnBandByBand() {
  // The separations alone, drawn as stored, each page into the tile's
  // preview and nothing after but the resolve: what RenderTile does for a
  // plain view.
  const int32_t mode = static_cast<int32_t>(colorMode_);
  const bool cached = level_ == -1 || IsCachedLevel(level_);
  if (files_.empty() || display_.composite || duplexView_ || inkLimits_ || compare_ ||
      selectionOn_ || grouping_ || (mode != 0 && !cached))
    return {};
  std::vector<CPageBuffer*> pages;
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    if (!IsBufferRendered(i, RenderRequest::kAllGroups, true)) continue;
    CPageBuffer* page = GetDisplayBuffer(i);
    if (!CBandByBandRender::Serves(*page)) return {};
    // The tile is resolved as the last page drawn gives it; a tile at a time
    // resolves as file 0 does: both must say the same.
    if (page->colorantFamily != GetDisplayBuffer(0)->colorantFamily) return {};
    pages.push_back(page);
  }
  return pages;
}

std::vector<uint8_t> CRoamManager::DrawTilesBandByBand(const std::vector<TileToDraw>& tiles) {
  if (tiles.empty()) return {};
  const std::vector<CPageBuffer*> pages = PagesDrawnBandByBand();
  if (pages.empty()) return {};

  const bool concurrently = DrawsTilesConcurrently();
  std::vector<uint8_t> drawn(tiles.size(), 1);
  std::vector<SCompositeState> states(tiles.size());
  // The parts of tiles drawn in part, each drawn apart and then put into
  // its tile.
  std::vector<std::unique_ptr<CBitmap>> parts(tiles.size());
  for (size_t k = 0; k < tiles.size(); ++k)
    if (!tiles[k].whole) parts[k] = std::make_unique<CBitmap>(CBitmap::kPacked);
  for (size_t n = 0; n < pages.size(); ++n) {
    CBandByBandRender render(*pages[n], n + 1 == pages.size());
    std::vector<size_t> regionOf(tiles.size(), SIZE_MAX);
    for (size_t k = 0; k < tiles.size(); ++k) {
      if (!drawn[k]) continue;
      const TileToDraw& t = tiles[k];
      TileRect front = PageTileRect(t.column, t.row, false);
      if (!t.whole)
        front = {front.left + t.part.left, front.top + t.part.top, front.left + t.part.right,
                 front.top + t.part.bottom};
      if (!render.AddRegion({.x0 = front.left,
                             .y0 = front.top,
                             .x1 = front.right,
                             .y1 = front.bottom,
                             .preview = t.whole ? t.tile : parts[k].get(),
                             .state = &states[k],
                             .first = n == 0,
                             .paper = paperColor_,
                             .keepBands = true})) {
        drawn[k] = 0;
        continue;
      }
      regionOf[k] = render.RegionCount() - 1;
    }
    const int32_t bands = render.LastBand() - render.FirstBand() + 1;
    const auto drawBand = [&](int32_t j) { render.DrawBand(render.FirstBand() + j); };
    if (concurrently && bands > 1) {
      TilePool().RunBatch(bands, drawBand);
    } else {
      for (int32_t j = 0; j < bands; ++j) drawBand(j);
    }
    for (size_t k = 0; k < tiles.size(); ++k)
      if (drawn[k] && !render.Drawn(regionOf[k])) drawn[k] = 0;
  }
  const auto place = [&](int32_t k) {
    const TileToDraw& t = tiles[static_cast<size_t>(k)];
    uint8_t& ok = drawn[static_cast<size_t>(k)];
    if (!ok) return;
    if (t.whole) {
      if (!PlaceTile(*t.tile, t.column, t.row)) ok = 0;
      return;
    }
    const TileRect whole = PageTileRect(t.column, t.row, false);
    CBitmap& part = *parts[static_cast<size_t>(k)];
    if (!part.Orient(orientation_) ||
        !PutTurnedPart(*t.tile, part, t.part, whole.right - whole.left + 1,
                       whole.bottom - whole.top + 1, orientation_))
      ok = 0;
    part.Clear();
  };
  // Turning a tile copies it, and so does putting a part into its tile: on
  // the pool too.
  if (concurrently &&
      (orientation_ != 0 ||
       std::any_of(tiles.begin(), tiles.end(), [](const TileToDraw& t) { return !t.whole; }))) {
    TilePool().RunBatch(static_cast<int32_t>(tiles.size()), place);
  } else {
    for (size_t k = 0; k < tiles.size(); ++k) place(static_cast<int32_t>(k));
  }
  return drawn;
}

bool CRoamManager::DrawStandInTile(CBitmap& tile, const TileRect& front, int32_t wp, int32_t hp) {
  const int32_t w = front.right - front.left + 1, h = front.bottom - front.top + 1;
  if (w <= 0 || h <= 0 || wp <= 0 || hp <= 0 || !tile.Allocate(w, h, 4)) return false;
  const int32_t pw = standIn_.Width(), ph = standIn_.Height();
  if (standIn_.IsEmpty() || pw <= 0 || ph <= 0) {
    tile.Fill({255, 255, 255});
    return true;
  }
  // Each pixel of the level takes the picture's pixel that covers it.
  FillFromCovering(
      tile, standIn_,
      [&](int32_t x) { return static_cast<int32_t>(int64_t{front.left + x} * pw / wp); },
      [&](int32_t y) { return static_cast<int32_t>(int64_t{front.top + y} * ph / hp); });
  return true;
}

bool CRoamManager::DrawCoarserTile(CBitmap& tile, const TileRect& front) {
  const int32_t m = magnificationLevels_;
  const int64_t to = std::max(files_[0].Plan().GetFactor(level_ - m), 1);
  const int64_t from = std::max(files_[0].Plan().GetFactor(standInSource_ - m), 1);
  // The coarser level's pixel that covers a pixel of the level.
  const auto covering = [&](int32_t v) { return static_cast<int32_t>(int64_t{v} * to / from); };
  const TileRect c{covering(front.left), covering(front.top), covering(front.right),
                   covering(front.bottom)};
  const int32_t w = front.right - front.left + 1, h = front.bottom - front.top + 1;
  if (w <= 0 || h <= 0 || !tile.Allocate(w, h, 4)) return false;
  CBitmap coarse(CBitmap::kPacked);
  SCompositeState accumulator;
  CPageBuffer* first = nullptr;
  for (const std::unique_ptr<CPageBuffer>& page : standInSet_.own) {
    if (!page || !ShowsAny(*page)) continue;
    if (!page->Render({.x0 = c.left,
                       .y0 = c.top,
                       .x1 = c.right,
                       .y1 = c.bottom,
                       .preview = &coarse,
                       .state = &accumulator,
                       .first = first == nullptr,
                       .paper = paperColor_,
                       .groupKey = RenderRequest::kAllGroups}))
      return false;
    if (!first) first = page.get();
  }
  if (!first) {
    tile.Fill({255, 255, 255});
    return true;
  }
  first->ResolvePreview(&coarse, accumulator);
  if (coarse.Width() <= 0 || coarse.Height() <= 0) return false;
  FillFromCovering(
      tile, coarse, [&](int32_t x) { return covering(front.left + x) - c.left; },
      [&](int32_t y) { return covering(front.top + y) - c.top; });
  return true;
}

bool CRoamManager::RenderOverview(CBitmap& bitmap) {
  return GuardMemory(false, [&] { return DrawOverview(bitmap); });
}

std::optional<CRoamManager::OverviewKey> CRoamManager::SettledOverviewKey() {
  // A file lost is refused as the overview's level refuses it; rows of a
  // copy still being written, or area coverages to read, are drawn anew.
  if (IsDownSampling() || coverageRefreshWanted_ || HasLostFiles() || !IsDownSamplingComplete())
    return std::nullopt;
  return OverviewKey{
      .shownChanges = shownChanges_, .idleCounter = idleCounter_, .finishedSteps = finishedSteps_};
}

bool CRoamManager::DrawOverview(CBitmap& bitmap) {
  std::optional<OverviewKey> key = SettledOverviewKey();
  if (key && key == overviewKey_ && LookForLostFiles()) return bitmap.Assign(overview_);
  overviewKey_.reset();
  overview_.Clear();
  ++overviewDraws_;
  if (!DrawSmallestLevel(bitmap, true)) return false;
  // The level's last column and row hold what is left of the page.
  overviewWeights_ = {};
  if (!files_.empty()) {
    const IReducedCopies& plan = files_[0].Plan();
    overviewWeights_ =
        PictureWeights::OfReduction(plan.GetSourceWidth(), plan.GetSourceHeight(),
                                    plan.GetFactor(GetZoomLevelCount() - 1 - magnificationLevels_),
                                    bitmap.Width(), bitmap.Height());
  }
  // The whole page is shown as the view shows it: turned, from the origin.
  if (!bitmap.Orient(orientation_)) return false;
  overviewWeights_.Orient(orientation_);
  bitmap.SetPosition(0, 0);
  if (aspectMode_ == 2 && !bitmap.DoubleWidth()) return false;
  if (aspectMode_ == 3 && !bitmap.DoubleHeight()) return false;
  if (aspectMode_ == 2) overviewWeights_.DoubleColumns();
  if (aspectMode_ == 3) overviewWeights_.DoubleRows();
  // Kept when drawing it changed nothing it depends on (a composite copy
  // it started, a file found lost).
  key = SettledOverviewKey();
  if (key && overview_.Assign(bitmap)) overviewKey_ = key;
  return true;
}

bool CRoamManager::DrawSmallestLevel(CBitmap& bitmap, bool readCoverage) {
  // Without the copies of the smallest level the whole page would be read
  // at a scale that does not fit in memory; a copy still being written is
  // read only while its file is closed between slices (the rows written so
  // far, paper below). Refused, like a level that cannot be selected, it
  // asks for the copies it lacks and shows their progress at the shortest
  // interval.
  if (!IsDownSamplingComplete() && !AreSmallestCopiesReadable()) {
    RequestSmallestLevel();
    progressInterval_ = kOverviewIntervalFloor;
    return false;
  }
  const uint64_t start = platform::Ticks();
  const ParkedView saved = SaveView();
  tileRequestState_ = 1;
  const int32_t last = GetZoomLevelCount() - 1;
  if (!SelectZoomLevel(last, true, true, false, false)) {
    tileRequestState_ = 2;
    progressInterval_ = kOverviewIntervalFloor;
    return false;
  }
  if (readCoverage) UpdateAreaCoverage();
  bool nothingShown = false;
  bool ok = RenderTile(bitmap, 0, 0, nullptr, nothingShown, true);
  if (!ok && nothingShown) {
    if (bitmap.IsEmpty()) ok = bitmap.Allocate(1, 1, 4);
    if (ok) bitmap.Fill({255, 255, 255});
  }
  // What the overview's readers of the files themselves met (a strip that
  // does not decode) stays with the files once the readers go.
  for (int32_t i = 0; i < GetFileCount(); ++i) {
    const size_t k = static_cast<size_t>(i);
    if (k >= display_.own.size() || !display_.own[k]) continue;
    CPageBuffer& full = *GetFullBuffer(i);
    std::vector<PageError> met = display_.own[k]->Errors();
    std::erase_if(met, [&](const PageError& e) { return e.path != full.path; });
    RecordNewErrors(full, met);
  }
  display_ = std::move(pending_);
  pending_ = {};
  RestoreView(saved);
  RebuildTileGrid(false, false);
  tileRequestState_ = 2;
  // The copies show their progress in the overview no more often than ten
  // overviews take to draw.
  progressInterval_ = std::max(kOverviewIntervalFloor, 10 * (platform::Ticks() - start));
  return ok;
}
