/*
 * Finds an icon by id from three sources in turn, the first two held in function-local statics
 * that are made on first use.
 */
#include "ui/kit/Icons.h"

#include <QFile>
#include <map>
#include <utility>

namespace kit {

namespace {

std::map<int, QIcon>& Icons() {
  static std::map<int, QIcon> icons;
  return icons;
}

std::function<QIcon(int)>& Provider() {
  static std::function<QIcon(int)> provider;
  return provider;
}

}  // namespace

void RegisterIcon(int iconId, const QIcon& icon) {
  Icons()[iconId] = icon;
}

void SetIconProvider(std::function<QIcon(int)> provider) {
  Provider() = std::move(provider);
}

QIcon IconForId(int iconId) {
  // A registered icon wins even when it is null; a null one from the provider falls through to the
  // resources.
  if (auto found = Icons().find(iconId); found != Icons().end()) return found->second;
  if (Provider())
    if (QIcon icon = Provider()(iconId); !icon.isNull()) return icon;
  const QString path = QStringLiteral(":/icons/%1.png").arg(iconId);
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace kit
