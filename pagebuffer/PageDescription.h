#pragma once
// The description of a page file, as a value: what its reader found in the
// header (sizes, resolutions, coding, job texts, the header text itself) and
// one record per channel. Every reader fills the same description; a copy
// taken from an open page stays valid after the page is gone.
//
// The kinds below are stored in headers and files as numbers; the numbers
// are kept at those edges (static_cast), the enums are used everywhere else.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How the channels of a page share its bands.
enum class InterleavingStyle : int32_t {
  kUnknown = 0,
  kSingle = 1,   // one channel
  kPixel = 2,    // the channels of a pixel side by side
  kBand = 3,     // a band holds each channel's rows one after another
  kChannel = 4,  // each channel has its own run of band slots
};

inline bool IsKnownStyle(InterleavingStyle style) {
  return style >= InterleavingStyle::kSingle && style <= InterleavingStyle::kChannel;
}

// The colour space the channels belong to.
enum class ColorantFamily : int32_t {
  kGray = 0,
  kRGB = 1,
  kCMYK = 2,
  kLab = 3,
  kXYZ = 4,
  kUnknown = 5,
};

// RGB, Lab and XYZ pages add light; the others absorb it.
inline bool IsAdditive(ColorantFamily family) {
  return family == ColorantFamily::kRGB || family == ColorantFamily::kLab ||
         family == ColorantFamily::kXYZ;
}

// The page's compression as the page information names it.
enum class BandCoding : int32_t {
  kNone = 0,
  kUncompressed = 1,
  kMixed = 2,
  kPGB = 3,
  kRAS = 4,
  kCCITTRLE = 5,
  kCCITTG3 = 6,
  kCCITTG4 = 7,
  kLZW = 8,
  kOldJPEG = 9,
  kJPEG = 10,
  kNeXT = 11,
  kCCITTRLW = 12,
  kPackBits = 13,
  kThunderscan = 14,
  kPixarFilm = 15,
  kPixarLog = 16,
  kDeflate = 17,
  kDeflateA = 18,
  kDCS = 19,
  kJBIG = 20,
  kSGILog = 21,
  kSGILog24 = 22,
  kLEN2 = 23,
  kLEN1 = 24,
  kLEN2F = 25,
  kLEN1F = 26,
  kPDI = 27,
};

// A display colour: R, G, B and one spare byte.
struct SSeparationColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t spare = 0;
};

// One channel of a page: its name and colours from the header, and how it
// is drawn (shown, group, tables built from the display settings).
struct SColorantInfo {
  SColorantInfo();

  // The colorant's name, "(missing colorant)" when it has none.
  const char* GetName() const;
  // Always succeeds; a bool for the callers that chain it.
  bool SetName(const char* text) {
    name = text ? text : "";
    return true;
  }

  bool shown = false;
  SSeparationColor displayColor;
  SSeparationColor alternateColor;
  uint8_t toneTable[256] = {};
  uint32_t displayColorTable[256] = {};
  uint32_t alternateColorTable[256] = {};
  bool mark = false;
  int32_t groupKey = 0;
  std::optional<std::string> name;  // none stands for "(missing colorant)"
  double areaCoverage = -1.0;
};

struct PageDescription {
  int32_t headerVersion = 0;
  BandCoding bandCodingIndicator = BandCoding::kNone;
  bool highByteFirst = false;
  bool offsetsFirst = false;
  std::string deviceName;
  int32_t jobNumber = -1;
  std::string jobName;
  // Absent unless the header has one; the job name stands in for it.
  std::optional<std::string> jobNameUTF8;
  int32_t pageNumber = -1;
  std::string pageSide;
  std::string pageSetup;
  int32_t copies = 0;
  int32_t xResolution = 0;
  int32_t yResolution = 0;
  double xResolutionFraction = 0;
  double yResolutionFraction = 0;
  InterleavingStyle interleavingStyle = InterleavingStyle::kUnknown;
  ColorantFamily colorantFamily = ColorantFamily::kUnknown;
  int32_t rasterDepth = 0;
  int32_t channelCount = 0;
  int32_t separationCount = -1;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t packingUnit = 0;
  int32_t bandHeight = 0;
  bool imageNegate = false;
  // One record per channel once the header is parsed.
  std::vector<SColorantInfo> colorants;
  std::string headerText;
  // Where the end-of-header marker starts in the header text.
  int64_t headerLength = 0;
  // The path the page was opened with (an HFS path holds at most 255 bytes).
  std::string path;

  int32_t ColorantCount() const { return static_cast<int32_t>(colorants.size()); }
  // Channels drawn by their own band slots (style 4).
  bool ChannelSeparate() const { return interleavingStyle == InterleavingStyle::kChannel; }
};
