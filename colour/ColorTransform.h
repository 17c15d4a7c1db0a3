#pragma once
// Display colour through the display's ICC profile (Little CMS).
//
// A CColorTransform holds the display profile and the transforms from XYZ
// to display RGB and back (the way back serves the gamut check). The ink
// mixer and the display colour cache each keep one set up while a page is
// shown; single colours go through the one-shot ColorManagedXYZToDisplay.
//
// Display profiles are found by name among the ICC files of the profile
// folders (searched with their subfolders): a profile qualifies when its
// class is 'mntr' (display) and its colour space 'RGB '; its name is its
// description. The folders are /usr/share/color/icc and the user's
// $XDG_DATA_HOME/icc (~/.local/share/icc) unless SetDisplayProfileFolders
// says otherwise.
//
// When no display profile is named (an empty name), the built-in sRGB
// profile is used; it is listed after the profiles of the folders under
// kBuiltInDisplayProfileName, so that it can be chosen like any other.
//
// Encodings handed to Little CMS: XYZ and RGB as three 16-bit channels (in
// XYZ 1.0 is 32768, so values must stay below 2.0), Lab as doubles.
//
// Output of every conversion: four bytes red, green, blue and a gamut byte
// (0 in gamut, 1 outside, 2 not tested).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CColorTransform {
 public:
  // Sets the Little CMS error handling (silent) and the adaptation state
  // (1.0), and creates the shared XYZ, D50 Lab and CIEPULab profiles that
  // are still missing.
  CColorTransform();
  ~CColorTransform();
  CColorTransform(const CColorTransform&) = delete;
  CColorTransform& operator=(const CColorTransform&) = delete;

  // Opens the named display profile and builds the forward transform (and
  // the reverse one when asked). intent 1 selects absolute colorimetric,
  // any other value relative colorimetric. False when no profile of that
  // name can be read or a transform cannot be made.
  bool Setup(const char* profileName, int32_t intent, bool withReverse);
  bool IsReady() const { return forward_ != nullptr; }
  // XYZ to display bytes. The gamut byte is 2 unless a check is asked for
  // and the reverse transform exists: then 1 when the colour comes back a
  // CIELab distance of 1 or more from where it went in. False (out
  // untouched) when Setup has not succeeded.
  bool XYZToDisplay(double x, double y, double z, uint8_t out[4], bool gamutCheck);

  // One Lab colour to or from the optional "CIEPULab.icc" space, in place;
  // false when that profile is not available.
  bool LabToCIEPULab(double& l, double& a, double& b);
  bool CIEPULabToLab(double& l, double& a, double& b);

 private:
  void* monitor_ = nullptr;
  void* forward_ = nullptr;
  void* reverse_ = nullptr;
  void* toPULab_ = nullptr;
  void* fromPULab_ = nullptr;
};

// The name of the built-in sRGB display profile, the one used when no
// profile is named.
inline constexpr const char* kBuiltInDisplayProfileName = "sRGB built-in";
// The profile name in effect: the given one, or the built-in sRGB when the
// given one is empty.
std::string EffectiveDisplayProfileName(const char* name);

// The folders (POSIX paths) searched for display profiles, in order.
void SetDisplayProfileFolders(const std::vector<std::string>& folders);
std::vector<std::string> GetDisplayProfileFolders();

// One display profile as the folder search delivers it.
struct DisplayProfileInfo {
  std::string name;   // the profile's description
  std::string posix;  // its file
};
// Every display profile ('mntr', 'RGB ') of the folders, folders in order,
// files of one folder sorted by path; then the built-in sRGB (no file).
std::vector<DisplayProfileInfo> ListDisplayProfiles();

// The HFS path of the first display profile whose name equals the given
// name exactly (case-sensitive); false when there is none or the path does
// not fit size bytes.
bool FindMonitorProfile(const char* name, char* path, size_t size);

// The display profile at a listed file, read whole and opened by Little
// CMS (a cmsHPROFILE the caller closes); null when it cannot be read.
void* OpenDisplayProfileFile(const std::string& posix);

// One colour through a transform built for this call. True only when the
// profile could be used; out is untouched otherwise. When it declines, the
// single-colour chain tries ColorSyncXYZToDisplay (ColorSyncTransform.h).
bool ColorManagedXYZToDisplay(double x, double y, double z, uint8_t out[4], bool gamutCheck,
                              const char* profileName, int32_t intent);

// Shared by both colour-matching engines: one colour through `forward` (a
// Little CMS transform from 16-bit XYZ to 16-bit RGB; X, Y and Z encoded as
// the integer part of value x 32768 + 0.5, kept in 0..65535), each channel
// made a display byte by `toByte`. With a gamut check and a way `back` (RGB
// to XYZ) the gamut byte is 1 when the colour comes back a CIELab distance
// (D50) of 1 or more from the encoded input, else 0; otherwise it is 2.
void MatchOneColour(void* forward, void* back, double x, double y, double z, uint8_t out[4],
                    bool gamutCheck, uint8_t (*toByte)(uint16_t));

// Encoded 0..1 values to bytes: lround(value x 256 - 0.5), clamped to
// 0..255. The gamut byte is left alone. Always true.
bool EncodedRGBToBytes(double r, double g, double b, uint8_t out[4]);
