/*
 * Links commanders into a tree and passes commands, status questions and keys upwards through it.
 * The default methods do nothing but forward: to the super-commander if there is one, else to the
 * application, else they give up. Work is done in overrides, which call these defaults for
 * whatever they do not handle.
 */
#include "ui/kit/Commander.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

namespace kit {
namespace {

Commander* gApplication = nullptr;

Commander* CommanderOf(QWidget* widget) {
  // Starts with the widget itself, then climbs through its parents. The cast finds widgets that
  // also derive from Commander.
  for (; widget; widget = widget->parentWidget()) {
    if (auto* commander = dynamic_cast<Commander*>(widget)) return commander;
  }
  return nullptr;
}

}  // namespace

Commander::Commander(Commander* superCommander) {
  SetSuperCommander(superCommander);
}

Commander::~Commander() {
  SetSuperCommander(nullptr);
  // The subs are not deleted; they become the tops of their own chains and then forward to the
  // application directly.
  for (Commander* sub : subs_) sub->super_ = nullptr;
  if (gApplication == this) gApplication = nullptr;
}

void Commander::SetSuperCommander(Commander* superCommander) {
  if (super_) std::erase(super_->subs_, this);
  super_ = superCommander;
  if (super_) super_->subs_.push_back(this);
}

bool Commander::ProcessCommand(CommandT command, void* param) {
  return ObeyCommand(command, param);
}

CommandStatus Commander::ProcessCommandStatus(CommandT command) {
  // Starts out disabled, so a command that no commander knows stays disabled.
  CommandStatus status;
  FindCommandStatus(command, status);
  return status;
}

bool Commander::ObeyCommand(CommandT command, void* param) {
  // A commander without a super-commander (a window) still reaches the application.
  if (super_) return super_->ObeyCommand(command, param);
  // The comparison stops the application from forwarding to itself without end.
  if (gApplication && gApplication != this) return gApplication->ObeyCommand(command, param);
  return false;
}

void Commander::FindCommandStatus(CommandT command, CommandStatus& status) {
  if (super_)
    super_->FindCommandStatus(command, status);
  else if (gApplication && gApplication != this)
    gApplication->FindCommandStatus(command, status);
}

bool Commander::HandleKeyPress(const KeyEvent& key) {
  if (super_) return super_->HandleKeyPress(key);
  if (gApplication && gApplication != this) return gApplication->HandleKeyPress(key);
  return false;
}

Commander* Commander::GetTarget() {
  if (auto* focus = QApplication::focusWidget()) {
    if (Commander* commander = CommanderOf(focus)) return commander;
  }
  if (auto* active = QApplication::activeWindow()) {
    if (Commander* commander = CommanderOf(active)) return commander;
  }
  return gApplication;
}

void Commander::SetApplicationCommander(Commander* application) {
  gApplication = application;
}

Commander* Commander::GetApplicationCommander() {
  return gApplication;
}

}  // namespace kit
