#pragma once
// Broadcasters and listeners: a control broadcasts (message, pointer to its
// 32-bit value) to every listener; a window listens to the controls its
// layout links to it. Either side may go away first, and a listener may be
// removed while a message is being broadcast.

#include <vector>

#include "ui/kit/Commander.h"

namespace kit {

class Broadcaster;

class Listener {
 public:
  Listener() = default;
  virtual ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  virtual void ListenToMessage(MessageT message, void* param) = 0;

  // A listener that stopped listening ignores every message.
  void StartListening() { listening_ = true; }
  void StopListening() { listening_ = false; }
  bool IsListening() const { return listening_; }

 private:
  friend class Broadcaster;
  std::vector<Broadcaster*> broadcasters_;
  bool listening_ = true;
};

class Broadcaster {
 public:
  Broadcaster() = default;
  virtual ~Broadcaster();
  Broadcaster(const Broadcaster&) = delete;
  Broadcaster& operator=(const Broadcaster&) = delete;

  void AddListener(Listener* listener);
  void RemoveListener(Listener* listener);
  bool HasListener(const Listener* listener) const;

  void BroadcastMessage(MessageT message, void* param);
  void StartBroadcasting() { broadcasting_ = true; }
  void StopBroadcasting() { broadcasting_ = false; }
  bool IsBroadcasting() const { return broadcasting_; }

 private:
  friend class Listener;
  std::vector<Listener*> listeners_;
  bool broadcasting_ = true;
};

// Switches a broadcaster off for a scope, so that values set by the program
// send nothing back.
class StopBroadcastingScope {
 public:
  explicit StopBroadcastingScope(Broadcaster& broadcaster)
      : broadcaster_(broadcaster), was_(broadcaster.IsBroadcasting()) {
    broadcaster_.StopBroadcasting();
  }
  ~StopBroadcastingScope() {
    if (was_) broadcaster_.StartBroadcasting();
  }
  StopBroadcastingScope(const StopBroadcastingScope&) = delete;
  StopBroadcastingScope& operator=(const StopBroadcastingScope&) = delete;

 private:
  Broadcaster& broadcaster_;
  bool was_;
};

}  // namespace kit
