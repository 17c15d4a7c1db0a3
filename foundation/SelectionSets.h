#pragma once
// Selection sets and file-name filters.
//
// Selection sets are named groups of rectangles that an operator draws on a
// page and recalls on other pages; each user keeps their own in
// "VTSelections.data" of the user folder. File-name filters are named
// patterns that tell the folder scanning of the inputs how a raster file's
// name splits into job, page and colour; they are shared by all users in
// "VTFilters.data" of the data folder. Both lists fall back to built-in
// defaults when nothing is stored.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CDataBase;

inline constexpr size_t kSelectionSetStoredSize = 1980;
inline constexpr size_t kFilterStoredSize = 164;

// The roam view's selection record: rectangles in page pixels. There is room
// for 60; the view adds one only while fewer than 59 are present.
struct SelectionRectList {
  static constexpr int32_t kCapacity = 60;
  static constexpr int32_t kMaxCount = 59;
  static constexpr size_t kStoredSize = 1932;

  struct Rect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
  };

  int32_t count = 0;
  int32_t current = -1;  // -1 none
  uint8_t showInMagnifier = 0;
  uint8_t currentOnly = 0;
  Rect rects[kCapacity] = {};

  // At `offset` of a stored record.
  void Write(std::span<uint8_t> bytes, size_t offset) const;
  void Read(std::span<const uint8_t> bytes, size_t offset);
};

struct SSelectionSet {
  double horizontalResolution = 0.0;  // of the page the set was drawn on
  double verticalResolution = 0.0;
  char name[32] = {};
  SelectionRectList selection;

  // Copies the name when it fits its field; false (name unchanged) otherwise.
  bool SetName(const char* text);
  // The name has at most 31 characters, 0 <= count < 60, -1 <= current
  // index < count, and no coordinate of the first `count` rectangles is
  // negative.
  bool IsValid() const;

  void ToRecord(std::span<uint8_t, kSelectionSetStoredSize> bytes) const;
  void FromRecord(std::span<const uint8_t, kSelectionSetStoredSize> bytes);

 private:
  // Set when a stored name filled its field without a terminator.
  bool nameOverflow_ = false;
};

class CSelectionList {
 public:
  // Attaches the store and loads; when nothing was kept, the list is
  // "Default" and "<New...>" (not saved).
  void Init(CDataBase* store);
  // Empties the list and appends every stored set that is valid, skipping
  // the others. True when at least one set was kept.
  bool Load();
  bool Save();
  bool DeleteFile();
  void Clear() { sets_.clear(); }

  int32_t GetCount() const { return static_cast<int32_t>(sets_.size()); }
  // Set i, or the first set when i is out of range (the list is never empty
  // after Init).
  SSelectionSet& GetSet(int32_t i);
  void SetSet(int32_t i, const SSelectionSet& set);
  bool InsertSet(int32_t i, const SSelectionSet& set);
  bool RemoveSet(int32_t i);

 private:
  CDataBase* store_ = nullptr;
  std::vector<std::unique_ptr<SSelectionSet>> sets_;
};

struct SFilterRecord {
  int32_t id = -1;
  char name[32] = {};
  char pattern[128] = {};

  void SetId(int32_t value) { id = value; }
  // Copy when the text fits its field; false (unchanged) otherwise.
  bool SetName(const char* text);
  bool SetPattern(const char* text);
  // True when name and pattern are both non-empty; otherwise warns
  // "Please enter a Filter Name" or "Please enter a Filter String".
  bool Validate() const;

  void ToRecord(std::span<uint8_t, kFilterStoredSize> bytes) const;
  void FromRecord(std::span<const uint8_t, kFilterStoredSize> bytes);
};

class CFilterList {
 public:
  // The fallback filter has id -1, no name and this pattern ("*.*" for none).
  explicit CFilterList(const char* fallbackPattern = nullptr);

  // Attaches the store and loads; when nothing was loaded, the seven default
  // filters with ids 0 to 6 (not saved).
  void Init(CDataBase* store);
  bool Load();
  bool Save();
  bool DeleteFile();
  void Clear() { filters_.clear(); }

  int32_t GetCount() const { return static_cast<int32_t>(filters_.size()); }
  int32_t GetNextId() const { return nextId_; }
  // Filter i for 0 <= i < count; the client filter for -1 (set or not); the
  // fallback filter for every other index.
  SFilterRecord& GetFilter(int32_t i);
  // Overwrites filter i for 0 <= i < count, else the client filter slot (the
  // flag is not changed).
  void SetFilter(int32_t i, const SFilterRecord& filter);
  // 0 <= i <= count inserts a copy (a negative id takes the next id); -1
  // sets the client filter. Other positions: false.
  bool InsertFilter(int32_t i, const SFilterRecord& filter);
  // -1 clears the client-filter flag; 0 <= i < count removes filter i.
  bool RemoveFilter(int32_t i);
  bool HasClientFilter() const { return hasClientFilter_; }
  // The filter chosen last with a folder to scan (kept in memory only).
  int32_t GetLastChosen() const { return lastChosen_; }
  void SetLastChosen(int32_t index) { lastChosen_ = index; }
  // The first list filter with the id, else the client filter while it is
  // set and has the id. The fallback filter is never found by its id: an
  // input whose filter is -1 while no client filter is set has no filter.
  bool FindFilterById(int32_t id, SFilterRecord* out) const;

 private:
  CDataBase* store_ = nullptr;
  int32_t nextId_ = 0;
  std::vector<std::unique_ptr<SFilterRecord>> filters_;
  bool hasClientFilter_ = false;
  SFilterRecord clientFilter_;
  int32_t lastChosen_ = 0;
  SFilterRecord fallbackFilter_;
};
