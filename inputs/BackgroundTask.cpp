#include "inputs/BackgroundTask.h"

bool CInlineTaskRunner::Start(Task task) {
  if (!task) return false;
  task();
  ++tasksRun;
  return true;
}
