#pragma once
// The Client's open windows by class name and key ("JobInfo", job number):
// a window registers itself when its controller makes it, is found again
// instead of opening a second one, and releases itself when it closes (the
// window is deleted later, on the event loop). Main thread only.

#include <QWidget>
#include <string>
#include <vector>

namespace ckit {

class WindowRegistry {
 public:
  // Registers `window` under class and key; it leaves the registry when it
  // is destroyed. Escape and Ctrl+W close it (ckit::CloseWithKeys). With `releaseOnClose` (the
  // default) closing the window deletes it later (Qt::WA_DeleteOnClose).
  static void Register(QWidget* window, const std::string& className, int64_t key = 0,
                       bool releaseOnClose = true);
  static QWidget* Find(const std::string& className, int64_t key = 0);
  template <class W>
  static W* FindAs(const std::string& className, int64_t key = 0) {
    return qobject_cast<W*>(Find(className, key));
  }
  // Every registered window of a class (any key), in registration order.
  static std::vector<QWidget*> FindAll(const std::string& className);
  static std::vector<QWidget*> All();
  static std::string ClassOf(const QWidget* window);
  static int64_t KeyOf(const QWidget* window);
  // Closes every registered window except `keep` (which may be null) and
  // deletes each later. These closes are the program's (a log-out, a quit):
  // while one runs, ClosedByProgram is true for its window.
  static void CloseOthers(const QWidget* keep);
  static void CloseAll() { CloseOthers(nullptr); }
  // True inside the close of `window` that CloseOthers makes; false for a
  // close the operator asks for (the title bar's button, Escape, Ctrl+W).
  static bool ClosedByProgram(const QWidget* window);
};

}  // namespace ckit
