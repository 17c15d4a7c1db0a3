#pragma once
// The editable table behind the ink windows. CInkManager holds the rows (the
// inks of a CInkData with their fractions as floats) and the row operations;
// CInkRemapper binds the table to a job's ink data or to one spot colour
// adjustment set and adds the edits with their undo, applying and saving.
//
// A job remapper locks the job for its lifetime. It keeps the job number,
// not the ticket: another client may delete the job meanwhile, so every use
// finds the ticket again under the model lock; once the job is gone the
// operations answer -24003 and the destructor neither unlocks nor sends. A
// set remapper keeps the set id the same way (-23008 once the set is gone).
//
// Edits made within two whole seconds of the last snapshot undo together;
// the snapshot clock is one for every remapper of the process.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CInkData;
class CJobsDB;
class CSpotColorAdjustmentDB;

struct CInkRemapRow {
  int32_t inkId = 0;  // 1-based row number
  int32_t remapToId = 0;
  int32_t useProcessColor = 0;
  int32_t inkColorType = 0;  // 0 spot, 1 cyan, 2 magenta, 3 yellow, 4 black
  int32_t color3Type = 0;
  float color3[3] = {0, 0, 0};
  int32_t originalColorType = 0;
  float originalColor[4] = {0, 0, 0, 0};
  char inkAngle[8] = {};
  char inkName[64] = {};
  char altName[64] = {};
  int32_t adjustedColorType = 0;
  float adjustedColor[4] = {0, 0, 0, 0};
  int32_t adjusted = 0;
  float adjustedSpotColorMix = 0;

  void SetName(const std::string& name);
  void ClearAdjustment();
};

// What AddInkFields builds a row from.
struct InkFields {
  std::string name;
  int32_t inkColorType = 0;
  int32_t useProcessColor = 0;
  int32_t remapToId = 0;
  bool hasColor3 = false;
  int32_t color3Type = 0;
  float color3[3] = {0, 0, 0};
  bool hasOriginal = false;
  int32_t originalColorType = 0;
  float originalColor[4] = {0, 0, 0, 0};
  int32_t adjusted = 0;
  bool hasAdjustedColor = false;
  float adjustedColor[4] = {0, 0, 0, 0};
  float mix = 0;
  bool replace = false;
};

class CInkManager {
 public:
  explicit CInkManager(int32_t multiMatch = 0) : multiMatch_(multiMatch) {}
  virtual ~CInkManager() = default;

  virtual int AddInkFields(const InkFields& fields);
  // With the own colour, whose type the adjustment takes.
  virtual int AddInkWithOriginal(InkFields fields);
  virtual int ReplaceInkWithOriginal(InkFields fields);
  // -1 for a name already in the table (unless multi-match); else numbered
  // one above the last row.
  virtual int AddRow(const CInkRemapRow& row, bool replace);
  // Every row of the same name overwritten (the first only, unless
  // multi-match), keeping its own number; -1 when none matched.
  virtual int ReplaceRow(const CInkRemapRow& row);
  virtual int GetInkCount() const { return static_cast<int>(rows_.size()); }
  virtual int GetInk(int n, CInkRemapRow& out) const;
  virtual const char* GetInkName(int n) const;
  virtual int32_t GetInkColorType(int n) const;
  // A copy of the first row of that name (first 64 characters); inkId 0
  // when none.
  virtual CInkRemapRow FindInk(const CInkRemapRow& key) const;
  virtual CInkRemapRow FindInkByName(const CInkRemapRow& key) const { return FindInk(key); }
  virtual int GetRemapTarget(int n, int32_t* target) const;
  virtual int32_t GetUseProcessColor(int n) const;
  virtual int32_t GetMultiMatch() const { return multiMatch_; }
  virtual int HasInkNamed(const std::string& name) const;
  virtual int IsRemapTarget(int n) const;
  virtual int HasUnremappedSpotInk() const;
  virtual int InksMatch(const CInkRemapRow& a, const CInkRemapRow& b, bool namesOnly) const;
  virtual int32_t IsAdjusted(int n) const;
  virtual int32_t GetApplyState() const { return applyState_; }
  virtual void SetApplyState(int32_t v) { applyState_ = v; }
  virtual void SetNewInksUseProcess(int32_t v) { newInksUseProcess_ = v; }
  virtual int32_t GetSelectedInkSet() const { return selectedSetId_; }
  virtual void SetSelectedInkSet(int32_t id) { selectedSetId_ = id; }

 protected:
  bool InRange(int n) const { return n >= 1 && n <= GetInkCount(); }
  CInkRemapRow& Row(int n) { return rows_[static_cast<size_t>(n - 1)]; }
  const CInkRemapRow& Row(int n) const { return rows_[static_cast<size_t>(n - 1)]; }

  std::vector<CInkRemapRow> rows_;
  int32_t multiMatch_ = 0;
  int32_t applyState_ = 0;
  int32_t newInksUseProcess_ = 0;
  int32_t selectedSetId_ = -1;
};

class CInkRemapper : public CInkManager {
 public:
  // A job's inks: locks the job (job command 5); stays empty when the job
  // is not found or the lock is refused.
  CInkRemapper(CJobsDB& jobs, int32_t jobNumber);
  // An adjustment set's inks; no lock.
  CInkRemapper(CSpotColorAdjustmentDB& sets, int32_t setId);
  // A job remapper unlocks its job and, after applied changes, has the remap
  // file sent again; nothing when the job is gone.
  ~CInkRemapper() override;
  CInkRemapper(const CInkRemapper&) = delete;
  CInkRemapper& operator=(const CInkRemapper&) = delete;

  bool IsJobRemapper() const { return jobs_ != nullptr; }
  // Whether the rows are bound to ink data that still exists.
  int HasInkData() const;
  // A job remapper's lock: 0 when it holds it, else why not (-24003 the job
  // is not listed, or the lock's own refusal or time-out).
  int LockResult() const { return lockResult_; }
  // A job remapper without the lock: the rows of the job's inks as this
  // client knows them, to be shown. It stays unbound, so that it saves
  // nothing and gives back no lock.
  void LoadUnlocked();
  void ClearRows() { rows_.clear(); }

  void Snapshot();
  int CanUndo() const { return undo_.empty() ? 0 : 1; }
  void Undo();

  int SetUseProcess(int n, int32_t value);
  int SetUseProcessAll(int32_t value);
  int SetAngle(int n, const std::string& text);
  int SetAngleDefault(int n) { return SetAngle(n, ""); }
  int SetAngleCyan(int n) { return SetAngle(n, "C"); }
  int SetAngleMagenta(int n) { return SetAngle(n, "M"); }
  int SetAngleYellow(int n) { return SetAngle(n, "Y"); }
  int SetAngleBlack(int n) { return SetAngle(n, "K"); }
  int MoveInk(int n, int target, bool carryAlong, bool clearProcess);
  // MoveInk that also takes target 0: the ink (and with carry-along those
  // remapped to it) is no longer remapped.
  int RemapInk(int n, int target, bool carryAlong, bool clearProcess);
  int SetInkAdjustment(const CInkRemapRow& row);
  int ClearAdjustment(int n);
  int ClearAllAdjustments();
  int HasProcessColor(int32_t inkColorType) const;
  // -1 when that process colour is there (no snapshot).
  int AddProcessColor(int32_t inkColorType);
  int AddInkSnapshot(const CInkRemapRow& row);
  // 1 when a row found its ink in the set.
  int SelectAdjustmentSet(CInkRemapper* set);
  int SaveChangesToSet(CInkRemapper* set);
  int ApplyChanges(bool applied, bool allUseProcess);
  int Save(bool writeOnly);
  // The ink data's display colour in thousandths (0 without ink data).
  int32_t GetDisplayColor(int i) const;

 private:
  // -24003 (job) or -23008 (set) once the bound ink data is gone, else 0.
  int Gone() const;
  CInkData* InkData() const;
  void LoadRows(const CInkData& ink);
  void WriteBack(CInkData& ink, int32_t applyState) const;
  void Retarget(int n, int target, bool carryAlong, bool clearProcess);

  CJobsDB* jobs_ = nullptr;
  CSpotColorAdjustmentDB* sets_ = nullptr;
  int32_t id_ = -1;
  bool bound_ = false;
  int lockResult_ = 0;
  std::deque<std::vector<CInkRemapRow>> undo_;
  int32_t applied_ = 0;
};
