/*
 * Turns each client message into a local notification, or queues it per thread while a scope is
 * holding. The outermost scope posts its queue in order and then one end-of-batch notice; a
 * message dispatched outside a scope gets its own.
 */
#include "Common/Messages/MsgDispatch.h"

#include <array>
#include <vector>

#include "platform/notify/NotificationCenter.h"

namespace {

using HeldMessage = std::array<int32_t, 4>;
// Whether a scope holds this thread's messages, and what it holds.
thread_local bool tHolding = false;
thread_local std::vector<HeldMessage> tHeld;

void Post(const HeldMessage& m) {
  platform::Notification n;
  n.name = kClientMessageName;
  n.userInfo[kClientMessageIdKey] = m[0];
  n.userInfo[kClientMessageObjectKey] = m[1];
  n.userInfo[kClientMessageData1Key] = m[2];
  n.userInfo[kClientMessageData2Key] = m[3];
  platform::NotificationCenter::Local().Post(n);
}

void PostBatchEnd() {
  platform::Notification n;
  n.name = kClientMessagesEndName;
  platform::NotificationCenter::Local().Post(n);
}

}  // namespace

CHeldMessages::CHeldMessages() : outermost_(!tHolding) {
  tHolding = true;
}

CHeldMessages::~CHeldMessages() {
  if (!outermost_) return;
  std::vector<HeldMessage> held;
  // The queue is emptied and holding switched off before delivery, so a message an observer
  // dispatches meanwhile on this thread goes out at once instead of growing the list being walked.
  held.swap(tHeld);
  tHolding = false;
  for (const HeldMessage& m : held) Post(m);
  if (!held.empty()) PostBatchEnd();
}

void CMsgDispatch::DispatchMessage(int32_t id, int32_t objectId, int32_t data1, int32_t data2) {
  if (tHolding) {
    tHeld.push_back({id, objectId, data1, data2});
    return;
  }
  Post({id, objectId, data1, data2});
  PostBatchEnd();
}
