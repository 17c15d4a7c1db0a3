#include "Client/kit/DefaultButton.h"

#include <QDialog>
#include <QPushButton>

namespace ckit {

void MakeDefaultButton(QPushButton* button) {
  if (button == nullptr) return;
  QWidget* window = button->window();
  auto* dialog = qobject_cast<QDialog*>(window);
  if (dialog == nullptr) return;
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
