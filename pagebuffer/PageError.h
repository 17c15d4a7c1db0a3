#pragma once
// The error of a page reader or writer, as a value: what went wrong, the
// message the operator is shown (untranslated) and the file it concerns.
//
// Readers and writers never show anything themselves; they record their
// errors on the page buffer (or writer), which shows them through the
// warning interface when it was opened to do so (see CPageBuffer::Open).
// Tools, tests and fuzz targets open without showing and read the errors.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum class PageErrorCode : int32_t {
  kNone = 0,
  kNoPath,       // "Image name required."
  kNotFound,     // the file is missing or cannot be opened
  kUnsupported,  // a format, version or feature this reader does not read
  kCorrupt,      // the file's contents contradict themselves or the format
  kHeaderRead,   // the header could not be read
  kSeek,         // "File seek error." of a page being read
  kRead,         // "File read error." of a page being read
  kMemory,       // "Memory exhaustion error"
  kCreate,       // "File open error": a file to write could not be created
  kWrite,        // a write, seek or close of a file being written failed
  kChanged,      // another file stands under the name of the one opened
};

struct PageError {
  PageErrorCode code = PageErrorCode::kNone;
  std::string message;  // as the operator reads it before translation
  std::string path;     // HFS or POSIX path of the file, as opened
  // The message is shown with the path after it.
  bool showPath = true;

  explicit operator bool() const { return code != PageErrorCode::kNone; }
  // The generic seek and read failures, which a quiet page does not show.
  bool IsFileAccess() const { return code == PageErrorCode::kSeek || code == PageErrorCode::kRead; }
  // The text shown: the translated message, a carriage return, two blanks
  // and the path; the message alone without a path or when the whole would
  // reach 512 characters.
  std::string Text() const;
};

// The failures a view has already said to the operator. A view opens its
// files again at every zoom step and page sync: a file that is gone is said
// once while it stays gone, and again once it has opened in between. Shared
// by the view's page buffers while they open (OpenRequest::said); safe
// between threads.
class CSaidPageErrors {
 public:
  // True the first time this failure (file and message) is met; it is then
  // remembered.
  bool FirstTime(const PageError& error);
  // The file opened: its failures are said again when they come back.
  void Forget(const std::string& path);

 private:
  std::mutex lock_;
  std::vector<PageError> said_;
};
