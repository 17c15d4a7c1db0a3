#pragma once
// The diagnostic log: one line per event that nobody is shown but someone
// may need to find later (data a peer sent that was dropped, a connection
// closed for a fault). Lines go to standard error unless a handler is
// installed (tests install their own).

#include <functional>
#include <string>

namespace platform {

void LogLine(const std::string& line);
// Replaces the destination of the log; an empty handler restores standard error.
void SetLogHandler(std::function<void(const std::string&)> handler);

}  // namespace platform
