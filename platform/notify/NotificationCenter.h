#pragma once
// An in-process notification centre. A post is delivered at once and
// synchronously, on the posting thread, to every observer of the name that is
// registered when the post starts and still registered when its turn comes;
// observers may be added or removed (also their own registration) from inside
// a delivery.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct Notification {
  std::string name;
  const void* object = nullptr;
  std::map<std::string, int32_t> userInfo;
};

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;
  using Token = uint64_t;

  // The process's local centre.
  static NotificationCenter& Local();

  // Observes notifications named `name` (every name when empty).
  Token AddObserver(const std::string& name, Observer observer);
  void RemoveObserver(Token token);
  void Post(const Notification& notification);

 private:
  struct Entry {
    Token token;
    std::string name;
    std::shared_ptr<Observer> observer;
  };
  bool IsRegistered(Token token);

  std::mutex mutex_;
  std::vector<Entry> entries_;
  Token next_ = 1;
};

}  // namespace platform
