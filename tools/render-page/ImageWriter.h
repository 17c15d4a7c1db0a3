#pragma once
// Output of the command-line renderers: rows of 0x00RRGGBB pixels written as
// they come to a PNG (by its name) or a PAM file, so that no tool needs the
// whole image in memory. The rows go to a temporary file beside the output,
// which replaces the output only when Close succeeds: a tool that fails
// half-way leaves an earlier output as it was.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Whether s ends with tail (lower case), ignoring the case of s.
bool EndsWith(const std::string& s, const char* tail);

class ImageWriter {
 public:
  // Without Close the temporary file is removed.
  ~ImageWriter() { Discard(); }
  bool Open(const std::string& path, int32_t width, int32_t height);
  bool Row(const uint32_t* pixels);
  // A row already packed (PackRow) with the PNG filter FilterOfRow chose
  // for it: the same bytes as Row, the work of packing and choosing done
  // beforehand, on other threads. A filter below 0 leaves the choice to the
  // image library (the first row: its choice of filters sets the
  // compression's strategy).
  bool PackedRow(const uint8_t* rgb, int32_t filter);

  // Pixels 0x00RRGGBB as the bytes of an RGB row.
  static void PackRow(const uint32_t* pixels, int32_t width, uint8_t* rgb);
  // The filter (0 none, 1 sub, 2 up, 3 average, 4 Paeth) the image
  // library's adaptive choice gives an RGB row of `bytes` bytes below
  // `previous` (null above the first row): the least sum of the filtered
  // bytes taken as distances from zero, the first of equal sums.
  static int32_t FilterOfRow(const uint8_t* rgb, const uint8_t* previous, int64_t bytes);
  // Ends the image, flushes it and renames it over the output.
  bool Close();
  // Why the last Open, Row or Close failed, as the system or the image
  // library words it ("Invalid IHDR data"); empty when it gave no reason.
  const std::string& Reason() const { return reason_; }

 private:
  bool EndPng();
  void Discard();

  std::string target_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  png_structp write_ = nullptr;
  png_infop info_ = nullptr;
  bool png_ = false;
  int32_t width_ = 0;
  std::vector<uint8_t> row_;
  std::string reason_;
};
