#pragma once
// Work handed to the main thread. A thread that must change what the main
// thread owns (windows, their models) queues a task and may block until the
// main thread has run it; the user interface only wakes its event loop
// (SetMainQueueWaker) and drains the queue there. At shutdown the queue drops
// its tasks and releases every blocked caller, so that threads can be joined.
// A plain mutex and condition variable carry every hand-over.

#include <cstddef>
#include <functional>

namespace platform {

enum class MainRun {
  kRan,     // ran inline on the main thread, or ran before a waiting call returned
  kQueued,  // queued; runs at the main thread's next drain
  kNotRun,  // dropped by BeginShutdown, or refused after it
};

// The main thread is the one that loaded the program, unless a caller
// claims it (tests that run their own loop on another thread).
void ClaimMainThread();
bool IsMainThread();

// On the main thread runs `task` at once. Elsewhere queues it; with `wait`
// the caller blocks until the main thread has run it or shutdown dropped it.
// An exception that escapes a task is logged and dropped.
MainRun RunOnMain(std::function<void()> task, bool wait);

// Runs the tasks queued so far, in order (main thread only). Answers how
// many ran.
size_t DrainMainQueue();
size_t PendingMainTasks();

// Called on the queuing thread after each task is queued (the user interface
// posts an event that drains the queue). Empty: nobody is woken.
void SetMainQueueWaker(std::function<void()> waker);

// Drops the queued tasks and releases their callers with kNotRun; later calls
// from other threads answer kNotRun without running. Calls on the main thread
// still run inline.
void BeginShutdown();
bool ShutdownBegun();
// The main thread leaves without returning to its event loop (the program
// exits from inside a task, as when the display is lost under an open
// alert): BeginShutdown, and the callers waiting for the tasks it was
// running are released with kNotRun too, as those tasks will never end.
// Only for the way out: a released caller no longer waits for its task.
void AbandonMainThread();
// Opens the queue again (tests that start several programs in one process).
void ResetMainQueue();

}  // namespace platform
