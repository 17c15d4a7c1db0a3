/*
 * Edits the inks of one job or one adjustment set in a private table of rows and sends the result
 * to the server. A constructor binds to the job or set and LoadRows copies its inks; edits change
 * the rows after Snapshot has had the chance to put the former ones on the undo stack.
 * ApplyChanges and Save build an ink list from the rows and send it, but only while that stack
 * holds something. A bound job stays locked until the destructor, which may also send the remap
 * file. Rows are addressed from 1.
 */
#include "Common/InkRemap/InkRemapper.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/Ink/InkData.h"
#include "Common/Jobs/JobsDB.h"
#include "Common/Messages/ModelLock.h"
#include "platform/clock/Ticks.h"

namespace {

constexpr int kUnknownSet = -23008;
// Shared by all remappers of the process, so a snapshot in one also counts for the others.
std::atomic<uint32_t> lastSnapshotSecond{0};

uint32_t RemapSecond() {
  return static_cast<uint32_t>(platform::Ticks() / 60);
}

}  // namespace

void CInkRemapRow::SetName(const std::string& name) {
  std::memset(inkName, 0, sizeof inkName);
  PutClientText(inkName, sizeof inkName - 1, name);
}

void CInkRemapRow::ClearAdjustment() {
  adjustedColorType = 0;
  for (float& c : adjustedColor) c = 0;
  adjusted = 0;
  adjustedSpotColorMix = 0;
}

// ---- CInkManager -----------------------------------------------------------------------

int CInkManager::AddInkFields(const InkFields& f) {
  CInkRemapRow row;
  row.inkColorType = f.inkColorType;
  row.remapToId = f.remapToId;
  row.useProcessColor = f.inkColorType != 0 ? 1 : f.useProcessColor;
  if (f.hasColor3) {
    row.color3Type = f.color3Type;
    for (int i = 0; i < 3; ++i) row.color3[i] = f.color3[i];
  }
  if (f.hasOriginal) {
    row.originalColorType = f.originalColorType;
    for (int i = 0; i < 4; ++i) row.originalColor[i] = f.originalColor[i];
  }
  row.adjusted = f.adjusted;
  if (f.adjusted && f.hasAdjustedColor) {
    row.adjustedColorType = f.originalColorType;
    for (int i = 0; i < 4; ++i) row.adjustedColor[i] = f.adjustedColor[i];
  }
  row.adjustedSpotColorMix = f.mix;
  row.SetName(f.name);
  return AddRow(row, f.replace);
}

int CInkManager::AddInkWithOriginal(InkFields f) {
  f.hasOriginal = true;
  return AddInkFields(f);
}

int CInkManager::ReplaceInkWithOriginal(InkFields f) {
  f.hasOriginal = true;
  f.replace = true;
  return AddInkFields(f);
}

int CInkManager::AddRow(const CInkRemapRow& row, bool replace) {
  if (replace) return ReplaceRow(row);
  // A name already listed is refused, except under multiMatch_, where HasInkNamed answers 0 for
  // every name.
  if (HasInkNamed(row.inkName)) return -1;
  CInkRemapRow added = row;
  // Counts on from the last row's number, not from the row count: after a row numbered 7 comes 8.
  added.inkId = rows_.empty() ? 1 : rows_.back().inkId + 1;
  if (newInksUseProcess_) added.useProcessColor = 1;
  rows_.push_back(added);
  return 0;
}

int CInkManager::ReplaceRow(const CInkRemapRow& row) {
  bool matched = false;
  for (CInkRemapRow& existing : rows_) {
    if (!InksMatch(row, existing, true)) continue;
    // The replaced row keeps its number, which the remapToId of other rows may refer to.
    const int32_t number = existing.inkId;
    existing = row;
    existing.inkId = number;
    matched = true;
    if (!multiMatch_) break;
  }
  return matched ? 0 : -1;
}

int CInkManager::GetInk(int n, CInkRemapRow& out) const {
  if (!InRange(n)) return -1;
  out = Row(n);
  return 0;
}

const char* CInkManager::GetInkName(int n) const {
  return InRange(n) ? Row(n).inkName : nullptr;
}

int32_t CInkManager::GetInkColorType(int n) const {
  return InRange(n) ? Row(n).inkColorType : -1;
}

CInkRemapRow CInkManager::FindInk(const CInkRemapRow& key) const {
  for (const CInkRemapRow& r : rows_) {
    if (InksMatch(key, r, true)) return r;
  }
  return {};
}

int CInkManager::GetRemapTarget(int n, int32_t* target) const {
  // A target of 0 means not remapped; `target` is then left untouched, and it may be null when
  // only the answer matters.
  if (!InRange(n) || Row(n).remapToId == 0) return 0;
  if (target) *target = Row(n).remapToId;
  return 1;
}

int32_t CInkManager::GetUseProcessColor(int n) const {
  return InRange(n) ? Row(n).useProcessColor : 0;
}

int CInkManager::HasInkNamed(const std::string& name) const {
  if (multiMatch_) return 0;
  for (const CInkRemapRow& r : rows_) {
    if (name == r.inkName) return 1;
  }
  return 0;
}

int CInkManager::IsRemapTarget(int n) const {
  if (!InRange(n)) return 0;
  for (const CInkRemapRow& r : rows_) {
    if (r.remapToId == n) return 1;
  }
  return 0;
}

int CInkManager::HasUnremappedSpotInk() const {
  for (const CInkRemapRow& r : rows_) {
    if (r.inkColorType == 0 && r.remapToId == 0) return 1;
  }
  return 0;
}

int CInkManager::InksMatch(const CInkRemapRow& a, const CInkRemapRow& b, bool namesOnly) const {
  if (std::strncmp(a.inkName, b.inkName, sizeof a.inkName) != 0) return 0;
  if (namesOnly) return 1;
  if (a.originalColorType != b.originalColorType) return 0;
  for (int i = 0; i < 4; ++i) {
    if (std::fabs(a.originalColor[i] - b.originalColor[i]) >= 1.1920929e-7f) return 0;
  }
  return 1;
}

int32_t CInkManager::IsAdjusted(int n) const {
  return InRange(n) ? Row(n).adjusted : 0;
}

// ---- CInkRemapper: binding -----------------------------------------------------------------

CInkRemapper::CInkRemapper(CJobsDB& jobs, int32_t jobNumber) : jobs_(&jobs), id_(jobNumber) {
  // Preset, so that the early return below reports a job that is not listed.
  lockResult_ = joberr::kNoSuchJob;
  {
    CModelLock lock;
    if (!jobs.FindJob(jobNumber)) return;
  }
  if ((lockResult_ = jobs.LockJob(jobNumber, false, CJobsDB::kThisClient)) != 0) return;
  // The model lock was released before LockJob, so the job may have gone since and is looked up
  // again.
  CModelLock lock;
  const CJobTicket* t = jobs.FindJob(jobNumber);
  if (!t) {
    lockResult_ = joberr::kNoSuchJob;
    return;
  }
  rows_.reserve(30);
  LoadRows(t->inkData);
  // Set last: only a bound remapper unlocks the job in its destructor.
  bound_ = true;
}

CInkRemapper::CInkRemapper(CSpotColorAdjustmentDB& sets, int32_t setId) : sets_(&sets), id_(setId) {
  CModelLock lock;
  const CInkData* set = sets.FindSet(setId);
  if (!set) return;
  rows_.reserve(30);
  LoadRows(*set);
  bound_ = true;
}

void CInkRemapper::LoadUnlocked() {
  // Fills the table of a remapper that could not bind, without binding it: its rows can be edited,
  // but InkData stays null and Save sends nothing.
  if (!jobs_ || bound_) return;
  CModelLock lock;
  if (const CJobTicket* t = jobs_->FindJob(id_)) LoadRows(t->inkData);
}

CInkRemapper::~CInkRemapper() {
  if (!jobs_ || !bound_ || Gone() != 0) return;
  // The remap file goes only after a successful unlock, and only when changes were applied without
  // an error.
  if (jobs_->UnlockJob(id_, false) == 0 && applied_) jobs_->SendRemapFile(id_);
}

// Looked up at each call, because the job or set can be removed meanwhile. The pointer leads into
// the database's own data, so callers hold CModelLock while they use it.
CInkData* CInkRemapper::InkData() const {
  if (!bound_) return nullptr;
  if (jobs_) {
    CJobTicket* t = jobs_->FindJob(id_);
    return t ? &t->inkData : nullptr;
  }
  return sets_ ? sets_->FindSet(id_) : nullptr;
}

int CInkRemapper::Gone() const {
  // A remapper that never bound counts as not gone, which lets its rows be edited.
  if (!bound_) return 0;
  CModelLock lock;
  if (InkData()) return 0;
  return jobs_ ? joberr::kNoSuchJob : kUnknownSet;
}

int CInkRemapper::HasInkData() const {
  CModelLock lock;
  return InkData() ? 1 : 0;
}

void CInkRemapper::LoadRows(const CInkData& ink) {
  rows_.clear();
  SetSelectedInkSet(ink.GetSelectedSet());
  SetApplyState(ink.GetApplyState());
  for (const auto& e : ink.GetEntries()) {
    CInkRemapRow r;
    r.inkId = e->inkId;
    r.remapToId = e->remapToId;
    r.useProcessColor = e->useProcessColor;
    r.inkColorType = e->inkColorType;
    r.color3Type = e->color3Type;
    r.originalColorType = e->originalColorType;
    r.adjustedColorType = e->adjustedColorType;
    r.adjusted = e->adjusted;
    // Thousandths become fractions here, 250 giving 0.25, and the AddInk call in WriteBack turns
    // them back.
    for (int i = 0; i < 3; ++i) r.color3[i] = e->GetColor3(i);
    for (int i = 0; i < 4; ++i) {
      r.originalColor[i] = e->GetOriginalColor(i);
      r.adjustedColor[i] = e->GetAdjustedColor(i);
    }
    r.adjustedSpotColorMix = e->GetAdjustedSpotColorMix();
    std::memcpy(r.inkAngle, e->inkAngle, sizeof r.inkAngle);
    std::memcpy(r.inkName, e->inkName, sizeof r.inkName);
    r.inkAngle[sizeof r.inkAngle - 1] = 0;
    r.inkName[sizeof r.inkName - 1] = 0;
    rows_.push_back(r);
  }
}

void CInkRemapper::WriteBack(CInkData& ink, int32_t applyState) const {
  // Keeps the step handle and the display colours; AddInk then numbers the entries afresh from 1
  // in row order.
  ink.Clear(false);
  ink.SetApplyState(applyState);
  ink.SetSelectedSet(GetSelectedInkSet());
  for (const CInkRemapRow& r : rows_) {
    InkSpec spec;
    spec.name = r.inkName;
    spec.inkColorType = r.inkColorType;
    spec.useProcessColor = r.useProcessColor;
    spec.angle = r.inkAngle;
    spec.remapToId = r.remapToId;
    spec.color3Type = r.color3Type;
    spec.originalColorType = r.originalColorType;
    for (int i = 0; i < 3; ++i) spec.color3[i] = r.color3[i];
    for (int i = 0; i < 4; ++i) {
      spec.originalColor[i] = r.originalColor[i];
      spec.adjustedColor[i] = r.adjustedColor[i];
    }
    spec.adjusted = static_cast<int8_t>(r.adjusted & 0xFF);
    spec.adjustedColorType = r.adjustedColorType;
    spec.adjustedSpotColorMix = r.adjustedSpotColorMix;
    ink.AddInk(spec);
  }
}

// ---- Undo ------------------------------------------------------------------------------------

void CInkRemapper::Snapshot() {
  const uint32_t now = RemapSecond();
  // Edits close together share one undo step: after a snapshot in second 10, edits in 11 and 12
  // add none and one in 13 does. An empty stack takes one regardless, since ApplyChanges and Save
  // read it as nothing to send.
  if (now - lastSnapshotSecond.load() > 2 || undo_.empty()) {
    undo_.push_back(rows_);
    lastSnapshotSecond = RemapSecond();
  }
}

void CInkRemapper::Undo() {
  if (undo_.empty()) return;
  // Only the rows go back; the apply state and the selected set stay.
  rows_ = std::move(undo_.back());
  undo_.pop_back();
}

// ---- Edits -------------------------------------------------------------------------------------

int CInkRemapper::SetUseProcess(int n, int32_t value) {
  if (const int err = Gone()) return err;
  if (!InRange(n)) return -1;
  Snapshot();
  CInkRemapRow& r = Row(n);
  r.useProcessColor = value;
  // An ink switched off process colours loses its adjustment flag and mix; the adjusted colour
  // itself stays in the row.
  if (value == 0) {
    r.adjusted = 0;
    r.adjustedSpotColorMix = 0;
  }
  return 0;
}

int CInkRemapper::SetUseProcessAll(int32_t value) {
  int result = 0;
  for (int n = 1; n <= GetInkCount(); ++n) result = SetUseProcess(n, value);
  return result;
}

int CInkRemapper::SetAngle(int n, const std::string& text) {
  if (const int err = Gone()) return err;
  if (!InRange(n)) return -1;
  Snapshot();
  CInkRemapRow& r = Row(n);
  std::memset(r.inkAngle, 0, sizeof r.inkAngle);
  PutClientText(r.inkAngle, sizeof r.inkAngle - 1, text);
  return 0;
}

int CInkRemapper::MoveInk(int n, int target, bool carryAlong, bool clearProcess) {
  if (const int err = Gone()) return err;
  if (!InRange(n) || !InRange(target)) return -1;
  Retarget(n, target, carryAlong, clearProcess);
  return 0;
}

int CInkRemapper::RemapInk(int n, int target, bool carryAlong, bool clearProcess) {
  if (const int err = Gone()) return err;
  // Unlike MoveInk, this accepts a target of 0, which takes the remapping away.
  if (!InRange(n) || (target != 0 && !InRange(target))) return -1;
  Retarget(n, target, carryAlong, clearProcess);
  return 0;
}

// Points the ink at its target and drops its adjustment. With `carryAlong` the inks that pointed
// at it follow: if 3 points at 2 and 2 moves to 5, 3 points at 5 too. The repeated snapshots
// usually fall within the same seconds and add no further undo step.
void CInkRemapper::Retarget(int n, int target, bool carryAlong, bool clearProcess) {
  Snapshot();
  Row(n).remapToId = target;
  if (clearProcess) SetUseProcess(n, 0);
  Snapshot();
  Row(n).ClearAdjustment();
  if (carryAlong) {
    for (int i = 1; i <= GetInkCount(); ++i) {
      if (i == n || Row(i).remapToId != n) continue;
      Row(i).remapToId = target;
      if (clearProcess) SetUseProcess(i, 0);
      Snapshot();
      Row(i).ClearAdjustment();
    }
  }
}

namespace {
void TakeAdjustment(CInkRemapRow& to, const CInkRemapRow& from) {
  // Taking an adjustment switches the ink to process colours, in step with SetUseProcess, which
  // drops the adjustment when they are switched off. The mix is taken only with the flag set.
  to.useProcessColor = 1;
  to.adjusted = from.adjusted;
  to.adjustedColorType = from.adjustedColorType;
  for (int i = 0; i < 4; ++i) to.adjustedColor[i] = from.adjustedColor[i];
  to.adjustedSpotColorMix = from.adjusted ? from.adjustedSpotColorMix : 0;
}
}  // namespace

int CInkRemapper::SetInkAdjustment(const CInkRemapRow& row) {
  if (const int err = Gone()) return err;
  if (!InRange(row.inkId)) return -1;
  Snapshot();
  TakeAdjustment(Row(row.inkId), row);
  return 0;
}

int CInkRemapper::ClearAdjustment(int n) {
  if (const int err = Gone()) return err;
  if (!InRange(n)) return -1;
  Snapshot();
  Row(n).ClearAdjustment();
  return 0;
}

int CInkRemapper::ClearAllAdjustments() {
  for (int n = 1; n <= GetInkCount(); ++n) {
    if (const int err = ClearAdjustment(n)) return err;
  }
  return 0;
}

int CInkRemapper::HasProcessColor(int32_t inkColorType) const {
  for (const CInkRemapRow& r : rows_) {
    if (r.inkColorType == inkColorType) return 1;
  }
  return 0;
}

int CInkRemapper::AddProcessColor(int32_t inkColorType) {
  static const char* const kNames[] = {"", "(C) Cyan", "(M) Magenta", "(Y) Yellow", "(K) Black"};
  // Refused before the snapshot, so a bad type or a colour already present leaves no undo step.
  if (inkColorType < 1 || inkColorType > 4 || HasProcessColor(inkColorType)) return -1;
  if (const int err = Gone()) return err;
  Snapshot();
  InkFields f;
  f.name = kNames[inkColorType];
  f.inkColorType = inkColorType;
  return AddInkFields(f);
}

int CInkRemapper::AddInkSnapshot(const CInkRemapRow& row) {
  Snapshot();
  AddRow(row, false);
  return 0;
}

int CInkRemapper::SelectAdjustmentSet(CInkRemapper* set) {
  if (!set) return 0;
  // The old adjustments go first, so an ink the set does not name ends without one.
  for (int n = 1; n <= GetInkCount(); ++n) {
    Snapshot();
    Row(n).ClearAdjustment();
  }
  int found = 0;
  for (int n = 1; n <= GetInkCount(); ++n) {
    // A remapped ink is passed over and stays without an adjustment.
    if (GetRemapTarget(n, nullptr)) continue;
    const CInkRemapRow match = set->FindInkByName(Row(n));
    if (match.inkId == 0) continue;
    found = 1;
    Snapshot();
    TakeAdjustment(Row(n), match);
  }
  SetSelectedInkSet(set->id_);
  return found;
}

int CInkRemapper::SaveChangesToSet(CInkRemapper* set) {
  if (!set) return 0;
  for (const CInkRemapRow& r : rows_) {
    if (!r.adjusted) continue;
    const CInkRemapRow match = set->FindInkByName(r);
    // Besides serving undo, this makes sure the set's stack is not empty, as Save would then send
    // nothing.
    set->Snapshot();
    if (match.inkId == 0) {
      set->AddRow(r, false);
      continue;
    }
    for (int n = 1; n <= set->GetInkCount(); ++n) {
      if (set->Row(n).inkId == match.inkId) TakeAdjustment(set->Row(n), r);
    }
  }
  return set->Save(false);
}

// ---- Apply and save ----------------------------------------------------------------------------

int CInkRemapper::ApplyChanges(bool applied, bool allUseProcess) {
  // An empty undo stack means there is no edit to send, even when `allUseProcess` is set.
  if (undo_.empty()) return 0;
  if (const int err = Gone()) return err;
  if (allUseProcess) SetUseProcessAll(1);
  const int32_t before = applied_;
  applied_ = applied ? 1 : 0;
  SetApplyState(1);
  const int result = Save(false);
  // Changes the server did not take have no remap file sent for them.
  if (result != 0) applied_ = before;
  return result;
}

int CInkRemapper::Save(bool writeOnly) {
  if (const int err = Gone()) return err;
  CInkData copy;
  {
    CModelLock lock;
    CInkData* ink = InkData();
    if (!ink) return 0;
    // Writes into the listed data at once, with neither a send nor a look at the undo stack.
    if (writeOnly) {
      WriteBack(*ink, GetApplyState());
      return 0;
    }
    if (undo_.empty()) return 0;
    // The job's ticket, or the listed set, takes the changes only once the
    // server has them: what is sent is a copy, and a send that fails leaves
    // the changes in this table alone, to be applied again.
    copy.Assign(*ink);
    WriteBack(copy, GetApplyState());
  }
  // Sent after the model lock is released, which the local copy makes possible.
  if (jobs_) return jobs_->SendInkData(id_, copy);
  return sets_->UpdateSet(copy, false);
}

int32_t CInkRemapper::GetDisplayColor(int i) const {
  CModelLock lock;
  const CInkData* ink = InkData();
  // Reads the listed data, not the rows; 0 stands for an index outside 0 to 3 and for an unbound
  // or removed job or set.
  return ink && i >= 0 && i < 4 ? ink->GetDisplayColor(i) : 0;
}
