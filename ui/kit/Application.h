#pragma once
// The toolkit's application: QApplication with exception containment around
// every event it delivers, the end of every commander chain, and the event
// loop passes of the periodicals. Start-up work runs before the loop, so an
// error during start-up reaches main.

#include <QApplication>
#include <typeinfo>

#include "ui/kit/Commander.h"
#include "ui/kit/ExceptionGuard.h"

namespace kit {

class Application : public QApplication, public Commander {
 public:
  Application(int& argc, char** argv);
  ~Application() override;

  // Delivers the event; an exception thrown while it is handled is logged
  // and the event counts as handled.
  bool notify(QObject* receiver, QEvent* event) override;

  // Runs StartUp (exceptions propagate to the caller), then the event loop
  // with the periodical passes. Answers the loop's exit code.
  int Run();

 protected:
  virtual void StartUp() {}
};

// A widget class whose event handling contains exceptions: the failing
// event is dropped and logged, the widget goes on.
template <class Base>
class GuardedWidget : public Base {
 public:
  using Base::Base;

 protected:
  bool event(QEvent* event) override {
    bool result = true;
    if (!Guarded(typeid(*this).name(), [&] { result = Base::event(event); })) return true;
    return result;
  }
};

}  // namespace kit
