// Quitting the Client leaves the Viewer and its client input alone: a
// process that opened a view and returns from main sends no QUIT (nor the
// lowercase "quit" frame). Closing the view explicitly does send QUIT, which
// shows the recording peer would have seen it.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RecordingPeer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The probe's exit status, or -1 when it could not run.
int RunProbe(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = EXIT_PROBE_PATH;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool Sent(const std::vector<std::string>& commands, const char* name) {
  return std::find(commands.begin(), commands.end(), name) != commands.end();
}

}  // namespace

TEST(ClientExit, EndingTheProcessSendsNoQuitButClosingDoes) {
  const fs::path root =
      fs::path(::testing::TempDir()) / ("client-exit-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "home" / "TWViewers");
  fs::create_directories(root / "tmp");
  std::ofstream(root / "home" / "TWViewers" / "viewer") << "#!/bin/sh\n";
  fs::permissions(root / "home" / "TWViewers" / "viewer", fs::perms::owner_all);
  setenv("CLIENT_HOME", (root / "home").c_str(), 1);
  setenv("VIEWER_RC_SOCKET", (root / "rc" / "remote.sock").c_str(), 1);
  setenv("TMPDIR", (root / "tmp").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);

  viewertest::RecordingPeer peer((root / "rc" / "remote.sock").string());
  ASSERT_TRUE(peer.Start());

  ASSERT_EQ(RunProbe({}), 0);
  std::vector<std::string> commands = peer.Commands();
  EXPECT_TRUE(Sent(commands, "CREA"));
  EXPECT_FALSE(Sent(commands, "QUIT"));
  EXPECT_FALSE(Sent(commands, "quit"));

  peer.Clear();
  ASSERT_EQ(RunProbe({"close"}), 0);
  commands = peer.Commands();
  EXPECT_TRUE(Sent(commands, "CREA"));
  EXPECT_TRUE(Sent(commands, "QUIT"));

  peer.Stop();
  for (const char* v : {"CLIENT_HOME", "VIEWER_RC_SOCKET", "TMPDIR", "XDG_CONFIG_HOME"})
    unsetenv(v);
  fs::remove_all(root);
}
