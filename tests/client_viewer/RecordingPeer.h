#pragma once
// A stand-in Viewer for the sender's tests: a remote-control listener on a
// thread of its own that records every frame (command and record as hex)
// and answers from a script: an answer per command (0 when none is given),
// or none at all for commands it is told to hold; gated, it refuses what
// the real receiver refuses before the version and the handshake.

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/remote/RemoteSocket.h"

namespace viewertest {

inline std::string CommandName(uint32_t code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(code >> shift);
  return s;
}

// The text of a field of a recorded record (hex), up to its NUL or the
// record's end.
inline std::string FieldText(const std::string& hex, size_t offset, size_t size) {
  std::string text;
  for (size_t i = offset; i < offset + size && 2 * i + 1 < hex.size(); ++i) {
    const char c = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    if (c == 0) break;
    text += c;
  }
  return text;
}

inline std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    s += two;
  }
  return s;
}

class RecordingPeer {
 public:
  struct Entry {
    std::string command;
    std::string record;  // hex
  };

  explicit RecordingPeer(std::string path) : path_(std::move(path)) {}
  ~RecordingPeer() { Stop(); }
  RecordingPeer(const RecordingPeer&) = delete;
  RecordingPeer& operator=(const RecordingPeer&) = delete;

  bool Start() {
    std::string error;
    if (listener_.Open(path_, error) != platform::RemoteOpenResult::kListening) return false;
    running_ = true;
    thread_ = std::thread([this] { Serve(); });
    return true;
  }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    listener_.Close();
  }
  bool Running() const { return running_; }

  // Answers for a command, in turn; the last one stays.
  void Answer(const std::string& command, std::vector<int32_t> answers) {
    std::lock_guard lock(mutex_);
    answers_[command] = std::move(answers);
  }
  // Gated like the Viewer's receiver: until VERS, everything but VERS and
  // ALIV answers 2; then, until SCRT, everything but SCRT answers 1.
  void Gate() {
    std::lock_guard lock(mutex_);
    gated_ = true;
  }
  // "*" holds every command.
  void Hold(const std::string& command) {
    std::lock_guard lock(mutex_);
    held_.insert(command);
  }
  // The next frame of the command closes its connection unanswered, as a
  // Viewer that ends on it; the listener stays and takes the next one.
  void DropNext(const std::string& command) {
    std::lock_guard lock(mutex_);
    dropped_.insert(command);
  }
  std::vector<Entry> Transcript() const {
    std::lock_guard lock(mutex_);
    return transcript_;
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> names;
    for (const Entry& e : Transcript()) names.push_back(e.command);
    return names;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    transcript_.clear();
  }

 private:
  std::optional<int32_t> AnswerFor(const std::string& command) {
    std::lock_guard lock(mutex_);
    if (held_.count(command) || held_.count("*")) return std::nullopt;
    if (gated_ && command != "VERS" && command != "ALIV") {
      if (!versionSeen_) return 2;
      if (command != "SCRT" && !greeted_) return 1;
    }
    if (command == "VERS") versionSeen_ = true;
    if (command == "SCRT") greeted_ = true;
    auto found = answers_.find(command);
    if (found == answers_.end() || found->second.empty()) return 0;
    const int32_t answer = found->second.front();
    if (found->second.size() > 1) found->second.erase(found->second.begin());
    return answer;
  }

  bool TakeDrop(const std::string& command) {
    std::lock_guard lock(mutex_);
    return dropped_.erase(command) != 0;
  }

  void Serve() {
    while (running_) {
      std::vector<pollfd> fds{{listener_.ListenDescriptor(), POLLIN, 0}};
      for (uint64_t id : open_)
        if (listener_.Descriptor(id) >= 0) fds.push_back({listener_.Descriptor(id), POLLIN, 0});
      poll(fds.data(), fds.size(), 5);
      for (uint64_t id : listener_.Accept()) open_.push_back(id);
      for (uint64_t id : open_) {
        std::vector<platform::RemoteFrame> frames;
        listener_.Receive(id, frames);
        for (const platform::RemoteFrame& frame : frames) {
          const std::string name = CommandName(frame.command);
          {
            std::lock_guard lock(mutex_);
            transcript_.push_back({name, Hex(frame.record)});
          }
          if (TakeDrop(name)) {
            listener_.CloseConnection(id);
            break;
          }
          if (const std::optional<int32_t> answer = AnswerFor(name))
            listener_.Reply(id, frame.sequence, *answer);
        }
      }
    }
  }

  std::string path_;
  platform::RemoteListener listener_;
  std::vector<uint64_t> open_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<int32_t>> answers_;
  std::set<std::string> held_;
  std::set<std::string> dropped_;
  bool gated_ = false;
  bool versionSeen_ = false;
  bool greeted_ = false;
  std::vector<Entry> transcript_;
};

}  // namespace viewertest
