#pragma once
// LEN page files: one 1-bit separation, one line per band.
//
// Layout: a 256-byte header (64 words in the file's byte order, told by the
// marker word at offset 56), the coded lines from offset 256 in line order
// (a line of only 0 pixels has no data), the line offset table (one 32-bit
// offset per line, 0xFFFFFFFF for a line without data), an optional 256-byte
// secondary header block and an optional chain of authentication blocks, of
// which the one tagged "MD5" carries the digest of the image's rows.
//
// CLENPageBuffer reads such a file as a page buffer; CLENFileWriter writes
// one with the header, secondary block and auth block of a source, and
// CLENPageBufferWriter drives it from a page buffer.

#include <cstdint>

#include "foundation/FileStream.h"
#include "pagebuffer/StreamPageBuffer.h"
#include "pagebuffer/len/MD5.h"
#include "pagebuffer/writer/PageBufferWriter.h"

// Header words by index (byte offset / 4).
namespace LENWord {
constexpr int kHeight = 0;
constexpr int kLinePitch = 1;
constexpr int kCoding = 4;
constexpr int kWidth = 5;
constexpr int kDensity = 13;
constexpr int kMarker = 14;
constexpr int kLineTable = 18;
constexpr int kSecondary = 24;
constexpr int kAuthOffset = 27;
constexpr int kAuthCount = 28;
constexpr int kFormatTag = 63;
}  // namespace LENWord

inline constexpr uint32_t kLENMarker = 0x12345678;
inline constexpr int32_t kLENHeaderBytes = 256;
inline constexpr int32_t kLENAuthBodyBytes = 216;
inline constexpr int32_t kLENAuthRecordBytes = 220;  // length word and body

// Code width of a line coding: 16 when its low two bits are 1, else 8.
inline int32_t LENCodeWidth(uint32_t coding) {
  return (coding & 3) == 1 ? 16 : 8;
}
inline bool LENHasZlib(uint32_t coding) {
  return (coding & 64) != 0;
}
// True when a header in host order describes a big-endian file.
inline bool LENBigEndian(const uint32_t* header) {
  return header[LENWord::kMarker] == 0x78563412u;
}

class CLENPageBuffer : public CStreamPageBuffer {
 public:
  CLENPageBuffer();
  ~CLENPageBuffer() override;

  CPageBufferWriter* NewWriter() override;
  CPageBuffer* NewPageBuffer() override;
  int64_t GetBandSize(int32_t slot) override;
  bool ReadBand(int32_t slot, void* destination, int64_t size) override;
  bool IsBandCompressed(int32_t slot) override;
  bool DecompressBand(uint8_t* destination, int64_t bitsPerLine, int64_t rows,
                      const uint8_t* source, int64_t sourceSize, bool highFirst,
                      int32_t slot) override;
  bool ReadHeader() override;
  bool ParseHeader() override;
  bool ReadBandTable() override;

  // The header in host order (marker and format tag as in the file), the
  // secondary header block and the auth record (length word as in the file,
  // then the 216-byte block).
  bool GetNativeHeader(uint32_t header[64], uint8_t secondary[256], uint8_t auth[220]) const;

  int32_t lineCount = 0;
  int32_t* lineSizes = nullptr;
  int64_t* lineOffsets = nullptr;
  // Grown to what the zlib lines met so far need.
  uint8_t* inflateBuffer = nullptr;
  int64_t inflateCapacity = 0;
  uint32_t header[64] = {};
  uint8_t secondaryHeader[256] = {};
  uint8_t authRecord[kLENAuthRecordBytes] = {};
};

class CLENFileWriter {
 public:
  CLENFileWriter() = default;
  ~CLENFileWriter();
  CLENFileWriter(const CLENFileWriter&) = delete;
  CLENFileWriter& operator=(const CLENFileWriter&) = delete;

  bool Open(const char* path, int32_t width, int32_t lineCount);
  // Keeps the blocks (header in host order) and writes the header as a
  // placeholder; false when the file is not open.
  bool SetHeader(const uint32_t header[64], const uint8_t secondary[256], const uint8_t auth[220]);
  // Codes and appends line `line`; lines come in ascending order, each at
  // most once.
  bool WriteLine(int32_t line, const uint32_t* row);
  // Writes the line table, the secondary and auth blocks and the final
  // header, and closes the file.
  bool Finish();

  CBufferedFileWriter output;
  uint32_t header[64] = {};
  uint8_t secondaryHeader[256] = {};
  uint8_t authRecord[kLENAuthRecordBytes] = {};
  SMD5Context digest = {};
  int32_t width = 0;
  int32_t lineCount = 0;
  int32_t nextLine = 0;
  int64_t dataEnd = 0;
  uint32_t* lineSizes = nullptr;
  int64_t* lineOffsets = nullptr;
  int32_t* changeList = nullptr;
  uint8_t* packedRow = nullptr;
  uint8_t* codeBuffer = nullptr;
  uint8_t* zlibBuffer = nullptr;
  int64_t codeCapacity = 0;
  bool headerSet = false;
};

class CLENPageBufferWriter : public CPageBufferWriter {
 public:
  bool Open(int32_t ignored, const char* path, const char* name, CPageBuffer* source) override;
  bool WriteBand(int32_t slot, const uint8_t* rows, int32_t width, int32_t rowCount, int32_t depth,
                 int32_t packingUnit) override;
  bool Close() override;
  PageError Error() const override { return writer.output.Error(); }

  CLENFileWriter writer;
};
