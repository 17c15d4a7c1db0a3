// SHOW is answered once the main window is on the screen again and active:
// a sending program puts up its own window after the answer (the Client's
// alert on a page the Viewer refused), and the Viewer must not come up
// from its event loop later, over that window. The checks are made as the
// answer comes, before the test's event loop turns again.

#include <QGuiApplication>
#include <QWindow>
#include <QtTest>

#include "RecordingViewer.h"
#include "platform/remote/RemoteSocket.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "tests/support/RemoteRecordWriter.h"

namespace {

RecordingViewer* gViewer = nullptr;

int32_t Send(const char (&command)[5], const remotetest::Bytes& record = {}) {
  return gViewer->SetAEProperty(platform::RemoteCommandCode(command), record);
}

}  // namespace

class RemoteShowTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    const remotetest::Sender sender;
    QCOMPARE(Send("VERS", sender.Version()), 0);
    QCOMPARE(Send("SCRT", sender.Handshake()), 0);
  }

  void ShowIsAnsweredWithTheMainWindowUpAndActive_data() {
    QTest::addColumn<bool>("offScreen");
    // HIDE minimises; a window manager unmaps a minimised window, and maps
    // it again only after SHOW has asked.
    QTest::newRow("minimised by HIDE") << false;
    QTest::newRow("off the screen") << true;
  }
  void ShowIsAnsweredWithTheMainWindowUpAndActive() {
    QFETCH(bool, offScreen);
    QWidget& main = gViewer->GetMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(Send("HIDE"), 0);
    QVERIFY(main.isMinimized());
    if (offScreen) {
      main.hide();
      QTRY_VERIFY(!main.windowHandle()->isExposed());
    }
    QCOMPARE(Send("SHOW"), 0);
    QVERIFY(!main.isMinimized());
    QVERIFY(main.windowHandle()->isExposed());
    QCOMPARE(QGuiApplication::focusWindow(), main.windowHandle());
  }
};

int main(int argc, char** argv) {
  return viewertest::RunViewerTest<RemoteShowTest>(argc, argv, gViewer);
}

#include "RemoteShowTest.moc"
