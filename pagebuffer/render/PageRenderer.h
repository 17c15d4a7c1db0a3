#pragma once
// CPageRenderer: draws one render request of a page. It takes a scratch set
// (the channel planes of the region, the dot-gain edge rows and the
// resampler's line buffers) from the page for the length of the request and
// reads bands through band views, so that several renderers may draw regions
// of one page at once on different threads. The page's own settings, colour
// tables and pattern tables are only read here.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/render/BitReduction.h"

// 3 x 3 dot gain draws 64 pixels at a time with the processor's vector
// table look-up where it has one, else pairs of pixels from a table; both
// give the same greys. False keeps to the pairs (for tests of both ways);
// true by default.
void AllowDotGainVectors(bool allowed);

// 1-bit channels drawn at a reduction, without dot gain, are counted from
// their bits; false spreads them to bytes and reduces those (for tests of
// both ways, which give the same bytes). True by default.
void AllowBitReduction(bool allowed);

// Regions of a page drawn together are drawn band by band where they can
// be (CBandByBandRender::Serves); false leaves them to be drawn a region at
// a time (for tests of both ways, which give the same pixels). True by
// default.
void AllowBandByBand(bool allowed);

// A region of a page drawn band by band (CBandByBandRender), in page
// pixels x0..x1, y0..y1 (inclusive), with the bands it meets.
struct SBandRegion {
  RenderRequest request;
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = -1;
  int32_t y1 = -1;
  int32_t firstBand = 0;
  int32_t lastBand = -1;
  // The accumulator bounds each band of the region starts from; after the
  // page's channels they are the same for every band (they follow from the
  // channels alone).
  SCompositeState start;
};

// What a channel does to the accumulators of the preview it is composited
// into, and whether they are clamped first: it follows from the channels
// drawn before (the bounds of SCompositeState), not from the pixels.
enum class CompositeOp : uint8_t { kAssign, kAdd, kBlend, kBlendNegated, kMin, kMax };
struct SCompositeStep {
  CompositeOp op = CompositeOp::kAssign;
  bool clampFirst = false;
  const uint32_t* table = nullptr;
};

class CPageRenderer {
 public:
  explicit CPageRenderer(CPageBuffer& page);
  ~CPageRenderer();
  CPageRenderer(const CPageRenderer&) = delete;
  CPageRenderer& operator=(const CPageRenderer&) = delete;

  // The whole request; the page's tables must be ready (CPageBuffer::Render
  // prepares them).
  bool Render(const RenderRequest& request);
  // Whether the page's 1-bit channels drawn at its reduction are counted
  // from their bits (ReduceBits) when no planes are asked for the ink mixer.
  static bool CountsBits(const CPageBuffer& page);

  // The steps of Render.
  bool SizePreviews(const RenderRequest& request);
  bool BeginRender(const RenderRequest& request);
  SCompositeState Composite(CBitmap* preview, int64_t outputRow, SCompositeState state,
                            int32_t groupKey);
  // Channel i's plane of n samples into n preview pixels p, the bounds
  // `state` carries advanced by it (with n = 0 only the bounds).
  void CompositeChannel(uint32_t* p, const uint8_t* plane, int64_t n, int32_t i, int32_t groupKey,
                        SCompositeState& state) const;
  // Channel i's step, the bounds `state` carries advanced by it.
  SCompositeStep StepOf(int32_t i, int32_t groupKey, SCompositeState& state) const;
  void ExpandBits(int32_t channel, int64_t sourceOffset, int32_t bitShift);
  void ExpandBitsSwapped(int32_t channel, int64_t sourceOffset, int32_t bitShift);
  void ApplyToneTables(int32_t groupKey);
  void CopyPlanes(CBitmap* planes, int64_t outputRow, int32_t* planeCounter, int32_t groupKey,
                  bool forMixing);
  bool ReducePlanes(int32_t r0, int32_t r1, bool lastBand, int32_t groupKey);
  // The rows of the current band of a 1-bit channel reduced straight from
  // their bits into the channel's plane, the same bytes as expanding them
  // and ReducePlanes; answers the output rows finished, or -1 when the
  // channel's buffers do not match the region. The rows go outputOffset
  // bytes into the plane.
  int64_t ReduceBits(int32_t channel, int64_t sourceOffset, int32_t r0, bool lastBand,
                     int64_t outputOffset = 0);

  // Dot gain. Edge row k (0, 1, 3, 4: page rows r0 - 2, r0 - 1, r1 + 1,
  // r1 + 2) of a channel: the row starting at rowBytes realigned to the
  // region, with a guard word on either side.
  void CopyEdgeRow(int32_t channel, const uint8_t* rowBytes, int32_t k);
  void ClearEdgeRow(int32_t channel, int32_t k);
  // Fills the edge rows of every drawn channel with a pattern table for the
  // rows r0..r1 of band b: neighbour rows in other bands are fetched and
  // copied, rows outside the page cleared.
  bool PrepareEdgeRows(int32_t b, int32_t r0, int32_t r1, int32_t groupKey);
  // Draws rows r0..r1 of the current band through the channel's pattern
  // table; neighbour rows outside the band come from the edge rows. False
  // when nothing could be drawn (no memory for the row ring, buffers that do
  // not match the region): the render then fails.
  bool RenderDotGain3(int32_t channel, int64_t sourceOffset, int32_t bitShift, int32_t r0,
                      int32_t r1);
  bool RenderDotGain5(int32_t channel, int64_t sourceOffset, int32_t bitShift, int32_t r0,
                      int32_t r1);
  bool RenderDotGain3Swapped(int32_t channel, int64_t sourceOffset, int32_t bitShift, int32_t r0,
                             int32_t r1);
  bool RenderDotGain5Swapped(int32_t channel, int64_t sourceOffset, int32_t bitShift, int32_t r0,
                             int32_t r1);

  // Band `band` of every region that meets it, read in `columns`
  // (CBandByBandRender::DrawBand); false when the band cannot be read or a
  // region's buffers do not match it. `fields`: each channel's colour
  // table split (SplitColorTable), or none; `countFields`: each channel's
  // table by block count, or none.
  bool DrawBandOfRegions(int32_t band, std::span<const SBandRegion* const> regions,
                         const BandColumns& columns, bool resolve,
                         std::span<const SColorFields> fields = {},
                         std::span<const SColorFields> countFields = {});

  // Overlays.
  void AccumulateInkLimit(CBitmap* accumulator, int64_t outputRow, int32_t thresholdPercent,
                          int32_t groupKey);
  void AccumulateCompare(CBitmap* accumulator, int64_t outputRow, bool first, int32_t groupKey);

 private:
  template <int Radius>
  friend bool DrawDotGain(CPageRenderer& r, int32_t channel, const uint8_t* regionRow0, int32_t r0,
                          int32_t r1);

  // Makes the band the current view; false when it cannot be read.
  bool Fetch(int32_t band, int32_t channel);
  uint8_t* Plane(int32_t channel) const;

  CPageBuffer& page_;
  std::unique_ptr<SRenderScratch> scratch_;
  BandView view_;
  // The request's views held by its caller, if any.
  const std::vector<HeldBandView>* held_ = nullptr;
  // Where bands' columns not kept by the page are decoded (drawn band by
  // band), or none.
  SColumnsScratch* columnsScratch_ = nullptr;
  // Width and rows of the part of a band being drawn (after a reduction,
  // of the reduced planes).
  int64_t renderWidth = 0;
  int64_t renderRows = 0;
  // First page pixel of the region being drawn (1-bit rows are realigned
  // from it).
  int32_t renderX0 = 0;
  // The reduction's greys and working rows, for 1-bit channels reduced from
  // their bits.
  render::BlockGreys greys_;
  render::BitReductionScratch bitScratch_;
  // The columns of the bands the region is drawn from.
  BandColumns columns_;
};

// The regions of one page (the tiles of a screen) drawn band after band:
// each band's columns are read once for all the regions that meet it and
// counted into each of them at once, while they are in the processor's
// caches. Drawn region by region, a row of tiles read its bands' columns
// back from memory after all of them were decoded (12 MB a row at a
// quarter of a B1 plate of eight separations). Bands are drawn on any
// thread, several at once: a band's rows of a region are its own, as the
// bands hold whole rows of blocks. Serves what Serves says; every other
// request is drawn by CPageBuffer::Render.
class CBandByBandRender {
 public:
  // resolve: the page is the last drawn into the regions' previews, whose
  // rows are resolved as each band ends (CPageBuffer::ResolvePreview).
  CBandByBandRender(CPageBuffer& page, bool resolve);

  // Whether the page's regions are drawn so: 1-bit channels counted from
  // their bits at a reduction (no dot gain, no colour mode), bands of whole
  // rows of blocks.
  static bool Serves(const CPageBuffer& page);
  // Adds a region (a request without plane outputs or overlays, of the
  // group of the others): checks it as a render does, keeps its bands' rows
  // as a render does, sizes its preview and starts it when it is the
  // first, and leaves in its state the bounds its drawing leaves. False
  // when it cannot be drawn so.
  bool AddRegion(const RenderRequest& request);
  size_t RegionCount() const { return regions_.size(); }
  // The bands the regions meet, first..last (none: last below first).
  int32_t FirstBand() const { return firstBand_; }
  int32_t LastBand() const { return lastBand_; }
  // Draws band `band` into every region that meets it; bands may be drawn
  // at once on different threads, each band once. False when it could not
  // be drawn.
  bool DrawBand(int32_t band);
  // Whether region k was drawn whole, once its bands are drawn.
  bool Drawn(size_t k) const;

 private:
  CPageBuffer& page_;
  bool resolve_ = false;
  std::vector<SBandRegion> regions_;
  // Each channel's colour table split into its fields, made with the first
  // region of a page that resolves.
  std::vector<SColorFields> fields_;
  std::vector<SColorFields> countFields_;
  int32_t firstBand_ = 0;
  int32_t lastBand_ = -1;
  // Per band from firstBand_: drawn, failed or not yet (each written by
  // its band's drawing only).
  std::vector<uint8_t> bandStates_;
};
