/*
 * Sets cursors by number, exchanges images with the clipboard and prints images to a PDF. A print
 * job runs from BeginJob through DrawImage and NewPage to EndJob, which closes the writer.
 */
#include "ui/kit/Services.h"

#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QWidget>

namespace kit {

void SetCursorById(QWidget* widget, int cursorId) {
  if (!widget) return;
  // Indexed by cursor id, so the order must match the constants in namespace cursor. Ids 2 and 3
  // share the cross.
  static const Qt::CursorShape kShapes[] = {
      Qt::ArrowCursor,   Qt::IBeamCursor,    Qt::CrossCursor,      Qt::CrossCursor,
      Qt::WaitCursor,    Qt::OpenHandCursor, Qt::ClosedHandCursor, Qt::PointingHandCursor,
      Qt::SizeHorCursor, Qt::SizeVerCursor,
  };
  if (cursorId >= 0 && cursorId < int(std::size(kShapes))) {
    widget->setCursor(kShapes[cursorId]);
    return;
  }
  const QString path = QStringLiteral(":/cursors/%1.png").arg(cursorId);
  if (QFile::exists(path)) {
    const QPixmap pixmap(path);  // Qt picks the "@2x" partner on high-density screens
    // Without an explicit hot spot, QCursor uses the pixmap's centre.
    widget->setCursor(QCursor(pixmap));
  } else {
    widget->setCursor(Qt::ArrowCursor);
  }
}

void CopyImageToClipboard(const QImage& image) {
  QGuiApplication::clipboard()->setImage(image);
}

QImage ImageFromClipboard() {
  return QGuiApplication::clipboard()->image();
}

namespace {

class PdfPrinter : public Printer {
 public:
  explicit PdfPrinter(std::string path) : path_(std::move(path)) {}

  bool BeginJob(const std::string& title) override {
    writer_ = std::make_unique<QPdfWriter>(QString::fromStdString(path_));
    writer_->setTitle(QString::fromStdString(title));
    // At 72 dots per inch one device unit is one point, so PageRect and the targets of DrawImage
    // are in points.
    writer_->setResolution(72);
    writer_->setPageSize(QPageSize(QPageSize::A4));
    painter_ = std::make_unique<QPainter>();
    return painter_->begin(writer_.get());
  }
  // Empty while no job is open.
  QRect PageRect() const override {
    return writer_ ? QRect(QPoint(0, 0), QSize(writer_->width(), writer_->height())) : QRect();
  }
  void DrawImage(const QRect& target, const QImage& image) override {
    if (painter_ && painter_->isActive()) painter_->drawImage(target, image);
  }
  bool NewPage() override { return writer_ && writer_->newPage(); }
  bool EndJob() override {
    // Painting must end before the writer goes, because the painter draws on it. Without a job the
    // answer is false.
    const bool ok = painter_ && painter_->end();
    painter_.reset();
    writer_.reset();
    return ok;
  }

 private:
  std::string path_;
  std::unique_ptr<QPdfWriter> writer_;
  // Declared after the writer so that it is destroyed first if a job is left open.
  std::unique_ptr<QPainter> painter_;
};

}  // namespace

std::unique_ptr<Printer> MakePdfPrinter(const std::string& path) {
  return std::make_unique<PdfPrinter>(path);
}

}  // namespace kit
