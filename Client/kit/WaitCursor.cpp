/*
 * Shows the wait cursor for the object's lifetime; set_ pairs each restore with a cursor actually
 * set.
 */
#include "Client/kit/WaitCursor.h"

#include <QApplication>
#include <QCursor>

namespace ckit {

WaitCursor::WaitCursor() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  set_ = true;
}

WaitCursor::~WaitCursor() {
  if (set_) QApplication::restoreOverrideCursor();
}

}  // namespace ckit
