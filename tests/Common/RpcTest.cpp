#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Common/Errors/ErrorCodes.h"
#include "Common/QoRPC/Rpc.h"
#include "Common/QoRPC/TextEncoding.h"
#include "platform/clock/Ticks.h"
#include "platform/log/Log.h"
#include "tests/Common/LoopbackPeer.h"
#include "tools/everore-standin/Codec.h"

using namespace rpc;

namespace {

constexpr uint32_t kRpcTicks = 4242;

// A request fixture written from the protocol tables: the header with the
// stand-in's codec, then the body bytes one by one.
struct Fixture {
  std::vector<uint8_t> m;
  Fixture(uint16_t type, size_t length, uint16_t slot, uint32_t seq) : m(length, 0) {
    standin::Header h;
    h.length = static_cast<uint32_t>(length);
    h.clientSlot = slot;
    h.type = type;
    h.sequence = seq;
    h.sendTicks = kRpcTicks;
    standin::WriteHeader(h, m.data());
  }
  Fixture& U32(size_t at, uint32_t v) {
    standin::PutU32(m, at, v);
    return *this;
  }
  Fixture& U16(size_t at, uint16_t v) {
    m[at] = static_cast<uint8_t>(v);
    m[at + 1] = static_cast<uint8_t>(v >> 8);
    return *this;
  }
  Fixture& U8(size_t at, uint8_t v) {
    m[at] = v;
    return *this;
  }
  Fixture& Text(size_t at, const std::string& text) {
    std::memcpy(m.data() + at, text.data(), text.size());
    return *this;
  }
  Fixture& Fill(size_t at, size_t n, uint8_t v) {
    std::memset(m.data() + at, v, n);
    return *this;
  }
  std::vector<uint8_t> Done() {
    standin::StampChecksum(m.data());
    return m;
  }
};

std::vector<uint8_t> RpcReply(uint16_t type, uint16_t slot, uint32_t seq, int32_t status,
                              size_t length) {
  return standin::MakeMessage(type, slot, seq, status, length);
}

// Replies reach only the client slots a channel holds: the session holds all
// eight (owned by stand-in owners).
const void* SlotOwner(int slot) {
  return reinterpret_cast<const void*>(static_cast<intptr_t>(0x1000 + slot));
}

class RpcSession : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int slot = 1; slot <= kClientSlots; ++slot)
      ASSERT_EQ(rpc.RegisterClientSlot(SlotOwner(slot)), slot);
    ASSERT_EQ(rpc.JoinServer("127.0.0.1", peer.Port()), 0);
    ASSERT_TRUE(peer.Accept());
  }
  void TearDown() override {
    rpc.Disconnect();
    for (int slot = 1; slot <= kClientSlots; ++slot) rpc.ReleaseClientSlot(SlotOwner(slot));
  }

  // Pumps until the connection has been closed (bounded); the last error.
  int PumpUntilClosed() {
    int result = 0;
    for (int i = 0; i < 2000 && rpc.IsConnected(); ++i) {
      const int r = rpc.Pump();
      if (r) result = r;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return result;
  }

  // Writes bytes one at a time, each arriving as its own packet.
  void WriteBytewise(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
      const int64_t before = QoOpenPlayQueuedBytes(rpc.Transport().Endpoints(), 0);
      peer.Write({b});
      for (int i = 0; i < 2000 && QoOpenPlayQueuedBytes(rpc.Transport().Endpoints(), 0) == before;
           ++i) {
        rpc.Transport().EndpointHasData(0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  }

  // Pumps until `queue` holds `count` messages (bounded).
  bool PumpUntil(int queue, int count) {
    for (int i = 0; i < 3000; ++i) {
      rpc.Pump();
      int n = 0;
      uint32_t length;
      int type;
      (void)type;
      if (count == 0) return true;
      if (rpc.QueueHasMessage(queue, length)) n = 1;
      if (n && Count(queue) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Messages in a queue, counted by taking them out and putting them back.
  int Count(int queue) {
    std::vector<uint8_t*> taken;
    uint8_t buffer[kHandOverBufferSize];
    for (;;) {
      Put32(buffer, 0);
      if (rpc.Dequeue(queue, 0, buffer, 0) != 0) break;
      taken.push_back(HandedOverMessage(buffer));
    }
    for (uint8_t* m : taken) rpc.Enqueue(m);
    return static_cast<int>(taken.size());
  }

  LoopbackPeer peer;
  CRpc rpc;
};

}  // namespace

TEST(RpcHeader, ChecksumCoversEveryHeaderByteAndNoBodyByte) {
  std::vector<uint8_t> m(40, 0);
  Put32(m.data(), 40);
  Put16(m.data() + kTypeOffset, 11);
  Put32(m.data() + kSequenceOffset, 77);
  Put32(m.data() + 30, 0xDEADBEEF);
  CRpc::ComputeChecksum(m.data());
  EXPECT_TRUE(CRpc::VerifyChecksum(m.data()));
  EXPECT_TRUE(standin::ChecksumValid(m.data()));  // the stand-in's own code agrees
  EXPECT_FALSE(CRpc::VerifyChecksum(nullptr));
  for (size_t i = 0; i < kHeaderSize; ++i) {
    std::vector<uint8_t> bad = m;
    bad[i] ^= 0x10;
    EXPECT_FALSE(CRpc::VerifyChecksum(bad.data())) << "byte " << i;
  }
  m[35] ^= 0xFF;
  EXPECT_TRUE(CRpc::VerifyChecksum(m.data()));
}

TEST(RpcHeader, SequenceNumbersSkipZeroAndSlotsRunOut) {
  CRpc rpc;
  rpc.SetSequenceCounter(0xFFFFFFFD);
  EXPECT_EQ(rpc.NextSequenceNumber(), 0xFFFFFFFEu);
  EXPECT_EQ(rpc.NextSequenceNumber(), 0xFFFFFFFFu);
  EXPECT_EQ(rpc.NextSequenceNumber(), 1u);
  EXPECT_EQ(rpc.NextSequenceNumber(), 2u);

  const void* owners[9];
  for (int i = 0; i < 9; ++i) owners[i] = SlotOwner(0x100 + i);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rpc.RegisterClientSlot(owners[i]), i + 1);
  EXPECT_EQ(rpc.RegisterClientSlot(owners[8]), 0);
  rpc.ReleaseClientSlot(owners[3]);
  EXPECT_EQ(rpc.RegisterClientSlot(owners[8]), 4);
  for (const void* o : owners) rpc.ReleaseClientSlot(o);
}

TEST(RpcHeader, RequestsNeedAConnection) {
  CRpc rpc;
  uint8_t buffer[64];
  EXPECT_EQ(rpc.SendLogout(1, 5), qoerr::kNotConnected);
  EXPECT_EQ(rpc.WaitLogout(1, 5, buffer), qoerr::kNotConnected);
  EXPECT_EQ(rpc.JoinServer("", "1"), qoerr::kInvalidArgument);
  EXPECT_EQ(rpc.BroadcastAsPush(buffer), qoerr::kNotHost);
}

TEST_F(RpcSession, EveryRequestMatchesItsHandWrittenFixture) {
  platform::ManualTicks clock(kRpcTicks);
  const std::string user32(32, 'u');
  const std::string name64(64, 'n');
  CStringList names;
  names.AddTail("a");
  names.AddTail("bc");
  const std::vector<uint8_t> batch = CRpc::BuildBatchJobCommand(4, 9, {11, 12, 13});
  const int32_t numbers[4] = {1, 2, 3, 4};
  const std::vector<uint8_t> restart = CRpc::BuildRestartWithText(numbers, "hello");
  const std::vector<uint8_t> lock = CRpc::BuildLockAdjustmentSet(21, 1);
  const int32_t words[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<uint8_t> event = CRpc::BuildDeviceEvent(words, "paper out");
  std::vector<uint8_t> workflow(28 + 800, 0);
  std::memcpy(workflow.data() + 32, "Proof", 5);
  std::vector<uint8_t> inks(288, 0);  // an ink data block without inks, job id at 28
  Put32(inks.data() + 28, 1001);
  std::vector<uint8_t> adjustment(896, 0);  // set name, text, id, then the block
  std::memcpy(adjustment.data() + 28, "Set", 3);
  Put32(adjustment.data() + 604, 21);

  struct Case {
    const char* what;
    std::function<int()> send;
    std::vector<uint8_t> want;
  };
  auto callerBuilt = [](std::vector<uint8_t> m, uint16_t type, uint16_t slot, uint32_t seq) {
    Fixture f(type, m.size(), slot, seq);
    std::memcpy(f.m.data() + 28, m.data() + 28, m.size() - 28);
    return f.Done();
  };
  std::vector<Case> cases = {
      {"log in with a 32-character name",
       [&] { return rpc.SendLogin(1, 10, user32.c_str(), "pw"); },
       Fixture(1, 96, 1, 10).U32(28, 2500).Text(32, user32).Text(64, "pw").Done()},
      {"log out", [&] { return rpc.SendLogout(2, 11); }, Fixture(2, 32, 2, 11).Done()},
      {"change password", [&] { return rpc.SendChangePassword(1, 12, "old", "new"); },
       Fixture(3, 96, 1, 12).Text(32, "old").Text(64, "new").Done()},
      {"keep-alive", [&] { return rpc.SendKeepAlive(1, 13); }, Fixture(15, 32, 1, 13).Done()},
      {"create workflow", [&] { return rpc.SendCreateWorkflow(3, 14, name64.c_str()); },
       Fixture(4, 92, 3, 14).Text(28, name64).Done()},
      {"read action entry", [&] { return rpc.SendReadAction(3, 15, 7); },
       Fixture(5, 32, 3, 15).U32(28, 7).Done()},
      {"fetch workflow, last name byte forced to 0",
       [&] { return rpc.SendFetchWorkflow(3, 16, name64.c_str()); },
       Fixture(6, 92, 3, 16).Text(28, name64).U8(91, 0).Done()},
      {"save workflow",
       [&] {
         return rpc.SendSaveWorkflow(3, 17, workflow.data(),
                                     static_cast<uint32_t>(workflow.size()));
       },
       callerBuilt(workflow, 7, 3, 17)},
      {"lock workflow", [&] { return rpc.SendLockWorkflow(3, 18, 42, true); },
       Fixture(8, 36, 3, 18).U32(28, 42).U32(32, 1).Done()},
      {"disable workflow", [&] { return rpc.SendEnableWorkflow(3, 19, 42, false); },
       Fixture(9, 36, 3, 19).U32(28, 42).U32(32, 0).Done()},
      {"delete workflow", [&] { return rpc.SendDeleteWorkflow(3, 20, 42); },
       Fixture(10, 32, 3, 20).U32(28, 42).Done()},
      {"job command, target only", [&] { return rpc.SendJobCommand(4, 21, 1001, uint8_t{3}); },
       Fixture(11, 56, 4, 21).U32(28, 1001).U8(32, 3).Done()},
      {"job command with a value", [&] { return rpc.SendJobCommand(4, 22, 1001, -5, uint8_t{4}); },
       Fixture(11, 56, 4, 22).U32(28, 1001).U8(32, 4).U32(36, static_cast<uint32_t>(-5)).Done()},
      {"job command, every field",
       [&] {
         return rpc.SendJobCommand(4, 23, 1001, uint8_t{11}, 1, 2, uint16_t{0x0003},
                                   uint16_t{0x0004}, 5, 6);
       },
       Fixture(11, 56, 4, 23)
           .U32(28, 1001)
           .U8(32, 11)
           .U32(36, 1)
           .U32(40, 2)
           .U16(44, 3)
           .U16(46, 4)
           .U32(48, 5)
           .U32(52, 6)
           .Done()},
      {"add job log entry", [&] { return rpc.SendAddJobLog(4, 24, 1001, 1, 2, 3, 4, "done"); },
       Fixture(12, 180, 4, 24)
           .U32(28, 1)
           .U32(32, 1001)
           .U32(36, 1)
           .U32(40, 2)
           .U32(44, 3)
           .U32(48, 4)
           .Text(52, "done")
           .Done()},
      {"set job text field", [&] { return rpc.SendSetJobText(4, 25, 1001, 2, "note"); },
       Fixture(13, 100, 4, 25).U32(28, 1001).U32(32, 2).Text(36, "note").Done()},
      {"read action parameters", [&] { return rpc.SendReadActionParams(5, 26, 0x1111, 0x2222, 9); },
       Fixture(14, 36, 5, 26).U16(28, 0x1111).U16(30, 0x2222).U32(32, 9).Done()},
      {"save job workflow",
       [&] {
         return rpc.SendSaveJobWorkflow(4, 27, workflow.data(),
                                        static_cast<uint32_t>(workflow.size()));
       },
       callerBuilt(workflow, 16, 4, 27)},
      {"delete job file", [&] { return rpc.SendDeleteJobFile(4, 28, 1001, 2, "Vol:Jobs:a.pdf"); },
       Fixture(17, 296, 4, 28).U32(28, 1001).U32(32, 2).Text(36, "Vol:Jobs:a.pdf").Done()},
      {"rename job", [&] { return rpc.SendRenameJob(4, 29, 1001, "Cover"); },
       Fixture(18, 96, 4, 29).U32(28, 1001).Text(32, "Cover").Done()},
      {"send job file", [&] { return rpc.SendJobFile(4, 30, 1001, 3, "Vol:b.ps"); },
       Fixture(19, 296, 4, 30).U32(28, 1001).U32(32, 3).Text(36, "Vol:b.ps").Done()},
      {"copy job file into a workflow",
       [&] { return rpc.SendCopyFileToWorkflow(4, 31, 1, 2, 3, "Vol:c"); },
       Fixture(20, 300, 4, 31).U32(28, 1).U32(32, 2).U32(36, 3).Text(40, "Vol:c").Done()},
      {"server query with a counted second text",
       [&] { return rpc.SendServerQuery(6, 32, 3, 1, 2, 3, 4, "/srv/path", 0, "\x01\x00\x02", 3); },
       Fixture(21, 1340, 6, 32)
           .U32(28, 3)
           .U32(32, 1)
           .U32(36, 2)
           .U32(40, 3)
           .U32(44, 4)
           .Text(48, "/srv/path")
           .U8(308, 1)
           .U8(310, 2)
           .U32(1332, 0)
           .U32(1336, 3)
           .Done()},
      {"batch job command for 3 jobs",
       [&] {
         auto m = batch;
         return rpc.SendBatchJobCommand(4, 33, m.data(), static_cast<uint32_t>(m.size()));
       },
       Fixture(22, 68, 4, 33)
           .U32(28, 1)
           .U32(32, 4)
           .U32(36, 9)
           .U32(40, 0xFFFFFFFF)
           .U32(44, 3)
           .U32(48, 11)
           .U32(52, 12)
           .U32(56, 13)
           .Fill(60, 8, 0xFF)
           .Done()},
      {"file selection list", [&] { return rpc.SendFileSelectionList(4, 34, 7, 8, names); },
       Fixture(23, 49, 4, 34).U32(28, 7).U32(32, 8).U32(36, 2).Text(40, "a").Text(42, "bc").Done()},
      {"create adjustment set", [&] { return rpc.SendCreateAdjustmentSet(7, 35, "Set", "About"); },
       Fixture(25, 896, 7, 35).Text(28, "Set").Text(92, "About").Done()},
      {"job ink data",
       [&] {
         auto m = inks;
         return rpc.SendJobInkData(4, 41, m.data(), static_cast<uint32_t>(m.size()));
       },
       Fixture(24, 288, 4, 41).U32(28, 1001).Done()},
      {"update adjustment set",
       [&] {
         auto m = adjustment;
         return rpc.SendUpdateAdjustmentSet(7, 42, m.data(), static_cast<uint32_t>(m.size()));
       },
       Fixture(26, 896, 7, 42).Text(28, "Set").U32(604, 21).Done()},
      {"lock adjustment set",
       [&] {
         auto m = lock;
         return rpc.SendLockAdjustmentSet(7, 36, m.data(), static_cast<uint32_t>(m.size()));
       },
       Fixture(27, 52, 7, 36).U32(36, 21).U32(40, 1).Done()},
      {"job ticket text", [&] { return rpc.SendJobTicketText(4, 37, 1, 2, 3, "ticket"); },
       Fixture(28, 1068, 4, 37).U32(28, 1).U32(32, 2).U32(36, 3).Text(40, "ticket").Done()},
      {"device event",
       [&] {
         auto m = event;
         return rpc.SendDeviceEvent(8, 38, m.data(), static_cast<uint32_t>(m.size()));
       },
       Fixture(29, 332, 8, 38)
           .U32(28, 1)
           .U32(32, 2)
           .U32(36, 3)
           .U32(40, 4)
           .U32(44, 5)
           .U32(48, 6)
           .U32(52, 7)
           .U32(56, 8)
           .U32(60, 9)
           .U32(64, 10)
           .U32(68, 11)
           .U32(72, 12)
           .Text(76, "paper out")
           .Done()},
      {"text query", [&] { return rpc.SendTextQuery(8, 39, "status"); },
       Fixture(30, 304, 8, 39).U32(44, 6).Text(48, "status").Done()},
      {"restart with a 5-character text",
       [&] {
         auto m = restart;
         return rpc.SendRestartWithText(4, 40, m.data(), static_cast<uint32_t>(m.size()));
       },
       Fixture(31, 58, 4, 40)
           .U32(28, 1)
           .U32(32, 2)
           .U32(36, 3)
           .U32(40, 4)
           .U32(44, 6)
           .Text(48, "hello")
           .Done()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.send(), 0) << c.what;
    const std::vector<uint8_t> got = peer.Read(c.want.size());
    EXPECT_EQ(got, c.want) << c.what;
    if (got.size() >= kHeaderSize) {
      EXPECT_TRUE(standin::ChecksumValid(got.data())) << c.what;
    }
  }
  EXPECT_TRUE(peer.Quiet());
}

TEST_F(RpcSession, OneByteFragmentsAndGluedMessagesAreReassembled) {
  const std::vector<uint8_t> a = RpcReply(2, 1, 100, 0, 32);
  const std::vector<uint8_t> b = RpcReply(5, 1, 101, 0, 220);
  const std::vector<uint8_t> c = RpcReply(13, 1, 102, -21002, 32);
  WriteBytewise(a);  // the first packet holds 1 byte and nothing is pending
  std::vector<uint8_t> glued = b;
  glued.insert(glued.end(), c.begin(), c.begin() + 2);  // c's length word is split
  peer.Write(glued);
  ASSERT_TRUE(PumpUntil(1, 2));
  WriteBytewise(std::vector<uint8_t>(c.begin() + 2, c.end()));
  ASSERT_TRUE(PumpUntil(1, 3));

  std::vector<uint8_t> buffer(220);
  Put32(buffer.data(), 32);
  EXPECT_EQ(rpc.Dequeue(1, 2, buffer.data(), 100), 0);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 32), a);
  EXPECT_EQ(rpc.WaitSetJobText(1, 102, buffer.data()), 0);
  EXPECT_EQ(static_cast<int32_t>(Get32(buffer.data() + kStatusOffset)), -21002);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 32), c);
  EXPECT_EQ(rpc.WaitReadAction(1, 101, buffer.data()), 0);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 220), b);
  EXPECT_FALSE(rpc.QueueHasMessage(1));
}

// Freed message blocks carry the next messages: messages of several sizes,
// split over packets and arriving in pieces, come out whole and unchanged
// round after round in blocks earlier rounds freed (the bytes kept stay as
// the first round left them).
TEST_F(RpcSession, MessageBlocksAreReusedAndMessagesComeOutUnchanged) {
  TrimMessageBlocks(0);
  const uint32_t lengths[] = {40, 5000, 9000, 4097, 300};
  size_t kept = 0;
  for (uint32_t round = 0; round < 3; ++round) {
    std::vector<std::vector<uint8_t>> sent;
    std::vector<uint8_t> stream;
    for (uint32_t length : lengths) {
      std::vector<uint8_t> m =
          RpcReply(45, 0, round * 10 + static_cast<uint32_t>(sent.size()) + 1, 0, length);
      for (uint32_t i = kHeaderSize; i < length; ++i)
        m[i] = static_cast<uint8_t>(round * 31 + i * 7);
      stream.insert(stream.end(), m.begin(), m.end());
      sent.push_back(std::move(m));
    }
    for (size_t at = 0; at < stream.size(); at += 1500)
      peer.Write(std::vector<uint8_t>(
          stream.begin() + static_cast<long>(at),
          stream.begin() + static_cast<long>(std::min(at + 1500, stream.size()))));
    ASSERT_TRUE(PumpUntil(0, static_cast<int>(sent.size()))) << "round " << round;
    for (const std::vector<uint8_t>& want : sent) {
      uint8_t buffer[kHandOverBufferSize];
      Put32(buffer, 0);
      ASSERT_EQ(rpc.Dequeue(0, 45, buffer, 0), 0);
      uint8_t* message = HandedOverMessage(buffer);
      EXPECT_EQ(std::vector<uint8_t>(message, message + Get32(message)), want) << "round " << round;
      FreeMessage(message);
    }
    if (round == 0)
      kept = CachedMessageBytes();
    else
      EXPECT_EQ(CachedMessageBytes(), kept) << "round " << round;
  }
  EXPECT_GT(kept, 0u);
  TrimMessageBlocks(0);
  EXPECT_EQ(CachedMessageBytes(), 0u);
}

TEST_F(RpcSession, StaleRepliesAreDiscardedWhateverTheirLength) {
  // A short stale reply in front must not shrink the capacity that the right,
  // longer reply needs; a stale reply longer than the wait takes must not
  // stay in front of the right one as "buffer too small".
  for (const uint32_t staleLength : {32u, 600u}) {
    peer.Write(RpcReply(1, 2, 40, 0, staleLength));
    std::vector<uint8_t> right = RpcReply(1, 2, 41, 0, 552);
    right[295] = 'S';
    standin::StampChecksum(right.data());
    peer.Write(right);
    ASSERT_TRUE(PumpUntil(2, 2)) << staleLength;
    std::vector<uint8_t> buffer(552);
    EXPECT_EQ(rpc.WaitLogin(2, 41, buffer.data()), 0) << staleLength;
    EXPECT_EQ(buffer, right) << staleLength;
    EXPECT_FALSE(rpc.QueueHasMessage(2)) << staleLength;
  }
}

// Each waiter takes its type's reply into the capacity the protocol table
// gives (0: the message itself is handed over), refuses a longer one, and
// reads the network itself only where the table says it pumps.
TEST_F(RpcSession, EveryWaiterUsesItsTypesReplyCapacityAndPumping) {
  using Waiter = int (CRpc::*)(uint16_t, uint32_t, uint8_t*);
  struct Case {
    int type;
    Waiter wait;
    uint32_t capacity;  // 0: hand-over
    bool pump;
  } cases[] = {
      {1, &CRpc::WaitLogin, 552, false},
      {2, &CRpc::WaitLogout, 32, true},
      {3, &CRpc::WaitChangePassword, 552, false},
      {4, &CRpc::WaitCreateWorkflow, 32, true},
      {5, &CRpc::WaitReadAction, 220, true},
      {6, &CRpc::WaitFetchWorkflow, 0, true},
      {7, &CRpc::WaitSaveWorkflow, 32, true},
      {8, &CRpc::WaitLockWorkflow, 32, true},
      {9, &CRpc::WaitEnableWorkflow, 32, true},
      {10, &CRpc::WaitDeleteWorkflow, 32, true},
      {11, &CRpc::WaitJobCommand, 32, true},
      {12, &CRpc::WaitAddJobLog, 32, true},
      {13, &CRpc::WaitSetJobText, 32, true},
      {16, &CRpc::WaitSaveJobWorkflow, 32, true},
      {17, &CRpc::WaitDeleteJobFile, 32, true},
      {18, &CRpc::WaitRenameJob, 32, true},
      {19, &CRpc::WaitSendJobFile, 32, true},
      {20, &CRpc::WaitCopyFileToWorkflow, 32, true},
      {21, &CRpc::WaitServerQuery, 1340, true},
      {22, &CRpc::WaitBatchJobCommand, 32, true},
      {23, &CRpc::WaitFileSelectionList, 32, true},
      {24, &CRpc::WaitJobInkData, 32, true},
      {25, &CRpc::WaitCreateAdjustmentSet, 32, true},
      {26, &CRpc::WaitUpdateAdjustmentSet, 32, true},
      {27, &CRpc::WaitLockAdjustmentSet, 32, true},
      {28, &CRpc::WaitJobTicketText, 32, true},
      {29, &CRpc::WaitDeviceEvent, 32, true},
      {30, &CRpc::WaitTextQuery, 0, true},
      {31, &CRpc::WaitRestartWithText, 0, true},
  };
  // Every reading of the clock moves it on by a second: a wait that finds
  // nothing gives up after a few rounds.
  std::atomic<uint64_t> now{60 * 1000};
  platform::SetTickSource([&] { return now.fetch_add(60); });
  for (const Case& c : cases) {
    const std::string what = "type " + std::to_string(c.type);
    const auto type = static_cast<uint16_t>(c.type);
    const uint32_t seq = 300 + c.type;
    std::vector<uint8_t> buffer(1400, 0xAA);
    if (c.capacity > 0) {
      // One word more than the capacity stays queued.
      peer.Write(RpcReply(type, 1, seq, 0, c.capacity + 4));
      ASSERT_TRUE(PumpUntil(1, 1)) << what;
      EXPECT_EQ((rpc.*c.wait)(1, seq, buffer.data()), qoerr::kReplyTimeout) << what;
      EXPECT_EQ(rpc.Dequeue(1, c.type, nullptr, 0), 0) << what;
    }
    const std::vector<uint8_t> reply = RpcReply(type, 1, seq, 0, c.capacity > 0 ? c.capacity : 40);
    peer.Write(reply);
    if (!c.pump) {
      EXPECT_EQ((rpc.*c.wait)(1, seq, buffer.data()), qoerr::kReplyTimeout) << what;
      ASSERT_TRUE(PumpUntil(1, 1)) << what;
    }
    int result = qoerr::kReplyTimeout;
    // A pumping waiter may give up before the reply has crossed loopback.
    for (int i = 0; i < 200 && result == qoerr::kReplyTimeout; ++i)
      result = (rpc.*c.wait)(1, seq, buffer.data());
    ASSERT_EQ(result, 0) << what;
    if (c.capacity > 0) {
      EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + reply.size()), reply) << what;
    } else {
      uint8_t* message = HandedOverMessage(buffer.data());
      ASSERT_NE(message, nullptr) << what;
      EXPECT_EQ(std::vector<uint8_t>(message, message + reply.size()), reply) << what;
      FreeMessage(message);
    }
    EXPECT_FALSE(rpc.QueueHasMessage(1)) << what;
  }
  // Request 14's capacity is the caller's: a hand-over buffer or room it set.
  std::vector<uint8_t> buffer(64, 0);
  Put32(buffer.data(), 36);
  peer.Write(RpcReply(14, 1, 314, 0, 36));
  int result = qoerr::kReplyTimeout;
  for (int i = 0; i < 200 && result == qoerr::kReplyTimeout; ++i) {
    Put32(buffer.data(), 36);
    result = rpc.WaitReadActionParams(1, 314, buffer.data());
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Get32(buffer.data() + kSequenceOffset), 314u);
  platform::SetTickSource({});
}

// The test's clock: each reading moves it a tenth of a second on, and what
// is due at a time (a peer's late reply, another thread's pass filing one)
// happens at the first reading past it, while a request waits.
class SteppingClock {
 public:
  SteppingClock() {
    platform::SetTickSource([this] {
      const uint64_t t = now_.fetch_add(6);
      if (!acting_.exchange(true)) {
        for (Due& due : due_) {
          if (!due.act || t < due.at) continue;
          const std::function<void()> act = std::move(due.act);
          due.act = nullptr;
          act();
        }
        acting_ = false;
      }
      return t;
    });
  }
  ~SteppingClock() { platform::SetTickSource({}); }
  SteppingClock(const SteppingClock&) = delete;
  SteppingClock& operator=(const SteppingClock&) = delete;

  uint64_t Now() const { return now_; }
  // To the start of a whole second, so that a wait starting now times out
  // at a reading known in advance.
  void ToWholeSecond() { now_ = (now_ / 60 + 1) * 60; }
  void After(uint64_t ticks, std::function<void()> act) {
    due_.push_back({now_ + ticks, std::move(act)});
  }

 private:
  struct Due {
    uint64_t at;
    std::function<void()> act;
  };
  std::atomic<uint64_t> now_{60 * 1000};
  std::atomic<bool> acting_{false};
  std::vector<Due> due_;
};

// The log-out and the quit send a request per window that saves or unlocks,
// then the log-out: against a server that answers nothing, only the first
// waits its 8 seconds; once it went unanswered the rest wait a second or
// two. Anything from the server (the late reply of the request that went
// unanswered, even one that comes during a later wait) brings the full wait
// back, and outside the session's end every request waits its whole time.
// The log-out's own reply, which changes nothing, is waited for a second or
// two at the session's end.
TEST_F(RpcSession, AtTheSessionsEndASilentServerIsWaitedForOnce) {
  SteppingClock clock;
  uint8_t buffer[32];
  const auto waitedSeconds = [&](uint32_t seq, int expected) {
    const uint64_t start = clock.Now();
    EXPECT_EQ(rpc.SendLockWorkflow(1, seq, 7, false), 0);
    EXPECT_EQ(rpc.WaitLockWorkflow(1, seq, buffer), expected) << seq;
    return (clock.Now() - start) / 60;
  };
  const auto logoutSeconds = [&](uint32_t seq) {
    const uint64_t start = clock.Now();
    EXPECT_EQ(rpc.SendLogout(1, seq), 0);
    EXPECT_EQ(rpc.WaitLogout(1, seq, buffer), qoerr::kReplyTimeout) << seq;
    return (clock.Now() - start) / 60;
  };

  rpc.SetEndingSession(true);
  EXPECT_GE(waitedSeconds(70, qoerr::kReplyTimeout), 8u);
  EXPECT_LE(waitedSeconds(71, qoerr::kReplyTimeout), 2u);
  EXPECT_LE(logoutSeconds(72), 2u);

  // A slow server: the late reply to 71 comes half a second into the next
  // short wait, which then waits on and takes its own reply at 5 seconds.
  clock.After(30, [&] { peer.Write(RpcReply(8, 1, 71, 0, 32)); });
  clock.After(300, [&] { peer.Write(RpcReply(8, 1, 73, 0, 32)); });
  EXPECT_GE(waitedSeconds(73, 0), 5u);

  // A reply already received is still taken, and tells that the server
  // answers: the log-out is waited for its little while.
  EXPECT_EQ(rpc.SendLockWorkflow(1, 74, 7, false), 0);
  peer.Write(RpcReply(8, 1, 74, 0, 32));
  ASSERT_TRUE(PumpUntil(1, 1));
  EXPECT_EQ(rpc.WaitLockWorkflow(1, 74, buffer), 0);
  const uint64_t logout = logoutSeconds(75);
  EXPECT_GE(logout, 1u);
  EXPECT_LE(logout, 3u);
  EXPECT_LE(waitedSeconds(76, qoerr::kReplyTimeout), 2u);

  // The session goes on: the server is waited for as always.
  rpc.SetEndingSession(false);
  EXPECT_GE(waitedSeconds(77, qoerr::kReplyTimeout), 8u);
  EXPECT_GE(waitedSeconds(78, qoerr::kReplyTimeout), 8u);
  EXPECT_GE(logoutSeconds(79), 8u);

  // A request left unanswered before the session's end (78, 79 above) says
  // nothing of the server at its start: the first request waits its whole
  // time.
  rpc.SetEndingSession(true);
  EXPECT_GE(waitedSeconds(80, qoerr::kReplyTimeout), 8u);
  EXPECT_LE(waitedSeconds(81, qoerr::kReplyTimeout), 2u);
}

// The other thread's pass (the one that reads a log-in's reply) files a
// message just as a wait runs out of time: the awaited reply is taken, and
// any other message keeps the server from being taken for silent at the
// session's end.
TEST_F(RpcSession, AMessageFiledAsAWaitRunsOutIsSeen) {
  SteppingClock clock;
  std::vector<uint8_t> buffer(552);
  const auto fileAtTheTimeout = [&](std::vector<uint8_t> message) {
    clock.ToWholeSecond();
    clock.After(9 * 60, [this, message] {
      auto* copy = static_cast<uint8_t*>(AllocMessage(message.size()));
      std::memcpy(copy, message.data(), message.size());
      ASSERT_EQ(rpc.Enqueue(copy), 0);
    });
  };
  const auto waitedSeconds = [&](uint32_t seq, int expected) {
    const uint64_t start = clock.Now();
    EXPECT_EQ(rpc.WaitLogin(2, seq, buffer.data()), expected) << seq;
    return (clock.Now() - start) / 60;
  };

  rpc.SetEndingSession(true);
  fileAtTheTimeout(RpcReply(1, 2, 90, 0, 552));
  EXPECT_GE(waitedSeconds(90, 0), 8u);

  fileAtTheTimeout(RpcReply(45, 0, 0, 0, 40));  // a pushed message
  EXPECT_GE(waitedSeconds(91, qoerr::kReplyTimeout), 8u);
  EXPECT_GE(waitedSeconds(92, qoerr::kReplyTimeout), 8u);
  EXPECT_LE(waitedSeconds(93, qoerr::kReplyTimeout), 2u);
}

TEST_F(RpcSession, QueuesSortByClientSlotAndDequeueByType) {
  peer.Write(RpcReply(45, 0, 0, 0, 40));  // a pushed message
  peer.Write(RpcReply(11, 3, 7, 0, 32));
  peer.Write(RpcReply(8, 3, 8, 0, 32));
  ASSERT_TRUE(PumpUntil(3, 2));
  ASSERT_TRUE(PumpUntil(0, 1));
  uint32_t length = 0;
  int type = 0;
  EXPECT_TRUE(rpc.PeekNext(0, length, type));
  EXPECT_EQ(type, 45);
  EXPECT_EQ(length, 40u);

  uint8_t small[32];
  Put32(small, 16);
  EXPECT_EQ(rpc.Dequeue(3, 8, small, 0), qoerr::kBufferTooSmall);
  EXPECT_EQ(Count(3), 2);
  EXPECT_EQ(rpc.Dequeue(3, 9, nullptr, 0), qoerr::kNoSuchMessage);
  EXPECT_EQ(rpc.Dequeue(3, 8, nullptr, 0), 0);  // skips the type 11 reply
  EXPECT_TRUE(rpc.PeekNext(3, length, type));
  EXPECT_EQ(type, 11);
  EXPECT_EQ(rpc.Dequeue(3, 0, nullptr, 0), 0);  // discards the first
  int queue = -1;
  EXPECT_TRUE(rpc.FindQueueWithMessage(queue));
  EXPECT_EQ(queue, 0);

  // Hand-over: the caller receives the message itself.
  uint8_t handOver[kHandOverBufferSize];
  Put32(handOver, 0);
  EXPECT_EQ(rpc.Dequeue(0, 0, handOver, 0), 0);
  uint8_t* message = HandedOverMessage(handOver);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(Get16(message + kTypeOffset), 45);
  FreeMessage(message);
}

TEST_F(RpcSession, BadChecksumIsDroppedAndTheStreamGoesOn) {
  std::vector<uint8_t> bad = RpcReply(4, 1, 50, 0, 32);
  bad[kSequenceOffset] ^= 1;
  peer.Write(bad);
  int result = 0;
  for (int i = 0; i < 2000 && result == 0; ++i) {
    result = rpc.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(result, qoerr::kBadChecksum);
  EXPECT_FALSE(rpc.QueueHasMessage(1));
  peer.Write(RpcReply(4, 1, 51, 0, 32));
  uint8_t buffer[32];
  EXPECT_EQ(rpc.WaitCreateWorkflow(1, 51, buffer), 0);
  EXPECT_FALSE(rpc.QueueHasMessage(1));
}

// A length word below the header size (0 included) or beyond the longest
// message closes the connection; the valid push behind it is never read as
// if the stream could go on.
TEST_F(RpcSession, ImpossibleLengthWordsCloseTheConnection) {
  for (uint32_t length : {0u, 10u, 27u, kMaxMessageLength + 1, 0x7FFFFFFFu}) {
    if (!rpc.IsConnected()) {
      ASSERT_EQ(rpc.JoinServer("127.0.0.1", peer.Port()), 0);
      ASSERT_TRUE(peer.Accept());
    }
    std::vector<uint8_t> bytes(28, 0);
    Put32(bytes.data(), length);
    const std::vector<uint8_t> push = RpcReply(45, 0, 0, 0, 40);
    bytes.insert(bytes.end(), push.begin(), push.end());
    peer.Write(bytes);
    EXPECT_EQ(PumpUntilClosed(), qoerr::kBadChecksum) << length;
    EXPECT_FALSE(rpc.IsConnected()) << length;
    EXPECT_FALSE(rpc.QueueHasMessage(0)) << length;
    peer.CloseConnection();
  }
}

// A peer that closes inside a length word or inside a message is closed and
// reported; the whole messages it sent before are delivered.
TEST_F(RpcSession, APeerClosingInsideAMessageIsClosedAndReported) {
  std::vector<std::string> log;
  platform::SetLogHandler([&](const std::string& line) { log.push_back(line); });
  const std::vector<uint8_t> whole = RpcReply(45, 0, 0, 0, 40);
  const std::vector<uint8_t> declares64 = RpcReply(2, 1, 9, 0, 64);
  struct Case {
    const char* what;
    std::vector<uint8_t> cut;
  } cases[] = {
      {"1 byte of a length word", {declares64.begin(), declares64.begin() + 1}},
      {"3 bytes of a length word", {declares64.begin(), declares64.begin() + 3}},
      {"28 bytes of a 64-byte message", {declares64.begin(), declares64.begin() + 28}},
      {"63 bytes of a 64-byte message", {declares64.begin(), declares64.end() - 1}},
  };
  for (const Case& c : cases) {
    if (!rpc.IsConnected()) {
      ASSERT_EQ(rpc.JoinServer("127.0.0.1", peer.Port()), 0);
      ASSERT_TRUE(peer.Accept());
    }
    log.clear();
    std::vector<uint8_t> bytes = whole;
    bytes.insert(bytes.end(), c.cut.begin(), c.cut.end());
    peer.Write(bytes);
    peer.CloseConnection();
    EXPECT_EQ(PumpUntilClosed(), qoerr::kNoData) << c.what;
    EXPECT_FALSE(rpc.IsConnected()) << c.what;
    EXPECT_EQ(QoOpenPlayQueuedBytes(rpc.Transport().Endpoints(), 0), 0) << c.what;
    EXPECT_EQ(Count(0), 1) << c.what;
    EXPECT_FALSE(rpc.QueueHasMessage(1)) << c.what;
    ASSERT_EQ(log.size(), 1u) << c.what;
    EXPECT_NE(log[0].find("closed inside a message"), std::string::npos) << log[0];
    rpc.Disconnect();
  }
  platform::SetLogHandler({});
}

// A sender that trickles one byte at a time costs about what it sent, not a
// packet record per byte.
TEST_F(RpcSession, AOneByteSenderHoldsAboutWhatItSent) {
  std::vector<uint8_t> bytes = RpcReply(2, 1, 9, 0, 64 * 1024);
  bytes.resize(6000);
  WriteBytewise(bytes);
  EXPECT_EQ(QoOpenPlayQueuedBytes(rpc.Transport().Endpoints(), 0), 6000);
  EXPECT_LE(QoOpenPlayHeldBytes(rpc.Transport().Endpoints(), 0),
            2 * static_cast<int64_t>(sizeof(QoPacket)));
  EXPECT_EQ(rpc.Pump(), 0);
  EXPECT_FALSE(rpc.QueueHasMessage(1));
  EXPECT_TRUE(rpc.IsConnected());
}

// Messages nobody takes hold up the peer rather than memory: the received
// bytes and the queued messages of an endpoint stay within their bounds, and
// every message arrives once callers take them.
TEST_F(RpcSession, MessagesNobodyTakesHoldUpThePeerNotMemory) {
  constexpr int kCount = 40;
  constexpr uint32_t kLength = 1u << 20;
  std::thread writer([&] {
    for (int i = 0; i < kCount; ++i)
      peer.Write(RpcReply(45, 0, static_cast<uint32_t>(i), 0, kLength));
  });
  int64_t most = 0;
  int64_t mostReceived = 0;
  int still = 0;
  for (int i = 0; i < 5000 && still < 200; ++i) {
    rpc.Pump();
    const int64_t queued = rpc.QueuedMessageBytes(0);
    still = queued == most ? still + 1 : 0;
    most = std::max(most, queued);
    mostReceived = std::max(mostReceived, QoOpenPlayQueuedBytes(rpc.Transport().Endpoints(), 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(most, kMaxQueuedMessageBytes);
  EXPECT_LT(most, kMaxQueuedMessageBytes + kLength);
  EXPECT_LE(mostReceived, kQoMaxQueuedBytes);
  int taken = 0;
  for (int i = 0; i < 20000 && taken < kCount; ++i) {
    uint8_t header[kHandOverBufferSize];
    Put32(header, 0);
    if (rpc.Dequeue(0, 0, header, 0) == 0) {
      uint8_t* message = HandedOverMessage(header);
      EXPECT_EQ(Get32(message + kSequenceOffset), static_cast<uint32_t>(taken));
      FreeMessage(message);
      ++taken;
    } else {
      rpc.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  writer.join();
  EXPECT_EQ(taken, kCount);
  EXPECT_EQ(rpc.QueuedMessageBytes(0), 0);
}

// Replies for client slots that no channel holds are dropped and logged;
// server messages on slot 0 still reach queue 0.
TEST_F(RpcSession, RepliesForSlotsNoChannelHoldsAreDroppedAndLogged) {
  for (int slot = 2; slot <= kClientSlots; ++slot) rpc.ReleaseClientSlot(SlotOwner(slot));
  std::vector<std::string> log;
  platform::SetLogHandler([&](const std::string& line) { log.push_back(line); });
  for (uint16_t slot = 1; slot <= 9; ++slot) peer.Write(RpcReply(11, slot, 100 + slot, 0, 32));
  peer.Write(RpcReply(45, 0, 0, 0, 40));
  ASSERT_TRUE(PumpUntil(0, 1));
  platform::SetLogHandler({});
  EXPECT_EQ(Count(1), 1);
  for (int q = 2; q <= kClientSlots; ++q) EXPECT_FALSE(rpc.QueueHasMessage(q)) << q;
  EXPECT_EQ(Count(0), 1);
  ASSERT_EQ(log.size(), 8u);
  EXPECT_NE(log[0].find("client slot 2, which no channel holds"), std::string::npos) << log[0];
  EXPECT_NE(log[7].find("client slot 9"), std::string::npos) << log[7];
  for (int slot = 2; slot <= kClientSlots; ++slot)
    ASSERT_EQ(rpc.RegisterClientSlot(SlotOwner(slot)), slot);
}

TEST_F(RpcSession, WaitGivesUpAfterEightSecondsOfInjectedTime) {
  // Every reading of the clock moves it on by a tenth of a second.
  std::atomic<uint64_t> now{60 * 1000};
  platform::SetTickSource([&] { return now.fetch_add(6); });
  const uint64_t start = now;
  uint8_t buffer[32];
  EXPECT_EQ(rpc.SendLogout(1, 60), 0);
  EXPECT_EQ(rpc.WaitLogout(1, 60, buffer), qoerr::kReplyTimeout);
  EXPECT_GE(now - start, 8u * 60);
  EXPECT_LE(now - start, 11u * 60);
  platform::SetTickSource({});

  // The late reply stays queued until a wait of its type drops it as stale.
  peer.Write(RpcReply(2, 1, 60, 0, 32));
  ASSERT_TRUE(PumpUntil(1, 1));
  EXPECT_EQ(rpc.SendLogout(1, 61), 0);
  peer.Write(RpcReply(2, 1, 61, 0, 32));
  EXPECT_EQ(rpc.WaitLogout(1, 61, buffer), 0);
  EXPECT_EQ(Get32(buffer + kSequenceOffset), 61u);
  EXPECT_FALSE(rpc.QueueHasMessage(1));
}

TEST(TextEncoding, FieldsConvertOnlyWhenTheEncodingsDiffer) {
  std::vector<uint8_t> m(156, 0);
  Put32(m.data(), 156);
  std::memcpy(m.data() + 28, "Caf\xC3\xA9", 5);  // UTF-8
  std::memcpy(m.data() + 60, "plain", 5);

  ConvertMessageTexts(m.data(), 156, 47, kFromServer);
  EXPECT_STREQ(reinterpret_cast<char*>(m.data() + 28), "Caf\xC3\xA9");  // both indices 2

  SetServerEncodingIndex(7);
  SetClientEncodingIndex(2, false);
  ConvertMessageTexts(m.data(), 156, 47, kFromServer);
  EXPECT_STREQ(reinterpret_cast<char*>(m.data() + 28), "Caf\xE9");
  ConvertMessageTexts(m.data(), 156, 47, kToServer);  // type 47 converts on receipt only
  EXPECT_STREQ(reinterpret_cast<char*>(m.data() + 28), "Caf\xE9");

  // A character the target cannot hold leaves the field as it was.
  char field[8] = "\xE2\x82\xAC";  // the euro sign in UTF-8
  SetClientEncodingIndex(3, false);
  EXPECT_EQ(ConvertTextField(field, sizeof field, kFromServer), -1);
  EXPECT_STREQ(field, "\xE2\x82\xAC");

  // With the skip flag a seven-bit text is left alone, even one whose
  // eight-bit character comes after the first 300.
  std::string longText(300, 'a');
  longText += "\xE9";
  std::vector<char> buffer(longText.begin(), longText.end());
  buffer.resize(400, 0);
  SetClientEncodingIndex(2, true);
  EXPECT_EQ(ConvertTextField(buffer.data(), 400, kFromServer), 0);
  EXPECT_EQ(std::string(buffer.data()), longText);

  SetClientEncodingIndex(2, false);
  SetServerEncodingIndex(2);
  EXPECT_EQ(EncodingFromIndex(0), -1);
  EXPECT_EQ(EncodingFromIndex(11), -1);
  EXPECT_EQ(EncodingFromIndex(7), 0x08000100);
  EXPECT_TRUE(HasEightBitCharacters("Caf\xE9"));
  EXPECT_FALSE(HasEightBitCharacters("Cafe"));
}

TEST(TextEncoding, EncodingsWithoutIconvRoundTrip) {
  // NeXTSTEP Latin through its table, non-lossy ASCII through escapes.
  SetServerEncodingIndex(4);
  SetClientEncodingIndex(7, false);
  char next[16] =
      "\x81"
      "b\xE1";  // A grave, b, AE
  EXPECT_EQ(ConvertTextField(next, sizeof next, kFromServer), 0);
  EXPECT_STREQ(next,
               "\xC3\x80"
               "b\xC3\x86");
  EXPECT_EQ(ConvertTextField(next, sizeof next, kToServer), 0);
  EXPECT_STREQ(next,
               "\x81"
               "b\xE1");

  SetServerEncodingIndex(8);
  char escaped[32] = "x\\u00e9\\\\";
  EXPECT_EQ(ConvertTextField(escaped, sizeof escaped, kFromServer), 0);
  EXPECT_STREQ(escaped, "x\xC3\xA9\\");
  EXPECT_EQ(ConvertTextField(escaped, sizeof escaped, kToServer), 0);
  EXPECT_STREQ(escaped, "x\\u00e9\\\\");
  SetClientEncodingIndex(2, false);
  SetServerEncodingIndex(2);
}

TEST_F(RpcSession, AReplySentJustBeforeThePeerClosesIsNotLost) {
  peer.Write(RpcReply(2, 1, 70, 0, 32));
  peer.CloseConnection();
  // Idle passes see the data and the closed connection together.
  for (int i = 0; i < 50; ++i) {
    rpc.Transport().Poll(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  uint8_t buffer[32];
  EXPECT_EQ(rpc.WaitLogout(1, 70, buffer), 0);
  EXPECT_EQ(Get32(buffer + kSequenceOffset), 70u);
  // Once read, the dead endpoint is closed.
  rpc.Transport().Poll(false);
  EXPECT_EQ(rpc.SendLogout(1, 71), qoerr::kNoData);
}

namespace {

int ConnectRawClient(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? fd : -1;
}

}  // namespace

TEST(RpcHost, ARequestOfOneClientReachesTheOthersAsAServerMessage) {
  CRpc host;
  ASSERT_EQ(host.Transport().Host(false, "127.0.0.1", "0"), 0);
  const uint16_t port = host.Transport().LocalPort();
  int clients[2];
  for (int c = 0; c < 2; ++c) {
    clients[c] = ConnectRawClient(port);
    ASSERT_GE(clients[c], 0);
    for (int i = 0; i < 2000 && host.Transport().Poll(false) < c + 1; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(host.Transport().Poll(false), c + 1);
  }
  EXPECT_EQ(host.SendLogout(1, 1), qoerr::kNotConnected);  // a host sends no requests

  const std::vector<uint8_t> request = RpcReply(8, 3, 9, 0, 36);
  ::send(clients[0], request.data(), request.size(), 0);
  for (int i = 0; i < 2000 && !host.QueueHasMessage(0); ++i) {
    host.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  uint8_t handOver[kHandOverBufferSize];
  Put32(handOver, 0);
  ASSERT_EQ(host.Dequeue(0, 8, handOver, 0), 0);
  uint8_t* message = HandedOverMessage(handOver);
  EXPECT_EQ(Get16(message + kPeerOffset), 1);  // the endpoint it came from
  EXPECT_EQ(host.BroadcastAsPush(message), 0);

  std::vector<uint8_t> pushed(36);
  size_t got = 0;
  for (int i = 0; i < 200 && got < pushed.size(); ++i) {
    pollfd p{clients[1], POLLIN, 10};
    if (::poll(&p, 1, 10) == 1)
      got += static_cast<size_t>(::recv(clients[1], pushed.data() + got, pushed.size() - got, 0));
  }
  ASSERT_EQ(got, pushed.size());
  const standin::Header h = standin::ReadHeader(pushed.data());
  EXPECT_EQ(h.type, 33);
  EXPECT_EQ(h.clientSlot, 0);
  EXPECT_TRUE(standin::ChecksumValid(pushed.data()));
  pollfd p{clients[0], POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 50), 0);  // not back to the sender

  Put16(message + kTypeOffset, 15);
  EXPECT_EQ(host.BroadcastAsPush(message), qoerr::kNoServerMessageForm);
  FreeMessage(message);
  ::close(clients[0]);
  ::close(clients[1]);
  EXPECT_EQ(host.Transport().Close(), 0);
}

// In host mode each endpoint is framed on its own: a peer that stops inside a
// length word or a message, or sends an impossible length, holds back nobody
// else.
TEST(RpcHost, APeerThatStallsHoldsBackNoOtherPeer) {
  const std::vector<uint8_t> partial = RpcReply(8, 3, 9, 0, 64);
  struct Case {
    const char* what;
    std::vector<uint8_t> stall;
    bool closed;  // the stalling peer's connection is closed
  } cases[] = {
      {"a length word of 0", std::vector<uint8_t>(28, 0), true},
      {"3 bytes of a length word", {partial.begin(), partial.begin() + 3}, false},
      {"28 bytes of a 64-byte message", {partial.begin(), partial.begin() + 28}, false},
  };
  for (const Case& c : cases) {
    CRpc host;
    ASSERT_EQ(host.Transport().Host(false, "127.0.0.1", "0"), 0);
    const uint16_t port = host.Transport().LocalPort();
    int clients[2];
    for (int k = 0; k < 2; ++k) {
      clients[k] = ConnectRawClient(port);
      ASSERT_GE(clients[k], 0);
      for (int i = 0; i < 2000 && host.Transport().Poll(false) < k + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_EQ(host.Transport().Poll(false), k + 1) << c.what;
    }
    ::send(clients[0], c.stall.data(), c.stall.size(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (uint32_t seq = 1; seq <= 3; ++seq) {
      const std::vector<uint8_t> m = RpcReply(8, 1, seq, 0, 36);
      ::send(clients[1], m.data(), m.size(), 0);
    }
    int delivered = 0;
    for (int i = 0; i < 3000 && delivered < 3; ++i) {
      host.Pump();
      uint8_t buffer[36];
      Put32(buffer, 36);
      if (host.Dequeue(0, 0, buffer, 0) == 0) {
        EXPECT_EQ(Get16(buffer + kPeerOffset), 2) << c.what;
        EXPECT_EQ(Get32(buffer + kSequenceOffset), static_cast<uint32_t>(delivered + 1)) << c.what;
        ++delivered;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    EXPECT_EQ(delivered, 3) << c.what;
    EXPECT_EQ(host.Transport().Poll(false), c.closed ? 1 : 2) << c.what;
    ::close(clients[0]);
    ::close(clients[1]);
    EXPECT_EQ(host.Transport().Close(), 0) << c.what;
  }
}

// Each session owns its connection, queues, client slots and sequence
// counter: a host session and two client sessions in one process, each on its
// own thread, see only their own messages.
TEST(RpcSessions, AHostAndTwoClientsInOneProcessShareNothing) {
  CRpc host;
  ASSERT_EQ(host.Transport().Host(false, "127.0.0.1", "0"), 0);
  const std::string port = std::to_string(host.Transport().LocalPort());
  CRpc first, second;
  // Separate slot tables and counters: both clients hold slot 1 and number
  // their first request 1.
  ASSERT_EQ(first.RegisterClientSlot(&first), 1);
  ASSERT_EQ(second.RegisterClientSlot(&second), 1);
  ASSERT_EQ(first.JoinServer("127.0.0.1", port.c_str()), 0);
  ASSERT_EQ(second.JoinServer("127.0.0.1", port.c_str()), 0);
  // Each joined session's endpoint is its own, not the host's listener.
  EXPECT_NE(first.Transport().LocalPort(), host.Transport().LocalPort());
  EXPECT_NE(first.Transport().LocalPort(), second.Transport().LocalPort());

  // The host answers every request with a reply whose status is its peer
  // number, on its own thread.
  std::atomic<bool> stop{false};
  std::thread server([&] {
    while (!stop) {
      host.Pump();
      uint8_t handOver[kHandOverBufferSize];
      Put32(handOver, 0);
      if (host.Dequeue(0, 0, handOver, 0) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      uint8_t* request = HandedOverMessage(handOver);
      std::vector<uint8_t> reply =
          RpcReply(Get16(request + kTypeOffset), Get16(request + kSlotOffset),
                   Get32(request + kSequenceOffset), 0, 32);
      Put16(reply.data() + kPeerOffset, Get16(request + kPeerOffset));
      Put32(reply.data() + kStatusOffset, Get16(request + kPeerOffset));
      FreeMessage(request);
      host.SendMessage(reply.data());
    }
  });

  auto exchange = [](CRpc& client, int32_t& status) {
    const uint32_t seq = client.NextSequenceNumber();
    EXPECT_EQ(seq, 1u);
    uint8_t buffer[32];
    if (client.SendLogout(1, seq) != 0 || client.WaitLogout(1, seq, buffer) != 0) return false;
    status = static_cast<int32_t>(Get32(buffer + kStatusOffset));
    return Get32(buffer + kSequenceOffset) == seq;
  };
  int32_t firstStatus = -1, secondStatus = -1;
  bool firstOk = false, secondOk = false;
  std::thread a([&] { firstOk = exchange(first, firstStatus); });
  std::thread b([&] { secondOk = exchange(second, secondStatus); });
  a.join();
  b.join();
  stop = true;
  server.join();

  EXPECT_TRUE(firstOk);
  EXPECT_TRUE(secondOk);
  // Each reply came back to the session that asked, from its own endpoint.
  EXPECT_NE(firstStatus, secondStatus);
  EXPECT_TRUE(firstStatus == 1 || firstStatus == 2) << firstStatus;
  EXPECT_TRUE(secondStatus == 1 || secondStatus == 2) << secondStatus;
  EXPECT_FALSE(first.QueueHasMessage(1));
  EXPECT_FALSE(second.QueueHasMessage(1));

  // Closing one client leaves the other connected.
  EXPECT_EQ(first.Disconnect(), 0);
  EXPECT_FALSE(first.IsConnected());
  EXPECT_TRUE(second.IsConnected());
  second.Disconnect();
  EXPECT_EQ(host.Transport().Close(), 0);
  first.ReleaseClientSlot(&first);
  second.ReleaseClientSlot(&second);
}
