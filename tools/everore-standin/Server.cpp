/*
 * Talks the message protocol with a single client on loopback, either answering its requests with
 * success or following a script. The script is parsed into steps before the listener opens, so an
 * unreadable file ends the run before a port is announced. A Connection owns the socket and does
 * the framing and checksum tests for both modes. An expect step stores the header it read, and
 * later reply and push steps build on it; a serve step hands the rest of the session to the plain
 * loop. The progress lines on stdout are flushed at once, so a program reading them through a pipe
 * can wait for them.
 */
#include "tools/everore-standin/Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tools/everore-standin/Codec.h"

namespace standin {
namespace {

// One script line. A word without "=" is kept both in order and as an option with an empty value,
// so "push 33 glue len=40" has the words "33" and "glue" and the options "33", "glue" and "len".
struct Step {
  std::string verb;
  std::vector<std::string> words;
  std::map<std::string, std::string> options;
  int line = 0;
};

std::vector<Step> ReadScript(const std::string& path, bool& ok) {
  std::vector<Step> steps;
  std::ifstream in(path);
  ok = static_cast<bool>(in);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are dropped, so the error messages name the line as
    // an editor shows it.
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    Step step;
    step.line = number;
    if (!(words >> step.verb)) continue;
    std::string word;
    while (words >> word) {
      const size_t eq = word.find('=');
      if (eq == std::string::npos) {
        step.words.push_back(word);
        step.options[word] = "";
      } else {
        step.options[word.substr(0, eq)] = word.substr(eq + 1);
      }
    }
    steps.push_back(step);
  }
  return steps;
}

// Base 0 lets a script write 0x10 for 16, but also makes 010 read as 8. A key given without a
// value yields the fallback.
long Number(const Step& s, const std::string& key, long fallback) {
  auto it = s.options.find(key);
  if (it == s.options.end() || it->second.empty()) return fallback;
  return std::strtol(it->second.c_str(), nullptr, 0);
}

bool Has(const Step& s, const std::string& key) {
  return s.options.count(key) > 0;
}

class Connection {
 public:
  // Takes ownership of the descriptor, which the destructor closes.
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Reads one whole message; false when the client went away or sent
  // something that is not a message.
  bool ReadMessage(std::vector<uint8_t>& message, std::string& error) {
    uint8_t word[4];
    const size_t got = ReadUpTo(word, 4);
    if (got == 0) {
      // Serve compares against this exact text to tell an orderly end (0) from a failure (2), so
      // the two strings must change together.
      error = "connection closed";
      return false;
    }
    if (got < 4) {
      error = "connection closed inside a length word (" + std::to_string(got) + " of 4 bytes)";
      return false;
    }
    const uint32_t length =
        word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
    if (length < kHeaderBytes || length > kLongestMessage) {
      error = "impossible length " + std::to_string(length);
      return false;
    }
    message.assign(length, 0);
    std::memcpy(message.data(), word, 4);
    if (!ReadExactly(message.data() + 4, length - 4)) {
      error = "connection closed inside a message";
      return false;
    }
    if (!ChecksumValid(message.data())) {
      error = "bad checksum";
      return false;
    }
    return true;
  }

  // Queues bytes; with `glue` they wait for the next unglued write.
  void Write(const std::vector<uint8_t>& bytes, size_t fragment, long delayMs, bool glue) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    if (glue) return;
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    std::vector<uint8_t> out;
    // Takes everything held so far, so glued messages leave in one buffer with this one, under the
    // fragment size and delay of this call.
    out.swap(held_);
    if (fragment == 0) fragment = out.size();
    // With 70 bytes and a fragment of 32 the pieces are 32, 32 and 6; a fragment of 0 was turned
    // into the whole size above.
    for (size_t at = 0; at < out.size(); at += fragment) {
      const size_t n = std::min(fragment, out.size() - at);
      WriteAll(out.data() + at, n);
      // Give every fragment its own segment on the wire.
      if (fragment < out.size()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

 private:
  // Reads n bytes unless the connection ends first; the number read.
  size_t ReadUpTo(uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::recv(fd_, out + got, n - got, 0);
      if (r > 0) {
        got += static_cast<size_t>(r);
      } else if (r < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    return got;
  }
  bool ReadExactly(uint8_t* out, size_t n) { return ReadUpTo(out, n) == n; }

  // A failed send is not reported; a client that has gone is noticed by the next read.
  // MSG_NOSIGNAL keeps a closed peer from ending the process with SIGPIPE.
  void WriteAll(const uint8_t* data, size_t n) {
    size_t sent = 0;
    while (sent < n) {
      const ssize_t r = ::send(fd_, data + sent, n - sent, MSG_NOSIGNAL);
      if (r > 0)
        sent += static_cast<size_t>(r);
      else if (r < 0 && errno == EINTR)
        continue;
      else
        return;
    }
  }

  int fd_;
  // Bytes of glued writes still waiting; those not followed by an unglued write are dropped with
  // the connection.
  std::vector<uint8_t> held_;
};

size_t DefaultReplyLength(uint16_t type) {
  switch (type) {
    case 1:
    case 3:
      return 552;
    case 5:
      return 220;
    case 21:
      return 1340;
    default:
      return 32;
  }
}

// A script can ask for a length shorter than usual, so each field is written only when the message
// has room for it: the name ends at 295 + 255 = 550. The checksum comes last, over the finished
// fields.
std::vector<uint8_t> MakeReply(const Header& request, const Options& options, int32_t status,
                               size_t length, uint32_t sequence) {
  std::vector<uint8_t> reply =
      MakeMessage(request.type, request.clientSlot, sequence, status, length);
  if (request.type == 1 && length >= 550) PutText(reply, 295, 255, options.serverName);
  if (request.type == 5 && length >= 32) PutU32(reply, 28, 1);  // the catalogue has ended
  StampChecksum(reply.data());
  return reply;
}

int Serve(Connection& connection, const Options& options) {
  for (;;) {
    std::vector<uint8_t> request;
    std::string error;
    if (!connection.ReadMessage(request, error)) {
      std::fprintf(stderr, "standin: %s\n", error.c_str());
      return error == "connection closed" ? 0 : 2;
    }
    const Header h = ReadHeader(request.data());
    if (h.type == 15) continue;  // the keep-alive gets no reply
    connection.Write(MakeReply(h, options, 0, DefaultReplyLength(h.type), h.sequence), 0, 0, false);
  }
}

int RunScript(Connection& connection, const Options& options, const std::vector<Step>& steps) {
  Header last;
  for (const Step& s : steps) {
    const size_t fragment = static_cast<size_t>(Number(s, "frag", 0));
    const long delay = Number(s, "delay", 0);
    const bool glue = Has(s, "glue");
    if (s.verb == "expect") {
      std::vector<uint8_t> request;
      std::string error;
      if (!connection.ReadMessage(request, error)) {
        std::fprintf(stderr, "standin: line %d: %s\n", s.line, error.c_str());
        return 2;
      }
      last = ReadHeader(request.data());
      // Without a word, or with 0, a message of whatever type is accepted.
      const long wanted = s.words.empty() ? 0 : std::strtol(s.words[0].c_str(), nullptr, 0);
      if (wanted != 0 && last.type != wanted) {
        std::fprintf(stderr, "standin: line %d: expected type %ld, got %u\n", s.line, wanted,
                     last.type);
        return 2;
      }
      std::printf("GOT %u %u %u\n", last.type, last.clientSlot, last.sequence);
      std::fflush(stdout);
    } else if (s.verb == "reply" || s.verb == "push") {
      Header base = last;
      uint32_t sequence = last.sequence;
      if (s.verb == "push") {
        // A push answers no request, so it starts from slot 0 and sequence 0, with type 33 unless
        // the script names one.
        base.type = static_cast<uint16_t>(
            s.words.empty() ? 33 : std::strtol(s.words[0].c_str(), nullptr, 0));
        base.clientSlot = 0;
        sequence = 0;
      }
      base.clientSlot = static_cast<uint16_t>(Number(s, "slot", base.clientSlot));
      // Based on the last request even for a push; an explicit "seq" on the same line then
      // overrides it.
      if (Has(s, "stale")) sequence = last.sequence - 1;
      sequence = static_cast<uint32_t>(Number(s, "seq", sequence));
      const size_t length =
          static_cast<size_t>(Number(s, "len", static_cast<long>(DefaultReplyLength(base.type))));
      std::vector<uint8_t> message =
          MakeReply(base, options, static_cast<int32_t>(Number(s, "status", 0)), length, sequence);
      // Done after MakeReply has stamped the checksum, so the two no longer agree.
      if (Has(s, "badsum")) message[24] ^= 0x5A;
      connection.Write(message, fragment, delay, glue);
    } else if (s.verb == "rawlength") {
      // Only the length word is filled in and no checksum is stamped; the client gets kHeaderBytes
      // bytes whatever length they claim.
      std::vector<uint8_t> header(kHeaderBytes, 0);
      PutU32(header, 0,
             static_cast<uint32_t>(s.words.empty() ? 0
                                                   : std::strtoul(s.words[0].c_str(), nullptr, 0)));
      connection.Write(header, fragment, delay, glue);
    } else if (s.verb == "sleep") {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(s.words.empty() ? 0 : std::stol(s.words[0])));
    } else if (s.verb == "serve") {
      // Ends the script: steps after this one are not run, and the result of the loop becomes the
      // result of the run.
      return Serve(connection, options);
    } else if (s.verb == "close") {
      return 0;
    } else {
      std::fprintf(stderr, "standin: line %d: unknown step \"%s\"\n", s.line, s.verb.c_str());
      return 2;
    }
  }
  return 0;
}

}  // namespace

int RunServer(const Options& options) {
  std::vector<Step> steps;
  if (!options.scriptPath.empty()) {
    bool ok = false;
    steps = ReadScript(options.scriptPath, ok);
    if (!ok) {
      std::fprintf(stderr, "standin: cannot read %s\n", options.scriptPath.c_str());
      return 2;
    }
  }
  uint16_t port = 0;
  const int listener = ListenOnLoopback(options.port, 4, port);
  if (listener < 0) return 2;
  std::printf("PORT %u\n", port);
  std::fflush(stdout);

  const int fd = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  if (fd < 0) return 2;
  const int one = 1;
  // Without this the kernel could gather small writes, and the fragments of Connection::Write
  // would not leave one by one.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  Connection connection(fd);
  const int result = options.scriptPath.empty() ? Serve(connection, options)
                                                : RunScript(connection, options, steps);
  std::printf("DONE %d\n", result);
  std::fflush(stdout);
  return result;
}

}  // namespace standin
