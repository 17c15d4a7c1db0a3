// The remote control on the event loop: frames run between events, one at a
// time (a frame arriving while one runs in a nested loop is answered busy,
// unrun, and a later answer of the same connection waits for the earlier
// one), and "quit" is answered before the quit runs. Connections beyond the
// limit are closed at once, and neither they nor a process out of
// descriptors keep the loop busy; answers a peer is slow to read still go
// out, and one that reads none is closed without a notifier left on it.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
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

// Runs the event loop until `done` or about three seconds have passed.
template <class Done>
bool RunUntil(Done done) {
  for (int i = 0; i < 600 && !done(); ++i) QTest::qWait(5);
  return done();
}

// True when the peer closed the connection without an answer.
bool ClosedUnanswered(int fd) {
  bool closed = false;
  RunUntil([&] {
    uint8_t byte = 0;
    closed = Readable(fd) && read(fd, &byte, 1) == 0;
    return closed;
  });
  return closed;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Lets the event loop wait for 1.5 seconds while `fd` asks ALIV three times
// a second; answers how many were asked (-1 when one went unanswered) and
// the processor time the thread used, as a share of the time.
std::pair<int, double> IdleWhileAlive(int fd) {
  int asked = 0;
  int answered = 0;
  QTimer ask;
  QObject::connect(&ask, &QTimer::timeout, [&] {
    uint8_t bytes[4];
    while (Readable(fd) && read(fd, bytes, 4) == 4) ++answered;
    SendFrame(fd, "ALIV");
    ++asked;
  });
  ask.start(300);
  QEventLoop loop;
  QTimer::singleShot(1500, &loop, &QEventLoop::quit);
  const double before = ThreadCpuSeconds();
  loop.exec();
  const double used = ThreadCpuSeconds() - before;
  ask.stop();
  RunUntil([&] {
    uint8_t bytes[4];
    while (Readable(fd) && read(fd, bytes, 4) == 4) ++answered;
    return answered == asked;
  });
  return {answered == asked ? asked : -1, used / 1.5};
}

// Lowers the process's descriptor limit for one scope.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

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

  // A client that ends its session while an alert it sent waits for the
  // operator: its DELT (or QUIT) is answered busy, and the core is handed it
  // once the alert is done, since the client does not send it again.
  void ASessionEndedDuringACommandReachesTheCoreAfterIt() {
    for (const bool quit : {false, true}) {
      const std::string end = quit ? "QUIT" : "DELT";
      std::vector<std::string> ran;
      int alert = -1;
      int ending = -1;
      int32_t endAnswer = 0;
      CRemoteReceiver receiver(
          Listen(),
          [&](uint32_t command, std::span<const uint8_t>) -> int32_t {
            ran.push_back(std::string{char(command >> 24), char(command >> 16), char(command >> 8),
                                      char(command)});
            if (command == platform::RemoteCommandCode("ALRT")) {
              quit ? SendFrame(ending, "QUIT") : SendFrame(ending, "DELT");
              endAnswer = Answer(ending);
            }
            return 0;
          },
          [] {});
      alert = Connect(path_);
      ending = Connect(path_);
      QVERIFY(alert >= 0 && ending >= 0);
      SendFrame(alert, "ALRT");
      QCOMPARE(Answer(alert), 0);
      QCOMPARE(endAnswer, 8);
      QCOMPARE(ran, (std::vector<std::string>{"ALRT", end}));
      // Handed over once: the next command runs alone.
      SendFrame(alert, "ALIV");
      QCOMPARE(Answer(alert), 0);
      QCOMPARE(ran.size(), size_t{3});
      close(alert);
      close(ending);
    }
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

  void ConnectionsBeyondTheLimitAreClosedAndCostNothing() {
    CRemoteReceiver receiver(
        Listen(), [](uint32_t, std::span<const uint8_t>) { return 0; }, [] {});
    const size_t limit = platform::kRemoteConnectionLimit;
    std::vector<int> kept;
    for (size_t i = 0; i < limit; ++i) {
      kept.push_back(Connect(path_));  // the backlog is short: taken one by one
      QVERIFY(kept.back() >= 0);
      QVERIFY(RunUntil([&] { return receiver.ConnectionCount() == kept.size(); }));
    }
    for (int i = 0; i < 40; ++i) {
      const int extra = Connect(path_);
      QVERIFY(extra >= 0);
      QVERIFY(ClosedUnanswered(extra));
      close(extra);
    }
    QCOMPARE(receiver.ConnectionCount(), limit);
    // The connections held are served throughout, and waiting costs nothing.
    const auto [answered, share] = IdleWhileAlive(kept.front());
    QVERIFY(answered >= 4);
    QVERIFY2(share < 0.05, QByteArray::number(share).constData());
    SendFrame(kept.back(), "ALIV");
    QCOMPARE(Answer(kept.back()), 0);

    // One ends: a new one is taken.
    close(kept.back());
    kept.pop_back();
    QVERIFY(RunUntil([&] { return receiver.ConnectionCount() == limit - 1; }));
    kept.push_back(Connect(path_));
    SendFrame(kept.back(), "ALIV");
    QCOMPARE(Answer(kept.back()), 0);
    for (int fd : kept) close(fd);
  }

  void NoDescriptorLeftPausesAccepting() {
    CRemoteReceiver receiver(
        Listen(), [](uint32_t, std::span<const uint8_t>) { return 0; }, [] {});
    const int first = Connect(path_);
    QVERIFY(RunUntil([&] { return receiver.ConnectionCount() == 1; }));
    // Sockets made while descriptors are plenty, connected once they are
    // scarce: the receiver can accept two more, then none.
    std::vector<int> waiting;
    for (int i = 0; i < 12; ++i) waiting.push_back(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
    int highest = *std::max_element(waiting.begin(), waiting.end());
    // Every lower number in use, so that exactly two are free under the limit.
    std::vector<int> fillers;
    for (;;) {
      const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0 || fd > highest) {
        if (fd >= 0) close(fd);
        break;
      }
      fillers.push_back(fd);
    }
    {
      DescriptorLimit limit(rlim_t(highest) + 3);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
      for (int fd : waiting) ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      QVERIFY(RunUntil([&] { return receiver.ConnectionCount() == 3; }));
      const auto [answered, share] = IdleWhileAlive(first);
      QVERIFY(answered >= 4);
      QVERIFY2(share < 0.05, QByteArray::number(share).constData());
      QCOMPARE(receiver.ConnectionCount(), size_t{3});
    }
    // Descriptors again: the ones waiting are taken and served.
    QVERIFY(RunUntil([&] { return receiver.ConnectionCount() == 13; }));
    SendFrame(waiting.back(), "ALIV");
    QCOMPARE(Answer(waiting.back()), 0);
    close(first);
    for (int fd : waiting) close(fd);
    for (int fd : fillers) close(fd);
  }

  void AnswersWaitForASlowReaderAndANonReaderIsClosed() {
    QTest::failOnWarning(QRegularExpression("Invalid socket"));
    int ran = 0;
    CRemoteReceiver receiver(
        Listen(),
        [&](uint32_t, std::span<const uint8_t>) {
          ++ran;
          return 0;
        },
        [] {});
    // Writes `count` frames without reading an answer.
    const auto flood = [&](int fd, int count) {
      std::vector<uint8_t> frames;
      for (int i = 0; i < count; ++i) {
        const uint8_t frame[] = {'A', 'L', 'I', 'V', 0, 0, 0, 0};
        frames.insert(frames.end(), frame, frame + sizeof frame);
      }
      size_t sent = 0;
      for (int i = 0; i < 20000 && sent < frames.size(); ++i) {
        const ssize_t n =
            send(fd, frames.data() + sent, frames.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) sent += size_t(n);
        if (n < 0 && errno != EAGAIN) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      }
      return sent == frames.size();
    };
    // More answers than the socket holds; read only once all are sent.
    const int slow = Connect(path_);
    QVERIFY(flood(slow, 4000));
    QVERIFY(RunUntil([&] { return ran == 4000; }));
    int answers = 0;
    RunUntil([&] {
      uint8_t bytes[4096];
      ssize_t n = 0;
      while (Readable(slow) && (n = read(slow, bytes, sizeof bytes)) > 0) answers += int(n) / 4;
      return answers == 4000;
    });
    QCOMPARE(answers, 4000);
    close(slow);

    // A peer that reads nothing is closed once its answers pass the limit.
    const int deaf = Connect(path_);
    flood(deaf, 40000);
    QVERIFY(RunUntil([&] { return receiver.ConnectionCount() == 0; }));
    close(deaf);
    const int next = Connect(path_);
    SendFrame(next, "ALIV");
    QCOMPARE(Answer(next), 0);
    close(next);
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  RemoteReceiverTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "RemoteReceiverTest.moc"
