#pragma once
// Job notes: a plain text file beside a job's files, named after the job, to
// which notes are appended in the Mac Roman character set, each ended by a
// carriage return. The same file is the job's lock: a job action opens it
// exclusively while it changes the job (JobNotesLock), so that two Viewers
// never change one job at the same time.
//
// Of the job manager these need only the input's folder (an HFS folder path
// ending in ":"), which is passed in.

#include <string>

#include "foundation/FileStream.h"
#include "foundation/JobRecords.h"

// Jobs in the input, held, approved or rejected folder with a job number,
// or with job number 0 and a display name.
bool CanHaveNotes(const SJobEntry& job);

// The job's status folder, then the job number in eight upper-case
// hexadecimal digits or, for job number 0, the display name with every ":"
// made "_", then ".txt". False, path untouched, for a job without notes and
// for a path longer than an HFS path may be.
bool GetJobNotesPath(const char* inputFolder, const SJobEntry& job, std::string& path);

// Opens the notes file exclusively into the stream, creating it when
// missing. While another opener holds it the open is retried, yielding to
// the event loop; after each 600 ticks of waiting the user is asked whether
// to go on waiting, and No (or no question box) answers false. Any other
// failure (the file cannot be made, no permission, a path too long) answers
// false at once. True without opening anything for a job without notes.
bool OpenJobNotes(const char* inputFolder, const SJobEntry& job, CFileStream& stream);
void CloseJobNotes(CFileStream& stream);

// Appends the text, in Mac Roman (characters it lacks become "?"), and a
// carriage return at the end of the notes file. Without a stream the file
// is created when missing and opened for this call only; a stream from
// OpenJobNotes is used as it is. False for a job without notes or when the
// file cannot be opened or written.
bool AppendJobNote(const char* inputFolder, const SJobEntry& job, const char* text,
                   CFileStream* stream);

// Deletes the notes file: true for a job without notes, false when there is
// no file to delete.
bool DeleteJobNotes(const char* inputFolder, const SJobEntry& job);

// The lock every job action takes around its changes of one job:
//   JobNotesLock lock(inputFolder);
//   if (!lock.Acquire(job)) return false;   // the user declined to wait
//   ... change the job's files and records ...
//   lock.Release(job);                       // or ReleaseRemovedJob(job)
// A notes file that the lock itself created is deleted again on release, so
// that a lock leaves no empty notes file behind. Destroying a held lock
// releases it for the job it was acquired for.
class JobNotesLock {
 public:
  explicit JobNotesLock(std::string inputFolder) : inputFolder_(std::move(inputFolder)) {}
  ~JobNotesLock();
  JobNotesLock(const JobNotesLock&) = delete;
  JobNotesLock& operator=(const JobNotesLock&) = delete;

  bool Acquire(const SJobEntry& job);
  // Closes the file; deletes it when it did not exist before Acquire and the
  // job (as it is now, perhaps in another status folder) still has notes.
  void Release(const SJobEntry& job);
  // For an action that removed the job: closes and deletes the notes file.
  void ReleaseRemovedJob(const SJobEntry& job);
  // The open notes file (not open for a job without notes), for AppendJobNote.
  CFileStream& Stream() { return stream_; }

 private:
  void Finish(const SJobEntry& job, bool removeNotes);

  std::string inputFolder_;
  CFileStream stream_;
  bool held_ = false;
  bool existedBefore_ = false;
  std::string acquiredPath_;
};
