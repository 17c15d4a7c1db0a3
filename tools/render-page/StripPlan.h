#pragma once
// The strips of display rows render-page draws a page's preview in, and the
// bands each strip reads.
#include <cstdint>
#include <utility>
#include <vector>

class CPageBuffer;

class StripPlan {
 public:
  // The strips of a preview `width` x `height` of `page` at its
  // downSampleFactor (fy page rows a display row), reading the bands of
  // `channels` (the drawn channels of a page interleaved by channel, else
  // channel 0). One thread draws strips of up to 16 MB of preview. Several
  // (`shared`) draw a strip's columns side by side after decoding its bands
  // side by side, while the next strip's bands are decoded: a strip is
  // then held to about one band's page rows (at least 256), ending on a
  // band's edge where it holds one or more, so that no band is decoded for
  // two strips. Where 256 rows of every channel read do not fit the band
  // budget and the bands are shorter (separate planes, many of them), a
  // strip holds one band's rows where display rows end on its edges, else
  // half a band's at most, so that the strip drawn and the next lie in two
  // bands of each channel.
  StripPlan(const CPageBuffer& page, int32_t width, int32_t height, int32_t fy, bool shared,
            std::vector<int32_t> channels);

  // Display rows of a strip (the last may be shorter) and the strips.
  int32_t Rows() const { return rows_; }
  int32_t Count() const { return static_cast<int32_t>((int64_t{height_} + rows_ - 1) / rows_); }
  int32_t FirstRow(int32_t index) const { return index * rows_; }
  int32_t RowsOf(int32_t index) const;
  // The bands (band, channel) strip `index` reads, band after band; none
  // for a page without bands.
  std::vector<std::pair<int32_t, int32_t>> BandsOf(int32_t index) const;

 private:
  int32_t height_ = 0;
  int32_t fy_ = 1;
  int32_t rows_ = 1;
  int32_t bandHeight_ = 0;
  int32_t imageHeight_ = 0;
  std::vector<int32_t> channels_;
};
