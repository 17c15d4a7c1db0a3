// The request senders and reply waiters of every request type.

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "Common/Errors/ErrorCodes.h"
#include "Common/QoRPC/Rpc.h"
#include "platform/clock/Ticks.h"

using namespace rpc;

namespace {

// A request being filled field by field at the offsets of its layout; bytes
// not written stay zero.
class Body {
 public:
  // The senders rely on the zero fill: words they don't set, the rest of a short text and unused
  // arguments go out as 0. The length includes the header, so body fields start at offset 28.
  explicit Body(size_t length) : m_(length, 0) {}
  // The setters don't check the offset, so a body must be sized for its last field: a word at 52
  // needs at least 56 bytes.
  Body& Int(uint32_t offset, int32_t v) {
    Put32(m_.data() + offset, static_cast<uint32_t>(v));
    return *this;
  }
  Body& Short(uint32_t offset, uint16_t v) {
    Put16(m_.data() + offset, v);
    return *this;
  }
  Body& Byte(uint32_t offset, uint8_t v) {
    m_[offset] = v;
    return *this;
  }
  // A text cut at `size` bytes and padded with zero bytes; with `forceZero`
  // the last byte is 0 whatever the text.
  Body& Text(uint32_t offset, uint32_t size, const char* text, bool forceZero = false) {
    // strnlen stops at the field's end, so a text of `size` bytes or more leaves no terminator
    // unless `forceZero` is set. A null text leaves the field zero.
    if (text) std::memcpy(m_.data() + offset, text, strnlen(text, size));
    // Needs a size of at least 1; with 0 it would write the byte before the field.
    if (forceZero) m_[offset + size - 1] = 0;
    return *this;
  }
  // A reference into the body, not a copy. The senders often call it on a temporary, which lives
  // until the full expression ends, so the bytes are still there while SendRequest runs.
  std::vector<uint8_t>& Bytes() { return m_; }
  // The finished body of a caller-built request, its length word set.
  std::vector<uint8_t> WithLength() {
    Put32(m_.data() + kLengthOffset, static_cast<uint32_t>(m_.size()));
    return std::move(m_);
  }

 private:
  std::vector<uint8_t> m_;
};

// The reply each request type waits for: its capacity (0: the received
// message is handed over) or a capacity the caller has set, and whether the
// waiter reads the network while it waits.
struct ReplyForm {
  // WaitFor puts this into the length word of the caller's buffer before waiting, so that buffer
  // must be at least this large.
  uint32_t capacity;
  bool callerCapacity;
  bool pump;
};
constexpr ReplyForm kShortReply{32, false, true};
constexpr ReplyForm kHandOver{0, false, true};
// Indexed directly by request type, so each row must stay at its own number. Rows 0 and 15 are all
// zero and have no waiter.
constexpr ReplyForm kReplyForms[32] = {
    {},                   // 0: no request
    {552, false, false},  // 1: log in
    kShortReply,          // 2: log out
    {552, false, false},  // 3: change password
    kShortReply,          // 4: create workflow
    {220, false, true},   // 5: read action catalogue entry
    kHandOver,            // 6: fetch workflow
    kShortReply,          // 7: save workflow
    kShortReply,          // 8: lock or unlock workflow
    kShortReply,          // 9: enable or disable workflow
    kShortReply,          // 10: delete workflow
    kShortReply,          // 11: job command
    kShortReply,          // 12: add job log entry
    kShortReply,          // 13: set job text field
    {0, true, true},      // 14: read action parameters
    {},                   // 15: keep-alive, no reply
    kShortReply,          // 16: save job workflow
    kShortReply,          // 17: delete job file
    kShortReply,          // 18: rename job
    kShortReply,          // 19: send job file
    kShortReply,          // 20: copy job file into a workflow
    {1340, false, true},  // 21: server query
    kShortReply,          // 22: batch job command
    kShortReply,          // 23: file selection list
    kShortReply,          // 24: job ink data
    kShortReply,          // 25: create adjustment set
    kShortReply,          // 26: update adjustment set
    kShortReply,          // 27: lock adjustment set
    kShortReply,          // 28: job ticket text
    kShortReply,          // 29: device event
    kHandOver,            // 30: text query
    kHandOver,            // 31: restart with text
};

// Requests 17 and 19 name a job's file; 8 and 9 set a workflow's flag.
Body JobFileBody(int32_t jobId, int32_t fileNumber, const char* path) {
  // The path is the last field: 36 + 260 = 296. ConvertMessageTexts has the same offset and size
  // for types 17 and 19, so a change must be made in both places.
  Body b(296);
  b.Int(28, jobId).Int(32, fileNumber).Text(36, 260, path);
  return b;
}
Body WorkflowFlagBody(int32_t workflowId, bool flag) {
  Body b(36);
  // The flag takes a whole word, 1 or 0, so setting and clearing share one request type.
  b.Int(28, workflowId).Int(32, flag ? 1 : 0);
  return b;
}
Body JobCommandBody(int32_t target, uint8_t subCommand) {
  // Sized for the longest job command, whose last word is at 52. The shorter overloads send the
  // same 56 bytes, with the values they lack as 0.
  Body b(56);
  b.Int(28, target).Byte(32, subCommand);
  return b;
}

}  // namespace

// The senders all end here. The header is stamped into the caller's bytes in place, replacing what
// was there, and this happens even when the call then returns kNotConnected. `m` must have room
// for the header; that isn't checked here.
int CRpc::SendRequest(uint8_t* m, uint32_t length, uint16_t slot, uint16_t type, uint32_t seq) {
  Put32(m + kLengthOffset, length);
  Put16(m + kSlotOffset, slot);
  Put16(m + kPeerOffset, 0);
  Put16(m + kTypeOffset, type);
  Put32(m + kSequenceOffset, seq);
  Put32(m + kTicksOffset, static_cast<uint32_t>(platform::Ticks()));
  Put32(m + kStatusOffset, 0);
  // Requests go out from the connected client side only; a host gets the same error as a missing
  // connection.
  if (!IsConnected() || IsHost()) return qoerr::kNotConnected;
  return SendMessage(m);
}

int CRpc::SendRequest(std::vector<uint8_t>& m, uint16_t slot, uint16_t type, uint32_t seq) {
  return SendRequest(m.data(), static_cast<uint32_t>(m.size()), slot, type, seq);
}

int CRpc::SendCallerBuilt(uint8_t* m, uint32_t length, uint16_t slot, uint16_t type, uint32_t seq) {
  // SendRequest writes the header words unchecked, so a null or too short buffer is refused first.
  // `length` is taken as given and replaces any length word already in the message.
  if (!m || length < kHeaderSize) return qoerr::kInvalidArgument;
  return SendRequest(m, length, slot, type, seq);
}

// The common part of the waiters: the row of `type` decides how the buffer is prepared. `type`
// must be 0 to 31, as it indexes the table unchecked. For type 5 the length word becomes 220, for
// 6, 30 and 31 it becomes 0, and for 14 it stays as the caller set it.
int CRpc::WaitFor(uint16_t slot, uint32_t seq, uint8_t* buffer, int type) {
  if (!buffer) return qoerr::kInvalidArgument;
  const ReplyForm& form = kReplyForms[type];
  if (!form.callerCapacity) Put32(buffer + kLengthOffset, form.capacity);
  if (!IsConnected() || IsHost()) return qoerr::kNotConnected;
  return WaitReply(slot, seq, buffer, type, form.pump);
}

// ---- 1, 2, 3, 15: session ---------------------------------------------------

int CRpc::SendLogin(uint16_t slot, uint32_t seq, const char* user, const char* password,
                    int32_t clientVersion) {
  // User and password take 32 bytes each, at 32 and 64, which ends the body at 96.
  // ConvertMessageTexts uses the same offsets for type 1.
  return SendRequest(
      Body(96).Int(28, clientVersion).Text(32, 32, user).Text(64, 32, password).Bytes(), slot, 1,
      seq);
}
// The buffer must hold 552 bytes. Like type 3, and unlike the other replies, this one is waited
// for with `pump` off.
int CRpc::WaitLogin(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 1);
}

int CRpc::SendLogout(uint16_t slot, uint32_t seq) {
  return SendRequest(Body(32).Bytes(), slot, kLogoutRequest, seq);
}
int CRpc::WaitLogout(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, kLogoutRequest);
}

int CRpc::SendChangePassword(uint16_t slot, uint32_t seq, const char* first, const char* second) {
  // The layout of the login with 0 in place of the client version, so types 1 and 3 can share one
  // case in ConvertMessageTexts.
  return SendRequest(Body(96).Int(28, 0).Text(32, 32, first).Text(64, 32, second).Bytes(), slot, 3,
                     seq);
}
int CRpc::WaitChangePassword(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 3);
}

int CRpc::SendKeepAlive(uint16_t slot, uint32_t seq) {
  return SendRequest(Body(32).Bytes(), slot, 15, seq);
}

// ---- 4 to 10, 16: workflows and actions ----------------------------------------

int CRpc::SendCreateWorkflow(uint16_t slot, uint32_t seq, const char* name) {
  return SendRequest(Body(92).Text(28, 64, name).Bytes(), slot, 4, seq);
}
int CRpc::WaitCreateWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 4);
}

int CRpc::SendReadAction(uint16_t slot, uint32_t seq, int32_t index) {
  return SendRequest(Body(32).Int(28, index).Bytes(), slot, 5, seq);
}
int CRpc::WaitReadAction(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 5);
}

int CRpc::SendFetchWorkflow(uint16_t slot, uint32_t seq, const char* name) {
  // The forced zero keeps the name terminated at the price of the last byte: at most 63 bytes of
  // it are sent.
  return SendRequest(Body(92).Text(28, 64, name, true).Bytes(), slot, 6, seq);
}
int CRpc::WaitFetchWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  // A workflow has a varying number of steps, so the length word goes in as 0 instead of a fixed
  // capacity.
  return WaitFor(slot, seq, b, 6);
}

int CRpc::SendSaveWorkflow(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 7, seq);
}
int CRpc::WaitSaveWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 7);
}

int CRpc::SendSaveJobWorkflow(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  // The workflow record starts at 32 here, one word later than the 28 of request 7;
  // ConvertMessageTexts has a separate case for each.
  return SendCallerBuilt(m, length, slot, 16, seq);
}
int CRpc::WaitSaveJobWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 16);
}

int CRpc::SendLockWorkflow(uint16_t slot, uint32_t seq, int32_t workflowId, bool lock) {
  return SendRequest(WorkflowFlagBody(workflowId, lock).Bytes(), slot, 8, seq);
}
int CRpc::WaitLockWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 8);
}

int CRpc::SendEnableWorkflow(uint16_t slot, uint32_t seq, int32_t workflowId, bool enable) {
  return SendRequest(WorkflowFlagBody(workflowId, enable).Bytes(), slot, 9, seq);
}
int CRpc::WaitEnableWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 9);
}

int CRpc::SendDeleteWorkflow(uint16_t slot, uint32_t seq, int32_t workflowId) {
  return SendRequest(Body(32).Int(28, workflowId).Bytes(), slot, 10, seq);
}
int CRpc::WaitDeleteWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 10);
}

// ---- 17, 19, 23, 20: files ------------------------------------------------------

int CRpc::SendDeleteJobFile(uint16_t slot, uint32_t seq, int32_t jobId, int32_t fileNumber,
                            const char* path) {
  return SendRequest(JobFileBody(jobId, fileNumber, path).Bytes(), slot, 17, seq);
}
int CRpc::WaitDeleteJobFile(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 17);
}

int CRpc::SendJobFile(uint16_t slot, uint32_t seq, int32_t jobId, int32_t fileNumber,
                      const char* path) {
  return SendRequest(JobFileBody(jobId, fileNumber, path).Bytes(), slot, 19, seq);
}
int CRpc::WaitSendJobFile(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 19);
}

int CRpc::SendFileSelectionList(uint16_t slot, uint32_t seq, int32_t first, int32_t second,
                                const CStringList& names) {
  // The names are walked twice: first to refuse an overlong one and add up the bytes, then to pack
  // them. Nothing is built or sent if a name is refused.
  const int n = names.GetCount();
  uint32_t total = 0;
  for (POSITION p = names.GetHeadPosition(); p;) {
    const CStdStr& name = const_cast<CStringList&>(names).GetNext(p);
    // With its terminator a name may take 260 bytes, so 259 bytes pass and 260 don't. The buffer
    // size below depends on this limit.
    if (name.size() >= 260) return qoerr::kInvalidArgument;
    total += static_cast<uint32_t>(name.size()) + 1;
  }
  std::vector<uint8_t> m;
  try {
    // Room for 260 bytes per name, the worst case, so the packing loop needs no bounds checks.
    m.assign(44 + 260 * static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return qoerr::kOutOfMemory;
  }
  Put32(m.data() + 28, static_cast<uint32_t>(first));
  Put32(m.data() + 32, static_cast<uint32_t>(second));
  Put32(m.data() + 36, static_cast<uint32_t>(n));
  // The names lie end to end, each with its zero. For "a.pdf" and "bc" the total is 6 + 3 = 9, and
  // they start at 40 and 46.
  uint32_t at = 40;
  for (POSITION p = names.GetHeadPosition(); p;) {
    const CStdStr& name = const_cast<CStringList&>(names).GetNext(p);
    std::memcpy(m.data() + at, name.c_str(), name.size() + 1);
    at += static_cast<uint32_t>(name.size()) + 1;
  }
  // Only the used part is sent: 40 fixed bytes, the names and 4 zero bytes after them. In the
  // example that is 53 bytes out of a buffer of 564, hence the overload with an explicit length.
  return SendRequest(m.data(), 44 + total, slot, 23, seq);
}
int CRpc::WaitFileSelectionList(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 23);
}

int CRpc::SendCopyFileToWorkflow(uint16_t slot, uint32_t seq, int32_t first, int32_t second,
                                 int32_t third, const char* path) {
  return SendRequest(
      Body(300).Int(28, first).Int(32, second).Int(36, third).Text(40, 260, path).Bytes(), slot, 20,
      seq);
}
int CRpc::WaitCopyFileToWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 20);
}

// ---- 22, 21, 11: commands and queries ----------------------------------------

int CRpc::SendBatchJobCommand(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 22, seq);
}
int CRpc::WaitBatchJobCommand(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 22);
}

int CRpc::SendServerQuery(uint16_t slot, uint32_t seq, int32_t subCommand, int32_t v1, int32_t v2,
                          int32_t v3, int32_t v4, const void* text1, uint32_t length1,
                          const void* text2, uint32_t length2) {
  // The texts lie between the values and their two length words: 48 + 260 = 308, 308 + 1024 =
  // 1332, and the lengths at 1332 and 1336 end the body at 1340. ConvertMessageTexts converts both
  // fields in either direction.
  Body body(1340);
  body.Int(28, subCommand).Int(32, v1).Int(36, v2).Int(40, v3).Int(44, v4);
  std::vector<uint8_t>& m = body.Bytes();
  // A text given with a length is copied as bytes (at most the field less
  // one) and its length sent; a zero-terminated one is cut at the field.
  auto copy = [&](uint32_t offset, const void* text, uint32_t length, uint32_t room) -> uint32_t {
    if (!text) return 0;
    if (length > 0) {
      // Keeps the field's last byte 0: a `length2` of 2000 becomes 1023, and 1023 is also what
      // goes into the word at 1336.
      length = std::min(length, room - 1);
      std::memcpy(m.data() + offset, text, length);
      return length;
    }
    std::memcpy(m.data() + offset, text, strnlen(static_cast<const char*>(text), room));
    return 0;
  };
  body.Int(1332, static_cast<int32_t>(copy(48, text1, length1, 260)));
  body.Int(1336, static_cast<int32_t>(copy(308, text2, length2, 1024)));
  return SendRequest(m, slot, 21, seq);
}
int CRpc::WaitServerQuery(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 21);
}

int CRpc::SendJobCommand(uint16_t slot, uint32_t seq, int32_t target, uint8_t subCommand) {
  return SendRequest(JobCommandBody(target, subCommand).Bytes(), slot, 11, seq);
}

int CRpc::SendJobCommand(uint16_t slot, uint32_t seq, int32_t target, int32_t firstValue,
                         uint8_t subCommand) {
  return SendRequest(JobCommandBody(target, subCommand).Int(36, firstValue).Bytes(), slot, 11, seq);
}

int CRpc::SendJobCommand(uint16_t slot, uint32_t seq, int32_t target, uint8_t subCommand,
                         int32_t v1, int32_t v2, uint16_t v3, uint16_t v4, int32_t v5, int32_t v6) {
  Body body = JobCommandBody(target, subCommand);
  // The two 16-bit values share the word at 44, so v5 follows at 48 and v6 ends the body at 56.
  body.Int(36, v1).Int(40, v2).Short(44, v3).Short(46, v4).Int(48, v5).Int(52, v6);
  return SendRequest(body.Bytes(), slot, 11, seq);
}
int CRpc::WaitJobCommand(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 11);
}

// ---- 13, 18, 12, 28: job texts ---------------------------------------------------

int CRpc::SendSetJobText(uint16_t slot, uint32_t seq, int32_t jobId, int32_t field,
                         const char* text) {
  return SendRequest(Body(100).Int(28, jobId).Int(32, field).Text(36, 64, text).Bytes(), slot, 13,
                     seq);
}
int CRpc::WaitSetJobText(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 13);
}

int CRpc::SendRenameJob(uint16_t slot, uint32_t seq, int32_t jobId, const char* name) {
  return SendRequest(Body(96).Int(28, jobId).Text(32, 64, name).Bytes(), slot, 18, seq);
}
int CRpc::WaitRenameJob(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 18);
}

int CRpc::SendAddJobLog(uint16_t slot, uint32_t seq, int32_t jobId, int32_t n1, int32_t n2,
                        int32_t n3, int32_t n4, const char* text) {
  Body body(180);
  // Word 28 is fixed at 1, which puts the job id at 32 and not at 28 as in requests 13 and 18. At
  // most 127 bytes of text are sent.
  body.Int(28, 1).Int(32, jobId).Int(36, n1).Int(40, n2).Int(44, n3).Int(48, n4).Text(52, 128, text,
                                                                                      true);
  return SendRequest(body.Bytes(), slot, 12, seq);
}
int CRpc::WaitAddJobLog(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 12);
}

int CRpc::SendJobTicketText(uint16_t slot, uint32_t seq, int32_t n1, int32_t n2, int32_t n3,
                            const char* text) {
  return SendRequest(Body(1068).Int(28, n1).Int(32, n2).Int(36, n3).Text(40, 1028, text).Bytes(),
                     slot, 28, seq);
}
int CRpc::WaitJobTicketText(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 28);
}

// ---- 14: action parameters ----------------------------------------------------------

int CRpc::SendReadActionParams(uint16_t slot, uint32_t seq, uint16_t actionLow, uint16_t actionHigh,
                               int32_t value) {
  return SendRequest(Body(36).Short(28, actionLow).Short(30, actionHigh).Int(32, value).Bytes(),
                     slot, 14, seq);
}
// Type 14 is the only row with `callerCapacity`: the caller must put the size of `b` into its
// length word before each call, because WaitFor leaves that word alone.
int CRpc::WaitReadActionParams(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 14);
}

// ---- 24, 25, 26, 27: inks and adjustment sets -------------------------------------

int CRpc::SendJobInkData(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 24, seq);
}
int CRpc::WaitJobInkData(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 24);
}

int CRpc::SendCreateAdjustmentSet(uint16_t slot, uint32_t seq, const char* name, const char* text) {
  // The text ends at 92 + 512 = 604. From there on the body is zero, so the ink count that
  // InkBlock reads at 608 + 60 = 668 is 0 and no ink names are converted.
  return SendRequest(Body(896).Text(28, 64, name).Text(92, 512, text).Int(604, 0).Bytes(), slot, 25,
                     seq);
}
int CRpc::WaitCreateAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 25);
}

int CRpc::SendUpdateAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 26, seq);
}
int CRpc::WaitUpdateAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 26);
}

int CRpc::SendLockAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 27, seq);
}
int CRpc::WaitLockAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 27);
}

// ---- 29, 30, 31: devices and texts ---------------------------------------------------

int CRpc::SendDeviceEvent(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 29, seq);
}
int CRpc::WaitDeviceEvent(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 29);
}

int CRpc::SendTextQuery(uint16_t slot, uint32_t seq, const char* text) {
  // The length of what the field carries, then the field.
  const int32_t length = static_cast<int32_t>(text ? strnlen(text, 255) : 0);
  // Length and field agree at the limit: a text of 300 bytes gives 255, and the forced zero at
  // offset 303 leaves 255 bytes in the field.
  return SendRequest(Body(304).Int(44, length).Text(48, 256, text, true).Bytes(), slot, 30, seq);
}
int CRpc::WaitTextQuery(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 30);
}

int CRpc::SendRestartWithText(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 31, seq);
}
int CRpc::WaitRestartWithText(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 31);
}

// ---- Bodies of caller-built requests ----------------------------------------------------

std::vector<uint8_t> CRpc::BuildBatchJobCommand(int32_t operation, int32_t target,
                                                const std::vector<int32_t>& jobIds) {
  // The ids start at 48 and are followed by two words of -1. Three ids make a body of 68 bytes:
  // ids at 48, 52 and 56, then -1 at 60 and 64. Without ids the two words are at 48 and 52.
  const size_t n = jobIds.size();
  Body body(56 + 4 * n);
  body.Int(28, 1).Int(32, operation).Int(36, target).Int(40, -1).Int(44, static_cast<int32_t>(n));
  for (size_t i = 0; i < n; ++i) body.Int(static_cast<uint32_t>(48 + 4 * i), jobIds[i]);
  body.Int(static_cast<uint32_t>(48 + 4 * n), -1).Int(static_cast<uint32_t>(52 + 4 * n), -1);
  return body.WithLength();
}

std::vector<uint8_t> CRpc::BuildLockAdjustmentSet(int32_t setId, int32_t lockState) {
  return Body(52).Int(36, setId).Int(40, lockState).WithLength();
}

std::vector<uint8_t> CRpc::BuildDeviceEvent(const int32_t words[12], const char* text) {
  Body body(332);
  // C++ doesn't enforce the array size in the parameter, so the caller must supply 12 values. They
  // fill 28 to 75, right up to the text.
  for (uint32_t i = 0; i < 12; ++i) body.Int(28 + 4 * i, words[i]);
  return body.Text(76, 256, text, true).WithLength();
}

std::vector<uint8_t> CRpc::BuildRestartWithText(const int32_t numbers[4], const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  // 53 is 48 fixed bytes, the terminator and 4 more zero bytes. For "abc" the body has 56 bytes,
  // the word at 44 is 4, the text is at 48 to 50 and the rest is zero.
  Body body(53 + length);
  for (uint32_t i = 0; i < 4; ++i) body.Int(28 + 4 * i, numbers[i]);
  // The text with its terminating zero.
  body.Int(44, static_cast<int32_t>(length + 1)).Text(48, static_cast<uint32_t>(length), text);
  return body.WithLength();
}
