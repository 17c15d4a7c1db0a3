/*
 * Ties a menu action to a rule and a piece of work, both supplied as functions. Opening the menu,
 * a refresh from outside and the trigger itself all go through the same rule check, so the shown
 * state and the decision to run agree.
 */
#include "Client/kit/Commands.h"

#include <QMenu>

#include "platform/log/ExceptionGuard.h"

namespace ckit {

CommandAction::CommandAction(CommandSpec spec, QObject* parent)
    : QAction(spec.icon, spec.title, parent), spec_(std::move(spec)) {
  if (!spec_.shortcut.isEmpty()) setShortcut(spec_.shortcut);
  connect(this, &QAction::triggered, this, &CommandAction::Triggered);
  UpdateEnabled();
}

bool CommandAction::UpdateEnabled() {
  bool enabled = true;
  // A rule that throws counts as a no, whatever value was there before.
  if (spec_.canRun && !platform::Guarded("enable rule", [&] { enabled = spec_.canRun(); }))
    enabled = false;
  setEnabled(enabled);
  return enabled;
}

void CommandAction::Triggered() {
  if (!UpdateEnabled() || !spec_.run) return;
  platform::Guarded("command", spec_.run);
}

CommandAction* AddCommand(QMenu* menu, CommandSpec spec) {
  // The menu is the parent and deletes the action with itself.
  auto* action = new CommandAction(std::move(spec), menu);
  menu->addAction(action);
  QObject::connect(menu, &QMenu::aboutToShow, action, &CommandAction::UpdateEnabled);
  return action;
}

void UpdateCommands(QObject* root) {
  if (root == nullptr) return;
  for (CommandAction* action : root->findChildren<CommandAction*>()) action->UpdateEnabled();
}

QAction* AddNamedItem(QMenu* menu, const QString& name, const QIcon& icon) {
  return menu->addAction(icon, QString(name).replace(u'&', QStringLiteral("&&")));
}

}  // namespace ckit
