/*
 * Turns an image id into an icon: a miss in the hash goes through the image table for a file name,
 * then to the disk. Only ImageFromID looks up or stores icons, so calling either loader directly
 * reads the files again.
 */
#include "Client/workflow/ImageManager.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include "Client/workflow/logic/ImageTable.h"
#include "platform/files/AppFolder.h"
#include "platform/log/Log.h"

QVLImageManager::QVLImageManager() {
  imagesDict_.reserve(100);
}

QVLImageManager& QVLImageManager::SharedQVLImageManager() {
  // Made under the lock of a function-local static; never destroyed while
  // the process runs.
  static QVLImageManager* const instance = new QVLImageManager;
  return *instance;
}

QString QVLImageManager::ImagesFolder() {
  return QString::fromStdString(platform::ClientResourceDirectory()) + "/images";
}

QIcon QVLImageManager::ImageFromID(int32_t imageId) {
  const QString key = QString::asprintf("%d", int(imageId));
  const auto found = imagesDict_.constFind(key);
  if (found != imagesDict_.constEnd()) return found.value();
  QIcon image = LoadImageID(imageId);
  if (!image.isNull()) imagesDict_.insert(key, image);
  return image;
}

QIcon QVLImageManager::LoadImageID(int32_t imageId) {
  return CreateImageFromFileName(workflow::ImageFileName(imageId));
}

QIcon QVLImageManager::CreateImageFromFileName(const std::string& name) {
  const QString path = ImagesFolder() + "/" + QString::fromStdString(name);
  QImageReader reader(path);
  // Counted before the read, so a failed attempt counts too.
  ++filesRead_;
  const QImage image = reader.read();
  if (image.isNull()) {
    platform::LogLine("images: cannot read " + path.toStdString() + ": " +
                      reader.errorString().toStdString());
    return {};
  }
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(image));
  QString twoX = path;
  twoX.chop(4);
  twoX += "@2x.png";
  QImageReader reader2(twoX);
  if (reader2.canRead()) {
    ++filesRead_;
    QImage image2 = reader2.read();
    if (!image2.isNull()) {
      // Set before the conversion, which carries the ratio into the pixmap: 64 pixels then measure
      // 32 logical units, and QIcon can match the pixmap to denser screens.
      image2.setDevicePixelRatio(2.0);
      icon.addPixmap(QPixmap::fromImage(image2));
    }
  }
  return icon;
}
