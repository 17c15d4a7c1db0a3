// The action catalogue against the stand-in server on 127.0.0.1: the
// catalogue read entry by entry, the actions pushed after log-in with their
// parameters, the server's changes (removed, new parameters, state), icon
// changes and their echo, and the parameter requests with their waits.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "Common/Actions/WFAction.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Sync/SyncLoop.h"
#include "Common/User/User.h"
#include "platform/clock/Ticks.h"
#include "tests/Common/PushedMessages.h"
#include "tests/Common/StandinClient.h"
#include "tests/support/ClientMessageLog.h"
#include "tests/support/StandinProcess.h"

using namespace rpc;

namespace {

// The type sits in the high 16 bits and the instance in the low 16, so 0x00140001 is 20 * 65536 +
// 1 = 1310721, the decimal form the server's ICON and PARAMS lines carry.
constexpr uint32_t kStandinRip = 0x00140001;  // type 20, instance 1
constexpr uint32_t kProof = 0x00150001;       // type 21, instance 1

// A logged-in client whose handlers apply the catalogue's pushed messages.
class ActionsClient : public StandinClient {
 public:
  explicit ActionsClient(const std::string& port) {
    // Wraps a member function of the catalogue as a push handler. All five must be installed
    // before LogIn, because the server starts pushing actions as part of the log-in.
    auto handle = [this](int type, int (CWFActionDB::*apply)(const uint8_t*, size_t)) {
      Handle(type,
             [this, apply](const uint8_t* m, uint32_t length) { (actions.*apply)(m, length); });
    };
    handle(37, &CWFActionDB::ApplyActionAdded);
    handle(44, &CWFActionDB::ApplyActionRemoved);
    handle(49, &CWFActionDB::ApplyActionParams);
    handle(51, &CWFActionDB::ApplyActionState);
    handle(45, &CWFActionDB::ApplyIconCommand);
    LogIn(port);
  }
  ~ActionsClient() { Stop(); }

  // Built after the base class's session_, which it shares, and before the constructor body, so it
  // exists when the first push arrives.
  CWFActionDB actions{session_};
};

class StandinActions : public StandinFixtureTest {
 protected:
  // Both blocks carry the same marker and differ by name. Plate comes first, so a parse that took
  // the first block instead of the named one would give Setter and 100 where the test expects
  // Proofer and 50.
  const char* FixtureJson() const override {
    return R"json({
      "actions": [
        {"name": "RIP one", "step": "RIP", "kind": 3, "type": 20, "instance": 1,
         "input": 1, "output": 2, "icon": 4, "mode": 2, "flags": 1024, "group": 5,
         "records": [["Page setups", "Proof", "Plate"]],
         "blocks": [{"marker": "**++**SRA_PSU_PARAMS**--**", "name": "Plate",
                     "values": ["Black", "(None)", "(None)", "(None)", "(None)", "2400",
                                "100", "100", "true", "false", "Setter", "0", "x",
                                "(None)", "false", "false", "(None)", "(None)", "(None)",
                                "false", "false"]},
                    {"marker": "**++**SRA_PSU_PARAMS**--**", "name": "Proof",
                     "values": ["CMYK", "ICC", "Trap", "(None)", "(None)", "720",
                                "50", "50", "false", "true", "Proofer", "90", "x",
                                "PF", "true", "false", "(None)", "(None)", "(None)",
                                "false", "false"]}],
         "lists": [{"marker": "**++**CSS_STRINGSPEC**--**", "name": "Proof",
                    "items": ["CMYK", "Black"]}]},
        {"name": "Proofer", "step": "Proof", "kind": 2, "type": 21, "instance": 1,
         "input": 2, "flags": 2048, "group": 5, "records": [["Media", "A4"]]}
      ]
    })json";
  }
};

}  // namespace

TEST_F(StandinActions, CatalogueAndTheServersChanges) {
  // Declared before the client so that it also records the messages posted during the log-in.
  MessageLog log;
  ActionsClient client(port_);
  ASSERT_EQ(client.loginResult, 0);
  // A successful log-in result does not mean the actions are there: their pushes are applied on
  // another thread until message 50 reports 2.
  ASSERT_TRUE(WaitUntil([&] { return client.complete.load(); }));
  CWFActionDB& db = client.actions;
  {
    // The pushed actions carry their parameters.
    CModelLock lock;
    ASSERT_EQ(db.GetCount(), 2);
    CWFAction* rip = db.GetAction(kStandinRip);
    ASSERT_NE(rip, nullptr);
    EXPECT_EQ(rip->GetInterfaceMode(), 2);
    EXPECT_EQ(rip->GetIcon(), 4);
    // The RIP's output mask and the Proofer's input mask are both 2.
    EXPECT_TRUE(rip->CanLinkTo(*db.GetAction(kProof)));
    rip->Params().ParsePageSetup("Proof");
    // Proofer is at index 10 of the fixture's values and at 11 here: the parsed fields sit one
    // place further on.
    EXPECT_EQ(rip->Params().Fields().pageSetup[11], "Proofer");
    EXPECT_EQ(*rip->Params().Fields().scaling, "50 % x 50 %");
    EXPECT_TRUE(rip->Params().IsRotated());
    EXPECT_EQ(*rip->Params().GetFirstListItem(params::kSeparationsList, "Proof"), "CMYK");
    EXPECT_EQ(*db.GetAction(kProof)->Params().GetFirstString(1), "Media");
  }

  // The catalogue read entry by entry up to the server's end flag.
  CWFActionDB catalogue(client.session_);
  // This second catalogue shares the session but no handler writes to it, so its contents come
  // from this read alone.
  EXPECT_EQ(catalogue.ReadCatalogue(), 0);
  ASSERT_EQ(catalogue.GetCount(), 2);
  EXPECT_EQ(catalogue.GetActionList()[0]->GetName(), "RIP one");
  EXPECT_EQ(catalogue.GetActionList()[1]->GetStepName(), "Proof");
  EXPECT_EQ(catalogue.GetActionList()[1]->flags, CWFAction::kInGroup);
  EXPECT_EQ(catalogue.GetActionList()[0]->outputMask, 2u);
  // Entries read this way have no parameters, unlike the pushed actions above.
  EXPECT_FALSE(catalogue.GetActionList()[0]->Params().HasBlob());

  // The server's changes.
  server_->Control("action state 0x140001 2");
  ASSERT_TRUE(WaitUntil([&] { return db.GetAction(kStandinRip)->GetState() == 2; }));
  server_->Control("action params 0x140001 New record");
  // The parameters can be without a first string, so the result is tested before it is
  // dereferenced.
  ASSERT_TRUE(WaitUntil([&] {
    auto first = db.GetAction(kStandinRip)->Params().GetFirstString(1);
    return first && *first == "New";
  }));

  // An icon change: the command, and its echo as message 45.
  EXPECT_EQ(db.SetActionIcon(kStandinRip, 7, false), 0);
  // The first number is the client's, then come the action in decimal and the new icon.
  EXPECT_EQ(server_->LineStartingWith("ICON"), "ICON 1 " + std::to_string(kStandinRip) + " 7");
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<int32_t> seen = log.Seen();
    return std::find(seen.begin(), seen.end(), 25) != seen.end();
  }));
  EXPECT_EQ(db.GetAction(kStandinRip)->GetIcon(), 7);

  server_->Control("action removed 0x150001");
  // The count drops before the removal is broadcast: wait for the message itself.
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<int32_t> seen = log.Seen();
    return db.GetCount() == 1 && std::find(seen.begin(), seen.end(), 9) != seen.end();
  }));
  std::vector<int32_t> seen = log.Seen();
  // The log holds the client's own message ids, not the server's push types. Other ids may be
  // mixed in, so only these four are kept.
  seen.erase(std::remove_if(seen.begin(), seen.end(),
                            [](int32_t id) { return id != 9 && id != 10 && id != 17 && id != 25; }),
             seen.end());
  // Order and count both matter: an icon change announced once by the local call and again by its
  // echo would add a second 25 and fail here.
  EXPECT_EQ(seen, (std::vector<int32_t>{10, 10, 17, 25, 9}));
}

TEST_F(StandinActions, ParameterRequestsWaitAndRefresh) {
  ActionsClient client(port_);
  ASSERT_EQ(client.loginResult, 0);
  ASSERT_TRUE(WaitUntil([&] { return client.complete.load(); }));
  CWFActionDB& db = client.actions;
  CWFAction* rip = db.GetAction(kStandinRip);
  ASSERT_NE(rip, nullptr);
  EXPECT_EQ(rip->RequestParameters(0), 0);
  EXPECT_EQ(server_->LineStartingWith("PARAMS"), "PARAMS 1 " + std::to_string(kStandinRip) + " 0");
  // Type 22, instance 9 is not in the fixture.
  EXPECT_EQ(db.RequestActionParameters(0x00160009, 0), CWFActionDB::kUnknownAction);

  // Ticks that run 40 times fast: each 8-second wait lasts 200 ms. A reply
  // held back 250 ms arrives during the second wait; one held back 3 s comes
  // after the sixth has ended.
  const auto start = std::chrono::steady_clock::now();
  // 8 seconds are 480 ticks at 60 a second, and 200 ms * 24 / 10 = 480. Multiplying first keeps
  // the fraction from being lost.
  platform::SetTickSource([start] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    return static_cast<uint64_t>(1000 + ms * 24 / 10);
  });
  server_->Control("refreshdelay 250");
  // Reading the server's CONTROL line makes sure the new delay is in force before the next request
  // goes out.
  EXPECT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL refreshdelay");
  // The first wait ends at 200 ms and the second at 400 ms, so the reply at 250 ms is still taken.
  EXPECT_EQ(rip->RequestParameters(1), 0);
  server_->Control("refreshdelay 3000");
  EXPECT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL refreshdelay");
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(rip->RequestParameters(1), qoerr::kReplyTimeout);
  // Six waits take about 1.2 s. The limit lies between that and the 3 s reply, so passing shows
  // the call gave up by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2500));
  // The tick source is global to the process. Only EXPECTs stand between setting and clearing it,
  // so a failed check still gets here.
  platform::SetTickSource({});

  // The refresh: one pending request at a time, collected without waiting.
  server_->Control("refreshdelay 300");
  EXPECT_EQ(server_->LineStartingWith("CONTROL"), "CONTROL refreshdelay");
  EXPECT_EQ(rip->EndRefreshPageSetups(), 0);  // nothing pending
  EXPECT_EQ(rip->BeginRefreshPageSetups(), 0);
  // A local blob that only the refresh's reply replaces.
  std::vector<uint8_t> local(16, 0);
  // Byte 8 holds 7, the number of text bytes appended after the 16-byte header, which makes 23
  // bytes in all.
  local[8] = 7;
  local[12] = 1;
  // The explicit length keeps the two trailing zero bytes, which a plain C string would drop.
  for (char ch : std::string("Local\0\0", 7)) local.push_back(static_cast<uint8_t>(ch));
  // The earlier replies already left "Page setups" as the first string. Overwriting it while the
  // request is pending makes the last check on that string depend on the refresh's reply.
  ASSERT_EQ(rip->Params().SetParamBlob(local.data(), local.size()), 0);
  EXPECT_TRUE(rip->IsRefreshPending());
  // A second request is refused while one is pending. This and the next check rely on running
  // within the server's 300 ms delay.
  EXPECT_EQ(rip->BeginRefreshPageSetups(), qoerr::kNoReplyYet);
  EXPECT_EQ(rip->EndRefreshPageSetups(), qoerr::kNoReplyYet);
  int result = qoerr::kNoReplyYet;
  // Polls for at least 5 seconds if no reply comes, then leaves the result at kNoReplyYet, so the
  // test fails instead of hanging.
  for (int i = 0; i < 5000 && result == qoerr::kNoReplyYet; ++i) {
    result = rip->EndRefreshPageSetups();
    if (result == qoerr::kNoReplyYet) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(rip->IsRefreshPending());
  EXPECT_EQ(*rip->Params().GetFirstString(1), "Page setups");
  // Zero means either that the reply was applied or that nothing was pending; IsRefreshPending
  // tells the two apart beforehand.
  EXPECT_EQ(rip->EndRefreshPageSetups(), 0);
}
