/*
 * Answers the print code from a PrinterScript and records its calls in a PrinterLog. The script is
 * held by value, but the log by reference and shared by all copies, so it must outlive them and
 * can be read after they are gone. The resolution links the calls: SetPageResolution stores it,
 * ValidatePageFormat may replace it, and PageRect and BeginJob scale by it. It should therefore be
 * settled before BeginJob, which fixes the PDF's resolution; panels and new pages follow until
 * EndJob.
 */
#pragma once
// A printer whose answers a test scripts: its listed resolutions, its
// minimum and maximum square resolutions (each may fail), a page format
// that may read back another resolution, and the dialogs' answers. The job
// keeps every panel it is given and writes the pages into a PDF file at the
// page format's resolution, the panels drawn losslessly.

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/Printing.h"

struct PrinterScript {
  bool hasPrinter = true;
  bool canList = true;
  std::vector<viewer::PrinterResolution> listed;
  // Left empty, the matching query answers false and does not touch the caller's value.
  std::optional<viewer::PrinterResolution> minimum;
  std::optional<viewer::PrinterResolution> maximum;
  // The page format's read-back resolution instead of the one set.
  std::optional<viewer::PrinterResolution> readBack;
  // The printable area in points.
  QSizeF pagePoints{72, 72};
  bool pageSetupAnswer = true;
  bool printAnswer = true;
  // When empty, no PDF is written and the job is only logged.
  std::string pdfPath;
};

// What the scripted printers of a test were asked.
struct PrinterLog {
  int pageSetupDialogs = 0;
  int printDialogs = 0;
  int copies = 0;
  int firstPage = 0;
  int lastPage = 0;
  // The resolution last read through PageResolution, not the one set.
  viewer::PrinterResolution resolution;
  // One entry per panel, in step with `panels` and running on across pages.
  std::vector<QRect> targets;
  std::vector<QImage> panels;
  int pages = 0;
  bool ended = false;
};

class ScriptedPrinter : public viewer::PrinterModel {
 public:
  ScriptedPrinter(PrinterScript script, PrinterLog& log) : script_(std::move(script)), log_(log) {}

  // The resolution goes along, but an open job does not: the copy has no writer or painter.
  std::unique_ptr<viewer::PrinterModel> Copy() const override {
    auto copy = std::make_unique<ScriptedPrinter>(script_, log_);
    copy->resolution_ = resolution_;
    return copy;
  }
  bool HasPrinter() override { return script_.hasPrinter; }
  bool ResolutionCount(int32_t& count) override {
    count = static_cast<int32_t>(script_.listed.size());
    return script_.canList;
  }
  bool IndexedResolution(int32_t index, viewer::PrinterResolution& r) override {
    // Indexes count from 1: with three listed, 1 to 3 are accepted.
    if (index < 1 || index > static_cast<int32_t>(script_.listed.size())) return false;
    r = script_.listed[static_cast<size_t>(index - 1)];
    return true;
  }
  bool MinimumSquareResolution(viewer::PrinterResolution& r) override {
    if (!script_.minimum) return false;
    r = *script_.minimum;
    return true;
  }
  bool MaximumSquareResolution(viewer::PrinterResolution& r) override {
    if (!script_.maximum) return false;
    r = *script_.maximum;
    return true;
  }
  bool SetPageResolution(const viewer::PrinterResolution& r) override {
    resolution_ = r;
    return true;
  }
  bool ValidatePageFormat() override {
    if (script_.readBack) resolution_ = *script_.readBack;
    return true;
  }
  bool PageResolution(viewer::PrinterResolution& r) override {
    r = resolution_;
    log_.resolution = r;
    return true;
  }
  QRect PageRect() override {
    // Points become pixels on each axis: 72 points at 600 per inch give 600.
    return QRect(0, 0, qRound(script_.pagePoints.width() * resolution_.x / 72),
                 qRound(script_.pagePoints.height() * resolution_.y / 72));
  }
  void SetCopies(int32_t copies) override { log_.copies = copies; }
  void SetPageRange(int32_t first, int32_t last) override {
    log_.firstPage = first;
    log_.lastPage = last;
  }
  bool RunPageSetupDialog() override {
    ++log_.pageSetupDialogs;
    return script_.pageSetupAnswer;
  }
  bool RunPrintDialog() override {
    ++log_.printDialogs;
    return script_.printAnswer;
  }
  bool BeginJob(const std::string& title) override {
    // The first page needs no NewPage, so two such calls make 3.
    log_.pages = 1;
    if (script_.pdfPath.empty()) return true;
    writer_ = std::make_unique<QPdfWriter>(QString::fromStdString(script_.pdfPath));
    writer_->setTitle(QString::fromStdString(title));
    writer_->setResolution(static_cast<int>(resolution_.x));
    writer_->setPageSize(QPageSize(script_.pagePoints, QPageSize::Point));
    writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
    painter_ = std::make_unique<QPainter>();
    return painter_->begin(writer_.get());
  }
  void DrawPanel(const QRect& target, const QImage& panel) override {
    // Logged before the painter is checked, so panels are recorded without a PDF too.
    log_.targets.push_back(target);
    log_.panels.push_back(panel);
    if (!painter_) return;
    painter_->setRenderHint(QPainter::LosslessImageRendering);
    // Only the target's size counts here; its position is just logged.
    painter_->drawImage(QRect(QPoint(0, 0), target.size()), panel);
  }
  bool NewPage() override {
    ++log_.pages;
    return !writer_ || writer_->newPage();
  }
  bool EndJob() override {
    log_.ended = true;
    const bool ended = !painter_ || painter_->end();
    // The painter goes before the writer it paints on.
    painter_.reset();
    writer_.reset();
    return ended;
  }

 private:
  PrinterScript script_;
  PrinterLog& log_;
  viewer::PrinterResolution resolution_;
  std::unique_ptr<QPdfWriter> writer_;
  std::unique_ptr<QPainter> painter_;
};
