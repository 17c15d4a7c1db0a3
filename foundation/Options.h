#pragma once
// The Viewer's preferences of one user: where the workspace of down-sampled
// page copies lives and how much disk space it may take, the units of
// measure, the input refresh and old-job intervals, the default view, the
// down-sampling and colour-management choices.
//
// Stored as one 432-byte record ("VTOP" id 0, version 4) in the user's
// "VTOptions.data". Older installations kept a 312-byte record in the same
// file (version 3) or a shared one in the data folder (version 1); both are
// converted on load. Before any record existed the defaults came from
// "Confp.ini" beside the application.
//
// Disk and memory figures are kept in 64 bits here (a reserve of 2 TiB in
// KiB does not fit 32 bits); the stored record keeps its 32-bit fields,
// clamped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class CDataBase;
class CWorkSpaceManagerBase;

inline constexpr size_t kOptionsStoredSize = 432;
inline constexpr size_t kOptionsStoredSizeOld = 312;

struct SOptionsFields {
  static constexpr uint32_t kTag = 0x4F4D0004;    // "OM", version 4
  static constexpr uint32_t kTagV3 = 0x4F4D0003;  // user folder, 312 bytes
  static constexpr uint32_t kTagV1 = 0x4F4D0001;  // data folder, 312 bytes

  int64_t physicalMemoryKiB = 0;
  int64_t usedMemoryKiB = 0;  // physical memory less the Viewer's free budget
  int64_t freeMemoryKiB = 0;  // what the Viewer's budget has left
  // The system's own figures, shown beside the budget's; never stored.
  int64_t systemUsedKiB = 0;
  int64_t systemAvailableKiB = 0;
  char workSpaceFolder[256] = {};
  int64_t freeSpaceMiB = 0;          // of the workspace volume
  int64_t reservedSpaceMiB = 10000;  // for the workspace
  int32_t pageUnits = 0;             // 0 in, 1 cm, 2 px, 3 mm, 4 pt, as the inputs
  int32_t resolutionUnits = 0;       // 0, 1 or 3
  int32_t screenUnits = 0;           // 0, 1 or 3
  int32_t colorUnits = 5;            // 5 or 6
  uint8_t autoRefresh = 0;
  int32_t refreshInterval = 60;
  uint8_t ready = 0;  // a user is logged in and the Viewer is ready; not stored meaningfully
  uint8_t oldJobStyle = 0;
  uint8_t refreshOption = 0;
  uint8_t infoTabsDisabled = 1;
  uint8_t oldJobAlert = 0;
  int32_t oldJobMinutes = 60;
  int32_t defaultView = 1;  // 1, 2, or 3 = the zoom level below
  uint8_t zoomOption = 1;
  int32_t zoomLevel = 0;
  int32_t downSampleOption = 3;  // 1 to 4 or 6
  int32_t zoomValue = 0;
  uint8_t idleDownSample = 1;
  uint8_t idleLimited = 0;
  char profileName[64] = {};
  int32_t renderingIntent = 0;  // 0 relative, 1 absolute colorimetric
  int32_t colorMode = 0;        // 0 to 6
  int32_t observer = 0;         // 0 2-degree, 1 10-degree

  // Set by the readers when the stored folder filled its field without a
  // terminator; such a folder is never taken.
  bool folderOverflow = false;

  void ToRecord(std::span<uint8_t, kOptionsStoredSize> bytes) const;
  // Every field of a version-4 record.
  void FromRecord(std::span<const uint8_t, kOptionsStoredSize> bytes);
  // The fields an older record carries; the others are left alone.
  void FromRecordV3(std::span<const uint8_t, kOptionsStoredSizeOld> bytes);
  void FromRecordV1(std::span<const uint8_t, kOptionsStoredSizeOld> bytes);
};

// The zoom of default view 3 in percent, as the preferences' zoom menu shows
// its stored item: the long menu (29 levels) with the magnification steps,
// the short one (11 levels) without. An item outside the menu counts as its
// nearer end.
double DefaultZoomPercent(const SOptionsFields& options);

class COptionsRecord : public SOptionsFields {
 public:
  // The defaults; the default workspace folder ("WorkSpace:" beside the
  // application) is created.
  COptionsRecord();

  // Keeps both, loads, then updates the system figures.
  void Attach(CDataBase* store, CWorkSpaceManagerBase* workSpace);
  // The newest readable record (version 4, else 3, else the shared version
  // 1), each stored value taken only when it passes its check; with none,
  // the "Confp.ini" defaults over the current values.
  void Load();
  // Memory figures and the free space of the workspace volume.
  void UpdateSystemFigures();
  // Copies the text when it has at most 62 characters.
  bool SetProfileName(const char* text);
  bool Save();
  bool DeleteFile();
  // Asks whether to delete all down-sampled data; on OK empties the
  // workspace.
  bool DeleteDownSampledData();
  // "Confp.ini" in the application folder: reserved space, down-sampling
  // option and default view. A missing file changes nothing.
  bool LoadIniDefaults();

  // Checks the new record completely (folder, reserve, access, free space,
  // units, intervals) and refuses it with one warning and without any change
  // when a check fails; then moves the workspace and saves the new record.
  // The caller copies the new record over the current one only on true.
  static bool Apply(COptionsRecord& next, const COptionsRecord& current);

  CDataBase* GetStore() const { return store_; }
  CWorkSpaceManagerBase* GetWorkSpaceManager() const { return workSpace_; }

  // The reserve handed to the workspace manager, in KiB.
  int64_t ReservedSpaceKiB() const { return reservedSpaceMiB * 1024; }

 private:
  // Copies from a candidate every field whose stored value passes its check.
  void TakeChecked(const SOptionsFields& candidate);

  CDataBase* store_ = nullptr;
  CWorkSpaceManagerBase* workSpace_ = nullptr;
};
