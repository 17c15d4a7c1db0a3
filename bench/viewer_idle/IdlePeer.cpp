// A bare Qt program at rest: one window of the Viewer's size and a timer
// that fires once a tick, as an idle Viewer's loop does. idle_cpu.sh runs it
// beside the Viewer and reports both CPU shares.

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(1024, 720);
  window.show();
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [] {});
  tick.start(1000 / 60);
  return app.exec();
}
