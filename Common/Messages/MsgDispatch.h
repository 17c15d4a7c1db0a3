#pragma once
// Client messages: the model's one way of telling the windows that something
// changed. Four signed 32-bit numbers posted on the local notification centre
// under kClientMessageName; delivery is synchronous on the posting thread, so
// observers hand the message to the main thread before touching a window.

#include <cstdint>

inline constexpr const char* kClientMessageName = "QVL_ClientMessageDispatch";
inline constexpr const char* kClientMessageIdKey = "QVL_CMD_MsgID";
inline constexpr const char* kClientMessageObjectKey = "QVL_CMD_ObjectID";
inline constexpr const char* kClientMessageData1Key = "QVL_CMD_Data1";
inline constexpr const char* kClientMessageData2Key = "QVL_CMD_Data2";
// Posted (no user information) after the messages of one batch: those a
// synchronize pass held, or one message posted alone. An observer may put
// off work that each message asks for but one pass over the batch does as
// well (a window's re-validation over its selection) until it.
inline constexpr const char* kClientMessagesEndName = "QVL_ClientMessagesEnd";

// Holds back the client messages posted on this thread while it lives and
// posts them, in order, when it goes. The synchronize pass holds its
// messages past the connection lock this way: an observer that hands a
// message to the main thread and waits cannot then meet a main thread that
// waits for that lock (to log out or disconnect). Nested scopes post when
// the outermost goes, and then the end of the batch.
class CHeldMessages {
 public:
  CHeldMessages();
  ~CHeldMessages();
  CHeldMessages(const CHeldMessages&) = delete;
  CHeldMessages& operator=(const CHeldMessages&) = delete;

 private:
  bool outermost_;
};

class CMsgDispatch {
 public:
  virtual ~CMsgDispatch() = default;

  static void DispatchMessage(int32_t id, int32_t objectId, int32_t data1, int32_t data2);
  static void DispatchMessageId(int32_t id) { DispatchMessage(id, 0, 0, 0); }
  static void PostMessageObject(int32_t id, int32_t objectId) {
    DispatchMessage(id, objectId, 0, 0);
  }
  static void DispatchMessageData(int32_t id, int32_t objectId, int32_t data1) {
    DispatchMessage(id, objectId, data1, 0);
  }
};
