// Submitting a job file: the drop rule of the workflow column and view, and
// the copy into a hot folder on its worker: the bar's top is the whole size
// and the copy is done only once the last byte is in under its own name; a
// write failing midway leaves nothing in the hot folder and one failed
// status; a name already in the hot folder is never overwritten; copies that
// cannot start say so at once. Built into the ThreadSanitizer run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Client/windows/logic/JobSubmitter.h"
#include "platform/files/FileIO.h"
#include "platform/mainqueue/MainQueue.h"

namespace {

namespace fs = std::filesystem;
using submit::CopyStage;
using submit::CopyStatus;
using submit::kDragCopy;
using submit::kDragMove;
using submit::kDragNone;
using submit::QVLNewJobSubmitter;

TEST(WorkflowDropOperationTest, JobsFollowTheSourceMaskFilesAreCopied) {
  struct Case {
    const char* name;
    submit::DropOffer offer;
    bool canRestart, canCopy;
    uint32_t expected;
  };
  const Case cases[] = {
      {"files on a row", {true, false, 0, true}, false, false, kDragCopy},
      {"files between rows", {false, false, 0, true}, true, true, kDragNone},
      {"jobs between rows", {false, true, kDragMove, false}, true, true, kDragNone},
      {"nothing usable", {true, false, kDragCopy, false}, true, true, kDragNone},
      {"jobs moved, restartable",
       {true, true, kDragMove | kDragCopy, false},
       true,
       false,
       kDragMove},
      // Move in the mask decides, even when copying would be allowed.
      {"jobs moved, not restartable",
       {true, true, kDragMove | kDragCopy, false},
       false,
       true,
       kDragNone},
      {"jobs copied", {true, true, kDragCopy, false}, false, true, kDragCopy},
      {"jobs copied, not copyable", {true, true, kDragCopy, false}, true, false, kDragNone},
      {"jobs, empty mask", {true, true, 0, true}, true, true, kDragNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(submit::WorkflowDropOperation(
                  c.offer, [&] { return c.canRestart; }, [&] { return c.canCopy; }),
              c.expected)
        << c.name;
  }
}

// The window's bar as the submitter leaves it.
struct RecordingBar : submit::SubmitProgress {
  bool indeterminate = false;
  double maxValue = 0, value = 0;
  void setIndeterminate(bool on) override { indeterminate = on; }
  void setMaxValue(double v) override { maxValue = v; }
  void setDoubleValue(double v) override { value = v; }
};

// Holds the worker at one file operation until the test lets it go.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false, open = false;
  void Arrive() {
    std::unique_lock lock(mutex);
    reached = true;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  bool WaitReached() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return reached; });
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

class SubmitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClaimMainThread();
    platform::ResetMainQueue();
    root_ = fs::path(::testing::TempDir()) /
            ("submit-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "hot");
    hot_ = (root_ / "hot").string();
  }
  void TearDown() override {
    platform::SetFileHook({});
    platform::DrainMainQueue();
    platform::ResetMainQueue();
    fs::remove_all(root_);
  }

  std::string Source(const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    const fs::path path = root_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Every name in the hot folder, hidden ones too.
  std::vector<std::string> HotFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(hot_))
      names.push_back(entry.path().filename().string());
    return names;
  }
  // Drains the main queue until the submitter's copy has ended.
  static bool DrainUntilEnded(const QVLNewJobSubmitter& s) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!s.isJobSubmitted() && !s.hasFailed()) {
      if (std::chrono::steady_clock::now() > end) return false;
      platform::DrainMainQueue();
      std::this_thread::yield();
    }
    return true;
  }
  QVLNewJobSubmitter& Ready(QVLNewJobSubmitter& s, const std::string& source) {
    s.setSourceFile(source);
    s.setDestFSRef(FSRef{hot_});
    s.setChunkSize(1024);
    s.setStatusObserver([this](const CopyStatus& status) { statuses_.push_back(status); });
    return s;
  }

  fs::path root_;
  std::string hot_;
  std::vector<CopyStatus> statuses_;
};

TEST_F(SubmitterTest, TenThousandBytesAreDoneOnlyOnceTheLastByteIsIn) {
  const std::string source = Source("job 1.pdf", 10000);
  RecordingBar bar;
  QVLNewJobSubmitter submitter(&bar);
  Ready(submitter, source);
  // The worker waits before its last write (bytes 9216 to 9999).
  Gate gate;
  platform::SetFileHook([&](const platform::FileEvent& e) {
    if (e.op == platform::FileOp::Write && e.offset == 9216) gate.Arrive();
    return 0;
  });
  ASSERT_TRUE(submitter.submitJobFile());
  EXPECT_EQ(bar.maxValue, 10000.0);
  EXPECT_FALSE(bar.indeterminate);
  ASSERT_TRUE(gate.WaitReached());
  // Everything the worker posted so far: 9,216 bytes, past size - 1024.
  platform::DrainMainQueue();
  EXPECT_EQ(bar.value, 9216.0);
  EXPECT_FALSE(submitter.isJobSubmitted());
  EXPECT_FALSE(fs::exists(fs::path(hot_) / "job 1.pdf"));
  gate.Open();
  ASSERT_TRUE(DrainUntilEnded(submitter));
  EXPECT_TRUE(submitter.isJobSubmitted());
  EXPECT_EQ(submitter.status().bytesCompleted, 10000);
  EXPECT_EQ(HotFolder(), std::vector<std::string>{"job 1.pdf"});
  EXPECT_EQ(Read(fs::path(hot_) / "job 1.pdf"), Read(source));
  // The finished bar stops counting.
  EXPECT_TRUE(bar.indeterminate);
  EXPECT_EQ(bar.maxValue, 1.0);
  // A file the server can read.
  EXPECT_NE(fs::status(fs::path(hot_) / "job 1.pdf").permissions() & fs::perms::others_read,
            fs::perms::none);
}

TEST_F(SubmitterTest, AWriteFailingMidwayLeavesNothingAndEndsOnce) {
  const std::string source = Source("big.pdf", 10000);
  RecordingBar bar;
  QVLNewJobSubmitter submitter(&bar);
  Ready(submitter, source);
  platform::SetFileHook([](const platform::FileEvent& e) {
    return e.op == platform::FileOp::Write && e.offset >= 4096 ? ENOSPC : 0;
  });
  ASSERT_TRUE(submitter.submitJobFile());
  ASSERT_TRUE(DrainUntilEnded(submitter));
  platform::DrainMainQueue();
  EXPECT_TRUE(submitter.hasFailed());
  EXPECT_FALSE(submitter.isJobSubmitted());
  EXPECT_EQ(submitter.status().error, ENOSPC);
  EXPECT_EQ(submitter.status().bytesCompleted, 4096);
  EXPECT_TRUE(HotFolder().empty());
  int failures = 0;
  for (const CopyStatus& s : statuses_) failures += s.stage == CopyStage::kFailed;
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(statuses_.back().stage, CopyStage::kFailed);
}

TEST_F(SubmitterTest, ANameAlreadyInTheHotFolderIsNeverOverwritten) {
  const std::string source = Source("same.pdf", 3000);
  std::ofstream(fs::path(hot_) / "same.pdf") << "the server's";
  QVLNewJobSubmitter submitter;
  Ready(submitter, source);
  ASSERT_TRUE(submitter.submitJobFile());
  ASSERT_TRUE(DrainUntilEnded(submitter));
  EXPECT_EQ(submitter.status().error, EEXIST);
  EXPECT_EQ(HotFolder(), std::vector<std::string>{"same.pdf"});
  EXPECT_EQ(Read(fs::path(hot_) / "same.pdf"), "the server's");
}

TEST_F(SubmitterTest, CopiesThatCannotStartAnswerFalse) {
  const std::string source = Source("a.pdf", 10);
  RecordingBar bar;
  {
    QVLNewJobSubmitter none(&bar);
    EXPECT_FALSE(none.submitJobFile());  // no source
  }
  {
    QVLNewJobSubmitter missing(&bar);
    Ready(missing, (root_ / "missing.pdf").string());
    EXPECT_FALSE(missing.submitJobFile());
    EXPECT_EQ(missing.errorState(), ENOENT);
    EXPECT_TRUE(bar.indeterminate);
  }
  {
    QVLNewJobSubmitter folder(&bar);
    Ready(folder, hot_);
    EXPECT_FALSE(folder.submitJobFile());
  }
  {
    QVLNewJobSubmitter noDestination(&bar);
    noDestination.setSourceFile(source);
    EXPECT_FALSE(noDestination.submitJobFile());
  }
  // A file of at most 1024 bytes: the bar's top is its size.
  QVLNewJobSubmitter small(&bar);
  Ready(small, source);
  ASSERT_TRUE(small.submitJobFile());
  EXPECT_EQ(bar.maxValue, 10.0);
  ASSERT_TRUE(DrainUntilEnded(small));
  EXPECT_TRUE(small.isJobSubmitted());
  // The same submitter copies the next file of a queue.
  small.setSourceFile(Source("b.pdf", 2048));
  ASSERT_TRUE(small.submitJobFile());
  ASSERT_TRUE(DrainUntilEnded(small));
  std::vector<std::string> names = HotFolder();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

}  // namespace
