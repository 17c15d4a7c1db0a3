#pragma once
// CFileObject: one file of a job as the server reports it (the job's input
// file, and the files later steps produce, above all the rasterised page
// files). CFileList: the files of one workflow step, owned by the list.
//
// Files travel in a variable record (texts one after another, each with its
// NUL; the page block only for page files) and, on the job-submission side,
// in a fixed 1184-byte description record.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Common/StdStr/StdStr.h"
#include "Common/Utility/BlockPool.h"

class CFileObject : public CPooled<CFileObject> {
 public:
  static constexpr uint32_t kPageFileType = 16;
  static constexpr uint32_t kTypeMask = 0x0FFFFFFF;
  static constexpr uint32_t kOutputCompleteFlag = 0x2;
  static constexpr size_t kDescriptionSize = 1184;

  CFileObject() = default;
  // Copies every field except the two local values and the display text.
  CFileObject(const CFileObject& other) { CopyFrom(other); }
  CFileObject& operator=(const CFileObject& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }

  // Numbers, flags and texts (ASCII letters without regard to case) are
  // compared; the list flags, the local values and the display text are not,
  // nor the top four bits of the type word.
  bool operator==(const CFileObject& other) const;
  bool operator!=(const CFileObject& other) const { return !(*this == other); }

  uint32_t FileType() const { return typeWord & kTypeMask; }
  bool IsPageFile() const { return FileType() == kPageFileType; }
  bool IsFlagBit1Set() const { return (flags & kOutputCompleteFlag) != 0; }
  // Clears what ReadRecord leaves of an earlier file: a file object read
  // again for another file is then as a new one.
  void ClearLocalValues() {
    localValues[0] = localValues[1] = 0;
    displayText_.clear();
  }
  void MarkOutputComplete() {
    flags |= kOutputCompleteFlag;
    ++outputCount;
  }

  // The name the job outline shows in `style` (0 to 5), kept as the display
  // text.
  const CStdStr& GetDisplayName(int style);

  // "W×H" of the page or media size: in millimetres without decimals when
  // `metric`, else in inches with one decimal; the unit's suffix when
  // `withUnit`. Empty when a pixel dimension or the resolution of its
  // direction is 0.
  CStdStr GetPageSizeText(bool metric, bool withUnit) const;
  CStdStr GetMediaSizeText(bool metric, bool withUnit) const;
  CStdStr GetPageSizeTextAs(int32_t unit, int decimals, bool withUnit) const;
  CStdStr GetMediaSizeTextAs(int32_t unit, int decimals, bool withUnit) const;

  // ---- The variable record ------------------------------------------------
  size_t GetRecordSize() const;
  // Writes the record; its length, or -20006 (nothing written) when `size`
  // is less than GetRecordSize().
  int WriteRecord(uint8_t* buffer, size_t size) const;
  // Reads a record of at most `size` bytes and converts its texts from the
  // server's encoding. -20001, the object unchanged, when a text or a number
  // would lie beyond `size`.
  int ReadRecord(const uint8_t* buffer, size_t size);

  // ---- The fixed description record (1184 bytes) ----------------------------
  // Texts are cut to their fields and terminated; the value is written as a
  // whole number (thousandths / 1000, truncated).
  void ToFileDescription(uint8_t* record) const;
  // Sets the file number to 1; texts are read within their fields.
  void FromFileDescription(const uint8_t* record);

  uint32_t fileNumber = 0;
  uint8_t outputCount = 0;
  uint8_t byte2 = 0;
  uint16_t listFlags = 0;  // bit 0: taken over when a step's list is replaced
  CStdStr name;
  uint64_t value64 = 0;
  uint32_t typeWord = 0;  // low 28 bits: the file type; top 4 bits: flags
  uint32_t pageNumber = 0;
  uint32_t colour = 0;
  CStdStr path;
  // Page files only.
  CStdStr pageText;
  CStdStr pageTitle;
  CStdStr alternateName;
  uint32_t horizontalResolution = 0;
  uint32_t verticalResolution = 0;
  uint32_t values[4] = {0, 0, 0, 0};
  uint32_t pageWidth = 0, pageHeight = 0;
  uint32_t mediaWidth = 0, mediaHeight = 0;
  // Every file.
  uint32_t flags = 0;
  CStdStr texts[3];
  int32_t thousandths = 0;
  // Local, not transferred.
  int32_t localValues[2] = {0, 0};

 private:
  void CopyFrom(const CFileObject& other);
  CStdStr SizeText(uint32_t w, uint32_t h, int32_t unit, int decimals, bool withUnit) const;

  CStdStr displayText_;
};

class CFileList {
 public:
  CFileList() = default;
  CFileList(const CFileList& other) { Append(other); }
  // Appends copies of the other list's files; this list is not emptied
  // first.
  CFileList& operator=(const CFileList& other) {
    if (this != &other) Append(other);
    return *this;
  }

  int GetCount() const { return static_cast<int>(files_.size()); }
  bool IsEmpty() const { return files_.empty(); }
  CFileObject* GetAt(int index) const;
  // The list owns the file from then on.
  CFileObject* AddTail(std::unique_ptr<CFileObject> file);
  // Before the file at `index`; at the tail when `index` is past the end.
  CFileObject* InsertAt(int index, std::unique_ptr<CFileObject> file);
  void RemoveAt(int index);
  void RemoveAll() { files_.clear(); }
  // Hands the files out, in order; the list is left empty.
  std::vector<std::unique_ptr<CFileObject>> TakeAll() { return std::exchange(files_, {}); }

 private:
  void Append(const CFileList& other);

  std::vector<std::unique_ptr<CFileObject>> files_;
};
