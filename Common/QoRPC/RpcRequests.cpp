// The request senders and reply waiters of every request type.

#include "Common/Errors/ErrorCodes.h"
#include "Common/QoRPC/Rpc.h"
#include "platform/clock/Ticks.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace rpc;

namespace {

// A text cut at `size` bytes and padded with zero bytes; with `forceZero` the
// last byte is 0 whatever the text.
void PutText(uint8_t* m, uint32_t offset, uint32_t size, const char* text, bool forceZero = false) {
  std::memset(m + offset, 0, size);
  if (text) std::memcpy(m + offset, text, strnlen(text, size));
  if (forceZero) m[offset + size - 1] = 0;
}

void PutInt(uint8_t* m, uint32_t offset, int32_t v) { Put32(m + offset, static_cast<uint32_t>(v)); }

// Reply capacities and whether the waiter pumps.
constexpr uint32_t kSmallReply = 32;
constexpr uint32_t kLoginReply = 552;
constexpr uint32_t kActionReply = 220;
constexpr uint32_t kQueryReply = 1340;

}  // namespace

int CRpc::SendRequest(uint8_t* m, uint32_t length, uint16_t slot, uint16_t type, uint32_t seq) {
  Put32(m + kLengthOffset, length);
  Put16(m + kSlotOffset, slot);
  Put16(m + kPeerOffset, 0);
  Put16(m + kTypeOffset, type);
  Put32(m + kSequenceOffset, seq);
  Put32(m + kTicksOffset, static_cast<uint32_t>(platform::Ticks()));
  Put32(m + kStatusOffset, 0);
  if (!IsConnected() || IsHost()) return qoerr::kNotConnected;
  return SendMessage(m);
}

int CRpc::SendCallerBuilt(uint8_t* m, uint32_t length, uint16_t slot, uint16_t type, uint32_t seq) {
  if (!m || length < kHeaderSize) return qoerr::kInvalidArgument;
  return SendRequest(m, length, slot, type, seq);
}

int CRpc::WaitFor(uint16_t slot, uint32_t seq, uint8_t* buffer, int type, uint32_t capacity, bool pump) {
  if (!buffer) return qoerr::kInvalidArgument;
  Put32(buffer + kLengthOffset, capacity);
  if (!IsConnected() || IsHost()) return qoerr::kNotConnected;
  return WaitReply(slot, seq, buffer, type, pump);
}

// ---- 1, 2, 3, 15: session ---------------------------------------------------

int CRpc::SendLogin(uint16_t slot, uint32_t seq, const char* user, const char* password) {
  std::array<uint8_t, 96> m{};
  PutInt(m.data(), 28, 2500);
  PutText(m.data(), 32, 32, user);
  PutText(m.data(), 64, 32, password);
  return SendRequest(m.data(), m.size(), slot, 1, seq);
}
int CRpc::WaitLogin(uint16_t slot, uint32_t seq, uint8_t* b) { return WaitFor(slot, seq, b, 1, kLoginReply, false); }

int CRpc::SendLogout(uint16_t slot, uint32_t seq) {
  std::array<uint8_t, 32> m{};
  return SendRequest(m.data(), m.size(), slot, 2, seq);
}
int CRpc::WaitLogout(uint16_t slot, uint32_t seq, uint8_t* b) { return WaitFor(slot, seq, b, 2, kSmallReply, true); }

int CRpc::SendChangePassword(uint16_t slot, uint32_t seq, const char* first, const char* second) {
  std::array<uint8_t, 96> m{};
  PutInt(m.data(), 28, 0);
  PutText(m.data(), 32, 32, first);
  PutText(m.data(), 64, 32, second);
  return SendRequest(m.data(), m.size(), slot, 3, seq);
}
int CRpc::WaitChangePassword(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 3, kLoginReply, false);
}

int CRpc::SendKeepAlive(uint16_t slot, uint32_t seq) {
  std::array<uint8_t, 32> m{};
  return SendRequest(m.data(), m.size(), slot, 15, seq);
}

// ---- 4 to 10: workflows and actions --------------------------------------------

int CRpc::SendCreateWorkflow(uint16_t slot, uint32_t seq, const char* name) {
  std::array<uint8_t, 92> m{};
  PutText(m.data(), 28, 64, name);
  return SendRequest(m.data(), m.size(), slot, 4, seq);
}
int CRpc::WaitCreateWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 4, kSmallReply, true);
}

int CRpc::SendReadAction(uint16_t slot, uint32_t seq, int32_t index) {
  std::array<uint8_t, 32> m{};
  PutInt(m.data(), 28, index);
  return SendRequest(m.data(), m.size(), slot, 5, seq);
}
int CRpc::WaitReadAction(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 5, kActionReply, true);
}

int CRpc::SendFetchWorkflow(uint16_t slot, uint32_t seq, const char* name) {
  std::array<uint8_t, 92> m{};
  PutText(m.data(), 28, 64, name, true);
  return SendRequest(m.data(), m.size(), slot, 6, seq);
}
int CRpc::WaitFetchWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) { return WaitFor(slot, seq, b, 6, 0, true); }

int CRpc::SendSaveWorkflow(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 7, seq);
}
int CRpc::WaitSaveWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 7, kSmallReply, true);
}

int CRpc::SendSaveJobWorkflow(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 16, seq);
}
int CRpc::WaitSaveJobWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 16, kSmallReply, true);
}

int CRpc::SendLockWorkflow(uint16_t slot, uint32_t seq, int32_t workflowId, bool lock) {
  std::array<uint8_t, 36> m{};
  PutInt(m.data(), 28, workflowId);
  PutInt(m.data(), 32, lock ? 1 : 0);
  return SendRequest(m.data(), m.size(), slot, 8, seq);
}
int CRpc::WaitLockWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 8, kSmallReply, true);
}

int CRpc::SendEnableWorkflow(uint16_t slot, uint32_t seq, int32_t workflowId, bool enable) {
  std::array<uint8_t, 36> m{};
  PutInt(m.data(), 28, workflowId);
  PutInt(m.data(), 32, enable ? 1 : 0);
  return SendRequest(m.data(), m.size(), slot, 9, seq);
}
int CRpc::WaitEnableWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 9, kSmallReply, true);
}

int CRpc::SendDeleteWorkflow(uint16_t slot, uint32_t seq, int32_t workflowId) {
  std::array<uint8_t, 32> m{};
  PutInt(m.data(), 28, workflowId);
  return SendRequest(m.data(), m.size(), slot, 10, seq);
}
int CRpc::WaitDeleteWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 10, kSmallReply, true);
}

// ---- 17, 19, 23, 20: files ------------------------------------------------------

int CRpc::SendDeleteJobFile(uint16_t slot, uint32_t seq, int32_t jobId, int32_t fileNumber, const char* path) {
  std::array<uint8_t, 296> m{};
  PutInt(m.data(), 28, jobId);
  PutInt(m.data(), 32, fileNumber);
  PutText(m.data(), 36, 260, path);
  return SendRequest(m.data(), m.size(), slot, 17, seq);
}
int CRpc::WaitDeleteJobFile(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 17, kSmallReply, true);
}

int CRpc::SendJobFile(uint16_t slot, uint32_t seq, int32_t jobId, int32_t fileNumber, const char* path) {
  std::array<uint8_t, 296> m{};
  PutInt(m.data(), 28, jobId);
  PutInt(m.data(), 32, fileNumber);
  PutText(m.data(), 36, 260, path);
  return SendRequest(m.data(), m.size(), slot, 19, seq);
}
int CRpc::WaitSendJobFile(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 19, kSmallReply, true);
}

int CRpc::SendFileSelectionList(uint16_t slot, uint32_t seq, int32_t first, int32_t second,
                                const CStringList& names) {
  const int n = names.GetCount();
  uint32_t total = 0;
  for (POSITION p = names.GetHeadPosition(); p;) {
    const CStdStr& name = const_cast<CStringList&>(names).GetNext(p);
    if (name.size() >= 260) return qoerr::kInvalidArgument;
    total += static_cast<uint32_t>(name.size()) + 1;
  }
  std::vector<uint8_t> m;
  try {
    m.assign(44 + 260 * static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return qoerr::kOutOfMemory;
  }
  PutInt(m.data(), 28, first);
  PutInt(m.data(), 32, second);
  PutInt(m.data(), 36, n);
  uint32_t at = 40;
  for (POSITION p = names.GetHeadPosition(); p;) {
    const CStdStr& name = const_cast<CStringList&>(names).GetNext(p);
    std::memcpy(m.data() + at, name.c_str(), name.size() + 1);
    at += static_cast<uint32_t>(name.size()) + 1;
  }
  return SendRequest(m.data(), 44 + total, slot, 23, seq);
}
int CRpc::WaitFileSelectionList(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 23, kSmallReply, true);
}

int CRpc::SendCopyFileToWorkflow(uint16_t slot, uint32_t seq, int32_t first, int32_t second, int32_t third,
                                 const char* path) {
  std::array<uint8_t, 300> m{};
  PutInt(m.data(), 28, first);
  PutInt(m.data(), 32, second);
  PutInt(m.data(), 36, third);
  PutText(m.data(), 40, 260, path);
  return SendRequest(m.data(), m.size(), slot, 20, seq);
}
int CRpc::WaitCopyFileToWorkflow(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 20, kSmallReply, true);
}

// ---- 22, 21, 11: commands and queries ----------------------------------------

int CRpc::SendBatchJobCommand(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 22, seq);
}
int CRpc::WaitBatchJobCommand(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 22, kSmallReply, true);
}

int CRpc::SendServerQuery(uint16_t slot, uint32_t seq, int32_t subCommand, int32_t v1, int32_t v2, int32_t v3,
                          int32_t v4, const void* text1, uint32_t length1, const void* text2, uint32_t length2) {
  std::vector<uint8_t> m(1340, 0);
  PutInt(m.data(), 28, subCommand);
  PutInt(m.data(), 32, v1);
  PutInt(m.data(), 36, v2);
  PutInt(m.data(), 40, v3);
  PutInt(m.data(), 44, v4);
  auto copy = [&](uint32_t offset, const void* text, uint32_t length, uint32_t room) -> uint32_t {
    if (!text) return 0;
    if (length > 0) {
      length = std::min(length, room - 1);
      std::memcpy(m.data() + offset, text, length);
      return length;
    }
    std::memcpy(m.data() + offset, text, strnlen(static_cast<const char*>(text), room));
    return 0;
  };
  PutInt(m.data(), 1332, static_cast<int32_t>(copy(48, text1, length1, 260)));
  PutInt(m.data(), 1336, static_cast<int32_t>(copy(308, text2, length2, 1024)));
  return SendRequest(m.data(), m.size(), slot, 21, seq);
}
int CRpc::WaitServerQuery(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 21, kQueryReply, true);
}

int CRpc::SendJobCommand(uint16_t slot, uint32_t seq, int32_t target, uint8_t subCommand) {
  std::array<uint8_t, 56> m{};
  PutInt(m.data(), 28, target);
  m[32] = subCommand;
  return SendRequest(m.data(), m.size(), slot, 11, seq);
}

int CRpc::SendJobCommand(uint16_t slot, uint32_t seq, int32_t target, int32_t firstValue, uint8_t subCommand) {
  std::array<uint8_t, 56> m{};
  PutInt(m.data(), 28, target);
  m[32] = subCommand;
  PutInt(m.data(), 36, firstValue);
  return SendRequest(m.data(), m.size(), slot, 11, seq);
}

int CRpc::SendJobCommand(uint16_t slot, uint32_t seq, int32_t target, uint8_t subCommand, int32_t v1, int32_t v2,
                         uint16_t v3, uint16_t v4, int32_t v5, int32_t v6) {
  std::array<uint8_t, 56> m{};
  PutInt(m.data(), 28, target);
  m[32] = subCommand;
  PutInt(m.data(), 36, v1);
  PutInt(m.data(), 40, v2);
  Put16(m.data() + 44, v3);
  Put16(m.data() + 46, v4);
  PutInt(m.data(), 48, v5);
  PutInt(m.data(), 52, v6);
  return SendRequest(m.data(), m.size(), slot, 11, seq);
}
int CRpc::WaitJobCommand(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 11, kSmallReply, true);
}

// ---- 13, 18, 12, 28: job texts ---------------------------------------------------

int CRpc::SendSetJobText(uint16_t slot, uint32_t seq, int32_t jobId, int32_t field, const char* text) {
  std::array<uint8_t, 100> m{};
  PutInt(m.data(), 28, jobId);
  PutInt(m.data(), 32, field);
  PutText(m.data(), 36, 64, text);
  return SendRequest(m.data(), m.size(), slot, 13, seq);
}
int CRpc::WaitSetJobText(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 13, kSmallReply, true);
}

int CRpc::SendRenameJob(uint16_t slot, uint32_t seq, int32_t jobId, const char* name) {
  std::array<uint8_t, 96> m{};
  PutInt(m.data(), 28, jobId);
  PutText(m.data(), 32, 64, name);
  return SendRequest(m.data(), m.size(), slot, 18, seq);
}
int CRpc::WaitRenameJob(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 18, kSmallReply, true);
}

int CRpc::SendAddJobLog(uint16_t slot, uint32_t seq, int32_t jobId, int32_t n1, int32_t n2, int32_t n3, int32_t n4,
                        const char* text) {
  std::array<uint8_t, 180> m{};
  PutInt(m.data(), 28, 1);
  PutInt(m.data(), 32, jobId);
  PutInt(m.data(), 36, n1);
  PutInt(m.data(), 40, n2);
  PutInt(m.data(), 44, n3);
  PutInt(m.data(), 48, n4);
  PutText(m.data(), 52, 128, text, true);
  return SendRequest(m.data(), m.size(), slot, 12, seq);
}
int CRpc::WaitAddJobLog(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 12, kSmallReply, true);
}

int CRpc::SendJobTicketText(uint16_t slot, uint32_t seq, int32_t n1, int32_t n2, int32_t n3, const char* text) {
  std::vector<uint8_t> m(1068, 0);
  PutInt(m.data(), 28, n1);
  PutInt(m.data(), 32, n2);
  PutInt(m.data(), 36, n3);
  PutText(m.data(), 40, 1028, text);
  return SendRequest(m.data(), m.size(), slot, 28, seq);
}
int CRpc::WaitJobTicketText(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 28, kSmallReply, true);
}

// ---- 14: action parameters ----------------------------------------------------------

int CRpc::SendReadActionParams(uint16_t slot, uint32_t seq, uint16_t actionLow, uint16_t actionHigh, int32_t value) {
  std::array<uint8_t, 36> m{};
  Put16(m.data() + 28, actionLow);
  Put16(m.data() + 30, actionHigh);
  PutInt(m.data(), 32, value);
  return SendRequest(m.data(), m.size(), slot, 14, seq);
}
int CRpc::WaitReadActionParams(uint16_t slot, uint32_t seq, uint8_t* b) {
  if (!b) return qoerr::kInvalidArgument;
  if (!IsConnected() || IsHost()) return qoerr::kNotConnected;
  return WaitReply(slot, seq, b, 14, true);
}

// ---- 24, 25, 26, 27: inks and adjustment sets -------------------------------------

int CRpc::SendJobInkData(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 24, seq);
}
int CRpc::WaitJobInkData(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 24, kSmallReply, true);
}

int CRpc::SendCreateAdjustmentSet(uint16_t slot, uint32_t seq, const char* name, const char* text) {
  std::vector<uint8_t> m(896, 0);
  PutText(m.data(), 28, 64, name);
  PutText(m.data(), 92, 512, text);
  PutInt(m.data(), 604, 0);
  return SendRequest(m.data(), m.size(), slot, 25, seq);
}
int CRpc::WaitCreateAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 25, kSmallReply, true);
}

int CRpc::SendUpdateAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 26, seq);
}
int CRpc::WaitUpdateAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 26, kSmallReply, true);
}

int CRpc::SendLockAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 27, seq);
}
int CRpc::WaitLockAdjustmentSet(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 27, kSmallReply, true);
}

// ---- 29, 30, 31: devices and texts ---------------------------------------------------

int CRpc::SendDeviceEvent(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 29, seq);
}
int CRpc::WaitDeviceEvent(uint16_t slot, uint32_t seq, uint8_t* b) {
  return WaitFor(slot, seq, b, 29, kSmallReply, true);
}

int CRpc::SendTextQuery(uint16_t slot, uint32_t seq, const char* text) {
  std::array<uint8_t, 304> m{};
  // The length of what the field carries.
  PutInt(m.data(), 44, static_cast<int32_t>(text ? strnlen(text, 255) : 0));
  PutText(m.data(), 48, 256, text, true);
  return SendRequest(m.data(), m.size(), slot, 30, seq);
}
int CRpc::WaitTextQuery(uint16_t slot, uint32_t seq, uint8_t* b) { return WaitFor(slot, seq, b, 30, 0, true); }

int CRpc::SendRestartWithText(uint16_t slot, uint32_t seq, uint8_t* m, uint32_t length) {
  return SendCallerBuilt(m, length, slot, 31, seq);
}
int CRpc::WaitRestartWithText(uint16_t slot, uint32_t seq, uint8_t* b) { return WaitFor(slot, seq, b, 31, 0, true); }

// ---- Bodies of caller-built requests ----------------------------------------------------

std::vector<uint8_t> CRpc::BuildBatchJobCommand(int32_t operation, int32_t target, const std::vector<int32_t>& jobIds) {
  const size_t n = jobIds.size();
  std::vector<uint8_t> m(56 + 4 * n, 0);
  PutInt(m.data(), 28, 1);
  PutInt(m.data(), 32, operation);
  PutInt(m.data(), 36, target);
  Put32(m.data() + 40, 0xFFFFFFFFu);
  PutInt(m.data(), 44, static_cast<int32_t>(n));
  for (size_t i = 0; i < n; ++i) PutInt(m.data(), static_cast<uint32_t>(48 + 4 * i), jobIds[i]);
  std::memset(m.data() + 48 + 4 * n, 0xFF, 8);
  Put32(m.data(), static_cast<uint32_t>(m.size()));
  return m;
}

std::vector<uint8_t> CRpc::BuildLockAdjustmentSet(int32_t setId, int32_t lockState) {
  std::vector<uint8_t> m(52, 0);
  PutInt(m.data(), 36, setId);
  PutInt(m.data(), 40, lockState);
  Put32(m.data(), 52);
  return m;
}

std::vector<uint8_t> CRpc::BuildDeviceEvent(const int32_t words[12], const char* text) {
  std::vector<uint8_t> m(332, 0);
  for (int i = 0; i < 12; ++i) PutInt(m.data(), 28 + 4 * i, words[i]);
  PutText(m.data(), 76, 256, text, true);
  Put32(m.data(), 332);
  return m;
}

std::vector<uint8_t> CRpc::BuildRestartWithText(const int32_t numbers[4], const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  std::vector<uint8_t> m(53 + length, 0);
  for (int i = 0; i < 4; ++i) PutInt(m.data(), 28 + 4 * i, numbers[i]);
  PutInt(m.data(), 44, static_cast<int32_t>(length + 1));
  if (length) std::memcpy(m.data() + 48, text, length);
  Put32(m.data(), static_cast<uint32_t>(m.size()));
  return m;
}
