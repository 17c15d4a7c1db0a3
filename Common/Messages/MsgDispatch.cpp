#include "Common/Messages/MsgDispatch.h"

#include "platform/notify/NotificationCenter.h"

void CMsgDispatch::DispatchMessage(int32_t id, int32_t objectId, int32_t data1, int32_t data2) {
  platform::Notification n;
  n.name = kClientMessageName;
  n.userInfo[kClientMessageIdKey] = id;
  n.userInfo[kClientMessageObjectKey] = objectId;
  n.userInfo[kClientMessageData1Key] = data1;
  n.userInfo[kClientMessageData2Key] = data2;
  platform::NotificationCenter::Local().Post(n);
}
