#pragma once
// Records the client messages posted while it is alive: their ids, and their
// object ids in the same order. Messages posted on another thread are read
// with Seen().

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Common/Messages/MsgDispatch.h"
#include "platform/notify/NotificationCenter.h"

class MessageLog {
 public:
  MessageLog() {
    link_->log = this;
    token_ = platform::NotificationCenter::Local().AddObserver(
        kClientMessageName, [link = link_](const platform::Notification& n) {
          std::lock_guard lock(link->mutex);
          if (!link->log) return;
          link->log->ids.push_back(n.userInfo.at(kClientMessageIdKey));
          link->log->objects.push_back(n.userInfo.at(kClientMessageObjectKey));
        });
  }
  // A post on another thread may have passed the centre's check before the
  // observer is removed: it finds the log gone rather than writing into it.
  ~MessageLog() {
    platform::NotificationCenter::Local().RemoveObserver(token_);
    std::lock_guard lock(link_->mutex);
    link_->log = nullptr;
  }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // The ids posted so far.
  std::vector<int32_t> Seen() {
    std::lock_guard lock(link_->mutex);
    return ids;
  }

  // The (id, object id) pairs posted so far.
  std::vector<std::pair<int32_t, int32_t>> SeenWithObjects() {
    std::lock_guard lock(link_->mutex);
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (size_t i = 0; i < ids.size(); ++i) seen.emplace_back(ids[i], objects[i]);
    return seen;
  }

  std::vector<int32_t> ids;
  std::vector<int32_t> objects;

 private:
  // Shared with the observer, which may outlive the log by one post.
  struct Link {
    std::mutex mutex;
    MessageLog* log = nullptr;
  };
  std::shared_ptr<Link> link_ = std::make_shared<Link>();
  platform::NotificationCenter::Token token_;
};
