#pragma once
// TIFF page files through libtiff. CTIFFPageBuffer serves a TIFF file band
// by band (a band is one strip, or one row of tiles): strips and tiles,
// every compression libtiff decodes, grey, RGB, separated and palette
// images. CTIFFPageBufferWriter writes a page back as a TIFF file that
// carries the tags of its TIFF source.
//
// Every handle opened here knows two private tags: 32781, the job name
// (text), and 34756, opaque bytes carried from file to file; a TIFF input
// may name one more tag that holds the job name.

#include <tiffio.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/FileStream.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/tiff/FaxDecoder.h"
#include "pagebuffer/writer/PageBufferWriter.h"

inline constexpr uint32_t kTIFFTagJobName = 32781;
inline constexpr uint32_t kTIFFTagPrivateData = 34756;

// Registers the private tags for every handle opened from now on, with
// `jobNameTag` (0 for none) as the input's own job-name tag, and silences
// libtiff's warnings and errors (the callers report in their own terms).
void InstallTIFFTagExtender(uint32_t jobNameTag);
uint32_t GetTIFFJobNameTag();

// Opens a TIFF file named by an HFS path; null when it cannot be opened.
TIFF* OpenTIFFFile(const char* path, const char* mode, bool posixPath = false);
// Where libtiff's errors about one handle go: the first one reported while
// the file is being opened is kept, as the reason it could not be.
struct STIFFOpenErrors {
  bool opening = false;
  std::string first;
  // libtiff's warning that a strip or tile table holds fewer entries than
  // the strips or tiles claimed: it pads the table with empty entries and
  // goes on, which would show a page the file does not hold as blank.
  std::string shortTable;
  // While a strip or tile is decoded (one call at a time: the page decodes
  // under its read lock): the first error or warning libtiff or its codecs
  // report for it ("Corrupt JPEG data", "Improper JPEG strip size"), which
  // makes the band fail with the library's words.
  bool decoding = false;
  std::string decodeFault;
};
// Opens a TIFF for reading over an open stream (from its start), which
// stays open until the handle is closed; `name` is the handle's name.
// `errors`, when given, must live as long as the handle. With `inPlace`,
// libtiff reads the file through the stream's mapping (BytesInPlace) where
// it can be made: a strip it decodes is then read in place, never copied.
TIFF* OpenTIFFStream(CFileStream& stream, const char* name, const char* mode,
                     STIFFOpenErrors* errors = nullptr, bool inPlace = false);

// Unpacks rows of 1, 2 or 4-bit samples into one byte per sample.
struct SBitUnpacker {
  bool Init(int32_t width, int32_t bitsPerSample, bool mostSignificantFirst);
  // One byte per sample of the packed row; the row itself for 8-bit
  // samples; null for depths it does not handle.
  const uint8_t* UnpackRow(const uint8_t* packed);

  int32_t width = 0;
  int32_t bits = 0;
  std::vector<uint8_t> row;
  std::vector<uint8_t> table;  // 256 entries of 8 / bits samples
};

class CTIFFPageBuffer : public CPageBuffer {
 public:
  CTIFFPageBuffer();
  ~CTIFFPageBuffer() override;

  bool OpenFile(CConnection* connection, const char* path) override;
  bool CloseFile() override;
  CPageBufferWriter* NewWriter() override;
  CPageBuffer* NewPageBuffer() override;
  int64_t GetBandSize(int32_t slot) override;
  bool ReadBand(int32_t slot, void* destination, int64_t size) override;
  bool IsBandCompressed(int32_t slot) override;
  bool DecompressBand(uint8_t* destination, int64_t bitsPerLine, int64_t rows,
                      const uint8_t* source, int64_t sourceSize, bool highFirst,
                      int32_t slot) override;
  bool ReadHeader() override { return true; }
  bool ParseHeader() override;
  bool ReadBandTable() override;
  // The byte counts of the strips or tiles the bands are read from, once
  // each is known to hold bytes within the file; null (the page failed)
  // when one is missing, holds no bytes or runs past the end. The band table
  // and the folder scan's header check both ask it.
  const uint64_t* CheckBandData();
  const uint64_t* RefuseBandData(const char* message = "Corrupt Image (BandSize error).");
  // The strips or tiles the bands are read from: the first of the table.
  int64_t BandEntryCount() const;
  // Rows of strips decoded row by row since the page was opened (bands
  // that are parts of strips): each row once while the bands are read in
  // order, more where a band above the last one read had its strip decoded
  // again from its start or from the place kept at the band's first row.
  int64_t GetStripRowsDecoded() const { return stripRowsDecoded_.load(); }
  // A page stored in one strip is one strip however it is served (chopped,
  // or in parts of the band budget); tiles are their own bands.
  int32_t GetStoredBandHeight() const override {
    if (tiled) return bandHeight;
    return storedRowsPerStrip < 1 || storedRowsPerStrip >= static_cast<uint32_t>(imageHeight)
               ? imageHeight
               : static_cast<int32_t>(storedRowsPerStrip);
  }
  // Bytes the places kept in fax strips take (see SFaxStrip); asked while
  // no band is being decoded.
  int64_t GetFaxPlaceBytes() const;

  // The input's own job-name tag (0: none), set by whoever opens pages of a
  // TIFF input before opening.
  uint32_t jobNameTag = 0;
  // Set before opening: strips in fax codes served in parts are decoded by
  // libtiff, as every other compression is, rather than by the page's own
  // fax decoder (the reference it is measured against).
  bool libtiffFaxStrips = false;

  // The page file libtiff reads through.
  CFileStream stream;
  TIFF* tiff = nullptr;
  STIFFOpenErrors openErrors;
  // RowsPerStrip as the file stores it. A file of one uncompressed strip is
  // served in chopped bands, so BandHeight is then smaller; copies keep the
  // stored value and with it the source's strips.
  uint32_t storedRowsPerStrip = 0;
  bool tiled = false;
  uint32_t tileWidth = 0;
  uint32_t tileLength = 0;
  int64_t tilesAcross = 0;
  // Rows of the handle's strips (at most the page's height); 0 when tiled.
  int64_t stripRows = 0;
  // The bands are parts of strips: a strip whose rows would take more than
  // a band's memory (a plate a RIP writes as one compressed strip; of
  // separate planes, a strip of each plane together) is served in bands of
  // the band budget's height (of every plane together). A compressed strip is
  // decoded row by row, in order, by a decoder that keeps its place
  // between bands and starts again from the strip's first row for a band
  // above the last one read (fax codes: from the band's first row, see
  // SFaxStrip); an uncompressed one is read as its rows' bytes. byteCounts
  // then holds the strips' counts.
  bool stripParts = false;
  std::vector<uint64_t> byteCounts;
  // Per band: 255 unknown, 0 empty, 1 holds data. Learnt while a band is
  // read or decoded (under the page's read lock) and asked for its size
  // under the band cache's lock, from another thread.
  std::vector<std::atomic<uint8_t>> emptyState;
  std::vector<uint8_t> referenceEmpty;
  bool hasReference = false;
  std::vector<uint8_t> tileBuffer;
  bool compressed = false;
  bool palette = false;
  int32_t paletteBits = 0;
  uint16_t* colorMap[3] = {};
  int32_t paletteShift = 0;
  SBitUnpacker unpacker;
  std::vector<uint8_t> indexBuffer;
  int64_t scanlineSize = 0;
  int64_t rowFill = 0;
  bool reverseRawBits = false;

 private:
  bool AllocateDecodeBuffers();
  // Refuses a strip or tile table that cannot fit the file or would cost
  // more memory than the file's size allows, before libtiff loads it.
  bool CheckStripTable();
  // Decodes one strip or tile through `read`, failing with what libtiff
  // reported meanwhile.
  template <typename ReadFn>
  bool DecodeChecked(ReadFn read);
  // The fault libtiff reported while `read` ran ("Corrupt Image (...)."),
  // or empty.
  template <typename ReadFn>
  std::string DecodeFault(ReadFn read);
  bool CheckFirstJpegStrip();
  int64_t SlotRows(int32_t slot) const;
  // The sample (plane) and first page row of a slot.
  int32_t SlotSample(int32_t slot) const;
  int64_t SlotFirstRow(int32_t slot) const;
  // The strip holding `row` of `sample`.
  int64_t StripOf(int32_t sample, int64_t row) const;
  // Where the last to end of strips `firstStrip` to `lastStrip` ends in the
  // file.
  uint64_t StripsEnd(int64_t firstStrip, int64_t lastStrip) const;
  // Reads `rows` rows of `sample` from `first` on, at S bytes a row:
  // decoded from compressed strips by the sample's decoder, or read as
  // stored from uncompressed ones.
  bool DecodeStripRows(int32_t sample, int64_t first, int64_t rows, uint8_t* out);
  bool ReadStripRows(int32_t sample, int64_t first, int64_t rows, uint8_t* out);
  void CloseStripDecoders();
  // Whether `handle`, opened on the page's file since, reads the page as it
  // was opened: the same geometry, samples, coding and row size, and the
  // same strips (offsets and byte counts) from `firstStrip` to `lastStrip`.
  // A file written again in place under the page (a RIP or a hot-folder
  // tool writing over the shown file) may hold another page.
  bool ReadsThePage(TIFF* handle, int64_t firstStrip, int64_t lastStrip) const;
  // The same for the file as it is now, through a handle of its own that
  // reads the strips' entries it is asked for, not the whole table.
  bool FileStillHoldsThePage(int64_t firstStrip, int64_t lastStrip);
  // One decoder per sample of a page whose compressed strips are served in
  // parts: a handle of its own (reading the file in place where it can),
  // so that the samples' strips keep their places apart, and the next row
  // it decodes. Used under the page's read lock, as the page's handle. A
  // handle that cannot read in place holds its strip's bytes whole: the
  // page keeps such handles while their strips fit the band budget, the
  // least recently used closed beyond it.
  struct SStripDecoder {
    TIFF* tiff = nullptr;
    const uint8_t* inPlace = nullptr;  // the file's bytes it reads, or null
    int64_t nextRow = 0;
    int64_t heldBytes = 0;  // of the strip it holds, when not in place
    uint64_t lastUse = 0;
  };
  std::vector<SStripDecoder> stripDecoders_;
  uint64_t stripDecoderUses_ = 0;
  // Closes the least recently used decoders that hold strips (other than
  // `sample`'s) until theirs and `needed` bytes fit the band budget.
  void KeepHeldStripsWithinBudget(int32_t sample, int64_t needed);
  std::vector<uint8_t> skippedRow_;
  // Where the last of the page's strips ends in the file.
  int64_t stripsEnd_ = 0;
  // Strips in fax codes served in parts are decoded by our own decoder where
  // the file can be read in place, one SFaxStrip per sample (used under the
  // page's read lock). Wherever it passes a band's first row it keeps its
  // place there (the bit reached and the row above), so that a band above
  // its place starts from that band's place, not from the strip's first row.
  // The places of the page take at most faxPlaceLimit_ bytes: a place is
  // the row above and the runs of no pixels earlier rows left in the
  // decoder's lists, which outlast their rows without costing bits of their
  // own, so that one row of them would be copied into every later place. A
  // place beyond the limit is not kept, and its band starts from an earlier
  // one.
  struct SFaxMark {
    int64_t row = 0;
    SFaxPlace place;
  };
  struct SFaxStrip {
    SFaxState state;
    int64_t nextRow = -1;         // the page row it decodes next; -1: none
    uint64_t stripEnd = 0;        // where the strip it reads ends in the file
    std::vector<SFaxMark> marks;  // by row
  };
  std::optional<CFaxDecoder> faxDecoder_;
  std::vector<SFaxStrip> faxStrips_;
  int64_t faxPlaceBytes_ = 0;
  int64_t faxPlaceLimit_ = 0;
  static int64_t PlaceBytes(const SFaxMark& mark);
  void ForgetFaxPlaces(SFaxStrip& strip);
  // The fax format of the page's strips, when it has one the decoder reads.
  std::optional<SFaxFormat> FaxFormat() const;
  // Decodes rows of `sample`'s fax strips from `file`, the file's
  // `fileSize` bytes in place.
  bool DecodeFaxRows(int32_t sample, int64_t first, int64_t rows, uint8_t* out, const uint8_t* file,
                     int64_t fileSize);
  std::atomic<int64_t> stripRowsDecoded_{0};
};

class CTIFFPageBufferWriter : public CPageBufferWriter {
 public:
  ~CTIFFPageBufferWriter() override;
  // Copies the source's tags; the source's ImageDescription, when it has
  // one, becomes the separation name.
  bool Open(int32_t ignored, const char* path, const char* name, CPageBuffer* source) override;
  bool WriteBand(int32_t slot, const uint8_t* rows, int32_t width, int32_t rowCount, int32_t depth,
                 int32_t packingUnit) override;
  bool Close() override;

  // The input's own job-name tag (0: none).
  uint32_t jobNameTag = 0;

  TIFF* tiff = nullptr;
  // RowsPerStrip as the file stores it. A file of one uncompressed strip is
  // served in chopped bands, so BandHeight is then smaller; copies keep the
  // stored value and with it the source's strips.
  uint32_t storedRowsPerStrip = 0;
  bool tiled = false;
  uint32_t tileWidth = 0;
  uint32_t tileLength = 0;
  std::vector<uint8_t> tileBuffer;
  uint32_t nextScanline = 0;
  uint32_t nextTile = 0;
  int32_t bandsPerChannel = 0;
  int32_t outputHeight = 0;

 private:
  // Records "File write error (why)." with the path; false.
  bool FailWrite();
  // The file written, as opened; named with its failures.
  std::string path_;
};
