#include "Common/Messages/MsgDispatch.h"

#include <array>
#include <vector>

#include "platform/notify/NotificationCenter.h"

namespace {

using HeldMessage = std::array<int32_t, 4>;
// Whether a scope holds this thread's messages, and what it holds.
thread_local bool tHolding = false;
thread_local std::vector<HeldMessage> tHeld;

}  // namespace

CHeldMessages::CHeldMessages() : outermost_(!tHolding) {
  tHolding = true;
}

CHeldMessages::~CHeldMessages() {
  if (!outermost_) return;
  std::vector<HeldMessage> held;
  held.swap(tHeld);
  tHolding = false;
  for (const HeldMessage& m : held) CMsgDispatch::DispatchMessage(m[0], m[1], m[2], m[3]);
}

void CMsgDispatch::DispatchMessage(int32_t id, int32_t objectId, int32_t data1, int32_t data2) {
  if (tHolding) {
    tHeld.push_back({id, objectId, data1, data2});
    return;
  }
  platform::Notification n;
  n.name = kClientMessageName;
  n.userInfo[kClientMessageIdKey] = id;
  n.userInfo[kClientMessageObjectKey] = objectId;
  n.userInfo[kClientMessageData1Key] = data1;
  n.userInfo[kClientMessageData2Key] = data2;
  platform::NotificationCenter::Local().Post(n);
}
