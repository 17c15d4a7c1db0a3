#pragma once
// The file rows of the information panel: the size of the chosen
// separations with their common compression, and their common file date.
// Formatting is kept apart from the core so that every size and code can be
// checked without a job list.

#include <cstdint>
#include <string>

struct SFileInfo {
  // The information tabs are shown.
  bool infoTabs = false;
  std::string sizeLabel;
  std::string sizeValue;
  std::string dateLabel;
  std::string dateValue;
};

// The name of a compression code: 2 "Mixed" to 27 "PDI", "Unknown" for any
// other code (1, uncompressed, included), translated.
std::string CompressionName(int32_t code);

// The size text: bytes in KiB rounded to the nearest with " KB" up to 999,
// else MiB with one decimal and " MB"; ", " and the compression name follow
// unless the code is 1 (uncompressed).
std::string FormatFileSize(int64_t bytes, int32_t compression);

// The rows of a size (-1: nothing chosen, both texts empty), a compression
// code and a file date (seconds since 1904; 0: none, both texts empty).
SFileInfo FormatFileInformation(int64_t bytes, int32_t compression, uint64_t date, bool infoTabs);
