/*
 * Looks for a picture in the icon theme first and accepts it only when it really yields a pixmap,
 * then falls back to the style's picture or, for add and remove, to a glyph painted here.
 * InstallIconTheme sets the search paths and theme names that the lookups depend on, so it has to
 * run before icons are asked for.
 */
#include "Client/kit/Icons.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <algorithm>

namespace ckit {
namespace {

constexpr int kProbeSize = 16;

// An icon can be non-null and still render nothing, so a small pixmap is requested as proof.
bool Draws(const QIcon& icon) {
  return !icon.isNull() && !icon.pixmap(QSize(kProbeSize, kProbeSize)).isNull();
}

QIcon FromThemeIfDrawn(const char* name) {
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
  return Draws(icon) ? icon : QIcon();
}

enum class Glyph { kPlus, kMinus };

// A plus or minus drawn on whole device pixels, one pixmap per size and
// ratio so that it stays crisp at device pixel ratios 1 and 2.
QIcon DrawnGlyph(Glyph glyph) {
  QIcon icon;
  // The colour is read while drawing: an icon made before a palette change keeps the old ink.
  const QColor ink = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
  for (const int logical : {16, 22, 24, 32, 48}) {
    for (const int ratio : {1, 2}) {
      const int side = logical * ratio;
      QPixmap pixmap(side, side);
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      // With side 24, 24 / 8 = 3 is lowered to 2, so middle is 11 and 11 pixels remain on either
      // side of the bar.
      const int stroke = std::max(2, side / 8) & ~1;  // even, so it centres
      const int margin = side / 5;
      const int middle = (side - stroke) / 2;
      painter.fillRect(QRect(margin, middle, side - 2 * margin, stroke), ink);
      if (glyph == Glyph::kPlus)
        painter.fillRect(QRect(middle, margin, stroke, side - 2 * margin), ink);
      painter.end();
      // Set only after painting, so the rectangles above count device pixels; a 32 pixel side at
      // ratio 2 then serves as 16 logical pixels.
      pixmap.setDevicePixelRatio(ratio);
      icon.addPixmap(pixmap);
    }
  }
  return icon;
}

}  // namespace

void InstallIconTheme() {
  // Some platforms (offscreen, minimal) search no system folder for themes.
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& data :
       QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    const QString icons = QDir(data).filePath("icons");
    if (!paths.contains(icons) && QDir(icons).exists()) paths << icons;
  }
  QIcon::setThemeSearchPaths(paths);
  // Searched when the current theme lacks an icon, so a theme the desktop has chosen stays in
  // force.
  QIcon::setFallbackThemeName("Adwaita");
  // Offscreen and minimal desktops name no theme at all.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor")
    QIcon::setThemeName("Adwaita");
}

QIcon ThemedIcon(const char* name, QStyle::StandardPixmap fallback) {
  QIcon icon = FromThemeIfDrawn(name);
  return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

QIcon IconFor(CommandIcon command) {
  switch (command) {
    case CommandIcon::kOpen:
      return ThemedIcon("document-open", QStyle::SP_DialogOpenButton);
    case CommandIcon::kDelete:
      return ThemedIcon("edit-delete", QStyle::SP_TrashIcon);
    case CommandIcon::kPause:
      return ThemedIcon("media-playback-pause", QStyle::SP_MediaPause);
    case CommandIcon::kResume:
      return ThemedIcon("media-playback-start", QStyle::SP_MediaPlay);
    case CommandIcon::kInfo:
      return ThemedIcon("dialog-information", QStyle::SP_MessageBoxInformation);
    case CommandIcon::kRefresh:
      return ThemedIcon("view-refresh", QStyle::SP_BrowserReload);
    case CommandIcon::kAdd: {
      QIcon icon = FromThemeIfDrawn("list-add");
      return icon.isNull() ? DrawnGlyph(Glyph::kPlus) : icon;
    }
    case CommandIcon::kRemove: {
      QIcon icon = FromThemeIfDrawn("list-remove");
      return icon.isNull() ? DrawnGlyph(Glyph::kMinus) : icon;
    }
  }
  return {};
}

}  // namespace ckit
