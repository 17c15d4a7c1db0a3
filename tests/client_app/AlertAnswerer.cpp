// Linked into a test copy of the Client program beside its own main(): from
// the application object's construction on, it prints each top-level window
// the first time it is shown ("SHOWN <title>") and answers each message box
// with its default button ("ALERT <text> | <informative text>"), so that a
// script can drive the whole program against the stand-in server with nobody
// at the screen.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <cstdio>

namespace {

void Say(const char* what, const QString& text) {
  std::printf("%s %s\n", what, text.simplified().toUtf8().constData());
  std::fflush(stdout);
}

void Look(QSet<const QWidget*>& shown) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
      QAbstractButton* answer = box->defaultButton();
      if (!answer && !box->buttons().isEmpty()) answer = box->buttons().first();
      if (!answer) continue;
      Say("ALERT", box->text() + " | " + box->informativeText());
      QTest::mouseClick(answer, Qt::LeftButton);
      return;  // the click may have closed windows
    }
    if (!shown.contains(window)) {
      shown.insert(window);
      Say("SHOWN", window->windowTitle());
    }
  }
}

void StartAnswering() {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, timer,
                   [shown = QSet<const QWidget*>()]() mutable { Look(shown); });
  timer->start();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartAnswering)
