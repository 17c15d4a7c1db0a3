// The facade logged in as "operator" to a stand-in server that serves one of
// its fixtures, for the window tests, the orderly end of that session, and
// what a test class against the stand-in holds.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/PreferenceController.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowRegistry.h"
#include "platform/mainqueue/MainQueue.h"
#include "tests/support/StandinProcess.h"

// Runs a call while its first alert is up, as the alert's event loop runs
// the program's tasks.
class HookedPrompter : public ckit::ScriptedPrompter {
 public:
  std::function<void()> during;
  int RunAlert(const ckit::AlertRequest& request) override {
    const int answer = ScriptedPrompter::RunAlert(request);
    if (during) std::exchange(during, nullptr)();
    return answer;
  }
};

// The facade logged in as "operator" to `server` (started, a fixture or a
// script): the server, or null when it did not start or refused the log-in.
inline std::unique_ptr<StandinProcess> LogInOn(DIZEzuAPI& api, const QTemporaryDir& config,
                                               std::unique_ptr<StandinProcess> server) {
  platform::ResetMainQueue();
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QVLPreferenceController::RegisterLoginDefaults();
  api.Restart();
  if (!server->Started()) return nullptr;
  api.setServerPort(server->Port());
  api.createSyncThread(std::chrono::milliseconds(5));
  int32_t jobCount = 0;
  if (api.loginUser("operator", "secret", "127.0.0.1", jobCount) != 0) return nullptr;
  return server;
}

// The same with a server serving one of its fixtures. `extra` goes to the
// server after the fixture's options (such as "--simulate").
inline std::unique_ptr<StandinProcess> LogInOnStandin(DIZEzuAPI& api, const QTemporaryDir& config,
                                                      const std::string& fixture,
                                                      const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args{
      "--fixture", PREPRESS_SOURCE_DIR "/tools/everore-standin/fixtures/" + fixture,
      "--port",    "0",
      "--timeout", "60"};
  args.insert(args.end(), extra.begin(), extra.end());
  return LogInOn(api, config, std::make_unique<StandinProcess>(args));
}

// Closes the windows, releases a pass waiting for the main thread, joins the
// sync thread and stops the server.
inline void EndStandinSession(DIZEzuAPI& api, std::unique_ptr<StandinProcess>& server) {
  ckit::WindowRegistry::CloseAll();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  platform::BeginShutdown();
  api.CleanUp();
  platform::ResetMainQueue();
  server.reset();
}

// What the server printed after the client on its next line starting with
// `prefix` (the whole line when it holds nothing more), or "(none)".
inline QString NextStandinLine(StandinProcess& server, const std::string& prefix) {
  const std::string line = server.LineStartingWith(prefix);
  if (line.empty()) return "(none)";
  const size_t client = line.find(' ', prefix.size() + 1);
  return QString::fromStdString(client == std::string::npos ? line : line.substr(client + 1));
}

// What a test class against the stand-in holds from its first test to its
// last (it derives from this beside QObject): the facade, the scratch folder
// of the settings, the server and a prompter that answers alerts as the test
// scripts them.
struct StandinFixture {
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  QTemporaryDir config;
  std::unique_ptr<StandinProcess> server;
  ckit::ScriptedPrompter prompter;

  // Points the Client at the resources beside the built program and lets the
  // prompter answer the alerts, as the program's start-up does.
  void UseBuiltClient() {
    qputenv("CLIENT_HOME", QByteArray(PREPRESS_BINARY_DIR) + "/Client/app");
    prompter.Install();
  }
};
