#pragma once
// PDI page files: one 1-bit separation, a 2048-byte header of decimal text
// fields, then the lines uncompressed, each (width + 7) / 8 bytes, pixel 0
// in the most significant bit of the first byte. One line is one band.
//
// CPDIPageBuffer reads such a file; CPDIFileWriter writes one with the
// header of a source, and CPDIPageBufferWriter drives it from a page buffer.

#include <cstdint>

#include "foundation/FileStream.h"
#include "pagebuffer/StreamPageBuffer.h"
#include "pagebuffer/writer/PageBufferWriter.h"

inline constexpr int32_t kPDIHeaderBytes = 2048;

class CPDIPageBuffer : public CStreamPageBuffer {
 public:
  CPDIPageBuffer();
  ~CPDIPageBuffer() override;

  CPageBufferWriter* NewWriter() override;
  CPageBuffer* NewPageBuffer() override;
  bool GetKindFlag() override { return true; }
  int64_t GetBandSize(int32_t slot) override;
  bool ReadBand(int32_t slot, void* destination, int64_t size) override;
  bool IsBandCompressed(int32_t) override { return false; }
  bool DecompressBand(uint8_t*, int64_t, int64_t, const uint8_t*, int64_t, bool, int32_t) override {
    return false;
  }
  bool ReadHeader() override;
  bool ParseHeader() override;
  bool ReadBandTable() override;

  bool GetNativeHeader(uint8_t destination[kPDIHeaderBytes]) const;

  int64_t lineLength = 0;
  int64_t lineStride = 0;
  uint8_t header[kPDIHeaderBytes] = {};

 private:
  // Parses the decimal field at `offset` of `length` bytes, which must hold
  // a zero byte; reports the scan, parse or range error named after `what`.
  bool ParseField(int32_t offset, int32_t length, const char* what, int32_t& value);
};

class CPDIFileWriter {
 public:
  bool Open(const char* path, int32_t width, int32_t height);
  bool WriteHeader(const uint8_t header[kPDIHeaderBytes]);
  // Appends `count` lines taken `lineStride` bytes apart.
  bool WriteLine(const uint8_t* rows, int32_t count);
  bool Finish();

  CBufferedFileWriter output;
  int32_t width = 0;
  int32_t height = 0;
  int64_t nextLine = kPDIHeaderBytes;
  int64_t lineLength = 0;
  int64_t lineStride = 0;
};

class CPDIPageBufferWriter : public CPageBufferWriter {
 public:
  bool Open(int32_t ignored, const char* path, const char* name, CPageBuffer* source) override;
  bool WriteBand(int32_t slot, const uint8_t* rows, int32_t width, int32_t rowCount, int32_t depth,
                 int32_t packingUnit) override;
  bool Close() override;
  PageError Error() const override { return writer.output.Error(); }

  CPDIFileWriter writer;
};
