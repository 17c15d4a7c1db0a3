#pragma once
// The stand-in server: one client connection on 127.0.0.1, driven by a
// script of expected requests, replies and pushed messages, with fault
// injection (fragmented writes, delays, stale sequence numbers, bad
// checksums, unknown types, impossible length words). Without a script it
// answers every request with success until the client goes away.

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct Options {
  uint16_t port = 0;       // 0: a free port, announced as "PORT <n>" on stdout
  std::string scriptPath;  // empty: serve every request with success
  std::string serverName = "DIR Everore stand-in";
};

// Runs the server; the process exit code (0 when the script ran to its end).
int RunServer(const Options& options);

}  // namespace standin
