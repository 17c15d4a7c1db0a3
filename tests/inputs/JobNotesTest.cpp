#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/FileUtils.h"
#include "inputs/JobNotes.h"
#include "platform/clock/Ticks.h"
#include "platform/core/ProgramName.h"
#include "platform/core/Scripted.h"
#include "platform/files/FileIO.h"
#include "platform/files/ScratchVolume.h"
#include "tests/foundation/HeldElsewhere.h"
#include "tests/support/CommandOutput.h"

namespace {

using platform::ScratchVolume;

SJobEntry NoteJob(int32_t status, int32_t number, const char* name = "") {
  SJobEntry job;
  job.status = status;
  job.jobNumber = number;
  EXPECT_TRUE(job.SetDisplayName(name));
  return job;
}

std::string ReadNoteFile(const std::string& posix) {
  std::ifstream in(posix, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FilesBelow(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), dir).string());
  return out;
}

TEST(JobNotes, PathsAndJobsWithoutNotes) {
  const std::string deep = "Vol:" + std::string(130, 'f') + ":";
  const std::string longName(126, 'n');
  const std::string longPath = "Vol:In:" + longName + ".txt";
  const struct {
    SJobEntry job;
    const char* folder;
    const char* expected;  // null: no path
  } cases[] = {
      {NoteJob(kJobApproved, 300), "Vol:In:", "Vol:In:TVDApproved:0000012C.txt"},
      {NoteJob(kJobInInputFolder, 0, "Proof:A"), "Vol:In:", "Vol:In:Proof_A.txt"},
      {NoteJob(kJobHeld, 0, "a::b"), "Vol:In:", "Vol:In:TVDHold:a__b.txt"},
      {NoteJob(kJobRejected, 0, "x:y:z"), "Vol:In:", "Vol:In:TVDRejected:x_y_z.txt"},
      {NoteJob(kJobInInputFolder, 0, ":"), "Vol:In:", "Vol:In:_.txt"},
      {NoteJob(kJobHeld, 0x7FFFFFFF, "ignored"), "Vol:In:", "Vol:In:TVDHold:7FFFFFFF.txt"},
      {NoteJob(kJobInInputFolder, 0, longName.c_str()), "Vol:In:", longPath.c_str()},
      // Too long for an HFS path: refused rather than cut or overflowed.
      {NoteJob(kJobInInputFolder, 0, longName.c_str()), deep.c_str(), nullptr},
      {NoteJob(kJobInInputFolder, -1, "named"), "Vol:In:", nullptr},
      {NoteJob(kJobInInputFolder, 0, ""), "Vol:In:", nullptr},
      {NoteJob(kJobActiveInRIP, 5), "Vol:In:", nullptr},
      {NoteJob(kJobMediaSaving, 5), "Vol:In:", nullptr},
      {NoteJob(kJobNoStatus, 5), "Vol:In:", nullptr},
      {NoteJob(kJobOutput, 5), "Vol:In:", nullptr},
  };
  for (const auto& c : cases) {
    std::string path = "unchanged";
    const bool found = GetJobNotesPath(c.folder, c.job, path);
    if (c.expected == nullptr) {
      EXPECT_FALSE(found) << c.job.displayName << " " << c.job.status;
      EXPECT_EQ(path, "unchanged");
    } else {
      EXPECT_TRUE(found) << c.expected;
      EXPECT_EQ(path, c.expected);
    }
  }
}

TEST(JobNotes, JobWithoutNotesOpensNothingAndDeletesNothing) {
  ScratchVolume vol("NotesVol");
  for (int32_t status : {kJobActiveInRIP, kJobMediaSaving, kJobNoStatus, kJobOutput}) {
    const SJobEntry job = NoteJob(status, 12);
    CFileStream stream;
    EXPECT_TRUE(OpenJobNotes("NotesVol:In:", job, stream)) << status;
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_TRUE(DeleteJobNotes("NotesVol:In:", job));
    EXPECT_FALSE(AppendJobNote("NotesVol:In:", job, "x", nullptr));
  }
  EXPECT_TRUE(FilesBelow(vol.Dir()).empty());
}

TEST(JobNotes, NamesWithColonsStayInsideTheStatusFolder) {
  ScratchVolume vol("NotesVol");
  for (const char* name : {"a::b", "x:y:z", "::up", "end::"}) {
    CFileStream stream;
    EXPECT_TRUE(OpenJobNotes("NotesVol:In:", NoteJob(kJobHeld, 0, name), stream)) << name;
  }
  std::vector<std::string> files = FilesBelow(vol.Dir());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"In/TVDHold/__up.txt", "In/TVDHold/a__b.txt",
                                             "In/TVDHold/end__.txt", "In/TVDHold/x_y_z.txt"}));
}

TEST(JobNotes, AppendedNotesEndInCarriageReturnsInMacRoman) {
  ScratchVolume vol("NotesVol");
  const SJobEntry job = NoteJob(kJobApproved, 300);
  const std::string file = vol.Posix("In/TVDApproved/0000012C.txt");
  // No stream: the file and its folder are made for the call.
  EXPECT_TRUE(AppendJobNote("NotesVol:In:", job, "checked", nullptr));
  EXPECT_TRUE(AppendJobNote("NotesVol:In:", job, "checked", nullptr));
  EXPECT_EQ(ReadNoteFile(file), "checked\rchecked\r");

  // Through the locked stream the note goes to the end as well.
  CFileStream stream;
  ASSERT_TRUE(OpenJobNotes("NotesVol:In:", job, stream));
  EXPECT_TRUE(AppendJobNote("NotesVol:In:", job, "Café é, ☃", &stream));
  CloseJobNotes(stream);
  EXPECT_FALSE(stream.IsOpen());
  const std::string bytes = ReadNoteFile(file);
  EXPECT_EQ(bytes.substr(16), "Caf\x8E \x8E, ?\r");

  // An independent converter reads the file back as written.
  const std::string command = "iconv -f MACINTOSH -t UTF-8 '" + file + "'";
  bool ok = false;
  std::string decoded = RunCommand(command, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(decoded, "checked\rchecked\rCafé é, ?\r");

  EXPECT_TRUE(DeleteJobNotes("NotesVol:In:", job));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(DeleteJobNotes("NotesVol:In:", job));  // nothing left to delete
}

// Advances the manual clock on every yield to the event loop, so that the
// waiting loop runs through its time-outs at once.
class TickingCore : public CScriptedCoreHelper {
 public:
  explicit TickingCore(platform::ManualTicks& clock) : clock_(clock) {}
  void YieldToEvents() override {
    ++eventYields;
    clock_.Advance(50);
  }

 private:
  platform::ManualTicks& clock_;
};

class TimedBoxes : public CScriptedMessageBoxes {
 public:
  explicit TimedBoxes(platform::ManualTicks& clock) : clock_(clock) {}
  bool AskYesNo(const char* question) override {
    askedAt.push_back(clock_.Now());
    return CScriptedMessageBoxes::AskYesNo(question);
  }
  std::vector<uint64_t> askedAt;

 private:
  platform::ManualTicks& clock_;
};

TEST(JobNotes, AnotherHolderMakesItWaitAndAsk) {
  ScratchVolume vol("NotesVol");
  const SJobEntry job = NoteJob(kJobInInputFolder, 7);
  ASSERT_TRUE(CreateFile("NotesVol:In:00000007.txt"));
  HeldElsewhere holder("NotesVol:In:00000007.txt");
  ASSERT_TRUE(holder.Held());
  {
    platform::ManualTicks clock(1000);
    TickingCore core(clock);
    TimedBoxes boxes(clock);
    boxes.QueueAnswer(true);  // wait again; the next question finds No
    CFileStream stream;
    EXPECT_FALSE(OpenJobNotes("NotesVol:In:", job, stream));
    EXPECT_FALSE(stream.IsOpen());
    // Silent for more than 600 ticks, then asked; Yes waits as long again.
    EXPECT_EQ(boxes.askedAt, (std::vector<uint64_t>{1650, 2300}));
    const std::string question = std::string("Another user of ") + GetProgramName() +
                                 " is currently using the Job Notes. Do you want to re-try?";
    EXPECT_EQ(boxes.questions, (std::vector<std::string>{question, question}));
    EXPECT_EQ(core.eventYields, 26);
  }
  ASSERT_TRUE(holder.Release());

  CScriptedMessageBoxes boxes;
  CFileStream stream;
  EXPECT_TRUE(OpenJobNotes("NotesVol:In:", job, stream));
  EXPECT_TRUE(boxes.questions.empty());
}

TEST(JobNotes, OtherFailuresAnswerFalseWithoutWaiting) {
  ScratchVolume vol("NotesVol");
  platform::ManualTicks clock;
  TickingCore core(clock);
  CScriptedMessageBoxes boxes;
  boxes.QueueAnswer(true);
  CFileStream stream;
  // The status folder's place is taken by a file: the notes file cannot be made.
  ASSERT_TRUE(CreateFile("NotesVol:In:TVDHold"));
  EXPECT_FALSE(OpenJobNotes("NotesVol:In:", NoteJob(kJobHeld, 3), stream));
  // The file exists but the open fails for another reason than a holder.
  ASSERT_TRUE(CreateFile("NotesVol:In:00000003.txt"));
  platform::SetFileHook(
      [](const platform::FileEvent& e) { return e.op == platform::FileOp::Open ? EIO : 0; });
  EXPECT_FALSE(OpenJobNotes("NotesVol:In:", NoteJob(kJobInInputFolder, 3), stream));
  platform::SetFileHook({});
  EXPECT_TRUE(boxes.questions.empty());
  EXPECT_EQ(core.eventYields, 0);
  // A path too long for the file system is a failure, not a job without notes.
  EXPECT_FALSE(OpenJobNotes(("NotesVol:" + std::string(200, 'd') + ":").c_str(),
                            NoteJob(kJobInInputFolder, 0, std::string(100, 'n').c_str()), stream));
}

TEST(JobNotes, LockLeavesNoNotesFileItMadeItself) {
  ScratchVolume vol("NotesVol");
  const std::string folder = "NotesVol:In:";
  const SJobEntry job = NoteJob(kJobHeld, 9);
  {
    JobNotesLock lock(folder);
    ASSERT_TRUE(lock.Acquire(job));
    EXPECT_TRUE(FileExists("NotesVol:In:TVDHold:00000009.txt"));
    CFileStream other;  // the lock keeps other exclusive openers out
    EXPECT_FALSE(other.Open("NotesVol:In:TVDHold:00000009.txt", 11));
    EXPECT_EQ(other.GetError(), CFileStream::kLocked);
    lock.Release(job);
  }
  EXPECT_FALSE(FileExists("NotesVol:In:TVDHold:00000009.txt"));

  // An existing notes file survives the lock, and a note written under it.
  ASSERT_TRUE(AppendJobNote(folder.c_str(), job, "kept", nullptr));
  {
    JobNotesLock lock(folder);
    ASSERT_TRUE(lock.Acquire(job));
    EXPECT_TRUE(AppendJobNote(folder.c_str(), job, "more", &lock.Stream()));
    lock.Release(job);
  }
  EXPECT_EQ(ReadNoteFile(vol.Posix("In/TVDHold/00000009.txt")), "kept\rmore\r");

  // A lock dropped without release still cleans up; removing the job
  // removes its notes.
  const SJobEntry fresh = NoteJob(kJobApproved, 10);
  { ASSERT_TRUE(JobNotesLock(folder).Acquire(fresh)); }
  EXPECT_FALSE(FileExists("NotesVol:In:TVDApproved:0000000A.txt"));
  {
    JobNotesLock lock(folder);
    ASSERT_TRUE(lock.Acquire(job));
    lock.ReleaseRemovedJob(job);
  }
  EXPECT_FALSE(FileExists("NotesVol:In:TVDHold:00000009.txt"));

  // A job without notes takes no lock and makes no file.
  JobNotesLock none(folder);
  EXPECT_TRUE(none.Acquire(NoteJob(kJobOutput, 4)));
  EXPECT_FALSE(none.Stream().IsOpen());
  none.Release(NoteJob(kJobOutput, 4));
  EXPECT_EQ(FilesBelow(vol.Dir()), std::vector<std::string>{});
}

}  // namespace
