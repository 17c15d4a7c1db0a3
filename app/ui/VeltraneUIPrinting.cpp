// The application object's side of printing: page setup, the three print
// commands that fix the printer resolution and start the core's print, the
// printout of the roam view and the print status window.

#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/Printing.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/Translate.h"
#include "platform/core/MessageBoxes.h"
#include "views/qt/RoamView.h"

namespace {

constexpr kit::PaneIDT kPrintStatusWindow = 1002;

}  // namespace

void CVeltraneUI::SetPrinterFactory(PrinterFactory factory) {
  printerFactory_ = std::move(factory);
  pageSetup_.reset();
}

viewer::PrinterModel& CVeltraneUI::PageSetupSpecification() {
  if (!pageSetup_)
    pageSetup_ = printerFactory_ ? printerFactory_() : viewer::MakeSystemPrinter(mainWindow_.get());
  return *pageSetup_;
}

void CVeltraneUI::DoPageSetup() {
  PageSetupSpecification().RunPageSetupDialog();
}

std::unique_ptr<viewer::PrinterModel> CVeltraneUI::PreparePrint(
    viewer::PrinterResolution& resolution) {
  std::unique_ptr<viewer::PrinterModel> print = PageSetupSpecification().Copy();
  if (!viewer::FindPrinterResolution(*print, resolution)) {
    ShowWarningText(TranslateText("Failed to Get Printer Resolution"));
    return nullptr;
  }
  if (!viewer::SetPrinterResolution(*print, resolution)) {
    ShowWarningText(TranslateText("Failed to Set Printer Resolution"));
    return nullptr;
  }
  return print;
}

void CVeltraneUI::Print() {
  viewer::PrinterResolution resolution;
  std::unique_ptr<viewer::PrinterModel> print = PreparePrint(resolution);
  if (!print) return;
  UpdatePrintTitle(false);
  if (!print->RunPrintDialog()) return;
  printSpecification_ = std::move(print);
  PrintAtResolution(resolution.x, resolution.y);
}

void CVeltraneUI::PrintOne() {
  viewer::PrinterResolution resolution;
  std::unique_ptr<viewer::PrinterModel> print = PreparePrint(resolution);
  if (!print) return;
  print->SetPageRange(1, 9999);
  print->SetCopies(1);
  printSpecification_ = std::move(print);
  PrintAtResolution(resolution.x, resolution.y);
}

void CVeltraneUI::PrintFittedToPage() {
  viewer::PrinterResolution resolution;
  std::unique_ptr<viewer::PrinterModel> print = PreparePrint(resolution);
  if (!print) return;
  UpdatePrintTitle(false);
  if (!print->RunPrintDialog()) return;
  const QRect page = print->PageRect();
  printSpecification_ = std::move(print);
  PrintFitted(page.width(), page.height());
}

void CVeltraneUI::PrintRoamView(double /*xResolution*/, double /*yResolution*/) {
  // The printer's dots are the image's pixels at the display resolution
  // the core chose for the page format's resolution.
  auto* view = dynamic_cast<CRoamView*>(GetRoamView());
  if (!view || !printSpecification_) return;
  viewer::PrintRoamPanels(*view, *printSpecification_, mainWindow_->windowTitle().toStdString());
}

void CVeltraneUI::OpenPrintStatus() {
  if (printStatus_) return;
  // A window of its own: the main window does not own it.
  printStatus_ = std::make_unique<kit::Dialog>(kPrintStatusWindow, TranslateText("Printing"));
  auto* layout = new QVBoxLayout(printStatus_.get());
  layout->addWidget(new QLabel(QString::fromUtf8(TranslateText("Printing")), printStatus_.get()));
  printStatus_->show();
}

void CVeltraneUI::ClosePrintStatus() {
  printStatus_.reset();
}
