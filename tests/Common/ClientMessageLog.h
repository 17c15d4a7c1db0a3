#pragma once
// Records the client messages posted while it is alive: their ids, and their
// object ids in the same order.

#include <cstdint>
#include <vector>

#include "Common/Messages/MsgDispatch.h"
#include "platform/notify/NotificationCenter.h"

class MessageLog {
 public:
  MessageLog() {
    token_ = platform::NotificationCenter::Local().AddObserver(
        kClientMessageName, [this](const platform::Notification& n) {
          ids.push_back(n.userInfo.at(kClientMessageIdKey));
          objects.push_back(n.userInfo.at(kClientMessageObjectKey));
        });
  }
  ~MessageLog() { platform::NotificationCenter::Local().RemoveObserver(token_); }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  std::vector<int32_t> ids;
  std::vector<int32_t> objects;

 private:
  platform::NotificationCenter::Token token_;
};
