/*
 * Keeps the client's catalogue of workflow actions in step with the server and answers look-ups on
 * it. Records come from ReadCatalogue or from a pushed message through ApplyActionAdded; both are
 * decoded by ReadActionRecord, and AddAction then takes ownership and sets the back pointer that
 * the action's own request methods need. Parameter blobs, whether requested or pushed, end in the
 * action's SetParamBlob. The list is searched and changed under the model lock, but requests to
 * the server run without it, so a reply is matched to its action by id again and not through a
 * pointer kept from before.
 */
#include "Common/Actions/WFAction.h"

#include <cstring>

#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "Common/QoRPC/Rpc.h"

namespace {

using rpc::Get16;
using rpc::Get32;

constexpr uint16_t kRipType = 20;
// Offset of the blob in a parameter reply and in message 49. The blob's text length sits 8 bytes
// into its header, which is why both readers test the word at 44.
constexpr size_t kParamReplyBlob = 36;
constexpr uint8_t kIconCommand = 14;

int32_t Int(const uint8_t* at) {
  return static_cast<int32_t>(Get32(at));
}

int32_t ActionStatus(const uint8_t* message) {
  return Int(message + rpc::kStatusOffset);
}

// Takes at most size bytes, so a field filled to its end without a NUL is still read within its
// bounds.
std::string FieldText(const uint8_t* at, size_t size) {
  const char* text = reinterpret_cast<const char*>(at);
  return std::string(text, strnlen(text, size));
}

// Type in the high half, instance in the low half: type 20 with instance 3 gives 0x00140003.
// GetType and GetInstance split the id the same way.
uint32_t ActionId(uint16_t instance, uint16_t type) {
  return uint32_t{type} << 16 | instance;
}

}  // namespace

// ---- CWFAction ------------------------------------------------------------------

CWFAction::CWFAction(const std::string& name, const std::string& stepName, int32_t kind,
                     uint32_t actionId)
    : name_(name), stepName_(stepName), kind_(kind), actionId_(actionId) {
  if (GetType() == kRipType) interfaceMode_ = 1;
}

// The masks meet when they share at least one bit: output 6 and input 4 share bit 4, output 2 and
// input 4 share nothing. The group test depends on the downstream action alone, so an action that
// opens a group may still feed one outside any group.
bool CWFAction::CanLinkTo(const CWFAction& downstream) const {
  if (!IsProducer() || !downstream.IsConsumer()) return false;
  if ((downstream.inputMask & outputMask) == 0) return false;
  if (downstream.flags & kInGroup)
    return (flags & kOpensGroup) != 0 && groupId == downstream.groupId;
  return true;
}

int CWFAction::RequestParameters(int32_t flag) {
  // The back pointer is null until AddAction has put the action in a catalogue.
  if (!catalogue_) return qoerr::kNotFound;
  return catalogue_->RequestActionParameters(actionId_, flag);
}

int CWFAction::BeginRefreshPageSetups() {
  if (!catalogue_) return qoerr::kNotFound;
  // The pending number lives in the action and is passed by reference, so the catalogue can track
  // one outstanding refresh per action.
  return catalogue_->BeginParameterRequest(pendingRefresh_, actionId_);
}

int CWFAction::EndRefreshPageSetups() {
  if (!catalogue_) return qoerr::kNotFound;
  return catalogue_->EndParameterRequest(pendingRefresh_, actionId_);
}

// ---- The action record ------------------------------------------------------------

std::unique_ptr<CWFAction> actions::ReadActionRecord(const uint8_t* m, size_t length, bool added) {
  // The last fixed field is the group id at 196, four bytes long, so 200 bytes cover every read up
  // to the blob.
  if (!m || length < kRecordSize) return nullptr;
  auto action = std::make_unique<CWFAction>(FieldText(m + 32, 64), FieldText(m + 96, 64),
                                            Int(m + 160), ActionId(Get16(m + 164), Get16(m + 166)));
  action->inputMask = Get32(m + 168);
  action->outputMask = Get32(m + 172);
  action->flags = Get32(m + 192);
  action->groupId = Int(m + 196);
  // A catalogue entry ends here: state and icon stay 0 and the interface mode stays as the
  // constructor set it.
  if (!added) return action;
  action->SetState(Int(m + 180));
  action->SetIcon(Int(m + 184));
  int32_t mode = Int(m + 188);
  // Without this, a zero in the message would overwrite the 1 that the constructor gives a RIP
  // action.
  if (mode == 0 && action->GetType() == kRipType) mode = 1;
  action->SetInterfaceMode(mode);
  // The order of the tests matters: the text length at 208 is read only once the whole blob
  // header, up to 216, is known to be there. A record with no blob or an empty text is still
  // accepted, with empty parameters.
  if (length >= kBlobOffset + params::kBlobHeaderSize && Get32(m + kBlobOffset + 8) != 0 &&
      action->Params().SetParamBlob(m + kBlobOffset, length - kBlobOffset) != 0)
    return nullptr;
  return action;
}

// ---- CWFActionDB --------------------------------------------------------------------

CWFActionDB::CWFActionDB() : CWFActionDB(CSession::Process()) {}

CWFActionDB::CWFActionDB(std::shared_ptr<CSession> session)
    : channel_(std::move(session)), registry_(&CDbPointers::Instance()) {
  registry_->SetWFActionDB(this);
}

CWFActionDB::~CWFActionDB() {
  // Another catalogue may have registered itself since; its entry must stay.
  if (registry_->GetWFActionDB() == this) registry_->SetWFActionDB(nullptr);
}

int CWFActionDB::ReadCatalogue() {
  return channel_.ReadActionCatalogue([this](const uint8_t* reply, uint32_t length) {
    if (auto action = actions::ReadActionRecord(reply, length, false)) AddAction(std::move(action));
  });
}

CWFAction* CWFActionDB::GetAction(uint32_t actionId) const {
  if (actionId == kHotFolderId) return nullptr;
  // Callers such as RemoveActionById already hold the lock here, so it has to be re-entrant within
  // a thread.
  CModelLock lock;
  for (const auto& a : actions_) {
    if (a->GetActionId() == actionId) return a.get();
  }
  return nullptr;
}

CWFAction* CWFActionDB::FindByNames(const std::string& name, const std::string& stepName) const {
  CModelLock lock;
  for (const auto& a : actions_) {
    if (a->GetName() == name && a->GetStepName() == stepName) return a.get();
  }
  return nullptr;
}

std::string CWFActionDB::GetNextActionName(uint16_t type, bool restart) const {
  // One position for every caller in the process.
  static int position = 0;
  static uint16_t lastType = 0;
  CModelLock lock;
  // Changing the type restarts the walk, so two interleaved walks over different types would keep
  // returning first names.
  if (restart || type != lastType) position = 0;
  lastType = type;
  if (type == 1) return {};
  int seen = 0;
  for (const auto& a : actions_) {
    if (a->GetType() != type) continue;
    // The list is rescanned on every call, and seen counts the matches passed. With position 2 the
    // first two matches are skipped and the third is returned. Past the last match position stays
    // put, so further calls give an empty text until a restart or a newly added action.
    if (seen++ == position) {
      ++position;
      return a->GetStepName();
    }
  }
  return {};
}

uint32_t CWFActionDB::FindActionId(uint16_t type, const std::string& stepName) const {
  if (type == 1) return 0;
  CModelLock lock;
  for (const auto& a : actions_) {
    if (a->GetType() == type && a->GetStepName() == stepName) return a->GetActionId();
  }
  return 0;
}

CWFAction* CWFActionDB::AddAction(std::unique_ptr<CWFAction> action) {
  if (!action) return nullptr;
  CModelLock lock;
  // Set before the action joins the list, so whoever finds it there can already send requests
  // through it.
  action->catalogue_ = this;
  actions_.push_back(std::move(action));
  return actions_.back().get();
}

int CWFActionDB::RemoveAction(CWFAction* action) {
  CModelLock lock;
  for (auto it = actions_.begin(); it != actions_.end(); ++it) {
    if (it->get() == action && action) {
      // Destroys the action; pointers to it obtained earlier are dangling from here on.
      actions_.erase(it);
      return 0;
    }
  }
  return kNotInList;
}

int CWFActionDB::RemoveActionById(uint32_t actionId) {
  // Held over both the look-up and the removal, so the pointer cannot go stale between them.
  CModelLock lock;
  CWFAction* action = GetAction(actionId);
  return action ? RemoveAction(action) : 0;
}

int CWFActionDB::SetActionState(uint32_t actionId, int32_t state) {
  CModelLock lock;
  if (CWFAction* action = GetAction(actionId)) action->SetState(state);
  return 0;
}

int CWFActionDB::SetActionIcon(uint32_t actionId, int32_t icon, bool localOnly) {
  uint16_t instance, type;
  {
    // The lock covers only this block. Type and instance are copied out because the action may be
    // removed while the request below runs.
    CModelLock lock;
    CWFAction* action = GetAction(actionId);
    if (!action) return kUnknownAction;
    action->SetIcon(icon);
    instance = action->GetInstance();
    type = action->GetType();
  }
  if (localOnly) return 0;
  return channel_.SetActionIcon(icon, instance, type);
}

// ---- Parameter requests ------------------------------------------------------------------

void CWFActionDB::ApplyParameterReply(uint32_t actionId, const uint8_t* m, uint32_t length) {
  // The blob header ends at 52, so the length test must come before the read at 44. An empty text
  // leaves the present parameters alone.
  if (length < kParamReplyBlob + params::kBlobHeaderSize || Get32(m + 44) == 0) return;
  CModelLock lock;
  // Looked up again: the action may have gone while the request waited.
  if (CWFAction* action = GetAction(actionId))
    action->Params().SetParamBlob(m + kParamReplyBlob, length - kParamReplyBlob);
}

int CWFActionDB::RequestActionParameters(uint32_t actionId, int32_t flag) {
  if (!GetAction(actionId)) return kUnknownAction;
  const auto instance = static_cast<uint16_t>(actionId);
  const auto type = static_cast<uint16_t>(actionId >> 16);
  return channel_.ReadActionParams(instance, type, flag, [&](const uint8_t* m, uint32_t length) {
    ApplyParameterReply(actionId, m, length);
  });
}

int CWFActionDB::BeginParameterRequest(uint32_t& pending, uint32_t actionId) {
  if (pending != 0) return qoerr::kNoReplyYet;
  uint32_t number = 0;
  // A number of 0 starts a new request, and the call fills in the number to collect the reply
  // with. If sending fails, pending stays 0 and Begin can be tried again.
  const int err = channel_.FetchActionParams(number, static_cast<uint16_t>(actionId),
                                             static_cast<uint16_t>(actionId >> 16), {});
  pending = err == 0 ? number : 0;
  return err;
}

int CWFActionDB::EndParameterRequest(uint32_t& pending, uint32_t actionId) {
  if (pending == 0) return 0;
  uint32_t number = pending;
  const int result = channel_.FetchActionParams(
      number, static_cast<uint16_t>(actionId), static_cast<uint16_t>(actionId >> 16),
      [&](const uint8_t* m, uint32_t length) { ApplyParameterReply(actionId, m, length); });
  // Any final result, an error included, frees the slot for another Begin; only a reply still on
  // its way keeps it.
  if (result != qoerr::kNoReplyYet) pending = 0;
  return result;
}

// ---- Pushed messages ------------------------------------------------------------------------

int CWFActionDB::ApplyActionAdded(const uint8_t* m, size_t length) {
  if (!m || length < rpc::kHeaderSize) return qoerr::kInvalidArgument;
  // Checked before the record is read, so a message that reports an error need not carry a full
  // record.
  if (const int32_t status = ActionStatus(m)) return status;
  std::unique_ptr<CWFAction> action = actions::ReadActionRecord(m, length, true);
  if (!action) return qoerr::kInvalidArgument;
  CDeferredMessages messages;
  // The id is taken first because the next line moves the action away.
  const uint32_t id = action->GetActionId();
  AddAction(std::move(action));
  messages.Post(kActionAddedMessage, static_cast<int32_t>(id));
  return 0;
}

int CWFActionDB::ApplyActionRemoved(const uint8_t* m, size_t length) {
  if (!m || length < 32) return qoerr::kInvalidArgument;
  const uint32_t id = Get32(m + 28);
  CDeferredMessages messages;
  const int err = RemoveActionById(id);
  if (err == 0) messages.Post(kActionRemovedMessage, static_cast<int32_t>(id));
  return err;
}

int CWFActionDB::ApplyActionParams(const uint8_t* m, size_t length) {
  if (!m || length < kParamReplyBlob + params::kBlobHeaderSize) return qoerr::kInvalidArgument;
  if (Get32(m + 44) == 0) return 0;
  // Held until the blob is replaced, so the action cannot be removed after it was found.
  CModelLock lock;
  CWFAction* action = GetAction(ActionId(Get16(m + 28), Get16(m + 30)));
  if (!action) return 0;
  return action->Params().SetParamBlob(m + kParamReplyBlob, length - kParamReplyBlob);
}

int CWFActionDB::ApplyActionState(const uint8_t* m, size_t length) {
  if (!m || length < 36) return qoerr::kInvalidArgument;
  const uint32_t id = Get32(m + 28);
  const uint32_t state = Get32(m + 32);
  // The state is read unsigned, so a negative value such as -1 becomes 0xFFFFFFFF and is ignored
  // by the same test.
  if (state > 3) return 0;
  CDeferredMessages messages;
  const int err = SetActionState(id, static_cast<int32_t>(state));
  if (err == 0) messages.Post(kActionStateMessage, static_cast<int32_t>(id));
  return err;
}

int CWFActionDB::ApplyIconCommand(const uint8_t* m, size_t length) {
  if (!m || length < 48 || m[32] != kIconCommand) return qoerr::kInvalidArgument;
  const int32_t icon = Int(m + 28);
  CDeferredMessages messages;
  // Passing true for localOnly stops the icon from being sent back to the server it came from. An
  // unknown action gives an error here, and then no client message is posted.
  const int err = SetActionIcon(ActionId(Get16(m + 44), Get16(m + 46)), icon, true);
  if (err == 0) messages.Post(kActionIconMessage, icon);
  return err;
}
