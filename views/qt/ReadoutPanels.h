#pragma once
// The tools palette's readout panels for more than four channels: one row
// of static texts per named channel, 16 pixels high, cloned from template
// panes of the panel's layout. 'NDEN' (CNDenView) shows values (templates
// 651, 661, 671: name, value, unit); 'NSCN' (CNScnView) shows screens
// (templates 451 to 491: name, ruling, unit, angle, angle unit). Rows are
// built only when the count of named channels changes; the named entries
// are shown in order, whatever empty entries lie between them. The rows lie
// on the view's image, which grows by a row's height for each row; where
// the view's frame is shorter than its image, the view scrolls (its scroll
// bar and the wheel).

#include <QScrollArea>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "roam/Measurements.h"
#include "ui/kit/Application.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"

class CReadoutRows : public kit::GuardedWidget<QScrollArea>, public kit::Pane {
 public:
  CReadoutRows(QWidget* parent, kit::PaneIDT id, std::vector<kit::PaneIDT> templates);
  int32_t RowCount() const { return rowCount_; }
  // How many times rows were built (tests).
  int RowBuilds() const { return rowBuilds_; }
  // The text of column c of row r.
  std::string Text(int row, int column) const;
  // What the rows lie on: as wide as the templates' columns, as high as
  // the rows with the room above the first.
  QWidget& Image() const { return *image_; }

 protected:
  // Builds count rows when the count changed; first[c] is each new row's
  // text of column c.
  void EnsureRows(int32_t count, const std::vector<std::string>& first);
  kit::StaticText& Cell(int row, int column);

 private:
  void FitImage();

  std::vector<kit::PaneIDT> templates_;
  QWidget* image_ = nullptr;
  int32_t rowCount_ = 0;
  int rowBuilds_ = 0;
  std::vector<std::unique_ptr<kit::StaticText>> cells_;
};

class CNDenView : public CReadoutRows {
 public:
  CNDenView(QWidget* parent, kit::PaneIDT id);
  void SetValues(const DensityReadings& entries, const std::string& unit, bool integer);
};

class CNScnView : public CReadoutRows {
 public:
  CNScnView(QWidget* parent, kit::PaneIDT id);
  void SetValues(const ScreenReadings& entries, const std::string& unit);
};

namespace readout {
inline constexpr kit::FourCharCode kDensityViewClass = kit::FourChar("NDEN");
inline constexpr kit::FourCharCode kScreenViewClass = kit::FourChar("NSCN");
inline constexpr int kRowHeight = 16;
void RegisterReadoutClasses();
}  // namespace readout
