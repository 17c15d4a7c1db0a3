#pragma once
// The second colour-matching engine of the single-colour chain, tried when
// the Little CMS transform of ColorTransform.h declines (for instance when a
// gamut check is asked for and the display profile only goes one way).
//
// It is a colour world of its own over Little CMS: the source is the
// built-in XYZ profile below, opened from its bytes in two references whose
// headers ask for relative (1) and absolute (3) colorimetric rendering; the
// destination is the display profile of the given name, opened from the
// file the profile listing found. One colour is matched at a time; the
// display bytes are the 16-bit results divided by 257. The gamut check is a
// round trip through the display profile back to XYZ; when that way back
// cannot be made the gamut byte is 2 and the match still counts.
//
// Unlike the Little CMS engine, an empty profile name is no profile here.

#include <cstdint>
#include <span>

// The built-in profile: 532 bytes of an ICC version 4.2 colour-space profile
// ('spac', XYZ to XYZ) whose A2B0 and B2A0 tags share one lut16 element that
// maps every XYZ value to itself; media white D50.
inline constexpr size_t kBuiltInXYZProfileSize = 532;
std::span<const uint8_t, kBuiltInXYZProfileSize> BuiltInXYZProfile();

class CColorSyncTransform {
 public:
  // Opens the process-wide references to the built-in profile when they are
  // not open yet.
  CColorSyncTransform();
  ~CColorSyncTransform();
  CColorSyncTransform(const CColorSyncTransform&) = delete;
  CColorSyncTransform& operator=(const CColorSyncTransform&) = delete;

  // Builds the colour world from the built-in profile to the named display
  // profile (the first listed with exactly that name). intent 1 selects
  // absolute colorimetric, any other value relative colorimetric. With
  // gamutCheck the way back for the check is made too, when it can be.
  // False for an empty name, a name no display profile carries, or a match
  // that cannot be made.
  bool Setup(const char* profileName, int32_t intent, bool gamutCheck);
  // XYZ to display bytes; the gamut byte is 2 without a check or when the
  // check cannot be made. False (out untouched) without a colour world.
  bool XYZToDisplay(double x, double y, double z, uint8_t out[4], bool gamutCheck);

 private:
  void Release();

  void* monitor_ = nullptr;
  void* match_ = nullptr;  // built-in XYZ to display RGB
  void* check_ = nullptr;  // display RGB back to XYZ, for the gamut check
};

// One colour through a colour world built for this call. True only when
// both Setup and the match succeeded; out is untouched otherwise.
bool ColorSyncXYZToDisplay(double x, double y, double z, uint8_t out[4], bool gamutCheck,
                           const char* profileName, int32_t intent);
