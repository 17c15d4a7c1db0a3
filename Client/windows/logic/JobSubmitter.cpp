/*
 * Copies one file into a destination folder on a worker thread and reports progress on the main
 * thread; it also picks the drag operation for a drop on a workflow. submitJobFile checks the
 * source, prepares the bar and starts the worker, whose posted statuses reach Apply, which updates
 * status_, the bar and the observer. The submitter owns the Context shared with the worker, posted
 * statuses hold it weakly and the worker has a plain pointer, so the thread must be joined before
 * the Context goes.
 */
#include "Client/windows/logic/JobSubmitter.h"

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/FileIO.h"
#include "platform/mainqueue/MainQueue.h"

namespace submit {

uint32_t WorkflowDropOperation(const DropOffer& offer, const std::function<bool()>& canRestart,
                               const std::function<bool()>& canCopy) {
  if (!offer.onItem) return kDragNone;
  if (offer.hasJobData) {
    // Move outranks copy: when the source allows both and the job cannot restart, the answer is
    // none, not a copy.
    if (offer.sourceMask & kDragMove) return canRestart() ? kDragMove : kDragNone;
    if (offer.sourceMask & kDragCopy) return canCopy() ? kDragCopy : kDragNone;
    return kDragNone;
  }
  return offer.hasURLOrFiles ? kDragCopy : kDragNone;
}

// What the main thread and the worker of one copy share. `owner` is read and
// written on the main thread only; the worker reads `stop`.
struct QVLNewJobSubmitter::Context {
  QVLNewJobSubmitter* owner = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  std::thread worker;
};

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

struct CopyJob {
  std::string source;
  std::string folder;
  std::string name;
  size_t chunk = QVLNewJobSubmitter::kDefaultChunk;
  int64_t size = 0;
};

}  // namespace

QVLNewJobSubmitter::QVLNewJobSubmitter() = default;

QVLNewJobSubmitter::QVLNewJobSubmitter(SubmitProgress* bar) : progressIndicator_(bar) {
  configureProgressIndicator();
}

QVLNewJobSubmitter::~QVLNewJobSubmitter() {
  if (!context_) return;
  // Clearing owner makes statuses still queued do nothing. The join then waits for the chunk in
  // hand and the worker's clean-up, as stop is tested once per chunk.
  context_->owner = nullptr;
  context_->stop = true;
  if (context_->worker.joinable()) context_->worker.join();
}

void QVLNewJobSubmitter::configureProgressIndicator() {
  if (!progressIndicator_) return;
  progressIndicator_->setIndeterminate(true);
  progressIndicator_->setDoubleValue(0);
}

bool QVLNewJobSubmitter::submitJobFile() {
  if (sourceFile_.empty()) return false;
  if (context_) {
    // One copy at a time per submitter.
    if (!context_->finished) return false;
    // Destroying a joinable std::thread ends the program, so the old worker is joined before its
    // Context is released.
    if (context_->worker.joinable()) context_->worker.join();
    context_->owner = nullptr;
    context_.reset();
  }
  platform::FileInfo info;
  int err = 0;
  if (!platform::StatPath(sourceFile_, info, err) || info.isFolder) {
    errorState_ = err ? err : EISDIR;
    if (progressIndicator_) progressIndicator_->setIndeterminate(true);
    return false;
  }
  if (destFSRef_.path.empty()) return false;
  if (progressIndicator_) {
    progressIndicator_->setMaxValue(static_cast<double>(info.size));
    progressIndicator_->setDoubleValue(0);
    progressIndicator_->setIndeterminate(false);
  }
  CopyJob job{.source = sourceFile_,
              .folder = destFSRef_.path,
              .name = BaseName(sourceFile_),
              .chunk = chunk_,
              .size = info.size};
  status_ = CopyStatus{
      .stage = CopyStage::kCopying, .bytesCompleted = 0, .size = info.size, .file = job.name};

  auto context = std::make_shared<Context>();
  context->owner = this;
  std::weak_ptr<Context> weak = context;
  // Each status goes to the main thread without waiting; one that arrives
  // after its submitter moved on to another copy, or went, is dropped.
  auto post = [weak](CopyStatus status) {
    // Waiting here would deadlock with the destructor, which joins the worker on the main thread.
    platform::RunOnMain(
        [weak, status = std::move(status)] {
          const std::shared_ptr<Context> c = weak.lock();
          if (c && c->owner && c->owner->context_ == c) c->owner->Apply(status);
        },
        false);
  };
  // The worker gets a plain pointer because a shared one could make it the last holder, destroying
  // its own std::thread while it runs.
  auto copy = [context = context.get(), job, post] {
    CopyStatus status{.stage = CopyStage::kCopying, .size = job.size, .file = job.name};
    int err = 0;
    const int in = platform::OpenFile(job.source, true, false, err);
    std::string temp;
    // Written under a unique name in the destination folder and renamed at the end, so the final
    // name appears only with whole contents.
    const int out = in < 0 ? -1 : platform::CreateUniqueFile(job.folder, job.name, temp, err);
    if (out >= 0) {
      std::vector<char> buffer(job.chunk);
      for (;;) {
        if (context->stop) {
          err = ECANCELED;
          break;
        }
        const int64_t n =
            platform::ReadAt(in, buffer.data(), buffer.size(), status.bytesCompleted, err);
        // 0 is the end of the file and leaves err at 0; a negative result counts as a failure
        // through the err that ReadAt set.
        if (n <= 0) break;
        int64_t written = 0;
        // A write may take less than asked: with n = 4096 and 1000 written, the next pass writes
        // 3096 bytes from 1000 further on.
        while (written < n) {
          const int64_t w =
              platform::WriteAt(out, buffer.data() + written, static_cast<size_t>(n - written),
                                status.bytesCompleted + written, err);
          if (w <= 0) {
            if (w == 0) err = EIO;
            break;
          }
          written += w;
        }
        if (written < n) break;
        status.bytesCompleted += n;
        post(status);
      }
      // A creation mask of 022 gives 0644.
      if (!err) platform::SetPermissions(temp, 0666 & ~platform::CreationMask(), err);
      int closeErr = 0;
      if (!platform::CloseFile(out, closeErr) && !err) err = closeErr;
      if (!err) {
        // Never over a file of the same name: the server may be taking it.
        const std::string dest = Join(job.folder, job.name);
        platform::FileInfo existing;
        int statErr = 0;
        if (platform::StatPath(dest, existing, statErr) || platform::IsSymbolicLink(dest))
          err = EEXIST;
        else
          platform::RenamePath(temp, dest, err);
      }
      if (err) {
        // The removal has its own error variable, so the status still reports why the copy failed.
        int removeErr = 0;
        platform::RemoveFile(temp, removeErr);
      }
    }
    if (in >= 0) {
      int closeErr = 0;
      platform::CloseFile(in, closeErr);
    }
    status.stage = err ? CopyStage::kFailed : CopyStage::kComplete;
    status.error = err;
    // Set before the last post, so an observer that starts the next copy on that status is not
    // refused.
    context->finished = true;
    post(status);
  };
  try {
    context->worker = std::thread(std::move(copy));
  } catch (const std::system_error&) {
    status_.stage = CopyStage::kIdle;
    return false;
  }
  // The worker may already have posted, but those statuses run on the main thread, after this call
  // has set context_.
  context_ = std::move(context);
  return true;
}

void QVLNewJobSubmitter::Apply(const CopyStatus& status) {
  status_ = status;
  if (progressIndicator_) {
    if (status.stage == CopyStage::kComplete) {
      // Finished: the bar stops counting.
      progressIndicator_->setIndeterminate(true);
      progressIndicator_->setDoubleValue(0);
      progressIndicator_->setMaxValue(1.0);
    } else if (status.stage == CopyStage::kCopying) {
      progressIndicator_->setDoubleValue(static_cast<double>(status.bytesCompleted));
    }
  }
  // Called last, when status_ and the bar already hold this status. After a failure the bar stays
  // where it stopped.
  if (observer_) observer_(status);
}

}  // namespace submit
