#pragma once
// The stand-in server. With a script it serves one client connection on
// 127.0.0.1, driven by expected requests, replies and pushed messages, with
// fault injection (fragmented writes, delays, stale sequence numbers, bad
// checksums, unknown types, impossible length words). Without one it serves
// several clients from a fixture of users, lists, logs, jobs and workflows.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/everore-standin/Fixture.h"

namespace standin {

struct Options {
  uint16_t port = 0;       // 0: a free port, announced as "PORT <n>" on stdout
  std::string scriptPath;  // empty: serve every request with success
  std::string serverName = "DIR Everore stand-in";
};

// Runs the server; the process exit code (0 when the script ran to its end).
int RunServer(const Options& options);

// The server of several clients: each connection is a client numbered 1 to
// 15 (the lowest free number), served from the fixture.
struct HostOptions {
  uint16_t port = 0;  // 0: a free port, announced as "PORT <n>" on stdout
  Fixture fixture;
  int maxClients = 8;     // logged in at once
  bool readStdin = true;  // control lines
  int simulateMs = 0;     // not 0: scheduled jobs run to completion, a step every so often
  // A connection is closed when it sends no whole message for this long:
  // logged in (a client sends a keep-alive every 30 seconds), or not.
  int idleMs = 120000;
  int loginMs = 10000;
  // --share NAME=DIR: page files are written into DIR/Jobs/J<n>/ (a copy of
  // pageTemplate, when given) and announced as "\\demo\NAME\Jobs\J<n>\".
  // A pageTemplate named with "%d" is one file a page number (page 1's
  // serves a page without one). TIFF pages (type 4) copy tiffTemplate
  // (--tiff FILE) instead. Hot folders
  // on the share take new files as jobs (HotFolder.h) once their last write
  // lies hotSettleMs back.
  std::string shareName{};
  std::string shareDir{};
  std::string pageTemplate{};
  std::string tiffTemplate{};
  int hotSettleMs = 2000;
};
int RunHost(const HostOptions& options);

// A bare client that logs in and reads up to the end of the initial transfer.
struct ProbeOptions {
  uint16_t port = 0;
  std::string user = "operator";
  std::string password = "secret";
};
int RunProbe(const ProbeOptions& options);

}  // namespace standin
