#pragma once
// The Client's application object: every event Qt delivers runs guarded (an
// exception drops that event and is logged, see platform/log/ExceptionGuard.h),
// the main-thread queue is pumped by its loop, and the generic commands find
// their theme icons.

#include <QApplication>

namespace ckit {

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace ckit
