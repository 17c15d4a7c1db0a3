#pragma once
// A stand-in RIP. It binds two free TCP ports P and P+1 on one local address
// (127.0.0.2 unless told otherwise) and serves them on a thread of its own:
//
// - P takes a job program: it reads to the end of the stream, keeps the
//   bytes, and closes.
// - P+1 takes either the wait program (read to the end, kept, closed) or the
//   page-setup query, which ends in a zero byte: it answers the count of its
//   page setups on a line, then each name as a hexadecimal string "<...>",
//   and closes.
//
// Misbehaviours for the error paths: no listener (ports held, connections
// refused), never closing, a reset at once, silence (accepts, never reads or
// closes), a full accept queue on P (connection requests go unanswered), a
// count that disagrees with the names, and answers sent a byte at a time.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ripstandin {

enum class Behaviour {
  kNormal,
  kNoListener,  // both ports bound, nothing listens: connections are refused
  kNeverClose,  // reads to the end but never closes its side
  kReset,       // resets every connection as soon as it is accepted
  kSilent,      // accepts and then neither reads nor closes
  kFullQueue,   // P's accept queue is full, so its connection requests are dropped
};

struct Options {
  std::string address = "127.0.0.2";
  Behaviour behaviour = Behaviour::kNormal;
  // The page setups named in the answer to the query.
  std::vector<std::string> pageSetups;
  // The count announced before the names; -1 announces their true number.
  int64_t announcedCount = -1;
  // Answers go out one byte per segment.
  bool oneByteSegments = false;
};

// What one connection delivered.
struct Capture {
  std::string bytes;
  bool sawEnd = false;  // the peer released its side
  bool sawReset = false;
};

class Server {
 public:
  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the pair and starts serving; false when no free pair was found.
  bool Start();
  void Stop();
  uint16_t Port() const { return port_; }

  // Connections so far on P and on P+1, oldest first (copies).
  std::vector<Capture> ProgramPort() const;
  std::vector<Capture> NextPort() const;
  // Waits (real time, up to `millis`) until P and P+1 have seen at least
  // the given numbers of finished connections.
  bool WaitForCaptures(size_t program, size_t next, int millis) const;

 private:
  struct Connection {
    int fd = -1;
    int port = 0;  // 0 for P, 1 for P+1
    Capture capture;
    bool finished = false;
  };

  void Serve();
  void Accept(int listener, int which);
  void Pump(Connection& c);
  void Answer(Connection& c);
  void Finish(Connection& c, bool closeSocket);

  Options options_;
  uint16_t port_ = 0;
  int listeners_[2] = {-1, -1};
  std::vector<int> queueFillers_;
  int wakePipe_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Connection> connections_;
  std::vector<Capture> done_[2];
};

}  // namespace ripstandin
