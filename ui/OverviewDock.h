#pragma once
// The overview pane moves between its tab in the main window's side panel
// and its own window: the overview tab of the information tabs is dragged
// out (the drop anywhere over the main window sends 32509 with the dropped
// outline's global top-left, where the application puts the window), and
// the overview window, Ctrl-dragged by its title strip onto the
// information area, is docked back (32508).

#include <QObject>
#include <QPointer>
#include <functional>

#include "ui/kit/Commander.h"
#include "ui/kit/Panels.h"

class CNavgView;
class QMimeData;

namespace viewer {

inline constexpr const char* kOverviewTabMime = "application/x-viewer-unav";
inline constexpr kit::CommandT kCmdOverviewTabDropped = 32509;
inline constexpr kit::CommandT kCmdOverviewWindowDropped = 32508;

// Watches a tabs control: a press on the overview tab that moves before
// release drags the tab out ('unav' with the byte 1, and the overview's
// thumbnail as "image/png" when it has one); every other click switches
// tabs as usual.
class COverviewTabDrag : public QObject {
 public:
  // `overviewTab` answers the tab (value, from 1) that holds the overview.
  COverviewTabDrag(kit::TabsControl& tabs, CNavgView* overview,
                   std::function<int32_t()> overviewTab);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  kit::TabsControl& tabs_;
  QPointer<CNavgView> overview_;
  std::function<int32_t()> overviewTab_;
  bool pressed_ = false;
  QPoint pressGlobal_;
};

// Drops over the main window: the overview tab anywhere, the overview
// window over the information area (its edges included).
class COverviewDrops : public QObject {
 public:
  COverviewDrops(QWidget& mainWindow, kit::Commander& commander, QWidget& infoArea);
  // True when the drop was taken.
  bool ReceiveDrop(const QMimeData& data, QPoint dropGlobal);
  bool IsAcceptable(const QMimeData& data, QPoint global) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& main_;
  kit::Commander& commander_;
  QWidget& infoArea_;
};

}  // namespace viewer
