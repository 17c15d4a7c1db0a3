// The step panels' tests against the stand-in server: the log-in on its
// fixture step-panels.json with the panels registered, and the step areas
// of a saved workflow read back from its "STEPAREA handle hex" lines.
// Include after the Qt headers (the model's headers name a member "slots").
#pragma once

#include <QTest>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Client/api/DIZEzuAPI.h"
#include "Client/panels/steps/StepPanels.h"
#include "tests/client_windows/StandinSession.h"
#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Messages/ModelLock.h"
#include "Common/StepParams/StepParams.h"
#include "Common/Workflows/WorkflowDB.h"

// The server, once the fixture's ten workflows have arrived; null when it
// did not start, refused the log-in or the workflows did not come.
inline std::unique_ptr<StandinProcess> LogInForStepPanels(DIZEzuAPI& api,
                                                          const QTemporaryDir& config) {
  qputenv("CLIENT_HOME", QByteArray(PREPRESS_BINARY_DIR) + "/Client/app");
  RegisterStepPanels();
  std::unique_ptr<StandinProcess> server = LogInOnStandin(api, config, "step-panels.json");
  if (!server) return nullptr;
  const bool arrived = QTest::qWaitFor(
      [&api] {
        CModelLock lock;
        return api.impl()->workflows->GetCount() == 10;
      },
      10000);
  return arrived ? std::move(server) : nullptr;
}

// The step handle and area of a "STEPAREA handle hex" line.
inline std::optional<std::pair<uint32_t, stepparams::Area>> StepAreaOf(const std::string& line) {
  const std::string prefix = "STEPAREA ";
  if (line.rfind(prefix, 0) != 0) return std::nullopt;
  const size_t space = line.find(' ', prefix.size());
  if (space == std::string::npos) return std::nullopt;
  const std::string hex = line.substr(space + 1);
  stepparams::Area area{};
  for (size_t i = 0; i + 1 < hex.size() && i / 2 < area.size(); i += 2)
    area[i / 2] = static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return std::make_pair(
      static_cast<uint32_t>(std::stoul(line.substr(prefix.size(), space - prefix.size()))), area);
}

// The text at `offset`, up to its terminator.
inline std::string TextAt(const stepparams::Area& area, size_t offset) {
  std::string text;
  for (size_t i = offset; i < area.size() && area[i]; ++i)
    text.push_back(static_cast<char>(area[i]));
  return text;
}
