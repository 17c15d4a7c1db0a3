// Devices and adjustment sets against the stand-in server on 127.0.0.1: the
// pushed records applied through the device and set lists as server
// changes, commands and set locks of this client and of another one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Devices/SettingDevices.h"
#include "Common/Devices/StatusDevices.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Ink/InkBlock.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Sync/SyncLoop.h"
#include "Common/User/User.h"
#include "tests/Common/PushedMessages.h"
#include "tests/Common/StandinClient.h"
#include "tests/support/ClientMessageLog.h"
#include "tests/support/FastTicks.h"
#include "tests/support/StandinProcess.h"

using namespace rpc;

namespace {

// The pushed messages a client's handlers apply here: device records (62),
// adjustment sets (59), set locks (60) and deleted sets (45).
class DevicesClient : public StandinClient {
 public:
  explicit DevicesClient(const std::string& port) {
    Handle(62, [this](const uint8_t* m, uint32_t length) {
      devices.PostReceivedStatus(m + kHeaderSize, length - kHeaderSize);
    });
    Handle(59, [this](const uint8_t* m, uint32_t length) {
      if (auto set = ink::ReadAdjustmentSet(m, length)) sets.UpdateSet(*set, true);
    });
    Handle(60, [this](const uint8_t* m, uint32_t) {
      sets.SetLock(static_cast<int32_t>(Get32(m + 36)), Get32(m + 40) != 0,
                   static_cast<int16_t>(Get16(m + kPeerOffset)), true);
    });
    Handle(45, [this](const uint8_t* m, uint32_t) {
      if (m[32] == 16) sets.DeleteSet(static_cast<int32_t>(Get32(m + 28)), true);
    });
    LogIn(port);
  }
  ~DevicesClient() { Stop(); }

  CSystemDeviceDB devices{session_};
  CSpotColorAdjustmentDB sets{session_};
};

class StandinDevices : public StandinFixtureTest {
 protected:
  const char* FixtureJson() const override {
    return R"({
      "devices": [{"id": 5, "type": 1, "name": "Cutter"},
                  {"id": 6, "type": 4, "name": "Heads", "online": false,
                   "status": "Head A,3,x,y,4,z,5,6,9,10,11,12,0,"}],
      "sets": [{"id": 21, "name": "Warm", "description": "coated", "inks": ["Orange"]}]
    })";
  }
};

// The adjustment set messages (27, 28, 30) among those posted.
std::vector<int32_t> SetMessages(MessageLog& log) {
  std::vector<int32_t> ids;
  for (int32_t id : log.Seen()) {
    if (id == 27 || id == 28 || id == 30) ids.push_back(id);
  }
  return ids;
}

}  // namespace

TEST_F(StandinDevices, DevicesFollowTheServersRecordsAndCommands) {
  DevicesClient client(port_);
  ASSERT_EQ(client.loginResult, 0);
  ASSERT_TRUE(WaitUntil([&] { return client.complete.load(); }));
  CSystemDeviceDB& db = client.devices;
  {
    CModelLock lock;
    ASSERT_EQ(db.GetDeviceCount(), 2);
    EXPECT_EQ(db.FindDevice(5)->GetName(), "Cutter");
    EXPECT_TRUE(db.FindDevice(5)->IsOnline());
    auto* heads = dynamic_cast<CSystemDeviceTTPMeteor*>(db.FindDevice(6));
    ASSERT_NE(heads, nullptr);
    EXPECT_FALSE(heads->IsOnline());
    EXPECT_STREQ(heads->GetStatus().text1, "Head A");
  }

  // Offline: a command numbered from 100, request 29, and the server's
  // record clears the flag.
  const CDeviceEvent* filed = nullptr;
  ASSERT_EQ(db.PostDeviceCommand({.deviceId = 5, .code = 4, .text = ""}, &filed), 0);
  EXPECT_EQ(server_->LineStartingWith("DEVICE"), "DEVICE 1 5 command 4 0");
  ASSERT_TRUE(WaitUntil([&] { return !db.FindDevice(5)->IsOnline(); }));
  {
    CModelLock lock;
    CSystemDevice::Position at = db.FindDevice(5)->End();
    const CDeviceEvent* command = db.FindDevice(5)->FindNextEventOfKind(at, 0);
    ASSERT_NE(command, nullptr);
    EXPECT_GE(command->eventNumber, 100u);
    EXPECT_EQ(command->handled, 1u);
    EXPECT_EQ(db.FindDevice(5)->FindEvent(4)->kind, 5u);
  }

  // A cutter setting and a rename come back as the server's records.
  ASSERT_EQ(db.PostDeviceCommand(
                {.deviceId = 5, .code = 6, .text = "", .subtype = 3, .params = {25, 0, 0, 0}}),
            0);
  ASSERT_EQ(db.PostDeviceCommand({.deviceId = 5, .code = 1, .text = "Cutter 2"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return db.FindDevice(5)->GetName() == "Cutter 2"; }));
  {
    CModelLock lock;
    EXPECT_EQ(dynamic_cast<CSystemDeviceDiziD*>(db.FindDevice(5))->GetSheetCount(), 25);
  }

  // Another client's view of a device, told by the server.
  server_->Control("device 6 1 subtype=0 paper low");
  ASSERT_TRUE(WaitUntil([&] { return db.FindDevice(6)->GetStatusText() == "paper low"; }));

  // The server gone: the command stays filed, the send's error comes back.
  server_.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(db.PostDeviceCommand({.deviceId = 5, .code = 3, .text = ""}), 0);
  CModelLock lock;
  EXPECT_EQ(db.FindDevice(5)->NewestEvent()->command, 3u);
  EXPECT_EQ(db.FindDevice(5)->NewestEvent()->handled, 1u);
}

TEST_F(StandinDevices, SetLocksOfThisClientAndOfAnother) {
  MessageLog messages;
  DevicesClient client(port_);
  ASSERT_EQ(client.loginResult, 0);
  ASSERT_TRUE(WaitUntil([&] { return client.complete.load(); }));
  CSpotColorAdjustmentDB& sets = client.sets;
  {
    CModelLock lock;
    ASSERT_NE(sets.FindSet(21), nullptr);
    EXPECT_EQ(sets.FindSet(21)->GetCount(), 1);
    EXPECT_STREQ(sets.FindSet(21)->GetEntry(0)->inkName, "Orange");
  }
  // The set's message is posted from the session's thread: wait for it.
  ASSERT_TRUE(WaitUntil([&] { return !SetMessages(messages).empty(); }));
  EXPECT_EQ(SetMessages(messages), std::vector<int32_t>{30});

  // This client locks and unlocks: requests only, no messages.
  EXPECT_EQ(sets.SetLock(21, true, -1, false), 0);
  EXPECT_EQ(server_->LineStartingWith("SETLOCK"), "SETLOCK 1 21 1");
  EXPECT_EQ(sets.SetLock(21, false, -1, false), 0);
  EXPECT_EQ(server_->LineStartingWith("SETLOCK"), "SETLOCK 1 21 0");

  // Client 7 locks it: message 27; this client can neither lock nor delete
  // it; client 7's unlock posts 28.
  server_->Control("setlock 21 1 7");
  ASSERT_TRUE(WaitUntil([&] { return sets.FindSet(21)->IsLocked(); }));
  EXPECT_EQ(sets.FindSet(21)->GetLockOwner(), 7);
  EXPECT_EQ(sets.SetLock(21, true, -1, false), qoerr::kEditOwnerMismatch);
  EXPECT_EQ(sets.DeleteSet(21, false), qoerr::kEditOwnerMismatch);
  server_->Control("setlock 21 0 7");
  ASSERT_TRUE(WaitUntil([&] { return SetMessages(messages).size() == 3; }));
  EXPECT_FALSE(sets.FindSet(21)->IsLocked());
  EXPECT_EQ(SetMessages(messages), (std::vector<int32_t>{30, 27, 28}));

  // A local save comes back from the server as message 59 (client message
  // 30); a locked set is deleted.
  CInkData changed(21, "Warm", "changed");
  for (const char* name : {"Orange", "Violet"}) {
    InkSpec ink;
    ink.name = name;
    changed.AddInk(ink);
  }
  EXPECT_EQ(sets.UpdateSet(changed, false), 0);
  ASSERT_TRUE(WaitUntil([&] { return SetMessages(messages).size() == 4; }));
  EXPECT_EQ(SetMessages(messages).back(), 30);
  {
    CModelLock lock;
    EXPECT_EQ(sets.FindSet(21)->GetDescription(), "changed");
    EXPECT_EQ(sets.FindSet(21)->GetCount(), 2);
  }
  EXPECT_EQ(sets.SetLock(21, true, -1, false), 0);
  EXPECT_EQ(sets.DeleteSet(21, false), 0);
  CModelLock lock;
  EXPECT_EQ(sets.FindSet(21), nullptr);
  EXPECT_EQ(sets.GetCount(), 0);
}

// A set's lock the server does not answer in time may have been granted: it
// is given back, so that another client can take the set (before, the
// server kept it locked for every client until this one logged out).
TEST_F(StandinDevices, ASetLockNotAnsweredInTimeIsGivenBack) {
  MessageLog messages;
  DevicesClient client(port_);
  DevicesClient other(port_);
  ASSERT_EQ(client.loginResult, 0);
  ASSERT_EQ(other.loginResult, 0);
  ASSERT_TRUE(WaitUntil([&] { return client.complete.load() && other.complete.load(); }));
  server_->Control("hold 27");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL").empty());
  int locked = 0;
  {
    const FastTicks fast(50);
    locked = client.sets.LockSet(21);
  }
  FastTicks::Restore();
  EXPECT_EQ(locked, qoerr::kReplyTimeout);
  EXPECT_EQ(server_->LineStartingWith("SETLOCK"), "SETLOCK 1 21 1");
  EXPECT_EQ(server_->LineStartingWith("SETLOCK"), "SETLOCK 1 21 0");
  EXPECT_FALSE(client.sets.IsSetLocked(21));
  // The other client hears the lock (27) and its give-back (28), and takes
  // the set.
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<int32_t> seen = SetMessages(messages);
    return seen.size() >= 2 && seen[seen.size() - 2] == 27 && seen.back() == 28;
  }));
  EXPECT_FALSE(other.sets.IsSetLocked(21));
  EXPECT_EQ(other.sets.LockSet(21), 0);
  EXPECT_EQ(server_->LineStartingWith("SETLOCK"), "SETLOCK 2 21 1");
}
