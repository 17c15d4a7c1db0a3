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
