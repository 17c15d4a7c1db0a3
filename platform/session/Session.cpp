/*
 * Reads the display and locale settings from the environment, and turns SIGTERM and SIGINT into
 * bytes on a pipe. QuitSignalDescriptor makes the pipe and installs the handler, which writes one
 * byte per signal; TakeQuitSignals drains and counts them. Both share gPipe, so nothing is counted
 * until QuitSignalDescriptor has run.
 */
#include "platform/session/Session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

int gPipe[2] = {-1, -1};

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

extern "C" void OnQuitSignal(int) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const char byte = 1;
  // Non-blocking: a full pipe already holds a pending quit.
  [[maybe_unused]] const ssize_t written = write(gPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool HasGraphicalDisplay() {
  const std::string platformName = Environment("QT_QPA_PLATFORM");
  // A prefix match: "wayland-egl" still needs a display variable, "offscreen" does not.
  if (!platformName.empty() && platformName.rfind("xcb", 0) != 0 &&
      platformName.rfind("wayland", 0) != 0)
    return true;
  return !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty();
}

std::string MessagesLocaleName() {
  std::string name = Environment("LC_MESSAGES");
  return name.empty() ? Environment("LANG") : name;
}

int QuitSignalDescriptor() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Made before the handlers are installed, since they write to it; O_NONBLOCK lets
    // TakeQuitSignals stop once it is empty.
    if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      gPipe[0] = gPipe[1] = -1;
      return;
    }
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
  });
  return gPipe[0];
}

int TakeQuitSignals() {
  if (gPipe[0] < 0) return 0;
  int count = 0;
  char buffer[64];
  for (;;) {
    const ssize_t got = read(gPipe[0], buffer, sizeof buffer);
    if (got > 0) {
      count += int(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return count;
  }
}

}  // namespace platform
