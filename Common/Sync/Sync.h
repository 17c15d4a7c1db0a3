#pragma once
// CSync: a client channel. Every client database owns one and sends its
// requests through it: each operation takes a sequence number, sends one
// request with the channel's client slot, waits up to 8 seconds in the
// channel's own reply queue and returns the wait's error or the reply's
// status. The logged-in user's channel also runs the synchronize pass, which
// applies the server's pushed messages from queue 0 through the handler
// table and keeps the connection alive.
//
// A channel that found all eight client slots taken has slot 0, whose replies
// would land among the pushed messages: its requests are refused (-30003) and
// nothing is sent.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/Lists/ObList.h"
#include "Common/QoRPC/Rpc.h"
#include "Common/Sync/Session.h"

class CDbPointers;
class CInkData;

// What a successful log-in reply tells about the user and the server.
struct LoginResult {
  uint32_t rights = 0;
  int32_t secondWord = 0;
  int32_t productType = 0;
  int32_t thirdWord = 0;
  int32_t jobCount = 0;
  int32_t options = 0;
  std::string firstServerText;
  std::string serverName;
  int32_t webPort = 0;
};

struct LoginRequest {
  std::string user;
  std::string password;
  std::string host{};  // empty: the default host
  std::string port{};  // empty: the default port
  int32_t clientVersion = 2500;
};

// The output options of job command 11.
struct OutputOptionsRequest {
  int32_t jobNumber = 0;
  int32_t copies = 0;
  int32_t lastPage = 0;
  uint16_t collate = 0;
  uint16_t reverseOrder = 0;
  int32_t allPages = 0;
  int32_t firstPage = 0;
};

struct JobLogEntryRequest {
  int32_t jobNumber = 0;
  int32_t category = 0;
  int32_t value = 0;
  int32_t time = 0;
  uint32_t stepHandle = 0;
  std::string text;
};

struct RestartWithTextRequest {
  std::string text;
  int32_t values[4] = {0, 0, 0, 0};
};

class CSync {
 public:
  using PushHandler = CSession::PushHandler;
  // Receives a reply that was handed over; the channel frees it afterwards.
  using ReplyReader = std::function<void(const uint8_t* message, uint32_t length)>;

  // A channel of the process session.
  CSync();
  // A channel of `session`.
  explicit CSync(std::shared_ptr<CSession> session);
  ~CSync();
  CSync(const CSync&) = delete;
  CSync& operator=(const CSync&) = delete;

  int ClientSlot() const { return slot_; }
  CSession& Session() { return *session_; }
  // The message layer of the channel's session.
  CRpc& Rpc() { return session_->Rpc(); }
  bool IsConnected() { return Rpc().IsConnected(); }

  // ---- Session ----------------------------------------------------------------
  // Joins first when not connected; fills `result` on a zero status.
  int Login(const LoginRequest& request, LoginResult& result);
  // Disconnects in every case.
  int Logout();
  // Never while a pass runs.
  int Disconnect();
  // A reply shorter than its 552-byte record is refused (-20007), the
  // words that say so in `refusal`; `value` is left as it was.
  int ChangePassword(const char* first, const char* second, int32_t& value,
                     std::string* refusal = nullptr);

  // ---- Workflows and actions ----------------------------------------------
  int CreateWorkflow(const char* name);
  // One request per catalogue entry; `entry` receives each 220-byte reply
  // until the server says the catalogue has ended. A reply too short for
  // that word, or for its entry, is refused (-20007) with the words in
  // `refusal`; the entries read before it stay read.
  int ReadActionCatalogue(const ReplyReader& entry, std::string* refusal = nullptr);
  // `reader` receives the fetched workflow's reply on a zero status.
  int FetchWorkflow(const char* name, const ReplyReader& reader);
  // `message`: a whole request whose body (from 28) the caller has built.
  int SaveWorkflow(std::vector<uint8_t>& message);
  int SetWorkflowLock(int32_t workflowId, bool lock);
  int EnableWorkflow(int32_t workflowId, bool enable);
  int DeleteWorkflow(int32_t workflowId);
  // Job number at 28, the workflow record from 32, built by the caller.
  int SaveJobWorkflow(std::vector<uint8_t>& message);
  // Synchronous: waits up to six times 8 seconds; `reader` receives a
  // successful reply.
  int ReadActionParams(uint16_t instance, uint16_t type, int32_t value, const ReplyReader& reader);
  // Asynchronous: with `requestNumber` 0 sends and stores the number; later
  // calls collect the reply without waiting (-26006 while it has not come).
  int FetchActionParams(uint32_t& requestNumber, uint16_t instance, uint16_t type,
                        const ReplyReader& reader);

  // ---- Job commands -------------------------------------------------------
  int ReleaseJob(int32_t job);
  int DeleteJob(int32_t job);
  int RestartJobIntoWorkflow(int32_t job, int32_t workflowId);
  int LockJob(int32_t job);
  int UnlockJob(int32_t job);
  int SetJobPriority(int32_t job, int32_t priority);
  int PauseJob(int32_t job);
  int CopyJobToWorkflow(int32_t job, int32_t workflowId);
  int SendJobFile(int32_t job, uint32_t stepHandle);
  int SetOutputOptions(const OutputOptionsRequest& options);
  int SetCopies(int32_t job, int32_t copies);
  int SendJobCommand12(int32_t target, int32_t value);
  int SetJobFlag(int32_t job, int32_t flag);
  int SetActionIcon(int32_t icon, uint16_t actionInstance, uint16_t actionType);
  int SetJobSwitch(int32_t job, int32_t value);
  int DeleteAdjustmentSet(int32_t setId);
  int CancelJob(int32_t job);
  int SendJobCommand18(int32_t job, int32_t value);
  int SendJobCommand19(int32_t job, int32_t value);
  // Several jobs at once: -24032 for an empty selection.
  int SendBatchJobCommand(int32_t operation, int32_t target, const std::vector<int32_t>& jobs);

  // ---- Job texts and files ------------------------------------------------
  int AddJobLogEntry(const JobLogEntryRequest& entry);
  int SetJobTextField(int32_t job, int32_t field, const char* text);
  int RenameJob(int32_t job, const char* name);
  int SetTicketText(int32_t job, int32_t kind, int32_t value, const char* text);
  int DeleteJobFile(int32_t job, uint32_t stepHandle, const char* fileName);
  int SendFile(int32_t job, uint32_t stepHandle, const char* fileName);
  int CopyJobFileToWorkflow(int32_t job, uint32_t stepHandle, int32_t workflowId,
                            const char* fileName);
  int SendFileSelectionList(int32_t job, uint32_t stepHandle, const CStringList& names);
  // Request 24: a job's ink data (its id is the job number).
  int SendJobInkData(const CInkData& ink);

  // ---- Server queries -----------------------------------------------------
  int ValidateServerPath(int32_t value, const char* path);
  // `swatch`: the 152-byte swatch record.
  int PrintSwatchSheet(int32_t job, const uint8_t* swatch, uint32_t length);
  // `record`: three 16-byte texts.
  int SendSwatchSheetValues(int32_t value, const uint8_t* record, uint32_t length);
  int QueryServerText(const char* query, std::string& answer);
  // An empty text gives -20001 and sends nothing.
  int RestartJobWithText(const RestartWithTextRequest& request, std::string& answer);

  // ---- Adjustment sets and devices -----------------------------------------
  int CreateAdjustmentSet(const char* name, const char* description);
  // Request 26: an adjustment set.
  int SaveAdjustmentSet(const CInkData& set);
  int LockAdjustmentSet(int32_t setId, int32_t lock);
  // `words`: the event record's twelve numbers in wire order.
  int SendDeviceEvent(const int32_t words[12], const char* text);

  // ---- The synchronize pass -----------------------------------------------
  // Polls the transport, applies every pushed message queued so far, reads
  // the network (what arrives now is applied by the next pass), posts client
  // message 20 once when the server has closed the connection and all it
  // sent is applied, and sends the keep-alive when it is due.
  int Synchronize();
  // The keep-alive, only while connected: sent when more than 30 seconds
  // have passed since the last success; past 123 seconds each failure posts
  // client message 20.
  int KeepAlive();
  // Restarts the session's keep-alive clock (each successful log-in does).
  void RestartKeepAliveClock();

 private:
  // Refuses requests of a channel without a slot.
  int CheckSlot() const;
  // Client message 20, once a connection, for a server whose connection
  // has closed with nothing of it left to apply.
  void TellServerLost();
  // Send with `send`, then wait with `wait` into `buffer`; the wait's error
  // or the reply's status.
  template <typename SendFn, typename WaitFn>
  int Exchange(SendFn send, WaitFn wait, uint8_t* buffer);
  int ShortExchange(const std::function<int(uint16_t, uint32_t)>& send,
                    int (CRpc::*wait)(uint16_t, uint32_t, uint8_t*));
  int HandOverExchange(const std::function<int(uint16_t, uint32_t)>& send,
                       int (CRpc::*wait)(uint16_t, uint32_t, uint8_t*), const ReplyReader& reader);

  // Request 21 with a sub-command: a zero-terminated first text, a second
  // text of `length2` bytes.
  int ServerQuery(int32_t subCommand, int32_t value, const void* text1, const void* text2,
                  uint32_t length2);

  std::shared_ptr<CSession> session_;
  CDbPointers* registry_;
  int32_t slot_;
};
