#pragma once
// The one lock of the client model. The synchronisation thread applies the
// server's pushed messages while the windows read the databases on the main
// thread; both hold this lock while they touch model objects. A request
// never holds it across its wait for the reply, and client messages are
// posted only after it is released (observers may read the model again on
// the posting thread): CDeferredMessages collects them under the lock and
// posts them when it goes out of scope, so declare it before the lock.

#include <cstdint>
#include <mutex>
#include <vector>

std::recursive_mutex& ModelMutex();

class CModelLock {
 public:
  CModelLock() : lock_(ModelMutex()) {}

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

class CDeferredMessages {
 public:
  CDeferredMessages() = default;
  CDeferredMessages(const CDeferredMessages&) = delete;
  CDeferredMessages& operator=(const CDeferredMessages&) = delete;
  ~CDeferredMessages();

  void Post(int32_t id, int32_t objectId, int32_t data1 = 0, int32_t data2 = 0) {
    messages_.push_back({id, objectId, data1, data2});
  }

 private:
  struct Message {
    int32_t id, objectId, data1, data2;
  };
  std::vector<Message> messages_;
};
