// The core's side of idle time and of the one background task: the task's
// thread belongs to BackgroundTask(); the core starts and ends it through
// its call-backs, which also set the event loop's sleep time.

#include "app/BackgroundTask.h"
#include "app/Veltrane.h"

bool CVeltrane::IdleTask() {
  if (BackgroundTask().Finished()) EndBackgroundTask();
  return BackgroundTask().Exists();
}

bool CVeltrane::PrepareQuit() {
  if (BackgroundTask().Exists()) EndBackgroundTask();
  return true;
}

void CVeltrane::LoginAtStartUp() {}
