/*
 * Sends each line to the installed handler or to stderr; the handler is copied under the lock and
 * called outside it, so it may log or replace itself without deadlock.
 */
#include "platform/log/Log.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex gMutex;
std::function<void(const std::string&)> gHandler;

}  // namespace

void LogLine(const std::string& line) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(gMutex);
    handler = gHandler;
  }
  if (handler)
    handler(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

void SetLogHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(gMutex);
  gHandler = std::move(handler);
}

}  // namespace platform
