// The job actions of the hot folders: delete, output and backup, with
// their shared messages, temporary names and the free-space checks.

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <set>

#include "foundation/CoreHelper.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/LocalNumbers.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "inputs/JobNotes.h"
#include "platform/core/MessageBoxes.h"
#include "roam/WorkSpaceManager.h"

namespace {

std::string T(const char* text) {
  return TranslateText(text);
}

// The sub-folder a relative path begins with ("SetupA:"), empty without one.
std::string SubFolderOf(const std::string& path) {
  // Cuts after the first colon and keeps it: "SetupA:page1.tif" gives "SetupA:".
  const size_t colon = path.find(':');
  return colon == std::string::npos ? std::string() : path.substr(0, colon + 1);
}

std::string WithoutSubFolder(const std::string& path) {
  // Cuts at the last colon, so nested folders go too: "A:B:x.tif" gives "x.tif", while SubFolderOf
  // gives "A:" for the same path.
  const size_t colon = path.rfind(':');
  return colon == std::string::npos ? path : path.substr(colon + 1);
}

// The sub-folder `sub` ("SetupA:") of each base folder, deleted where it
// exists (a folder that still holds files stays).
void RemoveEmptiedSubFolder(std::initializer_list<std::string> bases, const std::string& sub) {
  for (const std::string& base : bases) {
    // An empty path is skipped. The result of DeleteFolder is ignored, so a folder that stays does
    // not fail the action around it.
    const std::string folder = SubFolderPath(base, sub);
    if (!folder.empty() && IsFolder(folder.c_str())) DeleteFolder(folder.c_str());
  }
}

// Free bytes of a volume as a signed amount.
int64_t FreeSpaceOf(const std::string& path) {
  const uint64_t free = GetVolumeFreeSpace(path.c_str());
  // Without the limit a huge value would turn negative in the cast and look like a full volume in
  // the size comparisons.
  return free > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(free);
}

int64_t LargerForkSize(const std::string& path) {
  return GetFileSize(path.c_str(), true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Messages and names

std::string CJobManager::TemporaryName(const std::string& destination) const {
  // The eight spare bytes leave room for ".tmp" and the NUL, even if the extension is added to the
  // full name. The zero fill terminates the copied text, as memcpy brings no NUL.
  std::vector<char> buffer(destination.size() + 8, '\0');
  std::memcpy(buffer.data(), destination.data(), destination.size());
  ReplaceExtension(buffer.data(), buffer.size(), ".tmp", KeepsExtensionInTempName());
  return buffer.data();
}

// The title, text and further line are translated, while the name is shown as it is. The return
// value is that of the message box, and callers pass it on as the result of the action.
bool CJobManager::ShowJobActionMessage(const char* title, const char* text, const std::string& name,
                                       const char* further, bool ask) {
  std::string message = T(title) + "\r" + T(text) + "\r  '" + name + "'";
  if (further != nullptr) message += "\r" + T(further);
  return ask ? AskYesNoQuestion(message.c_str()) : ShowWarningText(message.c_str());
}

bool CJobManager::AskToContinue(const char* title, const char* text, const std::string& name) {
  return ShowJobActionMessage(title, text, name, "Do you want to Continue?", true);
}

namespace {

// The page text of a message: the page and, for one separation per file,
// the separation.
std::string PageText(const CJobManager& jobs, int32_t job, int32_t page, int32_t separation) {
  std::string text;
  jobs.GetPageDescription(text, job, page);
  // A page with several channels in one file has no separate file to name, so the page description
  // is enough.
  if (jobs.GetJob(job)->GetPage(page).channelsInFile <= 1) {
    std::string name;
    jobs.GetSeparationDescription(name, job, page, separation, false);
    text += ", " + name;
  }
  return text;
}

}  // namespace

bool CJobManager::AskToContinueForSeparation(int32_t job, int32_t page, int32_t separation,
                                             int64_t size, int64_t freeSpace, const char* title,
                                             const char* text) const {
  const std::string message =
      T(title) + "\r" + T(text) + "\r  '" + PageText(*this, job, page, separation) + "'\r  '" +
      FormatSpaceNeeded(size, freeSpace) + "'\r" + T("Do you want to Continue?");
  return AskYesNoQuestion(message.c_str());
}

bool CJobManager::ShowSeparationError(int32_t job, int32_t page, int32_t separation,
                                      const char* title, const char* text) const {
  const SJobEntry& entry = *GetJob(job);
  std::string folder;
  JobFolder(entry, folder);
  // Folder and stored path are simply joined here because the result is only shown. Code that
  // opens, moves or deletes a file builds its path with PathInFolder.
  const std::string message = T(title) + "\r" + T(text) + "\r  '" +
                              PageText(*this, job, page, separation) + "'\r  '" + folder +
                              entry.GetPage(page).GetSeparation(separation).path + "'";
  return ShowWarningText(message.c_str());
}

// Whole kilobytes are rounded down but never to zero: 300000 bytes shows as "292Kb", and 0 or 500
// bytes as "1Kb". From 1048576 bytes on, the amount is shown in megabytes.
std::string CJobManager::FormatSpaceNeeded(int64_t size, int64_t freeSpace) {
  auto amount = [](int64_t bytes) {
    char text[64] = {};
    if (bytes >= 1048576) {
      FormatRealShort(text, static_cast<double>(bytes) / 1048576.0);
      return std::string(text) + "Mb";
    }
    // Amounts that get here are below 1048576 bytes, so the result is at most 1023 and fits the
    // 32-bit cast.
    const int64_t kib = std::max<int64_t>(bytes / 1024, 1);
    FormatInteger(text, static_cast<int32_t>(kib));
    return std::string(text) + "Kb";
  };
  return amount(size) + " required, " + amount(freeSpace) + " available";
}

// Undoes a backup that stopped part way through a job: all pages before pageIndex, then the first
// count separations of that page. Stopping at page 2, separation 1 removes the copies of pages 0
// and 1 and of separation 0 on page 2. The separation that failed is not included, and copies of
// earlier jobs stay.
void CJobManager::RemoveBackupCopies(const std::string& backupFolder, int32_t job,
                                     int32_t pageIndex, int32_t count) const {
  const SJobEntry& entry = *GetJob(job);
  auto remove = [&](const SSeparationEntry& separation) {
    // Separations that share a file are represented by the one with index 0, so each file is
    // handled once.
    if (separation.indexInFile != 0) return;
    const std::string copy = PathInFolder(backupFolder, separation.path);
    if (!copy.empty() && FileExists(copy.c_str())) ::DeleteFile(copy.c_str());
  };
  for (int32_t p = 0; p < pageIndex && p < entry.GetPageCount(); ++p)
    for (int32_t s = 0; s < entry.GetPage(p).GetSeparationCount(); ++s)
      remove(entry.GetPage(p).GetSeparation(s));
  if (pageIndex < entry.GetPageCount()) {
    const SPageEntry& page = entry.GetPage(pageIndex);
    for (int32_t s = 0; s < count && s < page.GetSeparationCount(); ++s)
      remove(page.GetSeparation(s));
  }
}

// ---------------------------------------------------------------------------
// Delete

bool CJobManager::DeleteJob(bool& jobRemoved) {
  // The caller is told only whether a job went; the other two results are dropped.
  bool pageRemoved = false, listChanged = false;
  return DeleteJobOrPages(jobRemoved, pageRemoved, listChanged, true);
}

bool CJobManager::DeletePages(bool& jobRemoved, bool& pageRemoved, bool& listChanged) {
  return DeleteJobOrPages(jobRemoved, pageRemoved, listChanged, false);
}

bool CJobManager::RemoveReducedCopies(const SJobEntry& job) const {
  const CConnection* connection = GetInput();
  // Without a workspace manager or an input there is nothing to delete, which counts as success.
  return GetWorkSpaceManager() == nullptr || connection == nullptr ||
         GetWorkSpaceManager()->DeleteJobFolder(GetKindName(), connection->connectionId,
                                                job.jobNumber);
}

// Removes the marked entries of one job and, through removeFile, their files. Both loops run
// backwards because removing an entry shifts those after it. The first failure stops the work, and
// entries removed by then stay removed.
bool CJobManager::RemoveDeletedSeparations(
    int32_t j, bool wholeJobs,
    const std::function<bool(int32_t page, int32_t separation)>& removeFile, bool& pageRemoved) {
  SJobEntry& job = *GetJob(j);
  for (int32_t p = job.GetPageCount() - 1; p >= 0; --p) {
    SPageEntry& page = job.GetPage(p);
    // A marked page goes with all its separations; on other pages only the selected ones go.
    const bool wholePage = wholeJobs || page.listMark != 0;
    int32_t headerCount = page.separationsInHeader;
    bool removedAny = false;
    for (int32_t s = page.GetSeparationCount() - 1; s >= 0; --s) {
      const SSeparationEntry& separation = page.GetSeparation(s);
      if (!wholePage) {
        if (separation.selected == 0) continue;
        // The separations of a composite image share one file, so a single one cannot be deleted
        // from disk.
        if (page.channelsInFile > 1) {
          ShowWarningText(T("Can not delete Separation from Composite Image").c_str());
          return false;
        }
      }
      page.MarkStale();
      // The file goes before its entry for two reasons: the callback looks the entry up by its
      // index, and a file that cannot be deleted keeps its place in the list.
      if (separation.indexInFile == 0 && !removeFile(p, s)) return false;
      if (!page.RemoveSeparation(s)) return false;
      removedAny = true;
      --headerCount;
    }
    // A page that lost its last separation is removed even if it was not marked itself.
    if (wholePage || page.GetSeparationCount() == 0) {
      if (!job.RemovePage(p)) return false;
      pageRemoved = true;
    } else if (removedAny && headerCount > 0 && headerCount == page.GetSeparationCount()) {
      // Reached only when the header's count, less the removed ones, equals what is left, meaning
      // the page was complete before. With 4 in the header and 4 listed, removing one gives 3 and
      // 3, and the files are updated. With only 3 of 4 listed it gives 3 and 2, and the header
      // count stays.
      page.separationsInHeader = headerCount;
      RewriteSeparationCounts(j, p);
    }
  }
  return true;
}

bool CJobManager::DeleteJobOrPages(bool& jobRemoved, bool& pageRemoved, bool& listChanged,
                                   bool wholeJobs) {
  // Cleared before the question, so a cancelled action reports no changes.
  jobRemoved = pageRemoved = listChanged = false;
  const char* question = wholeJobs ? "Are you sure you want to Delete this Job?"
                                   : "Are you sure you want to Delete these Pages/Separations?";
  if (!AskOKCancelQuestion(T(question).c_str())) return false;
  if (GetJobCount() == 0) {
    listChanged = true;
    return SaveJobs();
  }
  const std::string input = InputFolder();
  const CConnection* connection = GetInput();
  const bool removeEmptied = connection != nullptr && connection->removeEmptiedSubFolders != 0;
  std::string approved, rejected;
  JobFolderForKind(kJobApproved, input.c_str(), approved);
  JobFolderForKind(kJobRejected, input.c_str(), rejected);

  // Whatever happens to a job, what was done so far is saved.
  auto finish = [&](bool result) {
    // Also set after a failure, because some entries may already be gone by then. The result is
    // true only if both the action and the save succeeded.
    listChanged = true;
    const bool saved = SaveJobs();
    return result && saved;
  };

  // Runs backwards because RemoveJob shifts the jobs behind the removed one.
  for (int32_t j = GetJobCount() - 1; j >= 0; --j) {
    SJobEntry& job = *GetJob(j);
    // Only opened jobs are deleted, and one that is active in the RIP is left alone.
    if (job.open == 0 || job.status == kJobActiveInRIP) continue;
    JobNotesLock lock(input);
    // The notes lock is taken before anything of the job is deleted. If it cannot be had, the
    // whole action ends, not just this job.
    if (!lock.Acquire(job) || !RemoveReducedCopies(job)) return finish(false);
    std::string folder;
    JobFolder(job, folder);
    auto deleteFile = [&](int32_t p, int32_t s) {
      const SSeparationEntry& separation = job.GetPage(p).GetSeparation(s);
      // A stored name that would lie outside the job's folder names no file
      // of the job: its entry goes, nothing on disk.
      const std::string path = PathInFolder(folder, separation.path);
      // A file that is already missing counts as deleted, so its entry can still be removed. Only
      // a file that exists and resists stops the action.
      if (!path.empty() && FileExists(path.c_str()) && !::DeleteFile(path.c_str())) {
        const std::string text =
            T(wholeJobs ? "Error in Deleting Job:" : "Error in Deleting Page/Separation:") +
            "\r  " + path;
        ShowWarningText(text.c_str());
        return false;
      }
      const std::string sub = SubFolderOf(separation.path);
      // Tried after each file. While others remain the folder stays, so it is the last file that
      // lets it go.
      if (removeEmptied && !sub.empty()) RemoveEmptiedSubFolder({approved, rejected, input}, sub);
      return true;
    };
    if (!RemoveDeletedSeparations(j, wholeJobs, deleteFile, pageRemoved)) return finish(false);
    if (job.GetPageCount() == 0) {
      // The lock is released while job still refers to a list entry; after RemoveJob the reference
      // would no longer be valid.
      lock.ReleaseRemovedJob(job);
      if (!RemoveJob(j)) return finish(false);
      jobRemoved = true;
    } else {
      lock.Release(job);
    }
  }
  return finish(true);
}

// ---------------------------------------------------------------------------
// Output

bool CJobManager::Output(OutputLayout, const std::string&, bool& listChanged, CCoreHelper*) {
  // The base class has no output; managers that support it override this.
  listChanged = false;
  return false;
}

// Moves the files of each opened job that is waiting or approved to the output folder and marks
// the job as output. Each file first moves to a temporary name beside its destination and is then
// renamed, so the final name appears only once the file has fully arrived.
bool CSTDJobManager::Output(OutputLayout layout, const std::string& pageSetupName,
                            bool& listChanged, CCoreHelper* progress) {
  listChanged = false;
  if (!AskOKCancelQuestion(T("Are you sure you want to Output this Job?").c_str())) return false;
  const auto* hot = dynamic_cast<const CSTDConnection*>(GetInput());
  if (hot == nullptr) return false;
  const std::string output = hot->outputFolder;
  if (!IsFolder(output.c_str()))
    return ShowJobActionMessage("Error in Outputting Job.", "Output Folder does not exist:", output,
                                nullptr, false);
  // The backup runs before any file is moved, while the sources are still in place. A failed or
  // refused backup cancels the output.
  if (hot->backupOn != 0 && !Backup(progress)) return false;
  const std::string input = InputFolder();
  const bool sameVolume = IsSameVolume(input.c_str(), output.c_str());
  // The caller can force the sub-folder off, or leave the choice to the setting of the hot folder.
  const bool dropSubFolder =
      layout == OutputLayout::kWithoutSetupFolder ||
      (layout == OutputLayout::kAsInputSays && hot->outputWithoutSetupFolder != 0);
  std::string approved, rejected;
  JobFolderForKind(kJobApproved, input.c_str(), approved);
  JobFolderForKind(kJobRejected, input.c_str(), rejected);

  bool changed = false;
  auto finish = [&](bool result) {
    // Before the first job is finished nothing in the list has changed, so an early failure skips
    // the save.
    if (!changed) return result;
    listChanged = true;
    const bool saved = SaveJobs();
    return result && saved;
  };

  // Running forwards is fine here, since jobs change status but stay in the list.
  for (int32_t j = 0; j < GetJobCount(); ++j) {
    SJobEntry& job = *GetJob(j);
    if (job.open == 0 || (job.status != kJobInInputFolder && job.status != kJobApproved)) continue;
    JobNotesLock lock(input);
    if (!lock.Acquire(job)) return finish(false);
    // A move within one volume needs no extra room, so space is checked only between volumes.
    if (!sameVolume) {
      const int64_t size = GetJobFileSize(j);
      const int64_t free = FreeSpaceOf(output);
      if (size > free &&
          !AskToContinue("Error in Outputting Job.",
                         "The whole Job is too large to Output:", FormatSpaceNeeded(size, free)))
        return finish(false);
    }
    std::string folder;
    StatusFolder(job, folder);
    // A set, because many files can share a sub-folder and each needs only one clean-up.
    std::set<std::string> subFolders;
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const SPageEntry& page = job.GetPage(p);
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        const SSeparationEntry& separation = page.GetSeparation(s);
        if (separation.indexInFile != 0) continue;
        const std::string path = separation.path;
        const std::string sub = SubFolderOf(path);
        if (!sub.empty()) subFolders.insert(sub);
        const std::string source = PathInFolder(folder, path);
        std::string destination;
        // For "SetupA:p1.tif" and the setup name "Web", this branch puts p1.tif into the folder
        // Web. The next one puts it directly into the output folder, and the last keeps it under
        // SetupA.
        if (layout == OutputLayout::kIntoSetupNameFolder) {
          const std::string named = SubFolderPath(output, pageSetupName);
          if (!named.empty()) CreateFolder(named.c_str());
          destination = PathInFolder(named, WithoutSubFolder(path));
        } else if (dropSubFolder) {
          destination = PathInFolder(output, WithoutSubFolder(path));
        } else {
          if (const std::string made = SubFolderPath(output, sub); !made.empty())
            CreateFolder(made.c_str());
          destination = PathInFolder(output, path);
        }
        // A name that would lie outside its folder is never moved.
        if (source.empty() || destination.empty())
          return finish(ShowSeparationError(j, p, s, "Error in Outputting Page/Separation.",
                                            "Could not Move File:"));
        const std::string temporary = TemporaryName(destination);
        if (!sameVolume) {
          const int64_t size = LargerForkSize(source);
          // Free space is read again for each file, as the files moved before it have used some.
          const int64_t free = FreeSpaceOf(output);
          if (size > free && !AskToContinueForSeparation(
                                 j, p, s, size, free, "Error in Outputting Page/Separation.",
                                 "The Page/Separation is too large to Output:"))
            return finish(false);
        }
        // The old file is deleted only after a yes, which frees the name for the rename below.
        if (FileExists(destination.c_str())) {
          if (!AskToContinue("Error in Outputting Page/Separation.",
                             "Output File already exists:", path))
            return finish(false);
          ::DeleteFile(destination.c_str());
        }
        const char* failure = nullptr;
        if (!MoveFile(source.c_str(), temporary.c_str(), progress)) {
          failure = "Could not Move File:";
        } else if (!MoveFile(temporary.c_str(), destination.c_str(), progress)) {
          // The rename failed, so the file goes back to its source name, where the job list still
          // expects it.
          MoveFile(temporary.c_str(), source.c_str(), progress);
          failure = "Could not Rename File:";
        }
        if (failure != nullptr)
          return finish(
              ShowSeparationError(j, p, s, "Error in Outputting Page/Separation.", failure));
      }
    }
    // Waits until all files of the job have moved, since a folder that still holds files stays.
    if (hot->removeEmptiedSubFolders != 0) {
      for (const std::string& sub : subFolders)
        RemoveEmptiedSubFolder({approved, rejected, input}, sub);
    }
    lock.ReleaseRemovedJob(job);
    job.status = kJobOutput;
    changed = true;
  }
  // Makes the last call save and report a change even if no job qualified.
  changed = true;
  return finish(true);
}

// ---------------------------------------------------------------------------
// Backup

bool CJobManager::Backup(CCoreHelper* progress) {
  // Copies the files of each opened job to the backup folder and leaves the job list as it is.
  // When a file fails or the user declines, the copies made so far for that job are removed and
  // the action ends.
  const CConnection* connection = GetInput();
  if (connection == nullptr) return false;
  const std::string backup = connection->backupFolder;
  if (!IsFolder(backup.c_str()))
    return ShowJobActionMessage("Error in Backing up Job.", "Backup Folder does not exist:", backup,
                                nullptr, false);
  for (int32_t j = 0; j < GetJobCount(); ++j) {
    const SJobEntry& job = *GetJob(j);
    // Held jobs are backed up too, although Output does not take them.
    if (job.open == 0 ||
        (job.status != kJobInInputFolder && job.status != kJobHeld && job.status != kJobApproved))
      continue;
    // The whole job is checked first, so the user can decline before anything is copied. The check
    // is repeated for each file below, because the space shrinks as copies arrive.
    const int64_t size = GetJobFileSize(j);
    const int64_t free = FreeSpaceOf(backup);
    if (size > free &&
        !AskToContinue("Error in Backing up Job.",
                       "The whole Job is too large to Backup:", FormatSpaceNeeded(size, free)))
      return false;
    std::string folder;
    JobFolder(job, folder);
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const SPageEntry& page = job.GetPage(p);
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        const SSeparationEntry& separation = page.GetSeparation(s);
        if (separation.indexInFile != 0) continue;
        const std::string path = separation.path;
        const std::string source = PathInFolder(folder, path);
        const std::string destination = PathInFolder(backup, path);
        // A name that would lie outside its folder is never copied.
        if (source.empty() || destination.empty()) {
          // Passing s as the count limits the clean-up to files before this one.
          RemoveBackupCopies(backup, j, p, s);
          return ShowSeparationError(j, p, s, "Error in Backing up Page/Separation.",
                                     "Could not Copy File:");
        }
        // The sub-folder has to exist before the copy, as the temporary file is created inside it.
        if (const std::string made = SubFolderPath(backup, SubFolderOf(path)); !made.empty())
          CreateFolder(made.c_str());
        const std::string temporary = TemporaryName(destination);
        const int64_t fileSize = LargerForkSize(source);
        const int64_t room = FreeSpaceOf(backup);
        if (fileSize > room && !AskToContinueForSeparation(
                                   j, p, s, fileSize, room, "Error in Backing up Page/Separation.",
                                   "The Page/Separation is too large to Backup:")) {
          RemoveBackupCopies(backup, j, p, s);
          return false;
        }
        if (FileExists(destination.c_str())) {
          if (!AskToContinue("Error in Backing up Page/Separation.",
                             "Backup File already exists:", path)) {
            // The existing file at this separation's destination is not among those removed, so
            // declining keeps it.
            RemoveBackupCopies(backup, j, p, s);
            return false;
          }
          ::DeleteFile(destination.c_str());
        }
        const char* failure = nullptr;
        // Copying to a temporary name first means that an interrupted copy does not sit under the
        // final name.
        if (!CopyFile(source.c_str(), temporary.c_str(), progress)) {
          failure = "Could not Copy File:";
        } else if (!MoveFile(temporary.c_str(), destination.c_str(), progress)) {
          ::DeleteFile(temporary.c_str());
          // The source was only copied, so deleting the temporary file is enough here, whereas
          // Output has to move its file back.
          failure = "Could not Rename File:";
        }
        if (failure != nullptr) {
          RemoveBackupCopies(backup, j, p, s);
          return ShowSeparationError(j, p, s, "Error in Backing up Page/Separation.", failure);
        }
      }
    }
  }
  // Also reached when no job qualified, so Output carries on in that case.
  return true;
}
