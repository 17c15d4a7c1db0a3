// The job operation commands: approve and reject move whole jobs between
// the status folders; merge, modify and clean run their operation over the
// selected separations of the open jobs and commit the results.

#include <cstring>
#include <vector>

#include "foundation/FileUtils.h"
#include "foundation/Translate.h"
#include "inputs/CleanMerge.h"
#include "inputs/JobManager.h"
#include "inputs/JobNotes.h"
#include "inputs/PageOperation.h"
#include "platform/core/MessageBoxes.h"

namespace {

std::string CommandText(const char* text) {
  return TranslateText(text);
}

// Shows the text and yields false on every call, so a command can report a problem and fail with a
// single return statement.
bool WarnCommand(const std::string& text) {
  ShowWarningText(text.c_str());
  return false;
}

// "Disk:In:Sub:" for the path "Sub:Cyan.tif", empty without a sub-folder
// (or for one that would not lie inside the folder).
std::string FolderOfSubFolder(const std::string& folder, const std::string& path) {
  // The last colon ends the folder part, and the kept piece includes it: "Sub:Cyan.tif" gives
  // "Sub:", while "Cyan.tif" and ":Cyan.tif" both give the empty result.
  const size_t colon = path.rfind(':');
  return colon == std::string::npos || colon == 0
             ? std::string()
             : SubFolderPath(folder, path.substr(0, colon + 1));
}

}  // namespace

// The base class has no engine of its own. CleanSelected and MergeSelected test for null and fail
// before any separation is processed.
std::unique_ptr<CCleanManager> CJobManager::NewCleanManager() const {
  return nullptr;
}
std::unique_ptr<CMergeManager> CJobManager::NewMergeManager() const {
  return nullptr;
}

// One expansion defines both overrides for one input kind by pasting its name into the class
// names: RIP gives CRIPJobManager::NewCleanManager, which returns a CRIPCleanManager, and the
// matching merge pair. Each engine receives the job manager's workspace.
#define PREPRESS_KIND_ENGINES(Kind)                                             \
  std::unique_ptr<CCleanManager> C##Kind##JobManager::NewCleanManager() const { \
    return std::make_unique<C##Kind##CleanManager>(GetWorkSpaceManager());      \
  }                                                                             \
  std::unique_ptr<CMergeManager> C##Kind##JobManager::NewMergeManager() const { \
    return std::make_unique<C##Kind##MergeManager>(GetWorkSpaceManager());      \
  }
PREPRESS_KIND_ENGINES(RIP)
PREPRESS_KIND_ENGINES(LEN)
PREPRESS_KIND_ENGINES(PDI)
PREPRESS_KIND_ENGINES(TIFF)
PREPRESS_KIND_ENGINES(RAS)
#undef PREPRESS_KIND_ENGINES

// ---------------------------------------------------------------------------
// Approve and reject

bool CJobManager::ApproveJobs(bool& listChanged) {
  return MoveJobsToStatus(true, listChanged);
}

bool CJobManager::RejectJobs(bool& listChanged) {
  return MoveJobsToStatus(false, listChanged);
}

// Handles the open jobs one after another: files first, then the status, then the notes. A failure
// or a refused question ends the whole command at once, and jobs finished before that keep their
// new status.
bool CJobManager::MoveJobsToStatus(bool approve, bool& listChanged) {
  listChanged = false;
  const char* question = approve ? "Are you sure you want to Approve this Job?"
                                 : "Are you sure you want to Reject this Job?";
  // The opposite decision is also a valid starting point, so a rejected job can be approved
  // directly and the other way round. A job that already has the target status matches none of the
  // accepted ones and is skipped.
  const int32_t other = approve ? kJobRejected : kJobApproved;
  const int32_t target = approve ? kJobApproved : kJobRejected;
  const char* title =
      approve ? "Error in Approving Page/Separation." : "Error in Rejecting Page/Separation.";
  const char* folderError =
      approve ? "Could not Create Approved Folder:" : "Could not Create Rejected Folder:";
  if (!AskOKCancelQuestion(CommandText(question).c_str())) return false;

  const std::string input = InputFolder();
  std::string targetFolder;
  if (!JobFolderForKind(target, input.c_str(), targetFolder)) return false;
  // Once a job moved, the list is saved on every return.
  bool changed = false;
  // The command succeeds only if both its own work and the save did. While nothing has changed the
  // stored list is left alone.
  auto finish = [&](bool ok) {
    const bool saved = changed ? SaveJobs() : true;
    return ok && saved;
  };

  for (int32_t j = 0; j < GetJobCount(); ++j) {
    SJobEntry& job = *GetJob(j);
    if (job.open == 0) continue;
    if (job.status != kJobInInputFolder && job.status != kJobHeld && job.status != other) continue;
    std::string sourceFolder;
    if (!JobFolder(job, sourceFolder)) continue;
    // The path and the existence of the notes are settled before the lock is taken and the status
    // changes. Later the lookup could give a different path, and a file made by the lock could
    // pass for real notes.
    std::string notes;
    const bool hadNotes = GetJobNotesPath(job, notes) && FileExists(notes.c_str());
    JobNotesLock lock(input);
    if (!lock.Acquire(job)) return finish(false);

    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const SPageEntry& page = job.GetPage(p);
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        const SSeparationEntry& separation = page.GetSeparation(s);
        // Separations can share a file, and index 0 stands for it. A file with indexes 0 to 3 is
        // therefore moved once, not four times.
        if (separation.indexInFile != 0) continue;
        const std::string source = PathInFolder(sourceFolder, separation.path);
        const std::string destination = PathInFolder(targetFolder, separation.path);
        // A name that would lie outside its folder is never moved.
        if (source.empty() || destination.empty()) {
          ShowSeparationError(j, p, s, title, "Could not Move File:");
          return finish(false);
        }
        // The target folder is made only when a first file is about to move, so a run that moves
        // nothing creates none.
        if (!IsFolder(targetFolder.c_str()) && !CreateFolder(targetFolder.c_str())) {
          ShowSeparationError(j, p, s, title, folderError);
          return finish(false);
        }
        const std::string subFolder = FolderOfSubFolder(targetFolder, separation.path);
        // The result of making the sub-folder is not tested here; the two tested moves below
        // decide whether the command goes on.
        if (!subFolder.empty() && !IsFolder(subFolder.c_str())) CreateFolder(subFolder.c_str());
        // The file travels under a temporary name and takes its final name in a second move, so
        // the final name appears only once the first move has succeeded.
        const std::string temporary = TemporaryName(destination);
        if (FileExists(destination.c_str())) {
          // Refusing stops the whole command, not just this file.
          if (!AskToContinue(title, "File already exists:", separation.path)) return finish(false);
          ::DeleteFile(destination.c_str());
        }
        if (!MoveFile(source.c_str(), temporary.c_str(), nullptr)) {
          ShowSeparationError(j, p, s, title, "Could not Move File:");
          return finish(false);
        }
        // From here the job is split between two folders until it has moved.
        changed = true;
        if (!MoveFile(temporary.c_str(), destination.c_str(), nullptr)) {
          // The job still has its old status at this point, and that status decides where its
          // files are looked for, so the file goes back to the source folder.
          MoveFile(temporary.c_str(), source.c_str(), nullptr);
          ShowSeparationError(j, p, s, title, "Could not Rename File:");
          return finish(false);
        }
      }
    }
    // The lock file made for this run goes with the old status; notes that
    // existed follow the job.
    lock.Release(job);
    // The status selects the job's folder, so it may change only after the last file has arrived;
    // changing it earlier would make the remaining files unfindable for the list.
    job.status = target;
    changed = true;
    std::string moved;
    // This second lookup works with the new status. A failed move of the notes does not fail the
    // command.
    if (hadNotes && GetJobNotesPath(job, moved) && moved != notes)
      MoveFile(notes.c_str(), moved.c_str(), nullptr);
  }
  listChanged = true;
  // A confirmed run that reaches the end writes the list even if no job qualified.
  changed = true;
  return finish(true);
}

// ---------------------------------------------------------------------------
// Merge, modify and clean

int32_t CJobManager::MarkSelectedInOpenJobs(std::string& sharedFile) {
  // The first pass sets the marks of every open job and counts them; the second looks for a marked
  // separation that shares its file. The count is returned either way, and sharedFile names the
  // first such file or stays empty.
  int32_t marked = 0;
  for (int32_t j = 0; j < GetJobCount(); ++j) {
    if (GetJob(j)->open == 0) continue;
    int32_t count = 0;
    MarkSelectedForOperation(j, count);
    marked += count;
  }
  sharedFile.clear();
  for (int32_t j = 0; marked > 0 && j < GetJobCount(); ++j) {
    const SJobEntry& job = *GetJob(j);
    if (job.open == 0) continue;
    for (int32_t p = 0; p < job.GetPageCount(); ++p)
      for (int32_t s = 0; s < job.GetPage(p).GetSeparationCount(); ++s) {
        const SSeparationEntry& separation = job.GetPage(p).GetSeparation(s);
        // Either sign is enough: a page with more than one channel per file, or a separation that
        // is not the first in its file.
        if (separation.operationMark != 0 &&
            (job.GetPage(p).channelsInFile > 1 || separation.indexInFile != 0)) {
          sharedFile = FillOperationPaths(j, p, s).fullPath;
          return marked;
        }
      }
  }
  return marked;
}
// Works in phases: mark the selection in all open jobs, feed every marked separation to one merge
// manager, then commit the single result to the first separation and retire the others. jobRemoved
// and pageRemoved tell the caller that positions in the list have shifted.
bool CJobManager::MergeSelected(bool& jobRemoved, bool& pageRemoved, bool& done, uint8_t& polarity,
                                CCoreHelper* progress) {
  jobRemoved = pageRemoved = done = false;
  if (!AskOKCancelQuestion(
          CommandText("Are you sure you want to Merge these Separations?").c_str()))
    return false;
  SOperationDetails details;
  details.kind = OperationKind::kMerge;
  details.polarity = polarity;
  details.replaceSource = 1;
  const std::string input = InputFolder();

  // Nothing runs without a source, and no file holding several separations
  // is rewritten as one.
  std::string sharedFile;
  if (MarkSelectedInOpenJobs(sharedFile) == 0) return false;
  if (!sharedFile.empty())
    return WarnCommand(CommandText("Error in Merging Separation:") + "\r  " + sharedFile);

  std::unique_ptr<CMergeManager> merge = NewMergeManager();
  if (!merge) return false;
  // Keeps the details as prepared for the first separation. The loop overwrites details.sourcePath
  // for each later one, while the commit phase needs the original set.
  SOperationDetails first;
  bool haveFirst = false;
  for (int32_t j = 0; j < GetJobCount(); ++j) {
    SJobEntry& job = *GetJob(j);
    if (job.open == 0) continue;
    JobNotesLock lock(input);
    if (!lock.Acquire(job)) return false;
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      for (int32_t s = 0; s < job.GetPage(p).GetSeparationCount(); ++s) {
        if (job.GetPage(p).GetSeparation(s).operationMark == 0) continue;
        if (!haveFirst) {
          // Only the first marked separation is prepared. Its temporary path, colorant and
          // polarity hold for the whole merge; the later ones contribute just their source path.
          if (!PrepareOperation(j, p, s, details, true, progress)) return false;
          polarity = details.polarity;
          merge->SetOutput(context_.input, details.temporaryPath, details.colorantName);
          first = details;
          haveFirst = true;
        } else {
          details.sourcePath = FillOperationPaths(j, p, s).fullPath;
        }
        if (!merge->AddSeparation(details.sourcePath)) {
          merge.reset();
          return WarnCommand(CommandText("Error in Merging Separation:") + "\r  " +
                             FillOperationPaths(j, p, s).fullPath);
        }
      }
    }
    // This lock covers only the adding of the job's separations; the commit loop below takes a new
    // one for each job.
    lock.Release(job);
  }
  if (!merge->MergeSeparations(polarity, progress)) {
    merge.reset();  // deletes the partial result
    ::DeleteFile(first.temporaryPath.c_str());
    return false;
  }
  merge.reset();

  // Commit: the first separation takes the result, the others leave the
  // list; whatever was committed is saved, also after a failure.
  bool ok = true;
  bool firstDone = false;
  for (int32_t j = 0; ok && j < GetJobCount(); ++j) {
    SJobEntry& job = *GetJob(j);
    if (job.open == 0) continue;
    JobNotesLock lock(input);
    if (!lock.Acquire(job)) {
      ok = false;
      break;
    }
    for (int32_t p = 0; ok && p < job.GetPageCount(); ++p) {
      bool pageChanged = false;
      for (int32_t s = 0; ok && s < job.GetPage(p).GetSeparationCount(); ++s) {
        SSeparationEntry& separation = job.GetPage(p).GetSeparation(s);
        if (separation.operationMark == 0) continue;
        // Cleared while the entry is certainly still in the list, because the retire call below
        // can take it out.
        separation.operationMark = 0;
        if (!firstDone) {
          firstDone = true;
          ok = CommitOperationResult(j, p, s, first, progress, pageChanged);
          continue;
        }
        const OperationPaths own = FillOperationPaths(j, p, s);
        // A retired separation is described by its own source path, file name and colorant, and
        // shares all other details with the merged result.
        SOperationDetails retired = first;
        retired.sourcePath = own.fullPath;
        retired.fileName = own.relativePath;
        retired.colorantName = own.colorantName;
        ok = RetireMergedSeparation(j, p, s, retired, pageChanged);
      }
      if (!ok) break;
      // A page left without separations is removed, and the step back makes the loop visit the
      // page that slides into its place: if page 1 goes, p drops to 0 and the next round looks at
      // 1 again, the former page 2.
      if (job.GetPage(p).GetSeparationCount() == 0) {
        if (!job.RemovePage(p)) {
          ok = false;
          break;
        }
        pageRemoved = true;
        --p;
      } else if (pageChanged) {
        RewriteSeparationCounts(j, p);
      }
    }
    if (ok && job.GetPageCount() == 0) {
      // RemoveJob destroys the entry that job refers to, so the lock has to be released first. The
      // index then steps back for the same reason as with pages.
      lock.ReleaseRemovedJob(job);
      if (!RemoveJob(j)) {
        ok = false;
        break;
      }
      jobRemoved = true;
      --j;
    } else {
      lock.Release(job);
    }
  }
  const bool saved = SaveJobs();
  if (!ok) return false;
  // done reports that the merge was committed in full. It stays true when only the save failed,
  // although the return value is then false.
  done = true;
  return saved;
}

// Finishes each separation before starting the next: prepare, move or copy the file, rename,
// commit. A failure therefore leaves the earlier ones committed, and finish saves them. One
// details object serves all jobs, so settings carry over from one separation to the next.
bool CJobManager::ModifySelected(bool& jobNameChanged, bool& secondFlag, bool& done,
                                 CCoreHelper* progress) {
  jobNameChanged = secondFlag = done = false;
  if (!AskOKCancelQuestion(
          CommandText("Are you sure you want to Modify these Separations?").c_str()))
    return false;
  SOperationDetails details;
  details.kind = OperationKind::kModify;
  details.overwrite = 1;
  details.jobNameChanged = 0;
  const std::string input = InputFolder();
  bool changed = false;
  auto finish = [&](bool ok) {
    const bool saved = changed ? SaveJobs() : true;
    return ok && saved;
  };

  for (int32_t j = 0; j < GetJobCount(); ++j) {
    SJobEntry& job = *GetJob(j);
    if (job.open == 0) continue;
    JobNotesLock lock(input);
    if (!lock.Acquire(job)) return finish(false);
    int32_t count = 0;
    // Marks are set job by job here. A job without a selection is no error; its loops simply find
    // nothing to do.
    MarkSelectedForOperation(j, count);
    bool renameJob = false;
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      bool pageChanged = false;
      for (int32_t s = 0; s < job.GetPage(p).GetSeparationCount(); ++s) {
        SSeparationEntry& separation = job.GetPage(p).GetSeparation(s);
        if (separation.operationMark == 0) continue;
        separation.operationMark = 0;
        if (!PrepareOperation(j, p, s, details, true, progress)) return finish(false);
        ++details.preparedCount;
        const std::string path = FillOperationPaths(j, p, s).fullPath;
        // overwrite starts as 1, so this branch runs only after a call that takes details, such as
        // PrepareOperation, has cleared it. The file then goes to its destination, moved if the
        // source is to be replaced and copied otherwise.
        if (details.overwrite == 0) {
          if (details.replaceSource != 0) {
            if (!MoveFile(details.sourcePath.c_str(), details.destinationPath.c_str(), progress))
              return finish(
                  WarnCommand(CommandText("Error in Renaming Separation:") + "\r  " + path));
          } else if (!CopyFile(details.sourcePath.c_str(), details.destinationPath.c_str(),
                               progress)) {
            return finish(WarnCommand(CommandText("Error in Copying Separation:") + "\r  " + path));
          }
          // A file has now been moved or copied, so the list is saved even if a later step for
          // this separation fails.
          changed = true;
        }
        // The display name is updated only after the last page, so each selected separation of the
        // job still sees the difference. If a job "A" with three selected separations becomes "B",
        // all three files receive the new name.
        const bool newJobName = details.jobName != job.displayName;
        if (newJobName) {
          jobNameChanged = true;
          details.jobNameChanged = 1;
          renameJob = true;
        }
        if ((newJobName || details.colorantName != job.GetPage(p).GetSeparation(s).colorantName) &&
            !SetSeparationName(context_.input, details.destinationPath, details.jobName.c_str(),
                               details.colorantName.c_str()))
          return finish(false);
        if (!CommitOperationResult(j, p, s, details, progress, pageChanged)) return finish(false);
        changed = true;
      }
      if (pageChanged) RewriteSeparationCounts(j, p);
    }
    // Uses the name left in details by the last separation prepared in this job.
    if (renameJob) job.SetDisplayName(details.jobName.c_str());
    lock.Release(job);
  }
  done = true;
  changed = true;
  return finish(true);
}

// Runs prepare, clean and commit separately for each selected separation. polarity and
// neighbourhood go in as starting values and come back as the preparation left them.
bool CJobManager::CleanSelected(bool& done, uint8_t& polarity, int32_t& neighbourhood,
                                CCoreHelper* progress) {
  done = false;
  if (!AskOKCancelQuestion(
          CommandText("Are you sure you want to Clean these Separations?").c_str()))
    return false;
  SOperationDetails details;
  details.kind = OperationKind::kClean;
  details.polarity = polarity;
  details.cleanNeighbourhood = neighbourhood;
  details.overwrite = 1;
  const std::string input = InputFolder();

  std::string sharedFile;
  // Makes the same two refusals as MergeSelected, before any job is locked.
  if (MarkSelectedInOpenJobs(sharedFile) == 0) return false;
  if (!sharedFile.empty())
    return WarnCommand(CommandText("Error in Adding Separation:") + "\r  " + sharedFile);

  bool changed = false;
  auto finish = [&](bool ok) {
    const bool saved = changed ? SaveJobs() : true;
    return ok && saved;
  };
  for (int32_t j = 0; j < GetJobCount(); ++j) {
    SJobEntry& job = *GetJob(j);
    if (job.open == 0) continue;
    JobNotesLock lock(input);
    if (!lock.Acquire(job)) return finish(false);
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      bool pageChanged = false;
      for (int32_t s = 0; s < job.GetPage(p).GetSeparationCount(); ++s) {
        SSeparationEntry& separation = job.GetPage(p).GetSeparation(s);
        if (separation.operationMark == 0) continue;
        separation.operationMark = 0;
        if (!PrepareOperation(j, p, s, details, true, progress)) return finish(false);
        polarity = details.polarity;
        neighbourhood = details.cleanNeighbourhood;
        // Each separation gets an engine of its own because each has its own output file, whereas
        // a merge feeds all of them into one.
        std::unique_ptr<CCleanManager> clean = NewCleanManager();
        if (!clean) return finish(false);
        clean->SetOutput(context_.input, details.temporaryPath, details.colorantName);
        if (!clean->AddSeparation(details.sourcePath)) {
          clean.reset();
          return finish(WarnCommand(CommandText("Error in Adding Separation:") + "\r  " +
                                    details.sourcePath));
        }
        // The outcome is kept in a variable because the engine is destroyed before the outcome is
        // acted on.
        const bool cleaned =
            clean->CleanSeparations(details.polarity, details.cleanNeighbourhood, progress);
        clean.reset();  // a failed clean deletes its result
        if (!cleaned) {
          ::DeleteFile(details.temporaryPath.c_str());
          return finish(false);
        }
        if (!CommitOperationResult(j, p, s, details, progress, pageChanged)) return finish(false);
        changed = true;
      }
      if (pageChanged) RewriteSeparationCounts(j, p);
    }
    lock.Release(job);
  }
  done = true;
  changed = true;
  return finish(true);
}
