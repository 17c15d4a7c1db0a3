// Idle time and the background task under ManualTicks: a warning posted by
// the task shows only once the main thread reaches idle time, two of them
// in one box; the task gets the baton in two-tick quanta; the sleep times
// follow the task and the roam view; an idle Viewer runs one idle pass per
// tick (or per 6 ticks), never two back to back; the busy cursor waits 10
// ticks; quitting lets a running task finish.

#include <QTemporaryDir>
#include <QtTest>
#include <vector>

#include "app/BackgroundTask.h"
#include "app/ui/VeltraneUI.h"
#include "platform/clock/Ticks.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/MessageBoxes.h"
#include "platform/thread/CooperativeThread.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Modal.h"
#include "ui/kit/Periodical.h"

namespace {

class CountingViewer : public CVeltraneUI {
 public:
  using CVeltraneUI::CVeltraneUI;
  int idlePasses = 0;
  void SpendTime() override {
    ++idlePasses;
    CVeltraneUI::SpendTime();
  }
};

CountingViewer* gViewer = nullptr;
platform::ManualTicks* gTicks = nullptr;

// A task of a few steps: each step is a function run with the baton.
struct ScriptedTask : BackgroundTaskRecord {
  std::vector<std::function<void()>> steps;
  size_t done = 0;
  bool mainThreadSeen = true;
  ScriptedTask() {
    function = [](BackgroundTaskRecord& record) {
      auto& self = static_cast<ScriptedTask&>(record);
      for (auto& step : self.steps) {
        self.mainThreadSeen = self.mainThreadSeen && CMacCoreHelper::IsMainThread();
        step();
        ++self.done;
        CMacCoreHelper::Yield();
      }
    };
  }
};

// The roam view's settings record is its owner's; attaching here only sets
// the sleep time and the collector, which never read it.
const SRoamViewSettings& NoSettings() {
  alignas(16) static const unsigned char storage[256] = {};
  return *reinterpret_cast<const SRoamViewSettings*>(storage);
}

// Runs the passes of the event loop by hand.
void Passes(int count) {
  for (int i = 0; i < count; ++i) kit::EventLoopPasses::RunPass();
}

}  // namespace

class IdleTest : public QObject {
  Q_OBJECT
 private slots:
  // Warnings the task raised before the main thread's turn show together,
  // in one box at idle time (the first was lost).
  void DeferredWarningsShowAtIdleTimeInOneBox() {
    CountingViewer& app = *gViewer;
    std::vector<std::string> shown;
    ScriptedTask task;
    task.steps = {[] {
                    ShowWarningText("first");
                    ShowWarningText("second");
                  },
                  [] {}};
    app.StartBackgroundTask(task);
    // The task ran to its first yield: the warning waits, nothing showed.
    QCOMPARE(task.done, size_t(1));
    QVERIFY(!task.mainThreadSeen);
    QVERIFY(CMacCoreHelper::HasDeferredWarning());
    QVERIFY(CMacCoreHelper::IsMainThread());
    kit::QueueModalScript({kit::script::Do([&](kit::Dialog& d) {
                             shown.push_back(d.FindPaneAs<kit::StaticText>(1).GetText());
                           }),
                           kit::script::Press(2)});
    gTicks->Advance(1);
    Passes(1);
    QCOMPARE(shown, (std::vector<std::string>{"first\r\rsecond"}));
    QVERIFY(!CMacCoreHelper::HasDeferredWarning());
    // The task returns at its next turn and the idle task then ends it.
    for (int pass = 0; pass < 3; ++pass) {
      gTicks->Advance(1);
      Passes(1);
    }
    QCOMPARE(shown.size(), size_t(1));
    QVERIFY(!BackgroundTask().Exists());
    QCOMPARE(app.GetSleepTime(), 6u);
    kit::ClearModalScripts();
  }

  void TaskGetsTheBatonInTwoTickQuanta() {
    CountingViewer& app = *gViewer;
    std::vector<uint64_t> turnTicks;
    ScriptedTask task;
    for (int i = 0; i < 12; ++i)
      task.steps.push_back([&] {
        turnTicks.push_back(platform::Ticks());
        gTicks->Advance(1);  // each step takes a tick
      });
    app.StartBackgroundTask(task);
    std::vector<size_t> stepsPerPass;
    for (int pass = 0; pass < 4; ++pass) {
      const size_t before = task.done;
      Passes(1);
      stepsPerPass.push_back(task.done - before);
    }
    // First pass: one turn sets the boundary; then two ticks per pass.
    QCOMPARE(stepsPerPass, (std::vector<size_t>{1, 2, 2, 2}));
    app.EndBackgroundTask();
    QCOMPARE(task.done, task.steps.size());
    QVERIFY(!BackgroundTask().Exists());
  }

  void SleepTimesFollowTheTaskAndTheRoamView() {
    CountingViewer& app = *gViewer;
    ScriptedTask task;
    task.steps = {[] {}, [] {}};
    const size_t before = app.SleepTimeTrace().size();
    app.StartBackgroundTask(task);
    app.AttachRoamView(nullptr, NoSettings());
    app.EndBackgroundTask();
    app.DetachRoamView();
    const std::vector<uint32_t> trace(app.SleepTimeTrace().begin() + before,
                                      app.SleepTimeTrace().end());
    QCOMPARE(trace, (std::vector<uint32_t>{0, 0, 6, 6}));
    QCOMPARE(app.SleepTimeTrace().front(), 0u);  // from construction
  }

  void IdleViewerDoesNotSpin() {
    CountingViewer& app = *gViewer;
    // Sleep time 6: one idle pass per 6 ticks, whatever the number of passes.
    QCOMPARE(app.GetSleepTime(), 6u);
    gTicks->Advance(100);
    Passes(1);
    app.idlePasses = 0;
    for (int tick = 0; tick < 12; ++tick) {
      gTicks->Advance(1);
      Passes(5);
    }
    QCOMPARE(app.idlePasses, 2);
    // Sleep time 0 without work: one idle pass per tick, none back to back.
    ScriptedTask task;
    task.steps = {[] {}};
    app.StartBackgroundTask(task);
    app.EndBackgroundTask();
    app.AttachRoamView(nullptr, NoSettings());
    QCOMPARE(app.GetSleepTime(), 0u);
    QCOMPARE(kit::EventLoopPasses::GetSleepTime(), uint64_t(1));
    gTicks->Advance(1);
    Passes(1);
    app.idlePasses = 0;
    Passes(10);
    QCOMPARE(app.idlePasses, 0);
    for (int tick = 0; tick < 5; ++tick) {
      gTicks->Advance(1);
      Passes(10);
    }
    QCOMPARE(app.idlePasses, 5);
    // With work (a running task) the loop does not wait.
    ScriptedTask longTask;
    for (int i = 0; i < 50; ++i) longTask.steps.push_back([] {});
    app.StartBackgroundTask(longTask);
    QCOMPARE(kit::EventLoopPasses::GetSleepTime(), uint64_t(0));
    app.EndBackgroundTask();
    app.DetachRoamView();
    QCOMPARE(kit::EventLoopPasses::GetSleepTime(), uint64_t(6));
  }

  void BusyCursorWaitsTenTicks() {
    CountingViewer& app = *gViewer;
    app.BeginBusy(true, false);
    QVERIFY(app.IsRepeating());
    gTicks->Advance(9);
    Passes(1);
    QVERIFY(!app.IsBusyCursorShown());
    gTicks->Advance(1);
    Passes(1);
    QVERIFY(app.IsBusyCursorShown());
    QVERIFY(QApplication::overrideCursor() != nullptr);
    app.EndBusy(true, false);
    QVERIFY(!app.IsBusyCursorShown());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(!app.IsRepeating());
  }

  void QuitLetsARunningTaskFinish() {
    CountingViewer& app = *gViewer;
    ScriptedTask task;
    task.steps = {[] {}, [] {}, [] {}};
    app.StartBackgroundTask(task);
    QVERIFY(task.done < task.steps.size());
    QVERIFY(app.AttemptQuitSelf());
    QCOMPARE(task.done, task.steps.size());
    QVERIFY(!BackgroundTask().Exists());
  }
};

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("VIEWER_HOME", home.path().toUtf8());
  platform::ManualTicks ticks;
  gTicks = &ticks;
  CountingViewer app(argc, argv);
  if (!app.Initialise()) return 1;
  app.Initialize();
  gViewer = &app;
  IdleTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "IdleTest.moc"
