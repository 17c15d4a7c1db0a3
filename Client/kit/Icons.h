#pragma once
// Icons of the generic commands (open, delete, pause, resume, info,
// refresh, add, remove): the freedesktop theme icon when the theme gives a
// picture for it, else the style's standard picture, else our own drawing,
// so every command always shows a picture. The Client's own pictures come
// from QVLImageManager.

#include <QIcon>
#include <QStyle>

namespace ckit {

enum class CommandIcon { kOpen, kDelete, kPause, kResume, kInfo, kRefresh, kAdd, kRemove };

// Sets the fallback theme once; call after the application object exists.
void InstallIconTheme();
QIcon IconFor(CommandIcon command);

// The theme's icon `name` when the theme can draw it (a theme that lists
// only SVG files gives no picture without Qt's SVG icon engine), else the
// style's standard picture `fallback`.
QIcon ThemedIcon(const char* name, QStyle::StandardPixmap fallback);

}  // namespace ckit
