#include "Common/Adjustments/SpotColorAdjustmentDB.h"

#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "Common/StdStr/StdStr.h"

CSpotColorAdjustmentDB::CSpotColorAdjustmentDB() : CSpotColorAdjustmentDB(CSession::Process()) {}

CSpotColorAdjustmentDB::CSpotColorAdjustmentDB(std::shared_ptr<CSession> session)
    : channel_(std::move(session)), registry_(&CDbPointers::Instance()) {
  registry_->SetSpotColorAdjustmentDB(this);
}

CSpotColorAdjustmentDB::~CSpotColorAdjustmentDB() {
  if (registry_->GetRegisteredSpotColorAdjustmentDB() == this)
    registry_->SetSpotColorAdjustmentDB(nullptr);
}

CSpotColorAdjustmentDB::Sets::iterator CSpotColorAdjustmentDB::Find(int32_t setId) {
  for (auto it = sets_.begin(); it != sets_.end(); ++it) {
    if ((*it)->GetID() == setId) return it;
  }
  return sets_.end();
}

CSpotColorAdjustmentDB::Sets::iterator CSpotColorAdjustmentDB::PlaceFor(const std::string& name) {
  const CStdStr key(name);
  for (auto it = sets_.begin(); it != sets_.end(); ++it) {
    if (key.CompareNoCase((*it)->GetName().c_str()) < 0) return it;
  }
  return sets_.end();
}

CInkData* CSpotColorAdjustmentDB::FindSet(int32_t setId) const {
  for (const auto& set : sets_) {
    if (set->GetID() == setId) return set.get();
  }
  return nullptr;
}

const CInkData* CSpotColorAdjustmentDB::GetSetAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return sets_[static_cast<size_t>(index)].get();
}

int CSpotColorAdjustmentDB::UpdateSet(const CInkData& set, bool fromServer) {
  {
    CDeferredMessages messages;
    CModelLock lock;
    std::unique_ptr<CInkData> stored;
    auto it = Find(set.GetID());
    if (it != sets_.end()) {
      stored = std::move(*it);
      sets_.erase(it);
    } else {
      stored = std::make_unique<CInkData>();
    }
    stored->Assign(set);
    // Placed by its (possibly new) name, so that the order holds.
    sets_.insert(PlaceFor(stored->GetName()), std::move(stored));
    if (fromServer) {
      messages.Post(kClientMessageChanged, set.GetID());
      return 0;
    }
  }
  return channel_.SaveAdjustmentSet(set);
}

int CSpotColorAdjustmentDB::SetLock(int32_t setId, bool lock, int32_t owner, bool fromServer) {
  {
    CDeferredMessages messages;
    CModelLock modelLock;
    CInkData* set = FindSet(setId);
    if (!set) return qoerr::kUnknownId;
    if (set->IsLocked() && set->GetLockOwner() != owner && set->GetLockOwner() != kThisClient)
      return qoerr::kEditOwnerMismatch;
    set->SetLocked(lock);
    set->SetLockOwner(owner);
    if (fromServer) {
      messages.Post(lock ? kClientMessageLocked : kClientMessageUnlocked, setId);
      return 0;
    }
  }
  return channel_.LockAdjustmentSet(setId, lock ? 1 : 0);
}

int CSpotColorAdjustmentDB::DeleteSet(int32_t setId, bool fromServer) {
  {
    CModelLock lock;
    auto it = Find(setId);
    if (it == sets_.end()) return qoerr::kUnknownId;
    if (fromServer) {
      sets_.erase(it);
      return 0;
    }
    if (!(*it)->IsLocked() || (*it)->GetLockOwner() != kThisClient)
      return qoerr::kEditOwnerMismatch;
  }
  const int result = channel_.DeleteAdjustmentSet(setId);
  if (result != 0) return result;
  CModelLock lock;
  auto it = Find(setId);
  if (it != sets_.end()) sets_.erase(it);
  return 0;
}

// ---- The registry's adjustment set list -------------------------------------------

void CDbPointers::AdjustmentsDelete::operator()(CSpotColorAdjustmentDB* db) const {
  std::default_delete<CSpotColorAdjustmentDB>()(db);
}

CSpotColorAdjustmentDB* CDbPointers::GetSpotColorAdjustmentDB() {
  std::lock_guard lock(mutex_);
  if (!adjustments_ && createAdjustments_) createAdjustments_();
  if (!adjustments_) ownedAdjustments_.reset(std::make_unique<CSpotColorAdjustmentDB>().release());
  return adjustments_;
}

void CDbPointers::ReleaseSpotColorAdjustmentDB() {
  std::lock_guard lock(mutex_);
  ownedAdjustments_.reset();
}
