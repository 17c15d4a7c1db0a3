#pragma once
// QVLSplashView: the splash picture inside the log-in window. It takes the
// Client resources' "Splash Screen.png" when it is made and draws the whole
// picture at its origin.

#include <QImage>
#include <QWidget>
#include <mutex>

class QVLSplashView : public QWidget {
 public:
  explicit QVLSplashView(QWidget* parent = nullptr);

  QImage bgImage() const;
  void setBgImage(const QImage& image);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  mutable std::mutex mutex_;
  QImage bgImage_;
};
