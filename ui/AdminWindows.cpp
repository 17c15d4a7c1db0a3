/*
 * Keeps one window of each admin kind and closes it on its closing command. Opening raises the
 * existing window or makes a new one and gives it its data. Close saves what the window edits
 * before letting it go. The pointers are QPointers, so they turn null when a window is deleted
 * elsewhere.
 */
#include "ui/AdminWindows.h"

#include "foundation/Translate.h"
#include "platform/core/MessageBoxes.h"
#include "ui/AdminLayouts.h"
#include "ui/kit/Pane.h"

namespace viewer {
namespace {

// Brings an open window to the front, or makes it.
template <class Window>
Window& Front(QPointer<Window>& window, QWidget* parent) {
  if (!window) window = kit::MakeChild<Window>(parent);  // deleted by CloseLater or with parent
  window->raise();
  return *window;
}

// The window closes even when saving failed. The pointer is cleared at once because deletion comes
// later, and opening again meanwhile must not raise the dying window.
template <class Window>
void CloseAfter(QPointer<Window>& window, bool saved) {
  if (!saved) ShowWarningText(TranslateText("Error saving information"));
  window->CloseLater();
  window = nullptr;
}

}  // namespace

SiteManagerDialog& AdminWindows::OpenSites(CUserList* users, CSiteList* sites,
                                           CMultiConnectionManager* inputs) {
  // Must be read before Front fills the pointer. A window already open keeps its lists, and the
  // arguments are ignored.
  const bool open = sites_ != nullptr;
  SiteManagerDialog& window = Front(sites_, parent_);
  if (!open) window.SetLists(users, sites, inputs);
  return window;
}

UserManagerDialog& AdminWindows::OpenUsers(CUserList* users, CSiteList* sites,
                                           CMultiConnectionManager* inputs) {
  const bool open = users_ != nullptr;
  UserManagerDialog& window = Front(users_, parent_);
  if (!open) window.SetLists(users, sites, inputs);
  return window;
}

PageSetupsDialog& AdminWindows::OpenPageSetups(CMultiConnectionManager* inputs) {
  const bool open = pageSetups_ != nullptr;
  PageSetupsDialog& window = Front(pageSetups_, parent_);
  if (!open) window.SetInputs(inputs);
  return window;
}

LogViewDialog& AdminWindows::ShowLog(CLogEventList* log) {
  const bool open = log_ != nullptr;
  LogViewDialog& window = Front(log_, parent_);
  if (!open) window.SetLog(log);
  return window;
}

void AdminWindows::CloseLog() {
  if (log_) log_->CloseLater();
  log_ = nullptr;
}

bool AdminWindows::Close(kit::CommandT command, void* param) {
  // A window that isn't open has a null pointer, which a null param would match.
  if (param == nullptr) return false;
  // The pointer check leaves out a site manager opened by a user dialog, which sends the same
  // command.
  if (command == admin::kCloseSites && param == sites_.data()) {
    CloseAfter(sites_, sites_->Save());
    return true;
  }
  if (command == admin::kCloseUsers && param == users_.data()) {
    CloseAfter(users_, users_->Save());
    return true;
  }
  if (command == admin::kClosePageSetups && param == pageSetups_.data()) {
    CloseAfter(pageSetups_, pageSetups_->SaveHeldList());
    return true;
  }
  return false;
}

}  // namespace viewer
