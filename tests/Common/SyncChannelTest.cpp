// Client channels against a plain peer on 127.0.0.1: the bytes of every
// channel operation against fixtures written by hand from the protocol
// tables, the client slots, and the synchronize pass with injected ticks.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/MsgDispatch.h"
#include "Common/Sync/Sync.h"
#include "Common/Sync/SyncLoop.h"
#include "platform/clock/Ticks.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/Common/LoopbackPeer.h"
#include "tests/support/ClientMessageLog.h"
#include "tools/everore-standin/Codec.h"

using namespace rpc;

namespace {

constexpr uint32_t kChannelTicks = 6000;
constexpr uint32_t kSeq = 500;

std::vector<uint8_t> ChannelRequest(uint16_t type, size_t length, uint16_t slot,
                                    const std::function<void(std::vector<uint8_t>&)>& body = {}) {
  std::vector<uint8_t> m(length, 0);
  standin::Header h;
  h.length = static_cast<uint32_t>(length);
  h.clientSlot = slot;
  h.type = type;
  h.sequence = kSeq;
  h.sendTicks = kChannelTicks;
  standin::WriteHeader(h, m.data());
  if (body) body(m);
  standin::StampChecksum(m.data());
  return m;
}

void PutText(std::vector<uint8_t>& m, size_t at, const std::string& text) {
  std::memcpy(m.data() + at, text.data(), text.size());
}

// A reply of `length` bytes to the request `sequence` of `slot`.
std::vector<uint8_t> ChannelReply(uint16_t type, uint16_t slot, int32_t status, size_t length,
                                  const std::function<void(std::vector<uint8_t>&)>& body = {}) {
  std::vector<uint8_t> m = standin::MakeMessage(type, slot, kSeq, status, length);
  if (body) {
    body(m);
    standin::StampChecksum(m.data());
  }
  return m;
}

class Channel : public ::testing::Test {
 protected:
  void SetUp() override {
    channel.Session().ClearPushHandlers();
    ASSERT_EQ(channel.Rpc().JoinServer("127.0.0.1", peer.Port()), 0);
    ASSERT_TRUE(peer.Accept());
  }
  void TearDown() override {
    channel.Disconnect();
    channel.Session().ClearPushHandlers();
  }

  // Runs `operation`, reads what it sent, answers with `reply` and returns
  // the operation's result.
  int Exchange(const std::function<int()>& operation, size_t requestLength,
               std::vector<uint8_t>& sent, const std::vector<uint8_t>& reply) {
    channel.Rpc().SetSequenceCounter(kSeq - 1);
    auto result = std::async(std::launch::async, operation);
    sent = peer.Read(requestLength);
    peer.Write(reply);
    return result.get();
  }

  LoopbackPeer peer;
  // A session of the test's own: nothing is shared with other tests.
  CSync channel{std::make_shared<CSession>()};
};

TEST_F(Channel, EveryOperationSendsItsHandWrittenRequest) {
  platform::ManualTicks clock(kChannelTicks);
  const uint16_t s = static_cast<uint16_t>(channel.ClientSlot());
  ASSERT_GE(s, 1);
  CStringList names;
  names.AddTail("a");
  names.AddTail("bc");
  uint8_t swatch[152];
  for (int i = 0; i < 152; ++i) swatch[i] = static_cast<uint8_t>(i + 1);
  const int32_t words[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

  struct Case {
    const char* what;
    std::function<int()> operation;
    std::vector<uint8_t> want;
  };
  auto job = [&](uint8_t sub, const std::function<void(std::vector<uint8_t>&)>& more = {}) {
    return ChannelRequest(11, 56, s, [&](std::vector<uint8_t>& m) {
      standin::PutU32(m, 28, 1001);
      m[32] = sub;
      if (more) more(m);
    });
  };
  auto value = [](uint32_t v) {
    return [v](std::vector<uint8_t>& m) { standin::PutU32(m, 36, v); };
  };
  const std::vector<Case> cases = {
      {"create workflow", [&] { return channel.CreateWorkflow("Proofs"); },
       ChannelRequest(4, 92, s, [](auto& m) { PutText(m, 28, "Proofs"); })},
      {"lock workflow", [&] { return channel.SetWorkflowLock(42, true); },
       ChannelRequest(8, 36, s,
                      [](auto& m) { standin::PutU32(m, 28, 42), standin::PutU32(m, 32, 1); })},
      {"enable workflow", [&] { return channel.EnableWorkflow(42, true); },
       ChannelRequest(9, 36, s,
                      [](auto& m) { standin::PutU32(m, 28, 42), standin::PutU32(m, 32, 1); })},
      {"delete workflow", [&] { return channel.DeleteWorkflow(42); },
       ChannelRequest(10, 32, s, [](auto& m) { standin::PutU32(m, 28, 42); })},
      {"release", [&] { return channel.ReleaseJob(1001); }, job(1)},
      {"delete", [&] { return channel.DeleteJob(1001); }, job(3)},
      {"restart into a workflow", [&] { return channel.RestartJobIntoWorkflow(1001, 42); },
       job(4, value(42))},
      {"lock", [&] { return channel.LockJob(1001); }, job(5)},
      {"unlock", [&] { return channel.UnlockJob(1001); }, job(6)},
      {"priority", [&] { return channel.SetJobPriority(1001, 3); }, job(7, value(3))},
      {"pause", [&] { return channel.PauseJob(1001); }, job(8)},
      {"copy to a workflow", [&] { return channel.CopyJobToWorkflow(1001, 42); },
       job(9, value(42))},
      {"send the job file of a step", [&] { return channel.SendJobFile(1001, 77); },
       job(10, value(77))},
      {"copies: sub-command 11 with last page 1", [&] { return channel.SetCopies(1001, 5); },
       job(11,
           [](auto& m) {
             standin::PutU32(m, 36, 5);
             standin::PutU32(m, 40, 1);
           })},
      {"output options",
       [&] {
         return channel.SetOutputOptions({.jobNumber = 1001,
                                          .copies = 2,
                                          .lastPage = 9,
                                          .collate = 1,
                                          .reverseOrder = 1,
                                          .allPages = 0,
                                          .firstPage = 3});
       },
       job(11,
           [](auto& m) {
             standin::PutU32(m, 36, 2);
             standin::PutU32(m, 40, 9);
             m[44] = 1;
             m[46] = 1;
             standin::PutU32(m, 52, 3);
           })},
      {"command 12", [&] { return channel.SendJobCommand12(1001, 6); }, job(12, value(6))},
      {"flag", [&] { return channel.SetJobFlag(1001, 1); }, job(13, value(1))},
      {"action icon", [&] { return channel.SetActionIcon(1001, 0x0102, 0x0304); },
       job(14,
           [](auto& m) {
             m[44] = 0x02, m[45] = 0x01;
             m[46] = 0x04, m[47] = 0x03;
           })},
      {"job switch", [&] { return channel.SetJobSwitch(1001, -1); }, job(15, value(0xFFFFFFFF))},
      {"delete adjustment set", [&] { return channel.DeleteAdjustmentSet(1001); }, job(16)},
      {"cancel", [&] { return channel.CancelJob(1001); }, job(17)},
      {"command 18", [&] { return channel.SendJobCommand18(1001, 8); }, job(18, value(8))},
      {"command 19", [&] { return channel.SendJobCommand19(1001, 9); }, job(19, value(9))},
      {"a batch of three jobs is 68 bytes",
       [&] {
         return channel.SendBatchJobCommand(4, 9, {11, 12, 13});
       },
       ChannelRequest(22, 68, s,
                      [](auto& m) {
                        std::memset(m.data() + 28, 0xFF, 40);
                        standin::PutU32(m, 28, 1);
                        standin::PutU32(m, 32, 4);
                        standin::PutU32(m, 36, 9);
                        standin::PutU32(m, 44, 3);
                        standin::PutU32(m, 48, 11);
                        standin::PutU32(m, 52, 12);
                        standin::PutU32(m, 56, 13);
                      })},
      {"job log entry",
       [&] {
         return channel.AddJobLogEntry({.jobNumber = 1001,
                                        .category = 2,
                                        .value = 3,
                                        .time = 4,
                                        .stepHandle = 5,
                                        .text = "Ripped"});
       },
       ChannelRequest(12, 180, s,
                      [](auto& m) {
                        for (uint32_t i = 0; i < 5; ++i) standin::PutU32(m, 32 + 4 * i, i + 1);
                        standin::PutU32(m, 28, 1);
                        standin::PutU32(m, 32, 1001);
                        PutText(m, 52, "Ripped");
                      })},
      {"job text field", [&] { return channel.SetJobTextField(1001, 2, "Customer"); },
       ChannelRequest(13, 100, s,
                      [](auto& m) {
                        standin::PutU32(m, 28, 1001);
                        standin::PutU32(m, 32, 2);
                        PutText(m, 36, "Customer");
                      })},
      {"rename", [&] { return channel.RenameJob(1001, "Brochure"); },
       ChannelRequest(18, 96, s,
                      [](auto& m) {
                        standin::PutU32(m, 28, 1001);
                        PutText(m, 32, "Brochure");
                      })},
      {"ticket text", [&] { return channel.SetTicketText(1001, 4, 7, "Notes"); },
       ChannelRequest(28, 1068, s,
                      [](auto& m) {
                        standin::PutU32(m, 28, 1001);
                        standin::PutU32(m, 32, 4);
                        standin::PutU32(m, 36, 7);
                        PutText(m, 40, "Notes");
                      })},
      {"delete job file", [&] { return channel.DeleteJobFile(1001, 77, "p1.pdf"); },
       ChannelRequest(17, 296, s,
                      [](auto& m) {
                        standin::PutU32(m, 28, 1001);
                        standin::PutU32(m, 32, 77);
                        PutText(m, 36, "p1.pdf");
                      })},
      {"send file", [&] { return channel.SendFile(1001, 77, "p1.pdf"); },
       ChannelRequest(19, 296, s,
                      [](auto& m) {
                        standin::PutU32(m, 28, 1001);
                        standin::PutU32(m, 32, 77);
                        PutText(m, 36, "p1.pdf");
                      })},
      {"copy a job file into a workflow",
       [&] { return channel.CopyJobFileToWorkflow(1001, 77, 42, "p1.pdf"); },
       ChannelRequest(20, 300, s,
                      [](auto& m) {
                        standin::PutU32(m, 28, 1001);
                        standin::PutU32(m, 32, 42);
                        standin::PutU32(m, 36, 77);
                        PutText(m, 40, "p1.pdf");
                      })},
      {"file selection list", [&] { return channel.SendFileSelectionList(1001, 77, names); },
       ChannelRequest(23, 49, s,
                      [](auto& m) {
                        standin::PutU32(m, 28, 1001);
                        standin::PutU32(m, 32, 77);
                        standin::PutU32(m, 36, 2);
                        PutText(m, 40, "a");
                        PutText(m, 42, "bc");
                      })},
      {"validate a server path", [&] { return channel.ValidateServerPath(6, "\\\\srv\\hot"); },
       ChannelRequest(21, 1340, s,
                      [](auto& m) {
                        standin::PutU32(m, 28, 1);
                        standin::PutU32(m, 32, 6);
                        PutText(m, 48, "\\\\srv\\hot");
                      })},
      {"print a swatch sheet", [&] { return channel.PrintSwatchSheet(1001, swatch, 152); },
       ChannelRequest(21, 1340, s,
                      [&](auto& m) {
                        standin::PutU32(m, 28, 3);
                        standin::PutU32(m, 32, 1001);
                        std::memcpy(m.data() + 308, swatch, 152);
                        standin::PutU32(m, 1336, 152);
                      })},
      {"create adjustment set", [&] { return channel.CreateAdjustmentSet("Warm", "Reds up"); },
       ChannelRequest(25, 896, s,
                      [](auto& m) {
                        PutText(m, 28, "Warm");
                        PutText(m, 92, "Reds up");
                      })},
      {"lock adjustment set", [&] { return channel.LockAdjustmentSet(21, 1); },
       ChannelRequest(27, 52, s,
                      [](auto& m) {
                        standin::PutU32(m, 36, 21);
                        standin::PutU32(m, 40, 1);
                      })},
      {"device event", [&] { return channel.SendDeviceEvent(words, "paper out"); },
       ChannelRequest(29, 332, s,
                      [](auto& m) {
                        for (uint32_t i = 0; i < 12; ++i) standin::PutU32(m, 28 + 4 * i, i + 1);
                        PutText(m, 76, "paper out");
                      })},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> sent;
    const uint16_t type = standin::ReadHeader(c.want.data()).type;
    const size_t replyLength = type == 21 ? 1340 : 32;
    const int result =
        Exchange(c.operation, c.want.size(), sent, ChannelReply(type, s, -24007, replyLength));
    EXPECT_EQ(sent, c.want) << c.what;
    EXPECT_EQ(result, -24007) << c.what << ": the reply's status is the result";
  }
}

TEST_F(Channel, HandedOverRepliesGiveTheirTexts) {
  platform::ManualTicks clock(kChannelTicks);
  const uint16_t s = static_cast<uint16_t>(channel.ClientSlot());
  std::vector<uint8_t> sent;
  std::string answer;
  auto withText = [](uint16_t type, uint16_t slot, const std::string& text) {
    return ChannelReply(type, slot, 0, 48 + text.size() + 1,
                        [&](std::vector<uint8_t>& m) { PutText(m, 48, text); });
  };
  EXPECT_EQ(Exchange([&] { return channel.QueryServerText("version", answer); }, 304, sent,
                     withText(30, s, "8.1")),
            0);
  EXPECT_EQ(answer, "8.1");
  EXPECT_EQ(sent, ChannelRequest(30, 304, s, [](auto& m) {
              standin::PutU32(m, 44, 7);
              PutText(m, 48, "version");
            }));

  RestartWithTextRequest restart{.text = "hello", .values = {1, 2, 3, 4}};
  EXPECT_EQ(Exchange([&] { return channel.RestartJobWithText(restart, answer); }, 58, sent,
                     withText(31, s, "restarted")),
            0);
  EXPECT_EQ(answer, "restarted");
  EXPECT_EQ(sent, ChannelRequest(31, 58, s, [](auto& m) {
              for (uint32_t i = 0; i < 4; ++i) standin::PutU32(m, 28 + 4 * i, i + 1);
              standin::PutU32(m, 44, 6);
              PutText(m, 48, "hello");
            }));

  // Nothing is sent for an empty text, and the empty selection of a batch is
  // refused the same way.
  EXPECT_EQ(channel.RestartJobWithText({}, answer), qoerr::kInvalidArgument);
  EXPECT_EQ(channel.SendBatchJobCommand(4, 9, {}), qoerr::kEmptySelection);
  EXPECT_TRUE(peer.Quiet());
}

TEST_F(Channel, ActionCatalogueReadsUntilTheServerSaysItHasEnded) {
  platform::ManualTicks clock(kChannelTicks);
  const uint16_t s = static_cast<uint16_t>(channel.ClientSlot());
  std::vector<std::string> names;
  auto reader = [&](const uint8_t* m, uint32_t length) {
    ASSERT_EQ(length, 220u);
    names.emplace_back(reinterpret_cast<const char*>(m + 32));
  };
  // The first reply ends the catalogue: nothing is added.
  std::vector<uint8_t> sent;
  EXPECT_EQ(Exchange([&] { return channel.ReadActionCatalogue(reader); }, 32, sent,
                     ChannelReply(5, s, 0, 220, [](auto& m) { standin::PutU32(m, 28, 1); })),
            0);
  EXPECT_TRUE(names.empty());

  channel.Rpc().SetSequenceCounter(kSeq - 1);
  auto result = std::async(std::launch::async, [&] { return channel.ReadActionCatalogue(reader); });
  for (uint32_t index = 0; index < 3; ++index) {
    const std::vector<uint8_t> request = peer.Read(32);
    ASSERT_EQ(request.size(), 32u);
    EXPECT_EQ(request[28], index);
    const standin::Header h = standin::ReadHeader(request.data());
    std::vector<uint8_t> reply = standin::MakeMessage(5, s, h.sequence, 0, 220);
    if (index < 2)
      PutText(reply, 32, index == 0 ? "Rip" : "Proof");
    else
      standin::PutU32(reply, 28, 1);
    standin::StampChecksum(reply.data());
    peer.Write(reply);
  }
  EXPECT_EQ(result.get(), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Rip", "Proof"}));
}

// A reply shorter than the record its request reads is refused in words
// (-20007), never read as zeros: a change of password's 552 bytes, an action
// catalogue's word that says it has ended (32) and its entry (220). A
// refusal of the server's own keeps its status whatever its length, and a
// 32-byte reply may end the catalogue.
TEST_F(Channel, RepliesShorterThanTheirRecordsAreRefusedInWords) {
  platform::ManualTicks clock(kChannelTicks);
  // The change of password's wait leaves the network to the passes.
  CSyncLoop loop(channel, std::chrono::milliseconds(1));
  const uint16_t s = static_cast<uint16_t>(channel.ClientSlot());
  int32_t value = -1;
  int entries = 0;
  const auto password = [&](std::string& words) {
    return channel.ChangePassword("old", "new", value, &words);
  };
  const auto catalogue = [&](std::string& words) {
    return channel.ReadActionCatalogue([&](const uint8_t*, uint32_t) { ++entries; }, &words);
  };
  const auto word28 = [](uint32_t word) {
    return [word](std::vector<uint8_t>& m) { standin::PutU32(m, 28, word); };
  };
  // A catalogue reply, then the end of the catalogue for a next request
  // (which a refused reply never makes): a reply read as an entry ends the
  // read there rather than waiting for ever.
  const auto thenEnd = [&](std::vector<uint8_t> reply) {
    std::vector<uint8_t> end = standin::MakeMessage(5, s, kSeq + 1, 0, 220);
    standin::PutU32(end, 28, 1);
    standin::StampChecksum(end.data());
    reply.insert(reply.end(), end.begin(), end.end());
    return reply;
  };
  const struct {
    const char* what;
    std::function<int(std::string&)> operation;
    size_t request;
    std::vector<uint8_t> reply;
    int result;
    std::string words;
    int32_t value;
  } cases[] = {
      {"password, its header and a byte", password, 96, ChannelReply(3, s, 0, 29), -20007,
       "The change-password reply holds 29 bytes; a change-password reply holds 552.", -1},
      {"password, a byte short", password, 96, ChannelReply(3, s, 0, 551, word28(7)), -20007,
       "The change-password reply holds 551 bytes; a change-password reply holds 552.", -1},
      {"password refused", password, 96, ChannelReply(3, s, -22002, 32), -22002, "", -1},
      {"password whole", password, 96, ChannelReply(3, s, 0, 552, word28(7)), 0, "", 7},
      {"catalogue, no end word", catalogue, 32, thenEnd(ChannelReply(5, s, 0, 29)), -20007,
       "The action catalogue's reply holds 29 bytes; one that ends the catalogue holds 32.", -1},
      {"catalogue, an entry cut short", catalogue, 32, thenEnd(ChannelReply(5, s, 0, 219)), -20007,
       "The action catalogue's reply holds 219 bytes; one with an entry holds 220.", -1},
      {"catalogue ended in 32 bytes", catalogue, 32, ChannelReply(5, s, 0, 32, word28(1)), 0, "",
       -1},
  };
  for (const auto& c : cases) {
    value = -1;
    std::string words;
    std::vector<uint8_t> sent;
    EXPECT_EQ(Exchange([&] { return c.operation(words); }, c.request, sent, c.reply), c.result)
        << c.what;
    EXPECT_EQ(words, c.words) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
  }
  EXPECT_EQ(entries, 0);
}

TEST_F(Channel, ActionParametersWaitedForOrCollectedLater) {
  platform::ManualTicks clock(kChannelTicks);
  const uint16_t s = static_cast<uint16_t>(channel.ClientSlot());
  // The reply carries the action's parameter blob from 36 when 44 is not 0.
  auto paramsReply = [&](uint32_t seq, int32_t status) {
    std::vector<uint8_t> m = standin::MakeMessage(14, s, seq, status, 64);
    standin::PutU32(m, 44, 1);
    PutText(m, 48, "blob");
    standin::StampChecksum(m.data());
    return m;
  };
  std::string blob;
  auto reader = [&](const uint8_t* m, uint32_t length) {
    ASSERT_EQ(length, 64u);
    blob = reinterpret_cast<const char*>(m + 48);
  };
  std::vector<uint8_t> sent;
  EXPECT_EQ(Exchange([&] { return channel.ReadActionParams(0x0102, 0x0304, 7, reader); }, 36, sent,
                     paramsReply(kSeq, 0)),
            0);
  EXPECT_EQ(blob, "blob");
  EXPECT_EQ(sent, ChannelRequest(14, 36, s, [](auto& m) {
              m[28] = 0x02, m[29] = 0x01, m[30] = 0x04, m[31] = 0x03;
              standin::PutU32(m, 32, 7);
            }));

  // Asynchronous: the first call sends (value 1) and keeps the number; until
  // the reply is there the channel says so without waiting.
  blob.clear();
  uint32_t request = 0;
  channel.Rpc().SetSequenceCounter(kSeq - 1);
  EXPECT_EQ(channel.FetchActionParams(request, 0x0102, 0x0304, reader), 0);
  EXPECT_EQ(request, kSeq);
  EXPECT_EQ(peer.Read(36), ChannelRequest(14, 36, s, [](auto& m) {
              m[28] = 0x02, m[29] = 0x01, m[30] = 0x04, m[31] = 0x03;
              standin::PutU32(m, 32, 1);
            }));
  EXPECT_EQ(channel.FetchActionParams(request, 0x0102, 0x0304, reader), qoerr::kNoReplyYet);
  peer.Write(paramsReply(kSeq, -26007));
  int result = qoerr::kNoReplyYet;
  for (int i = 0; i < 3000 && result == qoerr::kNoReplyYet; ++i) {
    result = channel.FetchActionParams(request, 0x0102, 0x0304, reader);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(result, -26007);
  EXPECT_TRUE(blob.empty());  // a failed reply applies nothing
}

TEST(ChannelSlots, ANinthChannelIsRefusedAndDestroyingOneFreesItsSlot) {
  std::vector<std::unique_ptr<CSync>> channels;
  for (int i = 0; i < 8; ++i) {
    channels.push_back(std::make_unique<CSync>());
    EXPECT_EQ(channels.back()->ClientSlot(), i + 1);
  }
  CSync ninth;
  EXPECT_EQ(ninth.ClientSlot(), 0);
  EXPECT_EQ(ninth.ReleaseJob(1), qoerr::kNoFreeSlot);
  LoginResult login;
  EXPECT_EQ(ninth.Login({.user = "u", .password = "p", .host = "127.0.0.1", .port = "1"}, login),
            qoerr::kNoFreeSlot);
  EXPECT_FALSE(ninth.IsConnected());  // refused before joining

  channels[4].reset();
  CSync next;
  EXPECT_EQ(next.ClientSlot(), 5);
}

// ---- The synchronize pass ---------------------------------------------------------

class Pass : public Channel {
 protected:
  // A pushed message as the server sends it.
  static std::vector<uint8_t> Push(uint16_t type, size_t length, uint32_t tag) {
    std::vector<uint8_t> m = standin::MakeMessage(type, 0, 0, 0, length);
    if (length >= 32) standin::PutU32(m, 28, tag);
    standin::StampChecksum(m.data());
    return m;
  }
  // Runs passes until the pushed messages are queued (bounded).
  void Deliver(const std::vector<uint8_t>& bytes, int messages) {
    peer.Write(bytes);
    for (int i = 0; i < 2000; ++i) {
      channel.Rpc().Pump();
      int n = 0;
      uint32_t length;
      if (channel.Rpc().QueueHasMessage(0, length)) n = messages;  // all sent in one write
      if (n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(Pass, DispatchesByTypeAndDiscardsWhatNoHandlerTakes) {
  platform::ManualTicks clock(kChannelTicks);
  std::vector<uint32_t> handled;
  // A handler of type 33 taking its message by copy into a 36-byte buffer.
  channel.Session().SetPushHandler(33, [&](CSync& c) {
    uint8_t buffer[36];
    Put32(buffer, sizeof buffer);
    const int err = c.Rpc().Dequeue(0, 33, buffer, 0);
    if (err == 0) handled.push_back(Get32(buffer + 28));
    return err;
  });
  std::vector<uint8_t> bytes;
  auto add = [&](std::vector<uint8_t> m) { bytes.insert(bytes.end(), m.begin(), m.end()); };
  add(Push(33, 36, 1));
  add(Push(20, 32, 2));  // a reply type carrying slot 0
  add(Push(33, 36, 3));
  add(Push(33, 40, 4));  // too long for the handler's buffer
  add(Push(47, 32, 5));  // no handler yet
  add(Push(33, 36, 6));
  Deliver(bytes, 6);

  EXPECT_EQ(channel.Synchronize(), 0);  // the last message handled succeeded
  EXPECT_EQ(handled, (std::vector<uint32_t>{1, 3, 6}));
  uint32_t length;
  EXPECT_FALSE(channel.Rpc().QueueHasMessage(0, length));

  // A bad message last: the pass reports it.
  handled.clear();
  Deliver(Push(20, 32, 7), 1);
  EXPECT_EQ(channel.Synchronize(), qoerr::kNoServerMessageForm);
  Deliver(Push(33, 40, 8), 1);
  EXPECT_EQ(channel.Synchronize(), qoerr::kBufferTooSmall);
  EXPECT_TRUE(handled.empty());
  EXPECT_FALSE(channel.Rpc().QueueHasMessage(0, length));
}

TEST_F(Pass, WhatArrivesDuringThePumpIsAppliedByTheNextPass) {
  platform::ManualTicks clock(kChannelTicks);
  int handled = 0;
  channel.Session().SetPushHandler(34, [&](CSync& c) {
    ++handled;
    return c.Rpc().Dequeue(0, 34, nullptr, 0);
  });
  peer.Write(Push(34, 32, 1));
  // The first passes read it (whenever it arrives) but do not apply it.
  uint32_t length = 0;
  for (int i = 0; i < 2000 && !channel.Rpc().QueueHasMessage(0, length); ++i) {
    EXPECT_EQ(channel.Synchronize(), 0);
    EXPECT_EQ(handled, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(channel.Rpc().QueueHasMessage(0, length));
  EXPECT_EQ(channel.Synchronize(), 0);
  EXPECT_EQ(handled, 1);
}

// A server whose connection closes (end of stream or reset), or whose stream
// the client closes as unreadable, is lost for certain: the pass that finds
// it closed, with all the server sent applied, posts message 20 once, without
// waiting for the keep-alive's two minutes.
TEST_F(Pass, AServerThatClosesIsToldAtTheNextPassOnceWhatItSentIsApplied) {
  platform::ManualTicks clock(kChannelTicks);
  channel.RestartKeepAliveClock();
  std::vector<uint32_t> handled;
  channel.Session().SetPushHandler(33, [&](CSync& c) {
    uint8_t buffer[36];
    Put32(buffer, sizeof buffer);
    const int err = c.Rpc().Dequeue(0, 33, buffer, 0);
    if (err == 0) handled.push_back(Get32(buffer + 28));
    return err;
  });
  const std::vector<uint8_t> cut = [] {
    std::vector<uint8_t> m = Push(33, 36, 8);
    m.resize(20);
    return m;
  }();
  std::vector<uint8_t> badLength(8, 0);
  Put32(badLength.data(), kMaxMessageLength + 1);
  enum class Ending { kClose, kReset, kStayOpen };
  struct Case {
    const char* what;
    bool pushFirst;  // a reset may drop what was sent just before it
    std::vector<uint8_t> last;
    Ending ending;
  };
  const std::vector<Case> cases = {
      {"end of stream after a push", true, {}, Ending::kClose},
      {"end of stream", false, {}, Ending::kClose},
      {"reset", false, {}, Ending::kReset},
      {"cut off inside a message", true, cut, Ending::kClose},
      {"a length word that cannot be one", true, badLength, Ending::kStayOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    channel.Disconnect();
    LoopbackPeer server;
    ASSERT_EQ(channel.Rpc().JoinServer("127.0.0.1", server.Port()), 0);
    ASSERT_TRUE(server.Accept());
    handled.clear();
    MessageLog messages;
    // Open and silent: nothing is said.
    for (int i = 0; i < 20; ++i) channel.Synchronize();
    EXPECT_TRUE(messages.ids.empty());

    if (c.pushFirst) server.Write(Push(33, 36, 7));
    if (!c.last.empty()) server.Write(c.last);
    if (c.ending == Ending::kReset)
      server.ResetConnection();
    else if (c.ending == Ending::kClose)
      server.CloseConnection();
    for (int i = 0; i < 1000 && messages.ids.empty(); ++i) {
      channel.Synchronize();
      // The server's last message is applied before its loss is said.
      if (!messages.ids.empty() && c.pushFirst) {
        EXPECT_EQ(handled, std::vector<uint32_t>{7});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(messages.ids, std::vector<int32_t>{20});
    // Told once; the clock has not moved, so the keep-alive says nothing.
    for (int i = 0; i < 20; ++i) channel.Synchronize();
    EXPECT_EQ(messages.ids, std::vector<int32_t>{20});
  }

  // A stream cut off and then logged out of before any pass: the log-out
  // ends the session, and no pass after it says the server is lost.
  channel.Disconnect();
  LoopbackPeer server;
  ASSERT_EQ(channel.Rpc().JoinServer("127.0.0.1", server.Port()), 0);
  ASSERT_TRUE(server.Accept());
  MessageLog messages;
  server.Write(cut);
  server.CloseConnection();
  for (int i = 0; i < 1000 && channel.IsConnected(); ++i) {
    channel.Rpc().Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(channel.IsConnected());
  channel.Logout();
  for (int i = 0; i < 20; ++i) channel.Synchronize();
  EXPECT_TRUE(messages.ids.empty());
}

// A server that goes silent without closing is left to the keep-alive: sent
// every 30 seconds, its failures said after 123.
TEST_F(Pass, KeepAliveWithTheServerGoneAndLoggedOut) {
  platform::ManualTicks clock(kChannelTicks);
  channel.RestartKeepAliveClock();
  MessageLog messages;

  // 30 seconds are not enough; the 31st sends the keep-alive (slot, type 15,
  // no reply).
  clock.Advance(30 * 60);
  channel.Synchronize();
  EXPECT_TRUE(peer.Quiet());
  clock.Advance(60);
  channel.Synchronize();
  const std::vector<uint8_t> keepAlive = peer.Read(32);
  ASSERT_EQ(keepAlive.size(), 32u);
  EXPECT_EQ(standin::ReadHeader(keepAlive.data()).type, 15);
  EXPECT_EQ(standin::ReadHeader(keepAlive.data()).clientSlot, channel.ClientSlot());
  // A server that stays connected but never answers is not taken for lost.
  for (int i = 0; i < 10; ++i) {
    clock.Advance(31 * 60);
    channel.Synchronize();
    EXPECT_EQ(peer.Read(32).size(), 32u);
  }
  EXPECT_TRUE(messages.ids.empty());

  // The server goes; the pass notices the closed endpoint and says so once.
  peer.CloseConnection();
  for (int i = 0; i < 50; ++i) {
    channel.Synchronize();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(messages.ids, std::vector<int32_t>{20});
  messages.ids.clear();
  // The keep-alive's own rule still holds: the clock was moved by the last
  // success, the first failure comes after 30 seconds, message 20 only
  // after 123 and then at every pass.
  clock.Advance(30 * 60);
  EXPECT_EQ(channel.KeepAlive(), 0);
  clock.Advance(60);
  EXPECT_NE(channel.KeepAlive(), 0);
  EXPECT_TRUE(messages.ids.empty());
  clock.Advance(92 * 60);  // 123 seconds
  EXPECT_NE(channel.KeepAlive(), 0);
  EXPECT_TRUE(messages.ids.empty());
  clock.Advance(60);
  channel.Synchronize();
  channel.Synchronize();
  EXPECT_EQ(messages.ids, (std::vector<int32_t>{20, 20}));

  // Logged out (not connected): neither the keep-alive nor message 20.
  channel.Disconnect();
  messages.ids.clear();
  clock.Advance(600 * 60);
  EXPECT_EQ(channel.KeepAlive(), 0);
  channel.Synchronize();
  EXPECT_TRUE(messages.ids.empty());
}

TEST_F(Pass, TheLoopRunsPassesOnItsOwnThread) {
  std::atomic<int> handled{0};
  channel.Session().SetPushHandler(50, [&](CSync& c) {
    ++handled;
    return c.Rpc().Dequeue(0, 50, nullptr, 0);
  });
  {
    CSyncLoop loop(channel, std::chrono::milliseconds(1));
    peer.Write(Pass::Push(50, 32, 1));
    for (int i = 0; i < 3000 && handled == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(loop.Passes(), 0u);
  }
  EXPECT_EQ(handled, 1);
}

// From a log-in's request until status 2 has been applied the passes follow
// one another as the transfer arrives, whatever the loop's interval: with an
// hour, a refused log-in's reply and an accepted one's (a pass reads them,
// the request wakes the loop) and a transfer written in pieces all arrive.
// Then the loop keeps its interval again.
TEST_F(Pass, TheInitialTransferIsReadAsItArrivesWhateverTheInterval) {
  const std::chrono::milliseconds hour = std::chrono::hours(1);
  constexpr int kWrites = 8, kPerWrite = 50;
  std::atomic<int> applied{0};
  std::atomic<bool> done{false};
  channel.Session().SetPushHandler(34, [&](CSync& c) {
    ++applied;
    return c.Rpc().Dequeue(0, 34, nullptr, 0);
  });
  channel.Session().SetPushHandler(50, [&](CSync& c) {
    uint8_t buffer[36];
    Put32(buffer, sizeof buffer);
    const int err = c.Rpc().Dequeue(0, 50, buffer, 0);
    if (err == 0 && Get32(buffer + 28) == 2) done = true;
    return err;
  });
  CSyncLoop loop(channel, hour);
  for (int i = 0; i < 3000 && loop.Passes() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(loop.Passes(), 0u);  // the loop waits its hour from here

  std::thread server([&] {
    EXPECT_EQ(peer.Read(96).size(), 96u);
    peer.Write(ChannelReply(1, static_cast<uint16_t>(channel.ClientSlot()), -22002, 552));
    EXPECT_EQ(peer.Read(96).size(), 96u);
    peer.Write(ChannelReply(1, static_cast<uint16_t>(channel.ClientSlot()), 0, 552));
    for (int w = 0; w < kWrites; ++w) {
      std::vector<uint8_t> bytes;
      for (int i = 0; i < kPerWrite; ++i) {
        const std::vector<uint8_t> m = Push(34, 4000, static_cast<uint32_t>(w * kPerWrite + i));
        bytes.insert(bytes.end(), m.begin(), m.end());
      }
      peer.Write(bytes);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    peer.Write(Push(50, 36, 3));  // another status: the transfer goes on
    peer.Write(Push(50, 36, 2));
  });
  LoginResult login;
  channel.Rpc().SetSequenceCounter(kSeq - 1);
  EXPECT_EQ(channel.Login({.user = "u", .password = "p"}, login), -22002);
  EXPECT_FALSE(channel.Session().InInitialTransfer());
  channel.Rpc().SetSequenceCounter(kSeq - 1);
  EXPECT_EQ(channel.Login({.user = "u", .password = "p"}, login), 0);
  server.join();
  for (int i = 0; i < 10000 && !done; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(done);
  EXPECT_EQ(applied, kWrites * kPerWrite);
  EXPECT_FALSE(channel.Session().InInitialTransfer());
  EXPECT_EQ(channel.Session().NextPassDelay(hour), hour);
}

// The wait after a pass during the transfer: none while pushed messages
// wait, a short look when none do (never longer than the loop's own); 10
// quiet seconds, the status 2 and the disconnect end the transfer, and
// outside one the session keeps the loop's interval.
TEST_F(Pass, TheTransferPacesThePassesUntilItEnds) {
  platform::ManualTicks clock(kChannelTicks);
  const std::chrono::milliseconds interval(300), none(0);
  CSession& session = channel.Session();
  EXPECT_EQ(session.NextPassDelay(interval), interval);
  session.BeginInitialTransfer();
  EXPECT_EQ(session.NextPassDelay(interval), CSession::kTransferLook);
  EXPECT_EQ(session.NextPassDelay(std::chrono::milliseconds(1)), std::chrono::milliseconds(1));
  Deliver(Push(34, 32, 1), 1);
  EXPECT_EQ(session.NextPassDelay(interval), none);
  channel.Synchronize();
  EXPECT_EQ(session.NextPassDelay(interval), CSession::kTransferLook);
  clock.Advance(10 * 60);
  EXPECT_EQ(session.NextPassDelay(interval), CSession::kTransferLook);
  clock.Advance(1);
  // Ten quiet seconds end the transfer: later pushes keep the interval.
  EXPECT_EQ(session.NextPassDelay(interval), interval);
  EXPECT_FALSE(session.InInitialTransfer());
  Deliver(Push(34, 32, 2), 1);
  channel.Synchronize();
  EXPECT_EQ(session.NextPassDelay(interval), interval);
  session.BeginInitialTransfer();
  Deliver(Push(34, 32, 3), 1);
  channel.Synchronize();
  EXPECT_EQ(session.NextPassDelay(interval), CSession::kTransferLook);
  Deliver(Push(50, 36, 2), 1);
  channel.Synchronize();
  EXPECT_FALSE(session.InInitialTransfer());
  EXPECT_EQ(session.NextPassDelay(interval), interval);
  session.BeginInitialTransfer();
  channel.Disconnect();
  EXPECT_EQ(session.NextPassDelay(interval), interval);
  EXPECT_FALSE(session.InInitialTransfer());
}

// A cancel only marks the loop, from any thread, a pass of its own
// included: that tick's pass has run, no other follows, and Stop joins.
TEST(SyncLoop, ACancelFromAPassEndsTheLoopAfterThatPass) {
  std::atomic<int> passes{0};
  CSyncLoop* self = nullptr;
  std::atomic<bool> ready{false};
  CSyncLoop loop(
      [&] {
        if (ready && ++passes == 3) self->Cancel();
        return 0;
      },
      std::chrono::milliseconds(1));
  self = &loop;
  ready = true;
  for (int i = 0; i < 5000 && !loop.HasEnded(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(loop.HasEnded());
  EXPECT_TRUE(loop.IsCancelled());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(passes, 3);
  loop.Stop();
}

}  // namespace
