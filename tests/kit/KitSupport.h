#pragma once
// Shared fixtures of the toolkit tests: a commander that records what
// reaches the top of the chain and stands in for the application.

#include <string>
#include <utility>
#include <vector>

#include "ui/kit/Commander.h"
#include "ui/kit/ExceptionGuard.h"

namespace kittest {

struct Obeyed {
  kit::CommandT command;
  int32_t value;  // what the parameter points to when it is a control value, else 0
  bool operator==(const Obeyed&) const = default;
};

class RecordingApplication : public kit::Commander {
 public:
  RecordingApplication() : previous_(GetApplicationCommander()) { SetApplicationCommander(this); }
  ~RecordingApplication() override { SetApplicationCommander(previous_); }

  bool ObeyCommand(kit::CommandT command, void* param) override {
    obeyed.push_back({command, valueParams && param ? *static_cast<int32_t*>(param) : 0});
    return true;
  }
  void FindCommandStatus(kit::CommandT command, kit::CommandStatus& status) override {
    for (const auto& [cmd, s] : statuses)
      if (cmd == command) status = s;
  }

  std::vector<Obeyed> obeyed;
  std::vector<std::pair<kit::CommandT, kit::CommandStatus>> statuses;
  bool valueParams = true;

 private:
  kit::Commander* previous_;
};

// Collects what the exception guards logged.
class LogCapture {
 public:
  LogCapture() {
    previous_ = kit::SetExceptionLog([this](const std::string& line) { lines.push_back(line); });
  }
  ~LogCapture() { kit::SetExceptionLog(previous_); }
  std::vector<std::string> lines;

 private:
  kit::ExceptionLog previous_;
};

}  // namespace kittest
