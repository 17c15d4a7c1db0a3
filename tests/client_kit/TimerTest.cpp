// Timers on the tick clock, driven by a manual clock, and the main-thread
// queue drained by Qt's loop.

#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "Client/kit/Timer.h"
#include "platform/clock/Ticks.h"
#include "platform/mainqueue/MainQueue.h"
#include "tests/support/ClientQtTestMain.h"

// Starts timers under a manual clock, moves it by whole ticks and calls RunDueTimers to fire what
// has come due, so no timer test waits in real time. The last test instead lets Qt's loop run a
// task handed over by a worker thread.
class TimerTest : public QObject {
  Q_OBJECT

 private slots:
  void oneShotFiresOnceWhenItsTickComes() {
    platform::ManualTicks clock;
    ckit::Timer timer;
    int fired = 0;
    timer.StartOnce(0.5, [&] { ++fired; });
    // At 60 ticks a second 0.5 s is 30 ticks: nothing is due at 29.
    clock.Advance(29);
    QCOMPARE(ckit::RunDueTimers(), size_t(0));
    clock.Advance(1);
    QCOMPARE(ckit::RunDueTimers(), size_t(1));
    clock.Advance(120);
    ckit::RunDueTimers();
    QCOMPARE(fired, 1);
    QVERIFY(!timer.Active());
  }

  void repeatingTimerStopsFromItsOwnCallBackAndDestroyedTimersDoNotFire() {
    platform::ManualTicks clock;
    ckit::Timer repeating;
    int count = 0;
    repeating.StartRepeating(0.1, [&] {
      if (++count == 3) repeating.Stop();
    });
    auto doomed = std::make_unique<ckit::Timer>();
    int doomedFired = 0;
    doomed->StartOnce(0.1, [&] { ++doomedFired; });
    ckit::Timer killer;
    // Due at tick 3 against tick 6 for doomed, yet both come due in the first pass, so the earlier
    // one must run first.
    killer.StartOnce(0.05, [&] { doomed.reset(); });
    for (int i = 0; i < 10; ++i) {
      clock.Advance(6);
      ckit::RunDueTimers();
    }
    QCOMPARE(count, 3);
    QCOMPARE(doomedFired, 0);
    QCOMPARE(ckit::ActiveTimers(), size_t(0));
  }

  void workerTaskRunsThroughQtsLoop() {
    std::atomic<bool> done{false};
    int value = 0;
    std::thread worker([&] {
      platform::RunOnMain([&] { value = 7; }, true);
      done = true;
    });
    // Waiting here keeps the main loop turning; joining first would block the thread the task
    // needs.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    worker.join();
    QCOMPARE(value, 7);
  }
};

CLIENT_QTEST_MAIN(TimerTest)
#include "TimerTest.moc"
