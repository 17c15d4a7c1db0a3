// rip-standin: serves a RIP's command ports until interrupted, printing the
// port pair and then every program it receives.
//
//   rip-standin [--address A] [--setup NAME]... [--count N] [--bytewise]
//               [--behaviour normal|no-listener|never-close|reset|silent|full-queue]

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tools/common/ToolFiles.h"
#include "tools/rip-standin/Server.h"

namespace {

// The signal handlers do nothing but set this flag; the loop in main does the actual shutting
// down.
volatile std::sig_atomic_t gStop = 0;

// The match is exact, and `out` keeps its value when no name fits.
bool ParseBehaviour(const char* text, ripstandin::Behaviour& out) {
  using ripstandin::Behaviour;
  const struct {
    const char* name;
    Behaviour behaviour;
  } table[] = {{"normal", Behaviour::kNormal},          {"no-listener", Behaviour::kNoListener},
               {"never-close", Behaviour::kNeverClose}, {"reset", Behaviour::kReset},
               {"silent", Behaviour::kSilent},          {"full-queue", Behaviour::kFullQueue}};
  for (const auto& entry : table)
    if (std::strcmp(text, entry.name) == 0) {
      out = entry.behaviour;
      return true;
    }
  return false;
}

void Print(const char* port, const ripstandin::Capture& capture) {
  std::printf("-- %s, %zu bytes%s\n", port, capture.bytes.size(),
              capture.sawReset ? " (reset)" : "");
  // The bytes may include zeros, at which printf's %s would stop, so they are written by length.
  std::fwrite(capture.bytes.data(), 1, capture.bytes.size(), stdout);
  std::printf("\n");
  // Flushed each time so that a reader at the other end of a pipe sees the capture at once.
  std::fflush(stdout);
}

}  // namespace

constexpr char kUsage[] =
    "usage: rip-standin [--address A] [--setup NAME]... [--count N] [--bytewise]\n"
    "         [--behaviour normal|no-listener|never-close|reset|silent|full-queue]\n";

int main(int argc, char** argv) {
  if (tools::AskedForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  ripstandin::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that lacks its value matches none of the branches below and ends in the usage text
    // with status 2.
    const bool hasValue = i + 1 < argc;
    if (arg == "--address" && hasValue) {
      options.address = argv[++i];
    } else if (arg == "--setup" && hasValue) {
      options.pageSetups.emplace_back(argv[++i]);
    } else if (arg == "--count" && hasValue) {
      // A negative number leaves the server announcing the true count.
      options.announcedCount = std::atoll(argv[++i]);
    } else if (arg == "--bytewise") {
      options.oneByteSegments = true;
    } else if (arg == "--behaviour" && hasValue && ParseBehaviour(argv[i + 1], options.behaviour)) {
      ++i;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  ripstandin::Server server(options);
  if (!server.Start()) {
    std::fprintf(stderr, "rip-standin: no free port pair on %s\n", options.address.c_str());
    return 1;
  }
  std::printf("listening on %s ports %u and %u\n", options.address.c_str(), server.Port(),
              server.Port() + 1u);
  // A script waiting on a pipe needs the port numbers before the loop begins.
  std::fflush(stdout);
  std::signal(SIGINT, [](int) { gStop = 1; });
  std::signal(SIGTERM, [](int) { gStop = 1; });
  // How many captures of each port have been printed. The server only appends to its lists, so
  // these counts also serve as the index of the next new one.
  size_t shown[2] = {0, 0};
  while (!gStop) {
    // A signal is noticed within about this interval. The flag is tested only at the top of the
    // loop, so captures filed during the last sleep are still printed. Returning then destroys the
    // server, which stops its thread and closes its sockets.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto program = server.ProgramPort();
    const auto next = server.NextPort();
    for (; shown[0] < program.size(); ++shown[0]) Print("program port", program[shown[0]]);
    for (; shown[1] < next.size(); ++shown[1]) Print("next port", next[shown[1]]);
  }
  return 0;
}
