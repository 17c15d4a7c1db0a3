#pragma once
// Writes PGB page buffer files from rasters held in memory, for tests,
// fuzzing seeds and benchmarks. It follows the file layout directly (header
// dictionary, band table, bands) and shares nothing with the reader except
// the method-7 coder, so that the reader is checked against an independent
// writer.
//
// Rasters are given per channel in memory order: 1-bit rows of ceil(width / 8)
// bytes, most significant bit first (as in PBM), or 8-bit rows of width
// bytes (as in PGM). 1-bit rows are stored as the Viewer reads them: 32-bit
// words whose most significant bit is the leftmost pixel, so in a file that
// is not HighByteFirst the four bytes of every whole word of a row are
// reversed (and, for packing unit 64, the two words of each unit exchanged).

#include <cstdint>
#include <string>
#include <vector>

struct PgbChannel {
  std::string name = "Black";
  double rgb[3] = {0, 0, 0};  // display colour, 0 to 1
  double areaCoverage = -1;
  std::vector<uint8_t> raster;  // height rows in memory order
  // When both are above 0, raster holds a tile of this size in memory order,
  // repeated over the page from its top-left corner. Bands whose rows fall
  // on the same rows of every channel's tile are equal, and are stored once
  // (their table entries share the bytes), so that a large page stays small.
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
};

struct PgbLayout {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 1;         // 1 or 8
  int32_t packingUnit = 32;  // 4, 8, 32 or 64; 0 leaves the key out
  int32_t bandHeight = 64;
  int32_t style = 1;  // interleaving style 1 to 4
  std::string family = "DeviceCMYK";
  int32_t version = 19;  // 10 and below: 32-bit offsets; 14 and below: legacy keys
  bool highByteFirst = false;
  bool offsetsFirst = false;
  bool compress = true;    // code bands with method 7 when it saves space
  bool legacyEnd = false;  // end the header with " pgbimage" instead of the marker
  int32_t colorType = 0;   // legacy headers
  int32_t xResolution = 2400;
  int32_t yResolution = 2400;
  int32_t jobNumber = 12;
  int32_t pageNumber = 1;
  std::string jobName = "Job 12";
  std::vector<PgbChannel> channels;
};

// Stored bytes of one row, padded to the packing unit.
int64_t PgbBytesInLine(const PgbLayout& layout);

// The complete file. Empty with a message in error when the layout is not
// consistent.
std::vector<uint8_t> BuildPgbFile(const PgbLayout& layout, std::string* error);

// Writes the file; false with a message in error.
bool WritePgbFile(const PgbLayout& layout, const std::string& posixPath, std::string* error);

// Reads a raw PBM (P4, depth 1) or PGM (P5, maxval 255, depth 8) file into a
// channel raster; false with a message in error.
bool ReadNetpbm(const std::string& posixPath, int32_t* width, int32_t* height, int32_t* depth,
                std::vector<uint8_t>* raster, std::string* error);
