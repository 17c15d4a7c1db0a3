/*
 * Keeps one picture behind a mutex; sizing and painting each take a copy and use it unlocked.
 */
#include "Client/windows/SplashView.h"

#include <QPainter>

#include "platform/files/AppFolder.h"

QVLSplashView::QVLSplashView(QWidget* parent) : QWidget(parent) {
  const QString path =
      QString::fromStdString(platform::ClientResourceDirectory()) + "/Splash Screen.png";
  QImage image(path);
  // At ratio 1 an image pixel is one logical unit, so sizeHint matches what is drawn.
  image.setDevicePixelRatio(1.0);
  setBgImage(image);
}

QImage QVLSplashView::bgImage() const {
  std::lock_guard lock(mutex_);
  return bgImage_;
}

void QVLSplashView::setBgImage(const QImage& image) {
  {
    std::lock_guard lock(mutex_);
    bgImage_ = image;
  }
  // Outside the lock, because sizeHint and paintEvent take the same non-recursive mutex.
  updateGeometry();
  update();
}

QSize QVLSplashView::sizeHint() const {
  const QImage image = bgImage();
  return image.isNull() ? QSize(480, 280) : image.size();
}

void QVLSplashView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setOpacity(1.0);
  const QImage image = bgImage();
  if (!image.isNull()) painter.drawImage(QPoint(0, 0), image);
}
