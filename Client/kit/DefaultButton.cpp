#include "Client/kit/DefaultButton.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace ckit {

void MakeDefaultButton(QPushButton* button) {
  if (button == nullptr) return;
  QWidget* window = button->window();
  auto* dialog = qobject_cast<QDialog*>(window);
  if (dialog == nullptr) {
    // Twice the same keys would make both shortcuts ambiguous: neither fires.
    constexpr const char* kInstalled = "ckitDefaultButton";
    if (window == nullptr || window == button || window->property(kInstalled).toBool()) return;
    window->setProperty(kInstalled, true);
    button->setDefault(true);
    QPointer<QPushButton> target(button);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
      auto* shortcut = new QShortcut(keys, window);
      shortcut->setContext(Qt::WindowShortcut);
      QObject::connect(shortcut, &QShortcut::activated, window, [target] {
        if (target && target->isVisible() && target->isEnabled()) target->click();
      });
    }
    return;
  }
  for (QPushButton* other : dialog->findChildren<QPushButton*>()) {
    if (other == button) continue;
    other->setAutoDefault(false);
    other->setDefault(false);
  }
  // Set again now that the button is in its dialog, which registers it.
  button->setDefault(false);
  button->setDefault(true);
}

}  // namespace ckit
