#pragma once
// Whether a host answers at a TCP port, for telling which server an input's
// folder lives on. "localhost" and "127.0.0.1" answer at once; any other host
// is probed by a worker thread while the caller waits at most 180 ticks,
// yielding to the event loop. A refused connection still proves that the host
// is there. No message is shown.

#include <cstdint>

bool IsHostReachable(const char* host, int32_t port);
