/*
 * Carries framed commands and their four-byte results over a Unix stream socket between processes
 * of one user. On the listening side, arriving bytes become numbered frames, and results handed
 * back in whatever order are queued and sent in the order of the requests. Sockets there do not
 * block, so the caller has to watch the descriptors and call again when they are ready. The client
 * side waits up to a deadline and matches answers to requests purely by counting, so a broken
 * exchange ends its connection.
 */
#include "platform/remote/RemoteSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/files/AppFolder.h"
#include "platform/log/Log.h"

namespace platform {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Gives "/a" for "/a/b.sock", "/" for "/b.sock" and "." for a bare "b.sock", so the result is
// never empty.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string SystemText(int err) {
  return std::strerror(err);
}

// A socket's address. A path longer than the address can hold is reached
// through the folder opened beside it: "/proc/self/fd/<n>/<name>" names the
// same socket in a few bytes, so a socket folder deep in the user's tree
// needs no short shared name elsewhere.
class SocketAddress {
 public:
  SocketAddress() = default;
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;
  // The descriptor must stay open while the address is in use: a shortened path names it by number
  // and would otherwise lead nowhere or to another folder.
  ~SocketAddress() {
    if (folderFd_ >= 0) close(folderFd_);
  }

  bool Set(const std::string& path, std::string& error) {
    address_ = {};
    address_.sun_family = AF_UNIX;
    if (path.empty()) {
      error = "the socket path is empty";
      return false;
    }
    std::string shortPath = path;
    // The terminating zero needs a byte too. With Linux's 108-byte sun_path, 107 characters are
    // used as they are and 108 go through the folder.
    if (path.size() >= sizeof address_.sun_path) {
      const size_t slash = path.find_last_of('/');
      const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
      const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      // O_PATH only marks a place in the tree, so no read permission on the folder is needed. The
      // folder text is empty when the path's last slash is its first character, which means the
      // root.
      folderFd_ = open(folder.empty() ? "/" : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folderFd_ < 0) {
        error = "cannot open the folder of the socket '" + path + "': " + std::strerror(errno);
        return false;
      }
      shortPath = "/proc/self/fd/" + std::to_string(folderFd_) + "/" + name;
      // Only the folder part gets shorter, so a very long file name can still be too much.
      if (shortPath.size() >= sizeof address_.sun_path) {
        error = "the socket path '" + path + "' is too long";
        return false;
      }
    }
    std::memcpy(address_.sun_path, shortPath.c_str(), shortPath.size() + 1);
    return true;
  }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t Size() const { return sizeof address_; }

 private:
  sockaddr_un address_{};
  int folderFd_ = -1;
};

// Milder than the test in PreparePrivateFolder: 022 forbids writing by group and others but lets
// them read and enter, so mode 0755 passes here and fails there.
bool IsOwnClosedFolder(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 022) == 0;
}

// Makes the folder (and its missing parents, for the user alone) when
// missing; then it must be a folder of ours (not a link) that nobody else
// may enter.
bool PreparePrivateFolder(const std::string& folder, std::string& error) {
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) {
    // Works from the top down: for "/a/b/c" it tries "/a", then "/a/b". Results are ignored
    // because a parent may exist already; a real failure shows when the last folder is made.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
      mkdir(folder.substr(0, slash).c_str(), 0700);
    // Another process may have made the folder since the lstat. That is no error, as the checks
    // below judge whatever is there now.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make the folder '" + folder + "': " + SystemText(errno);
      return false;
    }
    if (lstat(folder.c_str(), &info) != 0) {
      error = "cannot read the folder '" + folder + "': " + SystemText(errno);
      return false;
    }
  }
  if (!S_ISDIR(info.st_mode)) {
    error = "'" + folder + "' is not a folder (or is a link)";
    return false;
  }
  if (info.st_uid != geteuid()) {
    error = "the folder '" + folder + "' belongs to another user";
    return false;
  }
  if ((info.st_mode & 077) != 0) {
    error = "the folder '" + folder + "' is open to other users";
    return false;
  }
  return true;
}

using Clock = std::chrono::steady_clock;

// Waits until the descriptor is ready for `events` or the deadline passes;
// false on the deadline or a fault.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000 * 60 * 60)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n > 0) return true;
  }
}

enum class Transfer { kDone, kFailed, kTimedOut };

// Sends first and waits only when the socket is full, so the deadline is not consulted while data
// flows. On any result but kDone an unknown part may already be out. MSG_NOSIGNAL turns a vanished
// peer into an error instead of a SIGPIPE.
Transfer WriteAllUntil(int fd, const uint8_t* data, size_t size, Clock::time_point deadline) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitReady(fd, POLLOUT, deadline)) return Transfer::kTimedOut;
      continue;
    }
    if (n <= 0) return Transfer::kFailed;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return Transfer::kDone;
}

Transfer ReadAllUntil(int fd, uint8_t* data, size_t size, Clock::time_point deadline) {
  while (size > 0) {
    const ssize_t n = recv(fd, data, size, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitReady(fd, POLLIN, deadline)) return Transfer::kTimedOut;
      continue;
    }
    // Zero means the peer closed its side; with bytes still due, that is a failure too.
    if (n <= 0) return Transfer::kFailed;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return Transfer::kDone;
}

uint32_t LittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLittleEndian32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The command goes highest byte first, the length lowest byte first: command 0x41424344 with a
// 5-byte record begins 41 42 43 44 05 00 00 00. RemoteFrameReader::Take decodes the same mixed
// order, so the two must change together.
std::vector<uint8_t> RequestBytes(uint32_t command, std::span<const uint8_t> record) {
  std::vector<uint8_t> bytes(kRemoteFrameHeaderSize + record.size());
  for (int i = 0; i < 4; ++i)
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(command >> (24 - 8 * i));
  PutLittleEndian32(bytes.data() + 4, static_cast<uint32_t>(record.size()));
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!record.empty())
    std::memcpy(bytes.data() + kRemoteFrameHeaderSize, record.data(), record.size());
  return bytes;
}

}  // namespace

// Takes the first that applies: the path set in the environment, unchecked here; the runtime
// folder, when it is absolute, ours and not writable by others; the application's folder. Nothing
// is created here; RemoteListener::Open makes the folder.
std::string RemoteSocketPath() {
  const std::string chosen = Environment("VIEWER_RC_SOCKET");
  if (!chosen.empty()) return chosen;
  std::string runtime = Environment("XDG_RUNTIME_DIR");
  while (runtime.size() > 1 && runtime.back() == '/') runtime.pop_back();
  struct stat info {};
  if (!runtime.empty() && runtime[0] == '/' && stat(runtime.c_str(), &info) == 0 &&
      IsOwnClosedFolder(info))
    return runtime + "/viewer/remote.sock";
  // Never a shared folder such as /tmp: a name there can be taken first by
  // another user. The Viewer's own folder is the user's alone.
  return ApplicationDirectoryPath() + "/remote-control/remote.sock";
}

// ---- Frames ----

RemoteFrameReader::Status RemoteFrameReader::Take(std::span<const uint8_t> bytes,
                                                  std::vector<RemoteFrame>& frames) {
  // Input may be cut anywhere, so progress within the header and record is kept between calls, and
  // one call may finish no frame or several. After an oversized length the start of the next
  // header is unknown, so the failure is permanent. Frames finished earlier in the same call are
  // already in `frames`.
  if (failed_) return Status::kTooLong;
  size_t at = 0;
  while (at < bytes.size()) {
    if (headerBytes_ < kRemoteFrameHeaderSize) {
      const size_t n = std::min(kRemoteFrameHeaderSize - headerBytes_, bytes.size() - at);
      std::memcpy(header_ + headerBytes_, bytes.data() + at, n);
      headerBytes_ += n;
      at += n;
      if (headerBytes_ < kRemoteFrameHeaderSize) break;
      const uint32_t length = LittleEndian32(header_ + 4);
      // Checked before the reserve below, so that the number a peer announces cannot by itself
      // decide how much memory is taken.
      if (length > kRemoteRecordLimit) {
        failed_ = true;
        return Status::kTooLong;
      }
      current_ = RemoteFrame{};
      current_.command = static_cast<uint32_t>(header_[0]) << 24 |
                         static_cast<uint32_t>(header_[1]) << 16 |
                         static_cast<uint32_t>(header_[2]) << 8 | header_[3];
      current_.sequence = nextSequence_;
      recordLength_ = length;
      current_.record.reserve(length);
    }
    // Reached in the same turn that completes the header: a record of length 0 takes n = 0 and its
    // frame is delivered at once, even when no input is left.
    const size_t n = std::min(recordLength_ - current_.record.size(), bytes.size() - at);
    current_.record.insert(current_.record.end(), bytes.begin() + static_cast<ptrdiff_t>(at),
                           bytes.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
    if (current_.record.size() == recordLength_) {
      frames.push_back(std::move(current_));
      current_ = RemoteFrame{};
      headerBytes_ = 0;
      // Only completed frames advance the number, so sequences have no gaps; Reply depends on
      // that.
      ++nextSequence_;
    }
  }
  return Status::kOk;
}

// ---- Listener ----

RemoteListener::~RemoteListener() {
  Close();
}

RemoteOpenResult RemoteListener::Open(const std::string& path, std::string& error) {
  // Without this, reopening the same path would find this object's own socket answering and report
  // kViewerRunning.
  Close();
  if (path.empty()) {
    error = "the socket path is empty";
    return RemoteOpenResult::kFailed;
  }
  // The steps below inspect, remove and bind the path one after another, which relies on other
  // users being unable to enter its folder.
  if (!PreparePrivateFolder(FolderOf(path), error)) return RemoteOpenResult::kFailed;
  SocketAddress address;
  if (!address.Set(path, error)) return RemoteOpenResult::kFailed;

  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      error = "'" + path + "' exists and is not a socket";
      return RemoteOpenResult::kFailed;
    }
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
      error = "cannot make a socket: " + SystemText(errno);
      return RemoteOpenResult::kFailed;
    }
    // Connecting tells a live socket from a leftover file. ECONNREFUSED means that nobody listens
    // there, and only then is the file removed; any other error leaves it in place. errno is saved
    // because close may overwrite it.
    const bool answered = connect(probe, address.Get(), address.Size()) == 0;
    const int err = errno;
    close(probe);
    if (answered) return RemoteOpenResult::kViewerRunning;
    if (err != ECONNREFUSED || unlink(path.c_str()) != 0) {
      error = "cannot replace the socket '" + path + "': " + SystemText(err);
      return RemoteOpenResult::kFailed;
    }
  }

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = "cannot make a socket: " + SystemText(errno);
    return RemoteOpenResult::kFailed;
  }
  // bind creates the file with its mode cut by the umask, so 0177 leaves it at most 0600 even
  // before the chmod. The umask belongs to the whole process and is therefore put back at once.
  const mode_t previous = umask(0177);
  const bool bound = bind(fd, address.Get(), address.Size()) == 0;
  const int bindError = errno;
  umask(previous);
  if (!bound) {
    close(fd);
    error = "cannot bind '" + path + "': " + SystemText(bindError);
    return RemoteOpenResult::kFailed;
  }
  // Close knows nothing of this socket until the members are set below, so a failure here must
  // close and unlink by itself.
  if (chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0 || lstat(path.c_str(), &info) != 0) {
    error = "cannot listen on '" + path + "': " + SystemText(errno);
    close(fd);
    unlink(path.c_str());
    return RemoteOpenResult::kFailed;
  }
  listenFd_ = fd;
  path_ = path;
  socketInode_ = info.st_ino;
  return RemoteOpenResult::kListening;
}

// May be called repeatedly: connections are always dropped, and the rest is skipped when nothing
// listens.
void RemoteListener::Close() {
  for (auto& [id, connection] : connections_) close(connection.fd);
  connections_.clear();
  if (listenFd_ < 0) return;
  close(listenFd_);
  listenFd_ = -1;
  // Only the socket this listener made: another Viewer may have replaced it.
  struct stat info {};
  if (lstat(path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == socketInode_)
    unlink(path_.c_str());
  path_.clear();
}

std::vector<uint64_t> RemoteListener::Accept() {
  std::vector<uint64_t> accepted;
  acceptStalled_ = false;
  if (listenFd_ < 0) return accepted;
  for (;;) {
    // On Linux an accepted socket does not inherit the listener's flags, so they are given again.
    // Without SOCK_NONBLOCK the recv in Receive, which passes no flag of its own, would wait on a
    // silent peer.
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // ECONNABORTED concerns just the one connection that went away while queued; others may be
      // waiting behind it.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The connection waits in the backlog and the socket stays
        // readable: accepting again at once would only fail again.
        if (!acceptStalled_)
          LogLine("remote control: no descriptor left to accept a connection (" +
                  SystemText(errno) + "); accepting pauses");
        acceptStalled_ = true;
      }
      break;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel recorded these credentials when the peer connected, so they do not depend on
    // anything the peer sends.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
      LogLine("remote control: refused a connection of user " + std::to_string(peer.uid));
      close(fd);
      continue;
    }
    if (connections_.size() >= kRemoteConnectionLimit) {
      // Surplus connections are accepted and closed rather than left in the backlog, where they
      // would keep the listening socket readable. The flag limits the log to one line per run of
      // refusals.
      if (!refusing_)
        LogLine("remote control: " + std::to_string(kRemoteConnectionLimit) +
                " connections are open; more are closed at once until one ends");
      refusing_ = true;
      close(fd);
      continue;
    }
    refusing_ = false;
    const uint64_t id = nextId_++;
    connections_[id].fd = fd;
    accepted.push_back(id);
  }
  return accepted;
}

// Gives -1 once the peer has ended its sending: a socket at its end stays readable, and a caller
// polling it would wake without pause.
int RemoteListener::Descriptor(uint64_t id) const {
  const auto found = connections_.find(id);
  return found == connections_.end() || found->second.ended ? -1 : found->second.fd;
}

// Gives -1 when nothing is queued, since a socket with room is writable at once and polling it
// would spin. Unlike Descriptor it still serves a peer that ended its sending, as answers may be
// due.
int RemoteListener::WriteDescriptor(uint64_t id) const {
  const auto found = connections_.find(id);
  return found == connections_.end() || found->second.outgoing.empty() ? -1 : found->second.fd;
}

bool RemoteListener::SendPending(uint64_t id) {
  auto found = connections_.find(id);
  return found != connections_.end() && Flush(id, found->second);
}

// False means that no more input will come, though after an orderly end the connection can live on
// for its answers. `frames` may have gained complete frames even then, so the caller should look
// at it either way.
bool RemoteListener::Receive(uint64_t id, std::vector<RemoteFrame>& frames) {
  auto found = connections_.find(id);
  if (found == connections_.end()) return false;
  Connection& connection = found->second;
  if (connection.ended) return false;
  // Sixteen reads of 16384 bytes make at most 256 KiB per call; what is left keeps the socket
  // readable for the next one.
  uint8_t buffer[16384];
  // A bounded share per call: a peer that never stops writing cannot keep
  // the caller here.
  for (int reads = 0; reads < 16; ++reads) {
    const ssize_t n = recv(connection.fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0) {
      CloseConnection(id);
      return false;
    }
    if (n == 0) {
      // The peer may still read the answers of what it sent.
      connection.ended = true;
      // Closes at once when no answer is due, so `connection` must not be touched after this.
      Flush(id, connection);
      return false;
    }
    const auto status = connection.reader.Take(std::span(buffer, static_cast<size_t>(n)), frames);
    if (status == RemoteFrameReader::Status::kTooLong) {
      LogLine("remote control: closed a connection that announced a record over " +
              std::to_string(kRemoteRecordLimit) + " bytes");
      CloseConnection(id);
      return false;
    }
  }
  return Flush(id, connection);
}

// Answers carry no number on the wire, so they have to leave in request order. With nextReply at
// 4, a result for 5 waits; the result for 4 then releases both and moves nextReply to 6. A request
// never answered holds back all later ones.
bool RemoteListener::Reply(uint64_t id, uint64_t sequence, int32_t result) {
  auto found = connections_.find(id);
  if (found == connections_.end()) return false;
  Connection& connection = found->second;
  connection.waiting[sequence] = result;
  while (!connection.waiting.empty() && connection.waiting.begin()->first == connection.nextReply) {
    uint8_t bytes[4];
    PutLittleEndian32(bytes, static_cast<uint32_t>(connection.waiting.begin()->second));
    connection.outgoing.insert(connection.outgoing.end(), bytes, bytes + 4);
    connection.waiting.erase(connection.waiting.begin());
    ++connection.nextReply;
  }
  return Flush(id, connection);
}

// Sends what the socket takes now and keeps the rest; true does not mean that everything went out.
// After false the connection is erased and the reference passed in is dead.
bool RemoteListener::Flush(uint64_t id, Connection& connection) {
  size_t sent = 0;
  while (sent < connection.outgoing.size()) {
    const ssize_t n = send(connection.fd, connection.outgoing.data() + sent,
                           connection.outgoing.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      // The peer went away; a sender that does not wait for an answer may.
      CloseConnection(id);
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  connection.outgoing.erase(connection.outgoing.begin(),
                            connection.outgoing.begin() + static_cast<ptrdiff_t>(sent));
  // Measured after sending, so only the backlog the socket refused counts towards the limit.
  if (connection.outgoing.size() > kRemoteRecordLimit) {
    LogLine("remote control: closed a connection that reads none of its answers");
    CloseConnection(id);
    return false;
  }
  // A peer that ended its sending is kept until its frames are answered and the answers sent: with
  // three frames and two answers it stays, and the third answer, once out, closes it.
  if (connection.ended && connection.outgoing.empty() &&
      connection.nextReply == connection.reader.FrameCount()) {
    CloseConnection(id);
    return false;
  }
  return true;
}

void RemoteListener::CloseConnection(uint64_t id) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  close(found->second.fd);
  connections_.erase(found);
}

// ---- Client ----

RemoteClient::~RemoteClient() {
  Close();
}

bool RemoteClient::Connect(const std::string& path, std::string& error) {
  Close();
  SocketAddress address;
  if (!address.Set(path, error)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = "cannot make a socket: " + SystemText(errno);
    return false;
  }
  if (connect(fd, address.Get(), address.Size()) != 0) {
    error = "cannot connect to '" + path + "': " + SystemText(errno);
    close(fd);
    return false;
  }
  fd_ = fd;
  // A new connection owes no answers; an old count would make Send wait for some that never come.
  unread_ = 0;
  return true;
}

void RemoteClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// Looks without waiting, and treats a failing poll as not closed. On a hang-up this end is closed
// too, discarding unread answers, and Post fails until the next Connect.
bool RemoteClient::PeerClosed() {
  if (fd_ < 0) return true;
  pollfd p{fd_, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  // Answers still to skip may be what is waiting; only a hang-up counts.
  if ((p.revents & (POLLHUP | POLLRDHUP | POLLERR)) == 0) return false;
  Close();
  return true;
}

bool RemoteClient::Post(uint32_t command, std::span<const uint8_t> record) {
  // Stands for the early return and for a write that fails; only a timeout or success replaces it.
  fault_ = RemoteSendFault::kNotSent;
  if (fd_ < 0 || record.size() > kRemoteRecordLimit) return false;
  const std::vector<uint8_t> bytes = RequestBytes(command, record);
  const Transfer written = WriteAllUntil(fd_, bytes.data(), bytes.size(), Clock::now() + deadline_);
  if (written != Transfer::kDone) {
    // Part of a frame may be out: the connection cannot be used again.
    Close();
    if (written == Transfer::kTimedOut) fault_ = RemoteSendFault::kTimedOut;
    return false;
  }
  // Counts the answer now owed. Post does not read it; the next Send does.
  ++unread_;
  fault_ = RemoteSendFault::kNone;
  return true;
}

std::optional<int32_t> RemoteClient::Send(uint32_t command, std::span<const uint8_t> record) {
  if (!Post(command, record)) return std::nullopt;
  // A fresh deadline, shared by all the answers read below, so one Send may last about twice
  // deadline_ including its write.
  const Clock::time_point deadline = Clock::now() + deadline_;
  uint8_t answer[4];
  // After two Posts, this request makes unread_ 3: three answers are read into the same buffer and
  // the last, our own, remains. Post has just raised the count, so at least one is read.
  for (; unread_ > 0; --unread_) {
    const Transfer read = ReadAllUntil(fd_, answer, sizeof answer, deadline);
    if (read != Transfer::kDone) {
      // A late answer would be taken for the next request's: start afresh.
      Close();
      fault_ =
          read == Transfer::kTimedOut ? RemoteSendFault::kTimedOut : RemoteSendFault::kNoAnswer;
      return std::nullopt;
    }
  }
  return static_cast<int32_t>(LittleEndian32(answer));
}

}  // namespace platform
