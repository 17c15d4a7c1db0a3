#include "foundation/RIPChannel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "foundation/FileUtils.h"
#include "platform/socket/Socket.h"

// One connection attempt, shared by the steps that run on it. The flags keep
// the roles of a worker's: the main loop sets cancel, abortive and long-wait;
// a step stores result and done.
struct SRIPSessionRecord {
  bool longWait = false;
  bool abortive = false;
  bool cancel = false;
  bool result = false;
  bool done = false;
  int32_t port = 0;
  std::span<uint8_t> buffer;  // the current read's destination, borrowed
  int32_t size = 0;           // bytes received
  int32_t probePort = 0;      // 9 or 21 while probing; a refusal then counts as success
  std::string host;
  bool bound = false;
  platform::Socket endpoint;
};

namespace {

// How long one pass of a wait loop may sit in poll(): about a tick, so the
// event loop keeps its pace.
constexpr int kSliceMillis = 16;
constexpr int32_t kDrainBytes = 1024;
constexpr int32_t kProbePorts[] = {9, 21};

void ReleaseEndpoint(SRIPSessionRecord& r) {
  r.bound = false;
  r.endpoint.Close();
}

// A step of the channel: Begin does what can be done at once, Advance waits
// at most a slice for the socket and moves on. Both finish the step by
// storing the result and setting done.
class CStep {
 public:
  virtual ~CStep() = default;
  virtual void Begin(SRIPSessionRecord& r) = 0;
  virtual void Advance(SRIPSessionRecord& r) = 0;

 protected:
  static void Finish(SRIPSessionRecord& r, bool result) {
    r.result = result;
    r.done = true;
  }
};

// Steps the record until it is done or `limit` ticks have passed, giving the
// event loop a turn on every pass.
void WaitForStep(SRIPSessionRecord& r, CStep& step, uint64_t limit) {
  const uint64_t start = GetTicks();
  while (!r.done && GetTicks() - start < limit) {
    YieldToSystem();
    if (!r.done) step.Advance(r);
  }
}

// Runs a step under the channel's waiting scheme and answers the result
// taken when the first wait ended: a step cancelled for running out of time
// answers false even when it finishes during its grace.
bool RunStep(SRIPSessionRecord& r, CStep& step, uint64_t limit) {
  r.result = false;
  r.done = false;
  step.Begin(r);
  WaitForStep(r, step, limit);
  const bool result = r.done && r.result;
  if (!r.done) {
    r.cancel = true;
    WaitForStep(r, step, kRIPGraceTicks);
  }
  return result;
}

// Opens the socket and connects it to the host at the record's port (or the
// probe port).
class COpenEndpointStep : public CStep {
 public:
  void Begin(SRIPSessionRecord& r) override {
    int err = 0;
    if (!r.endpoint.OpenStream(err)) return Finish(r, false);
    r.bound = true;
    const int32_t port = r.probePort != 0 ? r.probePort : r.port;
    const auto addresses = platform::ResolveIPv4(r.host.c_str(), 1);
    if (port < 1 || port > 65535 || addresses.empty()) return Fail(r, 0);
    switch (r.endpoint.Connect(addresses[0], static_cast<uint16_t>(port), err)) {
      case platform::ConnectStart::kConnected:
        return Finish(r, true);
      case platform::ConnectStart::kFailed:
        return Fail(r, err);
      case platform::ConnectStart::kInProgress:
        return;
    }
  }

  void Advance(SRIPSessionRecord& r) override {
    if (r.cancel) return Fail(r, ECANCELED);
    const auto ready = r.endpoint.WaitFor(platform::SocketEvent::kWritable, kSliceMillis);
    if (ready == platform::SocketEvent::kNone) return;
    const int err = r.endpoint.ConnectError();
    if (err == 0) return Finish(r, true);
    Fail(r, err);
  }

 private:
  static void Fail(SRIPSessionRecord& r, int err) {
    ReleaseEndpoint(r);
    Finish(r, r.probePort != 0 && err == ECONNREFUSED);
  }
};

// A read: data, 0 bytes once the peer has released or reset the connection,
// or nothing until cancelled.
class CReceiveStep : public CStep {
 public:
  void Begin(SRIPSessionRecord& r) override {
    if (!r.endpoint.IsOpen()) Finish(r, false);
  }

  void Advance(SRIPSessionRecord& r) override {
    if (r.cancel) return Finish(r, false);
    if (r.endpoint.WaitFor(platform::SocketEvent::kReadable, kSliceMillis) ==
        platform::SocketEvent::kNone)
      return;
    int err = 0;
    const int64_t n = r.endpoint.Receive(r.buffer.data(), r.buffer.size(), err);
    if (n < 0 && err == EAGAIN) return;
    // Anything but data is the end of the connection: its release, its
    // reset, or an error that killed it.
    r.size = n > 0 ? static_cast<int32_t>(n) : 0;
    Finish(r, true);
  }
};

// The end of a link: a reset when abortive, else an orderly release followed
// by draining until the peer has released its side too.
class CCloseStep : public CStep {
 public:
  void Begin(SRIPSessionRecord& r) override {
    if (!r.endpoint.IsOpen()) return Finish(r, false);
    if (r.abortive) {
      r.endpoint.CloseAbortive();
      r.bound = false;
      return Finish(r, true);
    }
    r.bound = false;
    int err = 0;
    if (!r.endpoint.ShutdownSend(err)) {
      ReleaseEndpoint(r);
      Finish(r, false);
    }
  }

  void Advance(SRIPSessionRecord& r) override {
    if (r.cancel) return Finish(r, false);
    if (r.endpoint.WaitFor(platform::SocketEvent::kReadable, kSliceMillis) ==
        platform::SocketEvent::kNone)
      return;
    uint8_t scratch[kDrainBytes];
    int err = 0;
    const int64_t n = r.endpoint.Receive(scratch, sizeof scratch, err);
    if (n == 0 || (n < 0 && err != EAGAIN)) Finish(r, true);
  }
};

// The reachability probe: port 9, then 21 unless cancelled; when either
// answered, the link is closed in order and the host counts as reachable.
class CProbeStep : public CStep {
 public:
  void Begin(SRIPSessionRecord& r) override { StartPort(r, 0); }

  void Advance(SRIPSessionRecord& r) override {
    // The sub-step's done flag is the record's; take it apart here.
    current_->Advance(r);
    Settle(r);
  }

 private:
  void StartPort(SRIPSessionRecord& r, size_t index) {
    portIndex_ = index;
    r.probePort = kProbePorts[index];
    r.done = false;
    current_ = &open_;
    open_.Begin(r);
    Settle(r);
  }

  // Moves on when the current sub-step finished.
  void Settle(SRIPSessionRecord& r) {
    if (!r.done) return;
    if (current_ == &close_) return Finish(r, true);
    if (r.result) {
      // Answered (a refusal included): close in order, then done.
      r.done = false;
      current_ = &close_;
      close_.Begin(r);
      if (r.done) Finish(r, true);
      return;
    }
    if (!r.cancel && portIndex_ + 1 < std::size(kProbePorts)) return StartPort(r, portIndex_ + 1);
    Finish(r, false);
  }

  COpenEndpointStep open_;
  CCloseStep close_;
  CStep* current_ = &open_;
  size_t portIndex_ = 0;
};

bool ConnectOneAddress(SRIPSession& link, const std::string& host, int32_t port) {
  link.record = std::make_unique<SRIPSessionRecord>();
  link.record->port = port;
  link.record->host = host;
  COpenEndpointStep step;
  const bool connected = RunStep(*link.record, step, kRIPStepTicks);
  if (!connected) ReleaseEndpoint(*link.record);
  return connected;
}

std::string DottedAddress(uint32_t a) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
                a & 0xFF);
  return text;
}

}  // namespace

SRIPSession::SRIPSession() = default;

SRIPSession::~SRIPSession() {
  AbortRIPSession(*this);
}

bool ConnectToRIP(SRIPSession& link, const char* host, int32_t port) {
  if (host == nullptr || port < 1 || port > 65535) return false;
  if (std::strcmp(host, "localhost") != 0 && std::strcmp(host, "127.0.0.1") != 0)
    return ConnectOneAddress(link, host, port);
  link.local = true;
  for (const uint32_t address : platform::LocalInterfaceAddresses()) {
    if (address == 0) continue;
    link.address = DottedAddress(address);
    if (ConnectOneAddress(link, link.address, port)) {
      YieldToSystem();
      return true;
    }
  }
  return false;
}

bool SendToRIP(SRIPSession& link, const char* text, int32_t length) {
  bool sent = false;
  if (link.record && link.record->endpoint.IsOpen() && text != nullptr && length >= 0 &&
      length <= kRIPMaxSend) {
    // The whole text goes out in order as plain stream data; a socket buffer
    // that takes it in parts is waited on, within the step limit.
    SRIPSessionRecord& r = *link.record;
    const uint64_t start = GetTicks();
    int32_t done = 0;
    sent = true;
    while (done < length) {
      int err = 0;
      const int64_t n = r.endpoint.Send(text + done, static_cast<size_t>(length - done), err);
      if (n > 0) {
        done += static_cast<int32_t>(n);
        continue;
      }
      if (err != EAGAIN || GetTicks() - start >= kRIPStepTicks) {
        sent = false;
        break;
      }
      r.endpoint.WaitFor(platform::SocketEvent::kWritable, kSliceMillis);
    }
  }
  if (link.local) YieldToSystem();
  return sent;
}

int32_t ReadFromRIP(SRIPSession& link, void* buffer, int32_t capacity) {
  if (!link.record || buffer == nullptr || capacity < 0) return -1;
  SRIPSessionRecord& r = *link.record;
  r.buffer = {static_cast<uint8_t*>(buffer), static_cast<size_t>(capacity)};
  r.size = 0;
  CReceiveStep step;
  const bool received = RunStep(r, step, kRIPStepTicks);
  r.buffer = {};
  return received ? r.size : -1;
}

bool CloseRIPSession(SRIPSession& link, bool abortive, bool longWait) {
  if (!link.record) return false;
  SRIPSessionRecord& r = *link.record;
  r.abortive = abortive;
  r.longWait = longWait;
  CCloseStep step;
  const bool closed = RunStep(r, step, longWait ? kRIPLongCloseTicks : kRIPStepTicks);
  ReleaseEndpoint(r);
  link.record.reset();
  return closed;
}

void AbortRIPSession(SRIPSession& link) {
  if (!link.record) return;
  SRIPSessionRecord& r = *link.record;
  r.abortive = true;
  CCloseStep step;
  step.Begin(r);
  ReleaseEndpoint(r);
  link.record.reset();
}

bool ProbeRIPHost(const char* host) {
  if (host == nullptr) return false;
  SRIPSessionRecord r;
  r.host = host;
  CProbeStep step;
  const bool answered = RunStep(r, step, kRIPStepTicks);
  ReleaseEndpoint(r);
  return answered;
}
