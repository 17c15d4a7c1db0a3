#pragma once
// Icons of the generic commands (open, delete, pause, resume, info,
// refresh) from the freedesktop icon theme, with Adwaita as the fallback
// theme; the Client's own pictures come from QVLImageManager.

#include <QIcon>

namespace ckit {

enum class CommandIcon { kOpen, kDelete, kPause, kResume, kInfo, kRefresh, kAdd, kRemove };

// Sets the fallback theme once; call after the application object exists.
void InstallIconTheme();
QIcon IconFor(CommandIcon command);

}  // namespace ckit
