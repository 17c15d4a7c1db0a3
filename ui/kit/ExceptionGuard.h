#pragma once
// Containment at every entry from Qt (platform/log/ExceptionGuard.h): event
// handlers, slots, timers and notifiers of the toolkit run their work through
// Guarded(), and kit::Application::notify does the same for everything that
// reaches the event loop.

#include "platform/log/ExceptionGuard.h"

namespace kit {

using platform::ExceptionLog;
using platform::Guarded;
using platform::LogDroppedException;
using platform::SetExceptionLog;

}  // namespace kit
