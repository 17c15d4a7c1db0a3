// The main window's device list: built from the device database, kept in
// step with device events, and the online switch asked of the stand-in.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/ModelObjects.h"
#include "Client/api/PreferenceController.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Messages/ModelLock.h"
#include "tests/support/StandinProcess.h"

namespace {

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = std::filesystem::path(::testing::TempDir()) /
              ("devices-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config_);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    QVLPreferenceController::RegisterLoginDefaults();
    // TearDown, and some test bodies, shut the shared core down with CleanUp, so it has to be
    // started again before each test.
    api.Restart();
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
  }
  void TearDown() override {
    api.CleanUp();
    std::filesystem::remove_all(config_);
  }

  // The name is set before the database takes ownership of the device. The name's bytes must be in
  // the client's encoding, since SetName gets them unconverted.
  void AddDevice(uint32_t id, int32_t type, const std::string& name) {
    auto device = CSystemDeviceDB::CreateDevice(id, type);
    device->SetName(name);
    ASSERT_EQ(api.impl()->devices->AddDevice(std::move(device), false), 0);
  }

  static std::vector<uint32_t> Ids(const DeviceList& list) {
    std::vector<uint32_t> ids;
    for (const auto& object : list) ids.push_back(object->deviceID);
    return ids;
  }

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  std::filesystem::path config_;
};

}  // namespace

TEST_F(Devices, ListFollowsTheDatabase) {
  EXPECT_TRUE(api.getDeviceArray().empty());
  AddDevice(7, 1, "Cutter");
  // In ISO Latin 1 the byte E9 is one accented letter; the list object must carry it as UTF-8,
  // which is what the comparison below expects.
  AddDevice(3, 5, "Proofer \xE9t\xE9");  // in the client's encoding
  const DeviceList list = api.getDeviceArray();
  // The order is that in which the devices were added, not that of their numbers: 7 stays before
  // 3.
  ASSERT_EQ(Ids(list), (std::vector<uint32_t>{7, 3}));
  EXPECT_EQ(list[1]->deviceName, "Proofer \u00e9t\u00e9");
  EXPECT_EQ(list[1]->filterString, list[1]->deviceName);
  EXPECT_EQ(list[1]->deviceType, 5);
  EXPECT_EQ(list[1]->deviceIcon, 0);
  EXPECT_EQ(list[1]->deviceMonitorWindow(), nullptr);

  EXPECT_EQ(DIZEzuAPI::getDeviceWithID(3, list), list[1]);
  EXPECT_EQ(DIZEzuAPI::getDeviceWithID(4, list), nullptr);
  // A list that holds one id twice answers none.
  DeviceList broken = list;
  broken.push_back(list[0]);
  EXPECT_EQ(DIZEzuAPI::getDeviceWithID(7, broken), nullptr);
  EXPECT_EQ(api.createDeviceObject(nullptr), nullptr);
}

TEST_F(Devices, EventsChangeTheListOnlyWhenTheyMust) {
  AddDevice(1, 1, "Cutter");
  AddDevice(2, 5, "Proofer");
  DeviceList list;
  // The database holds devices 1 and 2 but the list only 1, which makes 2 the new device in the
  // cases below.
  list.push_back(api.createDeviceObject(api.impl()->devices->FindDevice(1)));

  struct Case {
    const char* what;
    uint32_t id;
    int32_t kind;
    std::optional<std::vector<uint32_t>> ids;  // none: the list does not change
  };
  const Case cases[] = {
      {"removal of an unlisted device", 9, 3, std::nullopt},
      {"addition of a listed device", 1, 2, std::nullopt},
      {"addition of a device the database lacks", 9, 2, std::nullopt},
      {"status text", 2, 1, std::nullopt},
      {"on line", 2, 4, std::nullopt},
      {"off line", 1, 5, std::nullopt},
      {"status 6", 1, 6, std::nullopt},
      {"status 7", 2, 7, std::nullopt},
      {"removal of a listed device", 1, 3, std::vector<uint32_t>{}},
      {"addition of a new device", 2, 2, std::vector<uint32_t>{1, 2}},
  };
  // Each case starts from the same one-device list, so the order of the rows does not matter:
  // removing 1 gives an empty list, which is a change and differs from no value, and adding 2
  // still gives 1, 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto changed = api.handleDeviceEvent(c.id, c.kind, list);
    ASSERT_EQ(changed.has_value(), c.ids.has_value());
    if (changed) {
      EXPECT_EQ(Ids(*changed), *c.ids);
    }
  }
  // The list given is never changed in place.
  EXPECT_EQ(Ids(list), std::vector<uint32_t>{1});

  // Two additions of one new device append it once.
  const auto once = api.handleDeviceEvent(2, 2, list);
  ASSERT_TRUE(once.has_value());
  EXPECT_EQ(once->back()->deviceName, "Proofer");
  // The second event is handed the list the first one returned; with the original list, device 2
  // would count as new again.
  EXPECT_FALSE(api.handleDeviceEvent(2, 2, *once).has_value());

  for (int32_t kind = 0; kind <= 8; ++kind)
    EXPECT_EQ(DIZEzuAPI::deviceEventRequiresResync(kind), kind == 2) << kind;
}

TEST_F(Devices, ToggleOfAnUnknownDeviceSendsNothing) {
  EXPECT_EQ(api.toggleDeviceOnlineStatus(44), -20012);
  api.CleanUp();
  EXPECT_EQ(api.toggleDeviceOnlineStatus(44), -20012);
  EXPECT_TRUE(api.getDeviceArray().empty());
}

// The switch is a command (4 take off line, 3 bring on line); the flag only
// changes with the server's own status record.
TEST_F(Devices, ToggleAsksTheServerAndItsRecordSetsTheFlag) {
  StandinProcess server(
      std::vector<std::string>{"--fixture", PREPRESS_SOURCE_DIR "/tools/everore-standin/demo.json",
                               "--port", "0", "--timeout", "60"});
  ASSERT_TRUE(server.Started());
  api.setServerPort(server.Port());
  api.createSyncThread(std::chrono::milliseconds(5));
  int32_t jobCount = 0;
  ASSERT_EQ(api.loginUser("demo", "demo", "127.0.0.1", jobCount), 0);

  CSystemDeviceDB& devices = *api.impl()->devices;
  // The press (type 4) and the plate stacker (type 5, switched from the
  // device menu) of the fixture, both on line.
  for (const uint32_t id : {2u, 4u}) {
    SCOPED_TRACE(id);
    // The model lock is held for one lookup only, so the synchronisation thread can update the
    // device between polls. A device not yet received gives no value, which equals neither true
    // nor false, so the wait goes on.
    const auto online = [&]() -> std::optional<bool> {
      CModelLock lock;
      const CSystemDevice* device = devices.FindDevice(id);
      return device ? std::optional<bool>(device->IsOnline()) : std::nullopt;
    };
    const auto waitFor = [&](bool state) {
      // At most 1600 pauses of 5 ms, about 8 seconds.
      for (int i = 0; i < 1600 && online() != state; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return online() == state;
    };
    ASSERT_TRUE(waitFor(true));
    // The leading space keeps id 2 from matching the end of a longer number such as 12.
    const std::string prefix = " " + std::to_string(id) + " command ";

    ASSERT_EQ(api.toggleDeviceOnlineStatus(id), 0);
    std::string line = server.LineStartingWith("DEVICE");
    EXPECT_TRUE(line.ends_with(prefix + "4 0")) << line;
    EXPECT_TRUE(waitFor(false));

    // The same call now has to bring the device on line, so the wait for the cleared flag above
    // must come first.
    ASSERT_EQ(api.toggleDeviceOnlineStatus(id), 0);
    line = server.LineStartingWith("DEVICE");
    EXPECT_TRUE(line.ends_with(prefix + "3 0")) << line;
    EXPECT_TRUE(waitFor(true));
  }
  EXPECT_EQ(api.logout(), 0);
  // The synchronisation thread ends before the server goes.
  api.CleanUp();
}
