#pragma once
// Records the client messages posted while it is alive: their ids, and their
// object ids in the same order. Messages posted on another thread are read
// with Seen().

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "Common/Messages/MsgDispatch.h"
#include "platform/notify/NotificationCenter.h"

class MessageLog {
 public:
  MessageLog() {
    token_ = platform::NotificationCenter::Local().AddObserver(
        kClientMessageName, [this](const platform::Notification& n) {
          std::lock_guard lock(mutex_);
          ids.push_back(n.userInfo.at(kClientMessageIdKey));
          objects.push_back(n.userInfo.at(kClientMessageObjectKey));
        });
  }
  ~MessageLog() { platform::NotificationCenter::Local().RemoveObserver(token_); }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // The ids posted so far.
  std::vector<int32_t> Seen() {
    std::lock_guard lock(mutex_);
    return ids;
  }

  // The (id, object id) pairs posted so far.
  std::vector<std::pair<int32_t, int32_t>> SeenWithObjects() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (size_t i = 0; i < ids.size(); ++i) seen.emplace_back(ids[i], objects[i]);
    return seen;
  }

  std::vector<int32_t> ids;
  std::vector<int32_t> objects;

 private:
  std::mutex mutex_;
  platform::NotificationCenter::Token token_;
};
