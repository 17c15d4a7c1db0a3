// CRoamScroller: scroll bars around the roam view.
#include "views/qt/RoamScroller.h"

#include <QGridLayout>
#include <QScrollBar>
#include <algorithm>

#include "ui/kit/ExceptionGuard.h"
#include "views/qt/RoamView.h"
#include "views/qt/RulerView.h"

// Lays the roam view in a grid with one bar beside it and one below, and ties them both ways: a
// moved bar scrolls the view, and the view's geometry listener sets the bars again.
CRoamScroller::CRoamScroller(QWidget* parent, kit::PaneIDT id, kit::PaneIDT viewId)
    : QWidget(parent), kit::Pane(id) {
  auto* grid = kit::MakeChild<QGridLayout>(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  view_ = kit::MakeChild<CRoamView>(this, viewId);
  horizontal_ = kit::MakeChild<QScrollBar>(Qt::Horizontal, this);
  vertical_ = kit::MakeChild<QScrollBar>(Qt::Vertical, this);
  grid->addWidget(view_, 0, 0);
  grid->addWidget(vertical_, 0, 1);
  grid->addWidget(horizontal_, 1, 0);
  view_->SetGeometryListener([this] { SyncBars(); });
  auto scrolled = [this] {
    // setRange and setValue in SyncBars can emit valueChanged; without this return they would
    // scroll the view while the bars are only half set.
    if (syncing_) return;
    kit::Guarded("CRoamScroller bar", [this] {
      view_->ScrollPinnedImageTo(horizontal_->value(), vertical_->value(), true);
    });
  };
  connect(horizontal_, &QScrollBar::valueChanged, this, scrolled);
  connect(vertical_, &QScrollBar::valueChanged, this, scrolled);
  SyncBars();
}

void CRoamScroller::SyncBars() {
  syncing_ = true;
  const ViewSize image = view_->ImageSize();
  const ImagePoint scroll = view_->ScrollPosition();
  const int fw = view_->width(), fh = view_->height();
  // An image 1000 wide in a view 300 wide gives the range 0 to 700; one that fits gives 0 to 0.
  horizontal_->setRange(0, std::max(0, image.width - fw));
  horizontal_->setPageStep(std::max(1, fw));
  horizontal_->setSingleStep(16);
  // Comes after setRange because a scroll bar clamps its value to the range it has.
  horizontal_->setValue(scroll.x);
  vertical_->setRange(0, std::max(0, image.height - fh));
  vertical_->setPageStep(std::max(1, fh));
  vertical_->setSingleStep(16);
  vertical_->setValue(scroll.y);
  syncing_ = false;
}

// Covers the ruler classes as well, so the caller needs no separate call for them.
void RegisterRoamPaneClasses() {
  RegisterRulerPaneClasses();
  kit::Registrar::RegisterClass(roamview::kRoamScrollerClass,
                                [](const kit::PaneSpec& spec, QWidget* parent) -> QWidget* {
                                  return kit::MakeChild<CRoamScroller>(parent, spec.id);
                                });
  kit::Registrar::RegisterClass(roamview::kRoamViewClass,
                                [](const kit::PaneSpec& spec, QWidget* parent) -> QWidget* {
                                  return kit::MakeChild<CRoamView>(parent, spec.id);
                                });
}
