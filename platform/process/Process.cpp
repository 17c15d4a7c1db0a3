/*
 * Starts detached child programs through posix_spawn and later asks after or ends them by process
 * id. Checking on a child also reaps it, so an ended child is reported as such just once by
 * waitpid and is unknown afterwards.
 */
#include "platform/process/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {

std::optional<int> SpawnDetached(const SpawnRequest& request, std::string& error) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // The flags decide which attributes take effect; without them the mask and default set below
  // would be ignored.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // A blocked-signal mask passes through exec, so the child gets an empty one.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  // Ignored signals also stay ignored through exec; these are put back to their default action.
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGIO);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  std::vector<std::string> words{request.program};
  words.insert(words.end(), request.arguments.begin(), request.arguments.end());
  // The pointers refer into `words`, which must not change until the spawn returns.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn returns its error number directly instead of setting errno.
  const int err =
      posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (err != 0) {
    error = "cannot start '" + request.program + "': " + std::strerror(err);
    return std::nullopt;
  }
  return static_cast<int>(pid);
}

bool ChildRunning(int pid) {
  if (pid <= 0) return false;
  int status = 0;
  const pid_t got = waitpid(pid, &status, WNOHANG);
  // 0: ours and still running; the pid: it ended and is reaped now; -1: not
  // (or no longer) a child of ours.
  return got == 0;
}

bool TerminateChild(int pid) {
  if (!ChildRunning(pid)) return false;
  return kill(pid, SIGTERM) == 0;
}

// Converts to whole microseconds, cutting fractions: 30 ticks give 500000, one tick 16666.
void SleepTicks(uint64_t ticks) {
  std::this_thread::sleep_for(std::chrono::microseconds(ticks * 1000000 / 60));
}

}  // namespace platform
