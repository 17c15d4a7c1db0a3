#include "Client/kit/MainQueuePump.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/mainqueue/MainQueue.h"

namespace ckit {

void InstallMainQueuePump() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  platform::ClaimMainThread();
  // The waker runs on the queuing thread; invokeMethod posts a queued call,
  // which Qt hands over to the main thread's loop under its own lock. The
  // waker is removed before the application object goes.
  platform::SetMainQueueWaker([app] {
    QMetaObject::invokeMethod(
        app, [] { platform::DrainMainQueue(); }, Qt::QueuedConnection);
  });
  QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
    platform::SetMainQueueWaker({});
    platform::BeginShutdown();
  });
}

}  // namespace ckit
