#pragma once
// RAS page files in the EWF layout: a file header (RFH), a chain of records
// that describe the channels (NPHI, NRFP, colorant records, RFC records and
// the table of channel views), one view per channel made of transition-coded
// bands, and a small BGR thumbnail. All numbers are little-endian.
//
// CRASPageBuffer reads multi-channel files (raster type 6) with 1-bit or
// 8-bit samples; CRASFileWriter writes a one-channel file with the records
// of a source, and CRASPageBufferWriter drives it from a page buffer and
// makes a new thumbnail from the written rows.

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/FileStream.h"
#include "pagebuffer/StreamPageBuffer.h"
#include "pagebuffer/writer/PageBufferWriter.h"
#include "raster/RasterResampler.h"

namespace EWF {
constexpr int32_t kRFHBytes = 484;
constexpr int32_t kNPHIBytes = 116;
constexpr int32_t kNRFPBytes = 128;
constexpr int32_t kCInfoBytes = 72;
constexpr int32_t kRFCBytes = 84;
constexpr int32_t kCImageBytes = 8;
constexpr int32_t kViewHeaderBytes = 32;
}  // namespace EWF

// The records of a RAS file that a copy of it writes again (CRASFileWriter::
// SetHeaders): the file header, the two channel-description records, the
// colorant records (one per channel view), the RFC records and the header
// extension.
struct RASNativeHeader {
  std::array<uint8_t, EWF::kRFHBytes> rfh{};
  std::array<uint8_t, EWF::kNPHIBytes> nphi{};
  std::array<uint8_t, EWF::kNRFPBytes> nrfp{};
  std::vector<uint8_t> views;  // EWF::kCInfoBytes each
  std::vector<uint8_t> bands;  // EWF::kRFCBytes each
  std::vector<uint8_t> extension;
  int32_t ViewCount() const { return static_cast<int32_t>(views.size() / EWF::kCInfoBytes); }
  int32_t BandCount() const { return static_cast<int32_t>(bands.size() / EWF::kRFCBytes); }
};

class CRASPageBuffer : public CStreamPageBuffer {
 public:
  CRASPageBuffer();
  ~CRASPageBuffer() override;

  bool OpenFile(CConnection* connection, const char* path) override;
  CPageBufferWriter* NewWriter() override;
  CPageBuffer* NewPageBuffer() override;
  int64_t GetBandSize(int32_t slot) override;
  bool ReadBand(int32_t slot, void* destination, int64_t size) override;
  bool IsBandCompressed(int32_t slot) override { return GetBandSize(slot) != 0; }
  bool DecompressBand(uint8_t* destination, int64_t bitsPerLine, int64_t rows,
                      const uint8_t* source, int64_t sourceSize, bool highFirst,
                      int32_t slot) override;
  bool DecodesConcurrently() const override { return true; }
  bool ReadHeader() override;
  bool ParseHeader() override;
  bool ReadBandTable() override;

  // Reads channel c's view header; with the band checks it must agree with
  // the page's band height and table size.
  bool ReadViewHeader(int32_t channel, bool bandChecks, uint8_t header[EWF::kViewHeaderBytes]);

  // The open file's records. False, header untouched, when the file holds
  // another number of colorant (view) or RFC (band) records than asked for.
  bool GetNativeHeader(int32_t viewCount, int32_t bandCount, RASNativeHeader& header) const;

  int64_t fileSize = 0;
  int32_t slotCount = 0;
  std::vector<int64_t> bandSizes;
  std::vector<int64_t> bandOffsets;
  std::vector<int32_t> bandRows;
  uint8_t rfh[EWF::kRFHBytes] = {};
  uint8_t nphi[EWF::kNPHIBytes] = {};
  uint8_t nrfp[EWF::kNRFPBytes] = {};
  std::vector<uint8_t> cinfo;
  std::vector<uint8_t> rfc;
  std::vector<uint8_t> cimage;
  std::vector<uint8_t> extension;
  std::vector<uint8_t> thumbnail;

 private:
  // True when n bytes at `offset` lie inside the file.
  bool Inside(int64_t offset, int64_t n) const {
    return offset >= 0 && n >= 0 && offset + n <= fileSize;
  }
  bool ReadRecord(int64_t offset, std::vector<uint8_t>& out, int64_t n, const char* message);
};

class CRASFileWriter {
 public:
  CRASFileWriter() = default;
  ~CRASFileWriter();
  CRASFileWriter(const CRASFileWriter&) = delete;
  CRASFileWriter& operator=(const CRASFileWriter&) = delete;

  bool Open(const char* path, int32_t width, int32_t height, int32_t bitsPerSample,
            int32_t packingUnit, int32_t bandHeight);
  bool SetHeaders(const uint8_t* rfh, const uint8_t* nphi, const uint8_t* nrfp,
                  const uint8_t* cinfo, int32_t cinfoCount, const uint8_t* rfc, int32_t rfcCount,
                  const uint8_t* extension, int32_t extensionSize);
  // Codes band `index` (ascending, each once) of rows of rowBits bits.
  bool WriteBand(int32_t index, const uint8_t* rows, int64_t rowBits, int32_t rowCount);
  // Appends the thumbnail, coloured after the separation name, and puts it
  // into the file header.
  bool WriteThumbnail(int32_t width, int32_t height, const uint8_t* grey);
  bool Finish();

  CBufferedFileWriter output;
  uint8_t rfh[EWF::kRFHBytes] = {};
  uint8_t viewHeader[EWF::kViewHeaderBytes] = {};
  int32_t bandHeight = 0;
  int32_t tableEntries = 0;
  int32_t bandCount = 0;
  int32_t nextBand = 0;
  int64_t rowBytes = 0;
  std::vector<int64_t> bandOffsets;  // one more than bands: the end of the last
  uint8_t* workList = nullptr;
  uint8_t* bandBuffer = nullptr;
  int64_t bandCapacity = 0;
  uint8_t* rowBuffer = nullptr;
  int64_t cimagePosition = 0;
  int64_t viewStart = 0;
  int64_t tablePosition = 0;
  bool headersSet = false;
};

class CRASPageBufferWriter : public CPageBufferWriter {
 public:
  ~CRASPageBufferWriter() override;
  bool Open(int32_t ignored, const char* path, const char* name, CPageBuffer* source) override;
  bool WriteBand(int32_t slot, const uint8_t* rows, int32_t width, int32_t rowCount, int32_t depth,
                 int32_t packingUnit) override;
  bool Close() override;
  PageError Error() const override { return error_ || !writer ? error_ : writer->output.Error(); }

  // Thumbnail size for a page of w x h pixels: at most 256 on each side,
  // the width a multiple of 4.
  static void ThumbnailSize(int32_t w, int32_t h, int32_t& tw, int32_t& th);

  int32_t outputHeight = 0;
  int32_t thumbnailWidth = 0;
  int32_t thumbnailHeight = 0;
  uint8_t* thumbnail = nullptr;
  CRasterResampler resampler;
  CRASFileWriter* writer = nullptr;
};
