#pragma once
// Containment at every entry from Qt. An exception that crosses Qt's event
// dispatch would end the process, so event handlers, slots, timers and
// notifiers of the toolkit run their work through Guarded(): a failure drops
// that one event and is logged. kit::Application::notify does the same for
// everything that reaches the event loop.

#include <exception>
#include <functional>
#include <string>

namespace kit {

// Where dropped exceptions are reported; the default writes to stderr. An
// empty function restores the default. Answers the previous log.
using ExceptionLog = std::function<void(const std::string& line)>;
ExceptionLog SetExceptionLog(ExceptionLog log);

// Reports an exception that was caught at an entry from Qt. A KitError of
// code 0 (an operation unwound by a quit) is not reported.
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

}  // namespace kit
