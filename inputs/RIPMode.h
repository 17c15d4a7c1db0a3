#pragma once
// The small files a RIP and the Viewer share in the RIP's page buffer folder:
// the hold mode file, the lock that keeps two Viewers from changing the RIP's
// job list at once, the list of page setups the RIP reports (over its query
// port or, when it cannot be reached, in a file the operator makes it write)
// and the job programs kept for the operator to run by hand.
//
// Every folder is an HFS folder path ending in ":".

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CFileStream;

inline constexpr const char* kHoldModeFile = "TVDHold.txt";
inline constexpr const char* kRIPLockFile = "TVDHold.lck";
inline constexpr const char* kHoldListFile = "TVDHoldList.txt";
inline constexpr const char* kHoldListTempFile = "TVDHoldList.tmp";
inline constexpr const char* kPageSetupsFile = "TVDPageSetups.txt";
inline constexpr const char* kManualOutputFile = "TVDOutput.ps";
inline constexpr const char* kManualDeleteFile = "TVDDelete.ps";

// Hold modes.
inline constexpr int32_t kNormalMode = 1;
inline constexpr int32_t kHoldMode = 2;

// The hold and lock operations every owner of a RIP's page buffer folder
// shares; it holds nothing itself.
class CRIPMode {
 public:
  // kHoldMode while the hold file exists in the folder, else kNormalMode.
  static int32_t GetHoldMode(const char* folder);
  // Switches hold mode after the advanced-user question: kHoldMode when the
  // hold file exists afterwards, 0 when creating or deleting it failed,
  // otherwise the requested mode (also when the question was declined or
  // could not be asked; nothing is changed then).
  static int32_t SetHoldMode(const char* folder, int32_t mode);
  // Opens the lock file exclusively into the caller's stream; the lock lasts
  // until the stream is closed. While another Viewer holds it the open is
  // retried; after each 600 ticks of waiting the user is asked whether to go
  // on. False when the user gives up (or no question can be asked).
  static bool LockRIP(const char* folder, CFileStream& stream);
};

// ---- The page-setup list ----

// The most page setups a reply may announce.
inline constexpr int64_t kMaxPageSetups = 4096;

enum class PageSetupReply {
  kGood,
  kNoReply,  // the first read gave nothing
  kBad,      // a read failed, the count is no count or disagrees with the names
};

// Reads a page-setup reply from a source that answers like a read call:
// bytes delivered, 0 at the end, -1 on failure. The count is read up to its
// delimiter, whatever the sizes of the pieces it arrives in; reading stops as
// soon as as many names as announced have arrived. On kGood `names` holds the
// text after the count (the hexadecimal strings).
PageSetupReply ReadPageSetupReply(const std::function<int32_t(char*, int32_t)>& read,
                                  std::string& names);

// The names of a reply's text, in order; names of 128 bytes or more are left
// out.
std::vector<std::string> DecodePageSetupNames(const std::string& replyText);

// Where a RIP input's page setups come from.
struct SPageSetupSource {
  std::string host;
  int32_t port = 0;    // the RIP's program port; the query goes to the next
  std::string folder;  // the page buffer folder
};

// Asks the RIP for its page setups (with the RIP lock when lockFirst). When
// the RIP cannot be reached the user may choose the manual list instead.
bool QueryPageSetups(const SPageSetupSource& source, bool lockFirst, std::string& names);
// The same from the file the operator made the RIP write; the file is
// deleted once it was read whole.
bool ReadPageSetupsFile(const SPageSetupSource& source, bool lockFirst, std::string& names);
// Shows title, line and 'name' in the error layout (and the question, when
// given) through the yes/no box when ask is set, else the warning box, and
// answers as the box did; false without a box.
bool ReportSetupError(const char* title, const char* line, const char* name, const char* question,
                      bool ask);

// Appends a job program and the stored-program trailer to a file of the page
// buffer folder (kManualOutputFile or kManualDeleteFile), creating it when
// missing.
bool AppendProgramForManualUse(const char* folder, const char* fileName, std::string_view program);
