#pragma once
// CInkData: a list of inks, either a job's ink data (the id is the job
// number) or a spot colour adjustment set (the id is the set id, with its
// name, description and lock). Fractions (colour components, mixes) are
// stored as thousandths.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// value × 1000 + 0.5, truncated toward zero; beyond the 32-bit range the
// result saturates.
int32_t ToThousandths(float value);
float FromThousandths(int32_t n);

// One ink. Every field is zero when it is made.
struct CInkEntry {
  static constexpr size_t kAngleSize = 8;
  static constexpr size_t kNameSize = 64;

  int32_t inkId = 0;
  int32_t remapToId = 0;
  int32_t useProcessColor = 0;
  int32_t inkColorType = 0;  // 0 spot, 1 cyan, 2 magenta, 3 yellow, 4 black
  int32_t color3Type = 0;
  int32_t color3[3] = {0, 0, 0};
  int32_t originalColorType = 0;
  int32_t originalColor[4] = {0, 0, 0, 0};
  char inkAngle[kAngleSize] = {};
  char inkName[kNameSize] = {};
  char altName[kNameSize] = {};
  int8_t adjusted = 0;
  int32_t adjustedColorType = 0;
  int32_t adjustedColor[4] = {0, 0, 0, 0};
  int32_t adjustedSpotColorMix = 0;

  // Copy at most 63, 63 and 7 characters and always terminate.
  void SetName(const char* name);
  void SetAltName(const char* name);
  void SetAngle(const char* angle);

  float GetColor3(int i) const { return FromThousandths(color3[i]); }
  void SetColor3(int i, float v) { color3[i] = ToThousandths(v); }
  float GetOriginalColor(int i) const { return FromThousandths(originalColor[i]); }
  void SetOriginalColor(int i, float v) { originalColor[i] = ToThousandths(v); }
  float GetAdjustedColor(int i) const { return FromThousandths(adjustedColor[i]); }
  void SetAdjustedColor(int i, float v) { adjustedColor[i] = ToThousandths(v); }
  float GetAdjustedSpotColorMix() const { return FromThousandths(adjustedSpotColorMix); }
  void SetAdjustedSpotColorMix(float v) { adjustedSpotColorMix = ToThousandths(v); }
};

// What AddInk makes an entry from. The values are fractions, or with `raw`
// thousandths carried in floats.
struct InkSpec {
  std::string name;
  int32_t inkColorType = 0;
  int32_t useProcessColor = 0;
  std::string angle;
  int32_t remapToId = 0;
  int32_t color3Type = 0;
  int32_t originalColorType = 0;
  float color3[3] = {0, 0, 0};
  float originalColor[4] = {0, 0, 0, 0};
  bool raw = false;
  int32_t adjusted = 0;  // its low byte, signed
  int32_t adjustedColorType = 0;
  float adjustedColor[4] = {0, 0, 0, 0};
  float adjustedSpotColorMix = 0;
};

class CInkData {
 public:
  using Entries = std::vector<std::unique_ptr<CInkEntry>>;

  CInkData() = default;
  explicit CInkData(int32_t id, std::string name = {}, std::string description = {})
      : id_(id), name_(std::move(name)), description_(std::move(description)) {}
  CInkData(const CInkData&) = delete;
  CInkData& operator=(const CInkData&) = delete;

  // Appends the entry and numbers it with the new count. A process ink
  // (colour type 1 to 4) always uses the process colours.
  CInkEntry* AddInk(const InkSpec& spec);
  // Appends a copy (its `inkId` included); nothing for null.
  CInkEntry* AddInkCopy(const CInkEntry* entry);
  // Appends an entry as it is, numbered with the new count.
  CInkEntry* AddEntry(std::unique_ptr<CInkEntry> entry);
  // Deletes every entry; with `resetHeader` also the step handle, the chosen
  // set, the apply state, and the lock when this client held it.
  void Clear(bool resetHeader);
  // Copies the header fields and a copy of every entry (their numbers kept).
  void Assign(const CInkData& other);

  const Entries& GetEntries() const { return entries_; }
  int GetCount() const { return static_cast<int>(entries_.size()); }
  const CInkEntry* GetEntry(int i) const { return entries_[static_cast<size_t>(i)].get(); }
  CInkEntry* GetEntry(int i) { return entries_[static_cast<size_t>(i)].get(); }

  int32_t GetID() const { return id_; }
  void SetID(int32_t id) { id_ = id; }
  const std::string& GetName() const { return name_; }
  void SetName(std::string v) { name_ = std::move(v); }
  const std::string& GetDescription() const { return description_; }
  void SetDescription(std::string v) { description_ = std::move(v); }
  int32_t GetSimpleInkInterface() const { return simpleInkInterface_; }
  void SetSimpleInkInterface(int32_t v) { simpleInkInterface_ = v; }
  int32_t GetSelectedSet() const { return selectedSetId_; }
  void SetSelectedSet(int32_t v) { selectedSetId_ = v; }
  int32_t GetApplyState() const { return applyState_; }
  void SetApplyState(int32_t v) { applyState_ = v; }
  uint32_t GetInkStepHandle() const { return inkStepHandle_; }
  void SetInkStepHandle(uint32_t v) { inkStepHandle_ = v; }
  // Thousandths.
  int32_t GetDisplayColor(int i) const { return displayColor_[i]; }
  void SetDisplayColor(int i, int32_t v) { displayColor_[i] = v; }
  void SetDisplayColor(int32_t cyan, int32_t magenta, int32_t yellow, int32_t black);

  bool IsLocked() const { return locked_ != 0; }
  void SetLocked(bool locked) { locked_ = locked ? 1 : 0; }
  int32_t GetLockOwner() const { return lockOwner_; }
  void SetLockOwner(int32_t owner) { lockOwner_ = owner; }
  // Lock: only an unlocked set takes the lock and its owner. Unlock: only by
  // the recorded owner (which is kept). 0.
  int SetLock(bool lock, int32_t owner);
  // Whether some entry is a spot ink.
  bool HasSpotInk() const;

 private:
  Entries entries_;
  int32_t id_ = -1;
  std::string name_;
  std::string description_;
  int32_t simpleInkInterface_ = 0;
  int32_t selectedSetId_ = -1;
  int32_t applyState_ = 0;
  uint32_t inkStepHandle_ = 0;
  int32_t displayColor_[4] = {0, 0, 0, 0};
  int32_t locked_ = 0;
  int32_t lockOwner_ = -1;
};
