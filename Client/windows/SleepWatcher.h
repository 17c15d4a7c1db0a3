#pragma once
// Hears logind's PrepareForSleep on the system bus and tells the current
// SystemServices that the system goes to sleep (PostWillSleep). Without a
// system bus or logind it watches nothing and the Client runs as before.

#include <QObject>

class SleepWatcher : public QObject {
  Q_OBJECT
 public:
  explicit SleepWatcher(QObject* parent = nullptr);
  bool isWatching() const { return watching_; }

 private Q_SLOTS:
  void prepareForSleep(bool start);

 private:
  bool watching_ = false;
};
