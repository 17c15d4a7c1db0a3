#pragma once
// CInkMixer: the colour of a simulated print from the separation values of
// its pixels (one 8-bit coverage per ink), worked out from the spectra of
// paper, inks and light.
//
// Transparent inks filter what lies beneath them (each multiplies the colour
// by its own colour over the paper's, on the covered fraction of the pixel);
// opaque inks are blended over it. A trap factor per ink corrects a
// transparent ink printed over earlier ones. Results are packed colours
// first << 16 | second << 8 | third: display R, G, B (colour mode 3), XYZ
// bytes (mode 4: XYZ x 200) or Lab bytes (mode 5: L*, a* + 128, b* + 128).
//
// Results are cached per ink vector (131,072 entries, no allocation per
// pixel with up to 8 inks), and a pixel equal to the one before it reuses
// the last result, because pages hold few distinct vectors and long runs of
// equal pixels. The cache's tables (4.5 MB) are made when the first colour
// is mixed: a mixer that is set up but never mixes (every view outside the
// ink colour modes) costs none of it.
//
// Calling order: Setup; SetInkSet and SetLightSourceSet; then SetInkCount,
// SetInk(-1, "Paper") and SetInk for every slot; then MixImage per tile or
// band.

#include <cstdint>
#include <memory>

#include "colour/ColorTransform.h"
#include "colour/InkSpectra.h"

class CBitmap;

struct InkMixEntry {
  int32_t hash;
  uint32_t key0;
  uint32_t key1;
  uint32_t result;
  uint8_t* keyBytes;  // a copy of the vector, with more than 8 inks
  InkMixEntry* next;
};

class CInkMixer : public CColorTransform {
 public:
  static constexpr int32_t kBucketCount = 0x10000;
  static constexpr int32_t kPoolSize = 0x20000;

  CInkMixer();
  ~CInkMixer();
  CInkMixer(const CInkMixer&) = delete;
  CInkMixer& operator=(const CInkMixer&) = delete;

  // Colour mode (3 display RGB, 4 XYZ bytes, other Lab bytes), observer
  // (1 the 10-degree one) and the display profile used in mode 3. False when
  // the profile cannot be used.
  bool Setup(int32_t colourMode, int32_t observer, const char* monitorProfile, int32_t intent);
  void SetInkSet(const SpectralDataSet& set);
  void SetLightSourceSet(const SpectralDataSet& set);
  // Number of ink slots; every slot and the paper are unbound afterwards.
  // False when memory runs out: the mixer then mixes nothing until a count
  // is set successfully.
  bool SetInkCount(int32_t count);
  // Binds slot (-1 the paper) to the sample of the ink set for that
  // colorant name (falling back to the "Default" ink). False when no sample
  // qualifies: nothing is mixed until the paper is bound again.
  bool SetInk(int32_t slot, const char* name, bool opaque);

  // Mixes the separations (ink-count planes of width x height bytes) into
  // the destination of the same width and height: packed 32-bit results, or
  // three byte planes when planar. False, with nothing written, when no
  // paper or some slot is not bound, or when the bitmaps' sizes do not fit
  // (separations with fewer planes than inks, a destination too small or of
  // another width or height).
  bool MixImage(CBitmap& destination, const CBitmap& separations, bool grey, bool planar);

  // The mixing formula for one vector: ink i in bits 8i.. of word 0 (i < 4)
  // or of word 1 (i = 4..7); with more than 8 inks the current vector.
  uint32_t MixPixel(uint32_t word0, uint32_t word1);
  // The XYZ that MixPixel encodes (after ComputeXYZ).
  void MixXYZ(uint32_t word0, uint32_t word1, double xyz[3]) const;
  // The cached form, for a vector of ink-count bytes.
  uint32_t MixCached(const uint8_t* vector);
  void ComputeXYZ();
  void ClearCache();

  int32_t GetInkCount() const { return inkCount_; }
  int32_t GetCacheCount() const { return entryCount_; }
  const double* GetPaperXYZ() const { return paperXYZ_; }
  const double* GetInkXYZ(int32_t slot) const { return inkXYZ_[slot]; }

 private:
  bool CanMix() const;
  void FreeInkArrays();
  uint32_t Encode(const double xyz[3]);
  uint32_t Lookup(int32_t hash, uint32_t word0, uint32_t word1);
  template <int N>
  void MixRun(uint32_t* packed, uint8_t* planes[3], const uint8_t* const* inks, int64_t n);
  void MixRunGeneral(uint32_t* packed, uint8_t* planes[3], const uint8_t* const* inks, int64_t n);

  int32_t colourMode_ = 5;
  int32_t observer_ = 0;
  bool grey_ = false;
  SpectralDataSet inkSet_;
  SpectralDataSet lightSet_;
  bool ready_ = false;
  bool dirty_ = true;
  bool inksValid_ = true;  // false after a failed SetInkCount
  int32_t inkCount_ = 0;
  SpectralSample* paper_ = nullptr;
  SpectralSample** inks_ = nullptr;
  double paperXYZ_[3] = {0, 0, 0};
  double (*inkXYZ_)[3] = nullptr;
  uint8_t* opaque_ = nullptr;
  uint8_t* vector_ = nullptr;  // the vector being mixed (max(count, 4) bytes)
  int32_t entryCount_ = 0;
  // Both null until the first look-up; made together.
  std::unique_ptr<InkMixEntry*[]> buckets_;
  std::unique_ptr<InkMixEntry[]> pool_;
};
