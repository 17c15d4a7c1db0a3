#pragma once
// The standard output of a shell command, for tests that make their inputs
// or read their results back through programs nobody here wrote (sqlite3,
// iconv, libtiff's tools) and for the project's own tools: append " 2>&1"
// to keep what the command says on its standard error too.

#include <cstdio>
#include <string>

// The command's output; `ok` (when given) tells whether it exited with 0.
inline std::string RunCommand(const std::string& command, bool* ok = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (ok != nullptr) *ok = false;
    return out;
  }
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  int status = pclose(pipe);
  if (ok != nullptr) *ok = status == 0;
  return out;
}
