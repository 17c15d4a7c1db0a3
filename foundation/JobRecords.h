#pragma once
// The records of an input's job list: a job holds its pages, a page holds its
// separations. Each record owns its children and has a built-in empty child
// that look-ups out of range return, so callers never receive a null record.
//
// The stored forms are the job list file's records: "RIPJ" (344 bytes, the
// leading part of a job), "RIPP" (124 bytes, the leading part of a page; an
// older layout had 116) and "RIPS" (244 bytes, a whole separation). They are
// built and taken apart field by field (RecordBytes.h); the page and
// separation pointer slots are written as zero and ignored when read.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

inline constexpr size_t kJobRecordSize = 344;
inline constexpr size_t kPageRecordSize = 124;
inline constexpr size_t kOldPageRecordSize = 116;
inline constexpr size_t kSeparationRecordSize = 244;

// Stored page and separation counts are record counts of one job list file,
// whose record ids are 16-bit: anything larger is a damaged record.
inline constexpr int32_t kMaxStoredChildCount = 32767;

// Status word of a job.
enum JobStatus : int32_t {
  kJobActiveInRIP = 0,
  kJobInInputFolder = 1,
  kJobMediaSaving = 2,
  kJobHeld = 3,
  kJobNoStatus = 4,
  kJobOutput = 5,
  kJobApproved = 6,
  kJobRejected = 7,
};

// Folders of an input's jobs below its base folder, by status.
inline constexpr const char* kRIPHoldFolder = "TVDHold:";
inline constexpr const char* kApprovedFolder = "TVDApproved:";
inline constexpr const char* kRejectedFolder = "TVDRejected:";
inline constexpr const char* kMediaSavingFolder = "MediaSavingDir:";

// The folder that holds the files of a job with the status below the base
// folder (an HFS folder path, taken as a folder whether or not it ends in
// ":"): the base folder itself for statuses 0, 1 and 5, its sub-folder for
// 2, 3, 6 and 7; the path always ends in ":". False for status 4 (no
// folder), unknown statuses and a base that is no path.
bool JobFolderForKind(int32_t status, const char* baseFolder, std::string& folder);

// The base of the job managers and of the roam engine: the folders of jobs
// by status.
class CScanPaths {
 public:
  virtual ~CScanPaths() = default;
  static bool JobFolderForKind(int32_t status, const char* baseFolder, std::string& folder) {
    return ::JobFolderForKind(status, baseFolder, folder);
  }
};

// Copies summary kept at all three levels: 3 nothing counted yet, 0 every
// separation has no copies, 1 every separation has copies, 2 mixed.
inline constexpr int32_t kCopiesNone = 0;
inline constexpr int32_t kCopiesAll = 1;
inline constexpr int32_t kCopiesMixed = 2;
inline constexpr int32_t kCopiesUnknown = 3;

// Folds one more value into a copies summary: the first value replaces
// "unknown", a different later value gives "mixed".
int32_t FoldCopiesSummary(int32_t summary, int32_t value);

struct SSeparationEntry {
  // The longest path a separation keeps: copies take a path of at most the
  // field's size less 2 bytes, so a longer one could not follow its record.
  static constexpr size_t kMaxPath = 126;
  // The longest colorant name a copy of the record keeps, for the same
  // reason.
  static constexpr size_t kMaxColorantName = 62;

  int32_t id = -1;                      // record id once saved
  uint64_t fileDate = 0;                // UTC seconds since 1904
  int64_t fileSize = -1;                // bytes
  char path[128] = {};                  // relative to the job's status folder
  int32_t compression = 0;              // compression code of the file
  int32_t indexInFile = -1;             // separation index within its file
  int32_t copiesFlag = kCopiesUnknown;  // 1 copies above 0, 0 none, 3 unknown
  uint8_t separationMark = 0;
  char colorantName[64] = {};
  uint8_t displayColor[4] = {};  // red, green, blue, and a fourth byte kept 0
  uint8_t colorChanged = 0;
  uint8_t operationMark = 0;
  double coverage = -1.0;  // ink coverage in percent, negative: not measured
  uint8_t selected = 0;
  uint8_t reducedCopies = 0;  // reduced copies made by the down-sampler
  uint8_t loaded = 0;         // open in the roam engine

  SSeparationEntry() = default;
  SSeparationEntry(const SSeparationEntry& other);
  SSeparationEntry& operator=(const SSeparationEntry& other);
  ~SSeparationEntry() = default;

  // Copies every field; the path only when it has at most 126 characters
  // and the colorant name only when it has at most 62, otherwise this record
  // keeps its own text.
  void Assign(const SSeparationEntry& source);

  // The 244-byte "RIPS" record.
  void ToRecord(std::span<uint8_t, kSeparationRecordSize> bytes) const;
  // Takes every field from a record. The colour-changed and loaded flags
  // describe a running session and are cleared.
  void FromRecord(std::span<const uint8_t, kSeparationRecordSize> bytes);
};

struct SPageEntry {
  static constexpr size_t kMaxSideLabel = 14;

  int32_t id = -1;                       // record id, numbered across all jobs from 1
  int32_t thumbnailId = 0;               // negative: thumbnail must be redrawn
  int32_t thumbnailSeparationCount = 0;  // job-list rebuild scratch
  int32_t compositeId = 0;               // 0: no down-sampled composite copy
  int32_t compositeSeparationCount = 0;  // job-list rebuild scratch
  int32_t copiesSummary = kCopiesUnknown;
  int32_t pageNumber = -1;
  char sideLabel[16] = {};  // at most 14 characters
  uint8_t backSide = 0;
  double horizontalResolution = 0.0;  // dpi
  double verticalResolution = 0.0;
  int32_t width = 0;  // pixels, as stored in the page file
  int32_t height = 0;
  int32_t bandHeight = 0;
  uint8_t derived = 0;         // produced by an operation from another page
  int32_t rotation = 0;        // degrees (derivation kind 1)
  uint8_t mirrored = 0;        // (derivation kind 1)
  int32_t rasterDepth = 0;     // bits per pixel, 1 or 8
  int32_t interleaving = 0;    // 1 to 4
  int32_t channelsInFile = 0;  // 1: one separation per file
  int32_t separationsInHeader = 0;
  int32_t derivationKind = 0;  // 1 rotated or mirrored, 2 cropped
  uint32_t reserved116 = 0;    // kept as found, never interpreted
  uint8_t listMark = 0;        // selected in the page list
  uint8_t shown = 0;           // separations shown in the view

  SPageEntry() = default;
  SPageEntry(const SPageEntry& other);
  SPageEntry& operator=(const SPageEntry& other);
  ~SPageEntry() = default;

  int32_t GetSeparationCount() const { return static_cast<int32_t>(separations_.size()); }
  // The separation at the index, or the built-in empty one when out of range.
  SSeparationEntry& GetSeparation(int32_t index);
  const SSeparationEntry& GetSeparation(int32_t index) const;
  // Inserts a copy at 0 <= index <= count; false when out of range, and
  // after reporting the failure when memory runs out (list unchanged).
  bool InsertSeparation(int32_t index, const SSeparationEntry& separation);
  // Deletes the separation at 0 <= index < count.
  bool RemoveSeparation(int32_t index);
  // False, label unchanged, for 15 or more characters.
  bool SetSideLabel(const char* text);

  // Display size: derivation kind 1 with a rotation of 90 or 270 degrees
  // exchanges width and height.
  int32_t DisplayWidth() const;
  int32_t DisplayHeight() const;
  // Makes cached renderings stale: a positive thumbnail id is negated, a
  // positive composite id set to 0.
  void MarkStale();

  // The 124-byte "RIPP" record; the separation count is that of the list.
  void ToRecord(std::span<uint8_t, kPageRecordSize> bytes) const;
  // Takes every stored field and empties the separation list. The stored
  // separation count comes back through storedSeparationCount. False, page
  // unchanged, when that count is out of range.
  bool FromRecord(std::span<const uint8_t, kPageRecordSize> bytes, int32_t& storedSeparationCount);
  // The older 116-byte record: bytes 0 to 111 as in the current layout,
  // byte 112 the list mark, 113 the shown mark; derivation kind 0.
  bool ConvertOldRecord(std::span<const uint8_t, kOldPageRecordSize> bytes,
                        int32_t& storedSeparationCount);

 private:
  void AssignFields(const SPageEntry& source);
  bool TakeStoredFields(std::span<const uint8_t> bytes, int32_t& storedSeparationCount);

  std::vector<std::unique_ptr<SSeparationEntry>> separations_;
  SSeparationEntry empty_;
};

struct SJobEntry {
  static constexpr size_t kMaxName = 126;  // device and display names

  int32_t id = -1;                // record id, 1, 2, 3 ... in list order
  int32_t status = kJobNoStatus;  // JobStatus
  int32_t copiesSummary = kCopiesUnknown;
  int32_t dotGainState = 0;  // 0 not stored, 1 on, other values off
  int32_t dotGainSetId = -1;
  int32_t toneCurveState = 0;
  int32_t toneCurveSetId = -1;
  int32_t inkSetState = 0;  // 99: stored ink set and light source not applied
  int32_t inkSetId = -1;
  int32_t lightSourceId = -1;
  int32_t paperColorId = -1;
  int32_t polarity = 0;      // 0 undetermined, 1 positive, 2 negative
  int32_t orientation = -1;  // 0 to 7, -1 not stored
  uint8_t newMark = 0;
  uint8_t oldMark = 0;
  uint8_t referenceGeometrySet = 0;
  int32_t referenceRotation = 0;
  uint8_t referenceMirrored = 0;
  int32_t referenceWidth = 0;
  int32_t referenceHeight = 0;
  char deviceName[128] = {};   // at most 126 characters
  char displayName[128] = {};  // at most 126 characters
  int32_t jobNumber = -1;
  uint8_t open = 0;

  SJobEntry() = default;
  SJobEntry(const SJobEntry& other);
  SJobEntry& operator=(const SJobEntry& other) {
    CopyFrom(other);
    return *this;
  }
  ~SJobEntry() = default;

  // Deep copy; names only when they fit (at most 126 characters), otherwise
  // this job keeps its own. When memory runs out the copy ends with no pages.
  void CopyFrom(const SJobEntry& source);

  int32_t GetPageCount() const { return static_cast<int32_t>(pages_.size()); }
  // The page at the index, or the built-in empty page when out of range.
  SPageEntry& GetPage(int32_t index);
  const SPageEntry& GetPage(int32_t index) const;
  // Inserts a deep copy at 0 <= index <= count.
  bool InsertPage(int32_t index, const SPageEntry& page);
  // Deletes the page at 0 <= index < count.
  bool RemovePage(int32_t index);
  // False, name unchanged, for 127 or more characters.
  bool SetDeviceName(const char* text);
  bool SetDisplayName(const char* text);

  // 0 when a separation of the page is not measured, 2 (negative) when every
  // separation's coverage is above 50 % (also for a page without
  // separations), otherwise 1 (positive).
  static int32_t DetectPolarity(const SPageEntry& page);

  // The 344-byte "RIPJ" record; the page count is that of the list.
  void ToRecord(std::span<uint8_t, kJobRecordSize> bytes) const;
  // Takes every stored field and empties the page list; the stored page
  // count comes back through storedPageCount. False, job unchanged, when that
  // count is out of range.
  bool FromRecord(std::span<const uint8_t, kJobRecordSize> bytes, int32_t& storedPageCount);

 private:
  std::vector<std::unique_ptr<SPageEntry>> pages_;
  SPageEntry empty_;
};
