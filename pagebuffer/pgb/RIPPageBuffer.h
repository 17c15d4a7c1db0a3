#pragma once
// CRIPPageBuffer: the reader of PGB page buffer files.
//
// A PGB file is its header text (a PostScript dictionary ending in the end
// marker), then the band table, then the stored bands. The band table holds
// two arrays of one entry per band slot: the size words (bit 0 set: coded with
// method 7) and the band offsets, 32-bit up to header version 10 and 64-bit
// (low word first) above; sizes first unless the header's FFFF says offsets
// first; words in the file's byte order (HighByteFirst).
//
// Everything read from the file is checked before use: the table and every
// band must lie inside the file, and a band must decode to exactly its rows.

#include <cstdint>

#include "foundation/FileStream.h"
#include "pagebuffer/StreamPageBuffer.h"

// The end marker written after the header dictionary and the line that ends
// every header.
inline constexpr const char* kPGBEndMarker =
    "%%PGBEndHeader: *** DO NOT ALTER THIS COMMENT (OR ANYTHING BEYOND IT) ***";

class CRIPPageBuffer : public CStreamPageBuffer {
 public:
  CRIPPageBuffer();
  ~CRIPPageBuffer() override;

  CPageBuffer* NewPageBuffer() override;
  CPageBufferWriter* NewWriter() override;
  int64_t GetBandSize(int32_t slot) override;
  bool ReadBand(int32_t slot, void* destination, int64_t size) override;
  bool IsBandCompressed(int32_t slot) override;
  bool DecompressBand(uint8_t* destination, int64_t bitsPerLine, int64_t rows,
                      const uint8_t* source, int64_t sourceSize, bool highFirst,
                      int32_t slot) override;
  bool DecodesConcurrently() const override { return true; }
  bool DecodesColumns() const override { return true; }
  std::shared_ptr<const CBandIndex> IndexBand(const uint8_t* source, int64_t sourceSize,
                                              int64_t bitsPerLine, int64_t rows, bool highFirst,
                                              int32_t slot) override;
  bool DecompressBandColumns(uint8_t* destination, const CBandIndex& index, BandColumns columns,
                             const uint8_t* source, int64_t sourceSize, bool highFirst,
                             int32_t slot) override;
  const uint8_t* StoredBandInPlace(int32_t slot) override;
  bool StoredBandInPlaceCut(const uint8_t* source) override { return file.InPlaceCut(source); }
  // A band whose bytes do not decode: corrupt, or read from a file cut
  // short while it was read.
  void FailBandData(const uint8_t* source);
  bool ReadHeader() override;
  bool ParseHeader() override;
  bool ReadBandTable() override;

  bool SeekOrReport(int64_t position);
  bool ReadOrReport(void* destination, int64_t n);

  // Exchanges the two 32-bit halves of every 8-byte unit of n bytes.
  static void ExchangeHalves(uint8_t* data, int64_t n);

  int64_t bandTableOffset = 0;
  int32_t slotCount = 0;
  uint32_t* sizes = nullptr;
  uint64_t* offsets = nullptr;
  int32_t colorType = -1;
  bool compressed = false;
  int32_t rasterFormat = 0;
  int32_t headerBytesInLine = 0;
  int32_t headerBytesInBand = 0;
  int32_t dataWidth = 0;
  int32_t headerBandCount = 0;
  int32_t mediaWidth = 0;
  int32_t mediaHeight = 0;
  int32_t trimStart = 0;
  int32_t trimEnd = 0;

 private:
  bool ParseColorants(const char* cursor);
  bool ParseLegacyKeys();
};
