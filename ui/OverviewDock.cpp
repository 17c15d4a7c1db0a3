/*
 * Carries the overview between its tab and its own window by drag and drop, using two event
 * filters. COverviewTabDrag turns a press on the overview tab followed by a move into a drag with
 * a private format. COverviewDrops watches the main window, decides by format and position whether
 * a drop counts, and passes it on as a command; the docking itself is left to the commander. Both
 * are children of the widget they watch and are deleted with it.
 */
#include "ui/OverviewDock.h"

#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <memory>

#include "ui/ViewerWindows.h"
#include "ui/kit/Drags.h"
#include "views/qt/NavgView.h"

namespace viewer {

// ---- COverviewTabDrag ----

COverviewTabDrag::COverviewTabDrag(kit::TabsControl& tabs, CNavgView* overview,
                                   std::function<int32_t()> overviewTab)
    : QObject(&tabs), tabs_(tabs), overview_(overview), overviewTab_(std::move(overviewTab)) {
  tabs.installEventFilter(this);
}

bool COverviewTabDrag::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // tabAt answers -1 where there is no tab, which becomes 0 here and fails the test below;
      // real tabs count from 1, as overviewTab_ does.
      const int tab = tabs_.tabAt(mouse->position().toPoint()) + 1;
      pressed_ =
          mouse->button() == Qt::LeftButton && tab > 0 && overviewTab_ && tab == overviewTab_();
      pressGlobal_ = mouse->globalPosition().toPoint();
      return false;  // the tab is chosen as usual
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!pressed_ || mouse->globalPosition().toPoint() == pressGlobal_) return false;
      // Cleared before the drag runs, so that a later move without a new press cannot start a
      // second one.
      pressed_ = false;
      auto data = std::make_unique<QMimeData>();
      data->setData(kOverviewTabMime, QByteArray(1, '\1'));
      // The pointer turns null when the overview is destroyed; the drag then goes ahead without a
      // picture.
      if (overview_) {
        const QByteArray png = overview_->CreatePicture();
        if (!png.isEmpty()) data->setData("image/png", png);
      }
      // The outline: the overview's area, its top at the click and its
      // middle under it, 8 pixels taller above and below.
      QWidget* area = overview_ && overview_->parentWidget() ? overview_->parentWidget() : &tabs_;
      QRect outline(area->mapToGlobal(QPoint(0, 0)), area->size());
      outline.moveTop(pressGlobal_.y());
      outline.moveLeft(pressGlobal_.x() - outline.width() / 2);
      // For an area of 200 by 300 and a press at (500, 400), the outline starts at (400, 400) and
      // becomes 200 by 316 from (400, 392).
      outline.adjust(0, -8, 0, 8);
      kit::Guarded("overview tab drag",
                   [&] { kit::RunDrag(&tabs_, std::move(data), outline, pressGlobal_); });
      return true;
    }
    case QEvent::MouseButtonRelease:
      pressed_ = false;
      return false;
    default:
      return false;
  }
}

// ---- COverviewDrops ----

COverviewDrops::COverviewDrops(QWidget& mainWindow, kit::Commander& commander, QWidget& infoArea)
    : QObject(&mainWindow), main_(mainWindow), commander_(commander), infoArea_(infoArea) {
  // Qt sends drag events only to widgets that accept drops, so the filter would see none without
  // this.
  mainWindow.setAcceptDrops(true);
  mainWindow.installEventFilter(this);
}

bool COverviewDrops::IsAcceptable(const QMimeData& data, QPoint global) const {
  if (data.hasFormat(kOverviewTabMime)) return true;
  if (!data.hasFormat(kOverviewWindowMime)) return false;
  // Edges included.
  const QRect area(infoArea_.mapToGlobal(QPoint(0, 0)), infoArea_.size());
  // A hidden area still has a rectangle, so its visibility is tested as well.
  return infoArea_.isVisible() && area.contains(global);
}

bool COverviewDrops::ReceiveDrop(const QMimeData& data, QPoint dropGlobal) {
  if (!IsAcceptable(data, dropGlobal)) return false;
  if (data.hasFormat(kOverviewTabMime)) {
    // The command gets a pointer to this local, which is valid only while ProcessCommand runs.
    QPoint topLeft = kit::DroppedOutline(data, dropGlobal).topLeft();
    commander_.ProcessCommand(kCmdOverviewTabDropped, &topLeft);
  } else {
    commander_.ProcessCommand(kCmdOverviewWindowDropped, nullptr);
  }
  return true;
}

bool COverviewDrops::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so the cast holds for both events.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const QPoint global = main_.mapToGlobal(drag->position().toPoint());
      if (!drag->mimeData() || !IsAcceptable(*drag->mimeData(), global)) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QPoint global = main_.mapToGlobal(drop->position().toPoint());
      if (!drop->mimeData() || !IsAcceptable(*drop->mimeData(), global)) return false;
      kit::Guarded("overview drop", [&] { ReceiveDrop(*drop->mimeData(), global); });
      drop->acceptProposedAction();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace viewer
