/*
 * Keeps one process-wide list of windows, each under a class name and key, so callers can find an
 * open window again. Entries hold guarded pointers that turn null when their window dies, and
 * Prune drops those on registration, on lookups by class and on the destroyed signal. CloseOthers
 * marks a window with a property around its close, and ClosedByProgram reads that mark.
 */
#include "Client/kit/WindowRegistry.h"

#include <QPointer>
#include <QVariant>
#include <algorithm>

#include "Client/kit/WindowConventions.h"

namespace ckit {
namespace {

// The window property that marks a close made by CloseOthers.
constexpr const char* kClosedByProgram = "ckitClosedByProgram";

struct Entry {
  QPointer<QWidget> window;
  std::string className;
  int64_t key = 0;
};

std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

void Prune() {
  auto& entries = Entries();
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [](const Entry& e) { return e.window.isNull(); }),
                entries.end());
}

}  // namespace

void WindowRegistry::Register(QWidget* window, const std::string& className, int64_t key,
                              bool releaseOnClose) {
  if (window == nullptr) return;
  Prune();
  auto& entries = Entries();
  // A window registered again keeps only its newest class and key, and moves to the end of the
  // order.
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const Entry& e) { return e.window == window; }),
                entries.end());
  entries.push_back(Entry{window, className, key});
  if (releaseOnClose) window->setAttribute(Qt::WA_DeleteOnClose);
  CloseWithKeys(window);
  // Qt clears guarded pointers before it emits destroyed, so Prune already sees this window's
  // entry as null.
  QObject::connect(window, &QObject::destroyed, [] { Prune(); });
}

QWidget* WindowRegistry::Find(const std::string& className, int64_t key) {
  Prune();
  for (const Entry& e : Entries())
    if (e.className == className && e.key == key) return e.window.data();
  return nullptr;
}

std::vector<QWidget*> WindowRegistry::FindAll(const std::string& className) {
  Prune();
  std::vector<QWidget*> found;
  for (const Entry& e : Entries())
    if (e.className == className) found.push_back(e.window.data());
  return found;
}

std::vector<QWidget*> WindowRegistry::All() {
  Prune();
  std::vector<QWidget*> found;
  for (const Entry& e : Entries()) found.push_back(e.window.data());
  return found;
}

std::string WindowRegistry::ClassOf(const QWidget* window) {
  for (const Entry& e : Entries())
    if (e.window == window) return e.className;
  return {};
}

int64_t WindowRegistry::KeyOf(const QWidget* window) {
  for (const Entry& e : Entries())
    if (e.window == window) return e.key;
  // 0 is also the default key, so this answer does not tell an unregistered window from one
  // registered without a key.
  return 0;
}

void WindowRegistry::CloseOthers(const QWidget* keep) {
  // Closing may register or destroy other windows: work on a snapshot.
  std::vector<QPointer<QWidget>> snapshot;
  for (const Entry& e : Entries())
    if (e.window && e.window != keep) snapshot.push_back(e.window);
  for (const QPointer<QWidget>& window : snapshot) {
    if (window.isNull()) continue;
    // The property's change may show an alert whose loop deletes the window.
    window->setProperty(kClosedByProgram, true);
    if (!window) continue;
    window->close();
    if (!window) continue;
    // The window can outlive close() until the event loop deletes it; without the mark, a later
    // close no longer counts as the program's.
    window->setProperty(kClosedByProgram, QVariant());
    // Needed for windows registered without releaseOnClose, which closing only hides; for the
    // others a second request is harmless, as Qt deletes an object once.
    window->deleteLater();
  }
}

bool WindowRegistry::ClosedByProgram(const QWidget* window) {
  return window && window->property(kClosedByProgram).toBool();
}

}  // namespace ckit
