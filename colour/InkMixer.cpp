/*
 * Computes the colour that inks printed over a paper give, and turns separation planes into packed
 * or planar colour images. SetInkCount sizes the per-slot arrays, SetInk then points the paper and
 * the slots at samples of the ink set, and MixImage refuses to run until that is complete. Spectra
 * become XYZ values only when dirty_ asks for it; from there a pixel goes through a run loop,
 * Lookup, MixXYZ and Encode. Results are cached by ink amounts, so a change of inks, light or
 * encoding has to empty the cache too.
 */
#include "colour/InkMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "colour/CIE.h"
#include "foundation/Bitmap.h"

namespace {

constexpr double kOne255 = 0.00392156862745098;

// A double truncated toward zero and limited to a byte.
uint32_t ClampByte(double v) {
  // The negated test also catches NaN. Both limits come before the cast because converting an
  // out-of-range double to an integer is undefined.
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint32_t>(v);
}

// Slot 0 sits in the lowest byte of word0; slot 5, for example, is bits 8 to 15 of word1.
inline uint32_t InkOf(uint32_t word0, uint32_t word1, int32_t slot) {
  return slot < 4 ? (word0 >> (8 * slot)) & 0xFF : (word1 >> (8 * (slot - 4))) & 0xFF;
}

// h = (h << 3) XOR value per ink in slot order, then folded with an
// arithmetic shift; the bucket is the low 16 bits.
inline int32_t FinishHash(uint32_t h) {
  // Different amounts can share a hash: (0, 8) and (1, 0) both give 8. From twelve inks on, the
  // first slot is shifted out of the 32 bits altogether, so a match must be confirmed on the key
  // itself.
  return static_cast<int32_t>(h ^ static_cast<uint32_t>(static_cast<int32_t>(h) >> 16));
}

}  // namespace

CInkMixer::CInkMixer() = default;

CInkMixer::~CInkMixer() {
  ClearCache();
  FreeInkArrays();
}

// Only the arrays are deleted. The samples that inks_ points to belong to inkSet_.
void CInkMixer::FreeInkArrays() {
  delete[] inks_;
  delete[] inkXYZ_;
  delete[] opaque_;
  delete[] vector_;
  inks_ = nullptr;
  inkXYZ_ = nullptr;
  opaque_ = nullptr;
  vector_ = nullptr;
}

bool CInkMixer::Setup(int32_t colourMode, int32_t observer, const char* monitorProfile,
                      int32_t intent) {
  dirty_ = true;
  ClearCache();
  colourMode_ = colourMode;
  observer_ = observer;
  return CColorTransform::Setup(monitorProfile, intent, false);
}

void CInkMixer::SetInkSet(const SpectralDataSet& set) {
  dirty_ = true;
  ClearCache();
  inkSet_ = set;
}

void CInkMixer::SetLightSourceSet(const SpectralDataSet& set) {
  dirty_ = true;
  ClearCache();
  lightSet_ = set;
}

// Drops the paper and ink choices even when the count stays the same, so SetInk has to follow for
// the paper and each slot. The cache is emptied before inkCount_ changes because Lookup picks its
// key comparison by that count.
bool CInkMixer::SetInkCount(int32_t count) {
  dirty_ = true;
  ClearCache();
  if (count < 0) count = 0;
  if (count != inkCount_ || !inksValid_ || vector_ == nullptr) {
    FreeInkArrays();
    // Until the arrays are complete the object counts as having no valid inks, so a failed
    // allocation leaves CanMix false and the next call starts afresh.
    inkCount_ = 0;
    inksValid_ = false;
    // At least four bytes, since the reset below clears four whatever the count.
    const size_t vectorBytes = count > 4 ? static_cast<size_t>(count) : 4;
    inks_ = new (std::nothrow) SpectralSample*[count > 0 ? count : 1];
    if (inks_ == nullptr) return false;
    inkXYZ_ = new (std::nothrow) double[count > 0 ? count : 1][3];
    if (inkXYZ_ == nullptr) return false;
    opaque_ = new (std::nothrow) uint8_t[count > 0 ? count : 1];
    if (opaque_ == nullptr) return false;
    vector_ = new (std::nothrow) uint8_t[vectorBytes];
    if (vector_ == nullptr) return false;
    std::memset(opaque_, 0, count > 0 ? count : 1);
  }
  paper_ = nullptr;
  for (int32_t i = 0; i < count; ++i) inks_[i] = nullptr;
  std::memset(vector_, 0, 4);
  inkCount_ = count;
  inksValid_ = true;
  return true;
}

// Slot -1 is the paper, and only that call sets ready_. If no valid sample index results, even for
// an ink, ready_ drops and CanMix fails until the paper is chosen again. Neither dirty_ nor the
// cache is touched here; SetInkCount, called first, has dealt with both.
bool CInkMixer::SetInk(int32_t slot, const char* name, bool opaque) {
  if (slot == -1) ready_ = true;
  inkSet_.SelectSampleByName(name != nullptr ? name : "");
  const int32_t index = inkSet_.activeSample;
  if (index < 0 || index >= kMaxSpectralSamples) {
    ready_ = false;
    return false;
  }
  SpectralSample* sample = &inkSet_.samples[index];
  if (slot == -1) {
    paper_ = sample;
  } else if (slot >= 0 && slot < inkCount_ && inksValid_) {
    inks_[slot] = sample;
    opaque_[slot] = opaque ? 1 : 0;
  }
  return true;
}

void CInkMixer::ComputeXYZ() {
  const double* light = lightSet_.samples[0].values;
  if (paper_ != nullptr) SpectrumToXYZ(paperXYZ_, paper_->values, false, light, observer_);
  for (int32_t i = 0; inksValid_ && i < inkCount_; ++i)
    if (inks_[i] != nullptr) SpectrumToXYZ(inkXYZ_[i], inks_[i]->values, false, light, observer_);
  dirty_ = false;
}

// MixXYZ follows inks_[i] without a null test and relies on this check having passed.
bool CInkMixer::CanMix() const {
  if (!ready_ || paper_ == nullptr || !inksValid_) return false;
  for (int32_t i = 0; i < inkCount_; ++i)
    if (inks_[i] == nullptr) return false;
  return true;
}

uint32_t CInkMixer::Encode(const double xyz[3]) {
  if (colourMode_ == 3) {
    uint8_t out[4] = {0, 0, 0, 2};
    uint32_t r;
    uint32_t g;
    uint32_t b;
    if (XYZToDisplay(xyz[0], xyz[1], xyz[2], out, false)) {
      r = out[0];
      g = out[1];
      b = out[2];
    } else {
      // No display profile in use: the sRGB formula.
      const uint32_t rgb = XYZToSRGB(xyz);
      r = rgb & 0xFF;
      g = (rgb >> 8) & 0xFF;
      b = (rgb >> 16) & 0xFF;
    }
    // The weights add up to 100, so white stays 255: 25500 / 100.
    if (grey_) r = g = b = (30 * r + 59 * g + 11 * b) / 100;
    return r << 16 | g << 8 | b;
  }
  if (colourMode_ == 4)
    return ClampByte(xyz[0] * 200.0) << 16 | ClampByte(xyz[1] * 200.0) << 8 |
           ClampByte(xyz[2] * 200.0);
  double lab[3];
  XYZToLab(xyz, kD50White, lab);
  // Clamped rather than wrapped: an a* or b* of 127.5 or more would
  // otherwise come out as its opposite.
  return ClampByte(lab[0] + 0.5) << 16 | ClampByte(lab[1] + 128.5) << 8 | ClampByte(lab[2] + 128.5);
}

uint32_t CInkMixer::MixPixel(uint32_t word0, uint32_t word1) {
  double c[3];
  MixXYZ(word0, word1, c);
  return Encode(c);
}

// Lays the inks over the paper in slot order, so the order matters. An ink at amount 0 is skipped
// and affects neither m nor rPrev.
void CInkMixer::MixXYZ(uint32_t word0, uint32_t word1, double c[3]) const {
  for (int k = 0; k < 3; ++k) c[k] = paperXYZ_[k];
  double m = 0.0;
  double rPrev = 0.0;
  for (int32_t i = 0; i < inkCount_; ++i) {
    const uint32_t o = inkCount_ > 8 ? vector_[i] : InkOf(word0, word1, i);
    if (o == 0) continue;
    const double v = o * kOne255;
    const double u = (255 - o) * kOne255;
    const double r = inks_[i]->trapAdjust;
    // Trapping weakens a transparent ink by how much ink m already lies beneath it. With m at 0
    // the factor is 1; at 255 it is r * rPrev, so 0.8 and 0.5 give 0.4. A zero adjustment in
    // either ink turns it off.
    const double t = r != 0.0 && rPrev != 0.0 ? (255.0 - m + m * r * rPrev) * kOne255 : 1.0;
    const double* ink = inkXYZ_[i];
    // An opaque ink hides what lies below in proportion to its amount, while a transparent one
    // multiplies it by ink / paper. With paper 0.8, ink 0.2 and amount 51 (v = 0.2), the first
    // transparent ink gives 0.8 * 0.25 * 0.2 + 0.8 * 0.8 = 0.68.
    if (opaque_[i] != 0) {
      for (int k = 0; k < 3; ++k) c[k] = c[k] * u + v * ink[k];
    } else {
      for (int k = 0; k < 3; ++k) {
        // A paper with no reflectance in a component (black, or never
        // measured) gives no ratio to filter by: the ink then leaves that
        // component as it is.
        if (paperXYZ_[k] != 0.0)
          c[k] = c[k] * t * ink[k] / paperXYZ_[k] * v + c[k] * u;
        else
          c[k] = c[k] * t * v + c[k] * u;
      }
    }
    m += o;
    if (m > 255.0) m = 255.0;
    rPrev = r;
  }
}

// Above eight inks the key is vector_, which the caller must have filled; the two words are then
// not compared.
uint32_t CInkMixer::Lookup(int32_t hash, uint32_t word0, uint32_t word1) {
  const int32_t bucket = hash & 0xFFFF;
  const int32_t n = inkCount_;
  if (!buckets_) {
    // The first look-up makes the tables; without memory for them every
    // colour is mixed anew.
    buckets_.reset(new (std::nothrow) InkMixEntry* [kBucketCount] {});
    pool_.reset(new (std::nothrow) InkMixEntry[kPoolSize]);
    if (!buckets_ || !pool_) {
      buckets_.reset();
      pool_.reset();
      return MixPixel(word0, word1);
    }
  }
  for (InkMixEntry* e = buckets_[bucket]; e != nullptr; e = e->next) {
    if (n <= 4) {
      if (e->key0 == word0) return e->result;
    } else if (n <= 8) {
      if (e->key0 == word0 && e->key1 == word1) return e->result;
    } else if (e->hash == hash && std::memcmp(e->keyBytes, vector_, n) == 0) {
      return e->result;
    }
  }
  const uint32_t result = MixPixel(word0, word1);
  // A full pool is emptied as a whole, as entries are handed out in sequence and not freed singly.
  if (entryCount_ >= kPoolSize) ClearCache();
  InkMixEntry* e = &pool_[entryCount_];
  e->hash = hash;
  e->key0 = word0;
  e->key1 = word1;
  e->result = result;
  e->keyBytes = nullptr;
  if (n > 8) {
    e->keyBytes = new (std::nothrow) uint8_t[n];
    if (e->keyBytes == nullptr) {
      // The new entry is neither linked nor counted yet, so clearing is safe for the lists and
      // releases key memory; the colour is still returned, just not kept.
      ClearCache();
      return result;
    }
    std::memcpy(e->keyBytes, vector_, n);
  }
  e->next = buckets_[bucket];
  buckets_[bucket] = e;
  ++entryCount_;
  return result;
}

// Uses the same hash as the run loops, so they share entries. It neither calls CanMix nor
// refreshes the XYZ values, so both must already be in order.
uint32_t CInkMixer::MixCached(const uint8_t* vector) {
  uint32_t h = 0;
  uint32_t w0 = 0;
  uint32_t w1 = 0;
  for (int32_t i = 0; i < inkCount_; ++i) {
    h = (h << 3) ^ vector[i];
    if (i < 4)
      w0 |= uint32_t{vector[i]} << (8 * i);
    else if (i < 8)
      w1 |= uint32_t{vector[i]} << (8 * (i - 4));
  }
  if (inkCount_ > 8) std::memcpy(vector_, vector, inkCount_);
  return Lookup(FinishHash(h), w0, w1);
}

void CInkMixer::ClearCache() {
  // Also covers the time before the first look-up, when the tables do not exist.
  if (entryCount_ == 0) return;
  for (int32_t i = 0; i < entryCount_; ++i) {
    delete[] pool_[i].keyBytes;
    pool_[i].keyBytes = nullptr;
  }
  entryCount_ = 0;
  std::fill_n(buckets_.get(), kBucketCount, nullptr);
}

namespace {

inline void Store(uint32_t* packed, uint8_t* planes[3], int64_t p, uint32_t result) {
  if (packed != nullptr) {
    packed[p] = result;
  } else {
    planes[0][p] = static_cast<uint8_t>(result >> 16);
    planes[1][p] = static_cast<uint8_t>(result >> 8);
    planes[2][p] = static_cast<uint8_t>(result);
  }
}

}  // namespace

// N must equal inkCount_, since Lookup and MixXYZ go by the latter.
template <int N>
void CInkMixer::MixRun(uint32_t* packed, uint8_t* planes[3], const uint8_t* const* inks,
                       int64_t n) {
  uint32_t prev0 = 0;
  uint32_t prev1 = 0;
  uint32_t result = 0;
  for (int64_t p = 0; p < n; ++p) {
    uint32_t w0 = 0;
    uint32_t w1 = 0;
    for (int i = 0; i < N && i < 4; ++i) w0 |= uint32_t{inks[i][p]} << (8 * i);
    for (int i = 4; i < N; ++i) w1 |= uint32_t{inks[i][p]} << (8 * (i - 4));
    // Runs of equal pixels skip the hash and look-up. The test for p == 0 is needed because an
    // unprinted first pixel equals the initial zeros and would otherwise get 0 instead of the
    // paper colour.
    if (p == 0 || w0 != prev0 || w1 != prev1) {
      uint32_t h = 0;
      for (int i = 0; i < N; ++i) h = (h << 3) ^ InkOf(w0, w1, i);
      result = Lookup(FinishHash(h), w0, w1);
      prev0 = w0;
      prev1 = w1;
    }
    Store(packed, planes, p, result);
  }
}

// vector_ serves as both the previous pixel and the key for Lookup. The inner loop therefore runs
// to the end after a difference, and the first pixel is never taken as a repeat, whatever an
// earlier call left there.
void CInkMixer::MixRunGeneral(uint32_t* packed, uint8_t* planes[3], const uint8_t* const* inks,
                              int64_t n) {
  const int32_t count = inkCount_;
  uint32_t result = 0;
  for (int64_t p = 0; p < n; ++p) {
    bool same = p > 0;
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t v = inks[i][p];
      if (vector_[i] != v) same = false;
      vector_[i] = v;
    }
    if (!same) {
      uint32_t h = 0;
      for (int32_t i = 0; i < count; ++i) h = (h << 3) ^ vector_[i];
      result = Lookup(FinishHash(h), 0, 0);
    }
    Store(packed, planes, p, result);
  }
}

bool CInkMixer::MixImage(CBitmap& destination, const CBitmap& separations, bool grey, bool planar) {
  if (!CanMix()) return false;
  if (dirty_) ComputeXYZ();
  // Cached results are already encoded, so switching grey makes them stale although the XYZ values
  // still hold.
  if (grey != grey_) {
    grey_ = grey;
    ClearCache();
  }
  const int64_t n = destination.PlaneBytes();
  if (destination.Width() < 0 || destination.Height() < 0) return false;
  if (n == 0) return true;
  // The planes and the destination must hold what the loop reads and writes.
  if (separations.Width() != destination.Width() || separations.Height() != destination.Height())
    return false;
  // Planar output takes three bytes per pixel, packed output four.
  if (destination.IsEmpty() || destination.ByteCount() < n * (planar ? 3 : 4)) return false;
  if (inkCount_ > 0 && (separations.IsEmpty() || separations.ByteCount() < n * inkCount_))
    return false;

  uint32_t* packed = planar ? nullptr : destination.Pixels();
  uint8_t* planes[3] = {destination.Plane(0), destination.Plane(1), destination.Plane(2)};
  if (!planar) planes[0] = planes[1] = planes[2] = nullptr;

  const uint8_t* inkPlanes[kMaxSpectralSamples * 8];
  const uint8_t* const* inks = inkPlanes;
  std::unique_ptr<const uint8_t*[]> many;
  if (inkCount_ > static_cast<int32_t>(std::size(inkPlanes))) {
    many.reset(new (std::nothrow) const uint8_t*[inkCount_]);
    if (!many) return false;
    inks = many.get();
  }
  // The same array as inks, reached through a pointer that allows its entries to be filled in.
  const uint8_t** writable = many ? many.get() : inkPlanes;
  for (int32_t i = 0; i < inkCount_; ++i) writable[i] = separations.Plane(i);

  switch (inkCount_) {
    case 0:
      MixRun<0>(packed, planes, inks, n);
      break;
    case 1:
      MixRun<1>(packed, planes, inks, n);
      break;
    case 2:
      MixRun<2>(packed, planes, inks, n);
      break;
    case 3:
      MixRun<3>(packed, planes, inks, n);
      break;
    case 4:
      MixRun<4>(packed, planes, inks, n);
      break;
    case 5:
      MixRun<5>(packed, planes, inks, n);
      break;
    case 6:
      MixRun<6>(packed, planes, inks, n);
      break;
    case 7:
      MixRun<7>(packed, planes, inks, n);
      break;
    case 8:
      MixRun<8>(packed, planes, inks, n);
      break;
    default:
      MixRunGeneral(packed, planes, inks, n);
      break;
  }
  return true;
}
