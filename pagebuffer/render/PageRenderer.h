#pragma once
// CPageRenderer: draws one render request of a page. It takes a scratch set
// (the channel planes of the region, the dot-gain edge rows and the
// resampler's line buffers) from the page for the length of the request and
// reads bands through band views, so that several renderers may draw regions
// of one page at once on different threads. The page's own settings, colour
// tables and pattern tables are only read here.
#include <cstdint>
#include <memory>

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

class CPageRenderer {
 public:
  explicit CPageRenderer(CPageBuffer& page);
  ~CPageRenderer();
  CPageRenderer(const CPageRenderer&) = delete;
  CPageRenderer& operator=(const CPageRenderer&) = delete;

  // The whole request; the page's tables must be ready (CPageBuffer::Render
  // prepares them).
  bool Render(const RenderRequest& request);

  // The steps of Render.
  bool SizePreviews(const RenderRequest& request);
  bool BeginRender(const RenderRequest& request);
  SCompositeState Composite(CBitmap* preview, int64_t outputRow, SCompositeState state,
                            int32_t groupKey);
  void ExpandBits(int32_t channel, int64_t sourceOffset, int32_t bitShift);
  void ExpandBitsSwapped(int32_t channel, int64_t sourceOffset, int32_t bitShift);
  void ApplyToneTables(int32_t groupKey);
  void CopyPlanes(CBitmap* planes, int64_t outputRow, int32_t* planeCounter, int32_t groupKey,
                  bool forMixing);
  bool ReducePlanes(int32_t r0, int32_t r1, bool lastBand, int32_t groupKey);
  // The rows of the current band of a 1-bit channel reduced straight from
  // their bits into the channel's plane, the same bytes as expanding them
  // and ReducePlanes; answers the output rows finished, or -1 when the
  // channel's buffers do not match the region.
  int64_t ReduceBits(int32_t channel, int64_t sourceOffset, int32_t r0, bool lastBand);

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
