// The client input in the core's two input sets: every stored input, and
// the inputs of the current site that the input menu lists. A temporary
// client input is the sets' extra input (index -1); a stored one is found
// by its kind and connection id. The site set holds copies of the stored
// entries, with the stored entries' connection ids.

#include "app/Veltrane.h"
#include "foundation/Connection.h"
#include "inputs/ConnectionManagers.h"

namespace {

using Result = ViewerResultCode;

CConnectionManager* ManagerOfKind(CMultiConnectionManager& set, InputKind kind) {
  for (int32_t i = 0; i < set.GetManagerCount(); ++i)
    if (set.GetManager(i).GetKind() == kind) return &set.GetManager(i);
  return nullptr;
}

// Puts `input` into a set as its extra (temporary) input: it replaces the
// extra input of its kind, else is inserted as it. An extra input of another
// kind left in the set goes once the new one is in, so the set never holds
// two. False (the set unchanged) when no manager takes the kind.
bool PutExtraInput(CMultiConnectionManager& set, const CConnection& input) {
  const InputKind kind = input.GetKind();
  CConnectionManager* own = ManagerOfKind(set, kind);
  if (own == nullptr) return false;
  if (own->HasExtraConnection(kind))
    own->Replace(-1, input, kind);
  else if (!own->Insert(-1, input, kind))
    return false;
  for (int32_t i = 0; i < set.GetManagerCount(); ++i) {
    CConnectionManager& other = set.GetManager(i);
    if (&other != own && other.HasExtraConnection(other.GetKind()))
      other.Delete(-1, other.GetKind());
  }
  return true;
}

// The index within its kind of the stored input with that kind and id; -1
// when there is none.
int32_t FindStoredIndex(CMultiConnectionManager& set, InputKind kind, int32_t id) {
  const int32_t count = set.GetCount(kind);
  for (int32_t i = 0; i < count; ++i)
    if (set.GetConnection(i, kind).connectionId == id) return i;
  return -1;
}

}  // namespace

bool CVeltrane::StoredInputsHaveTemporary() {
  return storedInputs_->HasExtraConnection(InputKind::kEvery);
}

bool CVeltrane::StoredClientInputExists() {
  return FindStoredIndex(*storedInputs_, GetClientInputKind(), clientInputId_) >= 0;
}

int32_t CVeltrane::FindSiteInputIndex(InputKind kind, int32_t id) {
  const int32_t count = siteInputs_->GetCount(InputKind::kEvery);
  for (int32_t i = 0; i < count; ++i) {
    const CConnection& input = siteInputs_->GetConnection(i, InputKind::kEvery);
    if (input.GetKind() == kind && input.connectionId == id) return i;
  }
  return -2;
}

void CVeltrane::LeaveSiteInput(int32_t index) {
  // Neither the current input nor its job list may keep the old object.
  if (index == currentInput_ && index >= -1) DeselectInput();
}

ViewerResultCode CVeltrane::StoreClientInput(const CConnection& connection, bool temporary,
                                             int32_t& id) {
  const InputKind kind = connection.GetKind();
  id = -1;
  if (temporary) {
    CConnectionManager* stored = ManagerOfKind(*storedInputs_, kind);
    if (stored == nullptr || ManagerOfKind(*siteInputs_, kind) == nullptr)
      return Result::kInputListFailed;
    if (HasTemporaryInput()) LeaveSiteInput(-1);
    if (!PutExtraInput(*storedInputs_, connection)) return Result::kInputListFailed;
    // The site's copy has the stored entry's connection id: both name the
    // same job list and WorkSpace folder.
    if (!PutExtraInput(*siteInputs_, stored->GetConnection(-1, kind)))
      return Result::kInputListFailed;
    FillInputMenu(siteInputs_.get(), 0);
    return Result::kDone;
  }

  // A stored input replaces the stored input of its kind with its name.
  if (ManagerOfKind(*storedInputs_, kind) == nullptr) return Result::kInputListFailed;
  int32_t stored = -1;
  const int32_t count = storedInputs_->GetCount(kind);
  for (int32_t i = 0; i < count && stored < 0; ++i)
    if (storedInputs_->GetConnection(i, kind).name == connection.name) stored = i;
  if (stored >= 0) {
    LeaveSiteInput(
        FindSiteInputIndex(kind, storedInputs_->GetConnection(stored, kind).connectionId));
    storedInputs_->Replace(stored, connection, kind);
  } else {
    stored = count;
    if (!storedInputs_->Insert(stored, connection, kind)) return Result::kInputListFailed;
  }
  const CConnection& entry = storedInputs_->GetConnection(stored, kind);
  id = entry.connectionId;

  const int32_t site = FindSiteInputIndex(kind, id);
  if (site >= 0) {
    siteInputs_->Replace(site, entry, InputKind::kEvery);
  } else if (!siteInputs_->Insert(siteInputs_->GetCount(kind), entry, kind)) {
    // The stored set keeps it; the client input is not recorded.
    return Result::kInputListFailed;
  }
  FillInputMenu(siteInputs_.get(), PositionOf(FindSiteInputIndex(kind, id)));
  return Result::kDone;
}

int32_t CVeltrane::ClientInputPosition() {
  if (clientInputTemporary_) return 0;
  return PositionOf(FindSiteInputIndex(GetClientInputKind(), clientInputId_));
}

ViewerResultCode CVeltrane::DeleteClientInputFromSets() {
  if (clientInputTemporary_) {
    if (!storedInputs_->Delete(-1, InputKind::kEvery) ||
        (siteInputs_->HasExtraConnection(InputKind::kEvery) &&
         !siteInputs_->Delete(-1, InputKind::kEvery)))
      return Result::kInputListFailed;
    return Result::kDone;
  }
  const InputKind kind = GetClientInputKind();
  const int32_t stored = FindStoredIndex(*storedInputs_, kind, clientInputId_);
  if (stored < 0 || !storedInputs_->Delete(stored, kind)) return Result::kInputListFailed;
  const int32_t site = FindSiteInputIndex(kind, clientInputId_);
  if (site < 0) return Result::kDone;
  // The site entry is the current input: nothing may keep it once it goes.
  LeaveSiteInput(site);
  if (!siteInputs_->Delete(site, InputKind::kEvery)) return Result::kInputListFailed;
  return Result::kDone;
}
