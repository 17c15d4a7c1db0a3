/*
 * Keeps a RIP's hold mode and lock as files in its page buffer folder, fetches the RIP's page
 * setups and stores programs for manual printing. The page setups come over a link or from a file,
 * and both sources feed one parser, ReadPageSetupReply, through a read callback. Its raw text goes
 * back to the caller, and DecodePageSetupNames turns it into names as a separate step. The
 * caller's string is replaced only after a reply has passed every check.
 */
#include "inputs/RIPMode.h"

#include <algorithm>
#include <cstring>

#include "foundation/FileStream.h"
#include "foundation/FileUtils.h"
#include "foundation/RIPChannel.h"
#include "foundation/Tokens.h"
#include "foundation/Translate.h"
#include "inputs/RIPPrograms.h"
#include "platform/clock/Ticks.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/MessageBoxes.h"
#include "platform/core/ProgramName.h"

namespace {

constexpr uint64_t kModeAskAfterTicks = 600;
constexpr uint32_t kModeExclusiveOpen =
    CFileStream::kRead | CFileStream::kWrite | CFileStream::kReadWrite;
// Bytes of the count and its delimiter (with leading white space) that may
// arrive before the count must be complete.
constexpr size_t kCountTextLimit = 32;
// A name of 255 bytes as "<hex>" with white space before it.
constexpr int64_t kBytesPerName = 2 * 255 + 3;
constexpr const char* kRefreshTitle = "Error in Refreshing Page Setups.";

// A hexadecimal string has no '>' inside it, so each one counted marks a name that has arrived
// whole.
int64_t CountClosers(const char* text, size_t n) {
  return std::count(text, text + n, '>');
}

// The count text is complete once a delimiter follows its digits.
bool CountDelimited(const std::string& text) {
  // "12" alone is still incomplete, because the next piece may begin with "3" and make it 123.
  size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  // The sign is passed over so that "-5 " counts as complete; ReadPageSetupReply then refuses it
  // for being negative.
  if (i < text.size() && text[i] == '-') ++i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i < text.size() && IsTokenDelimiter(text.c_str() + i);
}

}  // namespace

int32_t CRIPMode::GetHoldMode(const char* folder) {
  const std::string path = PathInFolder(folder, kHoldModeFile);
  return FileExists(path.c_str()) ? kHoldMode : kNormalMode;
}

int32_t CRIPMode::SetHoldMode(const char* folder, int32_t mode) {
  if (!AskOKCancelQuestion(
          TranslateText("This is for Advanced Users only, do you wish to continue?")))
    return mode;
  const std::string path = PathInFolder(folder, kHoldModeFile);
  if (mode == kHoldMode) {
    if (FileExists(path.c_str())) return kHoldMode;
    return CreateFile(path.c_str()) ? kHoldMode : 0;
  }
  // Any mode but kHoldMode removes the file. One that is already absent counts as success, so only
  // a failed deletion gives 0.
  if (FileExists(path.c_str()) && !DeleteFile(path.c_str())) return 0;
  return mode;
}

// The lock is the open stream, not the presence of the file: the file stays behind afterwards, and
// finding it does not mean that someone holds the lock.
bool CRIPMode::LockRIP(const char* folder, CFileStream& stream) {
  const std::string path = PathInFolder(folder, kRIPLockFile);
  if (!FileExists(path.c_str()) && !CreateFile(path.c_str())) return false;
  uint64_t waitingSince = platform::Ticks();
  for (;;) {
    if (stream.Open(path.c_str(), kModeExclusiveOpen)) return true;
    if (platform::Ticks() - waitingSince > kModeAskAfterTicks) {
      const std::string question = std::string("Another user of ") + GetProgramName() +
                                   " is currently using the RIP. Do you want to re-try?";
      if (!AskYesNoQuestion(TranslateText(question.c_str()))) return false;
      // The file may have disappeared while the question was on screen, so it is made again before
      // the next attempt.
      if (!FileExists(path.c_str()) && !CreateFile(path.c_str())) return false;
      // Time spent answering is not counted; the next question comes after another full wait.
      waitingSince = platform::Ticks();
    }
    CMacCoreHelper::YieldToEvents();
  }
}

PageSetupReply ReadPageSetupReply(const std::function<int32_t(char*, int32_t)>& read,
                                  std::string& names) {
  char chunk[4096];
  // The count, read until its delimiter has arrived (or the source ended).
  std::string text;
  bool ended = false;
  while (!CountDelimited(text)) {
    if (text.size() >= kCountTextLimit) return PageSetupReply::kBad;
    // The whole count phase stays within kCountTextLimit: if 15 bytes arrive first without
    // settling the count, the next read asks for at most 17.
    const auto want = static_cast<int32_t>(text.empty() ? 15 : kCountTextLimit - text.size());
    const int32_t got = read(chunk, want);
    // A failed first read also counts as no reply. Once part of the count is in, a failure makes
    // the reply bad instead.
    if (text.empty() && got < 1) return PageSetupReply::kNoReply;
    if (got < 0) return PageSetupReply::kBad;
    if (got == 0) {
      // The end of the source may stand in for the delimiter, leaving the parser to judge the
      // digits; the flag also keeps the names loop from reading again.
      ended = true;
      break;
    }
    text.append(chunk, static_cast<size_t>(got));
  }
  const char* cursor = text.c_str();
  int32_t announced = 0;
  if (!ParsePSInteger(cursor, announced) || announced < 0 || announced > kMaxPageSetups)
    return PageSetupReply::kBad;
  // Two announced names allow 2 * 513 + 16 = 1042 bytes, which stops a source that never closes
  // its strings from growing the reply without end.
  const int64_t capacity = int64_t{announced} * kBytesPerName + 16;
  // Names may have arrived along with the count: if "2\n<41><42>" comes in one piece, nothing is
  // missing and the loop below does not run.
  std::string reply(cursor, text.c_str() + text.size());
  int64_t missing = announced - CountClosers(reply.data(), reply.size());
  while (missing > 0 && !ended) {
    const int64_t room = capacity - static_cast<int64_t>(reply.size());
    if (room <= 0) return PageSetupReply::kBad;
    const int32_t got = read(chunk, static_cast<int32_t>(std::min<int64_t>(room, sizeof chunk)));
    if (got < 0) return PageSetupReply::kBad;
    if (got == 0) break;
    reply.append(chunk, static_cast<size_t>(got));
    missing -= CountClosers(chunk, static_cast<size_t>(got));
  }
  // A negative value means more names than announced. The size is tested again because bytes read
  // with the count were not held to the capacity: for 0 names that is 16, yet up to 31 bytes can
  // follow the digit.
  if (missing != 0 || static_cast<int64_t>(reply.size()) > capacity) return PageSetupReply::kBad;
  names = std::move(reply);
  return PageSetupReply::kGood;
}

std::vector<std::string> DecodePageSetupNames(const std::string& replyText) {
  std::vector<std::string> names;
  const char* cursor = replyText.c_str();
  const char* name = nullptr;
  while (ParsePSHexString(cursor, name)) {
    // The copy ends at the first zero byte, and the length test below applies to what is left.
    const std::string one(name);
    if (one.size() < 128) names.push_back(one);
  }
  return names;
}

bool ReportSetupError(const char* title, const char* line, const char* name, const char* question,
                      bool ask) {
  // Only the name goes in untranslated; a null one shows as empty quotes.
  std::string text = std::string(TranslateText(title)) + "\r" + TranslateText(line) + "\r  '" +
                     (name ? name : "") + "'";
  if (question != nullptr) text += std::string("\r") + TranslateText(question);
  return ask ? AskYesNoQuestion(text.c_str()) : ShowWarningText(text.c_str());
}

bool QueryPageSetups(const SPageSetupSource& source, bool lockFirst, std::string& names) {
  // Lives until the function returns, so the lock also covers the manual route.
  CFileStream lock;
  if (lockFirst && !CRIPMode::LockRIP(source.folder.c_str(), lock)) return false;
  SRIPSession link;
  if (!ConnectToRIP(link, source.host.c_str(), source.port + 1)) {
    AbortRIPSession(link);
    if (!ReportSetupError(kRefreshTitle, "RIP can't be found on the network:", source.host.c_str(),
                          "Do you want to Refresh the Page Setups manually?", true))
      return false;
    // Passes false because a lock that was asked for is still held by the stream above; taking it
    // again would contend with ourselves.
    return ReadPageSetupsFile(source, false, names);
  }
  std::string query(kPageSetupQuery);
  // The zero byte is part of the message, so size() below must include it.
  query.push_back('\0');
  if (!SendToRIP(link, query.data(), static_cast<int32_t>(query.size()))) {
    AbortRIPSession(link);
    return false;
  }
  std::string reply;
  const PageSetupReply result = ReadPageSetupReply(
      [&link](char* buffer, int32_t n) { return ReadFromRIP(link, buffer, n); }, reply);
  if (result != PageSetupReply::kGood) {
    AbortRIPSession(link);
    if (result == PageSetupReply::kNoReply)
      return ShowWarningText(TranslateText("Could not Refresh Page Setups; RIP not Idle"));
    return false;
  }
  CloseRIPSession(link, false, true);
  AbortRIPSession(link);
  names = std::move(reply);
  return true;
}

bool ReadPageSetupsFile(const SPageSetupSource& source, bool lockFirst, std::string& names) {
  CFileStream lock;
  if (lockFirst && !CRIPMode::LockRIP(source.folder.c_str(), lock)) return false;
  ShowWarningText(TranslateText(
      "Please go 'Print File...' on 'TVD List Page Setups.ps' (found in the 'Configure RIP' "
      "files), and then press 'Continue' to refresh your PageSetups."));
  const std::string path = PathInFolder(source.folder, kPageSetupsFile);
  CFileStream file;
  if (!file.Open(path.c_str(), CFileStream::kRead))
    return ReportSetupError(kRefreshTitle,
                            "'TVDPageSetups.txt' can't be found in:", source.folder.c_str(),
                            nullptr, false);
  std::string reply;
  const PageSetupReply result =
      ReadPageSetupReply([&file](char* buffer, int32_t n) { return file.Read(buffer, n); }, reply);
  // Closed before the deletion below, and on a bad reply too.
  file.Close();
  if (result != PageSetupReply::kGood) return false;
  // Removed so that a later refresh cannot take this list for a new one. A bad reply returns
  // earlier and leaves the file in place.
  DeleteFile(path.c_str());
  names = std::move(reply);
  return true;
}

bool AppendProgramForManualUse(const char* folder, const char* fileName, std::string_view program) {
  const std::string path = PathInFolder(folder, fileName);
  if (!FileExists(path.c_str()) && !CreateFile(path.c_str())) return false;
  CFileStream file;
  if (!file.Open(path.c_str(), CFileStream::kWrite)) return false;
  const int64_t end = file.GetSize();
  if (end < 0) {
    file.Close();
    return false;
  }
  // Earlier programs stay in front, each with its own trailer; a trailer deletes the file only
  // when it is the last thing in it.
  file.Seek(end);
  std::string text(program);
  text += kStoredProgramTrailer;
  bool ok = true;
  // A short write ends the loop, and the bytes already written remain in the file.
  for (size_t done = 0; ok && done < text.size();) {
    const auto n = static_cast<int32_t>(std::min<size_t>(text.size() - done, CFileStream::kChunk));
    ok = file.Write(text.data() + done, n) == n;
    done += static_cast<size_t>(n);
  }
  // Close comes first in the condition so that it runs even after a failed write, and its own
  // failure counts too.
  return file.Close() && ok;
}
