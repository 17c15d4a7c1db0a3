#pragma once
// Grey or 1-bit images read from PNG, PGM/PBM or TIFF files as one byte per
// pixel, 0 black and 255 white.

#include <cstdint>
#include <string>
#include <vector>

struct GreyImage {
  int width = 0;
  int height = 0;
  double dpi = 0;  // 0 when the file does not say
  std::vector<uint8_t> pixels;
};

// False with `error` set when the file cannot be read or is not a grey or
// 1-bit image of a supported format. The memory of `image` is reused.
bool ReadGreyImage(const std::string& path, GreyImage& image, std::string& error);
