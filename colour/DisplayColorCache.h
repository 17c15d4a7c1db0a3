#pragma once
// CDisplayColorCache: display colours for tiles of packed XYZ or Lab values
// (the output of the ink mixer in colour modes 4 and 5), through the display
// profile, with an optional gamut warning colour and grey display. Every
// conversion is remembered (up to 131,072 values, then everything is dropped
// at once), and a pixel equal to the one before it reuses its result. The
// bucket table is made by the first conversion, so a cache that never
// converts costs nothing.
//
// Packed input: three bytes in bits 16-23, 8-15 and 0-7. XYZ (kind 4): each
// byte x 0.005. Lab (other kinds): L*, a* + 128, b* + 128. Bits 24-31 take
// no part in the conversion but are part of the cache key.
// Packed result: 0x00RRGGBB, or -1 (0xFFFFFFFF) when the conversion failed.

#include <cstdint>
#include <memory>

#include "colour/ColorTransform.h"

class CBitmap;
struct NamedColor;

class CDisplayColorCache {
 public:
  static constexpr int32_t kBucketCount = 0x10000;
  static constexpr int32_t kMaxEntries = 0x20000;
  static constexpr uint32_t kFailed = 0xFFFFFFFF;
  static constexpr uint32_t kNoWarning = 0xFFFFFFFF;

  CDisplayColorCache();
  ~CDisplayColorCache();
  CDisplayColorCache(const CDisplayColorCache&) = delete;
  CDisplayColorCache& operator=(const CDisplayColorCache&) = delete;

  // Empties the cache, stores the kind (4 XYZ, other Lab) and sets the
  // transform up, with its reverse for gamut checks. False when the profile
  // cannot be used.
  bool Setup(int32_t kind, const char* profileName, int32_t intent);
  // Converts a packed 32-bit bitmap in place. A warning colour (null: none)
  // or grey setting that differs from the last one empties the cache. False
  // when a conversion fails: the pixels before it are converted, it and the
  // rest are left as they were.
  bool ConvertBitmap(CBitmap& bitmap, const NamedColor* warning, bool grey);
  bool ConvertPixels(CBitmap& bitmap);
  uint32_t Convert(uint32_t packed);
  uint32_t Compute(uint32_t packed);
  void Flush();
  static int32_t Hash(uint32_t packed);
  // Adds an entry at the head of its bucket; false when memory runs out
  // (the result is then simply not remembered).
  bool Insert(uint32_t key, uint32_t result, int32_t bucket);

  int32_t GetCount() const { return count_; }

 private:
  struct Entry {
    uint32_t key;
    uint32_t value;
    Entry* next;
  };

  CColorTransform transform_;
  int32_t kind_ = 0;
  bool grey_ = false;
  uint32_t warning_ = kNoWarning;
  int32_t count_ = 0;
  std::unique_ptr<Entry*[]> buckets_;  // null until the first conversion
};
