#pragma once
// What the page view's measuring tools read from the roam engine: the mean
// colour of a rectangle, the mean value and the halftone screen of each shown
// separation. Readings come in fixed arrays of 32, one per shown separation
// in page-buffer order; an entry without a name ends the list.

#include <array>
#include <cstdint>

inline constexpr int32_t kMaxReadings = 32;

// Red, green and blue in percent (0 to 100).
struct ColorReading {
  float red = 0;
  float green = 0;
  float blue = 0;
};

// The separation's colorant name (the page buffer's text, not owned) and its
// mean value in percent.
struct DensityReading {
  const char* name = nullptr;
  float value = 0;
};

// The separation's colorant name (not owned), the screen's ruling in lines per
// inch and its angle in degrees; 0 and 0 when no screen was found.
struct ScreenReading {
  const char* name = nullptr;
  float ruling = 0;
  float angle = 0;
};

using DensityReadings = std::array<DensityReading, kMaxReadings>;
using ScreenReadings = std::array<ScreenReading, kMaxReadings>;

// How far a screen analysis got.
enum class ScreenStatus : int32_t {
  kNoResult = 0,     // off the page, or a failure
  kNotFinished = 1,  // call again (from idle time)
  kFinished = 2,
};
