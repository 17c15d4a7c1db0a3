#pragma once
// The names of the colour methods, as the preferences list them and the
// notices name them (English; callers translate them).
//
//   0 "Separations as stored": each separation in its display colour
//   1 "Better": as stored, reduced levels composited from the full page
//   2 "XYZ": separations in their colours under the chosen light
//   3 "Spectral": inks mixed from their spectra, to display RGB
//   4 "CIE XYZ", 5 "CIE Lab": the mixed colour through the display profile

#include <cstdint>

inline constexpr int32_t kColourMethodCount = 6;

// The name of method 0..5; an empty text for any other value.
inline const char* ColourMethodName(int32_t method) {
  static const char* const kNames[kColourMethodCount] = {
      "Separations as stored", "Better", "XYZ", "Spectral", "CIE XYZ", "CIE Lab"};
  return method >= 0 && method < kColourMethodCount ? kNames[method] : "";
}

// Methods 3 to 5 show the mixed print through the display profile; without
// a usable profile the page is shown as stored.
inline bool ColourMethodNeedsProfile(int32_t method) {
  return method >= 3 && method <= 5;
}
