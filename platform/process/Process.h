#pragma once
// Programs the Client starts and leaves running: spawned in a session of
// their own with their standard streams on /dev/null, so that they outlive
// the Client's terminal and never write into it. The child stays ours until
// it is reaped, so its process id cannot name another program meanwhile:
// a signal goes only to a child that has not ended.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SpawnRequest {
  std::string program;                   // absolute path
  std::vector<std::string> arguments{};  // after the program's name
};

// The child's process id; none (with `error`) when it could not be started.
std::optional<int> SpawnDetached(const SpawnRequest& request, std::string& error);

// Whether a child spawned above still runs; one that ended is reaped here.
bool ChildRunning(int pid);
// SIGTERM to the child when it still runs (reaped first when it ended);
// false when nothing was sent.
bool TerminateChild(int pid);

// Waits `ticks` sixtieths of a second of real time.
void SleepTicks(uint64_t ticks);

}  // namespace platform
