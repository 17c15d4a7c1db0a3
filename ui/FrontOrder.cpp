/*
 * Stamps each watched window with a rising count when it comes forward, and uses the stamps to
 * show a hidden window beneath those with later ones.
 */
#include "ui/FrontOrder.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace viewer {

void FrontOrder::Watch(QWidget& window) {
  // Watching a window twice changes nothing: the filter and the connection are made only on first
  // entry.
  if (forward_.emplace(&window, 0).second) {
    window.installEventFilter(this);
    connect(&window, &QObject::destroyed, this, [this](QObject* gone) { forward_.erase(gone); });
  }
}

void FrontOrder::ShowBehindNewer(QWidget& window) {
  if (window.isVisible()) return;
  const auto own = forward_.find(&window);
  const uint64_t since = own == forward_.end() ? 0 : own->second;
  std::vector<std::pair<uint64_t, QWidget*>> newer;
  for (const auto& [object, forward] : forward_) {
    // Only Watch adds entries, and it takes widgets, so the cast back holds.
    auto* other = static_cast<QWidget*>(const_cast<QObject*>(object));
    if (other != &window && forward > since && other->isVisible())
      newer.emplace_back(forward, other);
  }
  std::sort(newer.begin(), newer.end());
  placing_ = true;
  const bool quiet = window.testAttribute(Qt::WA_ShowWithoutActivating);
  window.setAttribute(Qt::WA_ShowWithoutActivating, true);
  // A window system puts a window shown on top: those brought forward
  // since go back over it, oldest first.
  window.show();
  for (const auto& [forward, other] : newer) other->raise();
  window.setAttribute(Qt::WA_ShowWithoutActivating, quiet);
  placing_ = false;
}

bool FrontOrder::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Shows and order changes made by ShowBehindNewer are not counted, but an activation always is.
  const bool forward = (type == QEvent::Show || type == QEvent::ZOrderChange)
                           ? !placing_
                           : type == QEvent::WindowActivate;
  if (forward) {
    if (const auto at = forward_.find(watched); at != forward_.end()) at->second = ++count_;
  }
  // The event is only observed, so the window still receives it.
  return false;
}

}  // namespace viewer
