#pragma once
// The PostScript programs the Viewer sends to a RIP, byte for byte, and the
// delivery of a job program: the program on the RIP's port, then the wait
// program on the next port, both links closed in order.
//
// A job program is a head, the page buffer names each as a PostScript
// string, and a tail. The delete program deletes every listed page buffer
// the RIP holds or has active; the output program adds every listed page
// buffer it has neither current, held nor active to its output queue. Both
// switch the RIP's output off while they work and back to the state they
// found.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/RIPChannel.h"

inline constexpr std::string_view kDeleteProgramHead =
    "save /HqnThroughputControl /ProcSet findresource begin 1024 dict begin (%pgb%) "
    "currentdevparams /OutputState get (On) eq false pgbenable {null def} pgbheldforall {null "
    "def} pgbactiveforall [";
inline constexpr std::string_view kDeleteProgramTail =
    "] { currentdict 1 index known { pgbdelete }{ pop } ifelse } forall pgbenable end end "
    "restore ";
inline constexpr std::string_view kOutputProgramHead =
    "save /HqnThroughputControl /ProcSet findresource begin 1024 dict begin (%pgb%) "
    "currentdevparams /OutputState get (On) eq false pgbenable {null def}pgbcurrentforall {null "
    "def} pgbheldforall {null def} pgbactiveforall [";
inline constexpr std::string_view kOutputProgramTail =
    "] { currentdict 1 index known { pop }{ pgbaddtoactivequeue } ifelse } forall pgbenable end "
    "end restore ";
// Appended to a program stored in a file for the operator to print at the
// RIP: the file deletes itself once its last program has run.
inline constexpr std::string_view kStoredProgramTrailer =
    "{ currentfile 256 string statusdict /filename get exec pop   status pop pop pop exch pop "
    "currentfile fileposition eq currentfile fileposition 0 eq or  { currentfile 256 string "
    "statusdict /filename get exec pop currentfile closefile deletefile } if } exec ";
// Sent to the next port after each job program: spins for ten
// milliseconds of the RIP's time.
inline constexpr std::string_view kWaitProgram =
    "usertime 10 add{dup usertime lt{exit}if}loop pop ";
// Sent to the next port, with its terminating zero byte: the RIP answers
// the number of its page setups on a line, then each name as "<hex>".
inline constexpr std::string_view kPageSetupQuery =
    "/f(%stdout%)(w)file def (%fs%PageSetupManager)run exch pop/Setups get dup length = "
    "{f(<)writestring f exch writehexstring f(>)writestring}forall flush ";

// The longest job program that is sent.
inline constexpr size_t kMaxJobProgram = 32000;

enum class JobProgramKind { kDelete, kOutput };

// A job program built one name at a time, never longer than
// kMaxJobProgram characters with its tail.
class CJobProgramBuilder {
 public:
  explicit CJobProgramBuilder(JobProgramKind kind);

  // Adds the name as a PostScript string; false, nothing added, when the
  // program would then pass kMaxJobProgram characters.
  bool Add(const std::string& name);
  int32_t NameCount() const { return nameCount_; }
  // Head, the names, tail.
  std::string Program() const;

 private:
  JobProgramKind kind_;
  std::string program_;  // head and names
  int32_t nameCount_ = 0;
};

// Head, each name as a PostScript string, tail. False (out untouched) when
// the program would pass kMaxJobProgram characters.
bool MakeJobProgram(JobProgramKind kind, const std::vector<std::string>& names, std::string& out);

struct SJobProgramDelivery {
  bool programSent = false;
  bool waitSent = false;  // the next port connected and took the wait program
  bool closed = false;    // both links closed in order in time
  bool Succeeded() const { return programSent && waitSent && closed; }
};

// Sends a job program on `main`, already connected to the RIP at host and
// port, then the wait program on port + 1, and closes both links (the main
// link waiting long, as the RIP runs the program first). The caller aborts
// `main` when it is done with it.
SJobProgramDelivery DeliverJobProgram(SRIPSession& main, const char* host, int32_t port,
                                      std::string_view program);
