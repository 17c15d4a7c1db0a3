#pragma once
// The command channel to a RIP: one TCP link per handle, opened, used and
// closed from the main thread. Every step that can block (connect, receive,
// close, the reachability probe) is a small state machine over a
// non-blocking socket that the main thread steps from a wait loop bounded in
// ticks, giving the event loop a turn on every pass. A step whose limit runs
// out is cancelled and given a short grace to wind down. Nothing here shows
// a message: callers get true/false or a byte count and word their own.
//
// "localhost" and "127.0.0.1" are never connected to by name: the link goes
// to the first local interface address that accepts it.

#include <cstdint>
#include <memory>
#include <string>

struct SRIPSessionRecord;

// The caller's handle on one link, normally a local of the operation that
// talks to the RIP. Destroying it aborts what it still holds.
struct SRIPSession {
  SRIPSession();
  ~SRIPSession();
  SRIPSession(const SRIPSession&) = delete;
  SRIPSession& operator=(const SRIPSession&) = delete;

  bool HasLink() const { return record != nullptr; }

  // Set when the host was the local machine: every send is then followed
  // by one turn of the event loop.
  bool local = false;
  std::unique_ptr<SRIPSessionRecord> record;
  // The dotted address tried last in the local-interface search.
  std::string address;
};

// Tick limits of the channel's waits.
inline constexpr uint64_t kRIPStepTicks = 180;        // connect, receive, probe, close
inline constexpr uint64_t kRIPLongCloseTicks = 1800;  // close after a program the RIP runs first
inline constexpr uint64_t kRIPGraceTicks = 120;       // after cancelling a step
// The largest text sent in one call.
inline constexpr int32_t kRIPMaxSend = 65535;

// On failure the handle may still hold a record without a socket, which
// AbortRIPSession frees. Ports outside 1..65535 are refused.
bool ConnectToRIP(SRIPSession& link, const char* host, int32_t port);
// Sends exactly `length` bytes of `text`; false without a connected link, for
// a length outside 0..65535 or when the send fails.
bool SendToRIP(SRIPSession& link, const char* text, int32_t length);
// Bytes received (at most `capacity`), 0 once the RIP has ended the
// connection, -1 without a link, on an error, or when nothing came within
// the step's limit.
int32_t ReadFromRIP(SRIPSession& link, void* buffer, int32_t capacity);
// Ends the link (orderly unless `abortive`: waits until the RIP has read
// everything and closed its side, 1800 ticks with `longWait`, else 180) and
// empties the handle. True only when that finished in time and succeeded;
// false, doing nothing, on an empty handle.
bool CloseRIPSession(SRIPSession& link, bool abortive, bool longWait);
// Resets the connection at once and empties the handle; nothing on an empty
// handle.
void AbortRIPSession(SRIPSession& link);

// Whether the host answers on the probe ports 9 or 21, a refused connection
// counting as an answer; one step with the channel's limit and grace.
bool ProbeRIPHost(const char* host);
