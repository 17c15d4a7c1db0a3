/*
 * Turns packed XYZ or Lab pixels into packed display RGB, keeping results in a hash table of
 * chained entries. ConvertBitmap takes the warning colour and grey setting and passes the pixels
 * to ConvertPixels, which calls Convert where the value changes; on a miss Convert asks Compute
 * and stores the answer through Insert. Stored results depend on the transform, kind, warning and
 * grey setting, so code that changes one of these must also call Flush.
 */
#include "colour/DisplayColorCache.h"

#include <cstring>
#include <new>

#include "colour/CIE.h"
#include "colour/ColorLibrary.h"
#include "foundation/Bitmap.h"

CDisplayColorCache::CDisplayColorCache() = default;

CDisplayColorCache::~CDisplayColorCache() {
  Flush();
}

bool CDisplayColorCache::Setup(int32_t kind, const char* profileName, int32_t intent) {
  Flush();
  kind_ = kind;
  return transform_.Setup(profileName, intent, true);
}

// The result stays below kBucketCount because bit 15 is the highest that can be set: 0x123456
// gives 0x1200 ^ 0x340 ^ 0x56 = 0x1116.
int32_t CDisplayColorCache::Hash(uint32_t packed) {
  const uint32_t b2 = (packed >> 16) & 0xFF;
  const uint32_t b1 = (packed >> 8) & 0xFF;
  const uint32_t b0 = packed & 0xFF;
  return static_cast<int32_t>((b2 << 8) ^ (b1 << 4) ^ b0);
}

uint32_t CDisplayColorCache::Compute(uint32_t packed) {
  const uint32_t b2 = (packed >> 16) & 0xFF;
  const uint32_t b1 = (packed >> 8) & 0xFF;
  const uint32_t b0 = packed & 0xFF;
  double xyz[3];
  if (kind_ == 4) {
    xyz[0] = b2 * 0.005;
    xyz[1] = b1 * 0.005;
    xyz[2] = b0 * 0.005;
  } else {
    const double lab[3] = {static_cast<double>(b2), static_cast<double>(b1) - 128.0,
                           static_cast<double>(b0) - 128.0};
    LabToXYZ(lab, kD50White, xyz);
  }
  // The fourth byte starts at 2, so a 1 found there later was written by the transform.
  uint8_t out[4] = {0, 0, 0, 2};
  if (!transform_.XYZToDisplay(xyz[0], xyz[1], xyz[2], out, warning_ != kNoWarning)) return kFailed;
  uint32_t r = out[0];
  uint32_t g = out[1];
  uint32_t b = out[2];
  // The weights add up to 100, so white stays 255; pure red gives 7650 / 100 = 76. The warning
  // colour below is returned ungreyed.
  if (grey_) r = g = b = (r * 30 + g * 59 + b * 11) / 100;
  if (warning_ != kNoWarning && out[3] == 1) return warning_;
  return r << 16 | g << 8 | b;
}

bool CDisplayColorCache::Insert(uint32_t key, uint32_t result, int32_t bucket) {
  if (!buckets_) {
    buckets_.reset(new (std::nothrow) Entry* [kBucketCount] {});
    if (!buckets_) return false;
  }
  Entry* e = new (std::nothrow) Entry{key, result, buckets_[bucket]};
  if (e == nullptr) return false;
  buckets_[bucket] = e;
  ++count_;
  return true;
}

uint32_t CDisplayColorCache::Convert(uint32_t packed) {
  const int32_t bucket = Hash(packed);
  if (buckets_)
    for (Entry* e = buckets_[bucket]; e != nullptr; e = e->next)
      if (e->key == packed) return e->value;
  const uint32_t result = Compute(packed);
  // Flush empties the chains but keeps the table, so `bucket` is still valid for the insertion.
  if (count_ >= kMaxEntries) Flush();
  Insert(packed, result, bucket);
  return result;
}

bool CDisplayColorCache::ConvertBitmap(CBitmap& bitmap, const NamedColor* warning, bool grey) {
  uint32_t colour = kNoWarning;
  if (warning != nullptr) {
    uint8_t out[4] = {0, 0, 0, 0};
    EncodedRGBToBytes(warning->red, warning->green, warning->blue, out);
    colour = uint32_t{out[0]} << 16 | uint32_t{out[1]} << 8 | out[2];
  }
  if (colour != warning_) {
    warning_ = colour;
    Flush();
  }
  if (grey != grey_) {
    grey_ = grey;
    Flush();
  }
  return ConvertPixels(bitmap);
}

bool CDisplayColorCache::ConvertPixels(CBitmap& bitmap) {
  const int64_t n = bitmap.PlaneBytes();
  if (n <= 0) return true;
  // Only a packed bitmap of 32-bit pixels can be converted in place.
  if (bitmap.IsEmpty() || bitmap.ByteCount() < n * 4) return false;
  uint32_t* pixels = bitmap.Pixels();
  uint32_t previousIn = 0;
  uint32_t previousOut = 0;
  for (int64_t p = 0; p < n; ++p) {
    const uint32_t in = pixels[p];
    // Without the p == 0 test a first pixel of 0 would equal the initial previousIn and be written
    // as 0 unconverted.
    if (p == 0 || in != previousIn) {
      previousIn = in;
      previousOut = Convert(in);
    }
    if (previousOut == kFailed) return false;
    pixels[p] = previousOut;
  }
  return true;
}

void CDisplayColorCache::Flush() {
  // The table may not exist while the count is 0, so this return also keeps the loop off a null
  // buckets_.
  if (count_ == 0) return;
  for (int32_t b = 0; b < kBucketCount; ++b) {
    Entry*& head = buckets_[b];
    while (head != nullptr) {
      Entry* next = head->next;
      delete head;
      head = next;
    }
  }
  count_ = 0;
}
