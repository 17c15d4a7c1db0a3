#pragma once
// What the RIP panel tests share: the facade logged in to a stand-in that
// serves fixtures/device-blocks.json with its nine workflows loaded, the id
// of one of them by name, and pictures of a window for the notes.

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "Client/api/DIZEzuAPI.h"
#include "tests/client_windows/StandinSession.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"

// The server once the client holds every workflow of the fixture; null when
// it did not start, refused the log-in or the workflows did not come.
inline std::unique_ptr<StandinProcess> LogInOnDeviceBlocks(DIZEzuAPI& api,
                                                           const QTemporaryDir& config) {
  std::unique_ptr<StandinProcess> server = LogInOnStandin(api, config, "device-blocks.json");
  const bool loaded = server && QTest::qWaitFor(
                                    [&] {
                                      CModelLock lock;
                                      return api.impl()->workflows->GetCount() == 9;
                                    },
                                    8000);
  return loaded ? std::move(server) : nullptr;
}

// The id of the fixture's workflow of that name, -1 when there is none.
inline int32_t WorkflowIdByName(DIZEzuAPI& api, const char* name) {
  CModelLock lock;
  CWorkflow* w = api.impl()->workflows->FindWorkflowByName(name);
  return w ? w->id : -1;
}

// Saves a picture of the window as PREPRESS_SHOTS_DIR/name-xRATIO.png when
// that variable is set, once the window's pending layout requests have run.
inline void ShootWindow(QWidget* widget, const QString& name) {
  const char* shots = std::getenv("PREPRESS_SHOTS_DIR");
  if (!shots) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  widget->grab().save(QString("%1/%2-x%3.png").arg(shots, name).arg(widget->devicePixelRatio()));
}
