#pragma once
// The folder scanner: one scan manager per scanned state folder of an input
// keeps the entries of the page files found there (one entry a file) and
// brings them up to date on every scan. A rescan reads only the files that
// are new or changed; entries carried over from a stored job list keep the
// user's settings (selections, thumbnails, turned copies) while their files
// stay as they were.
//
// Files appear in hot folders while other programs still write them: a new
// or changed file is read only once it has been left alone for the input's
// stable time and can be opened with write access denied to others.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Connection.h"
#include "inputs/FileTemplate.h"

class CAccessManager;
class CConnection;
class CFilterList;
class CPageBuffer;
class ColorLibrary;
struct FileStamp;

// One flag per separation of a file; it grows with the separation count.
class SeparationSet {
 public:
  bool Test(int32_t n) const {
    return all_ || (n >= 0 && static_cast<size_t>(n) < bits_.size() && bits_[n]);
  }
  void Set(int32_t n, bool on = true);
  // Every separation, however many the file turns out to have.
  void SetAll() { all_ = true; }
  bool operator==(const SeparationSet&) const = default;

 private:
  std::vector<bool> bits_;
  bool all_ = false;
};

// What became of a file a client names (AddScanFile). A name the job list
// cannot keep is refused, the scan going on for the job's other files; a
// failure ends the scan.
enum class AddedFile {
  kAdded,        // entered, or taken afresh when named before
  kPassedOver,   // not a file of the input's kind, as a folder scan passes it over
  kNameTooLong,  // left out: its path would not fit a separation's record
  // left out: it names no file inside the input folder (it climbs out, or
  // names a folder)
  kOutsideFolder,
  kFailed,  // the folder is gone, or memory ran out
};

// One page file.
struct SScanEntry {
  uint64_t modificationTime = 0;  // UTC seconds since 1904
  int64_t fileSize = -1;
  std::string fileName;  // the file name, or sub-folder ":" file name
  uint8_t read = 0;      // filled from the file
  uint8_t seen = 0;      // found by the current scan
  std::string deviceName;
  std::string displayName;
  int32_t jobNumber = -1;
  int32_t thumbnailId = 0;
  int32_t thumbnailSeparationCount = 0;
  int32_t compositeId = 0;
  int32_t compositeSeparationCount = 0;
  int32_t pageNumber = 0;
  std::string pageSide;
  uint8_t backSide = 0;
  double xResolution = 0;
  double yResolution = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bandHeight = 0;
  uint8_t derivedCopy = 0;
  int32_t derivedKind = 0;  // 1 turned, 2 cropped
  int32_t rotation = 0;
  uint8_t mirrored = 0;
  int32_t compression = 0;  // 2: the separations of a stored page differ
  int32_t rasterDepth = 0;
  int32_t interleaving = 0;
  int32_t separationsInFile = 0;
  int32_t jobSeparationCount = 0;
  int32_t copies = 0;
  uint8_t jobOpen = 0;
  uint8_t pageSelected = 0;
  SeparationSet selected;
  SeparationSet marked;
  SeparationSet downSampled;
  uint8_t pageChosen = 0;
  std::array<int32_t, 10> jobSettings = {0, -1, 0, -1, 0, -1, -1, -1, 0, -1};
  uint8_t newMark = 0;
  uint8_t oldMark = 0;
  // Entered by this scan's pass over the folder: a file not listed before.
  uint8_t added = 0;
  std::vector<std::string> colorantNames;              // one per separation
  std::vector<std::array<uint8_t, 4>> displayColours;  // red, green, blue, 0
  std::vector<double> coverages;                       // -1 when unknown
};

// The name a file's template is matched against: the entry's name with the
// file part replaced by the catalogue name (when given) and, for a pattern
// beginning with "..", the scanned folder's last component and ":" in
// front (the ".." is then dropped from the pattern).
void BuildTemplateName(const char* folder, const std::string& entryName, const char* catalogName,
                       std::string& pattern, std::string& name);

// The job name as shown: without a leading "12. " or ". " and without a
// trailing " (...)"; a step that would leave nothing is not taken.
std::string MakeDisplayName(const std::string& jobName);

class CScanManager {
 public:
  CScanManager() = default;
  virtual ~CScanManager();
  CScanManager(const CScanManager&) = delete;
  CScanManager& operator=(const CScanManager&) = delete;

  // None of these is owned; every scan needs the input.
  void SetContext(ColorLibrary* colours, CFilterList* filters, CAccessManager* access,
                  CConnection* input);

  // Brings the entries in line with the folder (an HFS folder path ending in
  // ":"): vanished files go, changed files are marked for reading, new files
  // that are ready come first in the order found (marked added). False
  // after a reported error.
  bool ScanFolder(const char* folder, bool includeSubFolders);
  // Reads every entry not yet read (a file that cannot be opened is
  // dropped) and applies the colour library; progress grows by one per
  // entry visited.
  bool ReadScanEntry(const char* folder, const char* backSideLabel, std::atomic<int64_t>& progress);
  // For files a client named one by one to be shown: each is opened as far
  // as its band table, as the view opens it, so that a file whose header
  // reads but whose bands cannot be found is refused here rather than left
  // in the list as a page that nothing can show (a page whose channels have
  // no colorant names has no rows to select in the page lists). A refused
  // file is dropped all the same, but each of its reader's messages is shown
  // with the file's path through the warning box. A folder scan reads
  // headers only and stays quiet, as it meets the same refused file again on
  // every scan.
  void ShowRefusedFiles(bool show) { showRefused_ = show; }
  // For files a client names to be shown now, perhaps while their RIP still
  // writes them in place: a file is read only when it stands still (nobody
  // writing it, or where that cannot be told not written to a moment ago,
  // and the same before and after the read); one still being written is
  // refused at once with a message saying so, never waited for.
  void ReadFilesWhole(bool whole) { readWhole_ = whole; }
  // By job number, display name, page, side, then files before turned or
  // cropped copies (by file name), copies by angle, mirror and file name.
  // Entries that compare equal keep their order.
  void SortEntries();
  // Adds one file of a job that arrives file by file (not read yet).
  AddedFile AddScanFile(const char* folder, const char* fileName, bool selectAll);

  int32_t GetEntryCount() const { return static_cast<int32_t>(entries_.size()); }
  // Whether a file this scan entered is still listed (read as a page, after
  // ReadScanEntry).
  bool HasAddedEntries() const;
  // Entry i, or an empty entry for an index out of range.
  const SScanEntry& GetEntry(int32_t i) const;
  bool InsertEntry(int32_t i, const SScanEntry& entry);
  bool RemoveEntry(int32_t i);
  int32_t FindEntry(const char* fileName) const;
  void SetEntry(int32_t i, const SScanEntry& entry);

  virtual bool IsKindFile(const char* name, const char* extraExtension) const = 0;
  // Whether a new or changed file may be read now.
  virtual bool IsFileReady(const CConnection* input, const char* fullPath,
                           uint64_t modificationTime) const;
  virtual std::unique_ptr<CPageBuffer> NewPageBuffer() const = 0;

 protected:
  bool UpdateScanEntry(const char* folder, const char* name, uint64_t modificationTime,
                       int32_t& insertAt);
  // Fills one entry from its open file; false when the entry is dropped.
  bool FillEntry(SScanEntry& entry, CPageBuffer& page, const char* folder,
                 const char* backSideLabel);
  // One read of an entry's file: whether the entry was filled and kept, and
  // the reader's refusals as the operator is to read them (shown at once,
  // unless the file is read whole, which says them only for a settled file).
  struct FileRead {
    bool kept = false;
    std::vector<std::string> refusals;
  };
  FileRead ReadFile(SScanEntry& entry, const char* folder, const char* backSideLabel);
  bool ReadWholeFile(SScanEntry& entry, const char* folder, const char* backSideLabel);
  // Whether the file was last written to about a second ago or less.
  static bool JustModified(const FileStamp& stamp);
  // Replaces colours and names from the library, or adds new colours to it.
  void ApplyColourLibrary(SScanEntry& entry, bool useLibrary, bool addNew, bool& libraryChanged);

  std::vector<std::unique_ptr<SScanEntry>> entries_;
  SScanEntry empty_;
  bool showRefused_ = false;
  bool readWhole_ = false;
  // How old a file's date may be for it to count as written to a moment ago.
  static constexpr int64_t kWritingSeconds = 1;
  ColorLibrary* colours_ = nullptr;
  CFilterList* filters_ = nullptr;
  CAccessManager* access_ = nullptr;
  CConnection* input_ = nullptr;
};

class CRIPScanManager : public CScanManager {
 public:
  bool IsKindFile(const char* name, const char*) const override;
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
  // Writes the page setup into the file's header when the new header fits
  // in the old one's length (padded with blanks); the file is untouched
  // otherwise.
  bool RewritePageSetup(const char* fullPath, const char* pageSetup) const;
};

class CSTDScanManager : public CScanManager {
 public:
  bool IsKindFile(const char* name, const char* extraExtension) const override;
  bool IsFileReady(const CConnection* input, const char* fullPath,
                   uint64_t modificationTime) const override;
  virtual const char* GetExtension() const = 0;
  virtual const char* GetSecondExtension() const { return nullptr; }
};

class CLENScanManager : public CSTDScanManager {
 public:
  const char* GetExtension() const override { return "len"; }
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};

class CTIFFScanManager : public CSTDScanManager {
 public:
  const char* GetExtension() const override { return "tif"; }
  const char* GetSecondExtension() const override { return "tiff"; }
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};

class CRASScanManager : public CSTDScanManager {
 public:
  const char* GetExtension() const override { return "ras"; }
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};

class CPDIScanManager : public CSTDScanManager {
 public:
  bool IsKindFile(const char* name, const char* extraExtension) const override;
  const char* GetExtension() const override { return nullptr; }
  std::unique_ptr<CPageBuffer> NewPageBuffer() const override;
};

// `count` scan managers of the input kind's class; none for the empty kind.
std::vector<std::unique_ptr<CScanManager>> NewScanManagers(InputKind kind, int32_t count);
