// everore-standin: a stand-in DIR Everore server on 127.0.0.1.
//
//   everore-standin [--port N] [--fixture FILE] [--generate jobs=N,devices=M,workflows=K]
//                   [--max-clients N] [--name TEXT] [--timeout SECONDS] [--simulate MS]
//                   [--idle-ms MS] [--login-ms MS] [--encoding latin1|shift-jis]
//                   [--share NAME=DIR [--page FILE] [--tiff FILE] [--hot-settle-ms MS]]
//   everore-standin --script FILE [--port N] [--name TEXT] [--timeout SECONDS]
//   everore-standin --probe PORT [--user NAME] [--password TEXT] [--timeout SECONDS]
//
// --port 0 (the default) picks a free port; the port is printed as "PORT <n>".
// --encoding: the clients' text encoding, in which every text travels: ISO
// Latin 1 (the default) or Shift JIS (a client under a Japanese locale). A
// fixture holding a text the encoding cannot carry is refused at start; a
// hot-folder file or control line naming one is refused with a "REFUSED" line.
// --timeout ends the process after that many seconds whatever it is doing.
// --simulate MS moves every scheduled job on each MS milliseconds through
// every step of its workflow (the state with the current step 43, progress
// with its activity 39; at its first RIP step a log line 46 and a page file
// 63 a tick) to complete; with tools/everore-standin/demo.json it is the
// demonstration server of the Client.
// --share NAME=DIR: page files lie in DIR/Jobs/J<n>/ ("\\demo\NAME\Jobs\J<n>\"), copies of
// --page FILE (with "%d" in its name, the file of the page's number) or, for
// TIFF pages, --tiff FILE (a template that is not there: the stand-in does
// not start, and names it and the build target that makes it); and a
// workflow whose hot folder is on the share ("\\demo\NAME\Hot\Proof": DIR/Hot/Proof)
// turns each new, complete file put there into a scheduled job of its own
// (message 34, the file in its root step, moved to DIR/Jobs/J<n>/), printing
// "HOTFOLDER <workflow id> <file> <job>": a file not empty, written to last
// --hot-settle-ms MS ago (2000) and open for writing nowhere, whose form (TIFF,
// PDF) says it holds a whole page; one that holds none stays where it is
// ("INCOMPLETE <workflow id> <file>..."). A disabled workflow's files wait.
// A new workflow gets its own hot folder, DIR/Hot/<name>; a folder another
// workflow uses is refused (-23024).
//
// Serving several clients (the default): each connection is a client numbered
// from 1 to 15; when all are taken, the oldest connection that has not logged
// in is closed ("EVICTED n") to make room for a new one. A connection that
// sends no whole message for --idle-ms (120000; a client sends a keep-alive
// every 30 seconds), or for --login-ms (10000) before it logs in, is closed
// ("IDLE n"). Bounds per peer: a request of at most 1 MiB (a longer length
// word closes the connection, "BAD n length L"); nothing more is read while
// more than 256 KiB wait to be sent to it, and a peer that leaves 32 MiB
// unread on top of its log-in transfer is dropped ("SLOW n"); each turn of the server reads at most
// 64 KiB and answers at most 32 requests of a peer before serving the next. Keep- alives get no
// reply and are logged at most once a second per peer
// ("KEEPALIVE n count=K"). A reader of stdout that does not keep up never
// holds the server: up to 1 MiB of lines wait, later ones are counted
// ("LOST n lines"). A log-in is checked against the fixture's users (client version
// 2500, else -22004; -22001 too many clients, -22002 wrong password, -22003
// unknown user); after its reply the client is sent, in this order: the
// labels of the custom job fields (47), the server paths (52), system lists 1
// to 7 (58), the system log entries (56), each device's name, online state
// and (for the kinds that have one) status text as device records (62), the
// adjustment sets (59), the workflows (38), the jobs (34) and last the server
// status of kind 2, "initial transfer complete" (50).
// Device commands (29: rename, online, offline, cutter settings 1 to 4) are
// applied and answered, and their result is sent to every client as a device
// record (62). A new adjustment set (25) is answered with its id as the
// status; a saved one (26) is sent to every client (59); a set lock (27) and
// a set deletion (job command 16) are answered and told to the other clients
// (60 with the holder as peer, 45).
// Requests not modelled yet are answered with -21002 and an "UNMODELLED" line.
// Lines on stdin act as the server:
//   status KIND [VALUE]     server status to every logged-in client
//   list N TEXT...          system list N replaced
//   log LOG TEXT...         a system log entry
//   push TYPE [peer=N] WORD...
//                           any pushed message, its 32-bit words from offset 28,
//                           with client N in the header's peer field
//   device ID KIND [subtype=N] TEXT...
//                           a device status record (62) to every client
//   setlock ID FLAG N       client N takes (1) or gives back (0) set ID's lock (60)
//   drop N                  client N's connection closed
//   quit
// A UDP query on the same port ("QFLQ" and the game id) is answered with the
// server's name (docs/ARCHITECTURE.md describes the datagrams).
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
//
// --probe logs in to the server at PORT and reads up to the end of the initial
// transfer, printing "PROBE messages=N bytes=B".

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/common/ToolFiles.h"
#include "tools/everore-standin/Server.h"
#include "tools/everore-standin/WireText.h"

namespace {
// On standard output and with status 0 when asked for with -h.
int Usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: everore-standin [--port N] [--fixture FILE] [--generate SPEC] "
               "[--max-clients N] [--name TEXT] [--timeout S] [--simulate MS] [--idle-ms MS] "
               "[--login-ms MS] [--encoding latin1|shift-jis] "
               "[--share NAME=DIR [--page FILE] [--tiff FILE] [--hot-settle-ms MS]]\n"
               "       everore-standin --script FILE [--port N] [--name TEXT] [--timeout S]\n"
               "       everore-standin --probe PORT [--user NAME] [--password TEXT] [--timeout "
               "S]\n");
  return to == stdout ? 0 : 2;
}

// A page template that is not there would leave every page it serves
// missing, each failure blamed on a job's folder: the stand-in does not
// start, and says which file it wants and how the build makes it. A
// template named with "%d" needs page 1's file, which serves the pages
// that have none of their own.
bool TemplateThere(const std::string& pattern, const char* option, const char* target) {
  if (pattern.empty()) return true;
  std::string path = pattern;
  if (const size_t at = path.find("%d"); at != std::string::npos) path.replace(at, 2, "1");
  if (::access(path.c_str(), R_OK) == 0) return true;
  std::fprintf(stderr,
               "everore-standin: no page template %s (%s %s): %s; the build target %s makes "
               "it (cmake --build <build folder> --target %s, as scripts/run.sh does)\n",
               path.c_str(), option, pattern.c_str(), std::strerror(errno), target, target);
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  if (tools::AskedForHelp(argc, argv)) return Usage(stdout);
  standin::Options options;
  standin::HostOptions host;
  standin::ProbeOptions probe;
  bool probing = false;
  std::string fixturePath, generate, name;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "--port") {
      options.port = host.port = static_cast<uint16_t>(std::atoi(value));
    } else if (arg == "--script") {
      options.scriptPath = value;
    } else if (arg == "--timeout") {
      alarm(static_cast<unsigned>(std::atoi(value)));
    } else if (arg == "--name") {
      name = value;
    } else if (arg == "--fixture") {
      fixturePath = value;
    } else if (arg == "--generate") {
      generate = value;
    } else if (arg == "--max-clients") {
      host.maxClients = std::atoi(value);
    } else if (arg == "--simulate") {
      host.simulateMs = std::atoi(value);
    } else if (arg == "--idle-ms") {
      host.idleMs = std::max(1, std::atoi(value));
    } else if (arg == "--share") {
      const std::string share = value;
      const size_t eq = share.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 >= share.size()) return Usage();
      host.shareName = share.substr(0, eq);
      host.shareDir = share.substr(eq + 1);
    } else if (arg == "--page") {
      host.pageTemplate = value;
    } else if (arg == "--tiff") {
      host.tiffTemplate = value;
    } else if (arg == "--hot-settle-ms") {
      host.hotSettleMs = std::max(0, std::atoi(value));
    } else if (arg == "--encoding") {
      standin::WireEncoding encoding{};
      if (!standin::ParseWireEncoding(value, encoding)) return Usage();
      standin::SetWireEncoding(encoding);
    } else if (arg == "--login-ms") {
      host.loginMs = std::max(1, std::atoi(value));
    } else if (arg == "--probe") {
      probing = true;
      probe.port = static_cast<uint16_t>(std::atoi(value));
    } else if (arg == "--user") {
      probe.user = value;
    } else if (arg == "--password") {
      probe.password = value;
    } else {
      return Usage();
    }
  }
  if (probing) return standin::RunProbe(probe);
  if (!options.scriptPath.empty()) {
    if (!name.empty()) options.serverName = name;
    return standin::RunServer(options);
  }
  std::string error;
  if (!fixturePath.empty() && !standin::LoadFixture(fixturePath, host.fixture, error)) {
    std::fprintf(stderr, "standin: %s\n", error.c_str());
    return 2;
  }
  if (!generate.empty() && !standin::GenerateInto(generate, host.fixture, error)) {
    std::fprintf(stderr, "standin: %s\n", error.c_str());
    return 2;
  }
  if (!name.empty()) host.fixture.serverName = name;
  if (!TemplateThere(host.pageTemplate, "--page", "everore_standin_page") ||
      !TemplateThere(host.tiffTemplate, "--tiff", "everore_standin_tiff"))
    return 2;
  return standin::RunHost(host);
}
