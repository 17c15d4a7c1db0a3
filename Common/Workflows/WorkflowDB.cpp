#include "Common/Workflows/WorkflowDB.h"

#include <algorithm>

#include "Common/Encoding/ClientEncoding.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/JobTicket/WorkflowRecord.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "Common/QoRPC/Rpc.h"

namespace {

int32_t WorkflowStatus(const uint8_t* m) {
  return static_cast<int32_t>(rpc::Get32(m + rpc::kStatusOffset));
}

}  // namespace

CWorkflowDB::CWorkflowDB() : CWorkflowDB(CSession::Process()) {}

CWorkflowDB::CWorkflowDB(std::shared_ptr<CSession> session)
    : channel_(std::move(session)), registry_(&CDbPointers::Instance()) {
  registry_->SetWorkflowDB(this);
  CWorkflowDirectory::Register(this);
}

CWorkflowDB::~CWorkflowDB() {
  if (registry_->GetWorkflowDB() == this) registry_->SetWorkflowDB(nullptr);
  if (CWorkflowDirectory::Registered() == this) CWorkflowDirectory::Register(nullptr);
}

// ---- Look-ups -----------------------------------------------------------------------------

CWorkflow* CWorkflowDB::GetWorkflow(int32_t id) const {
  CModelLock lock;
  for (const auto& w : workflows_) {
    if (w->id == id) return w.get();
  }
  return nullptr;
}

CWorkflow* CWorkflowDB::FindWorkflowByName(const std::string& name) const {
  CModelLock lock;
  for (const auto& w : workflows_) {
    if (w->name.size() == name.size() && CompareNames(w->name, name) == 0) return w.get();
  }
  return nullptr;
}

std::string CWorkflowDB::NameOfWorkflow(int32_t id) const {
  CModelLock lock;
  const CWorkflow* w = GetWorkflow(id);
  return w ? w->Stored().name : std::string();
}

bool CWorkflowDB::HasWorkflowNamed(const std::string& name) const {
  return FindWorkflowByName(name) != nullptr;
}

std::optional<int32_t> CWorkflowDB::IdOfWorkflowNamed(const std::string& name) const {
  CModelLock lock;
  const CWorkflow* w = FindWorkflowByName(name);
  return w ? std::optional<int32_t>(w->id) : std::nullopt;
}

int CWorkflowDB::CountNamed(const std::string& name) const {
  int n = 0;
  for (const auto& w : workflows_) {
    if (w->name.size() == name.size() && CompareNames(w->name, name) == 0) ++n;
  }
  return n;
}

namespace {

// Folders compared as the server does: letters of either case, a closing
// backslash or none.
bool SameHotFolder(std::string_view a, std::string_view b) {
  a = ClientTextTrimmedRight(a, "\\");
  b = ClientTextTrimmedRight(b, "\\");
  return !a.empty() && SameClientTextNoCase(a, b);
}

}  // namespace

void CWorkflowDB::FollowNameInHotFolder(CWorkflow& workflow) const {
  const std::string before = workflow.GetHotFolderPath();
  if (workflow.FollowNameInHotFolderPath() != 0) return;
  for (const auto& other : workflows_) {
    if (other.get() != &workflow &&
        SameHotFolder(other->GetHotFolderPath(), workflow.GetHotFolderPath())) {
      workflow.StoreHotFolderPath(before);
      return;
    }
  }
}

// ---- Adding and order ---------------------------------------------------------------------

int CWorkflowDB::CompareNames(const std::string& a, const std::string& b) {
  return CompareClientTextsNoCase(a, b);
}

void CWorkflowDB::Insert(std::unique_ptr<CWorkflow> workflow) {
  const auto at = std::find_if(workflows_.begin(), workflows_.end(), [&](const auto& w) {
    return CompareNames(w->name, workflow->name) > 0;
  });
  workflows_.insert(at, std::move(workflow));
}

int CWorkflowDB::AddWorkflow(std::unique_ptr<CWorkflow> workflow) {
  if (!workflow) return qoerr::kInvalidArgument;
  CModelLock lock;
  const int result = CountNamed(workflow->name) > 0 ? kNameTaken : 0;
  Insert(std::move(workflow));
  return result;
}

std::unique_ptr<CWorkflow> CWorkflowDB::Take(CWorkflow* workflow) {
  const auto at = std::find_if(workflows_.begin(), workflows_.end(),
                               [&](const auto& w) { return w.get() == workflow; });
  if (at == workflows_.end()) return nullptr;
  std::unique_ptr<CWorkflow> taken = std::move(*at);
  workflows_.erase(at);
  return taken;
}

void CWorkflowDB::Resort(CWorkflow* workflow) {
  CModelLock lock;
  if (auto taken = Take(workflow)) Insert(std::move(taken));
}

// ---- Names --------------------------------------------------------------------------------

bool CWorkflowDB::IsValidName(const std::string& name) {
  if (name.empty() || name.size() > kMostNameBytes) return false;
  const std::u32string text = DecodeClientText(name.c_str());
  if (text.empty() || text.back() == U' ') return false;
  if (text.find_first_of(U":*/<>?\\\"|") != std::u32string::npos) return false;
  // The Japanese encodings decode the single byte 0x5C, the server's path
  // separator, as the yen sign; a trail byte 0x5C stays part of its
  // character.
  const int encoding = GetClientEncodingIndex();
  return !((encoding == 9 || encoding == 10) && text.find(U'\u00A5') != std::u32string::npos);
}

bool CWorkflowDB::IsNameAvailable(const std::string& name, int32_t id) const {
  if (!IsValidName(name)) return false;
  CModelLock lock;
  const int n = CountNamed(name);
  if (n == 0) return true;
  if (n > 1) return false;
  const CWorkflow* w = FindWorkflowByName(name);
  return w && w->id == id;
}

// ---- Commands -----------------------------------------------------------------------------

CWorkflow* CWorkflowDB::CreateWorkflow(const std::string& name) {
  CWorkflow* created = nullptr;
  CreateWorkflow(name, created);
  return created;
}

int CWorkflowDB::CreateWorkflow(const std::string& name, CWorkflow*& created, bool* made) {
  created = nullptr;
  if (made) *made = false;
  if (FindWorkflowByName(name)) return kNameTaken;
  if (!IsValidName(name)) return kInvalidName;
  // A request that failed says why: the caller tells a server that could not
  // be reached from one that refused the name.
  const int err = channel_.CreateWorkflow(name.c_str());
  if (err == qoerr::kReplyTimeout) {
    // Sent but not answered in time: the server may have made it. Its
    // announcement may have come meanwhile; else the fetch, which the
    // server answers after the create, tells (and while it waits the
    // announcement may still come). A fetch answered with a record that
    // cannot be read says that the server holds it.
    if ((created = FindWorkflowByName(name))) return 0;
    const int fetched = FetchNewWorkflow(name);
    if ((created = FindWorkflowByName(name))) return 0;
    if (made) *made = fetched == qoerr::kBadChecksum;
    if (fetched == qoerr::kBadChecksum) return fetched;
    return fetched == 0 || fetched == kNoSuchName ? kNotCreated : err;
  }
  if (err != 0) return err;
  const int fetched = FetchNewWorkflow(name);
  // Its announcement may have come meanwhile, whatever the fetch gave.
  if ((created = FindWorkflowByName(name))) return 0;
  // The server made it: unless its fetch finds no workflow of the name (one
  // deleted at once), it holds a workflow this list does not.
  if (made) *made = fetched != kNoSuchName;
  return fetched != 0 ? fetched : kNotCreated;
}

int CWorkflowDB::FetchNewWorkflow(const std::string& name) {
  // A reply the client cannot read is the server's answer all the same: it
  // is said as damaged, not as a workflow the server did not make.
  int unread = 0;
  const int err =
      channel_.FetchWorkflow(name.c_str(), [this, &unread](const uint8_t* reply, uint32_t length) {
        auto workflow = length < rpc::kHeaderSize
                            ? nullptr
                            : workflowrecord::BuildWorkflow(reply + rpc::kHeaderSize,
                                                            length - rpc::kHeaderSize);
        if (!workflow) {
          unread = qoerr::kBadChecksum;
          return;
        }
        CModelLock lock;
        if (!FindWorkflowByName(workflow->name)) Insert(std::move(workflow));
      });
  return err != 0 ? err : unread;
}

int CWorkflowDB::DuplicateWorkflow(int32_t sourceId, const std::string& newName) {
  CopyHeld held = CopyHeld::kAsSaid;
  return DuplicateWorkflow(sourceId, newName, held);
}

int CWorkflowDB::DuplicateWorkflow(int32_t sourceId, const std::string& newName, CopyHeld& held) {
  held = CopyHeld::kAsSaid;
  // The source as the operator chose it: another client may delete it while
  // the copy is made, and the copy is then made whole from this.
  CWorkflow source;
  {
    CModelLock lock;
    const CWorkflow* w = GetWorkflow(sourceId);
    if (!w) return kUnknownId;
    source.CopySettingsFrom(*w);
  }
  CWorkflow* created = nullptr;
  bool made = false;
  if (const int err = CreateWorkflow(newName, created, &made)) {
    // Made but not readable here, the server holds the copy bare; not
    // answered in time and not found since, it may hold it.
    if (made)
      held = CopyHeld::kBare;
    else if (err == qoerr::kReplyTimeout)
      held = CopyHeld::kMaybeBare;
    return err > 0 ? kNotCreated : err;
  }
  int32_t id = 0;
  {
    CModelLock lock;
    id = created->id;
  }
  // From here the server holds the copy, bare until its save is confirmed.
  // It is locked before the source's settings and steps are copied into it,
  // so that the edit's saved copy is what the server holds.
  if (const int err = LockForEdit(id, -1)) {
    held = CopyHeld::kMaybeBare;
    return err;
  }
  {
    CModelLock lock;
    const CWorkflow* current = GetWorkflow(sourceId);
    if (CWorkflow* copy = GetWorkflow(id)) copy->CopySettingsFrom(current ? *current : source);
  }
  const int saved = UnlockWorkflow(id, true, false, -1);
  if (saved != 0) {
    // Shown as the server is known to hold it: a save that went through
    // after all comes back as the server's announcement.
    CModelLock lock;
    if (CWorkflow* copy = GetWorkflow(id)) copy->RevertToSaved();
    held = CopyHeld::kMaybeBare;
  }
  const int unlocked = GiveBackLock(id, -1);
  if (saved != 0) return saved;
  if (unlocked != 0) held = CopyHeld::kLockNotGivenBack;
  return unlocked;
}

int CWorkflowDB::GiveBackLock(int32_t id, int32_t owner) {
  const int result = channel_.SetWorkflowLock(id, false);
  CDeferredMessages messages;
  {
    CModelLock lock;
    if (CWorkflow* w = GetWorkflow(id); w && w->IsEditing()) w->EndEdit(owner);
  }
  messages.Post(kChangedMessage, id);
  return result;
}

int CWorkflowDB::Lock(int32_t id) {
  const int err = channel_.SetWorkflowLock(id, true);
  // Not answered in time, the lock may have been granted: it is given back,
  // so that no client finds the workflow locked by nobody's edit.
  if (err == qoerr::kReplyTimeout) channel_.SetWorkflowLock(id, false);
  return err;
}

int CWorkflowDB::LockForEdit(int32_t id, int32_t owner) {
  {
    CModelLock lock;
    const CWorkflow* w = GetWorkflow(id);
    if (!w) return kUnknownId;
    if (w->IsEditing()) return CWorkflow::kAlreadyEditing;
  }
  if (const int err = Lock(id)) return err;
  CModelLock lock;
  CWorkflow* w = GetWorkflow(id);
  return w ? w->BeginEdit(owner) : kUnknownId;
}

int CWorkflowDB::UnlockWorkflow(int32_t id, bool save, bool unlock, int32_t owner) {
  CDeferredMessages messages;
  std::vector<uint8_t> message;
  int result = 0;
  bool nameClash = false;
  {
    CModelLock lock;
    CWorkflow* w = GetWorkflow(id);
    if (!w) return kUnknownId;
    nameClash = CountNamed(w->name) > 1;
    if (nameClash) {
      w->RestoreSaved();
    } else {
      if (!IsValidName(w->name)) return kInvalidName;
      if (!w->IsEditing()) return CWorkflow::kNotEditing;
      if (save) {
        FollowNameInHotFolder(*w);
        if (const int err = workflowrecord::BuildSaveMessage(*w, message)) return err;
      }
    }
  }
  if (nameClash) {
    if (unlock && channel_.SetWorkflowLock(id, false) == 0) {
      CModelLock lock;
      if (CWorkflow* w = GetWorkflow(id)) w->EndEdit(owner);
    }
    messages.Post(kChangedMessage, id);
    return kNameTaken;
  }
  if (save) {
    result = channel_.SaveWorkflow(message);
    if (result != 0) {
      // Never sent, or not answered: the edits stay, and so do the edit and
      // the server's lock, for the next save. Refused by the server, with
      // the unlock asked for: the lock is given back and the workflow shows
      // what the server holds again; the refusal is the answer.
      if (unlock && !qoerr::NeverReachedServer(result) &&
          channel_.SetWorkflowLock(id, false) == 0) {
        CModelLock lock;
        if (CWorkflow* w = GetWorkflow(id)) {
          w->RestoreSaved();
          w->EndEdit(owner);
        }
      }
      messages.Post(kChangedMessage, id);
      return result;
    }
    CModelLock lock;
    CWorkflow* w = GetWorkflow(id);
    if (w) w->MarkSaved();
    Resort(w);
  }
  if (unlock) {
    result = channel_.SetWorkflowLock(id, false);
    if (result == 0) {
      CModelLock lock;
      CWorkflow* w = GetWorkflow(id);
      result = w ? w->EndEdit(owner) : kUnknownId;
    }
  }
  messages.Post(kChangedMessage, id);
  return result;
}

int CWorkflowDB::EnableWorkflow(int32_t id, int32_t state, bool serverChange) {
  if (!GetWorkflow(id)) return kUnknownToEnable;
  if (!serverChange) {
    if (const int err = channel_.EnableWorkflow(id, state != 0)) return err;
  }
  CDeferredMessages messages;
  CModelLock lock;
  CWorkflow* w = GetWorkflow(id);
  if (!w) return kUnknownToEnable;
  // While an edit runs, the stored copy (what the views show, and what an
  // edit closed without saving returns to) holds the server's state too.
  w->enabled = state;
  w->Stored().enabled = state;
  if (!serverChange) messages.Post(kEnabledMessage, id);
  return 0;
}

int CWorkflowDB::SetAllEnabled(int32_t state) {
  std::vector<int32_t> ids;
  {
    CModelLock lock;
    for (const auto& w : workflows_) ids.push_back(w->id);
  }
  for (const int32_t id : ids) EnableWorkflow(id, state, false);
  return 0;
}

int CWorkflowDB::DeleteWorkflow(int32_t id, bool serverChange, bool* deleteSent) {
  if (deleteSent) *deleteSent = false;
  // By id: two workflows may share a name without regard to case, and an
  // edit in progress holds a name the server does not know yet.
  CDeferredMessages messages;
  {
    CModelLock lock;
    CWorkflow* w = GetWorkflow(id);
    if (!w) return kUnknownId;
    if (serverChange) {
      Take(w);
      return 0;
    }
    // The server's lock of an edit running here is that edit's: a lock
    // request would be granted to this client again, and the unlock after
    // the refused edit would give the edit's lock away.
    if (w->IsEditing()) {
      messages.Post(kDeletedMessage, id);
      return CWorkflow::kAlreadyEditing;
    }
  }
  int result = Lock(id);
  if (result == 0) {
    {
      CModelLock lock;
      CWorkflow* w = GetWorkflow(id);
      result = w ? w->BeginEdit(-1) : kUnknownId;
    }
    if (result == 0) {
      if (deleteSent) *deleteSent = true;
      result = channel_.DeleteWorkflow(id);
      CModelLock lock;
      if (CWorkflow* w = GetWorkflow(id)) {
        if (result == 0) {
          Take(w);
        } else {
          // A refused delete leaves neither the edit nor the server's lock.
          w->EndEdit(-1);
        }
      }
    }
    // Only a lock this delete took is given back.
    if (result != 0) channel_.SetWorkflowLock(id, false);
  }
  messages.Post(kDeletedMessage, id);
  return result;
}

int CWorkflowDB::DeleteWorkflowByName(const std::string& name, bool serverChange) {
  int32_t id = 0;
  {
    CModelLock lock;
    const CWorkflow* w = FindWorkflowByName(name);
    if (!w) return kNoSuchName;
    id = w->id;
  }
  return DeleteWorkflow(id, serverChange);
}

int CWorkflowDB::BeginEditFromServer(int32_t id) {
  CModelLock lock;
  CWorkflow* w = GetWorkflow(id);
  return w ? w->BeginEdit(-1) : kUnknownId;
}

int CWorkflowDB::EndEditFromServer(int32_t id) {
  CModelLock lock;
  CWorkflow* w = GetWorkflow(id);
  return w ? w->EndEdit(-1) : kUnknownId;
}

int CWorkflowDB::ValidateServerPath(int32_t id, const std::string& path) {
  if (path.empty()) return kEmptyPath;
  return channel_.ValidateServerPath(id, path.c_str());
}

int CWorkflowDB::SaveJobWorkflow(int32_t jobNumber, const CWorkflow& workflow) {
  std::vector<uint8_t> message;
  {
    CModelLock lock;
    if (const int err = workflowrecord::BuildSaveJobMessage(jobNumber, workflow, message))
      return err;
  }
  return channel_.SaveJobWorkflow(message);
}

// ---- Pushed messages ----------------------------------------------------------------------

int CWorkflowDB::ApplyWorkflowLock(const uint8_t* m, size_t length) {
  if (!m || length < 36) return qoerr::kInvalidArgument;
  const auto id = static_cast<int32_t>(rpc::Get32(m + 28));
  CDeferredMessages messages;
  const int err = rpc::Get32(m + 32) != 0 ? BeginEditFromServer(id) : EndEditFromServer(id);
  if (err == 0) messages.Post(kChangedMessage, id);
  return err;
}

int CWorkflowDB::ApplyWorkflowCreated(const uint8_t* m, size_t length) {
  if (!m || length < rpc::kHeaderSize) return qoerr::kInvalidArgument;
  if (WorkflowStatus(m) != 0) return 0;
  auto workflow = workflowrecord::BuildWorkflow(m + rpc::kHeaderSize, length - rpc::kHeaderSize);
  if (!workflow) return qoerr::kInvalidArgument;
  CDeferredMessages messages;
  CModelLock lock;
  if (const CWorkflow* known = FindWorkflowByName(workflow->name)) {
    // This client's own new workflow, fetched before its announcement came:
    // the windows hear of it all the same, as every other client's do.
    if (known->id == workflow->id) messages.Post(kChangedMessage, known->id);
    return 0;
  }
  const int32_t id = workflow->id;
  Insert(std::move(workflow));
  messages.Post(kChangedMessage, id);
  return 0;
}

int CWorkflowDB::ApplyWorkflowSaved(const uint8_t* m, size_t length) {
  if (!m || length < rpc::kHeaderSize) return qoerr::kInvalidArgument;
  if (WorkflowStatus(m) != 0) return 0;
  auto workflow = workflowrecord::BuildWorkflow(m + rpc::kHeaderSize, length - rpc::kHeaderSize);
  if (!workflow) return qoerr::kInvalidArgument;
  CDeferredMessages messages;
  CModelLock lock;
  const int32_t id = workflow->id;
  if (CWorkflow* old = GetWorkflow(id)) {
    messages.Post(kRemovingMessage, id);
    // This client's own save comes back too: an edit in progress here
    // carries over to the new copy.
    if (old->IsEditing()) {
      workflow->editCount = 0;
      workflow->BeginEdit(old->editOwner);
    }
    Take(old);
  }
  Insert(std::move(workflow));
  messages.Post(kAddedMessage, id);
  return 0;
}

int CWorkflowDB::ApplyWorkflowEnabled(const uint8_t* m, size_t length) {
  if (!m || length < 36) return qoerr::kInvalidArgument;
  const auto id = static_cast<int32_t>(rpc::Get32(m + 28));
  CDeferredMessages messages;
  const int err = EnableWorkflow(id, static_cast<int32_t>(rpc::Get32(m + 32)), true);
  if (err == 0) messages.Post(kEnabledMessage, id);
  return err;
}

int CWorkflowDB::ApplyWorkflowDeleted(const uint8_t* m, size_t length) {
  if (!m || length < 32) return qoerr::kInvalidArgument;
  const auto id = static_cast<int32_t>(rpc::Get32(m + 28));
  CDeferredMessages messages;
  messages.Post(kRemovingMessage, id);
  const int err = DeleteWorkflow(id, true);
  messages.Post(kDeletedMessage, id);
  messages.Post(kAddedMessage, id);
  return err;
}
