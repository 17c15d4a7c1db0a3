#pragma once
// The stand-in server run as its own process for the client's tests: with a
// script file, or serving several clients from a fixture with control lines
// written to its stdin. Every wait is bounded.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class StandinProcess {
 public:
  // Runs a script.
  explicit StandinProcess(const std::string& script) {
    scriptPath_ = ::testing::TempDir() + "standin-" + std::to_string(::getpid()) + ".script";
    std::ofstream(scriptPath_) << script;
    Start({"--port", "0", "--script", scriptPath_, "--timeout", "20"});
  }
  // Runs with these arguments (a timeout is the caller's); with
  // `readErrors` its standard error comes among the lines of its output.
  explicit StandinProcess(const std::vector<std::string>& arguments, bool readErrors = false) {
    Start(arguments, readErrors);
  }

  ~StandinProcess() {
    if (in_ >= 0) ::close(in_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (!scriptPath_.empty()) std::remove(scriptPath_.c_str());
  }

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // The port of the "PORT <n>" line, empty when none came; read once, then
  // kept for every later caller.
  std::string Port() {
    if (port_.empty()) {
      const std::string line = Line();
      if (line.rfind("PORT ", 0) == 0) port_ = line.substr(5);
    }
    return port_;
  }

  // The next line the server prints, waiting up to `timeoutMs`.
  std::string Line(int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const size_t newline = buffered_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffered_.substr(0, newline);
        buffered_.erase(0, newline + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return {};
      char chunk[256];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffered_.append(chunk, static_cast<size_t>(n));
    }
  }

  // The first line that begins with `prefix`, skipping others; empty when
  // none comes in time.
  std::string LineStartingWith(const std::string& prefix, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      const std::string line = Line(timeoutMs);
      if (line.rfind(prefix, 0) == 0) return line;
      if (line.empty()) break;
    }
    return {};
  }

  // A control line to the server's stdin.
  void Control(const std::string& line) {
    const std::string text = line + "\n";
    if (in_ >= 0) (void)!::write(in_, text.data(), text.size());
  }

  // The exit status, waiting up to 5 seconds; -1 when it has not ended.
  int Wait() {
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  void Start(const std::vector<std::string>& arguments, bool readErrors = false) {
    int outFds[2], inFds[2];
    if (::pipe(outFds) != 0) return;
    if (::pipe(inFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFds[1], 1);
    if (readErrors) posix_spawn_file_actions_adddup2(&actions, outFds[1], 2);
    posix_spawn_file_actions_adddup2(&actions, inFds[0], 0);
    posix_spawn_file_actions_addclose(&actions, outFds[0]);
    posix_spawn_file_actions_addclose(&actions, inFds[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(STANDIN_PATH));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, STANDIN_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFds[1]);
    ::close(inFds[0]);
    out_ = outFds[0];
    in_ = inFds[1];
  }

  std::string scriptPath_;
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  bool reaped_ = false;
  std::string buffered_;
  std::string port_;
};

// A test whose stand-in serves the JSON fixture FixtureJson() gives, written
// to a file that goes with the test.
class StandinFixtureTest : public ::testing::Test {
 protected:
  virtual const char* FixtureJson() const = 0;

  void SetUp() override {
    fixturePath_ = ::testing::TempDir() + "standin-fixture-" + std::to_string(::getpid()) + ".json";
    std::ofstream(fixturePath_) << FixtureJson();
    server_ = std::make_unique<StandinProcess>(
        std::vector<std::string>{"--fixture", fixturePath_, "--timeout", "60"});
    ASSERT_TRUE(server_->Started());
    port_ = server_->Port();
    ASSERT_FALSE(port_.empty());
  }
  void TearDown() override {
    server_.reset();
    std::remove(fixturePath_.c_str());
  }

  std::string fixturePath_;
  std::unique_ptr<StandinProcess> server_;
  std::string port_;
};
