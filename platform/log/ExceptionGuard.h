#pragma once
// Containment at every entry from a user-interface toolkit. An exception
// that crosses the toolkit's event dispatch would end the process, so event
// handlers, slots, timers and notifiers run their work through Guarded(): a
// failure drops that one event and is logged.

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace platform {

// An exception with a numeric code. Code 0 unwinds an operation on purpose
// (a quit): LogDroppedException does not report it.
class CodedError : public std::runtime_error {
 public:
  CodedError(uint32_t code, const std::string& what) : std::runtime_error(what), code_(code) {}
  uint32_t Code() const { return code_; }

 private:
  uint32_t code_;
};

// Where dropped exceptions are reported; the default writes to stderr. An
// empty function restores the default. Answers the previous log.
using ExceptionLog = std::function<void(const std::string& line)>;
ExceptionLog SetExceptionLog(ExceptionLog log);

// Reports an exception that was caught at an entry from the toolkit. A
// CodedError of code 0 is not reported.
void LogDroppedException(const char* where, std::exception_ptr error);

// Runs work; an exception is logged and dropped. Answers true when the work
// ended normally.
template <class Work>
bool Guarded(const char* where, Work&& work) noexcept {
  try {
    work();
    return true;
  } catch (...) {
    LogDroppedException(where, std::current_exception());
    return false;
  }
}

}  // namespace platform
