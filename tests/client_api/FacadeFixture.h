#pragma once
// Fixtures of the facade's tests: preferences in a folder of the test's own
// and a fresh client core (`Facade`), and the same with the stand-in server
// serving a fixture file and the synchronisation thread running
// (`FacadeOnServer`; its port is set, nobody is logged in yet).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/PreferenceController.h"
#include "tests/support/StandinProcess.h"

class Facade : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = std::filesystem::path(::testing::TempDir()) /
              ("facade-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config_);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    QVLPreferenceController::RegisterLoginDefaults();
    // An earlier test of this process may have torn the core down.
    api.Restart();
  }
  void TearDown() override { std::filesystem::remove_all(config_); }

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  std::filesystem::path config_;
};

class FacadeOnServer : public Facade {
 protected:
  // The stand-in's fixture file, from the source folder.
  virtual std::string FixtureFile() const { return "tools/everore-standin/demo.json"; }

  void SetUp() override {
    Facade::SetUp();
    server_ = std::make_unique<StandinProcess>(std::vector<std::string>{
        "--fixture", std::string(PREPRESS_SOURCE_DIR) + "/" + FixtureFile(), "--port", "0",
        "--timeout", "60"});
    ASSERT_TRUE(server_->Started());
    const std::string port = server_->Port();
    ASSERT_FALSE(port.empty());
    api.setServerPort(port);
    // The log-in reply is read by the synchronisation pass.
    api.createSyncThread(std::chrono::milliseconds(5));
  }
  void TearDown() override {
    api.CleanUp();
    server_.reset();
    Facade::TearDown();
  }

  std::unique_ptr<StandinProcess> server_;
};

template <typename Predicate>
bool WaitUntil(Predicate done, int ms = 8000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}
