// everore-standin: a stand-in DIR Everore server on 127.0.0.1.
//
//   everore-standin [--port N] [--script FILE] [--timeout SECONDS] [--name TEXT]
//
// --port 0 (the default) picks a free port; the port is printed as "PORT <n>".
// --timeout ends the process after that many seconds whatever it is doing.
//
// Script steps, one per line ("#" starts a comment):
//   expect <type>                 read the next request; it must have that type
//   reply [status=N] [len=N] [seq=N] [stale] [badsum] [frag=N] [delay=MS] [glue] [slot=N]
//                                 answer the last request
//   push <type> [len=N] [badsum] [frag=N] [delay=MS] [glue] [slot=N]
//                                 send a server message (unknown types too)
//   rawlength <N>                 send a bare header whose length word is N
//   sleep <MS> | serve | close
// frag=N writes the message N bytes at a time; glue holds it back and sends it
// in one write with the next message.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/everore-standin/Server.h"

int main(int argc, char** argv) {
  standin::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--port" && hasValue) {
      options.port = static_cast<uint16_t>(std::atoi(argv[++i]));
    } else if (arg == "--script" && hasValue) {
      options.scriptPath = argv[++i];
    } else if (arg == "--timeout" && hasValue) {
      alarm(static_cast<unsigned>(std::atoi(argv[++i])));
    } else if (arg == "--name" && hasValue) {
      options.serverName = argv[++i];
    } else {
      std::fprintf(
          stderr,
          "usage: everore-standin [--port N] [--script FILE] [--timeout S] [--name TEXT]\n");
      return 2;
    }
  }
  return standin::RunServer(options);
}
