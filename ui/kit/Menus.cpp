/*
 * Turns tables of menu items into Qt menus and keeps the look of each action in step with the
 * commander chain. Building the menus files each action under its command; opening a menu, or a
 * call to UpdateMenus, then takes those actions through ApplyStatus. A triggered action goes to
 * Choose, which asks for the status again before it runs the command. Both paths begin at the
 * commander that Start picks, so what a menu shows and what it does come from the same place.
 */
#include "ui/kit/Menus.h"

#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>

#include "ui/kit/ExceptionGuard.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Windows.h"

namespace kit {

MenuItemSpec Item(std::string text, CommandT command, std::string shortcut) {
  MenuItemSpec item;
  item.text = std::move(text);
  item.command = command;
  item.shortcut = std::move(shortcut);
  return item;
}

MenuItemSpec Separator() {
  // AddItems knows a separator by this text alone and does not read its command.
  return Item("-", 0);
}

MenuItemSpec Submenu(std::string text, std::vector<MenuItemSpec> items) {
  MenuItemSpec item = Item(std::move(text), 0);
  item.submenu = std::move(items);
  return item;
}

MenuBar::MenuBar(QMenuBar* bar) : bar_(bar) {}

// The order is the rule: a commander that was set wins, then a dialog in front of the main window,
// then the current target. The callers must allow for a null target.
Commander* MenuBar::Start() const {
  if (commander_) return commander_;
  // A modeless dialog in front stays the target while the press that opens
  // one of the main window's menus makes the main window active.
  if (const auto* main = dynamic_cast<const MainWindow*>(bar_->window()))
    if (auto* dialog = dynamic_cast<Dialog*>(main->FrontWindow())) {
      // Climbs from the focused widget so that the innermost commander gets the command first;
      // without a focus widget, or with no commander on the way up, the dialog itself is the
      // start.
      for (QWidget* w = dialog->focusWidget(); w && w != dialog; w = w->parentWidget())
        if (auto* commander = dynamic_cast<Commander*>(w)) return commander;
      return dialog;
    }
  return Commander::GetTarget();
}

void MenuBar::Build(const std::vector<MenuSpec>& menus) {
  for (const MenuSpec& spec : menus) {
    QMenu* menu = bar_->addMenu(TranslatedQString(spec.title));
    AddItems(menu, spec.items);
  }
}

void MenuBar::AddItems(QMenu* menu, const std::vector<MenuItemSpec>& items) {
  // Submenus pass through AddItems as well, so each level refreshes its own actions as it opens.
  QObject::connect(menu, &QMenu::aboutToShow,
                   [this, menu] { Guarded("menu update", [&] { UpdateMenu(menu); }); });
  for (const MenuItemSpec& item : items) {
    if (item.text == "-") {
      menu->addSeparator();
      continue;
    }
    // An item whose submenu list is empty is built as a plain item with a command.
    if (!item.submenu.empty()) {
      AddItems(menu->addMenu(TranslatedQString(item.text)), item.submenu);
      continue;
    }
    QAction* action = menu->addAction(TranslatedQString(item.text));
    if (!item.shortcut.empty()) {
      action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
      action->setShortcutContext(Qt::ApplicationShortcut);
      // The menu bar's window holds the action, so the shortcut works while
      // its menu is closed.
      bar_->window()->addAction(action);
    }
    // Copied because the lambda outlives the caller's table, which item refers into.
    const CommandT command = item.command;
    QObject::connect(action, &QAction::triggered,
                     [this, command] { Guarded("menu command", [&] { Choose(command); }); });
    actions_.emplace(command, action);
  }
}

void MenuBar::ApplyStatus(QAction* action, CommandT command) {
  const CommandStatus status = Start() ? Start()->ProcessCommandStatus(command) : CommandStatus{};
  action->setEnabled(status.enabled);
  const bool marked = status.usesMark && status.mark != MenuMark::None;
  // Qt flips a checkable action when it is triggered, so the mark is right again only after the
  // UpdateMenus call at the end of Choose.
  action->setCheckable(marked);
  action->setChecked(marked);
  if (marked && status.mark == MenuMark::Diamond && !action->actionGroup()) {
    auto* group = new QActionGroup(action);  // owned by the action; makes the mark a diamond
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    group->addAction(action);
  } else if (!(marked && status.mark == MenuMark::Diamond) && action->actionGroup()) {
    action->actionGroup()->removeAction(action);
  }
  if (!status.name.empty()) action->setText(QString::fromStdString(status.name));
}

void MenuBar::UpdateMenu(QMenu* menu) {
  for (const auto& [command, action] : actions_)
    if (menu->actions().contains(action)) ApplyStatus(action, command);
}

void MenuBar::UpdateMenus() {
  for (const auto& [command, action] : actions_) ApplyStatus(action, command);
}

void MenuBar::RemoveCommand(CommandT command) {
  auto [first, last] = actions_.equal_range(command);
  for (auto it = first; it != last; ++it) {
    // An action with a shortcut is held by the bar's window as well as by its menu, and has to
    // leave both. The deletion waits for the event loop, so a command can remove its own item
    // while that item's signal is still being delivered.
    for (QObject* owner : it->second->associatedObjects())
      if (auto* widget = qobject_cast<QWidget*>(owner)) widget->removeAction(it->second);
    it->second->deleteLater();
  }
  actions_.erase(first, last);
}

QAction* MenuBar::FindAction(CommandT command) const {
  auto found = actions_.find(command);
  return found == actions_.end() ? nullptr : found->second;
}

bool MenuBar::Choose(CommandT command) {
  Commander* start = Start();
  if (!start || !start->ProcessCommandStatus(command).enabled) {
    UpdateMenus();  // the menus showed a stale status
    return false;
  }
  start->ProcessCommand(command, nullptr);
  // Start is looked up afresh for this, as the command may have changed the front dialog or the
  // target.
  UpdateMenus();
  return true;
}

}  // namespace kit
