#pragma once
// The image information rows of the information panel: nine label and
// value texts that describe the chosen job's first page in the input's
// length and resolution units.

#include <cstdint>
#include <string>

inline constexpr int32_t kImageInfoRows = 9;

struct SImageInfo {
  // The information tabs are shown.
  bool infoTabs = false;
  std::string labels[kImageInfoRows];
  std::string values[kImageInfoRows];
};

// What the rows are made of.
struct SImageFacts {
  std::string device;
  double xResolution = 0;  // dots per inch; 0 or less counts as 72
  double yResolution = 0;
  int32_t width = 0;  // pixels
  int32_t height = 0;
  int32_t rasterDepth = 0;
  int32_t interleaving = 0;  // 1 none, 2 pixel, 3 band, 4 frame
  int32_t rowsPerStrip = 0;
  int32_t channels = 0;
  int32_t lengthUnit = 0;      // 0 in, 1 cm, 2 px, 3 mm, 4 pt
  int32_t resolutionUnit = 0;  // 0 dpi, 1 dpcm, 3 dpmm
};

// The rows Device, X and Y Resolution, Image Width, Height and Area, Raster
// Depth, Interleaving and Channels, labels and units translated.
SImageInfo FormatImageInformation(const SImageFacts& facts);
