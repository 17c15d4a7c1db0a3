// The job actions of a RIP input: output and delete under the RIP lock,
// told to the RIP over its command channel or stored in a program file for
// the operator; and the header values of page buffers rewritten in place.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/RIPChannel.h"
#include "foundation/RecordBytes.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "inputs/JobNotes.h"
#include "inputs/RIPMode.h"
#include "inputs/RIPPrograms.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/writer/PGBFileWriter.h"
#include "platform/core/MessageBoxes.h"

namespace {

std::string RipActionText(const char* text) {
  return TranslateText(text);
}

// The translated parts, one to a line.
std::string Lines(std::initializer_list<const char*> parts) {
  std::string text;
  for (const char* part : parts) {
    if (!text.empty()) text += "\r";
    text += RipActionText(part);
  }
  return text;
}

constexpr const char* kOutputTitle = "Error in Outputting Job.";

// What an action tells the user about reaching the RIP.
struct RouteTexts {
  const char* title = nullptr;
  const char* manualQuestion = nullptr;
  const char* manualFile = nullptr;
  std::string stored;
  std::string notStored;
  std::string notSent;
  std::string waitFailed;
};

RouteTexts OutputTexts() {
  RouteTexts t;
  t.title = kOutputTitle;
  t.manualQuestion = "Do you want to Output the Job manually?";
  t.manualFile = kManualOutputFile;
  t.stored = Lines(
      {"Either 'Re-Boot' your RIP, or go 'Print File...' on 'TVDOutput.ps' (in the RIP's Page "
       "buffer folder) to add your Job to the RIP's Output Controller."});
  t.notStored = Lines(
      {kOutputTitle, "Can't manually load Job in RIP.", "Job will load when RIP next starts."});
  t.notSent = Lines(
      {kOutputTitle, "Can't dynamically load Job in RIP.", "Job will load when RIP next starts."});
  t.waitFailed = Lines({kOutputTitle, "Can't dynamically load Job in RIP.",
                        "Job may only load when RIP next starts."});
  return t;
}

RouteTexts DeleteTexts(bool wholeJob) {
  RouteTexts t;
  t.manualFile = kManualDeleteFile;
  if (wholeJob) {
    t.title = "Error in Deleting Job.";
    t.manualQuestion = "Do you want to Delete the Job manually?";
    t.stored = Lines(
        {"Go 'Print File...' on 'TVDDelete.ps' (in the RIP's Page buffer folder) to delete your "
         "Job from the RIP's Output Controller."});
    t.notStored = Lines({t.title, "Can't manually delete Job in RIP."});
    t.notSent = Lines({t.title, "Can't dynamically delete Job in RIP."});
    t.waitFailed = Lines({t.title, "Can't dynamically delete Job in RIP.",
                          "Job may still exist when RIP next starts."});
  } else {
    t.title = "Error in Deleting Pages/Separations.";
    t.manualQuestion = "Do you want to Delete the Pages/Separations manually?";
    t.stored = Lines(
        {"Go 'Print File...' on 'TVDDelete.ps' (in the RIP's Page buffer folder) to delete your "
         "Pages/Separations from the RIP's Output Controller."});
    t.notStored = Lines({t.title, "Can't manually delete Pages/Separations in RIP."});
    t.notSent = Lines({t.title, "Can't dynamically delete Pages/Separations in RIP."});
    t.waitFailed = Lines({t.title, "Can't dynamically delete Pages/Separations in RIP.",
                          "Pages/Separations may still exist when RIP next starts."});
  }
  return t;
}

// How a job program reaches the RIP: over the command channel, or appended
// to a program file of the page buffer folder that the operator prints at
// the RIP. The link is aborted when the route ends.
class RIPRoute {
 public:
  RIPRoute(const CRIPConnection& rip, RouteTexts texts) : rip_(rip), texts_(std::move(texts)) {}

  // Connects to the RIP; when it cannot be reached the user may choose the
  // manual route. False when the user declines.
  bool Open() {
    if (ConnectToRIP(main_, rip_.host.c_str(), rip_.port)) return true;
    AbortRIPSession(main_);
    manual_ = CJobManager::ShowJobActionMessage(
        texts_.title, "RIP can't be found on the network:", rip_.host, texts_.manualQuestion, true);
    return manual_;
  }

  // Sends (or stores) the program and reports what went wrong. True when it
  // was delivered or the manual route was taken (stored or not: the RIP
  // reads its folder when it next starts).
  bool Deliver(const CJobProgramBuilder& builder) {
    const std::string program = builder.Program();
    if (manual_) {
      const bool stored =
          AppendProgramForManualUse(rip_.folder.c_str(), texts_.manualFile, program);
      ShowWarningText((stored ? texts_.stored : texts_.notStored).c_str());
      return true;
    }
    const SJobProgramDelivery delivery =
        DeliverJobProgram(main_, rip_.host.c_str(), rip_.port, program);
    if (!delivery.programSent) {
      ShowWarningText(texts_.notSent.c_str());
    } else if (!delivery.Succeeded()) {
      ShowWarningText(texts_.waitFailed.c_str());
    }
    return delivery.Succeeded();
  }

 private:
  const CRIPConnection& rip_;
  RouteTexts texts_;
  SRIPSession main_;
  bool manual_ = false;
};

// The separations of a job whose files move: the first separation naming
// each file, in page and separation order.
std::vector<std::pair<int32_t, int32_t>> FilesOfJob(const SJobEntry& job) {
  std::vector<std::pair<int32_t, int32_t>> files;
  std::vector<std::string> seen;
  for (int32_t p = 0; p < job.GetPageCount(); ++p) {
    const SPageEntry& page = job.GetPage(p);
    for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
      const std::string path = page.GetSeparation(s).path;
      if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
      seen.push_back(path);
      files.emplace_back(p, s);
    }
  }
  return files;
}

bool IsOutputJob(const SJobEntry& job) {
  return job.open != 0 && (job.status == kJobHeld || job.status == kJobApproved);
}

// The largest page-buffer number among the files of the folder (0 for
// none); false after the message when the folder cannot be read.
bool FindHighestPageBufferNumber(const std::string& folder, uint32_t& highest) {
  highest = 0;
  auto unreadable = [&](const char* what, int32_t error) {
    char reason[256] = {};
    FormatNameWithNumber(reason, sizeof reason, RipActionText(what).c_str(), error);
    const std::string message = RipActionText(kOutputTitle) + "\r" +
                                RipActionText("Can't read Output Folder:") + "\r  '" + folder +
                                "'\r" + reason;
    ShowWarningText(message.c_str());
    return false;
  };
  SFolderIterator files;
  int32_t error = 0;
  if (!files.Open(folder.c_str(), &error, false))
    return unreadable("Directory scan initialisation error", error);
  const char* name = nullptr;
  bool isFile = false, fatal = false;
  uint64_t date = 0;
  while (files.Next(&name, &isFile, &date, &fatal, &error)) {
    uint32_t number = 0;
    if (isFile && CRIPJobManager::ParsePageBufferName(name, number))
      highest = std::max(highest, number);
  }
  if (fatal) return unreadable("Directory scan error", error);
  return true;
}

}  // namespace

// Empty files under fresh page-buffer names, made before any file moves so
// that the RIP never gives one of those names to a page of its own. A name
// is filled by moving a file into it; every name still empty is deleted
// again when the reservation ends, on every path.
class PageBufferReservation {
 public:
  // The RIP's folder, taken as a folder whether or not its stored path ends
  // in ":".
  explicit PageBufferReservation(const std::string& folder) : folder_(AsFolderPath(folder)) {}
  ~PageBufferReservation() { DeleteUnfilled(); }
  PageBufferReservation(const PageBufferReservation&) = delete;
  PageBufferReservation& operator=(const PageBufferReservation&) = delete;

  // Reserves `count` names from `first` on. False when a name lies beyond
  // FFFFFFFF.PGB, exists already or cannot be made; the names made are
  // deleted again and FailedName() names the one that failed.
  bool Reserve(uint64_t first, int64_t count) {
    first_ = first;
    for (int64_t i = 0; i < count; ++i) {
      const uint64_t number = first + static_cast<uint64_t>(i);
      const std::string name = CRIPJobManager::PageBufferName(number);
      const std::string path = PathInFolder(folder_, name);
      if (number > 0xFFFFFFFFu || path.empty() || FileExists(path.c_str()) ||
          !CreateFile(path.c_str())) {
        failedName_ = name;
        DeleteUnfilled();
        return false;
      }
      ++made_;
    }
    return true;
  }
  const std::string& FailedName() const { return failedName_; }
  const std::string& Folder() const { return folder_; }

  // The next name to fill, and marking it filled.
  std::string Next() const { return CRIPJobManager::PageBufferName(first_ + filled_); }
  void Fill() { ++filled_; }

  void DeleteUnfilled() {
    for (int64_t i = filled_; i < made_; ++i)
      DeleteFile(PathInFolder(folder_, CRIPJobManager::PageBufferName(first_ + i)).c_str());
    made_ = filled_;
  }

 private:
  std::string folder_;
  uint64_t first_ = 0;
  int64_t made_ = 0;
  int64_t filled_ = 0;
  std::string failedName_;
};

// ---------------------------------------------------------------------------
// Page-buffer names

bool CRIPJobManager::ParsePageBufferName(const char* name, uint32_t& number) {
  if (name == nullptr || std::strlen(name) != 12 || name[8] != '.' ||
      CompareText(name + 9, "PGB", true) != 0)
    return false;
  return ParseHex8(name, &number);
}

std::string CRIPJobManager::PageBufferName(uint64_t number) {
  char digits[32] = {};
  if (number <= 0xFFFFFFFFu) {
    HexToText(digits, static_cast<uint32_t>(number));
  } else {
    std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(number));
  }
  return std::string(digits) + ".PGB";
}

// ---------------------------------------------------------------------------
// Delete

bool CRIPJobManager::DeleteJob(bool& jobRemoved) {
  bool pageRemoved = false, listChanged = false;
  return DeleteCurrent(jobRemoved, pageRemoved, listChanged, true);
}

bool CRIPJobManager::DeletePages(bool& jobRemoved, bool& pageRemoved, bool& listChanged) {
  return DeleteCurrent(jobRemoved, pageRemoved, listChanged, false);
}

bool CRIPJobManager::DeleteCurrent(bool& jobRemoved, bool& pageRemoved, bool& listChanged,
                                   bool wholeJobs) {
  jobRemoved = pageRemoved = listChanged = false;
  const CConnection* input = GetInput();
  if (input == nullptr || input->currentJobIndex < 0 || input->currentJobIndex >= GetJobCount())
    return false;
  if (GetJob(input->currentJobIndex)->status != kJobActiveInRIP)
    return DeleteJobOrPages(jobRemoved, pageRemoved, listChanged, wholeJobs);
  return DeleteFromRIP(jobRemoved, pageRemoved, listChanged, wholeJobs);
}

bool CRIPJobManager::DeleteFromRIP(bool& jobRemoved, bool& pageRemoved, bool& listChanged,
                                   bool wholeJobs) {
  jobRemoved = pageRemoved = listChanged = false;
  const char* question = wholeJobs ? "Are you sure you want to Delete this Job?"
                                   : "Are you sure you want to Delete these Pages/Separations?";
  if (!AskOKCancelQuestion(RipActionText(question).c_str())) return false;
  const auto* rip = dynamic_cast<const CRIPConnection*>(GetInput());
  if (rip == nullptr) return false;
  CFileStream ripLock;
  if (!CRIPMode::LockRIP(rip->folder.c_str(), ripLock)) return false;
  RouteTexts texts = DeleteTexts(wholeJobs);
  const char* title = texts.title;
  RIPRoute route(*rip, std::move(texts));
  if (!route.Open()) return false;

  CJobProgramBuilder program(JobProgramKind::kDelete);
  const bool completed = RemoveFromList(wholeJobs, title, program, jobRemoved, pageRemoved);
  // What left the list before a failure is told to the RIP all the same.
  const bool changed = completed || program.NameCount() > 0 || jobRemoved || pageRemoved;
  bool delivered = false;
  if (changed) {
    listChanged = true;
    delivered = route.Deliver(program);
  }
  const bool saved = SaveJobs();
  return completed && delivered && saved;
}

bool CRIPJobManager::RemoveFromList(bool wholeJobs, const char* title, CJobProgramBuilder& program,
                                    bool& jobRemoved, bool& pageRemoved) {
  for (int32_t j = GetJobCount() - 1; j >= 0; --j) {
    SJobEntry& job = *GetJob(j);
    if (job.open == 0 || job.status != kJobActiveInRIP) continue;
    // Jobs active in the RIP have no notes file: the lock finds nothing to
    // take and leaves nothing behind.
    JobNotesLock lock(InputFolder());
    if (!lock.Acquire(job) || !RemoveReducedCopies(job)) return false;
    auto nameFile = [&](int32_t p, int32_t s) {
      if (program.Add(job.GetPage(p).GetSeparation(s).path)) return true;
      ShowSeparationError(j, p, s, title, "Could not action file:");
      return false;
    };
    if (!RemoveDeletedSeparations(j, wholeJobs, nameFile, pageRemoved)) return false;
    if (job.GetPageCount() == 0) {
      lock.ReleaseRemovedJob(job);
      if (!RemoveJob(j)) return false;
      jobRemoved = true;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Output

bool CRIPJobManager::Output(OutputLayout, const std::string&, bool& listChanged,
                            CCoreHelper* progress) {
  listChanged = false;
  if (!AskOKCancelQuestion(RipActionText("Are you sure you want to Output this Job?").c_str()))
    return false;
  const auto* rip = dynamic_cast<const CRIPConnection*>(GetInput());
  if (rip == nullptr) return false;
  CFileStream ripLock;
  if (!CRIPMode::LockRIP(rip->folder.c_str(), ripLock)) return false;
  RIPRoute route(*rip, OutputTexts());
  if (!route.Open()) return false;
  if (rip->backupOn != 0 && !Backup(progress)) return false;

  uint32_t highest = 0;
  if (!FindHighestPageBufferNumber(rip->folder, highest)) return false;
  int64_t fileCount = 0;
  for (int32_t j = 0; j < GetJobCount(); ++j)
    if (IsOutputJob(*GetJob(j))) fileCount += static_cast<int64_t>(FilesOfJob(*GetJob(j)).size());
  // The first fresh name is the highest number plus 2.
  PageBufferReservation names(rip->folder);
  if (!names.Reserve(uint64_t{highest} + 2, fileCount)) {
    ShowJobActionMessage(kOutputTitle, "Could not create Page Buffer:", names.FailedName(), nullptr,
                         false);
    return false;
  }

  CJobProgramBuilder program(JobProgramKind::kOutput);
  bool completed = true;
  for (int32_t j = 0; completed && j < GetJobCount(); ++j)
    if (IsOutputJob(*GetJob(j))) completed = OutputJob(j, names, program, progress);
  names.DeleteUnfilled();
  // Jobs moved before a failure are told to the RIP all the same.
  bool delivered = false;
  if (completed || program.NameCount() > 0) {
    listChanged = true;
    delivered = route.Deliver(program);
  }
  const bool saved = SaveJobs();
  return completed && delivered && saved;
}

bool CRIPJobManager::OutputJob(int32_t j, PageBufferReservation& names, CJobProgramBuilder& program,
                               CCoreHelper* progress) {
  SJobEntry& job = *GetJob(j);
  JobNotesLock lock(InputFolder());
  if (!lock.Acquire(job) || !RemoveReducedCopies(job)) return false;
  std::string from;
  if (!StatusFolder(job, from)) return false;

  // Each file moves once, under the name given to its first separation.
  CJobProgramBuilder jobProgram = program;
  std::vector<std::pair<std::string, std::string>> moved;  // old path, new name
  for (const auto& [p, s] : FilesOfJob(job)) {
    const std::string path = job.GetPage(p).GetSeparation(s).path;
    const std::string name = names.Next();
    // A stored name that would lie outside the job's folder is never moved.
    const std::string source = PathInFolder(from, path);
    if (!jobProgram.Add(name) || source.empty() ||
        !MoveFile(source.c_str(), PathInFolder(names.Folder(), name).c_str(), progress)) {
      // The job stays whole in its folder, as the list has it.
      for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        MoveFile(PathInFolder(names.Folder(), it->second).c_str(),
                 PathInFolder(from, it->first).c_str(), progress);
      ShowSeparationError(j, p, s, "Error in Outputting Page/Separation.", "Could not move file:");
      return false;
    }
    names.Fill();
    moved.emplace_back(path, name);
  }
  for (int32_t p = 0; p < job.GetPageCount(); ++p) {
    SPageEntry& page = job.GetPage(p);
    for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
      SSeparationEntry& separation = page.GetSeparation(s);
      const auto it = std::find_if(moved.begin(), moved.end(), [&](const auto& entry) {
        return entry.first == separation.path;
      });
      if (it != moved.end()) SetTextField(separation.path, it->second.c_str());
    }
  }
  lock.ReleaseRemovedJob(job);
  job.status = kJobActiveInRIP;
  program = std::move(jobProgram);
  return true;
}

// ---------------------------------------------------------------------------
// Header rewrites

namespace {

// The job-name entries of a rewrite: "/JobName" when the rewritten name
// differs and fits, and "/JobNameUTF8" with it when the file's UTF-8 name
// is its job name.
bool AddJobNameEdits(const CRIPPageBuffer& page, bool changed, const std::string& rewritten,
                     SHeaderEditList& edits) {
  if (!changed) return true;
  std::string literal;
  AppendPostScriptString(literal, rewritten.c_str());
  if (literal.size() >= sizeof(SHeaderEdit::value)) return true;
  if (!edits.Add(SHeaderEdit::kString, "/JobName", literal.c_str())) return false;
  if (page.jobNameUTF8.has_value() && *page.jobNameUTF8 == page.jobName)
    return edits.Add(SHeaderEdit::kString | SHeaderEdit::kOptional, "/JobNameUTF8",
                     literal.c_str());
  return true;
}

}  // namespace

bool CRIPJobManager::SetNumSeparations(CConnection*, const std::string& path, int32_t count) {
  return RewritePGBHeaderInPlace(
      path.c_str(), false, [&](const CRIPPageBuffer&, SHeaderEditList& edits) {
        return edits.Add(SHeaderEdit::kInteger, "/NumSeparations", std::to_string(count).c_str());
      });
}

bool CRIPJobManager::SetPageNumber(CConnection*, const std::string& path, int32_t pageNumber) {
  return RewritePGBHeaderInPlace(
      path.c_str(), true, [&](const CRIPPageBuffer& page, SHeaderEditList& edits) {
        std::string jobName;
        const bool changed = RewritePageNumberText(page.jobName, pageNumber, jobName);
        return edits.Add(SHeaderEdit::kInteger, "/PageNumber",
                         std::to_string(pageNumber).c_str()) &&
               AddJobNameEdits(page, changed, jobName, edits);
      });
}

bool CRIPJobManager::SetSeparationName(CConnection*, const std::string& path, const char* jobName,
                                       const char* colorantName) {
  const char* colorant = colorantName != nullptr ? colorantName : "";
  return RewritePGBHeaderInPlace(
      path.c_str(), true, [&](const CRIPPageBuffer& page, SHeaderEditList& edits) {
        if (!edits.Add(SHeaderEdit::kReal | SHeaderEdit::kOptional, "/AreaCoverage", "-1.0"))
          return false;
        std::string literal;
        AppendPostScriptString(literal, colorant);
        if (literal.size() < sizeof(SHeaderEdit::value)) {
          // Newer headers name their colorant only in "/Colorants": one of
          // the two keys must be there.
          const char* text = page.headerText.c_str();
          const bool hasColorantName = FindText(text, "/ColorantName", false) >= 0;
          const int32_t colorNameKind =
              SHeaderEdit::kString | (hasColorantName ? SHeaderEdit::kOptional : 0);
          if (!edits.Add(colorNameKind, "/ColorName", literal.c_str()) ||
              !edits.Add(SHeaderEdit::kString | SHeaderEdit::kOptional, "/ColorantName",
                         literal.c_str()))
            return false;
        }
        std::string rewritten;
        const bool changed = RewriteJobNameText(page.jobName, jobName, colorantName, rewritten);
        return AddJobNameEdits(page, changed, rewritten, edits);
      });
}
