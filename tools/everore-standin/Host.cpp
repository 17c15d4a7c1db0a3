// The stand-in as a server of several clients: log-in against the fixture's
// users, the pushed messages that follow a log-in, an answer to every
// request type (devices and adjustment sets kept as the server keeps them),
// control lines on stdin and the discovery datagram.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/everore-standin/Codec.h"
#include "tools/everore-standin/HotFolder.h"
#include "tools/everore-standin/PageHeader.h"
#include "tools/everore-standin/Server.h"
#include "tools/everore-standin/WireText.h"

namespace standin {
namespace {

// Server codes of the replies.
constexpr int32_t kLoginFailed = -22000;
constexpr int32_t kTooManyClients = -22001;
constexpr int32_t kWrongPassword = -22002;
constexpr int32_t kUnknownUser = -22003;
constexpr int32_t kVersionMismatch = -22004;
constexpr int32_t kServerError = -21002;
constexpr int32_t kLockedByAnother = -23005;
constexpr int32_t kUnknownAction = -26007;
constexpr int32_t kUnknownSet = -23008;
constexpr int32_t kUnknownWorkflow = -23008;
constexpr int32_t kWorkflowNameTaken = -23006;
constexpr int32_t kNoWorkflowOfName = -23012;
constexpr int32_t kUnknownJob = -24003;
constexpr int32_t kJobLocked = -24004;
// A job record's flag word: the job's workflow copy was edited.
constexpr uint32_t kJobWorkflowEdited = 0x2;
constexpr int32_t kPathRefused = -23016;
constexpr int32_t kFolderInUse = -23024;

constexpr int kMostClients = 15;
constexpr uint32_t kGameId = 0x51666C77;
constexpr size_t kAnswerNameBytes = 256;

// Pushed message types.
enum : uint16_t {
  kWorkflowLock = 33,
  kWorkflowCreated = 38,
  kWorkflowSaved = 40,
  kWorkflowEnabled = 41,
  kWorkflowDeleted = 42,
  kJobAdded = 34,
  kFieldLabels = 47,
  kServerStatus = 50,
  kServerPaths = 52,
  kSystemLogEntry = 56,
  kSystemList = 58,
  kJobCommandDone = 45,
  kActionAdded = 37,
  kActionRemoved = 44,
  kActionParams = 49,
  kActionState = 51,
  kAdjustmentSet = 59,
  kAdjustmentSetLock = 60,
  kDeviceRecord = 62,
};

// Device record kinds and commands.
enum : uint32_t {
  kKindName = 2,
  kKindOnline = 4,
  kKindOffline = 5,
  kKindSpecific = 8,
  kCommandRename = 1,
  kCommandOnline = 3,
  kCommandOffline = 4,
  kCommandCutter = 6,
};

// The print engine (type 2) sends its head count, setup value and duplex
// switch as a kind-8 record of subtype 11.
constexpr int32_t kPrintEngineType = 2;
constexpr uint32_t kSubtypeEngineSettings = 11;

// The types whose status arrives as a kind-8 text of subtype 2.
bool HasStatusText(int32_t type) {
  return type == 3 || type == 4 || type == 7;
}
constexpr int32_t kInitialTransferComplete = 2;

uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string FieldText(const std::vector<uint8_t>& m, size_t offset, size_t size) {
  if (offset >= m.size()) return {};
  return ReadText(m.data() + offset, std::min(size, m.size() - offset));
}

void PutU16(std::vector<uint8_t>& m, size_t offset, uint16_t v) {
  m[offset] = static_cast<uint8_t>(v);
  m[offset + 1] = static_cast<uint8_t>(v >> 8);
}

std::vector<uint8_t> Push(uint16_t type, size_t length) {
  return MakeMessage(type, 0, 0, 0, length);
}

std::vector<uint8_t> Finished(std::vector<uint8_t> m) {
  StampChecksum(m.data());
  return m;
}

// A message cut to `length` bytes (at least its header), its length word
// and checksum made anew: a record damaged on the way, still framed whole.
std::vector<uint8_t> Cut(std::vector<uint8_t> m, size_t length) {
  m.resize(std::max<size_t>(28, std::min(length, m.size())));
  PutU32(m, 0, static_cast<uint32_t>(m.size()));
  return Finished(std::move(m));
}

// ---- Records of the pushed messages ----------------------------------------------

std::vector<uint8_t> FieldLabelsMessage(const Fixture& f) {
  std::vector<uint8_t> m = Push(kFieldLabels, 156);
  for (size_t i = 0; i < 4; ++i) PutText(m, 28 + 32 * i, 32, f.fieldLabels[i]);
  return Finished(std::move(m));
}

std::vector<uint8_t> ServerPathsMessage(const Fixture& f) {
  std::vector<uint8_t> m = Push(kServerPaths, 548);
  PutText(m, 28, 260, f.paths[0]);
  PutText(m, 288, 260, f.paths[1]);
  return Finished(std::move(m));
}

std::vector<uint8_t> SystemListMessage(uint32_t number, const std::vector<std::string>& texts) {
  std::vector<std::string> wire;
  size_t length = 48 + 1;
  for (const std::string& t : texts) {
    wire.push_back(ToWireLossy(t));
    length += wire.back().size() + 1;
  }
  std::vector<uint8_t> m = Push(kSystemList, length);
  PutU32(m, 28, number);
  size_t at = 48;
  for (const std::string& t : wire) {
    std::memcpy(m.data() + at, t.data(), t.size());
    at += t.size() + 1;
  }
  return Finished(std::move(m));
}

std::vector<uint8_t> SystemLogMessage(const LogEntry& e) {
  std::vector<uint8_t> m = Push(kSystemLogEntry, 304);
  PutU32(m, 28, e.log);
  PutU32(m, 32, e.number);
  PutU32(m, 36, e.value);
  PutU32(m, 40, e.type);
  PutU32(m, 44, e.time);
  PutText(m, 48, 256, e.text);
  m[303] = 0;
  return Finished(std::move(m));
}

std::vector<uint8_t> ServerStatusMessage(int32_t kind, int32_t value) {
  std::vector<uint8_t> m = Push(kServerStatus, 40);
  PutU32(m, 28, static_cast<uint32_t>(kind));
  PutU32(m, 32, static_cast<uint32_t>(value));
  return Finished(std::move(m));
}

// A workflow record pushed at 28 (messages 38 and 40).
std::vector<uint8_t> WorkflowMessage(uint16_t type, const Workflow& w) {
  const std::vector<uint8_t> record = WriteWorkflowRecord(w);
  std::vector<uint8_t> m = Push(type, 28 + record.size());
  std::copy(record.begin(), record.end(), m.begin() + 28);
  return Finished(std::move(m));
}

// Messages 33 (lock), 41 (enabled): the workflow id and a word; 42
// (deleted): the id.
std::vector<uint8_t> WorkflowWordMessage(uint16_t type, int32_t id, int32_t word) {
  std::vector<uint8_t> m = Push(type, type == kWorkflowDeleted ? 32 : 36);
  PutU32(m, 28, static_cast<uint32_t>(id));
  if (type != kWorkflowDeleted) PutU32(m, 32, static_cast<uint32_t>(word));
  return Finished(std::move(m));
}

std::vector<uint8_t> JobMessage(const Job& j) {
  return JobRecordMessage(kJobAdded, j);
}

// A device record (request 29 and message 62 share the body): the record's
// words 0, 1, 5, 2, 3, 4, 6 and 8 to 12, then its text.
struct DeviceRecord {
  uint32_t device = 0;
  int32_t value = 0;
  uint32_t kind = 0;
  uint32_t command = 0;
  uint32_t subtype = 0;
  uint32_t params[4] = {0, 0, 0, 0};
  std::string text{};
};

std::vector<uint8_t> DeviceMessage(const DeviceRecord& r) {
  std::vector<uint8_t> m = Push(kDeviceRecord, 28 + 304);
  PutU32(m, 28, r.device);
  PutU32(m, 36, static_cast<uint32_t>(r.value));
  PutU32(m, 40, r.kind);
  PutU32(m, 44, r.command);
  PutU32(m, 48, r.subtype);
  PutU32(m, 56, static_cast<uint32_t>(::time(nullptr)));
  for (size_t i = 0; i < 4; ++i) PutU32(m, 60 + 4 * i, r.params[i]);
  PutText(m, 76, 255, r.text);
  return Finished(std::move(m));
}

// Message 59: name, description, set id and an ink data block at 608: the
// entries a client saved, or the fixture's inks by name with their type and
// adjusted colour (also given as their own colour).
std::vector<uint8_t> AdjustmentSetMessage(const AdjustmentSet& set) {
  const size_t n = set.inkEntries.empty() ? set.inks.size() : set.inkEntries.size() / 224;
  std::vector<uint8_t> m = Push(kAdjustmentSet, 896 + 224 * n);
  PutText(m, 28, 63, set.name);
  PutText(m, 92, 511, set.description);
  PutU32(m, 604, static_cast<uint32_t>(set.id));
  PutU32(m, 608 + 32, static_cast<uint32_t>(set.simpleInk));
  PutU32(m, 608 + 36, set.inkStep);
  PutU32(m, 608 + 40, static_cast<uint32_t>(set.inkSet));
  for (size_t c = 0; c < 4; ++c)
    PutU32(m, 608 + 44 + 4 * c, static_cast<uint32_t>(set.inkDisplay[c]));
  PutU32(m, 608 + 60, static_cast<uint32_t>(n));
  if (!set.inkEntries.empty()) {
    std::copy(set.inkEntries.begin(), set.inkEntries.end(), m.begin() + 608 + 64);
    return Finished(std::move(m));
  }
  for (size_t i = 0; i < n; ++i) {
    const size_t entry = 608 + 64 + 224 * i;
    PutU32(m, entry, static_cast<uint32_t>(i + 1));
    PutText(m, entry + 68, 63, set.inks[i]);
    if (i >= set.inkDetails.size()) continue;
    const Job::InkDetail& d = set.inkDetails[i];
    PutU32(m, entry + 12, static_cast<uint32_t>(d.type));
    PutU32(m, entry + 196, 1);
    for (size_t c = 0; c < 4; ++c) {
      PutU32(m, entry + 36 + 4 * c, static_cast<uint32_t>(d.cmyk[c]));
      PutU32(m, entry + 204 + 4 * c, static_cast<uint32_t>(d.cmyk[c]));
    }
  }
  return Finished(std::move(m));
}

// ---- Actions ---------------------------------------------------------------------------

// An action's parameters: a 16-byte header (first word, kind = the action
// type, a byte, the layout, 2 reserved bytes, the text length and the record
// count), then the text: NUL-terminated strings, each record ended by an
// empty string.
std::vector<uint8_t> ParamBlob(const Action& a) {
  std::string text;
  uint32_t records = 0;
  auto add = [&](const std::string& s) { text.append(ToWireLossy(s)).push_back('\0'); };
  auto endRecord = [&] {
    text.push_back('\0');
    ++records;
  };
  for (const auto& record : a.records) {
    for (const std::string& s : record) add(s);
    endRecord();
  }
  if (!a.blocks.empty()) {
    for (const Marked& b : a.blocks) {
      add(b.marker);
      add(b.name);
      for (const std::string& s : b.strings) add(s);
    }
    endRecord();
  }
  for (const Marked& l : a.lists) {
    add(l.marker);
    add(l.name);
    for (const std::string& s : l.strings) add(s);
    endRecord();
  }
  std::vector<uint8_t> blob(16, 0);
  PutU16(blob, 0, 1);
  PutU16(blob, 2, a.type);
  blob[5] = a.layout;
  PutU32(blob, 8, static_cast<uint32_t>(text.size()));
  PutU32(blob, 12, records);
  blob.insert(blob.end(), text.begin(), text.end());
  return blob;
}

// The action record from offset 28 of a catalogue reply or message 37.
void PutActionRecord(std::vector<uint8_t>& m, const Action& a) {
  PutText(m, 32, 63, a.name);
  PutText(m, 96, 63, a.step);
  PutU32(m, 160, static_cast<uint32_t>(a.kind));
  PutU16(m, 164, a.instance);
  PutU16(m, 166, a.type);
  PutU32(m, 168, a.input);
  PutU32(m, 172, a.output);
  PutU32(m, 192, a.flags);
  PutU32(m, 196, static_cast<uint32_t>(a.group));
}

// Message 37: the record with state, icon, interface mode and the blob at
// 200.
std::vector<uint8_t> ActionAddedMessage(const Action& a) {
  const std::vector<uint8_t> blob = ParamBlob(a);
  std::vector<uint8_t> m = Push(kActionAdded, 200 + blob.size());
  PutActionRecord(m, a);
  PutU32(m, 180, static_cast<uint32_t>(a.state));
  PutU32(m, 184, static_cast<uint32_t>(a.icon));
  PutU32(m, 188, static_cast<uint32_t>(a.mode));
  std::copy(blob.begin(), blob.end(), m.begin() + 200);
  return Finished(std::move(m));
}

// Message 49: instance and type, the blob at 36.
std::vector<uint8_t> ActionParamsMessage(const Action& a) {
  const std::vector<uint8_t> blob = ParamBlob(a);
  std::vector<uint8_t> m = Push(kActionParams, 36 + blob.size());
  PutU16(m, 28, a.instance);
  PutU16(m, 30, a.type);
  std::copy(blob.begin(), blob.end(), m.begin() + 36);
  return Finished(std::move(m));
}

std::vector<uint8_t> SetLockMessage(int32_t id, bool locked, int holder) {
  std::vector<uint8_t> m = Push(kAdjustmentSetLock, 52);
  PutU16(m, 6, static_cast<uint16_t>(holder));
  PutU32(m, 36, static_cast<uint32_t>(id));
  PutU32(m, 40, locked ? 1 : 0);
  return Finished(std::move(m));
}

// ---- Connections ---------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// What one peer may hold of the server. Input: the longest request taken
// (a longer one closes the connection) and one read on top of it. Output:
// while more than kOutputHighWater bytes wait to be sent to a peer, nothing
// more is read from it; a peer that leaves more than kMostUnsent bytes
// unread on top of its log-in transfer (pushes caused by the others pile up) is dropped. Fairness:
// each turn of the loop reads at most one chunk from a peer and answers at most kRequestsPerTurn of
// its requests before the next peer is served.
constexpr uint32_t kLongestRequest = 1u << 20;
constexpr size_t kReadChunk = 64u << 10;
constexpr size_t kMostInput = kLongestRequest + kReadChunk;
constexpr size_t kOutputHighWater = 256u << 10;
constexpr size_t kMostUnsent = 32u << 20;
constexpr int kRequestsPerTurn = 32;
// Keep-alives are logged at most once a second per peer, with their count.
constexpr auto kKeepAliveLogEvery = std::chrono::seconds(1);
// The request log waits for a slow reader of stdout up to this much.
constexpr size_t kMostHeldLog = 1u << 20;

struct Client {
  int fd = -1;
  int number = 0;
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
  size_t outAt = 0;
  bool loggedIn = false;
  size_t user = 0;
  bool closing = false;
  Clock::time_point connected{};
  Clock::time_point lastMessage{};  // the last whole message received
  Clock::time_point keepAliveLogged{};
  uint32_t keepAlivesUnlogged = 0;
  size_t mostUnsent = kMostUnsent;  // grows by the log-in's transfer until it is sent

  ~Client() {
    if (fd >= 0) ::close(fd);
  }
  size_t Unsent() const { return out.size() - outAt; }
  void Queue(const std::vector<uint8_t>& m) {
    if (outAt > 0 && outAt >= out.size() / 2) {
      out.erase(out.begin(), out.begin() + static_cast<long>(outAt));
      outAt = 0;
    }
    out.insert(out.end(), m.begin(), m.end());
  }
  // More is read from the peer only while it takes what it is sent.
  bool WantsInput() const { return !closing && Unsent() <= kOutputHighWater; }
};

// The request log on stdout. A reader that does not keep up never holds the
// server up: what it has not taken waits here up to kMostHeldLog bytes, and
// lines past that are counted and reported as "LOST n lines".
class LogOut {
 public:
  LogOut() {
    struct stat st {};
    if (::fstat(1, &st) == 0 && S_ISFIFO(st.st_mode)) {
      // A description of the pipe of our own, so that the flag touches no
      // other process's stdout.
      fd_ = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      own_ = fd_ >= 0;
      if (!own_) fd_ = 1;
    }
  }
  ~LogOut() {
    if (own_) {
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
      Drain();
      ::close(fd_);
    }
  }
  LogOut(const LogOut&) = delete;
  LogOut& operator=(const LogOut&) = delete;

  void Line(const std::string& line) {
    TellLost();
    if (lost_ > 0 || !Room(line.size() + 1)) {
      ++lost_;
      return;
    }
    Hold(line);
    Drain();
  }
  bool Waiting() const { return heldAt_ < held_.size(); }
  int Fd() const { return fd_; }

  void Drain() {
    while (heldAt_ < held_.size()) {
      const ssize_t n = ::write(fd_, held_.data() + heldAt_, held_.size() - heldAt_);
      if (n > 0) {
        heldAt_ += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) heldAt_ = held_.size();
        break;
      }
    }
    if (heldAt_ == held_.size()) {
      held_.clear();
      heldAt_ = 0;
    } else if (heldAt_ >= held_.size() / 2) {
      held_.erase(0, heldAt_);
      heldAt_ = 0;
    }
    if (TellLost()) Drain();
  }

 private:
  bool TellLost() {
    if (lost_ == 0 || !Room(32)) return false;
    Hold("LOST " + std::to_string(lost_) + " lines");
    lost_ = 0;
    return true;
  }
  bool Room(size_t bytes) const { return held_.size() - heldAt_ + bytes <= kMostHeldLog; }
  void Hold(const std::string& line) {
    held_ += line;
    held_ += '\n';
  }

  int fd_ = 1;
  bool own_ = false;
  std::string held_;
  size_t heldAt_ = 0;
  uint64_t lost_ = 0;
};

void NonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A reply held back until `due`.
struct Delayed {
  std::chrono::steady_clock::time_point due;
  int client = 0;
  std::vector<uint8_t> message;
};

class Host {
 public:
  Host(const HostOptions& options) : options_(options), fixture_(options.fixture) {
    if (!options.shareDir.empty())
      hotFolders_ = std::make_unique<HotFolders>(options.shareName, options.shareDir,
                                                 std::chrono::milliseconds(options.hotSettleMs));
  }

  int Run() {
    for (Job& j : fixture_.jobs) {
      for (JobFile& f : j.files) {
        const uint32_t kind = f.type & 0x0FFFFFFF;
        if (f.path.empty() && (kind == 16 || kind == 4)) PlacePage(j, f);
      }
    }
    if (!Listen()) return 2;
    std::printf("PORT %u\n", port_);
    std::fflush(stdout);
    bool readStdin = options_.readStdin;
    constexpr size_t kFirstClient = 4;
    while (!quit_) {
      std::vector<pollfd> fds;
      fds.push_back({listener_, POLLIN, 0});
      fds.push_back({udp_, POLLIN, 0});
      fds.push_back({readStdin ? 0 : -1, POLLIN, 0});
      fds.push_back({log_.Waiting() ? log_.Fd() : -1, POLLOUT, 0});
      for (const auto& c : clients_)
        fds.push_back(
            {c->fd,
             static_cast<short>((c->WantsInput() && c->in.size() < kMostInput ? POLLIN : 0) |
                                (c->Unsent() > 0 ? POLLOUT : 0)),
             0});
      if (::poll(fds.data(), fds.size(), PollTimeout()) < 0 && errno != EINTR) return 2;
      if (fds[3].revents) log_.Drain();
      SendDueReplies();
      Simulate();
      TakeHotFiles();
      // The clients polled, before any joins or control line drops one;
      // each gets one turn.
      for (size_t i = 0; i + kFirstClient < fds.size(); ++i) {
        Client& c = *clients_[i];
        const short ev = fds[kFirstClient + i].revents;
        if (ev & POLLOUT) Flush(c);
        Turn(c, ev);
      }
      CloseIdle();
      if (fds[0].revents & POLLIN) Accept();
      if (fds[1].revents & POLLIN) AnswerDiscovery();
      if (fds[2].revents & (POLLIN | POLLHUP)) readStdin = ReadControl();
      for (size_t i = clients_.size(); i-- > 0;) {
        if (clients_[i]->closing) {
          Say("CLOSED " + std::to_string(clients_[i]->number));
          ForgetLateReplies(clients_[i]->number);
          clients_.erase(clients_.begin() + static_cast<long>(i));
        }
      }
    }
    return 0;
  }

 private:
  bool Listen() {
    listener_ = ListenOnLoopback(options_.port, 16, port_);
    if (listener_ < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port_);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Discovery queries come to the same port number over UDP.
    udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (udp_ >= 0 && ::bind(udp_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      ::close(udp_);
      udp_ = -1;
    }
    NonBlocking(listener_);
    return true;
  }

  int PollTimeout() const {
    int timeout = options_.simulateMs > 0 ? std::min(200, options_.simulateMs) : 200;
    timeout = std::min({timeout, options_.idleMs, options_.loginMs});
    for (const auto& c : clients_) {
      // Requests already read but left for the next turn.
      if (c->WantsInput() && HasWholeMessage(*c)) return 0;
    }
    const auto now = std::chrono::steady_clock::now();
    for (const Delayed& d : delayed_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(d.due - now);
      timeout = std::min<int>(timeout, std::max<int>(0, static_cast<int>(left.count()) + 1));
    }
    return timeout;
  }

  void SendDueReplies() {
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < delayed_.size();) {
      if (delayed_[i].due > now) {
        ++i;
        continue;
      }
      if (Client* c = FindClient(delayed_[i].client)) {
        c->Queue(delayed_[i].message);
        Flush(*c);
      }
      delayed_.erase(delayed_.begin() + static_cast<long>(i));
    }
  }

  void Say(const std::string& line) { log_.Line(line); }

  // Replies still to be sent late to a client that has gone: its number is
  // the next connection's, which asked for none of them.
  void ForgetLateReplies(int number) {
    std::erase_if(delayed_, [number](const Delayed& d) { return d.client == number; });
  }

  // A new connection takes the lowest free number. When all are taken, the
  // oldest connection that has not logged in makes room, so that silent
  // connections cannot lock the clients out; with every number logged in
  // the new one is refused.
  void Accept() {
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    int number = 1;
    while (number <= kMostClients && FindClient(number)) ++number;
    if (number > kMostClients) {
      auto oldest = clients_.end();
      for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        if (!(*it)->loggedIn &&
            (oldest == clients_.end() || (*it)->connected < (*oldest)->connected))
          oldest = it;
      }
      if (oldest == clients_.end()) {
        Say("REFUSED");
        ::close(fd);
        return;
      }
      number = (*oldest)->number;
      Say("EVICTED " + std::to_string(number));
      Say("CLOSED " + std::to_string(number));
      ForgetLateReplies(number);
      clients_.erase(oldest);
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    NonBlocking(fd);
    auto c = std::make_unique<Client>();
    c->fd = fd;
    c->number = number;
    c->connected = c->lastMessage = Clock::now();
    clients_.push_back(std::move(c));
    Say("CONNECT " + std::to_string(number));
  }

  // A connection that sent no whole message within its time-out (the log-in
  // one before it logged in) is closed.
  void CloseIdle() {
    const auto now = Clock::now();
    for (auto& c : clients_) {
      const auto limit =
          std::chrono::milliseconds(c->loggedIn ? options_.idleMs : options_.loginMs);
      if (!c->closing && now - c->lastMessage > limit) {
        Say("IDLE " + std::to_string(c->number));
        c->closing = true;
      }
    }
  }

  Client* FindClient(int number) {
    for (auto& c : clients_) {
      if (c->number == number) return c.get();
    }
    return nullptr;
  }

  void AnswerDiscovery() {
    uint8_t query[64];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n =
        recvfrom(udp_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n != 8 || std::memcmp(query, "QFLQ", 4) != 0 || Le32(query + 4) != kGameId) return;
    std::vector<uint8_t> answer(4 + 4 + 2 + kAnswerNameBytes + 4, 0);
    std::memcpy(answer.data(), "QFLA", 4);
    PutU32(answer, 4, kGameId);
    PutU16(answer, 8, port_);
    PutText(answer, 10, kAnswerNameBytes - 1, fixture_.serverName);
    sendto(udp_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    Say("DISCOVERED");
  }

  void Flush(Client& c) {
    while (c.outAt < c.out.size()) {
      const ssize_t r = ::send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
      if (r > 0) {
        c.outAt += static_cast<size_t>(r);
      } else if (r < 0 && errno == EINTR) {
        continue;
      } else {
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) c.closing = true;
        break;
      }
    }
    if (c.outAt == c.out.size()) {
      c.out.clear();
      c.outAt = 0;
      c.mostUnsent = kMostUnsent;
      if (c.out.capacity() > kOutputHighWater) c.out.shrink_to_fit();
    } else if (c.Unsent() > c.mostUnsent && !c.closing) {
      Say("SLOW " + std::to_string(c.number) + " " + std::to_string(c.Unsent()) + " bytes unread");
      c.closing = true;
    }
  }

  static bool HasWholeMessage(const Client& c) {
    return c.in.size() >= 4 && c.in.size() >= Le32(c.in.data());
  }

  // One turn of a peer: at most one chunk read and kRequestsPerTurn requests
  // answered, none while its output waits above the high-water mark.
  void Turn(Client& c, short events) {
    if (c.closing) return;
    if ((events & (POLLIN | POLLHUP | POLLERR)) && c.in.size() < kMostInput) {
      uint8_t chunk[kReadChunk];
      ssize_t r;
      do {
        r = ::recv(c.fd, chunk, std::min(sizeof chunk, kMostInput - c.in.size()), 0);
      } while (r < 0 && errno == EINTR);
      if (r > 0)
        c.in.insert(c.in.end(), chunk, chunk + r);
      else if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
        c.closing = true;
    }
    size_t at = 0;
    for (int answered = 0; !c.closing && answered < kRequestsPerTurn &&
                           c.Unsent() <= kOutputHighWater && c.in.size() - at >= 4;
         ++answered) {
      const uint32_t length = Le32(c.in.data() + at);
      if (length < kHeaderBytes || length > kLongestRequest) {
        Say("BAD " + std::to_string(c.number) + " length " + std::to_string(length));
        c.closing = true;
        break;
      }
      if (c.in.size() - at < length) break;
      std::vector<uint8_t> message(c.in.begin() + static_cast<long>(at),
                                   c.in.begin() + static_cast<long>(at + length));
      at += length;
      if (!ChecksumValid(message.data())) {
        Say("BAD " + std::to_string(c.number) + " checksum");
        c.closing = true;
        break;
      }
      c.lastMessage = Clock::now();
      Answer(c, message);
    }
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(at));
    if (c.in.empty() && c.in.capacity() > 2 * kReadChunk) c.in.shrink_to_fit();
    Flush(c);
  }

  // Keep-alives get no reply; the log names them at most once a second
  // per peer, with how many came.
  void KeepAlive(Client& c) {
    ++c.keepAlivesUnlogged;
    const auto now = Clock::now();
    if (now - c.keepAliveLogged < kKeepAliveLogEvery) return;
    Say("KEEPALIVE " + std::to_string(c.number) +
        (c.keepAlivesUnlogged > 1 ? " count=" + std::to_string(c.keepAlivesUnlogged) : ""));
    c.keepAliveLogged = now;
    c.keepAlivesUnlogged = 0;
  }

  void Reply(Client& c, const Header& request, int32_t status, size_t length,
             const std::function<void(std::vector<uint8_t>&)>& body = {}) {
    std::vector<uint8_t> m =
        MakeMessage(request.type, request.clientSlot, request.sequence, status, length);
    if (body) body(m);
    if (holding_ && holding_->client == c.number && holding_->type == request.type &&
        holding_->sequence == request.sequence) {
      // The held reply: sent late, or never.
      if (holding_->ms >= 0)
        delayed_.push_back(
            {.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(holding_->ms),
             .client = c.number,
             .message = Finished(std::move(m))});
      holding_.reset();
      return;
    }
    c.Queue(Finished(std::move(m)));
  }

  int LoggedInCount() const {
    int n = 0;
    for (const auto& c : clients_) n += c->loggedIn ? 1 : 0;
    return n;
  }

  void Answer(Client& c, const std::vector<uint8_t>& m) {
    const Header h = ReadHeader(m.data());
    const std::string who = std::to_string(c.number);
    if (refuseAny_.type != 0 && h.type == refuseAny_.type &&
        (refuseAny_.sub < 0 || (m.size() > 32 && m[32] == refuseAny_.sub))) {
      Say("REFUSE " + who + " type " + std::to_string(h.type));
      return Reply(c, h, kServerError, 32);
    }
    if (hold_ && hold_->type == h.type && hold_->skip > 0) {
      --hold_->skip;
    } else if (hold_ && hold_->type == h.type) {
      // The request is carried out as any other; only its reply is held.
      holding_ = Held{.client = c.number, .type = h.type, .sequence = h.sequence, .ms = hold_->ms};
      hold_.reset();
      Say("HOLD " + who + " type " + std::to_string(h.type));
    }
    AnswerRequest(c, h, m);
    // Still armed: the request went unanswered, or was answered on a path
    // that holds nothing.
    if (holding_) Say("HOLD " + who + " type " + std::to_string(h.type) + ": nothing held");
    holding_.reset();
  }

  void AnswerRequest(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const std::string who = std::to_string(c.number);
    switch (h.type) {
      case 1:
        return LogIn(c, h, m);
      case 15:
        return KeepAlive(c);
      default:
        break;
    }
    if (!c.loggedIn) {
      Say("REFUSED " + who + " type " + std::to_string(h.type) + " before log-in");
      return Reply(c, h, kLoginFailed, 32);
    }
    switch (h.type) {
      case 2:
        c.loggedIn = false;
        Say("LOGOUT " + who);
        return Reply(c, h, 0, 32);
      case 3: {
        User& user = fixture_.users[c.user];
        if (FieldText(m, 32, 32) != user.password) return Reply(c, h, kWrongPassword, 552);
        user.password = FieldText(m, 64, 32);
        Say("PASSWORD " + who);
        return Reply(c, h, 0, 552);
      }
      case 4:
        return CreateWorkflow(c, h, m);
      case 5:
        return CatalogueEntry(c, h, m);
      case 6:
        return FetchWorkflow(c, h, m);
      case 7:
        return SaveWorkflow(c, h, m, 28);
      case 8:
        return LockWorkflow(c, h, m);
      case 9:
        return EnableWorkflow(c, h, m);
      case 10:
        return DeleteWorkflow(c, h, m);
      case 16:
        return SaveWorkflow(c, h, m, 32);
      case 14:
        return ActionParams(c, h, m);
      case 21:
        // Both sub-commands read the workflow or job at 32.
        if (m.size() < 48) return Reply(c, h, kServerError, 32);
        if (Le32(m.data() + 28) == 1) return ValidatePath(c, h, m);
        if (Le32(m.data() + 28) == 3 || Le32(m.data() + 28) == 4) return JobQuery(c, h, m);
        break;
      case 11:
        if (m.size() >= 56 && m[32] == 16) return DeleteSet(c, h, m);
        if (m.size() >= 56 && m[32] == 14) return ActionIcon(c, h, m);
        if (m.size() >= 56) return JobCommand(c, h, m);
        break;
      case 12:
      case 13:
      case 17:
      case 18:
      case 19:
      case 20:
      case 22:
      case 23:
      case 24:
      case 28:
      case 31:
        return JobRequest(c, h, m);
      case 25:
        return CreateSet(c, h, m);
      case 26:
        return SaveSet(c, h, m);
      case 27:
        return LockSet(c, h, m);
      case 29:
        return DeviceCommand(c, h, m);
      case 30: {
        const auto found = fixture_.texts.find(FieldText(m, 48, 256));
        if (found == fixture_.texts.end()) break;
        const std::string text = ToWireLossy(found->second);
        return Reply(c, h, 0, 48 + text.size() + 1,
                     [&](auto& r) { std::memcpy(r.data() + 48, text.data(), text.size()); });
      }
      default:
        break;
    }
    Say("UNMODELLED " + who + " type " + std::to_string(h.type));
    Reply(c, h, kServerError, 32);
  }

  void LogIn(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const std::string name = FieldText(m, 32, 32);
    const std::string password = FieldText(m, 64, 32);
    int32_t status = 0;
    size_t index = 0;
    while (index < fixture_.users.size() && fixture_.users[index].name != name) ++index;
    if (static_cast<int32_t>(Le32(m.data() + 28)) != fixture_.version)
      status = kVersionMismatch;
    else if (!c.loggedIn && LoggedInCount() >= options_.maxClients)
      status = kTooManyClients;
    else if (index == fixture_.users.size())
      status = kUnknownUser;
    else if (fixture_.users[index].password != password)
      status = kWrongPassword;
    Say("LOGIN " + std::to_string(c.number) + " " + name + " " + std::to_string(status));
    if (status != 0) return Reply(c, h, status, 552);
    const User& u = fixture_.users[index];
    c.loggedIn = true;
    c.user = index;
    Reply(c, h, 0, 552, [&](auto& r) {
      PutU32(r, 28, u.rights);
      PutU32(r, 32, static_cast<uint32_t>(u.thirdWord));
      PutU32(r, 36, static_cast<uint32_t>(u.productType));
      PutU32(r, 40, static_cast<uint32_t>(u.secondWord));
      PutU32(r, 44, static_cast<uint32_t>(fixture_.jobs.size()));
      PutU32(r, 48, static_cast<uint32_t>(u.options));
      PutU32(r, 52, static_cast<uint32_t>(u.webPort));
      PutText(r, 56, 239, fixture_.serverText);
      PutText(r, 295, 255, fixture_.serverName);
    });
    // The answer goes out before the transfer is made: with tens of
    // thousands of jobs making it takes seconds, longer than a client waits
    // for the answer to its log-in.
    Flush(c);
    // What a client is told after its log-in, in this order.
    c.Queue(FieldLabelsMessage(fixture_));
    c.Queue(ServerPathsMessage(fixture_));
    for (size_t i = 0; i < fixture_.lists.size(); ++i)
      c.Queue(SystemListMessage(static_cast<uint32_t>(i + 1), fixture_.lists[i]));
    for (const LogEntry& e : fixture_.logs) c.Queue(SystemLogMessage(e));
    for (const Device& d : fixture_.devices) {
      c.Queue(DeviceMessage({.device = static_cast<uint32_t>(d.id),
                             .kind = kKindName,
                             .subtype = static_cast<uint32_t>(d.type),
                             .text = d.name}));
      c.Queue(DeviceMessage(
          {.device = static_cast<uint32_t>(d.id), .kind = d.online ? kKindOnline : kKindOffline}));
      if (HasStatusText(d.type) && !d.status.empty())
        c.Queue(DeviceMessage({.device = static_cast<uint32_t>(d.id),
                               .kind = kKindSpecific,
                               .subtype = 2,
                               .text = d.status}));
      // The print engine's settings record: head count, setup value, duplex.
      if (d.type == kPrintEngineType && d.heads > 0)
        c.Queue(DeviceMessage(
            {.device = static_cast<uint32_t>(d.id),
             .kind = kKindSpecific,
             .subtype = kSubtypeEngineSettings,
             .params = {static_cast<uint32_t>(d.heads), static_cast<uint32_t>(d.setup),
                        static_cast<uint32_t>(d.duplex), 0}}));
    }
    for (const AdjustmentSet& set : fixture_.sets) c.Queue(AdjustmentSetMessage(set));
    for (const Action& a : fixture_.actions) c.Queue(ActionAddedMessage(a));
    // A lock another client holds reaches a client logging in in the
    // records themselves: the workflow's edit count and the job's lock word.
    for (Workflow w : fixture_.workflows) {
      if (w.lockedBy != 0 && w.editing == 0) w.editing = 1;
      c.Queue(WorkflowMessage(kWorkflowCreated, w));
    }
    for (Job j : fixture_.jobs) {
      if (j.lockedBy != 0) j.lockState = 1;
      QueueJob(c, j);
    }
    c.Queue(QueueMessage(ActiveJobs()));
    c.Queue(ServerStatusMessage(kInitialTransferComplete, 0));
    c.mostUnsent = kMostUnsent + c.Unsent();
  }

  // ---- Actions ------------------------------------------------------------------------

  Action* FindAction(uint32_t id) {
    for (Action& a : fixture_.actions) {
      if (a.Id() == id) return &a;
    }
    return nullptr;
  }

  // Request 5: the entry of the index, or the end of the catalogue.
  void CatalogueEntry(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const uint32_t index = m.size() >= 32 ? Le32(m.data() + 28) : ~0u;
    if (index >= fixture_.actions.size())
      return Reply(c, h, 0, 220, [](auto& r) { PutU32(r, 28, 1); });
    Reply(c, h, 0, 220, [&](auto& r) { PutActionRecord(r, fixture_.actions[index]); });
  }

  // Request 14: the action's parameters at 36. Asked with value 1 (a page
  // setup refresh) the reply waits the refresh delay.
  void ActionParams(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    if (m.size() < 36) return Reply(c, h, kServerError, 32);
    const uint32_t id = Le32(m.data() + 28);  // instance, then type
    const uint32_t value = Le32(m.data() + 32);
    Action* a = FindAction(id);
    Say("PARAMS " + std::to_string(c.number) + " " + std::to_string(id) + " " +
        std::to_string(value));
    if (!a) return Reply(c, h, kUnknownAction, 32);
    const std::vector<uint8_t> blob = ParamBlob(*a);
    std::vector<uint8_t> r = MakeMessage(h.type, h.clientSlot, h.sequence, 0, 36 + blob.size());
    std::copy(blob.begin(), blob.end(), r.begin() + 36);
    r = Finished(std::move(r));
    if (value == 1 && refreshDelayMs_ > 0) {
      delayed_.push_back(
          {.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(refreshDelayMs_),
           .client = c.number,
           .message = std::move(r)});
      return;
    }
    c.Queue(r);
  }

  // Job command 14: the action's new icon, answered, and the command told to
  // every client (its sender too) as message 45.
  void ActionIcon(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const uint32_t id = uint32_t{static_cast<uint16_t>(m[46] | m[47] << 8)} << 16 |
                        static_cast<uint16_t>(m[44] | m[45] << 8);
    Action* a = FindAction(id);
    if (!a) return Reply(c, h, kUnknownAction, 32);
    a->icon = static_cast<int32_t>(Le32(m.data() + 28));
    Say("ICON " + std::to_string(c.number) + " " + std::to_string(id) + " " +
        std::to_string(a->icon));
    Reply(c, h, 0, 32);
    Flush(c);
    std::vector<uint8_t> done = m;
    PutU16(done, 4, 0);
    PutU16(done, 6, static_cast<uint16_t>(c.number));
    PutU16(done, 8, kJobCommandDone);
    PushToAll(Finished(std::move(done)));
  }

  // ---- Workflows -------------------------------------------------------------------

  static bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  }

  // The words why the stand-in serves no hot folder at `path`, empty when
  // it serves one. With --share that is a folder on the share, which it
  // watches (HotFolders::Resolve: "\\demo\NAME\...", its links resolved,
  // never the job store). Without one it watches no folder and refuses
  // only a path through "." or "..", which may name another workflow's
  // folder than it reads as.
  std::string NotServed(const std::string& path) const {
    if (hotFolders_) return hotFolders_->Resolve(path).refusal;
    return HotFolders::PlainPath(path) ? std::string() : HotFolders::kThroughDots;
  }
  // Whether two hot-folder paths name one folder (the folder itself with
  // --share, else their text).
  bool SameFolder(const std::string& a, const std::string& b) const {
    return hotFolders_ ? hotFolders_->SameFolder(a, b) : HotFolders::SamePath(a, b);
  }
  // A path refused as not served, in words: "REFUSED folder path: words".
  void SayNotServed(const std::string& path, const std::string& refusal) {
    Say("REFUSED folder " + path + ": " + refusal);
  }

  // Request 21, sub-command 1: a folder path (at 48) for the workflow of the
  // first value (at 32) is accepted where the stand-in serves a hot folder
  // (NotServed), without --share at or below one of the fixture's server
  // paths; refused otherwise (-23016, "REFUSED folder" says why), and
  // refused as in use (-23024) when it is another workflow's hot folder:
  // each folder feeds one workflow. Printed as "VALIDATE client path status".
  void ValidatePath(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const std::string path = FieldText(m, 48, 260);
    const auto workflow = static_cast<int32_t>(Le32(m.data() + 32));
    const auto below = [&path](const std::string& root) {
      return !root.empty() && path.size() >= root.size() &&
             SameName(path.substr(0, root.size()), root) &&
             (path.size() == root.size() || path[root.size()] == '\\');
    };
    std::string refusal = NotServed(path);
    if (refusal.empty() && !hotFolders_ &&
        std::none_of(fixture_.paths.begin(), fixture_.paths.end(), below))
      refusal = "not at or below a server path";
    const bool inUse = HotFolderUser(path, workflow) != nullptr;
    const int32_t status = !refusal.empty() ? kPathRefused : inUse ? kFolderInUse : 0;
    Say("VALIDATE " + std::to_string(c.number) + " " + path + " " + std::to_string(status));
    if (!refusal.empty()) SayNotServed(path, refusal);
    Reply(c, h, status, 1340);
  }

  // The workflow other than `except` whose hot folder `path` is, or null.
  const Workflow* HotFolderUser(const std::string& path, int32_t except = 0) const {
    for (const Workflow& w : fixture_.workflows) {
      if (w.id != except && SameFolder(w.hotFolder, path)) return &w;
    }
    return nullptr;
  }

  Workflow* FindWorkflow(int32_t id) {
    for (Workflow& w : fixture_.workflows) {
      if (w.id == id) return &w;
    }
    return nullptr;
  }

  Workflow* FindWorkflowNamed(const std::string& name) {
    for (Workflow& w : fixture_.workflows) {
      if (SameName(w.name, name)) return &w;
    }
    return nullptr;
  }

  // A new workflow's own hot folder, named as the workflow: in the share's
  // "Hot" folder when the stand-in serves one (as the demonstration's
  // workflows have theirs), else below the first server path; a number is
  // added when another workflow uses the folder. Empty with neither.
  std::string NewHotFolder(const std::string& name) const {
    const std::string root = !options_.shareName.empty()
                                 ? "\\\\demo\\" + options_.shareName + "\\Hot"
                             : fixture_.paths.empty() ? std::string()
                                                      : fixture_.paths[0];
    if (root.empty()) return {};
    // One folder in the root: a separator in the name is written as "_",
    // and a name "." or ".." (which would leave the folder) takes a number.
    std::string folder = name;
    std::replace_if(
        folder.begin(), folder.end(), [](char ch) { return ch == '\\' || ch == '/'; }, '_');
    const bool dots = folder == "." || folder == "..";
    std::string path = root + "\\" + folder;
    // Each workflow uses one folder, so some number is free by then.
    for (size_t n = 2; (dots && n == 2) || HotFolderUser(path); ++n) {
      if (n > fixture_.workflows.size() + 2) return {};
      path = root + "\\" + folder + " " + std::to_string(n);
    }
    return path;
  }

  // Request 4: a new workflow of only its root, with its own hot folder,
  // told to every client (38).
  void CreateWorkflow(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const std::string name = FieldText(m, 28, 64);
    if (name.empty() || FindWorkflowNamed(name)) return Reply(c, h, kWorkflowNameTaken, 32);
    int32_t id = 1;
    for (const Workflow& w : fixture_.workflows) id = std::max(id, w.id + 1);
    Workflow made = Workflow::WithRoot(id, name);
    made.hotFolder = NewHotFolder(name);
    fixture_.workflows.push_back(std::move(made));
    Say("WORKFLOW " + std::to_string(c.number) + " created " + std::to_string(id));
    Reply(c, h, 0, 32);
    Flush(c);
    // "workflow damagefetch 2": its announcement is cut short too.
    std::vector<uint8_t> told = WorkflowMessage(kWorkflowCreated, fixture_.workflows.back());
    PushToAll(damageFetch_ == 2 ? Cut(std::move(told), 28 + 16) : told);
  }

  // Request 6: the workflow of that name in the reply at 28.
  void FetchWorkflow(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const Workflow* w = FindWorkflowNamed(FieldText(m, 28, 64));
    if (!w) return Reply(c, h, kNoWorkflowOfName, 32);
    std::vector<uint8_t> record = WriteWorkflowRecord(*w);
    // "workflow damagefetch 1": the record cut short, as a damaged reply.
    if (damageFetch_ != 0) record.resize(std::min<size_t>(record.size(), 16));
    Reply(c, h, 0, 28 + record.size(),
          [&](auto& r) { std::copy(record.begin(), record.end(), r.begin() + 28); });
  }

  // Requests 7 (the record at 28) and 16 (a job number at 28, the record at
  // 32). A saved workflow is told to every client (40); a job's saved
  // workflow to every other client, in the job's record (35) and its files
  // by step, for the saving one edits its copy until it gives the job back.
  // Its hot folder ("HOTFOLDER client id path"), the handles of its steps
  // that pause after them ("PAUSEAFTER client id handles") and its get-ahead
  // count, copies and disable-on-error switch ("GENERAL client id getahead
  // G copies C disableonerror D") are printed, then its steps' areas, one
  // "STEPAREA handle hex" line each. A workflow's hot folder moved onto
  // another's is refused (-23024, "SAVEREFUSED client id folder in use
  // path"), and one moved to a path the stand-in does not serve (-23016,
  // "SAVEREFUSED client id folder not served path", then why in words).
  void SaveWorkflow(Client& c, const Header& h, const std::vector<uint8_t>& m, size_t at) {
    Workflow saved;
    if (m.size() <= at || !ReadWorkflowRecord(m.data() + at, m.size() - at, saved))
      return Reply(c, h, kServerError, 32);
    const std::string who = std::to_string(c.number);
    Job* job = nullptr;
    if (at == 32) {
      // The job keeps the copy it was sent, so that the next log-in's
      // transfer carries it, and its record says its workflow was edited.
      const auto number = static_cast<int32_t>(Le32(m.data() + 28));
      job = FindJob(number);
      if (!job) return Reply(c, h, kUnknownJob, 32);
      if (job->lockedBy != 0 && job->lockedBy != c.number) return Reply(c, h, kJobLocked, 32);
      saved.lockedBy = 0;
      saved.editing = 0;
      job->workflow = saved;
      // The job's output options are its workflow's: the record's block.
      std::copy(std::begin(saved.options), std::end(saved.options), std::begin(job->options));
      job->flags |= kJobWorkflowEdited;
      Say("JOBWORKFLOW " + who + " " + std::to_string(number) + " " +
          std::to_string(saved.steps.size()));
    } else {
      Workflow* w = FindWorkflow(saved.id);
      if (!w) return Reply(c, h, kUnknownWorkflow, 32);
      if (w->lockedBy != 0 && w->lockedBy != c.number) return Reply(c, h, kLockedByAnother, 32);
      if (refuseSaves_) return Reply(c, h, kServerError, 32);
      // A hot folder moved onto one another workflow takes its files from
      // is refused, as when it is checked (request 21).
      const bool moved = !saved.hotFolder.empty() && !SameFolder(saved.hotFolder, w->hotFolder);
      const std::string refusal = moved ? NotServed(saved.hotFolder) : std::string();
      if (!refusal.empty()) {
        Say("SAVEREFUSED " + who + " " + std::to_string(saved.id) + " folder not served " +
            saved.hotFolder);
        SayNotServed(saved.hotFolder, refusal);
        return Reply(c, h, kPathRefused, 32);
      }
      if (moved && HotFolderUser(saved.hotFolder, saved.id)) {
        Say("SAVEREFUSED " + who + " " + std::to_string(saved.id) + " folder in use " +
            saved.hotFolder);
        return Reply(c, h, kFolderInUse, 32);
      }
      saved.lockedBy = w->lockedBy;
      saved.editing = 0;
      *w = saved;
      Say("SAVED " + who + " " + std::to_string(saved.id) + " " +
          std::to_string(saved.steps.size()));
    }
    Say("HOTFOLDER " + who + " " + std::to_string(saved.id) + " " + saved.hotFolder);
    // The handles of the steps that pause after them.
    const std::string number =
        std::to_string(at == 32 ? static_cast<int32_t>(Le32(m.data() + 28)) : saved.id);
    std::string pauses = "PAUSEAFTER " + who + " " + number;
    for (const WorkflowStep& s : saved.steps)
      if (s.pause != 0) pauses += " " + std::to_string(s.handle);
    Say(pauses);
    Say("GENERAL " + who + " " + number + " getahead " + std::to_string(saved.getAhead) +
        " copies " + std::to_string(saved.options[0]) + " disableonerror " +
        std::to_string(saved.disableOnError));
    for (const WorkflowStep& s : saved.steps) {
      static const char* digits = "0123456789abcdef";
      std::string hex;
      for (uint8_t b : s.area) hex += {digits[b >> 4], digits[b & 15]};
      Say("STEPAREA " + std::to_string(s.handle) + " " + hex);
    }
    Reply(c, h, 0, 32);
    Flush(c);
    if (job)
      PushRecordAndFiles(*job, c.number);
    else
      PushToAll(WorkflowMessage(kWorkflowSaved, *FindWorkflow(saved.id)));
  }

  // Request 8: a lock held by another client is refused; the others are
  // told (33).
  void LockWorkflow(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const auto id = static_cast<int32_t>(Le32(m.data() + 28));
    const bool lock = Le32(m.data() + 32) != 0;
    Workflow* w = FindWorkflow(id);
    if (!w) return Reply(c, h, kUnknownWorkflow, 32);
    if (w->lockedBy != 0 && w->lockedBy != c.number) return Reply(c, h, kLockedByAnother, 32);
    w->lockedBy = lock ? c.number : 0;
    Say("WORKFLOWLOCK " + std::to_string(c.number) + " " + std::to_string(id) + " " +
        (lock ? "1" : "0"));
    Reply(c, h, 0, 32);
    Flush(c);
    PushToAll(WorkflowWordMessage(kWorkflowLock, id, lock ? 1 : 0), c.number);
  }

  // Request 9: told to every client (41).
  void EnableWorkflow(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const auto id = static_cast<int32_t>(Le32(m.data() + 28));
    Workflow* w = FindWorkflow(id);
    Say("ENABLE " + std::to_string(c.number) + " " + std::to_string(id));
    if (!w) return Reply(c, h, kUnknownWorkflow, 32);
    if (failEnable_ == id) return Reply(c, h, kServerError, 32);
    w->enabled = static_cast<int32_t>(Le32(m.data() + 32));
    Reply(c, h, 0, 32);
    Flush(c);
    PushToAll(WorkflowWordMessage(kWorkflowEnabled, id, w->enabled));
  }

  // Request 10: only by the lock's holder; told to every client (42).
  void DeleteWorkflow(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const auto id = static_cast<int32_t>(Le32(m.data() + 28));
    Workflow* w = FindWorkflow(id);
    if (!w) return Reply(c, h, kUnknownWorkflow, 32);
    if (w->lockedBy != 0 && w->lockedBy != c.number) return Reply(c, h, kLockedByAnother, 32);
    if (refuseDeletes_) return Reply(c, h, kServerError, 32);
    fixture_.workflows.erase(fixture_.workflows.begin() + (w - fixture_.workflows.data()));
    Say("WORKFLOW " + std::to_string(c.number) + " deleted " + std::to_string(id));
    Reply(c, h, 0, 32);
    Flush(c);
    PushToAll(WorkflowWordMessage(kWorkflowDeleted, id, 0));
  }

  // ---- Devices and adjustment sets ----------------------------------------------

  Device* FindDevice(uint32_t id) {
    for (Device& d : fixture_.devices) {
      if (static_cast<uint32_t>(d.id) == id) return &d;
    }
    return nullptr;
  }

  AdjustmentSet* FindSet(int32_t id) {
    for (AdjustmentSet& s : fixture_.sets) {
      if (s.id == id) return &s;
    }
    return nullptr;
  }

  // Request 29: the command applied to the device, answered, and its result
  // told to every client as a status record.
  void DeviceCommand(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const uint32_t id = Le32(m.data() + 28);
    const uint32_t command = Le32(m.data() + 44);
    const uint32_t subtype = Le32(m.data() + 48);
    const uint32_t param = Le32(m.data() + 60);
    Device* d = FindDevice(id);
    Say("DEVICE " + std::to_string(c.number) + " " + std::to_string(id) + " command " +
        std::to_string(command) + " " + std::to_string(subtype));
    if (!d) return Reply(c, h, kServerError, 32);
    DeviceRecord record{.device = id};
    switch (command) {
      case kCommandRename:
        d->name = FieldText(m, 76, 256);
        record.kind = kKindName;
        record.subtype = static_cast<uint32_t>(d->type);
        record.text = d->name;
        break;
      case kCommandOnline:
      case kCommandOffline:
        d->online = command == kCommandOnline;
        record.kind = d->online ? kKindOnline : kKindOffline;
        break;
      case kCommandCutter:
        if (subtype == 2) d->mediaMode = static_cast<int32_t>(param);
        if (subtype == 3) d->sheetCount = static_cast<int32_t>(param);
        if (subtype == 4) d->cutterOffset = static_cast<int32_t>(param);
        if (subtype < 1 || subtype > 4) return Reply(c, h, kServerError, 32);
        record.kind = kKindSpecific;
        record.subtype = subtype;
        if (subtype == 1) {
          record.params[0] = static_cast<uint32_t>(d->mediaMode);
          record.params[1] = static_cast<uint32_t>(d->cutterOffset);
          record.params[2] = static_cast<uint32_t>(d->sheetCount);
        } else {
          record.params[0] = param;
        }
        break;
      default:
        return Reply(c, h, kServerError, 32);
    }
    Reply(c, h, 0, 32);
    Flush(c);
    PushToAll(DeviceMessage(record));
  }

  // Request 25: a new set; its id is the reply's status.
  void CreateSet(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    int32_t id = 1;
    for (const AdjustmentSet& s : fixture_.sets) id = std::max(id, s.id + 1);
    fixture_.sets.push_back(
        {.id = id, .name = FieldText(m, 28, 64), .description = FieldText(m, 92, 512)});
    Say("SET " + std::to_string(c.number) + " created " + std::to_string(id));
    Reply(c, h, id, 32);
    Flush(c);
    PushToAll(AdjustmentSetMessage(fixture_.sets.back()));
  }

  // Request 26: the set saved, and sent back to every client as message 59.
  void SaveSet(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    if (m.size() < 896) return Reply(c, h, kServerError, 32);
    const auto id = static_cast<int32_t>(Le32(m.data() + 604));
    AdjustmentSet* set = FindSet(id);
    if (!set) return Reply(c, h, kUnknownSet, 32);
    if (set->lockedBy != 0 && set->lockedBy != c.number) return Reply(c, h, kLockedByAnother, 32);
    set->name = FieldText(m, 28, 64);
    set->simpleInk = static_cast<int32_t>(Le32(m.data() + 608 + 32));
    set->inkStep = Le32(m.data() + 608 + 36);
    set->inkSet = static_cast<int32_t>(Le32(m.data() + 608 + 40));
    for (size_t i = 0; i < 4; ++i)
      set->inkDisplay[i] = static_cast<int32_t>(Le32(m.data() + 608 + 44 + 4 * i));
    set->description = FieldText(m, 92, 512);
    set->inks.clear();
    set->inkDetails.clear();
    set->inkEntries.clear();
    const uint32_t n = Le32(m.data() + 608 + 60);
    for (uint32_t i = 0; i < n && 672 + 224 * (i + 1) <= m.size(); ++i) {
      set->inks.push_back(FieldText(m, 672 + 224 * i + 68, 64));
      set->inkEntries.insert(set->inkEntries.end(), m.begin() + 672 + 224 * i,
                             m.begin() + 672 + 224 * (i + 1));
    }
    Say("SET " + std::to_string(c.number) + " saved " + std::to_string(id));
    Reply(c, h, 0, 32);
    Flush(c);
    PushToAll(AdjustmentSetMessage(*set));
  }

  // Request 27: the lock taken or given back; the other clients are told
  // with message 60, whose peer is the holder.
  void LockSet(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const auto id = static_cast<int32_t>(Le32(m.data() + 36));
    const bool lock = Le32(m.data() + 40) != 0;
    AdjustmentSet* set = FindSet(id);
    if (!set) return Reply(c, h, kUnknownSet, 32);
    if (set->lockedBy != 0 && set->lockedBy != c.number) return Reply(c, h, kLockedByAnother, 32);
    set->lockedBy = lock ? c.number : 0;
    Say("SETLOCK " + std::to_string(c.number) + " " + std::to_string(id) + " " +
        (lock ? "1" : "0"));
    Reply(c, h, 0, 32);
    Flush(c);
    PushToAll(SetLockMessage(id, lock, c.number), c.number);
  }

  // Job command 16: the set deleted; the other clients are told with
  // message 45.
  void DeleteSet(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const auto id = static_cast<int32_t>(Le32(m.data() + 28));
    AdjustmentSet* set = FindSet(id);
    if (!set) return Reply(c, h, kUnknownSet, 32);
    if (set->lockedBy != 0 && set->lockedBy != c.number) return Reply(c, h, kLockedByAnother, 32);
    fixture_.sets.erase(fixture_.sets.begin() + (set - fixture_.sets.data()));
    Say("SET " + std::to_string(c.number) + " deleted " + std::to_string(id));
    Reply(c, h, 0, 32);
    Flush(c);
    std::vector<uint8_t> done = m;
    PutU16(done, 4, 0);
    PutU16(done, 6, static_cast<uint16_t>(c.number));
    PutU16(done, 8, kJobCommandDone);
    PushToAll(Finished(std::move(done)), c.number);
  }

  // ---- Jobs -----------------------------------------------------------------------------

  Job* FindJob(int32_t number) {
    for (Job& j : fixture_.jobs) {
      if (j.number == number) return &j;
    }
    return nullptr;
  }

  // The job's files grouped by step, steps in the order of their first file.
  static std::vector<std::vector<JobFile>> FilesByStep(const Job& j) {
    std::vector<std::vector<JobFile>> groups;
    for (const JobFile& f : j.files) {
      auto group = std::find_if(groups.begin(), groups.end(),
                                [&](const auto& g) { return g.front().step == f.step; });
      if (group == groups.end())
        groups.push_back({f});
      else
        group->push_back(f);
    }
    return groups;
  }

  // A job as a client is told of it at log-in: the record, the files of each
  // step, the log and the inks.
  void QueueJob(Client& c, const Job& j) {
    // "job cut N...": the record reaches the client cut to half its length.
    std::vector<uint8_t> record = JobMessage(j);
    if (cutAtLogIn_.count(j.number) != 0) {
      const size_t half = record.size() / 2;
      record = Cut(std::move(record), half);
    }
    c.Queue(std::move(record));
    for (const std::vector<JobFile>& files : FilesByStep(j))
      c.Queue(StepFilesMessage(j.number, files));
    if (!j.log.empty()) c.Queue(LogLinesMessage(j.number, j.log));
    if (!j.inks.empty()) c.Queue(JobInksMessage(j));
  }

  // Scheduled and running jobs, in list order.
  std::vector<int32_t> ActiveJobs() const {
    std::vector<int32_t> jobs;
    for (const Job& j : fixture_.jobs) {
      if (j.state == 1 || j.state == 4) jobs.push_back(j.number);
    }
    return jobs;
  }

  void PushState(const Job& j) {
    PushToAll(WordsMessage(
        43, 40, {static_cast<uint32_t>(j.number), static_cast<uint32_t>(j.state), j.currentStep}));
  }

  // A cancelled job stops where it was: no progress and no activity are
  // left to show beside its state.
  void PushCancelled(Job& j) {
    j.progress = 0;
    PushProgress(j, kActivityNone);
    PushState(j);
  }

  // The job's record (35) and its files by step (36), as after a change of
  // its workflow, to every client but `except`.
  void PushRecordAndFiles(const Job& j, int except = 0) {
    PushToAll(JobRecordMessage(35, j), except);
    for (const std::vector<JobFile>& files : FilesByStep(j))
      PushToAll(StepFilesMessage(j.number, files), except);
  }

  // A new job as every client is told of it: its record, then its files.
  void QueueJobToAll(const Job& j) {
    PushToAll(JobMessage(j));
    for (const std::vector<JobFile>& files : FilesByStep(j))
      PushToAll(StepFilesMessage(j.number, files));
  }

  // A restart or copy into workflow `id`: the job takes a copy of that
  // workflow, not edited for it, and keeps only the files of its
  // hot-folder root (the other steps' handles belong to the old workflow).
  // False when `id` names no other workflow (the job stays where it is).
  bool MoveToWorkflow(Job& j, int32_t id) {
    const Workflow* w = FindWorkflow(id);
    if (!w || (w->id == j.workflow.id && w->name == j.workflow.name)) return false;
    j.workflow = *w;
    j.workflow.lockedBy = 0;
    j.workflow.editing = 0;
    j.flags &= ~kJobWorkflowEdited;
    j.workflowName = w->name;
    std::erase_if(j.files, [](const JobFile& f) { return f.step != 0; });
    // Its page count is that of the page files it still holds, so that no
    // client shows pages the job no longer has.
    j.pageCount = 0;
    for (const JobFile& f : j.files)
      if ((f.type & 0x0FFFFFFF) == 16)
        j.pageCount = std::max<int32_t>(j.pageCount, static_cast<int32_t>(f.page));
    j.progress = 0;
    j.currentStep = 0;
    return true;
  }

  // Another client's job command as message 45: the request with the
  // sender as peer.
  std::vector<uint8_t> Echo(const std::vector<uint8_t>& m, int sender) {
    std::vector<uint8_t> done = m;
    PutU16(done, 4, 0);
    PutU16(done, 6, static_cast<uint16_t>(sender));
    PutU16(done, 8, kJobCommandDone);
    return Finished(std::move(done));
  }

  static bool HeldByOther(const Job& j, const Client& c) {
    return j.lockedBy != 0 && j.lockedBy != c.number;
  }

  // Request 11: the command applied to the job, answered, and what changed
  // told to the clients.
  void JobCommand(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const auto number = static_cast<int32_t>(Le32(m.data() + 28));
    const uint8_t sub = m[32];
    Say("JOBCOMMAND " + std::to_string(c.number) + " " + std::to_string(number) + " " +
        std::to_string(sub));
    Job* j = FindJob(number);
    if (!j) return Reply(c, h, kUnknownJob, 32);
    if (refuseRequest_ == 11) return Reply(c, h, kServerError, 32);
    // A job another client holds is changed by nobody else; a copy only
    // reads it.
    if (HeldByOther(*j, c) && sub != 9) return Reply(c, h, kJobLocked, 32);
    const auto value = static_cast<int32_t>(Le32(m.data() + 36));
    enum { kState, kCancelled, kRecordAndState, kEchoOthers, kEchoAll, kNothing } tell = kNothing;
    switch (sub) {
      case 1:
        j->state = 1;
        tell = kState;
        break;
      case 8:
        j->state = 2;
        tell = kState;
        break;
      case 17:
        j->state = 8;
        tell = kCancelled;
        break;
      case 4:
        tell = MoveToWorkflow(*j, value) ? kRecordAndState : kState;
        j->state = 1;
        j->currentStep = 0;
        break;
      case 3:
        fixture_.jobs.erase(fixture_.jobs.begin() + (j - fixture_.jobs.data()));
        j = nullptr;
        tell = kEchoOthers;
        break;
      case 5:
        j->lockedBy = c.number;
        tell = kEchoOthers;
        break;
      case 6:
        j->lockedBy = 0;
        tell = kEchoOthers;
        break;
      case 7:
        j->workflow.priority = value;
        tell = kEchoAll;
        break;
      case 9: {
        // The copy lands in the target workflow, held, with the job's
        // original files.
        Job copy = *j;
        for (const Job& other : fixture_.jobs)
          copy.number = std::max(copy.number, other.number + 1);
        copy.state = 3;
        copy.lockedBy = 0;
        MoveToWorkflow(copy, value);
        fixture_.jobs.push_back(copy);
        Reply(c, h, 0, 32);
        Flush(c);
        QueueJobToAll(fixture_.jobs.back());
        return;
      }
      case 11:
        j->options[0] = value;
        j->options[3] = static_cast<int32_t>(Le32(m.data() + 40));
        j->options[5] = static_cast<int16_t>(m[44] | m[45] << 8);
        j->options[4] = static_cast<int16_t>(m[46] | m[47] << 8);
        j->options[1] = static_cast<int32_t>(Le32(m.data() + 48));
        j->options[2] = static_cast<int32_t>(Le32(m.data() + 52));
        tell = kEchoAll;
        break;
      case 13:
        j->flags = value ? j->flags | 0x4 : j->flags & ~0x4u;
        tell = kEchoAll;
        break;
      case 15:
        j->flags = (j->flags & ~0x18u) | (value == 1 ? 0x18 : value == -1 ? 0x8 : 0);
        tell = kEchoAll;
        break;
      case 10:
      case 18:
      case 19:
        break;
      default:
        return Reply(c, h, kServerError, 32);
    }
    Reply(c, h, 0, 32);
    Flush(c);
    if (tell == kCancelled) PushCancelled(*j);
    if (tell == kRecordAndState) PushRecordAndFiles(*j);
    if (tell == kState || tell == kRecordAndState) PushState(*j);
    if (tell == kEchoOthers) PushToAll(Echo(m, c.number), c.number);
    if (tell == kEchoAll) PushToAll(Echo(m, c.number));
  }

  // What a file or log request names, for the request line: job, step and
  // names (17, 19, 20 with "to" its workflow, 23), the note (12).
  static std::string RequestDetail(uint16_t type, const std::vector<uint8_t>& m) {
    const auto word = [&m](size_t at) {
      return m.size() >= at + 4 ? std::to_string(static_cast<int32_t>(Le32(m.data() + at)))
                                : std::string("?");
    };
    std::string line;
    switch (type) {
      case 12:
        return " " + word(32) + " " + FieldText(m, 52, 128);
      case 17:
      case 19:
        return " " + word(28) + " " + word(32) + " " + FieldText(m, 36, 260);
      case 20:  // job, workflow, step, name
        return " " + word(28) + " " + word(36) + " " + FieldText(m, 40, 260) + " to " + word(32);
      case 23: {
        line = " " + word(28) + " " + word(32);
        const uint32_t n = m.size() >= 40 ? Le32(m.data() + 36) : 0;
        size_t at = 40;
        for (uint32_t i = 0; i < n && at < m.size(); ++i) {
          const auto from = m.begin() + static_cast<std::ptrdiff_t>(at);
          const auto end = std::find(from, m.end(), uint8_t{0});
          line += " " + FromWire(std::string(from, end));
          at += static_cast<size_t>(end - from) + 1;
        }
        return line;
      }
      case 24: {  // job, then each ink as its name, "name>target" when remapped
        line = " " + word(28);
        const uint32_t n = m.size() >= 64 ? Le32(m.data() + 60) : 0;
        for (uint32_t i = 0; i < n && 64 + 224 * (i + 1) <= m.size(); ++i) {
          const size_t entry = 64 + 224 * i;
          const auto target = static_cast<int32_t>(Le32(m.data() + entry + 4));
          line += " " + FieldText(m, entry + 68, 64);
          if (target != 0) line += ">" + std::to_string(target);
        }
        return line;
      }
      default:
        return line;
    }
  }

  // The other job requests: texts, files, log lines, inks, batches.
  void JobRequest(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    const std::string who = std::to_string(c.number);
    Say("JOBREQUEST " + who + " type " + std::to_string(h.type) + RequestDetail(h.type, m));
    if (refuseRequest_ == h.type) return Reply(c, h, kServerError, 32);
    if (h.type == 22) return Batch(c, h, m);
    if (h.type == 19 || h.type == 20 || h.type == 23) return Reply(c, h, 0, 32);
    if (h.type == 31) {
      const std::string answer = "restarted";
      return Reply(c, h, 0, 48 + answer.size() + 1,
                   [&](auto& r) { std::memcpy(r.data() + 48, answer.data(), answer.size()); });
    }
    const size_t jobAt = h.type == 12 ? 32 : 28;
    if (m.size() < jobAt + 4) return Reply(c, h, kServerError, 32);
    const auto number = static_cast<int32_t>(Le32(m.data() + jobAt));
    Job* j = FindJob(number);
    if (!j) return Reply(c, h, kUnknownJob, 32);
    // A log line only adds to the job's history; every other request here
    // changes the job.
    if (h.type != 12 && HeldByOther(*j, c)) return Reply(c, h, kJobLocked, 32);
    std::vector<uint8_t> push;
    switch (h.type) {
      case 12: {
        const JobLogLine line{.category = static_cast<int32_t>(Le32(m.data() + 36)),
                              .value = static_cast<int32_t>(Le32(m.data() + 40)),
                              .time = Le32(m.data() + 44),
                              .step = Le32(m.data() + 48),
                              .text = FieldText(m, 52, 128)};
        j->log.push_back(line);
        push = LogLineMessage(number, line);
        break;
      }
      case 13: {
        const uint32_t field = Le32(m.data() + 32);
        const std::string text = FieldText(m, 36, 64);
        if (field >= 1 && field <= 4) j->fields[field - 1] = text;
        push = TextMessage(48, 100, {static_cast<uint32_t>(number), field}, 36, text);
        break;
      }
      case 17: {
        const uint32_t step = Le32(m.data() + 32);
        const std::string name = FieldText(m, 36, 260);
        std::erase_if(j->files, [&](const JobFile& f) { return f.step == step && f.name == name; });
        push = TextMessage(53, 296, {static_cast<uint32_t>(number), step}, 36, name);
        break;
      }
      case 18:
        j->name = FieldText(m, 32, 64);
        push = TextMessage(55, 96, {static_cast<uint32_t>(number)}, 32, j->name);
        break;
      case 24: {
        if (m.size() < 64) return Reply(c, h, kServerError, 32);
        j->inks.clear();
        j->inkDetails.clear();
        j->inkEntries.clear();
        j->simpleInk = static_cast<int32_t>(Le32(m.data() + 32));
        j->inkStep = Le32(m.data() + 36);
        j->inkSet = static_cast<int32_t>(Le32(m.data() + 40));
        for (size_t i = 0; i < 4; ++i)
          j->inkDisplay[i] = static_cast<int32_t>(Le32(m.data() + 44 + 4 * i));
        const uint32_t n = Le32(m.data() + 60);
        for (uint32_t i = 0; i < n && 64 + 224 * (i + 1) <= m.size(); ++i) {
          j->inks.push_back(FieldText(m, 64 + 224 * i + 68, 64));
          j->inkEntries.insert(j->inkEntries.end(), m.begin() + 64 + 224 * i,
                               m.begin() + 64 + 224 * (i + 1));
        }
        push = JobInksMessage(*j);
        break;
      }
      case 28: {
        const uint32_t kind = Le32(m.data() + 32);
        const std::string text = FieldText(m, 40, 1028);
        if (kind == 3) j->ticketText1 = text;
        if (kind == 4) j->ticketText2 = text;
        push = TextMessage(61, 1068, {static_cast<uint32_t>(number), kind}, 40, text);
        break;
      }
      default:
        return Reply(c, h, kServerError, 32);
    }
    Reply(c, h, 0, 32);
    Flush(c);
    PushToAll(push);
  }

  // Request 22: one operation over several jobs (1 release, 2 restart, 3
  // delete, 8 pause, 17 cancel).
  void Batch(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    if (m.size() < 48) return Reply(c, h, kServerError, 32);
    const uint32_t operation = Le32(m.data() + 32);
    const uint32_t n = Le32(m.data() + 44);
    std::vector<int32_t> numbers;
    for (uint32_t i = 0; i < n && 52 + 4 * i <= m.size(); ++i)
      numbers.push_back(static_cast<int32_t>(Le32(m.data() + 48 + 4 * i)));
    std::string listed;
    for (int32_t number : numbers) listed += " " + std::to_string(number);
    Say("BATCH " + std::to_string(c.number) + " " + std::to_string(operation) + " " +
        std::to_string(static_cast<int32_t>(Le32(m.data() + 36))) + listed);
    // All or nothing: a job another client holds refuses the whole batch.
    for (int32_t number : numbers) {
      const Job* j = FindJob(number);
      if (j && HeldByOther(*j, c)) return Reply(c, h, kJobLocked, 32);
    }
    Reply(c, h, 0, 32);
    Flush(c);
    for (int32_t number : numbers) {
      Job* j = FindJob(number);
      if (!j) continue;
      if (operation == 3) {
        fixture_.jobs.erase(fixture_.jobs.begin() + (j - fixture_.jobs.data()));
        std::vector<uint8_t> done = MakeMessage(kJobCommandDone, 0, 0, 0, 56);
        PutU32(done, 28, static_cast<uint32_t>(number));
        done[32] = 3;
        PushToAll(Finished(std::move(done)));
        continue;
      }
      j->state = operation == 8 ? 2 : operation == 17 ? 8 : 1;
      if (operation == 17) {
        PushCancelled(*j);
        continue;
      }
      if (operation == 2) {
        const bool moved = MoveToWorkflow(*j, static_cast<int32_t>(Le32(m.data() + 36)));
        j->currentStep = 0;
        if (moved) PushRecordAndFiles(*j);
      }
      PushState(*j);
    }
  }

  // Request 21 sub-commands 3 (a swatch sheet) and 4 (its values). The line
  // ends with the job (or value) and a sheet's three axis letters, "-" for
  // none, then its eight value texts (cyan, magenta, yellow, black, spot,
  // horizontal, vertical and spot step) and its page layout.
  void JobQuery(Client& c, const Header& h, const std::vector<uint8_t>& m) {
    std::string axes;
    if (m.size() >= 308 + 152) {
      axes = " axes ";
      for (size_t i = 148; i < 151; ++i) axes += m[308 + i] ? static_cast<char>(m[308 + i]) : '-';
      axes += " values";
      for (size_t i = 0; i < 8; ++i) axes += " " + FieldText(m, 308 + 64 + 10 * i, 10);
      axes += " layout " + std::to_string(Le32(m.data() + 308 + 144));
    }
    Say("SWATCH " + std::to_string(c.number) + " " + std::to_string(Le32(m.data() + 28)) + " " +
        FieldText(m, 308, 64) + " job " +
        std::to_string(static_cast<int32_t>(Le32(m.data() + 32))) + axes);
    Reply(c, h, 0, 1340);
  }

  // A page template named with "%d" is one file a page: the page's own, or
  // page 1's for a page that has none.
  static std::string TemplateOfPage(const std::string& pattern, uint32_t page) {
    const size_t at = pattern.find("%d");
    if (at == std::string::npos) return pattern;
    const auto named = [&](uint32_t n) {
      return pattern.substr(0, at) + std::to_string(n) + pattern.substr(at + 2);
    };
    std::error_code error;
    return std::filesystem::exists(named(page), error) ? named(page) : named(1);
  }

  // --share: the page file of a job lies in the share's "Jobs/J<n>" folder,
  // a copy of the page template of its kind (TIFF pages, type 4, copy the
  // TIFF template), and says so in its path. A page buffer carries the
  // job's own name and number in its header, as the RIP writes them: copies
  // of one template would otherwise be pages of one job to the Viewer.
  void PlacePage(const Job& job, JobFile& file) {
    if (options_.shareDir.empty()) return;
    const std::string folder = "J" + std::to_string(job.number);
    const std::filesystem::path dir = std::filesystem::path(options_.shareDir) / "Jobs" / folder;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const std::string pageTemplate = (file.type & 0x0FFFFFFF) == 4
                                         ? options_.tiffTemplate
                                         : TemplateOfPage(options_.pageTemplate, file.page);
    // A page made again (a restarted job) may be open in a Viewer: it is
    // written beside its name and then put in its place, so that a reader
    // meets the old file or the new one, never half of one.
    if (!pageTemplate.empty() && file.name.find('/') == std::string::npos) {
      const std::filesystem::path partial = dir / ("." + file.name + ".part");
      std::filesystem::copy_file(pageTemplate, partial,
                                 std::filesystem::copy_options::overwrite_existing, error);
      if (!error && (file.type & 0x0FFFFFFF) != 4) StampJob(partial, job, error);
      if (!error) std::filesystem::rename(partial, dir / file.name, error);
      std::error_code left;
      if (error) std::filesystem::remove(partial, left);
    }
    if (error)
      std::fprintf(stderr, "everore-standin: %s: %s\n", dir.c_str(), error.message().c_str());
    file.path = "\\\\demo\\" + options_.shareName + "\\Jobs\\" + folder + "\\";
  }

  // The page buffer at `path` takes the job's name and number; a file that
  // is no page buffer stays as it is.
  static void StampJob(const std::filesystem::path& path, const Job& job, std::error_code& error) {
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof()) {
        error = std::make_error_code(std::errc::io_error);
        return;
      }
    }
    if (!standin::StampJobInPageBuffer(bytes, job.name, job.number)) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) error = std::make_error_code(std::errc::io_error);
  }

  // --share: each complete file in an enabled workflow's hot folder becomes
  // a scheduled job of that workflow (the next free number), the file in
  // its root step, moved to the job's folder; every client is told (34,
  // then the root step's file, 36). A file that stood unchanged without a
  // whole page is told once as "INCOMPLETE workflow name: what it lacks".
  void TakeHotFiles() {
    if (!hotFolders_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextHotScan_) return;
    nextHotScan_ = now + std::chrono::milliseconds(250);
    const HotFolders::ScanResult scan = hotFolders_->Scan(fixture_.workflows);
    for (const HotFolders::Arrival& arrival : scan.incomplete)
      Say("INCOMPLETE " + std::to_string(arrival.workflow) + " " + arrival.name + ": " +
          arrival.reason + "; left where it is");
    for (const HotFolders::Arrival& arrival : scan.complete) {
      const Workflow* w = FindWorkflow(arrival.workflow);
      if (!w) continue;
      // A name the clients' encoding cannot carry would reach them garbled:
      // the file stays where it is, refused once.
      if (!ToWire(arrival.name)) {
        if (refusedHotFiles_.insert(arrival.path).second)
          Say("REFUSED hot file " + arrival.name + ": no form in " + WireEncodingName());
        continue;
      }
      int32_t number = 1;
      for (const Job& j : fixture_.jobs) number = std::max(number, j.number + 1);
      JobFile file{.step = 0, .name = arrival.name, .type = 1, .page = 0};
      file.path = hotFolders_->MoveToJob(arrival, number);
      if (file.path.empty()) continue;
      Job j;
      j.number = number;
      j.name = arrival.name;
      j.state = 1;
      j.workflowName = w->name;
      j.workflow = *w;
      j.workflow.lockedBy = 0;
      j.files.push_back(file);
      fixture_.jobs.push_back(j);
      Say("HOTFOLDER " + std::to_string(w->id) + " " + arrival.name + " " + std::to_string(number));
      PushToAll(JobMessage(j));
      PushToAll(StepFilesMessage(number, j.files));
    }
  }

  // --simulate: every interval each scheduled job starts at its first step
  // below the hot-folder root and each running job moves on. The job's
  // first RIP step rips a page a tick (a quarter of the step, with the
  // ripping activity, a log line and the page file); any other step runs in
  // two halves. A step at 100% hands the job to the next step in workflow
  // order; after the last one the job is complete. Each change reaches the
  // clients as the server tells it: the progress with its activity (39),
  // then the state with the current step (43).
  void Simulate() {
    if (options_.simulateMs <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextSimulation_) return;
    nextSimulation_ = now + std::chrono::milliseconds(options_.simulateMs);
    for (Job& j : fixture_.jobs) {
      const std::vector<const WorkflowStep*> steps = RunningSteps(j);
      if (j.state == 1) {
        EnterStep(j, steps, 0);
        continue;
      }
      if (j.state != 4) continue;
      size_t at = 0;
      while (at < steps.size() && steps[at]->handle != j.currentStep) ++at;
      if (at == steps.size()) {
        EnterStep(j, steps, 0);
        continue;
      }
      const WorkflowStep& step = *steps[at];
      const bool rips = &step == FirstRipStep(steps);
      j.progress = static_cast<int8_t>(std::min(100, j.progress + (rips ? 25 : 50)));
      PushProgress(j, rips ? kActivityRipping : kActivityNone);
      if (rips) RipPage(j, step.handle);
      if (j.progress >= 100) EnterStep(j, steps, at + 1);
    }
  }

  static constexpr uint32_t kActivityNone = 0;
  static constexpr uint32_t kActivityRipping = 1;

  // The steps a job runs through: every step of its workflow copy below the
  // hot-folder root, in workflow order.
  static std::vector<const WorkflowStep*> RunningSteps(const Job& j) {
    std::vector<const WorkflowStep*> steps;
    for (const WorkflowStep& step : j.workflow.steps)
      if (step.depth >= 1) steps.push_back(&step);
    return steps;
  }

  static const WorkflowStep* FirstRipStep(const std::vector<const WorkflowStep*>& steps) {
    for (const WorkflowStep* step : steps)
      if (step->type == 20) return step;
    return nullptr;
  }

  // The job starts running step `at` at 0%, or, past its last step, is
  // complete at 100% (its current step stays the last one it ran).
  void EnterStep(Job& j, const std::vector<const WorkflowStep*>& steps, size_t at) {
    if (at < steps.size()) {
      j.state = 4;
      j.progress = 0;
      j.currentStep = steps[at]->handle;
    } else {
      j.state = 6;
      j.progress = 100;
    }
    PushProgress(j, kActivityNone);
    PushState(j);
  }

  void PushProgress(const Job& j, uint32_t activity) {
    PushToAll(WordsMessage(39, 40,
                           {static_cast<uint32_t>(j.number),
                            static_cast<uint32_t>(static_cast<uint8_t>(j.progress)), activity}));
  }

  // One ripped page (the progress in quarters numbers it): its page file in
  // the step (placed on the share), a log line, the page count raised. The
  // line is information (category 0): category 2 is the problem that
  // becomes the job's status text, and the Client draws it as an error.
  void RipPage(Job& j, uint32_t step) {
    const uint32_t page = static_cast<uint32_t>(j.progress / 25);
    JobFile file{.step = step, .name = "page" + std::to_string(page) + ".pgb", .page = page};
    PlacePage(j, file);
    // A restarted job rips its pages again: the step holds each file once.
    std::erase_if(j.files, [&](const JobFile& f) { return f.step == step && f.name == file.name; });
    j.files.push_back(file);
    j.pageCount = std::max<int32_t>(j.pageCount, static_cast<int32_t>(page));
    const JobLogLine line{
        .category = 0, .step = step, .text = "ripped page " + std::to_string(page)};
    j.log.push_back(line);
    PushToAll(LogLineMessage(j.number, line));
    PushToAll(FileAddedMessage(j.number, file));
  }

  // "job lock N CLIENT", "job unlock N", "job state N STATE [STEP]",
  // "job progress N P", "job delete N", "job log N CATEGORY TEXT...",
  // "job file N STEP NAME [PAGE]" (a page file added, message 63),
  // "job unfile N STEP NAME" (message 53), "job files N STEP NAME..." (the
  // step's files replaced by these page files, message 36), "job update N
  // [NAME...]" (renamed when a name is given, message 55 with the new name;
  // then its record as message 35 and its files by step), "job field N I
  // TEXT..." (custom field I, 1 to 4; its record as message 35), "job refuse
  // TYPE" (0: none): another client's or the server's change.
  bool JobControl(const std::vector<std::string>& rest) {
    auto number = [&](size_t i) {
      return i < rest.size() ? static_cast<int32_t>(std::strtol(rest[i].c_str(), nullptr, 0)) : 0;
    };
    if (rest[0] == "refuse") {
      refuseRequest_ = number(1);
      return true;
    }
    if (rest[0] == "cut") {
      // "job cut N...": at every later log-in the records of these jobs are
      // sent cut to half their length, as a link that damages them would.
      for (size_t i = 1; i < rest.size(); ++i) cutAtLogIn_.insert(number(i));
      return true;
    }
    Job* j = FindJob(number(1));
    if (!j) return false;
    auto command = [&](uint8_t sub, int peer) {
      std::vector<uint8_t> m = MakeMessage(kJobCommandDone, 0, 0, 0, 56);
      PutU16(m, 6, static_cast<uint16_t>(peer));
      PutU32(m, 28, static_cast<uint32_t>(j->number));
      m[32] = sub;
      return Finished(std::move(m));
    };
    if (rest[0] == "lock") {
      j->lockedBy = std::max(1, number(2));
      PushToAll(command(5, j->lockedBy));
    } else if (rest[0] == "unlock") {
      j->lockedBy = 0;
      PushToAll(command(6, 0));
    } else if (rest[0] == "state") {
      j->state = number(2);
      if (rest.size() >= 4) j->currentStep = static_cast<uint32_t>(number(3));
      PushState(*j);
    } else if (rest[0] == "progress") {
      j->progress = static_cast<int8_t>(number(2));
      PushToAll(WordsMessage(
          39, 40, {static_cast<uint32_t>(j->number), static_cast<uint32_t>(number(2)) & 0xFF, 0}));
    } else if (rest[0] == "delete") {
      const std::vector<uint8_t> m = command(3, 0);
      fixture_.jobs.erase(fixture_.jobs.begin() + (j - fixture_.jobs.data()));
      PushToAll(m);
    } else if (rest[0] == "log") {
      std::string text;
      for (size_t i = 3; i < rest.size(); ++i) text += (i > 3 ? " " : "") + rest[i];
      const JobLogLine line{.category = number(2), .text = text};
      j->log.push_back(line);
      PushToAll(LogLineMessage(j->number, line));
    } else if (rest[0] == "file" && rest.size() >= 4) {
      const JobFile file{.step = static_cast<uint32_t>(number(2)),
                         .name = rest[3],
                         .page = rest.size() >= 5 ? static_cast<uint32_t>(number(4)) : 1};
      j->files.push_back(file);
      PushToAll(FileAddedMessage(j->number, file));
    } else if (rest[0] == "unfile" && rest.size() >= 4) {
      const auto step = static_cast<uint32_t>(number(2));
      std::erase_if(j->files,
                    [&](const JobFile& f) { return f.step == step && f.name == rest[3]; });
      PushToAll(TextMessage(53, 296, {static_cast<uint32_t>(j->number), step}, 36, rest[3]));
    } else if (rest[0] == "files" && rest.size() >= 4) {
      const auto step = static_cast<uint32_t>(number(2));
      std::erase_if(j->files, [&](const JobFile& f) { return f.step == step; });
      std::vector<JobFile> files;
      for (size_t i = 3; i < rest.size(); ++i) files.push_back({.step = step, .name = rest[i]});
      j->files.insert(j->files.end(), files.begin(), files.end());
      PushToAll(StepFilesMessage(j->number, files));
    } else if (rest[0] == "field" && rest.size() >= 3 && number(2) >= 1 && number(2) <= 4) {
      std::string text;
      for (size_t i = 3; i < rest.size(); ++i) text += (i > 3 ? " " : "") + rest[i];
      j->fields[static_cast<size_t>(number(2) - 1)] = text;
      PushToAll(JobRecordMessage(35, *j));
    } else if (rest[0] == "update") {
      // A rename reaches the clients as the server sends it, message 55; the
      // record that follows does not carry names to a known job.
      if (rest.size() >= 3) {
        j->name.clear();
        for (size_t i = 2; i < rest.size(); ++i) j->name += (i > 2 ? " " : "") + rest[i];
        PushToAll(TextMessage(55, 96, {static_cast<uint32_t>(j->number)}, 32, j->name));
      }
      PushToAll(JobRecordMessage(35, *j));
      for (const std::vector<JobFile>& files : FilesByStep(*j))
        PushToAll(StepFilesMessage(j->number, files));
    } else {
      return false;
    }
    return true;
  }

  void PushToAll(const std::vector<uint8_t>& m, int except = 0) {
    for (auto& c : clients_) {
      if (!c->loggedIn || c->number == except) continue;
      c->Queue(m);
      Flush(*c);
    }
  }

  // Control lines: "status KIND [VALUE]", "list N TEXT...", "log LOG TEXT...",
  // "push TYPE [peer=N] WORD...", "device ID KIND [subtype=N] TEXT...",
  // "setlock ID FLAG CLIENT", "action removed ID", "action state ID STATE",
  // "action params ID TEXT..." (a record of the words added, then message
  // 49), "hold TYPE [MS] [after=N]", "refreshdelay MS", "drop N", "quit". False once
  // stdin has ended.
  bool ReadControl() {
    char chunk[4096];
    const ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n <= 0) return false;
    control_.append(chunk, static_cast<size_t>(n));
    for (size_t newline; (newline = control_.find('\n')) != std::string::npos;) {
      const std::string line = control_.substr(0, newline);
      control_.erase(0, newline + 1);
      Control(line);
    }
    return true;
  }

  void Control(const std::string& line) {
    if (!ToWire(line)) {
      Say("REFUSED control line: no form in " + std::string(WireEncodingName()));
      return;
    }
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb)) return;
    std::vector<std::string> rest;
    for (std::string w; words >> w;) rest.push_back(w);
    auto number = [&](size_t i) {
      return i < rest.size() ? static_cast<int32_t>(std::strtol(rest[i].c_str(), nullptr, 0)) : 0;
    };
    if (verb == "status") {
      PushToAll(ServerStatusMessage(number(0), number(1)));
    } else if (verb == "list" && !rest.empty()) {
      PushToAll(SystemListMessage(static_cast<uint32_t>(number(0)),
                                  std::vector<std::string>(rest.begin() + 1, rest.end())));
    } else if (verb == "log" && !rest.empty()) {
      std::string text;
      for (size_t i = 1; i < rest.size(); ++i) text += (i > 1 ? " " : "") + rest[i];
      PushToAll(SystemLogMessage({.log = static_cast<uint32_t>(number(0)), .text = text}));
    } else if (verb == "push" && !rest.empty()) {
      // Any pushed message, as the server or as client `peer` would cause
      // it: its 32-bit words from offset 28.
      uint16_t peer = 0;
      std::vector<uint32_t> words;
      for (size_t i = 1; i < rest.size(); ++i) {
        if (rest[i].rfind("peer=", 0) == 0)
          peer = static_cast<uint16_t>(std::strtol(rest[i].c_str() + 5, nullptr, 0));
        else
          words.push_back(static_cast<uint32_t>(std::strtoll(rest[i].c_str(), nullptr, 0)));
      }
      std::vector<uint8_t> m =
          Push(static_cast<uint16_t>(number(0)), std::max<size_t>(32, 28 + 4 * words.size()));
      PutU16(m, 6, peer);
      for (size_t i = 0; i < words.size(); ++i) PutU32(m, 28 + 4 * i, words[i]);
      PushToAll(Finished(std::move(m)));
    } else if (verb == "device" && rest.size() >= 2) {
      // "device ID KIND [subtype=N] TEXT...": a status record as the server
      // reports it.
      DeviceRecord record{.device = static_cast<uint32_t>(number(0)),
                          .kind = static_cast<uint32_t>(number(1))};
      std::string text;
      for (size_t i = 2; i < rest.size(); ++i) {
        if (rest[i].rfind("subtype=", 0) == 0)
          record.subtype = static_cast<uint32_t>(std::strtol(rest[i].c_str() + 8, nullptr, 0));
        else
          text += (text.empty() ? "" : " ") + rest[i];
      }
      record.text = text;
      if (Device* d = FindDevice(record.device)) {
        if (record.kind == kKindOnline || record.kind == kKindOffline)
          d->online = record.kind == kKindOnline;
      }
      PushToAll(DeviceMessage(record));
    } else if (verb == "setlock" && rest.size() >= 3) {
      // "setlock ID FLAG CLIENT": another client takes or gives back a lock.
      if (AdjustmentSet* set = FindSet(number(0))) set->lockedBy = number(1) ? number(2) : 0;
      PushToAll(SetLockMessage(number(0), number(1) != 0, number(2)));
    } else if (verb == "action" && rest.size() >= 2) {
      const auto id = static_cast<uint32_t>(std::strtoul(rest[1].c_str(), nullptr, 0));
      Action* a = FindAction(id);
      if (rest[0] == "removed") {
        if (a) fixture_.actions.erase(fixture_.actions.begin() + (a - fixture_.actions.data()));
        std::vector<uint8_t> m = Push(kActionRemoved, 32);
        PutU32(m, 28, id);
        PushToAll(Finished(std::move(m)));
      } else if (rest[0] == "state" && rest.size() >= 3) {
        if (a) a->state = number(2);
        std::vector<uint8_t> m = Push(kActionState, 36);
        PutU32(m, 28, id);
        PutU32(m, 32, static_cast<uint32_t>(number(2)));
        PushToAll(Finished(std::move(m)));
      } else if (rest[0] == "params" && a) {
        a->records.insert(a->records.begin(),
                          std::vector<std::string>(rest.begin() + 2, rest.end()));
        PushToAll(ActionParamsMessage(*a));
      } else {
        Say("UNKNOWN " + line);
        return;
      }
    } else if (verb == "workflow" && rest.size() >= 2) {
      // "workflow lock ID CLIENT", "workflow unlock ID", "workflow save ID
      // [NEWNAME]", "workflow delete ID": another client's change;
      // "workflow refusesaves 0|1", "workflow refusedeletes 0|1",
      // "workflow failenable ID", "workflow damagefetch 0|1|2".
      const int32_t id = number(1);
      Workflow* w = FindWorkflow(id);
      if (rest[0] == "refusesaves") {
        refuseSaves_ = id != 0;
      } else if (rest[0] == "refusedeletes") {
        refuseDeletes_ = id != 0;
      } else if (rest[0] == "damagefetch") {
        damageFetch_ = id;
      } else if (rest[0] == "failenable") {
        failEnable_ = id;
      } else if (rest[0] == "lock" && w) {
        w->lockedBy = std::max(1, number(2));
        PushToAll(WorkflowWordMessage(kWorkflowLock, id, 1));
      } else if (rest[0] == "unlock" && w) {
        w->lockedBy = 0;
        PushToAll(WorkflowWordMessage(kWorkflowLock, id, 0));
      } else if (rest[0] == "save" && w) {
        if (rest.size() >= 3) w->name = rest[2];
        PushToAll(WorkflowMessage(kWorkflowSaved, *w));
      } else if (rest[0] == "delete" && w) {
        fixture_.workflows.erase(fixture_.workflows.begin() + (w - fixture_.workflows.data()));
        PushToAll(WorkflowWordMessage(kWorkflowDeleted, id, 0));
      } else {
        Say("UNKNOWN " + line);
        return;
      }
    } else if (verb == "job" && rest.size() >= 2) {
      if (!JobControl(rest)) {
        Say("UNKNOWN " + line);
        return;
      }
    } else if (verb == "refuse" && !rest.empty()) {
      // "refuse TYPE [SUB]" (TYPE 0: none): every request of the type (of
      // job commands, only sub-command SUB) is answered with -21002.
      refuseAny_ = {number(0), rest.size() >= 2 ? number(1) : -1};
    } else if (verb == "hold" && !rest.empty()) {
      // "hold TYPE [MS] [after=N]": the reply to the next request of the
      // type (after N more of them, answered as usual) is sent MS
      // milliseconds late, or never without MS. The log-in, an action's
      // parameters and the keep-alive are answered on their own paths,
      // which hold nothing.
      const int32_t type = number(0);
      if (type == 1 || type == 14 || type == 15) {
        Say("REFUSED hold: the reply to type " + std::to_string(type) + " cannot be held");
        return;
      }
      Held held{.type = type};
      for (size_t i = 1; i < rest.size(); ++i) {
        if (rest[i].rfind("after=", 0) == 0)
          held.skip = std::max(0, static_cast<int>(std::strtol(rest[i].c_str() + 6, nullptr, 0)));
        else
          held.ms = std::max(0, number(i));
      }
      hold_ = held;
    } else if (verb == "refreshdelay") {
      refreshDelayMs_ = number(0);
    } else if (verb == "drop") {
      if (Client* c = FindClient(number(0))) c->closing = true;
    } else if (verb == "quit") {
      quit_ = true;
    } else {
      Say("UNKNOWN " + line);
      return;
    }
    Say("CONTROL " + verb);
  }

  const HostOptions& options_;
  LogOut log_;
  Fixture fixture_;
  int listener_ = -1;
  int udp_ = -1;
  uint16_t port_ = 0;
  bool quit_ = false;
  std::string control_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<Delayed> delayed_;
  int refreshDelayMs_ = 0;
  bool refuseSaves_ = false;
  bool refuseDeletes_ = false;
  int32_t failEnable_ = 0;
  int32_t damageFetch_ = 0;       // 1: fetched records cut; 2: new ones' announcements too
  int32_t refuseRequest_ = 0;     // a job request type answered with -21002
  std::set<int32_t> cutAtLogIn_;  // jobs whose log-in records are cut ("job cut")
  struct Refusal {
    int32_t type = 0;  // 0: none
    int32_t sub = -1;  // -1: every sub-command
  } refuseAny_;
  struct Held {
    int client = 0;
    int32_t type = 0;
    uint32_t sequence = 0;
    int32_t ms = -1;  // -1: never sent
    int skip = 0;     // requests of the type answered as usual first
  };
  std::optional<Held> hold_;     // armed for the next request of its type
  std::optional<Held> holding_;  // the request being answered
  std::chrono::steady_clock::time_point nextSimulation_{};
  std::unique_ptr<HotFolders> hotFolders_;
  std::set<std::string> refusedHotFiles_;
  std::chrono::steady_clock::time_point nextHotScan_{};
};

}  // namespace

int RunHost(const HostOptions& options) {
  Host host(options);
  return host.Run();
}

}  // namespace standin
