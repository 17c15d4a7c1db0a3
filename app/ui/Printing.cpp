// The printer resolution, Qt's printer behind the printer model, and the
// printout of the roam view.

#include "app/ui/Printing.h"

#include <QCoreApplication>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <algorithm>

#include "views/qt/RoamView.h"

namespace viewer {

// Prefers the smallest square resolution, then the largest, and takes either only when the
// printer's own list holds it. A lone resolution is taken as it is, square or not; with a count of
// 0 nothing is listed and the search fails.
bool FindPrinterResolution(PrinterModel& printer, PrinterResolution& resolution) {
  if (!printer.HasPrinter()) return false;
  int32_t count = 0;
  if (!printer.ResolutionCount(count)) return false;
  if (count == 1) return printer.IndexedResolution(1, resolution);
  auto listed = [&](const PrinterResolution& wanted) {
    PrinterResolution r;
    for (int32_t i = 1; i <= count; ++i)
      if (printer.IndexedResolution(i, r) && r == wanted) return true;
    return false;
  };
  PrinterResolution square;
  if (printer.MinimumSquareResolution(square) && listed(square)) {
    resolution = square;
    return true;
  }
  if (!printer.MaximumSquareResolution(square) || !listed(square)) return false;
  resolution = square;
  return true;
}

// Reads the value back, because a printer may settle on another one: SystemPrinter stores 600.5 as
// 600, so the two differ and the result is false.
bool SetPrinterResolution(PrinterModel& printer, const PrinterResolution& resolution) {
  if (!printer.SetPageResolution(resolution) || !printer.ValidatePageFormat()) return false;
  PrinterResolution readBack;
  return printer.PageResolution(readBack) && readBack == resolution;
}

namespace {

// Qt's printer: the resolutions it supports are square.
class SystemPrinter : public PrinterModel {
 public:
  explicit SystemPrinter(QWidget* parent)
      : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)), parent_(parent) {}

  // QPrinter cannot be copied, so a second one takes over the settings below one by one; the page
  // range, the document name and a running job's painter stay behind. A further setting that
  // copies need must get its own line.
  std::unique_ptr<PrinterModel> Copy() const override {
    auto copy = std::make_unique<SystemPrinter>(parent_);
    QPrinter& to = *copy->printer_;
    to.setPrinterName(printer_->printerName());
    to.setOutputFormat(printer_->outputFormat());
    to.setOutputFileName(printer_->outputFileName());
    to.setPageLayout(printer_->pageLayout());
    to.setResolution(printer_->resolution());
    to.setColorMode(printer_->colorMode());
    to.setDuplex(printer_->duplex());
    to.setCopyCount(printer_->copyCount());
    return copy;
  }

  bool HasPrinter() override { return printer_->isValid(); }
  bool ResolutionCount(int32_t& count) override {
    count = static_cast<int32_t>(printer_->supportedResolutions().size());
    return true;
  }
  bool IndexedResolution(int32_t index, PrinterResolution& resolution) override {
    const QList<int> listed = printer_->supportedResolutions();
    if (index < 1 || index > listed.size()) return false;
    resolution = {double(listed[index - 1]), double(listed[index - 1])};
    return true;
  }
  bool MinimumSquareResolution(PrinterResolution& resolution) override {
    const QList<int> listed = printer_->supportedResolutions();
    if (listed.isEmpty()) return false;
    const int r = *std::min_element(listed.begin(), listed.end());
    resolution = {double(r), double(r)};
    return true;
  }
  bool MaximumSquareResolution(PrinterResolution& resolution) override {
    const QList<int> listed = printer_->supportedResolutions();
    if (listed.isEmpty()) return false;
    const int r = *std::max_element(listed.begin(), listed.end());
    resolution = {double(r), double(r)};
    return true;
  }

  bool SetPageResolution(const PrinterResolution& resolution) override {
    // QPrinter holds one whole number for both directions, so unequal values are refused and a
    // fraction is cut off.
    if (resolution.x != resolution.y || resolution.x < 1) return false;
    printer_->setResolution(static_cast<int>(resolution.x));
    return true;
  }
  bool ValidatePageFormat() override { return printer_->isValid(); }
  bool PageResolution(PrinterResolution& resolution) override {
    resolution = {double(printer_->resolution()), double(printer_->resolution())};
    return true;
  }
  QRect PageRect() override {
    // Counted in pixels at the current resolution, so it has to be asked again after that changes:
    // 8 printable inches are 4800 pixels at 600 dots per inch and 2400 at 300.
    return printer_->pageLayout().paintRectPixels(printer_->resolution());
  }
  void SetCopies(int32_t copies) override { printer_->setCopyCount(copies); }
  void SetPageRange(int32_t first, int32_t last) override {
    printer_->setPrintRange(QPrinter::PageRange);
    printer_->setFromTo(first, last);
  }

  bool RunPageSetupDialog() override {
    QPageSetupDialog dialog(printer_.get(), parent_);
    return dialog.exec() == QDialog::Accepted;
  }
  bool RunPrintDialog() override {
    QPrintDialog dialog(printer_.get(), parent_);
    return dialog.exec() == QDialog::Accepted;
  }

  bool BeginJob(const std::string& title) override {
    printer_->setDocName(QString::fromStdString(title));
    painter_ = std::make_unique<QPainter>();
    return painter_->begin(printer_.get());
  }
  void DrawPanel(const QRect& target, const QImage& panel) override {
    if (!painter_ || !painter_->isActive()) return;
    painter_->setRenderHint(QPainter::LosslessImageRendering);
    // The painter's origin is the printable area's.
    painter_->drawImage(QRect(QPoint(0, 0), target.size()), panel);
  }
  bool NewPage() override { return printer_->newPage(); }
  bool EndJob() override {
    const bool ended = painter_ && painter_->end();
    painter_.reset();
    return ended;
  }

 private:
  std::unique_ptr<QPrinter> printer_;
  QWidget* parent_;
  // Declared after printer_ and so destroyed before it: a painter must not outlive the device it
  // paints on.
  std::unique_ptr<QPainter> painter_;
};

// Gives the view a frame of `size` until it goes, scrolled back to where
// it was.
class FrameForPrint {
 public:
  FrameForPrint(CRoamView& view, QSize size)
      : view_(view), saved_(view.size()), scroll_(view.ScrollPosition()) {
    Resize(size);
  }
  ~FrameForPrint() {
    // The size goes back first, since the scroll position was read at that size.
    Resize(saved_);
    view_.ScrollPinnedImageTo(scroll_.x, scroll_.y, false);
    view_.kit::PixelPort::Refresh();
  }
  FrameForPrint(const FrameForPrint&) = delete;
  FrameForPrint& operator=(const FrameForPrint&) = delete;

 private:
  void Resize(QSize size) {
    const QSize before = view_.size();
    view_.resize(size);
    // A hidden view is told of its new size only when shown: tell it now.
    if (view_.Store().Size() != size) {
      // sendEvent returns only after the event has been delivered, so the view's handler has run
      // before the next step.
      QResizeEvent event(size, before);
      QCoreApplication::sendEvent(&view_, &event);
    }
  }
  CRoamView& view_;
  QSize saved_;
  ImagePoint scroll_;
};

}  // namespace

// The caller owns the printer, but dialogParent is only borrowed: it has to outlive the printer
// and its copies, which keep the same pointer for their dialogs.
std::unique_ptr<PrinterModel> MakeSystemPrinter(QWidget* dialogParent) {
  return std::make_unique<SystemPrinter>(dialogParent);
}

bool PrintRoamPanels(CRoamView& view, PrinterModel& printer, const std::string& title) {
  const QRect page = printer.PageRect();
  // An empty page is refused before a job starts; the divisions below rely on a width and height
  // above zero.
  if (page.isEmpty() || !printer.BeginJob(title)) return false;
  bool printed = true;
  {
    FrameForPrint frame(view, page.size());
    const ViewSize image = view.ImageSize();
    // Rounds up: an image 2500 pixels wide on a page of 1000 gives 3499 / 1000 = 3 panels, and one
    // of 2000 gives 2. An empty image still gets one page.
    const int64_t across =
        std::max<int64_t>(1, (int64_t{image.width} + page.width() - 1) / page.width());
    const int64_t down =
        std::max<int64_t>(1, (int64_t{image.height} + page.height() - 1) / page.height());
    for (int64_t v = 1; v <= down && printed; ++v)
      for (int64_t h = 1; h <= across && printed; ++h) {
        // BeginJob already opens the first page, so a new one is asked for only from the second
        // panel on. Panels go row by row, left to right.
        if ((v > 1 || h > 1) && !printer.NewPage()) {
          printed = false;
          break;
        }
        view.ScrollToPanel(static_cast<int32_t>(h), static_cast<int32_t>(v));
        view.kit::PixelPort::Refresh();
        view.UpdatePort();
        // The picture is taken last, after the scroll and the redraw, or the page could show the
        // panel before.
        printer.DrawPanel(page, view.Store().Image().copy());
      }
  }
  // EndJob stands first so that it runs after a failed page too. The view has its old size back by
  // then, as the block holding the frame has ended.
  return printer.EndJob() && printed;
}

}  // namespace viewer
