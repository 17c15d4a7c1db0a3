#pragma once
// Small services of the user interface: cursors by id, the clipboard's
// image and printing behind an interface (the program prints through Qt;
// tests use a printer that writes a PDF file).

#include <QImage>
#include <QRect>
#include <memory>
#include <string>

class QWidget;

namespace kit {

// Cursors by id: the ids of the standard shapes map to Qt's shapes; any
// other id is our own image ":/cursors/<id>.png" (with "@2x"), hot spot in
// its centre. Unknown ids give the arrow.
namespace cursor {
inline constexpr int kArrow = 0;
inline constexpr int kIBeam = 1;
inline constexpr int kCross = 2;
inline constexpr int kPlus = 3;
inline constexpr int kWatch = 4;
inline constexpr int kOpenHand = 5;
inline constexpr int kClosedHand = 6;
inline constexpr int kPointingHand = 7;
inline constexpr int kResizeLeftRight = 8;
inline constexpr int kResizeUpDown = 9;
}  // namespace cursor
void SetCursorById(QWidget* widget, int cursorId);

void CopyImageToClipboard(const QImage& image);
QImage ImageFromClipboard();

// A print job: pages of images placed in page points (1/72 inch).
class Printer {
 public:
  virtual ~Printer() = default;
  virtual bool BeginJob(const std::string& title) = 0;
  // The printable area of a page in points.
  virtual QRect PageRect() const = 0;
  virtual void DrawImage(const QRect& target, const QImage& image) = 0;
  virtual bool NewPage() = 0;
  virtual bool EndJob() = 0;
};

// A printer that writes every page into a PDF file (tests, and "save as PDF").
std::unique_ptr<Printer> MakePdfPrinter(const std::string& path);

}  // namespace kit
