#pragma once
// Fixtures the input tests share: page files that Ghostscript separates,
// and another process that holds a file open exclusively, as a second
// Viewer holding a lock would.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/FileStream.h"

// Two 72 x 72 pages of CMYK, separated by Ghostscript's tiffsep1 into
// "Brochure_p1(Cyan).tif" ... "Brochure_p2(Yellow).tif" in `posixDir`.
inline bool WriteBrochureSeparations(const std::string& posixDir) {
  const std::string ps = posixDir + "/../brochure.ps";
  std::ofstream(ps) << "%!PS\n<< /PageSize [72 72] >> setpagedevice\n"
                       "0 0 1 0 setcmykcolor 10 10 20 20 rectfill showpage\n"
                       "1 0 0 0 setcmykcolor 30 30 20 20 rectfill showpage\n";
  const std::string command = "cd '" + posixDir +
                              "' && gs -q -dBATCH -dNOPAUSE -sDEVICE=tiffsep1 -r72 "
                              "-sOutputFile='Brochure_p%d.tif' '" +
                              ps + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A child process that opens an HFS path with write access denied to others
// and holds it until the object is destroyed.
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
    if (child_ > 0) {
      const char go = 'c';
      if (write(toChild_[1], &go, 1) == 1) {
        int status = 0;
        waitpid(child_, &status, 0);
      }
    }
    for (int fd : {toChild_[0], toChild_[1], toParent_[0], toParent_[1]})
      if (fd >= 0) close(fd);
  }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

  bool Held() const { return held_; }

 private:
  int toChild_[2] = {-1, -1};
  int toParent_[2] = {-1, -1};
  pid_t child_ = -1;
  bool held_ = false;
};
