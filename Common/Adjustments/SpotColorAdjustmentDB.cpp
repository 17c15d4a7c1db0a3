#include "Common/Adjustments/SpotColorAdjustmentDB.h"

#include "Common/Encoding/ClientEncoding.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"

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

CSpotColorAdjustmentDB::Sets::iterator CSpotColorAdjustmentDB::Find(const CInkData* set) {
  for (auto it = sets_.begin(); it != sets_.end(); ++it) {
    if (it->get() == set) return it;
  }
  return sets_.end();
}

CSpotColorAdjustmentDB::Sets::iterator CSpotColorAdjustmentDB::PlaceFor(const std::string& name) {
  // Letter case ignored for A to Z standing as characters; bytes compared
  // as signed.
  for (auto it = sets_.begin(); it != sets_.end(); ++it) {
    if (CompareClientTextsNoCase(name, (*it)->GetName()) < 0) return it;
  }
  return sets_.end();
}

const CSpotColorAdjustmentDB::Sets& CSpotColorAdjustmentDB::GetSetList() const {
  ModelMutex().lock();
  return sets_;
}

void CSpotColorAdjustmentDB::ReleaseSetList() const {
  ModelMutex().unlock();
}

CInkData* CSpotColorAdjustmentDB::FindSet(int32_t setId) const {
  CModelLock lock;
  for (const auto& set : sets_) {
    if (set->GetID() == setId) return set.get();
  }
  return nullptr;
}

CInkData* CSpotColorAdjustmentDB::FindSetByName(const std::string& name) const {
  CModelLock lock;
  for (const auto& set : sets_) {
    if (SameClientTextNoCase(set->GetName(), name)) return set.get();
  }
  return nullptr;
}

int CSpotColorAdjustmentDB::IsNameFree(const std::string& name) const {
  return FindSetByName(name) ? 0 : 1;
}

int CSpotColorAdjustmentDB::InsertSet(std::unique_ptr<CInkData> set) {
  if (!set) return qoerr::kNoObject;
  CModelLock lock;
  if (FindSetByName(set->GetName())) return qoerr::kNameTaken;
  auto place = PlaceFor(set->GetName());
  sets_.insert(place, std::move(set));
  return 0;
}

int CSpotColorAdjustmentDB::CreateSet(const std::string& name, const std::string& description) {
  // Cut to their fields at whole characters of the client's encoding.
  const std::string shortName = ClientTextWithin(name, kMaxNameLength);
  const std::string shortDescription = ClientTextWithin(description, kMaxDescriptionLength);
  if (FindSetByName(shortName)) return kNameInUse;
  const int id = channel_.CreateAdjustmentSet(shortName.c_str(), shortDescription.c_str());
  if (id < 0) return id;
  auto set = std::make_unique<CInkData>(id, shortName, shortDescription);
  set->SetLocked(false);
  set->SetLockOwner(kThisClient);
  CModelLock lock;
  // The server's message 59 may have brought the new set already.
  if (!FindSet(id)) InsertSet(std::move(set));
  return id;
}

int CSpotColorAdjustmentDB::GetCount() const {
  CModelLock lock;
  return static_cast<int>(sets_.size());
}

const CInkData* CSpotColorAdjustmentDB::GetSetAt(int index) const {
  CModelLock lock;
  if (index < 0 || index >= static_cast<int>(sets_.size())) return nullptr;
  return sets_[static_cast<size_t>(index)].get();
}

int CSpotColorAdjustmentDB::UpdateSet(const CInkData& set, bool fromServer) {
  // Every view shows the set as the server holds it: a local change is
  // stored only once the server confirms it.
  if (!fromServer) {
    if (const int sent = channel_.SaveAdjustmentSet(set)) return sent;
  }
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
    if (fromServer) messages.Post(kClientMessageChanged, set.GetID());
  }
  return 0;
}

int CSpotColorAdjustmentDB::SetLock(int32_t setId, bool lock, int32_t owner, bool fromServer) {
  bool wasLocked = false;
  int32_t previousOwner = kThisClient;
  {
    CDeferredMessages messages;
    CModelLock modelLock;
    CInkData* set = FindSet(setId);
    if (!set) return qoerr::kUnknownId;
    if (set->IsLocked() && set->GetLockOwner() != owner && set->GetLockOwner() != kThisClient)
      return qoerr::kEditOwnerMismatch;
    wasLocked = set->IsLocked();
    previousOwner = set->GetLockOwner();
    set->SetLock(lock, owner);
    if (fromServer) {
      messages.Post(lock ? kClientMessageLocked : kClientMessageUnlocked, setId);
      return 0;
    }
  }
  const int result = channel_.LockAdjustmentSet(setId, lock ? 1 : 0);
  // Not answered in time, the lock may have been granted: it is given back,
  // so that no client finds the set locked by nobody's edit.
  if (result == qoerr::kReplyTimeout && lock) channel_.LockAdjustmentSet(setId, 0);
  if (result != 0 && lock) {
    // A refused lock is not held: a set left marked locked here could never
    // be chosen again. Put back what the record held unless the server has
    // changed it since.
    CModelLock modelLock;
    CInkData* set = FindSet(setId);
    if (set && set->IsLocked() && set->GetLockOwner() == owner) {
      set->SetLocked(wasLocked);
      set->SetLockOwner(previousOwner);
    }
  }
  return result;
}

bool CSpotColorAdjustmentDB::IsSetLocked(int32_t setId) const {
  CModelLock lock;
  const CInkData* set = FindSet(setId);
  return set && set->IsLocked();
}

int CSpotColorAdjustmentDB::DeleteSet(int32_t setId, bool fromServer) {
  return Remove([&] { return FindSet(setId); }, fromServer);
}

int CSpotColorAdjustmentDB::DeleteSetByName(const std::string& name, bool fromServer) {
  return Remove([&] { return FindSetByName(name); }, fromServer);
}

int CSpotColorAdjustmentDB::RemoveSet(CInkData* set, bool fromServer) {
  if (!set) return qoerr::kNoObject;
  return Remove([&]() -> CInkData* { return Find(set) != sets_.end() ? set : nullptr; },
                fromServer);
}

int CSpotColorAdjustmentDB::Remove(const std::function<CInkData*()>& find, bool fromServer) {
  int32_t setId = 0;
  {
    CModelLock lock;
    CInkData* set = find();
    if (!set) return qoerr::kUnknownId;
    if (fromServer) {
      sets_.erase(Find(set));
      return 0;
    }
    if (!set->IsLocked() || set->GetLockOwner() != kThisClient) return qoerr::kEditOwnerMismatch;
    setId = set->GetID();
  }
  // Request first; the set goes only when the server agreed.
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
