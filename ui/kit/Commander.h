#pragma once
// Commands: numbered requests from menus, tool-bar buttons and controls that
// travel up a chain of commanders, from the focused pane to its window and
// then the application, until one of them obeys. The same chain answers the
// status of each command (enabled, check or diamond mark, item text), which
// the menus and tool bars ask before they show themselves.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/kit/Events.h"

namespace kit {

using CommandT = int32_t;
using MessageT = int32_t;

// The standard commands keep their historical numbers.
inline constexpr CommandT kCmdNothing = 0;
inline constexpr CommandT kCmdAbout = 1;
inline constexpr CommandT kCmdOpen = 3;
inline constexpr CommandT kCmdPageSetup = 8;
inline constexpr CommandT kCmdPrint = 9;
inline constexpr CommandT kCmdQuit = 10;
inline constexpr CommandT kCmdCopy = 13;
inline constexpr CommandT kCmdPrintOne = 17;

enum class MenuMark { None, Check, Diamond };

struct CommandStatus {
  bool enabled = false;
  bool usesMark = false;
  MenuMark mark = MenuMark::None;
  // Empty: the item keeps its text.
  std::string name;
};

class Commander {
 public:
  explicit Commander(Commander* superCommander = nullptr);
  virtual ~Commander();
  Commander(const Commander&) = delete;
  Commander& operator=(const Commander&) = delete;

  Commander* GetSuperCommander() const { return super_; }
  void SetSuperCommander(Commander* superCommander);

  // Starts a command at this commander. Answers true when one obeyed it.
  bool ProcessCommand(CommandT command, void* param = nullptr);
  // Asks the chain from this commander for the status of a command.
  CommandStatus ProcessCommandStatus(CommandT command);

  // Overrides handle their commands and pass the rest to these defaults,
  // which hand them to the super-commander.
  virtual bool ObeyCommand(CommandT command, void* param);
  virtual void FindCommandStatus(CommandT command, CommandStatus& status);
  virtual bool HandleKeyPress(const KeyEvent& key);

  // The commander that commands start at: the focused pane's (or its nearest
  // enclosing commander), else the active window's, else the application's.
  static Commander* GetTarget();
  // The end of every chain; the application installs itself.
  static void SetApplicationCommander(Commander* application);
  static Commander* GetApplicationCommander();

 private:
  Commander* super_ = nullptr;
  std::vector<Commander*> subs_;
};

}  // namespace kit
