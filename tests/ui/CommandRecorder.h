#pragma once
// The owner of a window under test: it takes every command that reaches it
// and records the command with its parameter.

#include <vector>

#include "ui/kit/Commander.h"

namespace uitest {

class Recorder : public kit::Commander {
 public:
  bool ObeyCommand(kit::CommandT command, void* param) override {
    commands.push_back(command);
    params.push_back(param);
    return true;
  }
  std::vector<kit::CommandT> commands;
  std::vector<void*> params;
};

}  // namespace uitest
