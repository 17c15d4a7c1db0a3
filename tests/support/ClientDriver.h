#pragma once
// Drives the Client's windows in Qt tests: finds a window by class name and
// key, a control by its tag, clicks, types and chooses, answers prompts
// through a scripted prompter, advances the tick clock, and waits with a
// deadline while Qt's loop and the main-thread queue run.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <memory>
#include <string>

#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/SystemServices.h"
#include "Client/kit/Timer.h"
#include "Client/kit/WindowRegistry.h"
#include "platform/clock/Ticks.h"
#include "platform/mainqueue/MainQueue.h"

namespace ckit::testing {

class Driver {
 public:
  Driver() {
    prompter_.Install();
    SystemServices::Install(&services_);
  }
  ~Driver() { SystemServices::Install(nullptr); }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  ScriptedPrompter& Prompts() { return prompter_; }
  RecordingSystemServices& Services() { return services_; }

  // Runs Qt's events and the main-thread queue until `done` holds or the
  // deadline passes; answers `done()`.
  template <class Done>
  bool WaitFor(Done done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > timeoutMs) return done();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      platform::DrainMainQueue();
      QTest::qWait(1);
    }
    return true;
  }

  // The registered window, waiting for it to appear.
  QWidget* Window(const std::string& className, int64_t key = 0, int timeoutMs = 5000) {
    QWidget* found = nullptr;
    WaitFor([&] { return (found = WindowRegistry::Find(className, key)) != nullptr; }, timeoutMs);
    return found;
  }

  template <class W = QWidget>
  W* Control(QWidget* window, int tag) {
    return FindByTagAs<W>(window, tag);
  }

  // Clicks the button of `tag`; false when there is none or it is disabled.
  bool Click(QWidget* window, int tag) {
    auto* button = Control<QAbstractButton>(window, tag);
    if (button == nullptr || !button->isEnabled()) return false;
    button->click();
    return true;
  }

  // Replaces the text of a field or text view as typed by the user.
  bool Type(QWidget* window, int tag, const QString& text) {
    QWidget* control = Control(window, tag);
    if (auto* field = qobject_cast<QLineEdit*>(control)) {
      field->setFocus();
      field->selectAll();
      QTest::keyClicks(field, text);
      return true;
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
      spin->setFocus();
      spin->selectAll();
      QTest::keyClicks(spin, text);
      return true;
    }
    if (auto* view = qobject_cast<QPlainTextEdit*>(control)) {
      view->setFocus();
      view->selectAll();
      QTest::keyClicks(view, text);
      return true;
    }
    return false;
  }

  // Chooses an item of a pop-up by title, as the user would.
  bool Choose(QWidget* window, int tag, const QString& title) {
    auto* popUp = Control<PopUpButton>(window, tag);
    if (popUp == nullptr || !popUp->isEnabled()) return false;
    const int index = popUp->findText(title, Qt::MatchExactly);
    if (index < 0) return false;
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
    return true;
  }

  void AnswerNextAlert(int answer) { prompter_.QueueAlertAnswer(answer); }

  // Moves the tick clock on (installing a manual clock on first use) and
  // fires the timers that came due.
  void Advance(double seconds) {
    if (!ticks_) ticks_ = std::make_unique<platform::ManualTicks>();
    ticks_->Advance(SecondsToTicks(seconds));
    RunDueTimers();
    QCoreApplication::processEvents();
  }

 private:
  ScriptedPrompter prompter_;
  RecordingSystemServices services_;
  std::unique_ptr<platform::ManualTicks> ticks_;
};

}  // namespace ckit::testing
