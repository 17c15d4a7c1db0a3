#pragma once
// A settings file locked by the sqlite3 program in a process of its own, as
// another program holding the file would: `BEGIN EXCLUSIVE` keeps every other
// connection out, `BEGIN IMMEDIATE` lets others read but not write, and
// `BEGIN DEFERRED` reads the file, as a listing does, so that others may
// write but not commit. The lock is held until Release or destruction. Every
// wait is bounded.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

class LockedBySqlite {
 public:
  // begin: "EXCLUSIVE", "IMMEDIATE" or "DEFERRED".
  LockedBySqlite(const std::string& posix, const char* begin = "EXCLUSIVE") {
    signal(SIGPIPE, SIG_IGN);  // a tool that ended early must not end the test
    int toTool[2];
    int fromTool[2];
    if (pipe(toTool) != 0) return;
    if (pipe(fromTool) != 0) {
      close(toTool[0]);
      close(toTool[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toTool[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromTool[1], 1);
    for (int fd : {toTool[0], toTool[1], fromTool[0], fromTool[1]})
      posix_spawn_file_actions_addclose(&actions, fd);
    // -bail: a lock that cannot be taken ends the tool before it says "held".
    const char* argv[] = {"sqlite3", "-bail", posix.c_str(), nullptr};
    if (posix_spawnp(&tool_, "sqlite3", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      tool_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toTool[0]);
    close(fromTool[1]);
    toTool_ = toTool[1];
    fromTool_ = fromTool[0];
    if (tool_ <= 0) return;
    // The schema is read inside the transaction: a reader holds the file from here.
    Say(std::string("BEGIN ") + begin +
        ";\nSELECT 'held' WHERE (SELECT count(*) FROM sqlite_master) >= 0;\n");
    held_ = ReadLine() == "held";
  }
  ~LockedBySqlite() {
    Release();
    if (fromTool_ >= 0) close(fromTool_);
  }
  LockedBySqlite(const LockedBySqlite&) = delete;
  LockedBySqlite& operator=(const LockedBySqlite&) = delete;

  bool Held() const { return held_; }

  // Ends the tool's transaction without changing the file, and the tool.
  void Release() {
    if (toTool_ >= 0) {
      Say("ROLLBACK;\n.quit\n");
      close(toTool_);
      toTool_ = -1;
    }
    if (tool_ > 0) {
      int status = 0;
      waitpid(tool_, &status, 0);
      tool_ = -1;
    }
    held_ = false;
  }

 private:
  void Say(const std::string& text) {
    if (write(toTool_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      held_ = false;
  }
  // One line of the tool's output, without its end; empty after 20 s.
  std::string ReadLine() {
    std::string line;
    char c = 0;
    pollfd p{fromTool_, POLLIN, 0};
    while (poll(&p, 1, 20000) == 1 && read(fromTool_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  pid_t tool_ = -1;
  int toTool_ = -1;
  int fromTool_ = -1;
  bool held_ = false;
};
