/*
 * Turns a caught exception into one line of text and hands it to a replaceable log, or to stderr
 * when none is set.
 */
#include "platform/log/ExceptionGuard.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex gLogMutex;
ExceptionLog gLog;

}  // namespace

ExceptionLog SetExceptionLog(ExceptionLog log) {
  std::lock_guard lock(gLogMutex);
  std::swap(gLog, log);
  return log;
}

void LogDroppedException(const char* where, std::exception_ptr error) {
  std::string line = std::string("event dropped in ") + (where ? where : "?") + ": ";
  try {
    // Rethrowing recovers the type; CodedError must be caught before its base std::exception.
    std::rethrow_exception(error);
  } catch (const CodedError& e) {
    // Code 0 unwinds an operation that quit the application: nothing failed.
    if (e.Code() == 0) return;
    line += e.what();
  } catch (const std::exception& e) {
    line += e.what();
  } catch (...) {
    line += "unknown exception";
  }
  ExceptionLog log;
  {
    std::lock_guard lock(gLogMutex);
    // Copied so that the log runs unlocked and may itself call SetExceptionLog.
    log = gLog;
  }
  if (log)
    log(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace platform
