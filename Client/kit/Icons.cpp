#include "Client/kit/Icons.h"

#include <QDir>
#include <QStandardPaths>

namespace ckit {

void InstallIconTheme() {
  // Some platforms (offscreen, minimal) search no system folder for themes.
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& data :
       QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    const QString icons = QDir(data).filePath("icons");
    if (!paths.contains(icons) && QDir(icons).exists()) paths << icons;
  }
  QIcon::setThemeSearchPaths(paths);
  QIcon::setFallbackThemeName("Adwaita");
  // Offscreen and minimal desktops name no theme at all.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor")
    QIcon::setThemeName("Adwaita");
}

QIcon IconFor(CommandIcon command) {
  switch (command) {
    case CommandIcon::kOpen:
      return QIcon::fromTheme("document-open");
    case CommandIcon::kDelete:
      return QIcon::fromTheme("edit-delete");
    case CommandIcon::kPause:
      return QIcon::fromTheme("media-playback-pause");
    case CommandIcon::kResume:
      return QIcon::fromTheme("media-playback-start");
    case CommandIcon::kInfo:
      return QIcon::fromTheme("dialog-information");
    case CommandIcon::kRefresh:
      return QIcon::fromTheme("view-refresh");
    case CommandIcon::kAdd:
      return QIcon::fromTheme("list-add");
    case CommandIcon::kRemove:
      return QIcon::fromTheme("list-remove");
  }
  return {};
}

}  // namespace ckit
