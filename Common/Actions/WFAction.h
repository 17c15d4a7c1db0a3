#pragma once
// The action catalogue: every kind of processing a workflow step can do, one
// CWFAction per action type and instance, with its parameter blob. The
// server fills and changes the catalogue (the catalogue request at log-in,
// pushed messages for added and removed actions, new parameters, state and
// icon); the client asks for parameters and changes icons.
//
// The list is changed on the synchronisation thread and read on the main
// thread: both hold the model lock (Common/Messages/ModelLock.h) while they
// touch it, and nothing holds the lock across a request's wait.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/ActionParamList/ActionParamList.h"
#include "Common/Sync/Sync.h"

class CDbPointers;
class CWFActionDB;

class CWFAction {
 public:
  static constexpr uint32_t kOpensGroup = 0x400;
  static constexpr uint32_t kInGroup = 0x800;

  // Interface mode 1 for a RIP action (type 20); masks, icon and state 0.
  CWFAction(const std::string& name, const std::string& stepName, int32_t kind, uint32_t actionId);
  CWFAction(const CWFAction&) = delete;
  CWFAction& operator=(const CWFAction&) = delete;

  CActionParamList& Params() { return params_; }
  const CActionParamList& Params() const { return params_; }

  const std::string& GetName() const { return name_; }
  const std::string& GetStepName() const { return stepName_; }
  uint32_t GetActionId() const { return actionId_; }
  uint16_t GetType() const { return static_cast<uint16_t>(actionId_ >> 16); }
  uint16_t GetInstance() const { return static_cast<uint16_t>(actionId_); }
  int32_t GetKind() const { return kind_; }
  bool IsProducer() const { return kind_ == 1 || kind_ == 3; }
  bool IsConsumer() const { return kind_ == 2 || kind_ == 3; }

  // An upstream action may feed `downstream` when it produces, the other
  // consumes, their masks meet, and a downstream action inside a group
  // follows an action that opens the same group.
  bool CanLinkTo(const CWFAction& downstream) const;

  int32_t GetInterfaceMode() const { return interfaceMode_; }
  void SetInterfaceMode(int32_t mode) { interfaceMode_ = mode; }
  int32_t GetIcon() const { return icon_; }
  void SetIcon(int32_t icon) { icon_ = icon; }
  int32_t GetState() const { return state_; }
  void SetState(int32_t state) { state_ = state; }

  uint32_t flags = 0;
  int32_t groupId = 0;
  uint32_t inputMask = 0;
  uint32_t outputMask = 0;

  // Asks the catalogue's server for this action's parameters and waits (at
  // most six reply waits); the reply's status. -20012 for an action in no
  // catalogue.
  int RequestParameters(int32_t flag);
  // The page-setup refresh: Begin sends the request without waiting
  // (-26006 while one is pending); End collects the reply without waiting:
  // 0 when nothing is pending, -26006 until the reply has come, then its
  // status.
  int BeginRefreshPageSetups();
  int EndRefreshPageSetups();
  bool IsRefreshPending() const { return pendingRefresh_ != 0; }

 private:
  friend class CWFActionDB;

  CActionParamList params_;
  uint32_t pendingRefresh_ = 0;
  std::string name_;
  std::string stepName_;
  int32_t kind_;
  uint32_t actionId_;
  int32_t icon_ = 0;
  int32_t interfaceMode_ = 0;
  int32_t state_ = 0;
  CWFActionDB* catalogue_ = nullptr;
};

namespace actions {

inline constexpr size_t kRecordSize = 200;  // the fixed part, header included
inline constexpr size_t kBlobOffset = 200;
// Reads the action record of a catalogue reply (request 5) or of message 37
// (`added`: also state, icon, interface mode and the parameter blob). Null
// for a message shorter than the record, or whose blob runs past it.
std::unique_ptr<CWFAction> ReadActionRecord(const uint8_t* message, size_t length, bool added);

}  // namespace actions

class CWFActionDB {
 public:
  using Actions = std::vector<std::unique_ptr<CWFAction>>;
  static constexpr uint32_t kHotFolderId = 0x00010001;
  static constexpr int kNotInList = -69;
  static constexpr int kUnknownAction = -26007;
  // Client messages.
  static constexpr int32_t kActionRemovedMessage = 9;
  static constexpr int32_t kActionAddedMessage = 10;
  static constexpr int32_t kActionStateMessage = 17;
  static constexpr int32_t kActionIconMessage = 25;

  // A catalogue whose channel belongs to the process session; registers
  // itself.
  CWFActionDB();
  explicit CWFActionDB(std::shared_ptr<CSession> session);
  // Clears its entry in the registry.
  ~CWFActionDB();
  CWFActionDB(const CWFActionDB&) = delete;
  CWFActionDB& operator=(const CWFActionDB&) = delete;

  CSync& Channel() { return channel_; }

  // Reads the server's catalogue entry by entry (request 5) and appends the
  // actions; the wait's error, or 0 once the server says it has ended.
  int ReadCatalogue();

  // ---- Look-ups (the caller holds the model lock while it uses a result) -----
  const Actions& GetActionList() const { return actions_; }
  int GetCount() const { return static_cast<int>(actions_.size()); }
  // Null for the hot folder's id and for an unknown id.
  CWFAction* GetAction(uint32_t actionId) const;
  CWFAction* FindByNames(const std::string& name, const std::string& stepName) const;
  // The step names of the actions of `type`, one per call, then an empty
  // text. One position for the whole process: it restarts with `restart`
  // or when the type differs from the last call's. Type 1 gives an empty
  // text.
  std::string GetNextActionName(uint16_t type, bool restart) const;
  // 0 when none, and for type 1.
  uint32_t FindActionId(uint16_t type, const std::string& stepName) const;

  // ---- Changes ---------------------------------------------------------------------
  // The catalogue owns the action from then on.
  CWFAction* AddAction(std::unique_ptr<CWFAction> action);
  // -69 for an action not in the list.
  int RemoveAction(CWFAction* action);
  // 0 for the hot folder and for an unknown id.
  int RemoveActionById(uint32_t actionId);
  // 0 for the hot folder and for an unknown id.
  int SetActionState(uint32_t actionId, int32_t state);
  // -26007 for the hot folder or an unknown id. The icon is stored first;
  // unless `localOnly` job command 14 is sent and its result returned (the
  // new icon stays when it fails).
  int SetActionIcon(uint32_t actionId, int32_t icon, bool localOnly);

  // ---- Parameter requests ----------------------------------------------------------
  // Request 14 with `flag`, waiting up to six times; a reply with status 0
  // and a blob replaces the action's parameters. -26007 for an unknown id.
  int RequestActionParameters(uint32_t actionId, int32_t flag);
  // The asynchronous form with its pending request number (0: none).
  int BeginParameterRequest(uint32_t& pending, uint32_t actionId);
  int EndParameterRequest(uint32_t& pending, uint32_t actionId);

  // ---- Pushed messages (the whole message and its length) --------------------------
  // 37: a new action; client message 10. A non-zero status is returned.
  int ApplyActionAdded(const uint8_t* message, size_t length);
  // 44: RemoveActionById; client message 9 on success.
  int ApplyActionRemoved(const uint8_t* message, size_t length);
  // 49: the blob replaces the parameters of a known action.
  int ApplyActionParams(const uint8_t* message, size_t length);
  // 51: a state above 3 is ignored; client message 17.
  int ApplyActionState(const uint8_t* message, size_t length);
  // 45 with sub-command 14: another client's icon, applied locally; client
  // message 25 with the icon.
  int ApplyIconCommand(const uint8_t* message, size_t length);

 private:
  // Applies the blob of a parameter reply to the action of that id.
  void ApplyParameterReply(uint32_t actionId, const uint8_t* message, uint32_t length);

  Actions actions_;
  CSync channel_;
  CDbPointers* registry_;
};
