#pragma once
// The Viewer's remote-control channel: a Unix-domain stream socket private
// to the user. A sending program writes request frames (the four command
// bytes as it wrote them, a little-endian uint32 record length, the record);
// the Viewer answers each with a little-endian int32 result, in the order of
// the requests. The socket lives in a folder only the user may enter (0700)
// and is itself 0600; a peer of another user is refused on accept.
//
// Where: VIEWER_RC_SOCKET when set, else $XDG_RUNTIME_DIR/viewer/remote.sock
// when that folder is the user's and closed to others, else
// "remote-control/remote.sock" in the Viewer's application folder; the
// Viewer and its senders find it by the same function. The listener needs
// no thread: the caller waits on its descriptors and calls in. It keeps at
// most kRemoteConnectionLimit connections; one more is closed as soon as it
// is accepted.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// The four command bytes as one number, the first byte highest: "VERS" is
// 0x56455253.
constexpr uint32_t RemoteCommandCode(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

// The longest record a frame may carry.
inline constexpr uint32_t kRemoteRecordLimit = 64 * 1024;
inline constexpr size_t kRemoteFrameHeaderSize = 8;
// The connections a listener keeps at once: a sender needs one, tools and
// scripts a few more.
inline constexpr size_t kRemoteConnectionLimit = 32;
// How long a listener that ran out of descriptors is left unwatched before
// accepting is tried again (unless a connection closes first).
inline constexpr std::chrono::milliseconds kRemoteAcceptPause{250};

struct RemoteFrame {
  uint32_t command = 0;
  std::vector<uint8_t> record;
  // Position of the frame on its connection (0, 1, 2 ...); answers go out
  // in this order.
  uint64_t sequence = 0;
};

// The socket's path by the rules above. A path longer than a socket address
// holds is reached through its folder, so any length works.
std::string RemoteSocketPath();

// Reassembles request frames from the bytes of one connection, however the
// writes were split.
class RemoteFrameReader {
 public:
  enum class Status { kOk, kTooLong };
  // Appends the frames completed by `bytes` to `frames`. A length above the
  // limit answers kTooLong at once, before anything is allocated for it;
  // the reader is then of no further use.
  Status Take(std::span<const uint8_t> bytes, std::vector<RemoteFrame>& frames);
  // Frames completed so far.
  uint64_t FrameCount() const { return nextSequence_; }

 private:
  uint8_t header_[kRemoteFrameHeaderSize] = {};
  size_t headerBytes_ = 0;
  RemoteFrame current_;
  size_t recordLength_ = 0;
  uint64_t nextSequence_ = 0;
  bool failed_ = false;
};

enum class RemoteOpenResult {
  kListening,
  // A Viewer answers on the socket already.
  kViewerRunning,
  kFailed,
};

class RemoteListener {
 public:
  RemoteListener() = default;
  RemoteListener(const RemoteListener&) = delete;
  RemoteListener& operator=(const RemoteListener&) = delete;
  // Closes every connection and removes the socket it made.
  ~RemoteListener();

  // Makes the folder when missing (0700) and checks that it is the user's
  // own, not a link and closed to others; replaces a stale socket (nobody
  // accepts on it); binds and listens. `error` tells why it failed.
  RemoteOpenResult Open(const std::string& path, std::string& error);
  void Close();
  int ListenDescriptor() const { return listenFd_; }

  // Accepts every waiting connection and answers the ids of those kept; a
  // peer of another user, and any beyond kRemoteConnectionLimit, is closed
  // at once (and logged). Ids are never reused, so a late answer cannot
  // reach a newer connection.
  std::vector<uint64_t> Accept();
  // The last Accept stopped because no descriptor was left (the process's
  // or the system's limit): the listening descriptor stays readable, so the
  // caller stops waiting on it until a connection closes or
  // kRemoteAcceptPause has passed, rather than being woken at once again.
  bool AcceptStalled() const { return acceptStalled_; }
  // The descriptor to wait on for reading; -1 once the connection is gone
  // or its peer writes no more.
  int Descriptor(uint64_t connection) const;
  // The descriptor to wait on for writing while answers wait for the peer
  // to read; -1 when none wait (or the connection is gone).
  int WriteDescriptor(uint64_t connection) const;
  // Writes the answers that wait, as far as the socket takes them; false
  // when the connection is gone (closed by this call or before).
  bool SendPending(uint64_t connection);
  bool HasConnection(uint64_t connection) const { return connections_.count(connection) != 0; }
  // Reads what the connection has and appends its complete frames. False
  // when nothing more will come: the peer finished writing (the connection
  // stays until every frame it sent is answered), or a fault or a frame over
  // the limit closed it. Frames completed before are appended either way.
  bool Receive(uint64_t connection, std::vector<RemoteFrame>& frames);
  // The answer to a frame; answers go out in frame order, each as soon as
  // every earlier one of its connection is known. False when the connection
  // is gone (a peer that no longer reads is not an error of the caller).
  bool Reply(uint64_t connection, uint64_t sequence, int32_t result);
  void CloseConnection(uint64_t connection);
  size_t ConnectionCount() const { return connections_.size(); }

 private:
  struct Connection {
    int fd = -1;
    RemoteFrameReader reader;
    bool ended = false;  // the peer writes no more
    uint64_t nextReply = 0;
    std::map<uint64_t, int32_t> waiting;  // answers held for earlier ones
    std::vector<uint8_t> outgoing;        // answers the socket did not take yet
  };
  // Writes what it can; false when the connection was closed.
  bool Flush(uint64_t id, Connection& connection);

  int listenFd_ = -1;
  std::string path_;
  uint64_t socketInode_ = 0;
  std::map<uint64_t, Connection> connections_;
  uint64_t nextId_ = 1;
  bool acceptStalled_ = false;
  bool refusing_ = false;  // the limit was met: refused connections logged once
};

// Why the last Send or Post gave no answer.
enum class RemoteSendFault {
  kNone,
  kNotSent,   // no connection, or the request could not be written
  kNoAnswer,  // the connection closed before the answer came
  kTimedOut,  // no answer within the deadline; the connection is closed
};

// The sending side: one connection, one request at a time. Writing a
// request and waiting for its answer are bounded by the reply deadline: a
// Viewer that hangs cannot hold the sender for longer.
class RemoteClient {
 public:
  static constexpr std::chrono::milliseconds kDefaultReplyDeadline{60000};

  RemoteClient() = default;
  RemoteClient(const RemoteClient&) = delete;
  RemoteClient& operator=(const RemoteClient&) = delete;
  ~RemoteClient();

  bool Connect(const std::string& path, std::string& error);
  void Close();
  bool IsConnected() const { return fd_ >= 0; }
  // True (and the connection closed) when the peer has closed its end; a
  // sender asks before reusing a connection kept from earlier requests.
  bool PeerClosed();
  // Sends one request and waits for its answer; none when the connection
  // failed or closed first, or the deadline passed (see LastFault).
  std::optional<int32_t> Send(uint32_t command, std::span<const uint8_t> record);
  // Sends one request without waiting for its answer.
  bool Post(uint32_t command, std::span<const uint8_t> record);
  RemoteSendFault LastFault() const { return fault_; }
  void SetReplyDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

 private:
  int fd_ = -1;
  uint64_t unread_ = 0;  // answers of posted requests still to skip
  std::chrono::milliseconds deadline_ = kDefaultReplyDeadline;
  RemoteSendFault fault_ = RemoteSendFault::kNone;
};

}  // namespace platform
