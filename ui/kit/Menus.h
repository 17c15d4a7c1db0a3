#pragma once
// Menus from tables: each item has a text, a command, a shortcut and maybe a
// submenu. Before a menu opens, and whenever the program asks after a
// command, every item takes its status (enabled, check or diamond mark,
// text) from the commander chain. A chosen item or a shortcut asks the
// status again first and does nothing when the command is disabled, since
// a shortcut fires with the menu closed.

#include <QMenuBar>
#include <map>
#include <string>
#include <vector>

#include "ui/kit/Commander.h"

namespace kit {

struct MenuItemSpec {
  std::string text;  // "-" for a separator
  CommandT command = 0;
  std::string shortcut;  // portable text: "Ctrl+R" (Ctrl is Command)
  std::vector<MenuItemSpec> submenu;
};

MenuItemSpec Item(std::string text, CommandT command, std::string shortcut = {});
MenuItemSpec Separator();
MenuItemSpec Submenu(std::string text, std::vector<MenuItemSpec> items);

struct MenuSpec {
  std::string title;
  std::vector<MenuItemSpec> items;
};

class MenuBar {
 public:
  // Builds into bar (usually the main window's); the actions' shortcuts
  // work anywhere in the application.
  explicit MenuBar(QMenuBar* bar);

  void Build(const std::vector<MenuSpec>& menus);
  // Asks the status of every command now.
  void UpdateMenus();
  // Takes the items of a command out of the menus.
  void RemoveCommand(CommandT command);

  QAction* FindAction(CommandT command) const;
  // What choosing the item (or its shortcut) does: false when disabled.
  bool Choose(CommandT command);

  // The commander that commands start at; when none is set, the target,
  // or the modeless dialog that the main window's front window is (whose
  // commands a press on the menu bar leaves in force).
  void SetCommander(Commander* commander) { commander_ = commander; }

 private:
  void AddItems(QMenu* menu, const std::vector<MenuItemSpec>& items);
  void UpdateMenu(QMenu* menu);
  void ApplyStatus(QAction* action, CommandT command);
  Commander* Start() const;

  QMenuBar* bar_;
  Commander* commander_ = nullptr;
  std::multimap<CommandT, QAction*> actions_;
};

}  // namespace kit
