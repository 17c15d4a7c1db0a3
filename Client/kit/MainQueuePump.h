#pragma once
// Connects platform/mainqueue to Qt's event loop: a task queued from another
// thread posts an event to the application object, and the main thread
// drains the queue when it arrives. Install once, after the application
// object exists; the application's end begins the queue's shutdown.

namespace ckit {

void InstallMainQueuePump();

}  // namespace ckit
