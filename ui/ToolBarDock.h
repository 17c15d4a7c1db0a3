#pragma once
// Tool bars that dock and float. The main window's dock strip (pane 190)
// holds six bars (panes 191 to 196, bars 0 to 5); each bar also has a
// floating window (layouts 2000 to 2500) holding the same controls. A bar
// is docked (its docked bar shown), floating (its window shown) or hidden
// (neither); the bar's entry in the window settings keeps the state, the
// window's position and the docked bar's left, so that the arrangement
// survives a restart. A bar leaves the dock by a drag of its grip line and
// comes back by a Ctrl-drag of its window's title strip onto the dock or a
// double click on that strip; the dock packs its bars (ui/logic/DockLogic).
//
// Bar drags carry the bar number and our process id; drops from another
// process are refused.

#include <QMimeData>
#include <array>
#include <optional>

#include "foundation/StatusRecords.h"
#include "ui/kit/Commander.h"
#include "ui/kit/Layout.h"
#include "ui/kit/ToolBars.h"
#include "ui/kit/Windows.h"

namespace viewer {

inline constexpr kit::FourCharCode kDragToolBarClass = kit::FourChar("DGTB");
inline constexpr kit::FourCharCode kDropToolBarClass = kit::FourChar("DPTB");
inline constexpr kit::FourCharCode kSeparatorDragClass = kit::FourChar("SEPD");
inline constexpr const char* kDockedBarMime = "application/x-viewer-ubar";
inline constexpr const char* kFloatingBarMime = "application/x-viewer-dbar";
// Sent after a bar was floated or docked by a drop or a double click.
inline constexpr kit::CommandT kCmdBarsRearranged = 32514;

class CDropToolBar;
class CFBarWindow;

// The grip line of a docked bar: a separator that shows the grip cursor;
// a press on it is the bar's (which drags itself out of the dock).
class CSeparatorDrag : public QWidget, public kit::Pane {
 public:
  CSeparatorDrag(QWidget* parent, kit::PaneIDT id);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A docked bar.
class CDragToolBar : public kit::ToolBar {
 public:
  CDragToolBar(QWidget* parent, kit::PaneIDT id);
  void Link(int32_t barNumber, CFBarWindow* window, CWindowSettings** settings);
  int32_t BarNumber() const { return barNumber_; }
  CFBarWindow* FloatingWindow() const { return window_; }
  CWindowSettings** SettingsStore() const { return settings_; }
  // Moves the bar (horizontally) and records its docked left; the
  // default-position flag goes.
  void MoveBy(int dx);
  // False only when the bar's entry is valid and the user has placed it.
  bool IsAtDefaultPosition() const;
  // The docked left its entry records; none without a valid entry.
  std::optional<int> RecordedLeft() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int32_t barNumber_ = -1;
  CFBarWindow* window_ = nullptr;
  CWindowSettings** settings_ = nullptr;
  bool gripPressed_ = false;
  QPoint pressGlobal_;
};

// The dock strip: packs its bars and takes bar drops anywhere over the
// main window.
class CDropToolBar : public kit::GuardedWidget<QWidget>, public kit::Pane, public kit::Commander {
 public:
  CDropToolBar(QWidget* parent, kit::PaneIDT id);
  // Drops anywhere over `area` (the main window) reach the dock.
  void TakeDropsOver(QWidget* area);

  // The docked bars in the dock's order (bar 0 first).
  std::vector<CDragToolBar*> Bars() const;
  void ArrangeBars();
  // Puts each shown bar back at its recorded place and packs in what the
  // strip's width cannot hold there, recording none of these moves: the
  // places stay the user's for a wider strip.
  void ArrangeAtPlaces();
  // The least width that holds each row with all its bars docked and
  // packed, so that no control is cut off at the right.
  int NeededWidth() const;
  void PackFromRight();
  void PackFromLeft();
  // p: the dropped outline's top-left in the dock's coordinates.
  void MoveDockedBar(CDragToolBar& bar, QPoint p);
  void FloatBar(CDragToolBar& bar, QPoint p);
  void DockBar(CFBarWindow& window, QPoint p);

  bool IsAcceptable(const QMimeData& data) const;
  // A drop of `data` at the global point; true when it was a bar of ours.
  bool ReceiveDrop(const QMimeData& data, QPoint dropGlobal);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Pack(bool fromRight);
  CDragToolBar* BarOf(int32_t number) const;
};

// A floating tool-bar window.
class CFBarWindow : public kit::FloatingWindow {
 public:
  CFBarWindow(kit::PaneIDT layoutId, kit::CommandT toggleCommand, QWidget* parent);
  void Link(int32_t barNumber, CDragToolBar* docked, CDropToolBar* dock,
            CWindowSettings** settings);
  int32_t BarNumber() const { return barNumber_; }
  CDragToolBar* DockedBar() const { return docked_; }

  // Shown or hidden by the program: the entry's floating flag follows.
  void Show();
  void Hide();
  // Start-up placement from the entry (a first entry is written for a bar
  // without one).
  void RestorePlacement(const kit::ScreenList& screens);
  // The bar's menu command: hidden <-> the recorded docked or floating state.
  void ToggleVisible();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Writes the entry after `change` (nothing without settings).
  template <class Change>
  void Update(Change change);
  CWindowSettings* Settings() const { return settings_ ? *settings_ : nullptr; }

  int32_t barNumber_ = -1;
  CDragToolBar* docked_ = nullptr;
  CDropToolBar* dock_ = nullptr;
  CWindowSettings** settings_ = nullptr;
};

// Registers the dock's classes (the dock strip, the docked bars, the grip).
void RegisterToolBarDockClasses();

}  // namespace viewer
