#pragma once
// CPGBFileWriter writes PGB page files: the header text of a source with
// selected values replaced or new lines inserted (header edits), then the
// band table, then the bands coded with method 7 or stored raw. After the
// file is closed it can be reopened to rewrite values of the written header
// in place, without moving the band table.
//
// CRIPPageBufferWriter writes a one-separation copy of a PGB page through it.

#include <cstdint>
#include <functional>
#include <string>

#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/writer/PageBufferWriter.h"

// One header edit. Kinds (low 4 bits) name the value's type; the flags say
// whether a missing key is skipped (optional) or inserted after an anchor
// key's value (insert, used together with optional).
struct SHeaderEdit {
  static constexpr int32_t kBoolean = 2;
  static constexpr int32_t kInteger = 3;
  static constexpr int32_t kReal = 4;
  static constexpr int32_t kString = 5;
  static constexpr int32_t kIntegerArray = 6;
  static constexpr int32_t kOptional = 16;
  static constexpr int32_t kInsert = 32;

  int32_t kind = 0;
  int32_t elementCount = 0;
  const char* key = nullptr;  // with its slash: "/ImageWidth"
  char value[128] = {};       // the new value exactly as written
  int32_t valuePosition = -1;
  int32_t anchorKind = 0;
  int32_t anchorElementCount = 0;
  const char* indent = nullptr;
  const char* anchorKey = nullptr;
  int32_t anchorPosition = -1;
};

struct SHeaderEditList {
  static constexpr int32_t kCapacity = 32;
  int32_t count = 0;
  int32_t sorted = 0;
  SHeaderEdit edits[kCapacity];

  // Appends an edit; false when the list is full or the value does not fit.
  bool Add(int32_t kind, const char* key, const char* value, int32_t elementCount = 0);
  // An edit that replaces the key's value, or when the key is missing puts
  // it on a line of its own after the anchor key's value (after the new
  // value when an edit before this one replaces it); skipped when both are
  // missing.
  bool AddInsert(int32_t kind, const char* key, const char* value, int32_t anchorKind,
                 const char* anchorKey, const char* indent);
};

class CPGBFileWriter {
 public:
  // Longest header text the writer builds: as long as the longest header
  // the reader accepts.
  static constexpr int64_t kMaxHeaderLength = 32767;

  CPGBFileWriter() = default;
  ~CPGBFileWriter();
  CPGBFileWriter(const CPGBFileWriter&) = delete;
  CPGBFileWriter& operator=(const CPGBFileWriter&) = delete;

  bool Open(const char* path, int32_t bandCount, int32_t headerVersion, bool highByteFirst,
            bool offsetsFirst, int32_t rasterDepth, int32_t packingUnit, int32_t bandBytes);
  // Builds the header from `text` (its first `length` characters, all of it
  // when 0) with the edits applied. Into `output` when given, else written
  // at offset 0 of the file. `colorants`, when given, replaces the text from
  // "/Colorants" up to "/PaperType" (or the dictionary's end).
  bool WriteHeader(SHeaderEditList* main, const char* text, int64_t length, std::string* output,
                   SHeaderEditList* channelLists, int32_t channelListCount, const char* colorants);
  // Rewrites values of the written header in place; the result may be
  // longer than before only by the blanks that end the header's last line.
  bool RewriteHeader(SHeaderEditList* main, SHeaderEditList* channelLists,
                     int32_t channelListCount);
  bool WriteBandTable(bool flush);
  // Codes and writes one band of `rows` rows of bitsPerLine / 8 bytes. Slots
  // come in ascending order; a slot left out keeps its "never written" entry.
  bool WriteBand(int32_t slot, const uint8_t* band, int64_t bitsPerLine, int64_t rows);
  bool Close();
  bool Reopen();

  bool LocateEdits(SHeaderEditList& list, const char* text, int64_t base);
  static void SortEdits(SHeaderEditList& list);
  bool ApplyEdits(SHeaderEditList& list, const std::string& text, std::string& output,
                  int64_t& sourcePosition);

  const std::string& GetHeaderText() const { return headerText_; }
  int64_t GetHeaderLength() const { return headerLength_; }
  bool IsOpen() const { return output_.IsOpen(); }
  const CBufferedFileWriter& Output() const { return output_; }
  CBufferedFileWriter& Output() { return output_; }

 private:
  bool Wide() const { return headerVersion_ < 1 || headerVersion_ > 10; }
  int64_t TableBytes() const { return int64_t{bandCount_} * (Wide() ? 12 : 8); }

  CBufferedFileWriter output_;
  std::string headerText_;
  int64_t headerLength_ = 0;
  int32_t headerVersion_ = 0;
  bool highByteFirst_ = false;
  bool offsetsFirst_ = false;
  int32_t rasterDepth_ = 0;
  int32_t packingUnit_ = 0;
  int32_t bandCount_ = 0;
  uint32_t* sizes_ = nullptr;
  uint64_t* offsets_ = nullptr;
  int64_t codeCapacity_ = 0;
  uint8_t* codeBuffer_ = nullptr;
  uint8_t* padBuffer_ = nullptr;
  int64_t padCapacity_ = 0;
  int32_t nextSlot_ = 0;
  int64_t dataEnd_ = -1;
  char path_[256] = {};
};

// Makes a rebuilt header text exactly `length` characters long, so that what
// follows the header stays where it is: a shorter text is padded with blanks
// at its end, a longer one gives up only blanks at its end. False, text
// unchanged, when a character other than a blank would have to go.
bool FitHeaderText(std::string& text, size_t length);

class CRIPPageBuffer;

// Rewrites values of the header of the PGB file at `path` (HFS) in place. The
// page is opened to its header (and parsed when `parse`), `makeEdits` fills
// the edit list from it (false stops), the header is rebuilt with the edits,
// fitted to its old length and written over it. The file keeps its length
// and its band data; when any step fails nothing is written.
bool RewritePGBHeaderInPlace(
    const char* path, bool parse,
    const std::function<bool(const CRIPPageBuffer& page, SHeaderEditList& edits)>& makeEdits);

class CRIPPageBufferWriter : public CPageBufferWriter {
 public:
  bool Open(int32_t ignored, const char* path, const char* name, CPageBuffer* source) override;
  bool WriteBand(int32_t slot, const uint8_t* rows, int32_t width, int32_t rowCount, int32_t depth,
                 int32_t packingUnit) override;
  bool Close() override;
  PageError Error() const override { return writer.Output().Error(); }

  CPGBFileWriter writer;
};
