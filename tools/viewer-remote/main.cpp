// viewer-remote: the sending side of the Viewer's remote control, for tests
// and scripts.
//
//   viewer-remote [options] COMMAND [ARGUMENTS]   one command
//   viewer-remote [options] -                     one command per line of stdin
//
// Options: --socket PATH (else where the Viewer listens, by the Viewer's own
// rule: VIEWER_RC_SOCKET first), --swap (records in the other byte order),
// --fragment N (write each frame in pieces of N bytes), --raw HEX (the record
// as hex bytes, for any command), --dump (print each frame as hex instead of
// sending it), --wait-alive SECONDS (send ALIV until it is answered, then go
// on).
//
// Commands and their arguments (records as a sender writes them):
//   VERS [VERSION]                        default 0x56570006
//   SCRT [KIND ACCESS RESERVED SESSION ROLE]  default 3 0x3c14d2a8 0 0x51b7e094 3
//   CREA KEY=VALUE...   kinds=TIFF,LEN,... folder= name= second= pattern= temporary=1
//   OPTN NAME int VALUE | OPTN NAME text VALUE | OPTN NAME TYPE VALUE
//   UNIT PAGE RESOLUTION SCREEN DENSITY
//   ADD1 PATH [FLAG]
//   ALRT TEXT, LCOL PATH
//   ALIV SHOW HIDE VWST DELT INIT RSET CMMT VIEW QUIT quit: no record (four
//   filler bytes 0xDEADBEEF, as the job client sends)
// Each answer is printed as "COMMAND RESULT"; the exit status is 0 only when
// every command was answered 0 (1 otherwise, 2 for a usage or connection
// fault).

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/remote/RemoteSocket.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Options {
  std::string socketPath;
  bool swap = false;
  size_t fragment = 0;
  std::optional<Bytes> raw;
  bool dump = false;
  double waitAlive = -1;
};

constexpr char kUsage[] =
    "usage: viewer-remote [--socket PATH] [--swap] [--fragment N] [--raw HEX] [--dump]\n"
    "                     [--wait-alive SECONDS] (COMMAND [ARGUMENTS] | -)\n";

[[noreturn]] void Usage(const std::string& why) {
  std::cerr << "viewer-remote: " << why << "\n" << kUsage;
  std::exit(2);
}

uint32_t Number(const std::string& text) {
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0') Usage("not a number: " + text);
  return static_cast<uint32_t>(value);
}

Bytes Hex(const std::string& text) {
  Bytes bytes;
  std::string digits;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  if (digits.size() % 2 != 0) Usage("odd number of hex digits");
  for (size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

// ---- Records, from the protocol's tables ----

class RecordBuilder {
 public:
  RecordBuilder(size_t size, bool swap) : bytes_(size, 0), swap_(swap) {
    if (size >= 4) Int(0, 255);
  }
  void Int(size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
      bytes_.at(offset + i) = static_cast<uint8_t>(value >> (swap_ ? 24 - 8 * i : 8 * i));
  }
  void Byte(size_t offset, uint8_t value) { bytes_.at(offset) = value; }
  void Text(size_t offset, size_t field, const std::string& text) {
    if (text.size() + 1 > field)
      Usage("text longer than its field of " + std::to_string(field) + ": " + text);
    std::memcpy(bytes_.data() + offset, text.c_str(), text.size() + 1);
  }
  Bytes Take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
  bool swap_;
};

bool IsRecordless(const std::string& command) {
  for (const char* name :
       {"ALIV", "SHOW", "HIDE", "VWST", "DELT", "INIT", "RSET", "CMMT", "VIEW", "QUIT", "quit"})
    if (command == name) return true;
  return false;
}

Bytes BuildRecord(const std::string& command, const std::vector<std::string>& args, bool swap) {
  auto arg = [&](size_t i, const std::string& fallback) {
    return i < args.size() ? args[i] : fallback;
  };
  if (IsRecordless(command)) return {0xDE, 0xAD, 0xBE, 0xEF};
  if (command == "VERS") {
    RecordBuilder r(8, swap);
    r.Int(4, Number(arg(0, "0x56570006")));
    return r.Take();
  }
  if (command == "SCRT") {
    RecordBuilder r(24, swap);
    const char* defaults[] = {"3", "0x3c14d2a8", "0", "0x51b7e094", "3"};
    for (size_t i = 0; i < 5; ++i) r.Int(4 + 4 * i, Number(arg(i, defaults[i])));
    return r.Take();
  }
  if (command == "CREA") {
    RecordBuilder r(716, swap);
    r.Byte(4, 1);
    for (const std::string& pair : args) {
      const size_t eq = pair.find('=');
      if (eq == std::string::npos) Usage("CREA takes KEY=VALUE arguments: " + pair);
      const std::string key = pair.substr(0, eq);
      const std::string value = pair.substr(eq + 1);
      if (key == "temporary") {
        r.Byte(4, static_cast<uint8_t>(Number(value)));
      } else if (key == "kinds") {
        std::stringstream list(value);
        for (std::string kind; std::getline(list, kind, ',');) {
          const char* kinds[] = {"PGB", "TIFF", "RAS", "LEN", "PDI"};
          size_t k = 0;
          while (k < 5 && kind != kinds[k]) ++k;
          if (k == 5) Usage("unknown input kind " + kind);
          r.Byte(5 + k, 1);
        }
      } else if (key == "name") {
        r.Text(10, 64, value);
      } else if (key == "folder") {
        r.Text(74, 256, value);
      } else if (key == "second") {
        r.Text(330, 256, value);
      } else if (key == "pattern") {
        r.Text(586, 130, value);
      } else {
        Usage("unknown CREA key " + key);
      }
    }
    return r.Take();
  }
  if (command == "OPTN") {
    if (args.size() != 3) Usage("OPTN NAME TYPE VALUE");
    RecordBuilder r(280, swap);
    r.Text(4, 16, args[0]);
    const uint32_t type = args[1] == "int" ? 2 : args[1] == "text" ? 4 : Number(args[1]);
    r.Int(20, type);  // an int32 in the sender's order
    if (type == 4)
      r.Text(24, 256, args[2]);
    else
      r.Int(24, Number(args[2]));
    return r.Take();
  }
  if (command == "UNIT") {
    if (args.size() != 4) Usage("UNIT PAGE RESOLUTION SCREEN DENSITY");
    RecordBuilder r(8, swap);
    for (size_t i = 0; i < 4; ++i) r.Byte(4 + i, static_cast<uint8_t>(Number(args[i])));
    return r.Take();
  }
  if (command == "ADD1") {
    if (args.empty()) Usage("ADD1 PATH [FLAG]");
    RecordBuilder r(136, swap);
    r.Byte(4, static_cast<uint8_t>(Number(arg(1, "0"))));
    r.Text(5, 131, args[0]);
    return r.Take();
  }
  if (command == "ALRT" || command == "LCOL") {
    const std::string text = arg(0, "");
    return Bytes(text.c_str(), text.c_str() + text.size() + 1);
  }
  Usage("unknown command " + command + " (use --raw for a record of your own)");
}

Bytes Frame(const std::string& command, const Bytes& record) {
  if (command.size() != 4) Usage("a command has four characters: " + command);
  Bytes frame(command.begin(), command.end());
  const auto n = static_cast<uint32_t>(record.size());
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(n >> (8 * i)));
  frame.insert(frame.end(), record.begin(), record.end());
  return frame;
}

// ---- The socket ----

// A path longer than a socket address holds (a folder deep in the user's
// home, where the Viewer may listen) is reached through its folder opened
// beside it, "/proc/self/fd/<n>/<name>", as the Viewer binds it.
int Connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string reached = path;
  int folder = -1;
  if (path.size() >= sizeof address.sun_path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash);
    folder = open(parent.empty() ? "/" : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    reached = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
    if (reached.size() >= sizeof address.sun_path) Usage("socket path too long: " + path);
  }
  std::memcpy(address.sun_path, reached.c_str(), reached.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool connected =
      fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const int error = errno;
  if (folder >= 0) close(folder);
  if (!connected) {
    if (fd >= 0) close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool WriteFrame(int fd, const Bytes& frame, size_t fragment) {
  const size_t piece = fragment == 0 ? frame.size() : fragment;
  for (size_t at = 0; at < frame.size(); at += piece) {
    const size_t n = std::min(piece, frame.size() - at);
    if (send(fd, frame.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) return false;
    // Let each piece arrive on its own.
    if (fragment != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::optional<int32_t> ReadResult(int fd) {
  uint8_t bytes[4];
  size_t got = 0;
  while (got < 4) {
    const ssize_t n = recv(fd, bytes + got, 4 - got, 0);
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  return static_cast<int32_t>(
      static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

bool WaitAlive(const std::string& path, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  do {
    const int fd = Connect(path);
    if (fd >= 0) {
      const bool sent = WriteFrame(fd, Frame("ALIV", {0xDE, 0xAD, 0xBE, 0xEF}), 0);
      const std::optional<int32_t> result = sent ? ReadResult(fd) : std::nullopt;
      close(fd);
      if (result == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// Words of a script line; double quotes keep blanks, backslash escapes.
std::vector<std::string> SplitLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool any = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      any = true;
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&] {
      if (i + 1 >= argc) Usage(a + " needs a value");
      return std::string(argv[++i]);
    };
    if (!words.empty()) {
      words.push_back(a);
    } else if (a == "-h" || a == "--help") {
      // Only before the command: what follows it is the command's own.
      std::cout << kUsage;
      return 0;
    } else if (a == "--socket") {
      options.socketPath = value();
    } else if (a == "--swap") {
      options.swap = true;
    } else if (a == "--fragment") {
      options.fragment = Number(value());
    } else if (a == "--raw") {
      options.raw = Hex(value());
    } else if (a == "--dump") {
      options.dump = true;
    } else if (a == "--wait-alive") {
      options.waitAlive = std::atof(value().c_str());
    } else if (a.rfind("--", 0) == 0) {
      Usage("unknown option " + a);
    } else {
      words.push_back(a);
    }
  }
  if (options.socketPath.empty()) options.socketPath = platform::RemoteSocketPath();

  if (options.waitAlive >= 0 && !options.dump &&
      !WaitAlive(options.socketPath, options.waitAlive)) {
    std::cerr << "viewer-remote: no Viewer answered on " << options.socketPath << "\n";
    return 2;
  }
  if (words.empty()) {
    if (options.waitAlive >= 0) return 0;
    Usage("no command");
  }

  std::vector<std::vector<std::string>> commands;
  if (words.size() == 1 && words[0] == "-") {
    for (std::string line; std::getline(std::cin, line);) {
      std::vector<std::string> lineWords = SplitLine(line);
      if (!lineWords.empty() && lineWords[0][0] != '#') commands.push_back(lineWords);
    }
  } else {
    commands.push_back(words);
  }

  int fd = -1;
  if (!options.dump) {
    fd = Connect(options.socketPath);
    if (fd < 0) {
      std::cerr << "viewer-remote: cannot connect to " << options.socketPath << ": "
                << std::strerror(errno) << "\n";
      return 2;
    }
  }
  bool allDone = true;
  for (const std::vector<std::string>& command : commands) {
    const std::vector<std::string> args(command.begin() + 1, command.end());
    std::optional<Bytes> raw = options.raw;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--raw" && i + 1 < args.size())
        raw = Hex(args[++i]);
      else
        rest.push_back(args[i]);
    }
    const Bytes frame = Frame(command[0], raw ? *raw : BuildRecord(command[0], rest, options.swap));
    if (options.dump) {
      for (uint8_t b : frame) std::printf("%02x", b);
      std::printf("\n");
      continue;
    }
    std::optional<int32_t> result;
    if (WriteFrame(fd, frame, options.fragment)) result = ReadResult(fd);
    if (!result) {
      std::cout << command[0] << " no answer" << std::endl;
      close(fd);
      return 2;
    }
    std::cout << command[0] << " " << *result << std::endl;
    if (*result != 0) allDone = false;
  }
  if (fd >= 0) close(fd);
  return allDone ? 0 : 1;
}
