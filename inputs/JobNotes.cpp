/*
 * Gives each eligible job one text file that holds its notes and also serves as its lock. The
 * functions here that open, append to or delete that file take its path from GetJobNotesPath, so
 * they agree on one name for a given job record. JobNotesLock notes whether the file was there,
 * then opens it through OpenJobNotes. Finish or the destructor closes it and deletes what the lock
 * itself created. Acquire has to come before any use of the stream, and the path follows the job's
 * status, so it changes when the job moves to another folder.
 */
#include "inputs/JobNotes.h"

#include <cstdio>
#include <string_view>

#include "foundation/FileUtils.h"
#include "foundation/Translate.h"
#include "platform/clock/Ticks.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/MessageBoxes.h"
#include "platform/core/ProgramName.h"
#include "platform/files/Volumes.h"
#include "platform/textenc/TextEncoding.h"

namespace {

// Ticks of silent retrying before the user is asked.
constexpr uint64_t kAskAfterTicks = 600;
constexpr uint32_t kExclusiveOpen =
    CFileStream::kRead | CFileStream::kWrite | CFileStream::kReadWrite;
constexpr char kNoteEnd = 13;

// Stops at the first NUL or at the end of the field, so a field filled to its last byte without a
// terminator is not read past its end.
std::string FieldText(const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n] != '\0') ++n;
  return std::string(field, n);
}

// UTF-8 to Mac Roman; characters Mac Roman lacks, and bytes that are not
// UTF-8, become "?".
std::string ToMacRoman(std::string_view text) {
  std::u32string unicode;
  if (!platform::textenc::Decode(platform::textenc::kUTF8, text, unicode)) {
    unicode.clear();
    for (unsigned char c : text) unicode += c < 0x80 ? char32_t{c} : U'?';
  }
  std::string out;
  // The whole text is tried first. Only when some character does not fit is it encoded one
  // character at a time, so that the others survive.
  if (platform::textenc::Encode(platform::textenc::kMacRoman, unicode, out)) return out;
  out.clear();
  for (char32_t c : unicode) {
    std::string one;
    out += platform::textenc::Encode(platform::textenc::kMacRoman, std::u32string_view(&c, 1), one)
               ? one
               : std::string("?");
  }
  return out;
}

bool OpenedOrCreated(const std::string& path, CFileStream& stream, uint32_t flags) {
  if (!FileExists(path.c_str()) && !CreateFile(path.c_str())) return false;
  return stream.Open(path.c_str(), flags);
}

}  // namespace

bool CanHaveNotes(const SJobEntry& job) {
  if (job.status != kJobInInputFolder && job.status != kJobHeld && job.status != kJobApproved &&
      job.status != kJobRejected)
    return false;
  if (job.jobNumber < 0) return false;
  return job.jobNumber > 0 || job.displayName[0] != '\0';
}

bool GetJobNotesPath(const char* inputFolder, const SJobEntry& job, std::string& path) {
  if (!CanHaveNotes(job)) return false;
  std::string folder;
  if (!JobFolderForKind(job.status, inputFolder, folder)) return false;
  std::string name;
  if (job.jobNumber > 0) {
    char hex[9];
    // Job number 26 gives "0000001A"; the nine bytes hold eight digits and the NUL.
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(job.jobNumber));
    name = hex;
  } else {
    // Every ":" would start a sub-folder, and two in a row climb out of the
    // status folder.
    name = FieldText(job.displayName, sizeof job.displayName);
    for (char& c : name)
      if (c == ':') c = '_';
    if (name.empty()) return false;
  }
  // Built in a local, so that path is assigned only after the length check has passed.
  std::string full = PathInFolder(folder, name + ".txt");
  if (full.empty() || full.size() > platform::kMaxHfsPath) return false;
  path = std::move(full);
  return true;
}

bool OpenJobNotes(const char* inputFolder, const SJobEntry& job, CFileStream& stream) {
  if (!CanHaveNotes(job)) return true;
  std::string path;
  if (!GetJobNotesPath(inputFolder, job, path)) return false;
  if (!FileExists(path.c_str()) && !CreateFile(path.c_str())) return false;
  uint64_t waitingSince = platform::Ticks();
  for (;;) {
    if (stream.Open(path.c_str(), kExclusiveOpen)) return true;
    // Only another holder is worth waiting for. A file that the holder
    // deleted on closing is made again.
    if (stream.GetError() != CFileStream::kLocked) {
      // If the file is there, the open failed for a reason that waiting cannot cure. If it is
      // gone, it is made and opened again at once, without a pause.
      if (FileExists(path.c_str()) || !CreateFile(path.c_str())) return false;
      continue;
    }
    // Exactly 600 ticks still counts as silent waiting; the question comes at 601 or later.
    if (platform::Ticks() - waitingSince > kAskAfterTicks) {
      const std::string question = std::string("Another user of ") + GetProgramName() +
                                   " is currently using the Job Notes. Do you want to re-try?";
      if (!AskYesNoQuestion(TranslateText(question.c_str()))) return false;
      // The holder may have closed and deleted the file while the question was on screen.
      if (!FileExists(path.c_str()) && !CreateFile(path.c_str())) return false;
      waitingSince = platform::Ticks();
    }
    CMacCoreHelper::YieldToEvents();
  }
}

void CloseJobNotes(CFileStream& stream) {
  stream.CloseIfOpen();
}

bool AppendJobNote(const char* inputFolder, const SJobEntry& job, const char* text,
                   CFileStream* stream) {
  std::string path;
  if (!GetJobNotesPath(inputFolder, job, path)) return false;
  CFileStream own;
  CFileStream* target = stream;
  if (target == nullptr) {
    if (!OpenedOrCreated(path, own, CFileStream::kWrite)) return false;
    target = &own;
  }
  if (!target->IsOpen()) return false;
  // A null text counts as empty and still appends a lone carriage return.
  std::string bytes = ToMacRoman(text == nullptr ? std::string_view() : std::string_view(text));
  bytes += kNoteEnd;
  const int64_t end = target->GetSize();
  if (end < 0 || !target->Seek(end)) return false;
  if (target->Write(bytes.data(), static_cast<int32_t>(bytes.size())) !=
      static_cast<int32_t>(bytes.size()))
    return false;
  // The caller's stream stays open, and with it the lock. The call's own stream must also close
  // without error for the note to count as written.
  return target == stream || own.Close();
}

bool DeleteJobNotes(const char* inputFolder, const SJobEntry& job) {
  if (!CanHaveNotes(job)) return true;
  std::string path;
  if (!GetJobNotesPath(inputFolder, job, path)) return false;
  return DeleteFile(path.c_str());
}

// No job record is at hand here, so the path saved by Acquire is used. After Finish held_ is false
// and nothing is done twice.
JobNotesLock::~JobNotesLock() {
  if (!held_) return;
  stream_.CloseIfOpen();
  if (!existedBefore_ && !acquiredPath_.empty()) DeleteFile(acquiredPath_.c_str());
}

bool JobNotesLock::Acquire(const SJobEntry& job) {
  acquiredPath_.clear();
  existedBefore_ = false;
  // Must be asked before OpenJobNotes, which creates a missing file. Asked afterwards, the file
  // would always seem to be an old one and would never be removed on release.
  if (GetJobNotesPath(inputFolder_.c_str(), job, acquiredPath_))
    existedBefore_ = FileExists(acquiredPath_.c_str());
  held_ = OpenJobNotes(inputFolder_.c_str(), job, stream_);
  return held_;
}

void JobNotesLock::Release(const SJobEntry& job) {
  Finish(job, false);
}

void JobNotesLock::ReleaseRemovedJob(const SJobEntry& job) {
  Finish(job, true);
}

// The path is worked out afresh from the job as passed in, not taken from acquiredPath_: a job
// acquired as held and approved since is looked up in the approved folder. With removeNotes even a
// file older than the lock is deleted.
void JobNotesLock::Finish(const SJobEntry& job, bool removeNotes) {
  CloseJobNotes(stream_);
  held_ = false;
  std::string path;
  if ((removeNotes || !existedBefore_) && GetJobNotesPath(inputFolder_.c_str(), job, path))
    DeleteFile(path.c_str());
}
