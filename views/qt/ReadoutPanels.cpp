/*
 * Shows a list of readings as a scrolling grid of static texts. SetValues picks the entries that
 * have a name, has EnsureRows rebuild the cells if their number changed, then writes the texts
 * through Cell, so EnsureRows must come before Cell. The cells lie in one vector, row after row,
 * and the template list gives the number of columns.
 */
#include "views/qt/ReadoutPanels.h"

#include <algorithm>

#include "views/NumberText.h"

namespace {

// Maps rows to entries: with names at 0, 2 and 5 it returns those three indexes, and row 1 shows
// entry 2.
template <class Entries>
std::vector<size_t> Named(const Entries& entries) {
  std::vector<size_t> named;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name) named.push_back(i);
  return named;
}

}  // namespace

CReadoutRows::CReadoutRows(QWidget* parent, kit::PaneIDT id, std::vector<kit::PaneIDT> templates)
    : kit::GuardedWidget<QScrollArea>(parent), kit::Pane(id), templates_(std::move(templates)) {
  setFrameShape(QFrame::NoFrame);
  // Readouts only: the keyboard stays with the window; the wheel scrolls.
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The image keeps the size FitImage gives it, instead of being stretched to the viewport.
  setWidgetResizable(false);
  // The template panes are the view's own children (hidden); the rows go
  // on the image.
  image_ = kit::MakeChild<QWidget>(this);
  setWidget(image_);
}

// Unlike Text, checks no range, so the row must already be built. With three templates, row 2,
// column 1 is cell 2 * 3 + 1 = 7.
kit::StaticText& CReadoutRows::Cell(int row, int column) {
  return *cells_[static_cast<size_t>(row) * templates_.size() + static_cast<size_t>(column)];
}

std::string CReadoutRows::Text(int row, int column) const {
  if (row < 0 || row >= rowCount_ || column < 0 || column >= static_cast<int>(templates_.size()))
    return {};
  return cells_[static_cast<size_t>(row) * templates_.size() + static_cast<size_t>(column)]
      ->GetText();
}

void CReadoutRows::FitImage() {
  // As wide as the templates' columns; as high as the room above the first
  // row (the templates' top) and a row's height for each row.
  int right = 0;
  int top = 0;
  for (kit::PaneIDT id : templates_)
    if (const kit::Pane* model = FindPaneOrNull(id)) {
      const QRect frame = model->Widget()->geometry();
      right = std::max(right, frame.right() + 1);
      top = frame.top();
    }
  // With the templates' top at 4, three rows make the image 4 + 3 * 16 = 52 pixels high.
  image_->resize(right, top + rowCount_ * readout::kRowHeight);
}

void CReadoutRows::EnsureRows(int32_t count, const std::vector<std::string>& first) {
  // The texts in first reach new rows only; with an unchanged count the caller has to write
  // whatever may differ.
  if (count == rowCount_) return;
  // The vector owns the cells though image_ is their Qt parent; a deleted widget leaves its
  // parent, so none is deleted twice.
  cells_.clear();
  // Must be set before FitImage, which takes the height from it.
  rowCount_ = count;
  ++rowBuilds_;
  FitImage();
  for (int32_t row = 0; row < count; ++row) {
    for (size_t column = 0; column < templates_.size(); ++column) {
      auto& model = FindPaneAs<kit::StaticText>(templates_[column]);
      auto cell = std::make_unique<kit::StaticText>(image_, 0, first[column]);
      cell->setFont(model.font());
      cell->setAlignment(model.alignment());
      cell->setGeometry(model.x(), model.y() + readout::kRowHeight * row, model.width(),
                        model.height());
      // Qt keeps a child hidden when it is added to a parent already on screen, until it is shown.
      cell->show();
      cells_.push_back(std::move(cell));
    }
  }
}

CNDenView::CNDenView(QWidget* parent, kit::PaneIDT id)
    : CReadoutRows(parent, id, {651, 661, 671}) {}

void CNDenView::SetValues(const DensityReadings& entries, const std::string& unit, bool integer) {
  const std::vector<size_t> named = Named(entries);
  const auto count = static_cast<int32_t>(named.size());
  EnsureRows(count, {"", "", unit});
  for (int32_t row = 0; row < count; ++row) {
    // Names and unit too: the same count may come from other channels.
    Cell(row, 0).SetText(entries[named[static_cast<size_t>(row)]].name);
    Cell(row, 2).SetText(unit);
    const float value = entries[named[static_cast<size_t>(row)]].value;
    // The cast cuts the fraction off without rounding: 12.7 becomes 12.
    Cell(row, 1).SetText(integer ? IntegerText(static_cast<int32_t>(value)) : RealText(value, 1));
  }
  update();
}

CNScnView::CNScnView(QWidget* parent, kit::PaneIDT id)
    : CReadoutRows(parent, id, {451, 461, 471, 481, 491}) {}

void CNScnView::SetValues(const ScreenReadings& entries, const std::string& unit) {
  const std::vector<size_t> named = Named(entries);
  const auto count = static_cast<int32_t>(named.size());
  if (count != RowCount()) {
    // The loop below never writes the angle unit, so it is read from its template here, cut to 32
    // bytes, and stays until the next rebuild.
    const std::string angleUnit = FindPaneAs<kit::StaticText>(491).GetText().substr(0, 32);
    EnsureRows(count, {"", "", unit, "", angleUnit});
  }
  for (int32_t row = 0; row < count; ++row) {
    const ScreenReading& entry = entries[named[static_cast<size_t>(row)]];
    Cell(row, 0).SetText(entry.name);
    Cell(row, 2).SetText(unit);
    // A ruling of zero means no screen is known: the angle then shows dashes too, whatever it
    // holds.
    const bool known = entry.ruling != 0;
    Cell(row, 1).SetText(known ? RealText(entry.ruling, 2) : "-.--");
    Cell(row, 3).SetText(known ? RealText(entry.angle, 2) : "-.--");
  }
  update();
}

namespace readout {

void RegisterReadoutClasses() {
  kit::Registrar::RegisterClass(kDensityViewClass, [](const kit::PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CNDenView>(p, s.id);
  });
  kit::Registrar::RegisterClass(kScreenViewClass, [](const kit::PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CNScnView>(p, s.id);
  });
}

}  // namespace readout
