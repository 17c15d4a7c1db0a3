#include "foundation/HostReachable.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock/Ticks.h"
#include "platform/core/CoreHelper.h"

namespace {

constexpr uint64_t kWaitTicks = 180;
constexpr int kConnectMillis = 3000;

struct Probe {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool reachable = false;
};

// One non-blocking connect, bounded in time. Refused counts as an answer.
bool TryConnect(const addrinfo* ai) {
  const int fd =
      socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) return false;
  bool answered = false;
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
    answered = true;
  } else if (errno == ECONNREFUSED) {
    answered = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, kConnectMillis) == 1) {
      int soError = 0;
      socklen_t len = sizeof soError;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
      answered = soError == 0 || soError == ECONNREFUSED;
    }
  }
  close(fd);
  return answered;
}

void RunProbe(std::shared_ptr<Probe> probe, std::string host, std::string port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  bool reachable = false;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &list) == 0) {
    for (const addrinfo* ai = list; ai != nullptr && !reachable; ai = ai->ai_next)
      reachable = TryConnect(ai);
    freeaddrinfo(list);
  }
  std::lock_guard lock(probe->mutex);
  probe->reachable = reachable;
  probe->finished = true;
  probe->done.notify_all();
}

}  // namespace

bool IsHostReachable(const char* host, int32_t port) {
  if (host == nullptr || host[0] == '\0') return false;
  if (std::strcmp(host, "localhost") == 0 || std::strcmp(host, "127.0.0.1") == 0) return true;
  if (port <= 0 || port > 65535) return false;

  auto probe = std::make_shared<Probe>();
  try {
    // The worker owns a share of the state, so the caller may give up first.
    std::thread(RunProbe, probe, std::string(host), std::to_string(port)).detach();
  } catch (const std::system_error&) {
    return false;
  }
  const uint64_t start = platform::Ticks();
  std::unique_lock lock(probe->mutex);
  while (!probe->finished) {
    if (platform::Ticks() - start >= kWaitTicks) return false;
    probe->done.wait_for(lock, std::chrono::milliseconds(50));
    if (probe->finished) break;
    lock.unlock();
    CMacCoreHelper::YieldToEvents();
    lock.lock();
  }
  return probe->reachable;
}
