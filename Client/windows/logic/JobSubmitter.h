#pragma once
// Submitting a job: a file copied into a workflow's hot folder, where the
// server finds it. `QVLNewJobSubmitter` copies one file at a time on a
// worker thread through platform/files; the worker posts each status to the
// main thread without waiting, and the main thread hands it to the
// submitter's own progress bar. The copy is written under a hidden temporary
// name beside its final one and renamed when complete, so that the server
// never takes a partial file; a failed copy removes what it wrote.
//
// Also the drop rule of the workflow column and the workflow view: which
// operation a drop of jobs or files is offered.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Common/Utility/Utility.h"

namespace submit {

// Drag operations.
inline constexpr uint32_t kDragNone = 0;
inline constexpr uint32_t kDragCopy = 1;
inline constexpr uint32_t kDragMove = 16;

// What a drop offers, as the view saw it.
struct DropOffer {
  bool onItem = false;         // on a row or item, not between two
  bool hasJobData = false;     // jobs dragged from the jobs outline
  uint32_t sourceMask = 0;     // the drag source's operations (kDragCopy | kDragMove)
  bool hasURLOrFiles = false;  // a URL or file names
};

// The operation offered: jobs are moved (restarted) when the mask holds move
// and `canRestart` says so, else copied when it holds copy and `canCopy`
// says so; files are copied; anything else, or a drop between rows, none.
uint32_t WorkflowDropOperation(const DropOffer& offer, const std::function<bool()>& canRestart,
                               const std::function<bool()>& canCopy);

enum class CopyStage {
  kIdle,      // not started
  kCopying,   // bytes are being copied
  kComplete,  // the whole file is in the hot folder under its own name
  kFailed,    // stopped; nothing of it is left in the hot folder
};

// One status of a copy, as the main thread receives it.
struct CopyStatus {
  CopyStage stage = CopyStage::kIdle;
  int64_t bytesCompleted = 0;
  int64_t size = 0;    // the source's size when the copy started
  int error = 0;       // errno of a failure
  std::string file{};  // the source's name
};

// The window's progress bar, as the submitter drives it. Main thread only.
class SubmitProgress {
 public:
  virtual ~SubmitProgress() = default;
  virtual void setIndeterminate(bool on) = 0;
  virtual void setMaxValue(double value) = 0;
  virtual void setDoubleValue(double value) = 0;
};

class QVLNewJobSubmitter {
 public:
  // Bytes read and written at a time.
  static constexpr size_t kDefaultChunk = 256 * 1024;

  QVLNewJobSubmitter();
  // Stores the bar and configures it.
  explicit QVLNewJobSubmitter(SubmitProgress* bar);
  // A copy still running is stopped and its partial file removed (the
  // worker is joined).
  ~QVLNewJobSubmitter();
  QVLNewJobSubmitter(const QVLNewJobSubmitter&) = delete;
  QVLNewJobSubmitter& operator=(const QVLNewJobSubmitter&) = delete;

  void setDestFSRef(const FSRef& ref) { destFSRef_ = ref; }
  const FSRef& destFSRef() const { return destFSRef_; }
  void setSourceFile(const std::string& path) { sourceFile_ = path; }
  const std::string& sourceFile() const { return sourceFile_; }
  // errno of a failed reading of the source's attributes (0 none).
  int errorState() const { return errorState_; }
  void setErrorState(int error) { errorState_ = error; }
  SubmitProgress* progressIndicator() const { return progressIndicator_; }
  void setProgressIndicator(SubmitProgress* bar) { progressIndicator_ = bar; }
  void configureProgressIndicator();
  void setChunkSize(size_t bytes) { chunk_ = bytes ? bytes : kDefaultChunk; }
  // Called on the main thread with each status, after the bar.
  void setStatusObserver(std::function<void(const CopyStatus&)> observer) {
    observer_ = std::move(observer);
  }

  // Starts the copy of the source file into the destination folder under its
  // own name; true when it started. A new copy may start once the last one
  // has completed or failed.
  bool submitJobFile();
  // True once the whole file is in the hot folder (the last status has
  // arrived on the main thread).
  bool isJobSubmitted() const { return status_.stage == CopyStage::kComplete; }
  // True once the copy failed after it started.
  bool hasFailed() const { return status_.stage == CopyStage::kFailed; }
  // The last status the main thread received.
  const CopyStatus& status() const { return status_; }

 private:
  struct Context;
  void Apply(const CopyStatus& status);

  int errorState_ = 0;
  SubmitProgress* progressIndicator_ = nullptr;
  std::string sourceFile_;
  FSRef destFSRef_;
  size_t chunk_ = kDefaultChunk;
  CopyStatus status_;
  std::function<void(const CopyStatus&)> observer_;
  std::shared_ptr<Context> context_;  // the running or last copy
};

}  // namespace submit
