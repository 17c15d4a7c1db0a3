#pragma once
// Printing of the Viewer: the printer as the print commands see it (its
// listed resolutions, a page format that takes one, the dialogs and the
// job), the choice of the printer resolution, and the printout of the roam
// view, panel by panel, one image pixel per printer dot.

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <string>

class CRoamView;
class QWidget;

namespace viewer {

// Dots per inch across and down.
struct PrinterResolution {
  double x = 0;
  double y = 0;
  bool operator==(const PrinterResolution&) const = default;
};

// One set of print settings on one printer. A copy carries the page format
// and the settings over to a new set.
class PrinterModel {
 public:
  virtual ~PrinterModel() = default;
  virtual std::unique_ptr<PrinterModel> Copy() const = 0;

  // ---- The current printer ----
  virtual bool HasPrinter() = 0;
  // The number of resolutions the printer lists; false when it cannot list
  // them at all.
  virtual bool ResolutionCount(int32_t& count) = 0;
  // Resolution 1 to count.
  virtual bool IndexedResolution(int32_t index, PrinterResolution& resolution) = 0;
  virtual bool MinimumSquareResolution(PrinterResolution& resolution) = 0;
  virtual bool MaximumSquareResolution(PrinterResolution& resolution) = 0;

  // ---- The page format ----
  virtual bool SetPageResolution(const PrinterResolution& resolution) = 0;
  virtual bool ValidatePageFormat() = 0;
  virtual bool PageResolution(PrinterResolution& resolution) = 0;
  // The printable area in dots at the page resolution.
  virtual QRect PageRect() = 0;
  virtual void SetCopies(int32_t copies) = 0;
  virtual void SetPageRange(int32_t first, int32_t last) = 0;

  // ---- Dialogs: true when confirmed ----
  virtual bool RunPageSetupDialog() = 0;
  virtual bool RunPrintDialog() = 0;

  // ---- The job: panels placed in dots ----
  virtual bool BeginJob(const std::string& title) = 0;
  virtual void DrawPanel(const QRect& target, const QImage& panel) = 0;
  virtual bool NewPage() = 0;
  virtual bool EndJob() = 0;
};

// The printer's resolution to print at: its only one, else its minimum
// square resolution when it lists it, else its maximum square resolution
// when it lists that.
bool FindPrinterResolution(PrinterModel& printer, PrinterResolution& resolution);
// Sets the page format's resolution; true only when the validated format
// reads back exactly that resolution.
bool SetPrinterResolution(PrinterModel& printer, const PrinterResolution& resolution);

// The system's default printer through Qt's printing support.
std::unique_ptr<PrinterModel> MakeSystemPrinter(QWidget* dialogParent);

// Prints the roam view: its frame takes the printable area for the time of
// the print and each panel of the image (rows, then columns within a row)
// is drawn and printed on a page of its own. False when the job failed.
bool PrintRoamPanels(CRoamView& view, PrinterModel& printer, const std::string& title);

}  // namespace viewer
