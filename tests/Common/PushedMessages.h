#pragma once
// What the tests against the stand-in share: a bounded wait on the model,
// and taking a pushed message off queue 0 for a handler of the test's own.

#include <chrono>
#include <cstdint>
#include <thread>

#include "Common/Messages/ModelLock.h"
#include "Common/QoRPC/Rpc.h"
#include "Common/Sync/Sync.h"

// Waits (bounded) until `done` holds, reading it under the model lock.
template <typename Done>
bool WaitUntil(Done done) {
  for (int i = 0; i < 5000; ++i) {
    {
      CModelLock lock;
      if (done()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Takes the head message of queue 0, of `type`, hands it and its length to
// `apply` and frees it.
template <typename Apply>
int TakePushed(CSync& c, int type, Apply apply) {
  uint8_t buffer[rpc::kHandOverBufferSize];
  rpc::Put32(buffer, 0);
  const int err = c.Rpc().Dequeue(0, type, buffer, 0);
  if (err) return err;
  uint8_t* m = rpc::HandedOverMessage(buffer);
  apply(m, rpc::Get32(m));
  FreeMessage(m);
  return 0;
}
