// The regions of a page drawn band after band (CBandByBandRender): each
// band's columns are read once, for every region that meets it, and each
// channel of it is counted into the regions' planes and composited into
// their previews at once, while the columns are in the processor's caches.
// The pixels are those CPageRenderer::Render draws region by region: the
// same counts, the same compositing, the same bounds.
#include <algorithm>
#include <atomic>

#include "foundation/Bitmap.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/render/PageRenderer.h"

namespace {

enum BandState : uint8_t { kNotDrawn = 0, kBandDrawn = 1, kBandFailed = 2 };

std::atomic<bool> gBandByBand{true};

}  // namespace

void AllowBandByBand(bool allowed) {
  gBandByBand.store(allowed, std::memory_order_relaxed);
}

CBandByBandRender::CBandByBandRender(CPageBuffer& page, bool resolve)
    : page_(page), resolve_(resolve) {}

bool CBandByBandRender::Serves(const CPageBuffer& page) {
  const int64_t fy = int64_t{page.downSampleFactor} * page.yAspectFactor;
  return gBandByBand.load(std::memory_order_relaxed) && CPageRenderer::CountsBits(page) &&
         page.bandHeight > 0 && page.bandHeight % fy == 0 &&
         page.interleavingStyle != InterleavingStyle::kPixel;
}

bool CBandByBandRender::AddRegion(const RenderRequest& q) {
  if (q.mixPlanes || q.valuePlanes || q.inkLimit || q.compare) return false;
  if (!regions_.empty() && q.groupKey != regions_.front().request.groupKey) return false;
  CPageBuffer& p = page_;
  if (!p.PrepareRender(q) || !Serves(p)) return false;
  const int64_t fx = int64_t{p.downSampleFactor} * p.xAspectFactor;
  const int64_t fy = int64_t{p.downSampleFactor} * p.yAspectFactor;
  // The display region must lie on the reduced page (as Render checks).
  if (q.x1 * fx >= p.imageWidth || q.y1 * fy >= p.imageHeight) return false;
  SBandRegion r;
  r.request = q;
  r.request.heldViews = nullptr;
  r.x0 = static_cast<int32_t>(q.x0 * fx);
  r.x1 = static_cast<int32_t>(std::min<int64_t>(q.x1 * fx + fx - 1, p.imageWidth - 1));
  r.y0 = static_cast<int32_t>(q.y0 * fy);
  r.y1 = static_cast<int32_t>(std::min<int64_t>(q.y1 * fy + fy - 1, p.imageHeight - 1));
  r.firstBand = r.y0 / p.bandHeight;
  r.lastBand = r.y1 / p.bandHeight;
  CPageRenderer renderer(p);
  if (q.first && !renderer.BeginRender(q)) return false;
  if (resolve_ && fields_.empty()) {
    // Each channel's table, and where a block's count indexes fewer than
    // 64 entries, its table by count (the count's grey's colour): only the
    // page that resolves composites in one pass.
    const int32_t area = static_cast<int32_t>(std::min<int64_t>(fx * fy, 4096));
    render::BlockGreys greys;
    greys.Setup(fx == fy && fx == p.downSampleFactor ? p.downSampleFactor : 0,
                static_cast<int32_t>(fx), static_cast<int32_t>(fy));
    fields_.resize(static_cast<size_t>(p.channelCount));
    if (area < 64) countFields_.resize(static_cast<size_t>(p.channelCount));
    for (int32_t i = 0; i < p.channelCount; ++i) {
      const SColorantInfo& c = p.colorants[i];
      const uint32_t* t = p.colorMode < 2 ? c.displayColorTable : c.alternateColorTable;
      CPageBuffer::SplitColorTable(t, 256, fields_[static_cast<size_t>(i)]);
      if (countFields_.empty()) continue;
      uint32_t byCount[64] = {};
      for (int32_t n = 0; n <= area; ++n) byCount[n] = t[greys(n)];
      CPageBuffer::SplitColorTable(byCount, area + 1, countFields_[static_cast<size_t>(i)]);
    }
  }
  if (q.keepBands) p.KeepBandsOfRows(r.y0, r.y1, q.groupKey);
  r.start = *q.state;
  // The bounds the page's drawing leaves, as each band's compositing
  // advances them.
  for (int32_t i = 0; i < p.channelCount; ++i)
    if (p.IsDrawn(i, q.groupKey))
      renderer.CompositeChannel(nullptr, nullptr, 0, i, q.groupKey, *q.state);

  const int32_t first = regions_.empty() ? r.firstBand : std::min(firstBand_, r.firstBand);
  const int32_t last = regions_.empty() ? r.lastBand : std::max(lastBand_, r.lastBand);
  if (!regions_.empty() && first < firstBand_)
    bandStates_.insert(bandStates_.begin(), static_cast<size_t>(firstBand_ - first), kNotDrawn);
  bandStates_.resize(static_cast<size_t>(last - first + 1), kNotDrawn);
  firstBand_ = first;
  lastBand_ = last;
  regions_.push_back(r);
  return true;
}

bool CBandByBandRender::DrawBand(int32_t band) {
  if (band < firstBand_ || band > lastBand_) return false;
  std::vector<const SBandRegion*> meeting;
  int64_t x0 = 0, x1 = -1;
  for (const SBandRegion& r : regions_) {
    if (band < r.firstBand || band > r.lastBand) continue;
    x0 = meeting.empty() ? r.x0 : std::min<int64_t>(x0, r.x0);
    x1 = meeting.empty() ? r.x1 : std::max<int64_t>(x1, r.x1);
    meeting.push_back(&r);
  }
  bool drawn = true;
  if (!meeting.empty()) {
    CPageRenderer renderer(page_);
    drawn = renderer.DrawBandOfRegions(band, meeting, page_.ColumnsOfPixels(x0, x1), resolve_,
                                       fields_, countFields_);
  }
  bandStates_[static_cast<size_t>(band - firstBand_)] = drawn ? kBandDrawn : kBandFailed;
  return drawn;
}

bool CBandByBandRender::Drawn(size_t k) const {
  if (k >= regions_.size()) return false;
  const SBandRegion& r = regions_[k];
  for (int32_t b = r.firstBand; b <= r.lastBand; ++b)
    if (bandStates_[static_cast<size_t>(b - firstBand_)] != kBandDrawn) return false;
  return true;
}

bool CPageRenderer::DrawBandOfRegions(int32_t b, std::span<const SBandRegion* const> regions,
                                      const BandColumns& columns, bool resolve,
                                      std::span<const SColorFields> fields,
                                      std::span<const SColorFields> countFields) {
  const CPageBuffer& p = page_;
  if (!scratch_ || regions.empty()) return false;
  const int32_t fx = p.downSampleFactor * p.xAspectFactor;
  const int32_t fy = p.downSampleFactor * p.yAspectFactor;
  const int32_t groupKey = regions.front()->request.groupKey;
  const int64_t bandFirst = int64_t{b} * p.bandHeight;
  const int64_t bandLast = std::min<int64_t>(bandFirst + p.bandHeight - 1, p.imageHeight - 1);
  // Where the page's channels only set and add to the accumulators and the
  // regions are resolved, each region's planes are kept side by side and
  // composited and resolved in one pass once the band's channels are
  // counted (CompositeResolved): the accumulators are not stored and read
  // again for every channel. Otherwise each channel is composited as it is
  // counted.
  const bool fusable = resolve && static_cast<int64_t>(fields.size()) >= p.channelCount;
  // Each region's rows of the band, the output rows they give (whole
  // blocks: the band starts and ends on a block's edge but at the page's
  // foot), where its planes lie and its bounds as the channels are
  // composited.
  struct Part {
    const SBandRegion* region = nullptr;
    int32_t r0 = 0;
    int32_t r1 = 0;
    int64_t reducedWidth = 0;
    int64_t reducedRows = 0;
    int64_t planeOffset = 0;
    uint32_t* pixels = nullptr;
    SCompositeState state;
    bool fused = false;
  };
  std::vector<Part> parts;
  parts.reserve(regions.size());
  int64_t planeBytes = 0, widest = 0;
  for (const SBandRegion* r : regions) {
    Part part;
    part.region = r;
    part.r0 = static_cast<int32_t>(std::max<int64_t>(r->y0, bandFirst));
    part.r1 = static_cast<int32_t>(std::min<int64_t>(r->y1, bandLast));
    if (part.r0 > part.r1 || part.r0 % fy != 0) return false;
    const int64_t width = int64_t{r->x1} - r->x0 + 1;
    part.reducedWidth = (width + fx - 1) / fx;
    part.reducedRows = (int64_t{part.r1} - part.r0 + fy) / fy;
    const int64_t outputRow = (part.r0 - r->y0) / fy;
    CBitmap* preview = r->request.preview;
    if (!preview || preview->Width() != part.reducedWidth ||
        (outputRow + part.reducedRows) * part.reducedWidth > preview->PlaneBytes())
      return false;
    part.pixels = preview->Pixels() + outputRow * part.reducedWidth;
    part.state = r->start;
    if (fusable) {
      // The first channel drawn must set the accumulators: one that adds
      // to them (a page after others, a tinted paper) would take the
      // one-pass compositing's pixel-at-a-time loop, where the channels
      // composited one after another take 64 pixels at a time.
      part.fused = true;
      bool firstDrawn = true;
      SCompositeState bounds = part.state;
      for (int32_t i = 0; i < p.channelCount && part.fused; ++i) {
        if (!p.IsDrawn(i, groupKey)) continue;
        const CompositeOp op = StepOf(i, groupKey, bounds).op;
        part.fused = op == CompositeOp::kAssign || (op == CompositeOp::kAdd && !firstDrawn);
        firstDrawn = false;
      }
    }
    widest = std::max(widest, width);
    parts.push_back(part);
  }
  // Every region of the band in one pass, or none: a region composited
  // channel after channel counts each channel into the planes' first bytes,
  // over the counts a region in one pass keeps there until the band's end.
  const bool fused = std::all_of(parts.begin(), parts.end(), [](const Part& t) { return t.fused; });
  for (Part& part : parts) {
    const int64_t pixels = part.reducedWidth * part.reducedRows;
    part.fused = fused;
    part.planeOffset = fused ? planeBytes : 0;
    planeBytes = fused ? planeBytes + pixels : std::max(planeBytes, pixels);
  }
  if (!scratch_->Ensure(p.channelCount, planeBytes, widest)) return false;
  // Where the regions are composited in one pass, the planes may hold the
  // blocks' counts, whose greys are looked up with their colours; not where
  // a block at the page's right edge or foot holds fewer pixels than a
  // whole one (its grey is of the pixels it holds).
  const bool edges = std::any_of(parts.begin(), parts.end(), [&](const Part& t) {
    return (t.region->x1 - t.region->x0 + 1) % fx != 0 || (t.r1 - t.r0 + 1) % fy != 0;
  });
  const bool byCount =
      fused && !edges && static_cast<int64_t>(countFields.size()) >= p.channelCount;
  if (byCount)
    greys_.SetupCounts(fx, fy);
  else
    greys_.Setup(fx == fy && fx == p.downSampleFactor ? p.downSampleFactor : 0, fx, fy);
  columns_ = columns;
  held_ = nullptr;
  // Each band is drawn once: its columns, unless the page keeps them, are
  // decoded into the renderer's block, which stays in the caches from one
  // channel to the next.
  columnsScratch_ = &scratch_->columns;
  view_ = BandView();
  const bool fetchEach = p.interleavingStyle == InterleavingStyle::kChannel;
  for (int32_t i = 0; i < p.channelCount; ++i) {
    if (!p.IsDrawn(i, groupKey)) continue;
    if (!Fetch(b, fetchEach ? i : 0)) return false;
    const int64_t planeOffset =
        p.interleavingStyle == InterleavingStyle::kBand ? i * view_.bytesInBand : 0;
    if (planeOffset + view_.bytesInBand > view_.decodedSize) return false;
    for (Part& part : parts) {
      const SBandRegion& r = *part.region;
      renderX0 = r.x0;
      renderWidth = int64_t{r.x1} - r.x0 + 1;
      renderRows = int64_t{part.r1} - part.r0 + 1;
      const int64_t offset = int64_t{r.x0 / 32} * 4 - view_.firstByte +
                             (part.r0 - bandFirst) * view_.bytesInLine + planeOffset;
      if (!view_.At(offset)) return false;
      if (ReduceBits(i, offset, part.r0, b == r.lastBand, part.planeOffset) != part.reducedRows)
        return false;
      if (!part.fused)
        CompositeChannel(part.pixels, Plane(i), part.reducedWidth * part.reducedRows, i, groupKey,
                         part.state);
    }
  }
  view_ = BandView();
  std::vector<SResolvedChannel> steps;
  for (Part& part : parts) {
    const int64_t n = part.reducedWidth * part.reducedRows;
    if (!part.fused) {
      if (resolve) p.ResolvePixels(part.pixels, n, part.state);
      continue;
    }
    steps.clear();
    for (int32_t i = 0; i < p.channelCount; ++i) {
      if (!p.IsDrawn(i, groupKey)) continue;
      const SCompositeStep step = StepOf(i, groupKey, part.state);
      const SColorFields& f = (byCount ? countFields : fields)[static_cast<size_t>(i)];
      steps.push_back({.samples = Plane(i) + part.planeOffset,
                       .table = f.table,
                       .fields = &f,
                       .assign = step.op == CompositeOp::kAssign,
                       .clampFirst = step.clampFirst});
    }
    // Nothing drawn (the state as it began): the paper, as a resolve gives.
    if (part.state.IsZero())
      p.ResolvePixels(part.pixels, n, part.state);
    else
      CPageBuffer::CompositeResolved(part.pixels, n, steps, !IsAdditive(p.colorantFamily));
  }
  return true;
}
