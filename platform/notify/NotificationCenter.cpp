/*
 * Delivers a posted notification in two phases: matching entries are copied under the lock, then
 * called one by one without it. Each entry is checked against the live list just before its call,
 * so changes made by earlier observers take effect.
 */
#include "platform/notify/NotificationCenter.h"

#include <algorithm>
#include <memory>

namespace platform {

NotificationCenter& NotificationCenter::Local() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::Token NotificationCenter::AddObserver(const std::string& name,
                                                          Observer observer) {
  std::lock_guard lock(mutex_);
  const Token token = next_++;
  // The shared pointer lets Post copy entries without copying the callable, so state kept inside
  // an observer persists from one post to the next.
  entries_.push_back(Entry{token, name, std::make_shared<Observer>(std::move(observer))});
  return token;
}

void NotificationCenter::RemoveObserver(Token token) {
  std::lock_guard lock(mutex_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [token](const Entry& e) { return e.token == token; }),
                 entries_.end());
}

bool NotificationCenter::IsRegistered(Token token) {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::Post(const Notification& notification) {
  // std::mutex is not recursive: calling observers while holding it would deadlock as soon as one
  // adds or removes a registration.
  std::vector<Entry> snapshot;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
      if (e.name.empty() || e.name == notification.name) snapshot.push_back(e);
    }
  }
  // The observer objects are kept alive by the snapshot even when an earlier
  // observer removes them; a removed one is skipped.
  for (const Entry& e : snapshot) {
    if (IsRegistered(e.token)) (*e.observer)(notification);
  }
}

}  // namespace platform
