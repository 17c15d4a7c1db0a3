#pragma once
// Reading helpers shared by the LEN, PDI, RAS and TIFF readers: every read
// of a page file is checked, and a failed read is reported first with the
// generic "File read error." (not when the page is opened quietly) and then
// with the step's own message, when the step names one.

#include <cstdint>

#include "foundation/FileStream.h"
#include "pagebuffer/PageBuffer.h"

// Reads exactly n bytes at `position`. `stepMessage` may be null.
bool ReadPageBytes(CPageBuffer& page, CFileStream& file, int64_t position, void* destination,
                   int64_t n, const char* stepMessage);

// Reads a band's n bytes at `position`, which lay inside the file when it
// was opened: a read that ends past the file's end now fails with the words
// of a file cut short while it was read, any other with "File read error.".
bool ReadPageBand(CPageBuffer& page, CFileStream& file, int64_t position, void* destination,
                  int64_t n);
// Fails the band whose n bytes at `position` could not be read whole, with
// the words ReadPageBand gives (for readers that read through a library).
void FailBandRead(CPageBuffer& page, CFileStream& file, uint64_t position, int64_t n);
// Whether the file now ends before `end`, where a band's bytes that lay
// inside it when it was opened end: it was cut short since. False when its
// size cannot be asked.
bool FileEndsBefore(CFileStream& file, uint64_t end);

// Little-endian and big-endian 16- and 32-bit fields of a byte record.
inline uint32_t Get32LE(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint16_t Get16LE(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void Put32LE(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put16LE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t ByteSwap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Display resolution parts from a resolution in tenths of a dot per inch:
// whole dots and the tenth as a fraction. False when the value is not a
// finite number that fits.
bool SplitResolution(double tenths, int32_t& whole, double& fraction);
