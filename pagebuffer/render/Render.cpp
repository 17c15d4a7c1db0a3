// Drawing a page buffer into preview bitmaps: the checks and tables of a
// render request, the renderer's band loop, bit expansion, tone tables,
// plane copies and the reductions through the raster resampler.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "colour/ColorLibrary.h"
#include "foundation/Bitmap.h"
#include "foundation/CachePurge.h"
#include "foundation/Memory.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/render/PageRenderer.h"
#include "pagebuffer/render/RowWords.h"
#include "raster/RasterResampler.h"

namespace {

constexpr int64_t kRenderMiB = 1024 * 1024;

// A lone flag that publishes no other data, so relaxed loads and stores are enough. CountsBits
// reads it, and Render asks that once per request, so a change takes effect with the next render
// and can't switch routes between two bands.
std::atomic<bool> gBitReduction{true};

// In these families a channel is one component of a colour and not an ink, which is why the tables
// and the compositor treat them apart.
bool IsComponentFamily(ColorantFamily family) {
  return family == ColorantFamily::kLab || family == ColorantFamily::kXYZ;
}

// Rounds to the nearest byte and clamps: 0.5 gives 127.5 + 0.5, so 128. The negated comparison
// also catches NaN, which becomes 0 and never reaches the cast.
uint8_t ColourByte(float v) {
  const double scaled = static_cast<double>(v) * 255.0 + 0.5;
  if (!(scaled > 0.0)) return 0;
  return scaled >= 255.0 ? 255 : static_cast<uint8_t>(scaled);
}

// Sets the resampler up for a reduction by fx x fy: the page's down-sample
// factor as the kind when the pixels are square, else the two factors.
bool SetupReduction(CRasterResampler& r, int32_t downSample, int32_t fx, int32_t fy, int32_t sw,
                    int32_t sh, int32_t dw, int32_t dh) {
  // Aspect factors other than 1 make this false: a factor of 2 with an x aspect of 2 gives fx = 4
  // and fy = 2, so the kind passed is 0 and both factors are written below. Equal aspects of 2
  // also count as not square here, since fx is then 4 and not 2.
  const bool square = fx == fy && fx == downSample;
  if (!r.Setup(square ? downSample : 0, sw, sh, 8, dw, dh, 8)) return false;
  if (!square) {
    // The ratios derived from the sizes may differ from the factors when the
    // last block is short; the factors are what the page asks for.
    r.horizontalFactor = fx;
    r.verticalFactor = fy;
  }
  // Comes after the factors are final, so that the choice is made with the overridden ones and not
  // with those Setup derived.
  r.ChooseWorkDepths();
  return true;
}

// Zeroes the running sums of a resampler that is about to be used for another plane, which would
// otherwise start on the last plane's remainder. Either buffer may be null.
void ClearResamplerRows(CRasterResampler& r) {
  if (r.accumulators) std::memset(r.accumulators, 0, static_cast<size_t>(r.accumulatorBytes));
  if (r.wideAccumulators)
    std::memset(r.wideAccumulators, 0, static_cast<size_t>(r.destinationWidth) * sizeof(int64_t));
}

}  // namespace

void AllowBitReduction(bool allowed) {
  gBitReduction.store(allowed, std::memory_order_relaxed);
}

// Checks the index against both the colorant list and the channel count, so a true answer means
// that colorants[i] exists and has raster data. A groupKey of -1 stands for all groups.
bool CPageBuffer::IsDrawn(int32_t i, int32_t groupKey) const {
  if (i < 0 || i >= ColorantCount() || i >= channelCount) return false;
  const SColorantInfo& c = colorants[i];
  return c.shown && (groupKey == -1 || groupKey == c.groupKey);
}

// Fills 256 packed words that map a sample value to what it contributes to a preview pixel: red
// from bit 20, green from bit 10, blue from bit 0. An 8-bit value in a 10-bit field leaves room to
// add four full contributions (4 x 255 = 1020) with plain integer additions before a field can
// carry into its neighbour; StepOf keeps track of that room.
void CPageBuffer::BuildColorTable(SColorantInfo& channel, int32_t index, bool alternate) {
  uint32_t* table = alternate ? channel.alternateColorTable : channel.displayColorTable;
  const SSeparationColor& c = alternate ? channel.alternateColor : channel.displayColor;
  const bool rgb = colorantFamily == ColorantFamily::kRGB;
  // CopyPlanes works out its inversion from the same condition. The two have to stay in step, or
  // the copied planes and the preview would disagree about which end of the scale is dark.
  const bool flip = rgb && (rasterDepth == 1 || interleavingStyle == InterleavingStyle::kChannel);
  const bool black = channel.name == "Black";
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t s = flip ? 255 - v : v;
    // The two inversions cancel when both apply: v = 255 gives s = 0 and l = 255 again.
    uint32_t l = displayInversion ? 255 - s : s;
    if (IsComponentFamily(colorantFamily)) {
      // The component's index picks its field: 0 goes to bit 20, 1 to bit 10, 2 to bit 0. Further
      // channels contribute nothing. Halving, grey display and the channel's colour don't apply to
      // components.
      table[v] = index >= 0 && index < 3 ? l << (20 - 10 * index) : 0;
      continue;
    }
    // Both halvings can hit the same channel: with both on, a full Black of 255 becomes 127 and
    // then 63.
    if (halfBlack && black) l /= 2;
    if (halfStrength) l /= 2;
    uint32_t r, g, b;
    if (greyDisplay) {
      r = g = b = l;
    } else if (rgb) {
      r = l * c.red / 255;
      g = l * c.green / 255;
      b = l * c.blue / 255;
    } else {
      // For inks the table holds the light taken away, not the light left, so that inks can be
      // added up. A colour with red 55 at l = 128 takes (255 - 55) x 128 / 255 = 100 from red.
      r = (255u - c.red) * l / 255;
      g = (255u - c.green) * l / 255;
      b = (255u - c.blue) * l / 255;
    }
    table[v] = r << 20 | g << 10 | b;
  }
}

// Turns the sums of the whole preview into final pixels once the last group has been composited.
// Compositing relies on the packed 10-bit fields, so no further channel can be added afterwards.
void CPageBuffer::ResolvePreview(CBitmap* preview, const SCompositeState& state) const {
  if (!preview || preview->IsEmpty()) return;
  ResolvePixels(preview->Pixels(), preview->PlaneBytes(), state);
}

// The state tells whether anything has been laid down. A zero state means that the pixels may
// never have been written, so they are filled and not read: black for additive families, white for
// the others.
void CPageBuffer::ResolvePixels(uint32_t* p, int64_t n, const SCompositeState& state) const {
  if (!state.IsZero()) {
    if (IsAdditive(colorantFamily))
      ResolveAdditive(p, n);
    else
      ResolveSubtractive(p, n);
  } else {
    FillPixels(p, n, IsAdditive(colorantFamily) ? 0 : 0x00FFFFFF);
  }
}

// Shrinks a full-size preview, as Render leaves it when colorMode isn't 0, by resampling its
// colour planes one at a time into a second bitmap and swapping that in. It works on 8-bit planes,
// so the packed sums have to be resolved first. With no reduction to do it succeeds without
// looking at the preview.
bool CPageBuffer::ReducePreview(CBitmap* preview) const {
  const int32_t fx = downSampleFactor * xAspectFactor, fy = downSampleFactor * yAspectFactor;
  if (fx < 2 && fy <= 1) return true;
  if (!preview || preview->IsEmpty()) return false;
  const int32_t w = preview->Width(), h = preview->Height();
  // Rounded up, so a short last block still gets a pixel: a width of 10 with fx = 4 gives 3, the
  // last one made from 2 columns.
  const int32_t dw = (w + fx - 1) / fx, dh = (h + fy - 1) / fy;
  if (!preview->SplitPlanes()) return false;
  CRasterResampler r;
  if (!SetupReduction(r, downSampleFactor, fx, fy, w, h, dw, dh)) return false;
  CBitmap reduced;
  if (!reduced.Allocate(dw, dh, 4)) return false;
  for (int32_t plane = 0; plane < 3; ++plane) {
    // One resampler serves all three planes, so its sums and its row counters are both put back to
    // the start before each.
    ClearResamplerRows(r);
    r.sourceRowInBand = r.destinationRowInBand = 0;
    r.rowsInOutputRow = r.rowCounter = 0;
    RasterBand source{w, h, h, 8, w, preview->Plane(plane)};
    RasterBand destination{dw, dh, dh, 8, dw, reduced.Plane(plane)};
    r.Run(source, destination, nullptr);
  }
  preview->Swap(reduced);
  return preview->MergePlanes();
}

// ---- Preparing a render ----

bool CPageBuffer::PrepareRender(const RenderRequest& q) {
  // Refuses a request that can't be drawn, then brings the shared tables up to date. It has to
  // succeed before a renderer is made, because the renderer divides by the band height and the
  // factors and indexes by the channel count without checking them again.
  if (!opened || !q.preview || !q.state || colorants.empty()) return false;
  // The region's corners are inclusive. This is a loose bound: on a reduced page the coordinates
  // are those of the reduced page, and Render checks them again multiplied by the factors.
  if (q.x0 < 0 || q.y0 < 0 || q.x1 < q.x0 || q.y1 < q.y0 || q.x1 >= imageWidth ||
      q.y1 >= imageHeight)
    return false;
  // Every count taken from the page is checked before it indexes anything.
  if (channelCount <= 0 || channelCount > ColorantCount() || bandHeight <= 0 ||
      !IsKnownStyle(interleavingStyle) || (rasterDepth != 1 && rasterDepth != 8))
    return false;
  if (q.planeCount < 0 || q.planeCount > kMaxPlanes) return false;
  // Plane copies are numbered through the counter, so asking for planes without a counter or with
  // none to fill is refused.
  if ((q.mixPlanes || q.valuePlanes) && (!q.planeCounter || q.planeCount == 0)) return false;
  if (downSampleFactor < 1 || xAspectFactor < 1 || yAspectFactor < 1) return false;

  if (IsCached()) {
    // The limit that starts a purge is higher on OSX than the one that ends it. With 20 MiB free a
    // purge is requested there and none elsewhere; the loop stops once 16 MiB are free or
    // PurgeCaches reports false.
    const int64_t low = IsOSX() ? 32 * kRenderMiB : 16 * kRenderMiB;
    if (GetFreeMemory() < low) {
      while (PurgeCaches(32 * kRenderMiB) && GetFreeMemory() < 16 * kRenderMiB) {
      }
    }
  }

  // The tables every renderer of the page reads are brought up to date
  // once, under the lock, before any band is drawn.
  const std::lock_guard hold(renderLock_);
  // Pattern tables serve 1-bit pages only; at 8 bits the dot gain setting is ignored here, as it
  // is in Render.
  if (dotGainOn && rasterDepth == 1 && !BuildPatternTables(requestedDotGainSet)) return false;
  const bool options[4] = {displayInversion, halfBlack, halfStrength, greyDisplay};
  // Only these four options are compared. BuildColorTable also reads the colours, the channel
  // names, the family, the raster depth and the interleaving, so a change to one of those has to
  // set colorTablesStale or the old tables stay in use.
  if (colorTablesStale || !std::equal(options, options + 4, lastBuiltOptions)) {
    std::copy(options, options + 4, lastBuiltOptions);
    colorTablesStale = false;
    for (int32_t i = 0; i < ColorantCount(); ++i) {
      // Both tables are built whatever the current mode is, so a change of colorMode, which merely
      // picks one of them in StepOf, needs no rebuild.
      BuildColorTable(colorants[i], i, false);
      BuildColorTable(colorants[i], i, true);
    }
  }
  return true;
}

// PrepareRender has released renderLock_ by the time it returns. The renderer depends on that,
// since its constructor and destructor take the same lock to borrow and return scratch memory; the
// drawing itself runs without it.
bool CPageBuffer::Render(const RenderRequest& request) {
  if (!PrepareRender(request)) return false;
  CPageRenderer renderer(*this);
  return renderer.Render(request);
}

// Hands out the scratch returned last, with its blocks already grown. A new one is made only when
// the pool is empty, so the page never owns more of them than it had renderers alive at one time.
// The caller owns it until ReturnRenderScratch.
std::unique_ptr<SRenderScratch> CPageBuffer::TakeRenderScratch() {
  const std::lock_guard hold(renderLock_);
  if (scratchPool_.empty()) return std::make_unique<SRenderScratch>();
  std::unique_ptr<SRenderScratch> scratch = std::move(scratchPool_.back());
  scratchPool_.pop_back();
  return scratch;
}

void CPageBuffer::ReturnRenderScratch(std::unique_ptr<SRenderScratch> scratch) {
  if (!scratch) return;
  const std::lock_guard hold(renderLock_);
  scratchPool_.push_back(std::move(scratch));
}

// Makes room for a band in the first count channels. Blocks grow and are never shrunk, and growing
// loses their contents. That matters for the line buffers, which carry unfinished sums from band
// to band: Render passes the same width for all bands of a request, so they aren't replaced
// midway.
bool SRenderScratch::Ensure(int32_t count, int64_t planeSize, int64_t width) {
  if (static_cast<int32_t>(channels.size()) < count) channels.resize(static_cast<size_t>(count));
  // Two words more than the width needs, since a row that starts inside a word reaches into a
  // further one. A width of 100 gives 4 + 2 = 6 words.
  const int64_t rowWords = (width + 31) / 32 + 2;
  auto grow = [](auto& block, int64_t& capacity, int64_t bytes) {
    using T = typename std::remove_reference_t<decltype(block)>::element_type;
    if (block && capacity >= bytes) return true;
    // The old block goes before the new one is requested, so both are never held at once. If the
    // allocation fails the capacity becomes 0 and the next call tries again. The slack added to
    // the request isn't counted in the capacity.
    block.reset();
    block.reset(
        static_cast<T*>(AllocateBlock(static_cast<uint64_t>(bytes + CPageBuffer::kBandSlack))));
    capacity = block ? bytes : 0;
    return block != nullptr;
  };
  for (int32_t i = 0; i < count; ++i) {
    Channel& c = channels[static_cast<size_t>(i)];
    if (!grow(c.plane, c.planeCapacity, planeSize)) return false;
    // Five rows of 32-bit words for the dot gain's neighbouring rows.
    if (!grow(c.edgeRows, c.edgeRowCapacity, 5 * rowWords * 4)) return false;
    c.edgeRowStride = rowWords;
    // One 32-bit sum per column, enough for a row of blocks even when the width isn't reduced.
    if (!grow(c.lineBuffer, c.lineBufferCapacity, width * 4)) return false;
  }
  return true;
}

// ---- The renderer ----

CPageRenderer::CPageRenderer(CPageBuffer& page) : page_(page), scratch_(page.TakeRenderScratch()) {}

// The view is let go before the scratch returns to the pool, where another renderer may pick it up
// at once.
CPageRenderer::~CPageRenderer() {
  view_ = BandView();
  page_.ReturnRenderScratch(std::move(scratch_));
}

// Tells whether 1-bit rows can be turned into reduced greys by counting bits, without expanding
// them to bytes. That needs colorMode 0, where the planes are reduced before compositing, and no
// dot gain, which works on full-size planes. The limit on fx x fy keeps a block's count times 255
// within 32 bits: at most 8,421,504 pixels a block.
bool CPageRenderer::CountsBits(const CPageBuffer& p) {
  const int64_t fx = int64_t{p.downSampleFactor} * p.xAspectFactor;
  const int64_t fy = int64_t{p.downSampleFactor} * p.yAspectFactor;
  return (fx > 1 || fy > 1) && fx * fy * 255 <= INT32_MAX &&
         gBitReduction.load(std::memory_order_relaxed) && p.rasterDepth == 1 && p.colorMode == 0 &&
         !p.dotGainOn;
}

// Null for a channel the scratch has no entry for. The pointer holds until an Ensure call has to
// grow that plane.
uint8_t* CPageRenderer::Plane(int32_t channel) const {
  if (!scratch_ || channel < 0 || channel >= static_cast<int32_t>(scratch_->channels.size()))
    return nullptr;
  return scratch_->channels[static_cast<size_t>(channel)].plane.get();
}

// Makes view_ show a band and channel, trying the cheapest source first: the view already there,
// then the views the request brought along, then the page itself. A page whose channels share one
// decoded band is asked for channel 0 each time, so its later channels end at the first line.
bool CPageRenderer::Fetch(int32_t band, int32_t channel) {
  if (view_ && view_.band == band && view_.channel == channel) return true;
  view_ = BandView();
  if (held_)
    for (const HeldBandView& h : *held_) {
      const BandView& v = h.view;
      if (h.page != &page_ || v.band != band || v.channel != channel || !v) continue;
      // It must hold the columns asked for (whole rows: the whole line).
      const int64_t first = columns_.Whole() ? 0 : columns_.firstByte;
      const int64_t end = columns_.Whole() ? page_.ComputeBytesInLine() : columns_.endByte;
      // Both ranges are half open. A request for bytes 40 to 80 is met by a view that starts at 32
      // and holds 64 bytes a line, as that reaches 96.
      if (v.firstByte > first || v.firstByte + v.bytesInLine < end) continue;
      view_ = v.Share();
      // If sharing yields an empty view the search goes on, and in the end the page is asked.
      if (view_) return true;
    }
  view_ = page_.ViewBand(band, channel, columns_, columnsScratch_);
  return static_cast<bool>(view_);
}

// Allocates the request's bitmaps in two sizes. Ink limit, comparison and value planes are drawn
// after the reduction and get the region's own size. With a colorMode other than 0 the preview and
// the mixing planes are drawn before it and get the size in image pixels, so the order of the
// steps here matters.
bool CPageRenderer::SizePreviews(const RenderRequest& q) {
  const CPageBuffer& p = page_;
  int32_t width = q.x1 - q.x0 + 1;
  int32_t height = q.y1 - q.y0 + 1;
  if (width <= 0 || height <= 0) return false;
  // A bitmap that wasn't asked for counts as done. The others start at zero, so a value plane that
  // no drawn channel fills stays zero.
  auto cleared = [&](CBitmap* b, int32_t depth) {
    if (!b) return true;
    if (!b->Allocate(width, height, depth)) return false;
    std::memset(b->Bytes(), 0, static_cast<size_t>(b->ByteCount()));
    return true;
  };
  if (!cleared(q.inkLimit, 4) || !cleared(q.compare, 4) || !cleared(q.valuePlanes, q.planeCount))
    return false;
  if (p.colorMode != 0) {
    const int32_t fx = p.downSampleFactor * p.xAspectFactor;
    const int32_t fy = p.downSampleFactor * p.yAspectFactor;
    // Columns 10 to 19 with fx = 4 cover image columns 40 to 79, so 40; on an image 78 wide the
    // end is clipped to 77 and the width is 38. Render clips its region the same way, and the two
    // must agree.
    if (fx > 1)
      width =
          static_cast<int32_t>(std::min<int64_t>(int64_t{q.x1} * fx + fx - 1, p.imageWidth - 1) -
                               int64_t{q.x0} * fx + 1);
    if (fy > 1)
      height =
          static_cast<int32_t>(std::min<int64_t>(int64_t{q.y1} * fy + fy - 1, p.imageHeight - 1) -
                               int64_t{q.y0} * fy + 1);
  }
  if (q.mixPlanes && !q.mixPlanes->Allocate(width, height, q.planeCount)) return false;
  // The preview isn't cleared here: the first contribution on a zero state overwrites the pixels,
  // and BeginRender fills them when the paper isn't white.
  return q.preview && q.preview->Allocate(width, height, 4);
}

// Runs for the first request of a preview only; later requests draw on top and go on from the
// state in q.state. For inks the state starts at what the paper takes away from white. White paper
// leaves it at zero, which tells StepOf to overwrite the pixels rather than add to them.
bool CPageRenderer::BeginRender(const RenderRequest& q) {
  if (!SizePreviews(q)) return false;
  if (IsAdditive(page_.colorantFamily)) {
    *q.state = SCompositeState();
    return true;
  }
  uint32_t r = ColourByte(q.paper.red), g = ColourByte(q.paper.green), b = ColourByte(q.paper.blue);
  // A grey preview takes the darkest of the paper's three components.
  if (page_.greyDisplay) r = g = b = std::min({r, g, b});
  q.state->red = static_cast<int32_t>(255 - r);
  q.state->green = static_cast<int32_t>(255 - g);
  q.state->blue = static_cast<int32_t>(255 - b);
  // Lays the paper down in the packed form the tables use, matching the state just set. Paper with
  // a blue of 0.8 gives b = 204, so 51 in the blue field.
  if (r != 255 || g != 255 || b != 255)
    CPageBuffer::FillPixels(q.preview->Pixels(), q.preview->PlaneBytes(),
                            (255 - r) << 20 | (255 - g) << 10 | (255 - b));
  return true;
}

// Writes one byte per pixel of the band part into the channel's plane, rows packed without gaps.
// Each group of eight bits is looked up in the page's expansion table, which yields eight bytes at
// a time, leftmost pixel from the highest bit.
void CPageRenderer::ExpandBits(int32_t channel, int64_t sourceOffset, int32_t bitShift) {
  (void)bitShift;
  uint8_t* out = Plane(channel);
  // The row as the view holds it, from its first byte.
  const uint8_t* base = view_.At(sourceOffset - ((renderX0 / 32) * 4 - view_.firstByte));
  if (!out || !base) return;
  const bool swapped = page_.highByteFirst;  // ExpandBitsSwapped reads the same way
  const int64_t width = renderWidth;
  const int64_t firstWord = renderX0 / 32;
  const int64_t heldFirst = view_.firstByte;
  const int32_t k = renderX0 % 32;
  const int64_t whole = width / 32;
  const int32_t rest = static_cast<int32_t>(width % 32);
  const auto& expansion = page_.bitExpansion;
  const int64_t imageWords = (int64_t{page_.imageWidth} + 31) / 32;
  const int64_t firstByte = firstWord * 4;
  // One word past the whole ones, since a shifted word also draws on its right neighbour, but not
  // past the image's last word.
  const int64_t lastByte = std::min(firstWord + whole + 1, imageWords) * 4 - 1;
  auto prefetch = [&](int64_t row) {
    if (row >= renderRows || lastByte < firstByte) return;
    render::Prefetch(base + row * view_.bytesInLine + firstByte - heldFirst);
    render::Prefetch(base + row * view_.bytesInLine + lastByte - heldFirst);
  };
  for (int64_t row = 0; row < render::kRowsAhead; ++row) prefetch(row);
  for (int64_t row = 0; row < renderRows; ++row) {
    prefetch(row + render::kRowsAhead);
    render::RowWords words{base + row * view_.bytesInLine, (int64_t{page_.imageWidth} + 31) / 32,
                           swapped, heldFirst / 4};
    for (int64_t j = 0; j < whole; ++j) {
      // Word indices count from the page's left edge, not the view's. For x0 = 37 the first word
      // is 1 and k is 5, so the realigned word has pixel 37 in its top bit.
      const uint32_t w = words.Realigned(firstWord + j, k);
      std::memcpy(out, expansion[w >> 24], 8);
      std::memcpy(out + 8, expansion[(w >> 16) & 0xFF], 8);
      std::memcpy(out + 16, expansion[(w >> 8) & 0xFF], 8);
      std::memcpy(out + 24, expansion[w & 0xFF], 8);
      out += 32;
    }
    // The last 1 to 31 pixels are copied with their exact length, because the next row starts
    // right behind them: 13 pixels go as 8 and then 5.
    if (rest > 0) {
      const uint32_t w = words.Realigned(firstWord + whole, k);
      int32_t left = rest;
      for (int32_t shift = 24; left > 0; shift -= 8) {
        const int32_t n = std::min(left, 8);
        std::memcpy(out, expansion[(w >> shift) & 0xFF], static_cast<size_t>(n));
        out += n;
        left -= n;
      }
    }
  }
}

// Byte order comes from page_.highByteFirst, which ExpandBits reads itself, so both entries give
// the same pixels.
void CPageRenderer::ExpandBitsSwapped(int32_t channel, int64_t sourceOffset, int32_t bitShift) {
  ExpandBits(channel, sourceOffset, bitShift);
}

// Turns the band part's 1-bit rows into one grey per fx x fy block by counting set bits. Returns
// the number of output rows finished, which may be 0 when the band merely adds to a split row of
// blocks, or -1 on failure. With fy = 4, a band of rows 0 to 9 finishes two rows and leaves the
// counts of rows 8 and 9 in the line buffer; the next band starts with r0 % 4 = 2 and completes
// them.
int64_t CPageRenderer::ReduceBits(int32_t channel, int64_t sourceOffset, int32_t r0, bool lastBand,
                                  int64_t outputOffset) {
  const CPageBuffer& p = page_;
  const int32_t fx = p.downSampleFactor * p.xAspectFactor,
                fy = p.downSampleFactor * p.yAspectFactor;
  const int64_t rw = renderWidth, rr = renderRows;
  const int64_t dw = (rw + fx - 1) / fx;
  uint8_t* out = Plane(channel);
  if (out) out += outputOffset;
  // The rows as the view holds them, from its first word.
  const int64_t heldWords = view_.firstByte / 4;
  const uint8_t* base = view_.At(sourceOffset - ((renderX0 / 32) * 4 - view_.firstByte));
  if (!out || !base) return -1;
  SRenderScratch::Channel& c = scratch_->channels[static_cast<size_t>(channel)];
  // The line buffer holds the counts of a row of blocks that a band
  // boundary splits, for the next band to finish.
  if (!c.lineBuffer || c.lineBufferCapacity < 4 * dw) return -1;
  auto* partial = reinterpret_cast<int32_t*>(c.lineBuffer.get());
  // Word positions are made relative to the view's first word, as the view may hold just some of
  // the line's columns.
  const render::BitRows in{.first = base,
                           .stride = view_.bytesInLine,
                           .firstWord = renderX0 / 32 - heldWords,
                           .bit = renderX0 % 32,
                           .imageWords = (int64_t{p.imageWidth} + 31) / 32 - heldWords,
                           .width = rw,
                           .highFirst = p.highByteFirst};
  bitScratch_.counts.resize(static_cast<size_t>(dw));
  int32_t* whole = bitScratch_.counts.data();
  // The rows are a stored row apart: each is asked for a few rows before
  // it is counted, every line of the region's words.
  const int64_t firstLine = (in.firstWord * 4) & ~int64_t{63};
  const int64_t endByte = (in.firstWord + (rw + in.bit + 31) / 32 + 1) * 4;
  int64_t asked = 0;
  // asked only moves forward, so no row is requested twice however the loop below advances.
  auto askUpTo = [&](int64_t end) {
    for (end = std::min(end, rr); asked < end; ++asked)
      for (int64_t at = firstLine; at < endByte; at += 64)
        render::Prefetch(base + asked * in.stride + at);
  };
  // The blocks at the page's right and bottom edges that hold fewer pixels
  // than a whole block are greys of the pixels they hold (counts are left
  // as they are: their compositor takes no such blocks). The right edge's
  // block is counted again after a row of blocks drawn through the table.
  const bool edges = !greys_.Counts();
  // With 10 columns and fx = 4 there are 3 blocks; the last, column 2, holds 10 - 8 = 2 columns.
  // It is -1 when the width divides evenly.
  const int64_t edgeColumn = edges && rw % fx != 0 ? dw - 1 : -1;
  const int64_t edgeColumns = rw - (dw - 1) * fx;
  // The same rows narrowed to the right edge's columns, so that counting them gives a single
  // block. A start bit of 5 and two blocks of 16 before it make 37: one word further on, bit 5.
  render::BitRows edgeIn = in;
  edgeIn.firstWord += (in.bit + (dw - 1) * fx) / 32;
  edgeIn.bit = static_cast<int32_t>((in.bit + (dw - 1) * fx) % 32);
  edgeIn.width = edgeColumns;
  // Overwrites the grey the table route gave the edge block with one based on the pixels it really
  // holds.
  auto countEdge = [&](int64_t first, int32_t m, uint8_t* o) {
    if (edgeColumn < 0) return;
    int32_t count = 0;
    render::AddBlockCounts(edgeIn, first, m, fx, bitScratch_, &count);
    o[edgeColumn] = greys_.Edge(count, edgeColumns * m);
  };
  int64_t row = 0, produced = 0;
  int32_t inBlock = r0 % fy;  // rows of the block begun in the band above
  while (row < rr) {
    // Whole rows of blocks go several at a time (the counting's set-up once
    // for them), a few rows after those asked for.
    const int64_t wholeRows = inBlock == 0 ? std::min<int64_t>((rr - row) / fy, 8) : 0;
    if (wholeRows > 1 && greys_.Table()) {
      askUpTo(row + wholeRows * fy + render::kRowsAhead);
      // When this declines, neither row nor produced has moved, and the code below handles the
      // same rows one block row at a time.
      if (render::BlockGreysOfRows(in, row, fy, fx, greys_.Table(), bitScratch_,
                                   out + produced * dw, wholeRows, dw)) {
        for (int64_t q = 0; q < wholeRows; ++q)
          countEdge(row + q * fy, fy, out + (produced + q) * dw);
        produced += wholeRows;
        row += wholeRows * fy;
        continue;
      }
    }
    // Up to the end of the current block or of the band part, whichever comes first.
    const int32_t m = static_cast<int32_t>(std::min<int64_t>(fy - inBlock, rr - row));
    askUpTo(row + m + render::kRowsAhead);
    // A row of blocks is finished when it is full, or when the region ends. The region is made of
    // whole blocks clipped to the image, so ending short in the last band means the page's foot.
    const bool ends = inBlock + m == fy || (lastBand && row + m == rr);
    const bool shortRow = edges && ends && inBlock + m < fy;  // the page's foot
    if (inBlock == 0 && ends && !shortRow && greys_.Table() &&
        render::BlockGreysOfRows(in, row, m, fx, greys_.Table(), bitScratch_,
                                 out + produced * dw)) {
      countEdge(row, m, out + produced * dw);
      ++produced;
      row += m;
      continue;
    }
    // Counts that start and finish here go to the temporary row; those that came from the band
    // above or go on below use the line buffer. They are cleared only at a block's start, so that
    // a continued block keeps its earlier counts.
    int32_t* sums = inBlock == 0 && ends ? whole : partial;
    if (inBlock == 0) std::fill(sums, sums + dw, 0);
    render::AddBlockCounts(in, row, m, fx, bitScratch_, sums);
    if (ends) {
      uint8_t* o = out + produced * dw;
      const int64_t rows = inBlock + m;
      // The divisor is the number of pixels really in the block. With 4 x 4 blocks, 10 columns and
      // 2 rows at the foot, an ordinary block holds 8 pixels and the corner block 4.
      for (int64_t j = 0; j < dw; ++j)
        o[j] = j == edgeColumn ? greys_.Edge(sums[j], edgeColumns * rows)
               : shortRow      ? greys_.Edge(sums[j], fx * rows)
                               : greys_(sums[j]);
      ++produced;
      inBlock = 0;
    } else {
      inBlock += m;
    }
    row += m;
  }
  return produced;
}

// Maps the planes in place at their present size, so whatever reads them afterwards gets the toned
// values.
void CPageRenderer::ApplyToneTables(int32_t groupKey) {
  const int64_t n = renderWidth * renderRows;
  for (int32_t i = 0; i < page_.channelCount; ++i) {
    if (!page_.IsDrawn(i, groupKey)) continue;
    uint8_t* p = Plane(i);
    const uint8_t* t = page_.colorants[i].toneTable;
    for (int64_t j = 0; j < n; ++j) p[j] = t[p[j]];
  }
}

// Copies the drawn channels of a band into consecutive planes, starting at the counter and moving
// it on for each one. Rows that don't fit the bitmap are dropped without moving the counter, and
// copying stops once the planes run out. The current renderWidth is used as the row length, so it
// must match the bitmap's width.
void CPageRenderer::CopyPlanes(CBitmap* planes, int64_t outputRow, int32_t* planeCounter,
                               int32_t groupKey, bool forMixing) {
  if (!planes || planes->IsEmpty() || !planeCounter) return;
  const CPageBuffer& p = page_;
  const bool rgb = p.colorantFamily == ColorantFamily::kRGB;
  bool invert = p.displayInversion !=
                (rgb && (p.rasterDepth == 1 || p.interleavingStyle == InterleavingStyle::kChannel));
  // Mixing wants ink amounts, so RGB values are turned round once more: pixel-interleaved 8-bit
  // RGB without display inversion is copied inverted for mixing and as it stands otherwise.
  if (forMixing) invert = invert != rgb;
  const int64_t n = renderWidth * renderRows;
  const int64_t offset = outputRow * renderWidth;
  const int32_t limit = std::min(planes->Depth(), CPageBuffer::kMaxPlanes);
  if (offset < 0 || offset + n > planes->PlaneBytes()) return;
  for (int32_t i = 0; i < p.channelCount; ++i) {
    if (!p.IsDrawn(i, groupKey)) continue;
    if (*planeCounter >= limit || *planeCounter < 0) return;
    uint8_t* out = planes->Plane(*planeCounter) + offset;
    const uint8_t* in = Plane(i);
    if (invert) {
      for (int64_t j = 0; j < n; ++j) out[j] = static_cast<uint8_t>(~in[j]);
    } else {
      std::memcpy(out, in, static_cast<size_t>(n));
    }
    ++*planeCounter;
  }
}

// Reduces the drawn channels' byte planes in place and leaves renderWidth and renderRows at the
// reduced size, which the later steps of Render rely on. As in ReduceBits, a row of blocks split
// by a band boundary is carried over in the channel's line buffer.
bool CPageRenderer::ReducePlanes(int32_t r0, int32_t r1, bool lastBand, int32_t groupKey) {
  (void)r1;
  const CPageBuffer& p = page_;
  const int32_t fx = p.downSampleFactor * p.xAspectFactor,
                fy = p.downSampleFactor * p.yAspectFactor;
  const int32_t rw = static_cast<int32_t>(renderWidth), rr = static_cast<int32_t>(renderRows);
  const int32_t dw = (rw + fx - 1) / fx;
  // Rows of the current block that the band above already supplied. With fy = 4 and r0 = 10 it is
  // 2, and 10 more rows then give dh = (2 + 10 + 3) / 4 = 3.
  const int32_t phase = r0 % fy;
  // Output rows this band part reaches: the first continues the row begun
  // at the bottom of the band above when the band boundary falls inside a
  // block of rows.
  const int32_t dh = (phase + rr + fy - 1) / fy;
  CRasterResampler r;
  // Unless this is the last band, the source is declared one block taller than the rows at hand,
  // so that the band's end doesn't pass for the end of the image.
  if (!SetupReduction(r, p.downSampleFactor, fx, fy, rw, phase + rr + (lastBand ? 0 : fy), dw, dh))
    return false;
  int32_t produced = -1;
  // Kept so that the resampler gets its own buffer back after the loop; the line buffers lent to
  // it meanwhile belong to the scratch.
  int32_t* const ownAccumulators = r.accumulators;
  const int32_t ownBytes = r.accumulatorBytes;
  for (int32_t i = 0; i < p.channelCount; ++i) {
    if (!p.IsDrawn(i, groupKey)) continue;
    SRenderScratch::Channel& c = scratch_->channels[static_cast<size_t>(i)];
    if (!c.lineBuffer || c.lineBufferCapacity < int64_t{4} * dw) return false;
    // The channel's line buffer holds its running row sums, so that a row
    // of blocks split by a band boundary is finished by the next band. The
    // rows of the band part before its first whole block continue them.
    r.accumulators = reinterpret_cast<int32_t*>(c.lineBuffer.get());
    r.accumulatorBytes = static_cast<int32_t>(std::min<int64_t>(c.lineBufferCapacity, INT32_MAX));
    r.sourceRowInBand = r.destinationRowInBand = 0;
    // Both counters start at the phase, so the resampler goes on in the middle of the block the
    // sums belong to.
    r.rowsInOutputRow = phase;
    r.rowCounter = phase;
    RasterBand source{rw, rr, phase + rr + (lastBand ? 0 : fy), 8, rw, c.plane.get()};
    RasterBand destination{dw, dh, dh, 8, dw, c.plane.get()};
    r.Run(source, destination, nullptr);
    produced = r.destinationRowInBand;
  }
  r.accumulators = ownAccumulators;
  r.accumulatorBytes = ownBytes;
  renderWidth = dw;
  // If no channel was drawn there is no count to take over, and the computed number of rows stands
  // in.
  renderRows = produced < 0 ? dh : produced;
  return true;
}

// Draws one request band by band: fetch, bring the samples into byte planes, then composite and
// reduce. With colorMode 0 the planes are reduced first and composited small. With the other modes
// they are composited at full size, and the reduction serves just the plane copies, ink limit and
// comparison. The bitmaps must have been sized by a request with first set.
bool CPageRenderer::Render(const RenderRequest& q) {
  const CPageBuffer& p = page_;
  if (!scratch_) return false;
  if (q.first && !BeginRender(q)) return false;

  int32_t x0 = q.x0, y0 = q.y0, x1 = q.x1, y1 = q.y1;
  const int32_t groupKey = q.groupKey;
  CBitmap* const preview = q.preview;
  const int64_t fx = int64_t{p.downSampleFactor} * p.xAspectFactor;
  const int64_t fy = int64_t{p.downSampleFactor} * p.yAspectFactor;
  // The display region must lie on the reduced page.
  if (x1 * fx >= p.imageWidth || y1 * fy >= p.imageHeight) return false;
  if (fx > 1) {
    x0 = static_cast<int32_t>(x0 * fx);
    // From here the region is in image pixels: columns 10 to 19 with fx = 4 become 40 to 79, the
    // end clipped to the image.
    x1 = static_cast<int32_t>(std::min<int64_t>(int64_t{x1} * fx + fx - 1, p.imageWidth - 1));
  }
  if (fy > 1) {
    y0 = static_cast<int32_t>(y0 * fy);
    y1 = static_cast<int32_t>(std::min<int64_t>(int64_t{y1} * fy + fy - 1, p.imageHeight - 1));
  }

  const bool dotGain = p.dotGainOn && p.rasterDepth == 1;
  const bool tones = p.toneCurvesOn && p.rasterDepth == 8;
  // Bands cover different pixels but lay down the same channels, so each of them starts from this
  // state and not from where the previous band ended.
  const SCompositeState passedIn = *q.state;
  SCompositeState result;
  // A later request with a comparison bitmap contributes to the comparison alone and leaves the
  // preview as it is.
  const bool composite = !(q.compare && !q.first);
  const bool reduce = fx > 1 || fy > 1;
  // 1-bit channels reduced before they are composited, without dot gain,
  // are counted from their bits; the full-size planes are only needed by
  // the other routes.
  const bool bitReduction = CountsBits(p) && !q.mixPlanes;
  // The first argument follows the same rule as SetupReduction: the plain factor for square
  // pixels, else 0.
  if (bitReduction)
    greys_.Setup(fx == fy && fx == p.downSampleFactor ? p.downSampleFactor : 0,
                 static_cast<int32_t>(fx), static_cast<int32_t>(fy));
  const int32_t firstBand = y0 / p.bandHeight, lastBandIndex = y1 / p.bandHeight;
  // Dot gain reads two rows beyond the region.
  if (q.keepBands)
    page_.KeepBandsOfRows(int64_t{y0} - 2 * dotGain, int64_t{y1} + 2 * dotGain, groupKey);
  const int32_t counterIn = q.planeCounter ? *q.planeCounter : 0;
  renderX0 = x0;
  held_ = q.heldViews;
  columns_ = p.ColumnsOfPixels(x0, x1);
  // A wider range to decode is accepted only when it encloses the region and lies on the page; a
  // negative start means none. It replaces the columns only if both ranges are partial, as whole
  // lines already contain it.
  if (q.decodeX0 >= 0 && q.decodeX0 <= q.x0 && q.x1 <= q.decodeX1 &&
      int64_t{q.decodeX1} * fx < p.imageWidth) {
    const BandColumns wider = p.ColumnsOfPixels(
        q.decodeX0 * fx, std::min<int64_t>(int64_t{q.decodeX1} * fx + fx - 1, p.imageWidth - 1));
    if (!wider.Whole() && !columns_.Whole()) columns_ = wider;
  }
  view_ = BandView();  // of other columns, or drawn with other settings

  // Takes the highest value per colour over all bands, so that the state handed back is an upper
  // bound for the whole region and a later request clamps in time.
  auto keepMax = [&result](const SCompositeState& s) {
    result.red = std::max(result.red, s.red);
    result.green = std::max(result.green, s.green);
    result.blue = std::max(result.blue, s.blue);
  };

  for (int32_t b = firstBand; b <= lastBandIndex; ++b) {
    const int64_t bandFirst = int64_t{b} * p.bandHeight;
    const int64_t bandLast = std::min<int64_t>(bandFirst + p.bandHeight - 1, p.imageHeight - 1);
    const int32_t r0 = static_cast<int32_t>(std::max<int64_t>(y0, bandFirst));
    const int32_t r1 = static_cast<int32_t>(std::min<int64_t>(y1, bandLast));
    const bool lastBand = b == lastBandIndex;
    const int64_t bandRow = r0 - bandFirst;
    int64_t outputRow = r0 - y0;
    // With colorMode 0 the output is small from the start. Rounding down fits the carried blocks:
    // with fy = 4 and a band from row 10, output goes on at row 2, after the two rows the band
    // above finished.
    if (p.colorMode == 0 && fy > 1) outputRow /= fy;
    // 1-bit rows are addressed by the 32-bit word that holds x0, with the remaining bits in
    // bitShift; at 8 bits a column is a byte.
    const int64_t xOffset = p.rasterDepth == 1 ? int64_t{x0 / 32} * 4 : x0;
    const int32_t bitShift = x0 % 32;
    // Set anew for each band, because the reduction below overwrites both.
    renderWidth = int64_t{x1} - x0 + 1;
    renderRows = int64_t{r1} - r0 + 1;
    const int64_t reducedWidth = (renderWidth + fx - 1) / fx;
    const int64_t reducedRows = (r0 % fy + renderRows + fy - 1) / fy;
    if (!scratch_->Ensure(p.channelCount,
                          bitReduction ? reducedWidth * reducedRows : renderWidth * renderRows,
                          renderWidth))
      return false;
    int64_t bitRowsProduced = -1;  // none drawn: every row, as the resampler answers

    if (dotGain && !PrepareEdgeRows(b, r0, r1, groupKey)) return false;

    if (p.interleavingStyle == InterleavingStyle::kPixel) {
      if (p.rasterDepth != 8 || !Fetch(b, 0)) return false;
      const int64_t n = p.channelCount;
      // Offsets in this style count from the start of the line and don't take off view_.firstByte,
      // so the view has to hold whole lines. The check makes sure that the line reaches the last
      // sample of column x1.
      if ((int64_t{x1} + 1) * n > view_.bytesInLine) return false;
      for (int32_t i = 0; i < p.channelCount; ++i) {
        if (!p.IsDrawn(i, groupKey)) continue;
        uint8_t* out = Plane(i);
        const uint8_t* in = view_.At(bandRow * view_.bytesInLine + i + int64_t{x0} * n);
        if (!in) return false;
        for (int64_t row = 0; row < renderRows; ++row, in += view_.bytesInLine)
          for (int64_t j = 0; j < renderWidth; ++j) *out++ = in[j * n];
      }
    } else {
      for (int32_t i = 0; i < p.channelCount; ++i) {
        if (!p.IsDrawn(i, groupKey)) continue;
        // Channel interleaving has a band of its own for each channel. Otherwise one fetch holds
        // all channels, and band interleaving finds channel i by skipping i planes.
        const int32_t fetchChannel = p.interleavingStyle == InterleavingStyle::kChannel ? i : 0;
        if (!Fetch(b, fetchChannel)) return false;
        const int64_t planeOffset =
            p.interleavingStyle == InterleavingStyle::kBand ? i * view_.bytesInBand : 0;
        if (planeOffset + view_.bytesInBand > view_.decodedSize) return false;
        const int64_t offset =
            xOffset - view_.firstByte + bandRow * view_.bytesInLine + planeOffset;
        if (!view_.At(offset)) return false;
        if (p.rasterDepth == 1) {
          const CBitPatternTable* table = dotGain ? p.ChannelPatternTable(i) : nullptr;
          // A channel without a usable pattern table falls through to plain expansion even with
          // dot gain on. The counting route can't be reached then, since CountsBits refuses dot
          // gain.
          if (table && table->radius == 1) {
            if (!(p.highByteFirst ? RenderDotGain3Swapped(i, offset, bitShift, r0, r1)
                                  : RenderDotGain3(i, offset, bitShift, r0, r1)))
              return false;
          } else if (table && table->radius == 2 && table->grey5x5) {
            if (!(p.highByteFirst ? RenderDotGain5Swapped(i, offset, bitShift, r0, r1)
                                  : RenderDotGain5(i, offset, bitShift, r0, r1)))
              return false;
          } else if (bitReduction) {
            bitRowsProduced = ReduceBits(i, offset, r0, lastBand);
            if (bitRowsProduced < 0) return false;
          } else {
            p.highByteFirst ? ExpandBitsSwapped(i, offset, bitShift)
                            : ExpandBits(i, offset, bitShift);
          }
        } else {
          const uint8_t* in = view_.At(offset);
          uint8_t* out = Plane(i);
          for (int64_t row = 0; row < renderRows;
               ++row, in += view_.bytesInLine, out += renderWidth)
            std::memcpy(out, in, static_cast<size_t>(renderWidth));
        }
      }
    }

    // Checks that the band part fits the preview at the current render size before any pixel is
    // touched.
    auto compositeInto = [&]() {
      if ((outputRow + renderRows) * renderWidth > preview->PlaneBytes()) return false;
      keepMax(Composite(preview, outputRow, passedIn, groupKey));
      return true;
    };
    if (q.mixPlanes) {
      // The inks are mixed as the press prints them: through the tone
      // curves first, as the composite of the other colour modes is drawn.
      if (tones) ApplyToneTables(groupKey);
      int32_t counter = counterIn;
      CopyPlanes(q.mixPlanes, outputRow, &counter, groupKey, true);
      // Published after the last band, so that all bands number their planes from the same start.
      // If value planes are wanted too, their copy sets the counter instead.
      if (!q.valuePlanes && lastBand) *q.planeCounter = counter;
    } else if (p.colorMode != 0) {
      if (tones) ApplyToneTables(groupKey);
      if (composite && !compositeInto()) return false;
    }
    if (bitReduction) {
      // ReduceBits has already filled the planes at the reduced size, so just the dimensions are
      // corrected.
      renderWidth = reducedWidth;
      renderRows = bitRowsProduced < 0 ? reducedRows : bitRowsProduced;
    } else if (reduce && !ReducePlanes(r0, r1, lastBand, groupKey)) {
      return false;
    }
    // These modes counted full-size rows for the composite above; what follows writes to bitmaps
    // of the reduced size.
    if (p.colorMode != 0 && fy > 1)
      outputRow /= fy;
    else if (p.colorMode == 0 && tones)
      ApplyToneTables(groupKey);
    if (q.valuePlanes) {
      int32_t counter = counterIn;
      CopyPlanes(q.valuePlanes, outputRow, &counter, groupKey, false);
      if (lastBand) *q.planeCounter = counter;
    }
    if (q.inkLimit) AccumulateInkLimit(q.inkLimit, outputRow, q.inkLimitThreshold, groupKey);
    if (q.compare) AccumulateCompare(q.compare, outputRow, q.first, groupKey);
    if (p.colorMode == 0 && composite && !q.mixPlanes && !compositeInto()) return false;
  }
  *q.state = result;
  return true;
}

// Lays the drawn channels over the band's pixels in channel order. The order counts, since the
// state left by one channel decides how the next is applied. The state is a copy, so the caller's
// stays as it was.
SCompositeState CPageRenderer::Composite(CBitmap* preview, int64_t outputRow, SCompositeState state,
                                         int32_t groupKey) {
  uint32_t* p = preview->Pixels() + outputRow * renderWidth;
  const int64_t n = renderWidth * renderRows;
  for (int32_t i = 0; i < page_.channelCount; ++i)
    if (page_.IsDrawn(i, groupKey)) CompositeChannel(p, Plane(i), n, i, groupKey, state);
  return state;
}

void CPageRenderer::CompositeChannel(uint32_t* p, const uint8_t* plane, int64_t n, int32_t i,
                                     int32_t groupKey, SCompositeState& state) const {
  const SCompositeStep step = StepOf(i, groupKey, state);
  // Clamping comes first because the step was chosen for fields already brought down.
  if (step.clampFirst) CPageBuffer::ClampChannels(p, n);
  switch (step.op) {
    case CompositeOp::kAssign:
      CPageBuffer::AssignContribution(p, plane, n, step.table);
      break;
    case CompositeOp::kAdd:
      CPageBuffer::AddContribution(p, plane, n, step.table);
      break;
    case CompositeOp::kBlend:
      CPageBuffer::BlendContribution(p, plane, n, step.table);
      break;
    case CompositeOp::kBlendNegated:
      CPageBuffer::BlendNegated(p, plane, n, step.table);
      break;
    case CompositeOp::kMin:
      CPageBuffer::MinContribution(p, plane, n, step.table);
      break;
    case CompositeOp::kMax:
      CPageBuffer::MaxContribution(p, plane, n, step.table);
      break;
  }
}

// Chooses how a channel is laid over the pixels and moves the state on, so it must be called once
// per channel, in drawing order. The state holds the largest value each field can have reached,
// not what a pixel really contains; overflow is thereby avoided without looking at the pixels.
SCompositeStep CPageRenderer::StepOf(int32_t i, int32_t groupKey, SCompositeState& state) const {
  const CPageBuffer& page = page_;
  const bool components = IsComponentFamily(page.colorantFamily);
  const bool rgb = page.colorantFamily == ColorantFamily::kRGB;
  const SColorantInfo& c = page.colorants[i];
  SCompositeStep step;
  step.table = page.colorMode < 2 ? c.displayColorTable : c.alternateColorTable;
  const SSeparationColor& colour = page.colorMode < 2 ? c.displayColor : c.alternateColor;
  // The most the channel can add to each field. Components and grey display don't scale by the
  // colour, so they count as a full 255.
  int32_t mR = 255, mG = 255, mB = 255;
  if (!components && !page.greyDisplay) {
    if (rgb) {
      mR = colour.red, mG = colour.green, mB = colour.blue;
    } else {
      mR = 255 - colour.red, mG = 255 - colour.green, mB = 255 - colour.blue;
    }
  }
  if (state.IsZero()) {
    // Nothing lies beneath, so the pixels are overwritten. A channel with all three maxima at 0
    // leaves the state zero and is overwritten by the next, which loses nothing because its table
    // holds only zeros.
    step.op = CompositeOp::kAssign;
    state = SCompositeState{mR, mG, mB};
  } else if (c.mark && groupKey == c.groupKey) {
    // Marks are blended only when their own group is drawn. Fields that may exceed 255 are brought
    // down first; the state isn't lowered, which just makes it a more cautious bound.
    step.clampFirst = state.red >= 256 || state.green >= 256 || state.blue >= 256;
    step.op = page.imageNegate ? CompositeOp::kBlendNegated : CompositeOp::kBlend;
  } else if (!components && page.greyDisplay) {
    // Taking the smaller or larger value can't raise a field above 255 on its own account, so the
    // state needs no change.
    step.op = rgb ? CompositeOp::kMin : CompositeOp::kMax;
  } else {
    step.op = CompositeOp::kAdd;
    state.red += mR;
    // A field holds at most 1023. Four channels of 255 reach 1020; a fifth would make 1275 and
    // carry into the next field. The pixels are then clamped first, and the state restarts at 255
    // + 255 = 510. One full field is enough to decide, so the others needn't be added.
    bool clamp = state.red >= 1024;
    if (!clamp) {
      state.green += mG;
      clamp = state.green >= 1024;
      if (!clamp) {
        state.blue += mB;
        clamp = state.blue >= 1024;
      }
    }
    if (clamp) {
      step.clampFirst = true;
      state = SCompositeState{mR + 255, mG + 255, mB + 255};
    }
  }
  return step;
}
