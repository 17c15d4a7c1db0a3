// The application object over a temporary application folder with a German
// locale: construction and start-up build every window (palettes hidden),
// the title, menu items, button titles and help tags are translated, idling
// runs; every way of quitting asks the core
// once and a refusal leaves everything as it was.

#include <QCloseEvent>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fstream>

#include "app/ui/VeltraneUI.h"
#include "app/ui/ViewerLayouts.h"
#include "ui/kit/Controls.h"
#include "ui/kit/ExceptionGuard.h"
#include "ui/kit/Menus.h"
#include "ui/kit/Windows.h"

namespace {

class ScriptedViewer : public CVeltraneUI {
 public:
  using CVeltraneUI::CVeltraneUI;
  int quitQuestions = 0;
  bool quitAnswer = false;

 public:
  bool PrepareQuit() override {
    ++quitQuestions;
    return quitAnswer;
  }
};

ScriptedViewer* gViewer = nullptr;

constexpr kit::PaneIDT kPalettes[] = {
    viewer::layout::kOverviewWindow,     viewer::layout::kSeparationsWindow,
    viewer::layout::kToolsPalette,       viewer::layout::kDuplexWindow,
    viewer::layout::kDotGainWindow,      viewer::layout::kToneCurveWindow,
    viewer::layout::kSelectionSetWindow, viewer::layout::kMagnifierWindow,
    viewer::layout::kSpectralWindow,     viewer::layout::kLightSourceWindow,
};

}  // namespace

class ViewerStartTest : public QObject {
  Q_OBJECT
 private slots:
  void StartUpBuildsEveryWindowAndTranslatesTheTitle() {
    ScriptedViewer& app = *gViewer;
    QVERIFY(!app.IsIdling());
    app.Initialize();
    QCOMPARE(app.GetMainWindow().windowTitle(), QString::fromUtf8("Betrachter"));
    QVERIFY(app.GetMainWindow().isVisible());
    for (kit::PaneIDT id : kPalettes) {
      kit::WindowBase* window = app.FindWindow(id);
      QVERIFY2(window != nullptr, qPrintable(QString::number(id)));
      QVERIFY2(window->Widget()->isHidden(), qPrintable(QString::number(id)));
    }
    for (kit::PaneIDT id : viewer::layout::kToolBarWindows) {
      QVERIFY(app.FindWindow(id) != nullptr);
      QVERIFY(app.FindWindow(id)->Widget()->isHidden());
    }
    QVERIFY(app.IsIdling());
    // A palette's close box hides nothing away for good: the window stays.
    kit::WindowBase* tools = app.FindWindow(viewer::layout::kToolsPalette);
    tools->Widget()->close();
    QCOMPARE(app.FindWindow(viewer::layout::kToolsPalette), tools);
  }

  void MenusLabelsAndHelpTagsShowTheLanguageFilesWords() {
    ScriptedViewer& app = *gViewer;
    QAction* actualPixels = app.GetMenuBar().FindAction(11321);
    QVERIFY(actualPixels);
    QCOMPARE(actualPixels->text(), QString("Originalpixel"));
    auto& jobs = app.GetMainWindow().FindPaneAs<kit::PushButton>(335);
    QCOMPARE(jobs.text(), QString("Auftraege"));
    QCOMPARE(jobs.toolTip(), QString("Mehrfachauswahl"));
  }

  void EveryQuitAsksTheCoreOnceAndARefusalChangesNothing() {
    ScriptedViewer& app = *gViewer;
    app.quitAnswer = false;
    app.quitQuestions = 0;
    app.ProcessCommand(kit::kCmdQuit);
    QCOMPARE(app.quitQuestions, 1);
    app.GetMainWindow().close();
    QCOMPARE(app.quitQuestions, 2);
    std::raise(SIGTERM);
    QTRY_COMPARE(app.quitQuestions, 3);
    // Two signals before the loop looks are one request.
    std::raise(SIGTERM);
    std::raise(SIGINT);
    QTRY_COMPARE(app.quitQuestions, 4);
    QTest::qWait(50);
    QCOMPARE(app.quitQuestions, 4);
    QVERIFY(!app.IsQuitting());
    QVERIFY(app.GetMainWindow().isVisible());
    QVERIFY(app.IsIdling());
    // Agreed: the application quits, once.
    app.quitAnswer = true;
    QVERIFY(app.AttemptQuitSelf());
    QVERIFY(app.IsQuitting());
    QVERIFY(!app.IsIdling());
    app.ProcessCommand(kit::kCmdQuit);
    QCOMPARE(app.quitQuestions, 5);
  }

  void TheCoresQuitUnwindsQuietly() {
    // The core's own quit unwinds the operation that asked for it up to the
    // toolkit's entry, which drops it without a log line.
    ScriptedViewer& app = *gViewer;
    std::vector<std::string> logged;
    kit::ExceptionLog previous =
        kit::SetExceptionLog([&](const std::string& line) { logged.push_back(line); });
    bool unwound = true;
    const bool completed = kit::Guarded("test", [&] {
      app.QuitApplication();
      unwound = false;
    });
    kit::SetExceptionLog(previous);
    QVERIFY(!completed);
    QVERIFY(unwound);
    QVERIFY(logged.empty());
    QVERIFY(app.IsQuitting());
  }
};

int main(int argc, char** argv) {
  QTemporaryDir home;
  std::ofstream(home.filePath("Viewer.de_DE").toStdString())
      << "Viewer\tBetrachter\nActual Pixels\tOriginalpixel\nJobs\tAuftraege\n"
         "Multi Selection Manager\tMehrfachauswahl\n";
  qputenv("VIEWER_HOME", home.path().toUtf8());
  qputenv("LANG", "de_DE.UTF-8");
  qunsetenv("LC_MESSAGES");
  ScriptedViewer app(argc, argv);
  if (!app.Initialise()) return 1;
  gViewer = &app;
  ViewerStartTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ViewerStartTest.moc"
