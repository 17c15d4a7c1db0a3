// The remote control on the event loop: frames run between events, one at a
// time (a frame arriving while one runs in a nested loop is answered busy,
// unrun, and a later answer of the same connection waits for the earlier
// one), and "quit" is answered before the quit runs.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <string>
#include <vector>

#include "app/ui/RemoteReceiver.h"

namespace {

int Connect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void SendFrame(int fd, const char (&command)[5]) {
  const uint8_t frame[] = {uint8_t(command[0]),
                           uint8_t(command[1]),
                           uint8_t(command[2]),
                           uint8_t(command[3]),
                           4,
                           0,
                           0,
                           0,
                           0xDE,
                           0xAD,
                           0xBE,
                           0xEF};
  QCOMPARE(write(fd, frame, sizeof frame), ssize_t(sizeof frame));
}

// Runs the event loop until the answer is there; -1000 when none came.
int32_t Answer(int fd) {
  for (int i = 0; i < 400; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) == 1) {
      uint8_t bytes[4];
      if (read(fd, bytes, 4) != 4) return -1000;
      return int32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return -1000;
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

}  // namespace

class RemoteReceiverTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  std::string path_;

  std::unique_ptr<platform::RemoteListener> Listen() {
    path_ = folder_.path().toStdString() + "/rc/remote.sock";
    auto listener = std::make_unique<platform::RemoteListener>();
    std::string error;
    if (listener->Open(path_, error) != platform::RemoteOpenResult::kListening) return nullptr;
    return listener;
  }

 private slots:
  void OneCommandAtATime() {
    std::vector<std::string> ran;
    std::vector<size_t> sizes;
    int first = -1;
    int second = -1;
    int32_t secondAnswer = 0;
    bool heldBack = false;
    CRemoteReceiver receiver(
        Listen(),
        [&](uint32_t command, std::span<const uint8_t> record) -> int32_t {
          ran.push_back(std::string{char(command >> 24), char(command >> 16), char(command >> 8),
                                    char(command)});
          sizes.push_back(record.size());
          if (command == platform::RemoteCommandCode("ALRT")) {
            // An alert's nested loop: both connections send meanwhile.
            SendFrame(first, "CMMT");
            SendFrame(second, "INIT");
            secondAnswer = Answer(second);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            heldBack = !Readable(first);  // CMMT's answer waits for ALRT's
          }
          return 0;
        },
        [] {});
    first = Connect(path_);
    second = Connect(path_);
    QVERIFY(first >= 0 && second >= 0);
    SendFrame(first, "ALRT");
    QCOMPARE(Answer(first), 0);
    QCOMPARE(secondAnswer, 8);
    QVERIFY(heldBack);
    QCOMPARE(Answer(first), 8);  // CMMT, unrun
    QCOMPARE(ran, std::vector<std::string>{"ALRT"});
    QCOMPARE(sizes, std::vector<size_t>{4});
    QVERIFY(!receiver.IsRunning());
    // Afterwards commands run again.
    SendFrame(second, "INIT");
    QCOMPARE(Answer(second), 0);
    QCOMPARE(ran.back(), std::string("INIT"));
    close(first);
    close(second);
  }

  void QuitIsAnsweredBeforeItRuns() {
    int quits = 0;
    int fd = -1;
    bool answeredFirst = false;
    CRemoteReceiver receiver(
        Listen(), [](uint32_t, std::span<const uint8_t>) { return 5; },
        [&] {
          ++quits;
          answeredFirst = Readable(fd);
        });
    fd = Connect(path_);
    SendFrame(fd, "quit");
    QCOMPARE(Answer(fd), 0);
    QCOMPARE(quits, 1);
    QVERIFY(answeredFirst);
    close(fd);
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  RemoteReceiverTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "RemoteReceiverTest.moc"
