#pragma once
// Another process that holds a file open exclusively, as a second Viewer
// holding a lock would.

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "foundation/FileStream.h"

// A child process that opens an HFS path with write access denied to others
// and holds it until Release or destruction.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const std::string& path) {
    if (pipe(toChild_) != 0 || pipe(toParent_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      CFileStream held;
      const char opened = held.Open(path.c_str(), CFileStream::kReadWrite) ? 'y' : 'n';
      char go;
      if (write(toParent_[1], &opened, 1) != 1 || read(toChild_[0], &go, 1) != 1) _exit(2);
      held.Close();
      _exit(0);
    }
    char reply = 0;
    held_ = child_ > 0 && read(toParent_[0], &reply, 1) == 1 && reply == 'y';
  }
  ~HeldElsewhere() {
    Release();
    for (int fd : {toChild_[0], toChild_[1], toParent_[0], toParent_[1]})
      if (fd >= 0) close(fd);
  }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

  bool Held() const { return held_; }

  // Lets the child close the file and waits for it; true when it ended cleanly.
  bool Release() {
    if (child_ <= 0) return false;
    const pid_t child = child_;
    child_ = -1;
    const char go = 'c';
    int status = 0;
    return write(toChild_[1], &go, 1) == 1 && waitpid(child, &status, 0) == child &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  int toChild_[2] = {-1, -1};
  int toParent_[2] = {-1, -1};
  pid_t child_ = -1;
  bool held_ = false;
};
