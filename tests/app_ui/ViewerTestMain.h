#pragma once
// The main of a test that runs against the whole program: the application
// object of type App made over a fresh VIEWER_HOME folder, initialised and
// handed to the tests through `viewer`, then the Qt test class Test run.

#include <QTemporaryDir>
#include <QtTest>

namespace viewertest {

template <class Test, class App>
int RunViewerTest(int argc, char** argv, App*& viewer) {
  QTemporaryDir home;
  qputenv("VIEWER_HOME", home.path().toUtf8());
  App app(argc, argv);
  if (!app.Initialise()) return 1;
  app.Initialize();
  viewer = &app;
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace viewertest
