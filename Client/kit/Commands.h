#pragma once
// Menu items and tool-bar buttons of the Client: each command has an enable
// rule, asked again before its menu opens, when UpdateCommands runs and when
// the item or its shortcut is triggered (a shortcut fires with the menu
// closed, so the shown state may be stale); a disabled command does nothing.
// Its work runs guarded.

#include <QAction>
#include <QIcon>
#include <functional>

class QMenu;

namespace ckit {

struct CommandSpec {
  QString title;
  std::function<void()> run;
  std::function<bool()> canRun = {};  // empty: always enabled
  QKeySequence shortcut = {};
  QIcon icon = {};
};

class CommandAction : public QAction {
  Q_OBJECT
 public:
  CommandAction(CommandSpec spec, QObject* parent);
  // Asks the rule and shows the answer; answers it.
  bool UpdateEnabled();

 private:
  void Triggered();

  CommandSpec spec_;
};

// Adds the command to `menu` (its rule is asked each time the menu opens).
CommandAction* AddCommand(QMenu* menu, CommandSpec spec);
// Asks every command below `root` again (after a selection or state change).
void UpdateCommands(QObject* root);

// Appends an item named from the server's data (a workflow, a device) to
// `menu`, shown as it is: Qt would take an "&" in the name for the mark of
// a keyboard shortcut ("P&L Proof" showed as "PL Proof").
QAction* AddNamedItem(QMenu* menu, const QString& name, const QIcon& icon = {});

}  // namespace ckit
