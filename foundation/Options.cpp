/*
 * Loads, checks, stores and applies the user's preferences. Load reads the newest stored record
 * into a candidate, and TakeChecked copies from it the values that pass, so a damaged field cannot
 * displace a good one; without a record the ini file supplies a few defaults. Apply goes the other
 * way: it validates an edited record, saves it, then has the workspace manager follow, and writes
 * the old record back if that fails. The record offsets in the readers and the writer describe one
 * stored format and must change together.
 */
#include "foundation/Options.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/DataBase.h"
#include "foundation/FileStream.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/Memory.h"
#include "foundation/RecordBytes.h"
#include "foundation/Text.h"
#include "foundation/Tokens.h"
#include "foundation/Translate.h"
#include "foundation/WorkSpace.h"
#include "platform/core/MessageBoxes.h"
#include "platform/memory/MemoryFigures.h"

namespace {

constexpr int64_t kMiB = 1048576;
// The read buffer is one byte larger than this, which leaves room for the terminator.
constexpr size_t kIniLimit = 8191;

// Saturates instead of wrapping: 3 TiB of memory is 3221225472 KiB and is stored as 2147483647.
int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// "WorkSpace:" in the application folder.
void DefaultWorkSpaceFolder(char (&folder)[256]) {
  CopyTextBounded(folder, sizeof(folder), GetApplicationFolder(0));
  AppendTextBounded(folder, sizeof(folder), "WorkSpace:");
}

void ReadFolder(const RecordReader& r, size_t offset, SOptionsFields& f) {
  r.Text(offset, 256, f.workSpaceFolder);
  auto bytes = r.Bytes(offset, 256);
  // The raw bytes are searched for a terminator because the copied text alone need not show that
  // the stored field had none. TakeChecked refuses the folder when this is set.
  f.folderOverflow = std::memchr(bytes.data(), 0, bytes.size()) == nullptr;
}

bool OneOf(int32_t v, std::initializer_list<int32_t> allowed) {
  return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

// Answers false so that a failed check in Apply can warn and refuse in one return statement.
bool Warn(const char* text) {
  ShowWarningText(TranslateText(text));
  return false;
}

}  // namespace

double DefaultZoomPercent(const SOptionsFields& options) {
  static constexpr double kShort[] = {800, 400, 200, 150, 100, 50, 25, 12.5, 6.25, 3.13, 1.56};
  static constexpr double kLong[] = {800,  600, 400, 300, 200,  150, 100,  75,   50,  42,
                                     35,   30,  25,  21,  18,   15,  12.5, 10.5, 8.8, 7.4,
                                     6.25, 5.3, 4.4, 3.7, 3.13, 2.6, 2.2,  1.9,  1.56};
  const std::span<const double> menu =
      options.zoomOption != 0 ? std::span<const double>(kLong) : std::span<const double>(kShort);
  const auto last = static_cast<int32_t>(menu.size()) - 1;
  // The clamp keeps the index inside the chosen menu, whose lengths differ: level 20 of the short
  // menu becomes 10 and gives 1.56, while level 3 of the long menu gives 300.
  return menu[static_cast<size_t>(std::clamp(options.zoomLevel, 0, last))];
}

// The numbers are byte offsets in the stored record and must match those in FromRecord. Gaps such
// as 305 to 307 are not written here, so they hold what the caller put there; Save passes a zeroed
// array.
void SOptionsFields::ToRecord(std::span<uint8_t, kOptionsStoredSize> bytes) const {
  RecordWriter w(bytes);
  w.Pointer(4);
  w.U32(8, kTag);
  w.I32(12, Clamp32(physicalMemoryKiB));
  w.I32(16, Clamp32(usedMemoryKiB));
  w.I32(20, Clamp32(freeMemoryKiB));
  w.Text(24, 256, workSpaceFolder);
  w.I32(280, Clamp32(freeSpaceMiB));
  w.I32(284, Clamp32(reservedSpaceMiB));
  w.I32(288, pageUnits);
  w.I32(292, resolutionUnits);
  w.I32(296, screenUnits);
  w.I32(300, colorUnits);
  w.U8(304, autoRefresh);
  w.I32(308, refreshInterval);
  w.U8(312, ready);
  w.U8(313, oldJobStyle);
  w.U8(314, refreshOption);
  w.U8(315, infoTabsDisabled);
  w.U8(316, oldJobAlert);
  w.I32(320, oldJobMinutes);
  w.I32(324, defaultView);
  w.U8(328, zoomOption);
  w.I32(332, zoomLevel);
  w.I32(336, downSampleOption);
  w.I32(344, zoomValue);
  w.U8(348, idleDownSample);
  w.U8(349, idleLimited);
  w.Text(350, 64, profileName);
  w.I32(416, renderingIntent);
  w.I32(420, colorMode);
  w.I32(424, observer);
  w.Pointer(428);
}

// Takes the values as they stand. The caller compares the tag first, and the ranges are tested
// later in TakeChecked, so the result should not be used as preferences directly.
void SOptionsFields::FromRecord(std::span<const uint8_t, kOptionsStoredSize> bytes) {
  RecordReader r(bytes);
  physicalMemoryKiB = r.I32(12);
  usedMemoryKiB = r.I32(16);
  freeMemoryKiB = r.I32(20);
  ReadFolder(r, 24, *this);
  freeSpaceMiB = r.I32(280);
  reservedSpaceMiB = r.I32(284);
  pageUnits = r.I32(288);
  resolutionUnits = r.I32(292);
  screenUnits = r.I32(296);
  colorUnits = r.I32(300);
  autoRefresh = r.U8(304);
  refreshInterval = r.I32(308);
  ready = r.U8(312);
  oldJobStyle = r.U8(313);
  refreshOption = r.U8(314);
  infoTabsDisabled = r.U8(315);
  oldJobAlert = r.U8(316);
  oldJobMinutes = r.I32(320);
  defaultView = r.I32(324);
  zoomOption = r.U8(328);
  zoomLevel = r.I32(332);
  downSampleOption = r.I32(336);
  zoomValue = r.I32(344);
  idleDownSample = r.U8(348);
  idleLimited = r.U8(349);
  r.Text(350, 64, profileName);
  renderingIntent = r.I32(416);
  colorMode = r.I32(420);
  observer = r.I32(424);
}

namespace {

// Where the fields of an older 312-byte record lie; the fields not listed are
// not carried by that version. defaultView 0: the version has none.
struct OldOptionsLayout {
  size_t memory;  // physical, used, free: three int32 in a row
  size_t folder;
  size_t freeSpace;
  size_t reserved;
  size_t downSample;
  size_t defaultView;
  size_t autoRefresh;
  size_t refreshInterval;
  size_t ready;
};

constexpr OldOptionsLayout kLayoutV3 = {12, 24, 280, 284, 288, 292, 296, 300, 304};
// Against version 3, the fields up to downSample lie eight bytes earlier and those from
// autoRefresh on four bytes earlier.
constexpr OldOptionsLayout kLayoutV1 = {4, 16, 272, 276, 280, 0, 292, 296, 300};

void ReadOld(const RecordReader& r, const OldOptionsLayout& at, SOptionsFields& f) {
  f.physicalMemoryKiB = r.I32(at.memory);
  f.usedMemoryKiB = r.I32(at.memory + 4);
  f.freeMemoryKiB = r.I32(at.memory + 8);
  ReadFolder(r, at.folder, f);
  f.freeSpaceMiB = r.I32(at.freeSpace);
  f.reservedSpaceMiB = r.I32(at.reserved);
  f.downSampleOption = r.I32(at.downSample);
  // Offset 0 can stand for "none" because a version 1 record has its tag there.
  if (at.defaultView != 0) f.defaultView = r.I32(at.defaultView);
  f.autoRefresh = r.U8(at.autoRefresh);
  f.refreshInterval = r.I32(at.refreshInterval);
  f.ready = r.U8(at.ready);
}

}  // namespace

void SOptionsFields::FromRecordV3(std::span<const uint8_t, kOptionsStoredSizeOld> bytes) {
  ReadOld(RecordReader(bytes), kLayoutV3, *this);
}

void SOptionsFields::FromRecordV1(std::span<const uint8_t, kOptionsStoredSizeOld> bytes) {
  ReadOld(RecordReader(bytes), kLayoutV1, *this);
}

COptionsRecord::COptionsRecord() {
  DefaultWorkSpaceFolder(workSpaceFolder);
  CreateFolder(workSpaceFolder);
}

// Load comes first because it may replace the workspace folder, and the free space is then
// measured on that folder's volume.
void COptionsRecord::Attach(CDataBase* store, CWorkSpaceManagerBase* workSpace) {
  store_ = store;
  workSpace_ = workSpace;
  Load();
  UpdateSystemFigures();
}

void COptionsRecord::Load() {
  if (store_ == nullptr) {
    LoadIniDefaults();
    return;
  }
  // The candidate starts from the field defaults, not from the current values. Whatever an older
  // record does not carry, such as the profile name, therefore returns to its default when
  // TakeChecked copies it.
  SOptionsFields candidate;
  DefaultWorkSpaceFolder(candidate.workSpaceFolder);

  std::array<uint8_t, kOptionsStoredSize> bytes{};
  std::array<uint8_t, kOptionsStoredSizeOld> old{};
  // A record counts only when it can be read and its tag matches; otherwise the next older form is
  // tried.
  if (store_->ReadOptions(bytes) && RecordReader(bytes).U32(8) == kTag) {
    candidate.FromRecord(bytes);
  } else if (store_->ReadOptionsV3(old) && RecordReader(old).U32(8) == kTagV3) {
    candidate.FromRecordV3(old);
  } else if ((store_->ReadSharedOptionsV1(old) || store_->ReadSharedOptionsV1(old)) &&
             RecordReader(old).U32(0) == kTagV1) {
    candidate.FromRecordV1(old);
    candidate.defaultView = 1;
  } else {
    LoadIniDefaults();
    return;
  }
  TakeChecked(candidate);
}

// A value that fails its test leaves the current one in place, and the rest are still taken. The
// byte flags are copied untested, while the memory figures and ready are not taken from the record
// at all.
void COptionsRecord::TakeChecked(const SOptionsFields& c) {
  if (!c.folderOverflow && TextLength(c.workSpaceFolder) < 256 && IsFolder(c.workSpaceFolder))
    CopyTextBounded(workSpaceFolder, sizeof(workSpaceFolder), c.workSpaceFolder);
  if (c.freeSpaceMiB > 0) freeSpaceMiB = c.freeSpaceMiB;
  if (c.reservedSpaceMiB > 0) reservedSpaceMiB = c.reservedSpaceMiB;
  if (c.pageUnits >= 0 && c.pageUnits <= 4) pageUnits = c.pageUnits;
  if (OneOf(c.resolutionUnits, {0, 1, 3})) resolutionUnits = c.resolutionUnits;
  if (OneOf(c.screenUnits, {0, 1, 3})) screenUnits = c.screenUnits;
  if (OneOf(c.colorUnits, {5, 6})) colorUnits = c.colorUnits;
  autoRefresh = c.autoRefresh;
  if (c.refreshInterval >= 0) refreshInterval = c.refreshInterval;
  oldJobStyle = c.oldJobStyle;
  refreshOption = c.refreshOption;
  infoTabsDisabled = c.infoTabsDisabled;
  oldJobAlert = c.oldJobAlert;
  if (c.oldJobMinutes >= 0) oldJobMinutes = c.oldJobMinutes;
  if (c.defaultView >= 1 && c.defaultView <= 3) defaultView = c.defaultView;
  zoomOption = c.zoomOption;
  if (c.zoomLevel >= 0) zoomLevel = c.zoomLevel;
  if (OneOf(c.downSampleOption, {1, 2, 3, 4, 6})) downSampleOption = c.downSampleOption;
  if (c.zoomValue >= 0) zoomValue = c.zoomValue;
  idleDownSample = c.idleDownSample;
  idleLimited = c.idleLimited;
  CopyTextBounded(profileName, sizeof(profileName), c.profileName);
  if (c.renderingIntent == 0 || c.renderingIntent == 1) renderingIntent = c.renderingIntent;
  if (c.colorMode >= 0 && c.colorMode <= 6) colorMode = c.colorMode;
  if (c.observer == 0 || c.observer == 1) observer = c.observer;
}

void COptionsRecord::UpdateSystemFigures() {
  int64_t physical = GetPhysicalMemory();
  int64_t free = GetTempFreeMemory();
  physicalMemoryKiB = physical / 1024;
  freeMemoryKiB = free / 1024;
  // Used is what the budget does not leave free. With 16 GiB of physical memory and no blocks
  // allocated, 12 GiB is free and 4 GiB, or 4194304 KiB, shows as used.
  usedMemoryKiB = (physical - free) / 1024;
  // The budget is the Viewer's: three quarters of the memory, less what it
  // holds. Beside it the system tells what it has left for everyone.
  const auto available = static_cast<int64_t>(platform::AvailableMemory() / 1024);
  systemAvailableKiB = available;
  // An available figure of 0 gives 0 used rather than the whole memory, and the lower bound keeps
  // the difference from going negative.
  systemUsedKiB = available > 0 ? std::max<int64_t>(physicalMemoryKiB - available, 0) : 0;
  freeSpaceMiB = static_cast<int64_t>(GetVolumeFreeSpace(workSpaceFolder) / kMiB);
}

// Null or a longer text is refused and the earlier name stays.
bool COptionsRecord::SetProfileName(const char* text) {
  if (text == nullptr || TextLength(text) > 62) return false;
  CopyTextBounded(profileName, sizeof(profileName), text);
  return true;
}

// Without a store there is nothing to write and that counts as success, so false always means that
// a write failed.
bool COptionsRecord::Save() {
  if (store_ == nullptr) return true;
  std::array<uint8_t, kOptionsStoredSize> bytes{};
  ToRecord(bytes);
  return store_->WriteOptions(bytes);
}

// Removes only the stored file; the values in memory stay as they are.
bool COptionsRecord::DeleteFile() {
  return store_ == nullptr || store_->DeleteOptionsFile();
}

// Cancelling also answers true, so false means only that the workspace could not be emptied.
bool COptionsRecord::DeleteDownSampledData() {
  if (!AskOKCancelQuestion(
          TranslateText("All down sampled data will be deleted, do you wish to continue?")))
    return true;
  if (workSpace_ == nullptr) return true;
  return workSpace_->DeleteAll();
}

// Each setting is looked up and tested by itself, so a missing or unusable one leaves its current
// value. The answer is true on every path, including a file that cannot be opened.
bool COptionsRecord::LoadIniDefaults() {
  std::string path = std::string(GetApplicationFolder(0)) + "Confp.ini";
  CFileStream stream;
  if (!stream.Open(path.c_str(), CFileStream::kRead)) return true;
  std::vector<char> text(kIniLimit + 1, '\0');
  int32_t n = stream.Read(text.data(), static_cast<int32_t>(kIniLimit));
  stream.Close();
  // A negative count from a failed read is taken as 0, which leaves an empty text and keeps the
  // index valid.
  text[static_cast<size_t>(std::max(n, 0))] = '\0';

  const char* cursor = text.data();
  int32_t value = 0;
  if (FindIniSection(cursor, "workspace") && FindIniKey(cursor, "allocated") &&
      ParsePSInteger(cursor, value)) {
    int64_t freeMiB = static_cast<int64_t>(GetVolumeFreeSpace(workSpaceFolder) / kMiB);
    // A reserve of nothing or less is no reserve; the stored record refuses
    // it too.
    if (value > 0 && value < freeMiB) reservedSpaceMiB = value;
  }
  // The lookups move the cursor, so each section is searched from the start of the text and their
  // order in the file does not matter.
  cursor = text.data();
  if (FindIniSection(cursor, "downsample") && FindIniKey(cursor, "option") &&
      ParsePSInteger(cursor, value)) {
    // Maps the ini numbering to the stored one: 1 becomes 4, 2 and 3 stay, 4 becomes 1. Entry 0
    // only fills the index, since the test below starts at 1.
    static constexpr int32_t kOption[] = {0, 4, 2, 3, 1};
    if (value >= 1 && value <= 4) downSampleOption = kOption[value];
  }
  cursor = text.data();
  if (FindIniSection(cursor, "defaultview") && FindIniKey(cursor, "option") &&
      ParsePSInteger(cursor, value)) {
    if (value == 1 || value == 2) defaultView = value;
  }
  return true;
}

// On true the caller may adopt next; on false it must keep current. Both records' workspace
// managers are used: current's to empty the old folder, next's to set the new one.
bool COptionsRecord::Apply(COptionsRecord& next, const COptionsRecord& current) {
  const char* folder = next.workSpaceFolder;
  // Every check runs before anything is changed, so a refused record leaves
  // the workspace, the stored file and the current record as they were.
  if (!IsFolder(folder)) {
    char text[512];
    CopyTextBounded(text, sizeof(text), TranslateText("WorkSpace Folder doesn't exist: "));
    AppendTextBounded(text, sizeof(text), folder);
    ShowWarningText(text);
    return false;
  }
  if (next.reservedSpaceMiB < 0) return Warn("Invalid reserve disk space allocation");
  if (IsProtectedFolder(folder))
    return Warn("Invalid WorkSpace Folder. Access to this System Folder is denied.");
  if (!IsFolderWritable(folder))
    return Warn("Invalid WorkSpace Folder. Access to this Folder is denied.");
  // Free space equal to the reserve is enough: a reserve of 10000 MiB passes with 10000 free and
  // fails with 9999.
  if (static_cast<int64_t>(GetVolumeFreeSpace(folder) / kMiB) < next.reservedSpaceMiB)
    return Warn("There is not enough free disk space");
  if (next.pageUnits < 0 || next.pageUnits > 4) return Warn("Invalid Page units");
  if (!OneOf(next.resolutionUnits, {0, 1, 3})) return Warn("Invalid Resolution units");
  if (!OneOf(next.screenUnits, {0, 1, 3})) return Warn("Invalid Screen Frequency units");
  if (!OneOf(next.colorUnits, {5, 6})) return Warn("Invalid Color/Density units");
  if (next.refreshInterval < 0) return Warn("Invalid refresh scan interval");
  if (next.oldJobMinutes < 0) return Warn("Invalid old job alert interval");

  // The record is stored before the workspace is touched: a settings file
  // that cannot be written leaves the old folder's down-sampled data and
  // the session's workspace as they were, equal to what the next start
  // reads.
  if (!next.Save()) {
    // The store itself is silent; without this the preferences' OK did
    // nothing and gave no reason (a damaged or read-only settings file).
    std::string text = TranslateText("The Preferences could not be saved.");
    // The store cannot be null here, because Save answers true without one.
    text += std::string("\r   '") + next.store_->GetCurrentPath() + "'";
    ShowWarningText(text.c_str());
    return false;
  }
  const bool moved = CompareText(folder, current.workSpaceFolder, false) != 0;
  // The order of the tests matters: the down-sampled data is deleted only when the folder changes,
  // and SetFolder is reached only if that succeeded. SetFolder also runs for an unchanged folder,
  // so that a new reserve reaches the manager.
  if ((!moved || current.workSpace_ == nullptr || current.workSpace_->DeleteAll()) &&
      (next.workSpace_ == nullptr || next.workSpace_->SetFolder(folder, next.ReservedSpaceKiB())))
    return true;
  // The workspace stayed where it was: so does the stored record.
  COptionsRecord stored = current;
  // Save is not a const method and current is const, so a copy writes the old values back over the
  // record saved above.
  stored.Save();
  return false;
}
