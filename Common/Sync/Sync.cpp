#include "Common/Sync/Sync.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "Common/Errors/ErrorCodes.h"
#include "Common/Ink/InkBlock.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/MsgDispatch.h"
#include "Common/Sync/Session.h"
#include "platform/clock/Ticks.h"
#include "platform/log/Log.h"

using namespace rpc;

namespace {

constexpr uint32_t kShortReplySize = 32;
constexpr uint32_t kLoginReply = 552;
constexpr uint32_t kCatalogueReply = 220;
constexpr uint32_t kQueryReply = 1340;
constexpr int kFirstPushType = CSession::kFirstPushType;
constexpr int kLastPushType = CSession::kLastPushType;
// A catalogue is read one entry per request; a server that never says it has
// ended is cut off here.
constexpr int kMostCatalogueEntries = 1 << 16;
// Messages one pass dispatches at most (a handler that leaves its message at
// the head would otherwise hold the pass for ever).
constexpr int kMostDispatchRounds = 1 << 16;
constexpr uint64_t kKeepAliveSeconds = 30;
constexpr uint64_t kDroppedSeconds = 123;
constexpr int32_t kServerDroppedMessage = 20;
// Server status (message 50) whose kind 2 ends the initial transfer.
constexpr int kServerStatusType = 50;
constexpr uint32_t kStatusKindOffset = 28;
constexpr uint32_t kInitialTransferDone = 2;

uint64_t SyncSecond() {
  return platform::Ticks() / 60;
}

struct SyncMessageFree {
  void operator()(uint8_t* m) const { FreeMessage(m); }
};
using OwnedMessage = std::unique_ptr<uint8_t, SyncMessageFree>;

int32_t Status(const uint8_t* message) {
  return static_cast<int32_t>(Get32(message + kStatusOffset));
}

// The zero-terminated text at `offset` of a received message, bounded by its
// length.
std::string TextAt(const uint8_t* message, uint32_t offset) {
  const uint32_t length = Get32(message + kLengthOffset);
  if (length <= offset) return {};
  const char* text = reinterpret_cast<const char*>(message + offset);
  return std::string(text, strnlen(text, length - offset));
}

std::string FixedText(const uint8_t* at, size_t size) {
  const char* text = reinterpret_cast<const char*>(at);
  return std::string(text, strnlen(text, size));
}

uint32_t ReplyLength(const uint8_t* reply) {
  return Get32(reply + kLengthOffset);
}

// The words that refuse a reply shorter than what it should hold: "The
// log-in reply holds 29 bytes; a log-in reply holds 552.".
std::string ShortReplyText(const char* reply, uint32_t length, const char* whole, uint32_t record) {
  return std::string("The ") + reply + " holds " + std::to_string(length) + " bytes; " + whole +
         " holds " + std::to_string(record) + ".";
}

// A reply cut short is refused (-20007), never read: the fields it lacks
// would read as zeros. The words are logged and given to `refusal`.
int RefuseReply(std::string words, std::string* refusal) {
  platform::LogLine("sync: refused: " + words);
  if (refusal) *refusal = std::move(words);
  return qoerr::kBadChecksum;
}

}  // namespace

CSync::CSync() : CSync(CSession::Process()) {}

CSync::CSync(std::shared_ptr<CSession> session)
    : session_(std::move(session)),
      registry_(&CDbPointers::Instance()),
      slot_(session_->Rpc().RegisterClientSlot(this)) {}

CSync::~CSync() {
  session_->Rpc().ReleaseClientSlot(this);
}

int CSync::CheckSlot() const {
  return slot_ == 0 ? qoerr::kNoFreeSlot : 0;
}

template <typename SendFn, typename WaitFn>
int CSync::Exchange(SendFn send, WaitFn wait, uint8_t* buffer) {
  if (const int err = CheckSlot()) return err;
  const uint16_t slot = static_cast<uint16_t>(slot_);
  const uint32_t seq = Rpc().NextSequenceNumber();
  if (const int err = send(slot, seq)) return err;
  if (const int err = wait(slot, seq, buffer)) return err;
  return Status(buffer);
}

int CSync::ShortExchange(const std::function<int(uint16_t, uint32_t)>& send,
                         int (CRpc::*wait)(uint16_t, uint32_t, uint8_t*)) {
  uint8_t reply[kShortReplySize] = {};
  return Exchange(
      send, [&](uint16_t s, uint32_t q, uint8_t* b) { return (Rpc().*wait)(s, q, b); }, reply);
}

int CSync::HandOverExchange(const std::function<int(uint16_t, uint32_t)>& send,
                            int (CRpc::*wait)(uint16_t, uint32_t, uint8_t*),
                            const ReplyReader& reader) {
  uint8_t buffer[kHandOverBufferSize] = {};
  const int result = Exchange(
      send, [&](uint16_t s, uint32_t q, uint8_t* b) { return (Rpc().*wait)(s, q, b); }, buffer);
  OwnedMessage message(HandedOverMessage(buffer));
  if (result == 0 && message && reader) reader(message.get(), Get32(message.get() + kLengthOffset));
  return result;
}

// ---- Session ------------------------------------------------------------------

int CSync::Login(const LoginRequest& request, LoginResult& result) {
  if (const int err = CheckSlot()) return err;
  Rpc().NoteFault({});
  if (!Rpc().IsConnected()) {
    std::lock_guard lock(session_->ConnectionMutex());
    CTransport& transport = Rpc().Transport();
    int err;
    if (!request.host.empty() && !request.port.empty())
      err = transport.Join(request.host.c_str(), request.port.c_str());
    else if (!request.host.empty())
      err = transport.Join(request.host.c_str());
    else
      err = transport.Join();
    if (err) return err;
    session_->SetLossTold(false);
    // The log-in is the first request on the new connection: the clock of
    // an earlier session would have the pass send a keep-alive before it.
    RestartKeepAliveClock();
  }
  uint8_t reply[kLoginReply] = {};
  // Begun before the request: the reply, and what follows it, are read by
  // the passes, which may apply the whole transfer before this returns.
  session_->BeginInitialTransfer();
  const int status = Exchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendLogin(s, q, request.user.c_str(), request.password.c_str(),
                               request.clientVersion);
      },
      [&](uint16_t s, uint32_t q, uint8_t* b) { return Rpc().WaitLogin(s, q, b); }, reply);
  if (status != 0) {
    session_->EndInitialTransfer();
    return status;
  }
  // A reply cut short is no log-in: the fields it lacks would read as
  // zeros (no rights, no jobs, no server name).
  if (const uint32_t length = ReplyLength(reply); length < kLoginReply) {
    std::string refusal;
    const int err = RefuseReply(
        ShortReplyText("log-in reply", length, "a log-in reply", kLoginReply), &refusal);
    Rpc().NoteFault({err, std::move(refusal)});
    session_->EndInitialTransfer();
    return err;
  }
  result.rights = Get32(reply + 28);
  result.secondWord = static_cast<int32_t>(Get32(reply + 40));
  result.productType = static_cast<int32_t>(Get32(reply + 36));
  result.thirdWord = static_cast<int32_t>(Get32(reply + 32));
  result.firstServerText = FixedText(reply + 56, 239);
  result.serverName = FixedText(reply + 295, 255);
  result.jobCount = static_cast<int32_t>(Get32(reply + 44));
  result.options = static_cast<int32_t>(Get32(reply + 48));
  result.webPort = static_cast<int32_t>(Get32(reply + 52));
  RestartKeepAliveClock();
  return 0;
}

int CSync::Logout() {
  session_->SetLossTold(true);
  int result = CheckSlot();
  if (result == 0) {
    const uint16_t slot = static_cast<uint16_t>(slot_);
    const uint32_t seq = Rpc().NextSequenceNumber();
    result = Rpc().SendLogout(slot, seq);
    if (result == 0) {
      uint8_t reply[kShortReplySize] = {};
      result = Rpc().WaitLogout(slot, seq, reply);
      if (result == 0) result = Status(reply);
    }
  }
  Disconnect();
  return result;
}

int CSync::ChangePassword(const char* first, const char* second, int32_t& value,
                          std::string* refusal) {
  uint8_t reply[kLoginReply] = {};
  const int status = Exchange(
      [&](uint16_t s, uint32_t q) { return Rpc().SendChangePassword(s, q, first, second); },
      [&](uint16_t s, uint32_t q, uint8_t* b) { return Rpc().WaitChangePassword(s, q, b); }, reply);
  if (status != 0) return status;
  if (const uint32_t length = ReplyLength(reply); length < kLoginReply)
    return RefuseReply(
        ShortReplyText("change-password reply", length, "a change-password reply", kLoginReply),
        refusal);
  value = static_cast<int32_t>(Get32(reply + 28));
  return 0;
}

// ---- Workflows and actions --------------------------------------------------

int CSync::CreateWorkflow(const char* name) {
  return ShortExchange([&](uint16_t s, uint32_t q) { return Rpc().SendCreateWorkflow(s, q, name); },
                       &CRpc::WaitCreateWorkflow);
}

int CSync::ReadActionCatalogue(const ReplyReader& entry, std::string* refusal) {
  if (const int err = CheckSlot()) return err;
  const uint16_t slot = static_cast<uint16_t>(slot_);
  for (int index = 0; index < kMostCatalogueEntries; ++index) {
    const uint32_t seq = Rpc().NextSequenceNumber();
    if (const int err = Rpc().SendReadAction(slot, seq, index)) return err;
    uint8_t reply[kCatalogueReply] = {};
    if (const int err = Rpc().WaitReadAction(slot, seq, reply)) return err;
    if (Status(reply) != 0) return 0;
    // The word that says whether the catalogue has ended, then the entry:
    // a reply that ends the catalogue needs nothing more.
    const uint32_t length = ReplyLength(reply);
    if (length < kShortReplySize)
      return RefuseReply(ShortReplyText("action catalogue's reply", length,
                                        "one that ends the catalogue", kShortReplySize),
                         refusal);
    if (Get32(reply + 28) != 0) return 0;
    if (length < kCatalogueReply)
      return RefuseReply(
          ShortReplyText("action catalogue's reply", length, "one with an entry", kCatalogueReply),
          refusal);
    if (entry) entry(reply, kCatalogueReply);
  }
  return 0;
}

int CSync::FetchWorkflow(const char* name, const ReplyReader& reader) {
  return HandOverExchange(
      [&](uint16_t s, uint32_t q) { return Rpc().SendFetchWorkflow(s, q, name); },
      &CRpc::WaitFetchWorkflow, reader);
}

int CSync::SaveWorkflow(std::vector<uint8_t>& m) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendSaveWorkflow(s, q, m.data(), static_cast<uint32_t>(m.size()));
      },
      &CRpc::WaitSaveWorkflow);
}

int CSync::SetWorkflowLock(int32_t workflowId, bool lock) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) { return Rpc().SendLockWorkflow(s, q, workflowId, lock); },
      &CRpc::WaitLockWorkflow);
}

int CSync::EnableWorkflow(int32_t workflowId, bool enable) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) { return Rpc().SendEnableWorkflow(s, q, workflowId, enable); },
      &CRpc::WaitEnableWorkflow);
}

int CSync::DeleteWorkflow(int32_t workflowId) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) { return Rpc().SendDeleteWorkflow(s, q, workflowId); },
      &CRpc::WaitDeleteWorkflow);
}

int CSync::SaveJobWorkflow(std::vector<uint8_t>& m) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendSaveJobWorkflow(s, q, m.data(), static_cast<uint32_t>(m.size()));
      },
      &CRpc::WaitSaveJobWorkflow);
}

int CSync::ReadActionParams(uint16_t instance, uint16_t type, int32_t value,
                            const ReplyReader& reader) {
  if (const int err = CheckSlot()) return err;
  const uint16_t slot = static_cast<uint16_t>(slot_);
  const uint32_t seq = Rpc().NextSequenceNumber();
  if (const int err = Rpc().SendReadActionParams(slot, seq, instance, type, value)) return err;
  uint8_t buffer[kHandOverBufferSize] = {};
  int err = qoerr::kReplyTimeout;
  for (int attempt = 0; attempt < 6 && err == qoerr::kReplyTimeout; ++attempt) {
    Put32(buffer + kLengthOffset, 0);
    err = Rpc().WaitReadActionParams(slot, seq, buffer);
  }
  if (err) return err;
  OwnedMessage message(HandedOverMessage(buffer));
  const int status = Status(buffer);
  if (status == 0 && message && reader) reader(message.get(), Get32(message.get()));
  return status;
}

int CSync::FetchActionParams(uint32_t& requestNumber, uint16_t instance, uint16_t type,
                             const ReplyReader& reader) {
  if (const int err = CheckSlot()) return err;
  const uint16_t slot = static_cast<uint16_t>(slot_);
  if (requestNumber == 0) {
    requestNumber = Rpc().NextSequenceNumber();
    return Rpc().SendReadActionParams(slot, requestNumber, instance, type, 1);
  }
  Rpc().Pump();
  uint8_t buffer[kHandOverBufferSize] = {};
  const int err = Rpc().Dequeue(slot, 14, buffer, requestNumber);
  if (err == qoerr::kNoSuchMessage) return qoerr::kNoReplyYet;
  if (err) return err;
  OwnedMessage message(HandedOverMessage(buffer));
  const int status = Status(buffer);
  if (status == 0 && message && reader) reader(message.get(), Get32(message.get()));
  return status;
}

// ---- Job commands -------------------------------------------------------------

namespace {
enum class JobCommand : uint8_t {
  kRelease = 1,
  kDelete = 3,
  kRestartIntoWorkflow = 4,
  kLock = 5,
  kUnlock = 6,
  kPriority = 7,
  kPause = 8,
  kCopyToWorkflow = 9,
  kSendFile = 10,
  kOutputOptions = 11,
  kCommand12 = 12,
  kFlag = 13,
  kActionIcon = 14,
  kSwitch = 15,
  kDeleteAdjustmentSet = 16,
  kCancel = 17,
  kCommand18 = 18,
  kCommand19 = 19,
};
uint8_t Code(JobCommand c) {
  return static_cast<uint8_t>(c);
}
}  // namespace

#define PREPRESS_JOB_COMMAND(Name, Command)                                                     \
  int CSync::Name(int32_t job) {                                                                \
    return ShortExchange(                                                                       \
        [&](uint16_t s, uint32_t q) { return Rpc().SendJobCommand(s, q, job, Code(Command)); }, \
        &CRpc::WaitJobCommand);                                                                 \
  }
#define PREPRESS_JOB_VALUE_COMMAND(Name, Command)                       \
  int CSync::Name(int32_t job, int32_t value) {                         \
    return ShortExchange(                                               \
        [&](uint16_t s, uint32_t q) {                                   \
          return Rpc().SendJobCommand(s, q, job, value, Code(Command)); \
        },                                                              \
        &CRpc::WaitJobCommand);                                         \
  }

PREPRESS_JOB_COMMAND(ReleaseJob, JobCommand::kRelease)
PREPRESS_JOB_COMMAND(DeleteJob, JobCommand::kDelete)
PREPRESS_JOB_COMMAND(LockJob, JobCommand::kLock)
PREPRESS_JOB_COMMAND(UnlockJob, JobCommand::kUnlock)
PREPRESS_JOB_COMMAND(PauseJob, JobCommand::kPause)
PREPRESS_JOB_COMMAND(DeleteAdjustmentSet, JobCommand::kDeleteAdjustmentSet)
PREPRESS_JOB_COMMAND(CancelJob, JobCommand::kCancel)
PREPRESS_JOB_VALUE_COMMAND(RestartJobIntoWorkflow, JobCommand::kRestartIntoWorkflow)
PREPRESS_JOB_VALUE_COMMAND(SetJobPriority, JobCommand::kPriority)
PREPRESS_JOB_VALUE_COMMAND(CopyJobToWorkflow, JobCommand::kCopyToWorkflow)
PREPRESS_JOB_VALUE_COMMAND(SendJobCommand12, JobCommand::kCommand12)
PREPRESS_JOB_VALUE_COMMAND(SetJobFlag, JobCommand::kFlag)
PREPRESS_JOB_VALUE_COMMAND(SetJobSwitch, JobCommand::kSwitch)
PREPRESS_JOB_VALUE_COMMAND(SendJobCommand18, JobCommand::kCommand18)
PREPRESS_JOB_VALUE_COMMAND(SendJobCommand19, JobCommand::kCommand19)

#undef PREPRESS_JOB_COMMAND
#undef PREPRESS_JOB_VALUE_COMMAND

int CSync::SendJobFile(int32_t job, uint32_t stepHandle) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendJobCommand(s, q, job, static_cast<int32_t>(stepHandle),
                                    Code(JobCommand::kSendFile));
      },
      &CRpc::WaitJobCommand);
}

int CSync::SetOutputOptions(const OutputOptionsRequest& o) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendJobCommand(s, q, o.jobNumber, Code(JobCommand::kOutputOptions), o.copies,
                                    o.lastPage, o.collate, o.reverseOrder, o.allPages, o.firstPage);
      },
      &CRpc::WaitJobCommand);
}

int CSync::SetCopies(int32_t job, int32_t copies) {
  return SetOutputOptions({.jobNumber = job, .copies = copies, .lastPage = 1});
}

int CSync::SetActionIcon(int32_t icon, uint16_t actionInstance, uint16_t actionType) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendJobCommand(s, q, icon, Code(JobCommand::kActionIcon), 0, 0, actionInstance,
                                    actionType, 0, 0);
      },
      &CRpc::WaitJobCommand);
}

int CSync::SendBatchJobCommand(int32_t operation, int32_t target,
                               const std::vector<int32_t>& jobs) {
  if (jobs.empty()) return qoerr::kEmptySelection;
  std::vector<uint8_t> m;
  try {
    m = CRpc::BuildBatchJobCommand(operation, target, jobs);
  } catch (const std::bad_alloc&) {
    return qoerr::kOutOfMemory;
  }
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendBatchJobCommand(s, q, m.data(), static_cast<uint32_t>(m.size()));
      },
      &CRpc::WaitBatchJobCommand);
}

// ---- Job texts and files --------------------------------------------------------

int CSync::AddJobLogEntry(const JobLogEntryRequest& e) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendAddJobLog(s, q, e.jobNumber, e.category, e.value, e.time,
                                   static_cast<int32_t>(e.stepHandle), e.text.c_str());
      },
      &CRpc::WaitAddJobLog);
}

int CSync::SetJobTextField(int32_t job, int32_t field, const char* text) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) { return Rpc().SendSetJobText(s, q, job, field, text); },
      &CRpc::WaitSetJobText);
}

int CSync::RenameJob(int32_t job, const char* name) {
  return ShortExchange([&](uint16_t s, uint32_t q) { return Rpc().SendRenameJob(s, q, job, name); },
                       &CRpc::WaitRenameJob);
}

int CSync::SetTicketText(int32_t job, int32_t kind, int32_t value, const char* text) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) { return Rpc().SendJobTicketText(s, q, job, kind, value, text); },
      &CRpc::WaitJobTicketText);
}

int CSync::DeleteJobFile(int32_t job, uint32_t stepHandle, const char* fileName) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendDeleteJobFile(s, q, job, static_cast<int32_t>(stepHandle), fileName);
      },
      &CRpc::WaitDeleteJobFile);
}

int CSync::SendFile(int32_t job, uint32_t stepHandle, const char* fileName) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendJobFile(s, q, job, static_cast<int32_t>(stepHandle), fileName);
      },
      &CRpc::WaitSendJobFile);
}

int CSync::CopyJobFileToWorkflow(int32_t job, uint32_t stepHandle, int32_t workflowId,
                                 const char* fileName) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendCopyFileToWorkflow(s, q, job, workflowId, static_cast<int32_t>(stepHandle),
                                            fileName);
      },
      &CRpc::WaitCopyFileToWorkflow);
}

int CSync::SendFileSelectionList(int32_t job, uint32_t stepHandle, const CStringList& names) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendFileSelectionList(s, q, job, static_cast<int32_t>(stepHandle), names);
      },
      &CRpc::WaitFileSelectionList);
}

int CSync::SendJobInkData(const CInkData& ink) {
  std::vector<uint8_t> m;
  try {
    m = ink::BuildJobInkData(ink);
  } catch (const std::bad_alloc&) {
    return qoerr::kOutOfMemory;
  }
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendJobInkData(s, q, m.data(), static_cast<uint32_t>(m.size()));
      },
      &CRpc::WaitJobInkData);
}

// ---- Server queries ---------------------------------------------------------------

int CSync::ServerQuery(int32_t subCommand, int32_t value, const void* text1, const void* text2,
                       uint32_t length2) {
  uint8_t reply[kQueryReply] = {};
  return Exchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendServerQuery(s, q, subCommand, value, 0, 0, 0, text1, 0, text2, length2);
      },
      [&](uint16_t s, uint32_t q, uint8_t* b) { return Rpc().WaitServerQuery(s, q, b); }, reply);
}

int CSync::ValidateServerPath(int32_t value, const char* path) {
  return ServerQuery(1, value, path, nullptr, 0);
}

int CSync::PrintSwatchSheet(int32_t job, const uint8_t* swatch, uint32_t length) {
  return ServerQuery(3, job, nullptr, swatch, length);
}

int CSync::SendSwatchSheetValues(int32_t value, const uint8_t* record, uint32_t length) {
  return ServerQuery(4, value, nullptr, record, length);
}

int CSync::QueryServerText(const char* query, std::string& answer) {
  return HandOverExchange([&](uint16_t s, uint32_t q) { return Rpc().SendTextQuery(s, q, query); },
                          &CRpc::WaitTextQuery,
                          [&](const uint8_t* m, uint32_t) { answer = TextAt(m, 48); });
}

int CSync::RestartJobWithText(const RestartWithTextRequest& request, std::string& answer) {
  if (request.text.empty()) return qoerr::kInvalidArgument;
  std::vector<uint8_t> m = CRpc::BuildRestartWithText(request.values, request.text.c_str());
  return HandOverExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendRestartWithText(s, q, m.data(), static_cast<uint32_t>(m.size()));
      },
      &CRpc::WaitRestartWithText, [&](const uint8_t* r, uint32_t) { answer = TextAt(r, 48); });
}

// ---- Adjustment sets and devices ----------------------------------------------------

int CSync::CreateAdjustmentSet(const char* name, const char* description) {
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendCreateAdjustmentSet(s, q, name, description);
      },
      &CRpc::WaitCreateAdjustmentSet);
}

int CSync::SaveAdjustmentSet(const CInkData& set) {
  std::vector<uint8_t> m;
  try {
    m = ink::BuildAdjustmentSet(set);
  } catch (const std::bad_alloc&) {
    return qoerr::kOutOfMemory;
  }
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendUpdateAdjustmentSet(s, q, m.data(), static_cast<uint32_t>(m.size()));
      },
      &CRpc::WaitUpdateAdjustmentSet);
}

int CSync::LockAdjustmentSet(int32_t setId, int32_t lock) {
  std::vector<uint8_t> m = CRpc::BuildLockAdjustmentSet(setId, lock);
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendLockAdjustmentSet(s, q, m.data(), static_cast<uint32_t>(m.size()));
      },
      &CRpc::WaitLockAdjustmentSet);
}

int CSync::SendDeviceEvent(const int32_t words[12], const char* text) {
  std::vector<uint8_t> m = CRpc::BuildDeviceEvent(words, text);
  return ShortExchange(
      [&](uint16_t s, uint32_t q) {
        return Rpc().SendDeviceEvent(s, q, m.data(), static_cast<uint32_t>(m.size()));
      },
      &CRpc::WaitDeviceEvent);
}

// ---- The synchronize pass ---------------------------------------------------------------

int CSync::Disconnect() {
  std::lock_guard lock(session_->ConnectionMutex());
  session_->EndInitialTransfer();
  session_->SetLossTold(false);
  return Rpc().Disconnect();
}

int CSync::Synchronize() {
  // Declared first: the pass's client messages are posted after the
  // connection lock is released.
  CHeldMessages held;
  std::lock_guard lock(session_->ConnectionMutex());
  // Not joined (or logged out): nothing to read, apply or keep alive. A
  // stream closed as unreadable leaves the client unconnected too, but what
  // the server sent before is still applied and its loss told.
  const bool connected = Rpc().IsConnected();
  if (!connected && !Rpc().ServerGone()) return 0;
  if (connected) Rpc().Transport().Poll(false);
  int result = 0;
  for (int round = 0; round < kMostDispatchRounds; ++round) {
    uint32_t length = 0;
    int rawType = 0;
    // Empty, or queue 0 busy past its 2 seconds: this pass's dispatch ends.
    if (!Rpc().PeekNext(0, length, rawType)) break;
    const int type = static_cast<int16_t>(rawType);
    if (type < kFirstPushType || type > kLastPushType) {
      Rpc().Dequeue(0, 0, nullptr, 0);
      result = qoerr::kNoServerMessageForm;
      continue;
    }
    session_->NoteMessageTaken();
    uint32_t statusKind = 0;
    if (type == kServerStatusType && Rpc().PeekWord(0, kStatusKindOffset, statusKind) &&
        statusKind == kInitialTransferDone)
      session_->EndInitialTransfer();
    const PushHandler handler = session_->HandlerFor(type);
    if (!handler) {
      Rpc().Dequeue(0, 0, nullptr, 0);
      continue;
    }
    result = handler(*this);
    // A message its handler cannot take is discarded so that it is not
    // offered again.
    if (result == qoerr::kBufferTooSmall || result == qoerr::kNoSuchMessage)
      Rpc().Dequeue(0, 0, nullptr, 0);
    else if (result == qoerr::kBusyTimeout)
      break;
  }
  // While the initial transfer arrives a pass files only what its poll
  // received (a few megabytes at most): the next pass follows at once, and
  // the packets and message blocks this one used serve the next.
  if (const int err = Rpc().Pump(!session_->InInitialTransfer())) result = err;
  TellServerLost();
  KeepAlive();
  return result;
}

void CSync::TellServerLost() {
  // The server closed the connection (end of stream, reset), or its stream
  // could not be read on (cut off inside a message, a length word that
  // cannot be one) and was closed here: it is gone for certain, and the
  // operator is told now with what a keep-alive failing for two minutes
  // tells. What it sent before is applied first (a shutdown notice among
  // it), so the loss waits while queue 0 holds a message. A server that went
  // silent without a close is left to the keep-alive.
  if (!Rpc().ServerGone() || Rpc().QueueHasMessage(0)) return;
  if (session_->TakeLossToTell()) {
    const CRpc::Fault fault = Rpc().LastFault();
    platform::LogLine(fault.code != 0 ? "sync: the client closed the connection: " + fault.text
                                      : std::string("sync: the server closed the connection"));
    CMsgDispatch::PostMessageObject(kServerDroppedMessage, 0);
  }
}

void CSync::RestartKeepAliveClock() {
  session_->KeepAliveClock() = static_cast<int64_t>(SyncSecond());
}

int CSync::KeepAlive() {
  // Waiting at the log-in window or logged out there is nothing to keep
  // alive, and nothing has been dropped.
  if (!Rpc().IsConnected() || Rpc().IsHost()) return 0;
  std::atomic<int64_t>& clock = session_->KeepAliveClock();
  const uint64_t now = SyncSecond();
  int64_t expected = -1;
  clock.compare_exchange_strong(expected, static_cast<int64_t>(now));
  const uint64_t age = now - static_cast<uint64_t>(clock.load());
  if (age <= kKeepAliveSeconds) return 0;
  const int err = Rpc().SendKeepAlive(static_cast<uint16_t>(slot_), Rpc().NextSequenceNumber());
  if (err == 0) {
    clock = static_cast<int64_t>(now);
    return 0;
  }
  if (age > kDroppedSeconds) CMsgDispatch::PostMessageObject(kServerDroppedMessage, 0);
  return err;
}
