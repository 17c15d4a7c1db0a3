#pragma once
// CRoamScroller: the roam pane (241) with its two scroll bars, as pane 240
// of the main window. The bars follow the pane's image and scroll position
// and scroll it, pinned, when moved.
//
// RegisterRoamPaneClasses registers the scroller (class id 'RSCR', which
// builds its roam view inside), a bare roam view ('ROAM'), the rulers, the
// corner box and the position readout with the toolkit's registrar.

#include <QWidget>

#include "ui/kit/Layout.h"
#include "ui/kit/Pane.h"

class CRoamView;
class QScrollBar;

namespace roamview {
inline constexpr kit::FourCharCode kRoamScrollerClass = kit::FourChar("RSCR");
inline constexpr kit::FourCharCode kRoamViewClass = kit::FourChar("ROAM");
}  // namespace roamview

class CRoamScroller : public QWidget, public kit::Pane {
  Q_OBJECT
 public:
  explicit CRoamScroller(QWidget* parent = nullptr, kit::PaneIDT id = 240,
                         kit::PaneIDT viewId = 241);

  CRoamView& View() { return *view_; }
  QScrollBar& HorizontalBar() { return *horizontal_; }
  QScrollBar& VerticalBar() { return *vertical_; }

 private:
  void SyncBars();

  CRoamView* view_ = nullptr;
  QScrollBar* horizontal_ = nullptr;
  QScrollBar* vertical_ = nullptr;
  bool syncing_ = false;
};

void RegisterRoamPaneClasses();
