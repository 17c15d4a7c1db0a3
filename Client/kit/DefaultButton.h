#pragma once
// Return presses a dialog's OK. A button made default before it was in its
// dialog is not the dialog's default, and the dialog then makes the first
// automatic button it finds (often Cancel) the one Return presses: call this
// once the dialog holds its buttons. A window that is no dialog (the log-in
// window) has no default button of its own: there Return and Enter press
// the button through shortcuts of the window.

class QPushButton;

namespace ckit {

// Makes `button` the default of the dialog it is in, and the dialog's other
// push buttons no longer take Return when they have the focus. In a window
// that is no dialog, Return and Enter press the button while it is visible
// and enabled.
void MakeDefaultButton(QPushButton* button);

}  // namespace ckit
