#pragma once
// The application object over a core that records the command operations
// it is asked to run, with scripted modifier keys and menu choices.

#include <vector>

#include "app/ui/VeltraneUI.h"

struct Call {
  CoreOperation operation;
  int32_t value;
  double number;
  bool modifier;
  int32_t kind;
  int32_t job;
  int32_t page;
  int32_t separation;
};

class RecordingViewer : public CVeltraneUI {
 public:
  using CVeltraneUI::CVeltraneUI;
  std::vector<Call> calls;
  kit::Modifiers modifiers = kit::Modifiers::None;
  int menuChoice = 0;
  int menuItemsShown = 0;

  bool RunCommandOperation(const SCommandCall& c) override {
    calls.push_back(
        {c.operation, c.value, c.number, c.modifier, c.kind, c.job, c.page, c.separation});
    return true;
  }
  // The operations other than the command state's refresh.
  std::vector<Call> Operations() const {
    std::vector<Call> result;
    for (const Call& c : calls)
      if (c.operation != CoreOperation::RefreshInfo) result.push_back(c);
    return result;
  }
  int Refreshes() const {
    int n = 0;
    for (const Call& c : calls) n += c.operation == CoreOperation::RefreshInfo;
    return n;
  }

 protected:
  kit::Modifiers CurrentModifiers() const override { return modifiers; }
  int PopUpMenuSelect(kit::PopupMenu& popup, QPoint) override {
    menuItemsShown = popup.CountItems();
    return menuChoice;
  }
};

// Also records every command that reaches the application; Quit is
// swallowed so that a test goes on.
class CommandRecordingViewer : public RecordingViewer {
 public:
  using RecordingViewer::RecordingViewer;
  std::vector<kit::CommandT> commands;
  bool ObeyCommand(kit::CommandT command, void* param) override {
    commands.push_back(command);
    if (command == kit::kCmdQuit) return true;
    return RecordingViewer::ObeyCommand(command, param);
  }
  int Count(kit::CommandT command) const {
    int n = 0;
    for (kit::CommandT c : commands) n += c == command;
    return n;
  }
};
