#pragma once
// QVLImageManager: every picture of the Client by its image id, read from
// the Client's resources (images/ in platform::ClientResourceDirectory())
// on first use, with the "@2x" file of the same name for device pixel ratio
// 2, and kept for the life of the process. A file that cannot be read gives
// a null icon and is tried again on the next request. Main thread only.

#include <QHash>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <string>

class QVLImageManager {
 public:
  // The one instance, made on first use.
  static QVLImageManager& SharedQVLImageManager();

  // The cached picture, loaded on first use; null when it cannot be read.
  QIcon ImageFromID(int32_t imageId);
  // The picture of the file that the image table names for `imageId`.
  QIcon LoadImageID(int32_t imageId);
  // A named file of the resources' images/ folder (with its @2x partner
  // when present), or a null icon.
  QIcon CreateImageFromFileName(const std::string& name);

  // The folder the pictures are read from.
  static QString ImagesFolder();
  // Files read so far (1x and 2x each count).
  int FilesRead() const { return filesRead_; }

  QVLImageManager(const QVLImageManager&) = delete;
  QVLImageManager& operator=(const QVLImageManager&) = delete;

 private:
  QVLImageManager();

  QHash<QString, QIcon> imagesDict_;
  int filesRead_ = 0;
};
