#pragma once
// The ids of the client messages the model posts (CMsgDispatch) and the
// windows handle. The facade turns an id into the command number a window
// handles it under, and back; the comments say what each id tells.

#include <cstdint>

namespace clientmsg {

inline constexpr int32_t kWorkflowChanged = 1;        // workflow id; locked, created, replaced
inline constexpr int32_t kJobAdded = 2;               // job number
inline constexpr int32_t kJobUpdated = 3;             // job number; from a job record
inline constexpr int32_t kStepFilesReplaced = 4;      // job number; step id
inline constexpr int32_t kWorkflowDeleted = 5;        // workflow id
inline constexpr int32_t kWorkflowRemoving = 6;       // workflow id; saved or deleted
inline constexpr int32_t kWorkflowAdded = 7;          // workflow id; saved or deleted
inline constexpr int32_t kWorkflowEnabled = 8;        // workflow id
inline constexpr int32_t kActionRemoved = 9;          // action id
inline constexpr int32_t kActionAdded = 10;           // action id (type in the high 16 bits)
inline constexpr int32_t kJobDeleted = 11;            // job number; by another client
inline constexpr int32_t kJobChanged = 12;            // job number
inline constexpr int32_t kFieldLabels = 13;           // 0
inline constexpr int32_t kJobLocked = 14;             // job number; by another client
inline constexpr int32_t kJobUnlocked = 15;           // job number
inline constexpr int32_t kServerShutdown = 16;        // server status 1
inline constexpr int32_t kActionState = 17;           // action id; 0 for a device gone offline
inline constexpr int32_t kInitialTransferDone = 18;   // server status 2
inline constexpr int32_t kServerStatus3 = 19;         // server status 3
inline constexpr int32_t kServerDropped = 20;         // status 4, keep-alive failure, sleep
inline constexpr int32_t kServerStatus5 = 21;         // server status 5
inline constexpr int32_t kServerStatus6 = 22;         // server status 6
inline constexpr int32_t kSystemLogEntry = 23;        // a value of the entry
inline constexpr int32_t kServerStatus7 = 24;         // status value
inline constexpr int32_t kActionIcon = 25;            // the command's value
inline constexpr int32_t kServerStatus9 = 26;         // status value
inline constexpr int32_t kSetLocked = 27;             // adjustment set id
inline constexpr int32_t kSetUnlocked = 28;           // adjustment set id
inline constexpr int32_t kSetDeleted = 29;            // adjustment set id
inline constexpr int32_t kSetChanged = 30;            // adjustment set id; added or replaced
inline constexpr int32_t kFileAdded = 31;             // job number; step id
inline constexpr int32_t kFileDeleted = 32;           // job number; step id
inline constexpr int32_t kJobCancelled = 33;          // job number; by another client
inline constexpr int32_t kDeviceEvent = 34;           // device id; two values of the event
inline constexpr int32_t kDeviceRemoved = 35;         // device id
inline constexpr int32_t kQueueRebuilt = 36;          // 0
inline constexpr int32_t kServerStatus10 = 37;        // status value
inline constexpr int32_t kPassiveMasterJobMode = 38;  // 1 on, 0 off

inline constexpr int32_t kFirst = 1;
inline constexpr int32_t kLast = 38;

}  // namespace clientmsg
