#pragma once
// Layouts of the Viewer's small dialogs: the log-in choice (29700), user
// and password (29800), password (29900), a text with an option (19000)
// and the timed notice (3000).

#include "ui/ViewerPanes.h"
#include "ui/kit/Commander.h"

namespace viewer {

namespace dialog {
// Log-in choice: log in or quit.
inline constexpr kit::MessageT kLogIn = 29702;
inline constexpr kit::MessageT kQuit = 29703;
// User and password dialogs.
inline constexpr kit::MessageT kLoginOK = 29803;
inline constexpr kit::MessageT kLoginCancel = 29804;
inline constexpr kit::PaneIDT kUserField = 1;
inline constexpr kit::PaneIDT kPasswordField = 2;
// Text and option.
inline constexpr kit::PaneIDT kTextField = 1;
inline constexpr kit::PaneIDT kOptionBox = 4;
// The longest text the dialogs hand back, in bytes.
inline constexpr size_t kMaxTextBytes = 127;
}  // namespace dialog

void RegisterDialogLayouts();

}  // namespace viewer
