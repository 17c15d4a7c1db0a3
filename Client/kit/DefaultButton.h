#pragma once
// Return presses a dialog's OK. A button made default before it was in its
// dialog is not the dialog's default, and the dialog then makes the first
// automatic button it finds (often Cancel) the one Return presses: call this
// once the dialog holds its buttons.

class QPushButton;

namespace ckit {

// Makes `button` the default of the dialog it is in, and the dialog's other
// push buttons no longer take Return when they have the focus. Nothing when
// the button is in no dialog.
void MakeDefaultButton(QPushButton* button);

}  // namespace ckit
