#pragma once
// QVLInkSwatch, a view filled with one colour, and what the ink windows
// share: the holder of their ink table and the colour conversions.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Client/inks/logic/InkRules.h"
#include "Common/InkRemap/InkRemapper.h"

// The ink table of a job, shared by its remap window and the adjust window
// opened from there; the table goes (unlocking the job) with its last
// holder.
struct InkRemapperObj {
  std::unique_ptr<CInkRemapper> remapper;
};
using InkRemapperHolder = std::shared_ptr<InkRemapperObj>;

// A window's ink table handed to another window: the job it belongs to, the
// window to hide meanwhile, and what that window does when it comes back.
struct SharedInkTable {
  InkRemapperHolder iro;
  int32_t jobNumber = 0;
  std::string jobName;
  std::string jobNumberString;
  QPointer<QWidget> window;
  std::function<void()> reload;
};

// Window command 14 for the job (client message 12, job changed): the main
// window's row and Job Info draw it again, with the lock its ink table took
// or gave back.
void RefreshJobInJobsTable(int32_t job);

// Why a job's ink table holds no lock (its LockResult), in words with the
// code: the line over the inks of an ink window that opens read only.
std::string JobLockRefusalWords(int result);

// The ink table's display spot colour (alpha 1; all zero without a table).
inkrules::CMYKA DisplaySpotColorOf(const InkRemapperHolder& iro);

// The colour as drawn (components held to 0..1).
QColor ToQColor(const inkrules::CMYKA& color);
inkrules::CMYKA FromQColor(const QColor& color);

// A log-out or a quit closes the ink windows as Cancel would: what the
// table holds beyond `opened` (its rows when the window took it) is said,
// on `window` while it still shows it, so that the changes do not go
// unnoticed.
void SayLostInkChanges(QWidget* window, const InkRemapperHolder& iro,
                       const std::vector<CInkRemapRow>& opened, const std::string& jobNumberString);

class QVLInkSwatch : public QWidget {
 public:
  explicit QVLInkSwatch(QWidget* parent = nullptr);
  // Does not redraw: the caller asks when it is done.
  void setSwatchColor(const QColor& color) { swatchColor_ = color; }
  QColor swatchColor() const { return swatchColor_; }
  QSize sizeHint() const override { return {28, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor swatchColor_ = Qt::white;
};
