/*
 * Supplies the shared model mutex and dispatches collected messages in posting order when their
 * collector is destroyed.
 */
#include "Common/Messages/ModelLock.h"

#include "Common/Messages/MsgDispatch.h"

std::recursive_mutex& ModelMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

CDeferredMessages::~CDeferredMessages() {
  for (const Message& m : messages_)
    CMsgDispatch::DispatchMessage(m.id, m.objectId, m.data1, m.data2);
}
