/*
 * Subscribes to logind's sleep signal at construction and passes only its going-to-sleep half on.
 */
#include "Client/windows/SleepWatcher.h"

#include <QDBusConnection>

#include "Client/kit/SystemServices.h"

SleepWatcher::SleepWatcher(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  // Qt looks the slot up by this text at run time, so its signature must match.
  watching_ = bus.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                          "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                          SLOT(prepareForSleep(bool)));
}

void SleepWatcher::prepareForSleep(bool start) {
  // The same signal tells of the wake-up with false.
  if (start) ckit::SystemServices::Current().PostWillSleep();
}
