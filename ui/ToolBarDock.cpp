/*
 * Moves tool bars between a docking strip and floating windows of their own, using drags that
 * carry the bar's number and this process's id. Dragging a bar's grip or a floating window's title
 * strip starts such a drag; the strip decodes the drop, then moves, floats or docks the bar. Bars
 * and windows write their places into shared placement records, which a restore reads back. Link
 * has to come first, as it gives a bar and its window their number, each other and the settings.
 * Code that places bars for layout reasons alone suspends the recording, so that the user's own
 * places survive.
 */
#include "ui/ToolBarDock.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <map>

#include "ui/ViewerWindows.h"
#include "ui/kit/Drags.h"
#include "ui/logic/DockLogic.h"

namespace viewer {
namespace {

int64_t OurProcessId() {
  return QCoreApplication::applicationPid();
}

std::unique_ptr<QMimeData> BarDragData(const char* mime, int32_t bar) {
  auto data = std::make_unique<QMimeData>();
  const auto bytes = dock::EncodeBarDrag(bar, OurProcessId());
  data->setData(mime, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size())));
  return data;
}

// Answers nothing for a missing format as well as for bytes that do not decode for this process,
// so ReceiveDrop can try one format after the other.
std::optional<int32_t> BarOfDrag(const QMimeData& data, const char* mime) {
  if (!data.hasFormat(mime)) return std::nullopt;
  // Held in a local because the span only points into it and must not outlive the bytes.
  const QByteArray bytes = data.data(mime);
  return dock::DecodeBarDrag(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       static_cast<size_t>(bytes.size())),
                             OurProcessId());
}

}  // namespace

// ---- CSeparatorDrag ----

CSeparatorDrag::CSeparatorDrag(QWidget* parent, kit::PaneIDT id) : QWidget(parent), kit::Pane(id) {
  setCursor(Qt::OpenHandCursor);
}

// Draws the grip as a two pixel groove, dark beside light, with a small margin at both ends: in a
// bar 30 high it runs from 2 to 27.
void CSeparatorDrag::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int middle = width() / 2;
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(middle - 1, 2, middle - 1, height() - 3);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(middle, 2, middle, height() - 3);
}

// ---- CDragToolBar ----

CDragToolBar::CDragToolBar(QWidget* parent, kit::PaneIDT id) : kit::ToolBar(parent, id) {}

// Keeps the address of the settings pointer, not its value, so each use sees the settings that are
// current then, or none. The pointer variable must outlive the bar.
void CDragToolBar::Link(int32_t barNumber, CFBarWindow* window, CWindowSettings** settings) {
  barNumber_ = barNumber;
  window_ = window;
  settings_ = settings;
}

// Moves the bar and records the new left edge. The record is read first so that its other fields
// are kept; without settings or a record the bar still moves, but nothing is written. Clearing
// autoDock marks even a move by 0, so callers that must not touch the record use move() instead.
void CDragToolBar::MoveBy(int dx) {
  move(x() + dx, y());
  CWindowSettings* settings = settings_ ? *settings_ : nullptr;
  ToolBarPlacement entry;
  if (!settings || !settings->GetToolBarPlacement(barNumber_, &entry)) return;
  entry.dockedX = x();
  entry.autoDock = 0;
  settings->SetToolBarPlacement(barNumber_, entry);
}

bool CDragToolBar::IsAtDefaultPosition() const {
  return dock::IsAtDefaultPosition(settings_ ? *settings_ : nullptr, barNumber_);
}

// An entry that was not stored counts as no place, so ArrangeAtPlaces leaves such a bar where it
// is.
std::optional<int> CDragToolBar::RecordedLeft() const {
  const CWindowSettings* settings = settings_ ? *settings_ : nullptr;
  ToolBarPlacement entry;
  if (!settings || !settings->GetToolBarPlacement(barNumber_, &entry) || !entry.stored)
    return std::nullopt;
  return entry.dockedX;
}

void CDragToolBar::mousePressEvent(QMouseEvent* event) {
  // The press only counts when the child under the pointer is a grip; presses elsewhere on the bar
  // go to the base class.
  gripPressed_ = event->button() == Qt::LeftButton &&
                 dynamic_cast<CSeparatorDrag*>(childAt(event->position().toPoint())) != nullptr;
  if (!gripPressed_) return kit::ToolBar::mousePressEvent(event);
  pressGlobal_ = event->globalPosition().toPoint();
  event->accept();
}

void CDragToolBar::mouseMoveEvent(QMouseEvent* event) {
  if (!gripPressed_ || event->globalPosition().toPoint() == pressGlobal_)
    return kit::ToolBar::mouseMoveEvent(event);
  // Cleared before the drag runs, so that a move arriving in the meantime cannot start a second
  // one.
  gripPressed_ = false;
  const QRect outline(mapToGlobal(QPoint(0, 0)), size());
  kit::Guarded("grip drag", [&] {
    kit::RunDrag(this, BarDragData(kDockedBarMime, barNumber_), outline, pressGlobal_);
  });
}

void CDragToolBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!gripPressed_) return kit::ToolBar::mouseReleaseEvent(event);
  gripPressed_ = false;
}

// ---- CDropToolBar ----

CDropToolBar::CDropToolBar(QWidget* parent, kit::PaneIDT id)
    : kit::GuardedWidget<QWidget>(parent), kit::Pane(id) {
  setAcceptDrops(true);
}

// Sends the drags over another widget through eventFilter, so that a bar can also be let go
// outside the strip.
void CDropToolBar::TakeDropsOver(QWidget* area) {
  area->setAcceptDrops(true);
  area->installEventFilter(this);
}

std::vector<CDragToolBar*> CDropToolBar::Bars() const {
  std::vector<CDragToolBar*> bars;
  for (CDragToolBar* bar : findChildren<CDragToolBar*>(Qt::FindDirectChildrenOnly))
    bars.push_back(bar);
  // Sorted by pane id because Qt's child order changes when a widget is raised, and the packing
  // should not depend on that.
  std::stable_sort(bars.begin(), bars.end(), [](const CDragToolBar* a, const CDragToolBar* b) {
    return a->GetPaneID() < b->GetPaneID();
  });
  return bars;
}

CDragToolBar* CDropToolBar::BarOf(int32_t number) const {
  for (CDragToolBar* bar : Bars())
    if (bar->BarNumber() == number) return bar;
  return nullptr;
}

void CDropToolBar::Pack(bool fromRight) {
  // Each row of the strip packs on its own.
  std::map<int, std::vector<CDragToolBar*>> rows;
  // Bars with exactly the same top form a row, so a bar that is off by one pixel would pack alone.
  for (CDragToolBar* bar : Bars()) rows[bar->y()].push_back(bar);
  for (auto& [top, bars] : rows) {
    std::vector<dock::DockedBar> packed;
    for (CDragToolBar* bar : bars) packed.push_back({bar->x(), bar->width(), !bar->isHidden()});
    if (fromRight)
      dock::PackFromRight(packed, width());
    else
      dock::PackFromLeft(packed);
    // Only bars whose place changed are moved, since MoveBy also rewrites the record.
    for (size_t i = 0; i < bars.size(); ++i)
      if (packed[i].left != bars[i]->x()) bars[i]->MoveBy(packed[i].left - bars[i]->x());
  }
}

void CDropToolBar::PackFromRight() {
  Pack(true);
}

void CDropToolBar::PackFromLeft() {
  Pack(false);
}

// The first pass works with the strip's width, the second without it. The left pass runs last and
// so decides the final places.
void CDropToolBar::ArrangeBars() {
  PackFromRight();
  PackFromLeft();
}

void CDropToolBar::ArrangeAtPlaces() {
  const std::vector<CDragToolBar*> bars = Bars();
  if (bars.empty()) return;
  // Uses move() and not MoveBy, as putting a bar back at its recorded place must not count as a
  // new placement.
  for (CDragToolBar* bar : bars)
    if (const std::optional<int> place = bar->RecordedLeft(); place && !bar->isHidden())
      bar->move(*place, bar->y());
  // Must stand before ArrangeBars, whose MoveBy calls would otherwise write the squeezed places
  // over the user's. It acts on the first bar's settings pointer, so the bars all have to be
  // linked to the same one.
  const SettingsCleared unrecorded(bars.front()->SettingsStore());
  ArrangeBars();
}

int CDropToolBar::NeededWidth() const {
  // Floating and hidden bars count too: docked again, they must fit.
  std::map<int, std::vector<dock::DockedBar>> rows;
  for (const CDragToolBar* bar : Bars()) rows[bar->y()].push_back({bar->x(), bar->width()});
  int needed = 0;
  // The widest row decides: rows that pack to 300 and 420 need 420. Without bars the answer is 0.
  for (const auto& [top, bars] : rows) needed = std::max(needed, int{dock::PackedWidth(bars)});
  return needed;
}

void CDropToolBar::resizeEvent(QResizeEvent* event) {
  kit::GuardedWidget<QWidget>::resizeEvent(event);
  // The strip gets its width when the main window shows at the start (and
  // again when the window manager maximises it), after the bars were put
  // back; and the user's resizes change it. Each time the bars start again
  // from the places the user gave them: a narrower strip takes in those
  // that would be cut at its right, a wider one gives them their places
  // back. This runs inside the main window's resize, which is the user's
  // and is recorded: only the bars' moves go unrecorded, no window's.
  ArrangeAtPlaces();
}

// Takes only the x of the drop, so the bar stays in its row. A bar at 50 dropped at -20 first
// moves by -70; as -20 is below -1, it is then moved on to what DroppedLeft gives for -20. A left
// edge of -1 is left to the packing.
void CDropToolBar::MoveDockedBar(CDragToolBar& bar, QPoint p) {
  bar.MoveBy(p.x() - bar.x());
  if (bar.x() < -1) bar.MoveBy(dock::DroppedLeft(bar.x()) - bar.x());
  ArrangeBars();
}

void CDropToolBar::FloatBar(CDragToolBar& bar, QPoint p) {
  CFBarWindow* window = bar.FloatingWindow();
  if (!window) return;
  // Moved before Show, which records the window's position along with the floating flag.
  window->move(mapToGlobal(p));
  window->Show();
  window->raise();
  bar.hide();
  ProcessCommand(kCmdBarsRearranged, nullptr);
}

// Serves drops and double clicks on the title strip. A double click passes the docked bar's own
// position, so the bar goes back to where it was and is only packed again among its neighbours.
void CDropToolBar::DockBar(CFBarWindow& window, QPoint p) {
  CDragToolBar* bar = window.DockedBar();
  if (!bar) return;
  window.Hide();
  bar->show();
  bar->MoveBy(p.x() - bar->x());
  if (bar->x() < -1) bar->MoveBy(dock::DroppedLeft(bar->x()) - bar->x());
  PackFromRight();
  PackFromLeft();
  ProcessCommand(kCmdBarsRearranged, nullptr);
}

bool CDropToolBar::IsAcceptable(const QMimeData& data) const {
  return data.hasFormat(kDockedBarMime) || data.hasFormat(kFloatingBarMime);
}

bool CDropToolBar::ReceiveDrop(const QMimeData& data, QPoint dropGlobal) {
  // The drop is judged by the outline of the dragged bar, not by the pointer. An outline of 200 by
  // 30 whose corner falls at (40, 5) in the strip becomes the item {40, 5, 240, 35}, compared with
  // the strip's own frame starting at 0, 0.
  const QRect outline = kit::DroppedOutline(data, dropGlobal);
  const QPoint p = mapFromGlobal(outline.topLeft());
  const dock::Rect item{p.x(), p.y(), p.x() + outline.width(), p.y() + outline.height()};
  const dock::Rect frame{0, 0, width(), height()};
  if (const std::optional<int32_t> number = BarOfDrag(data, kDockedBarMime)) {
    CDragToolBar* bar = BarOf(*number);
    if (!bar) return false;
    if (dock::DecideBarDrop(dock::BarDrag::Docked, item, frame) == dock::DropAction::MoveDocked)
      MoveDockedBar(*bar, p);
    else
      FloatBar(*bar, p);
    return true;
  }
  if (const std::optional<int32_t> number = BarOfDrag(data, kFloatingBarMime)) {
    CDragToolBar* bar = BarOf(*number);
    if (!bar || !bar->FloatingWindow()) return false;
    // Any other decision leaves the window as it is; the drop still counts as handled.
    if (dock::DecideBarDrop(dock::BarDrag::Floating, item, frame) == dock::DropAction::Dock)
      DockBar(*bar->FloatingWindow(), p);
    return true;
  }
  return false;  // another process's bar, or data that cannot be read
}

// Answering false lets the watched widget handle the event itself, so drags that carry no tool bar
// keep working there.
bool CDropToolBar::eventFilter(QObject* watched, QEvent* event) {
  auto* area = qobject_cast<QWidget*>(watched);
  if (!area) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // One cast serves both events, because QDragEnterEvent derives from QDragMoveEvent.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!drag->mimeData() || !IsAcceptable(*drag->mimeData())) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!drop->mimeData() || !IsAcceptable(*drop->mimeData())) return false;
      // The position is relative to the watched widget, so that widget must map it, not the strip.
      const QPoint global = area->mapToGlobal(drop->position().toPoint());
      kit::Guarded("bar drop", [&] { ReceiveDrop(*drop->mimeData(), global); });
      drop->acceptProposedAction();
      return true;
    }
    default:
      return false;
  }
}

void CDropToolBar::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData() && IsAcceptable(*event->mimeData())) event->acceptProposedAction();
}

void CDropToolBar::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData() && IsAcceptable(*event->mimeData())) event->acceptProposedAction();
}

void CDropToolBar::dropEvent(QDropEvent* event) {
  if (!event->mimeData() || !IsAcceptable(*event->mimeData())) return;
  ReceiveDrop(*event->mimeData(), mapToGlobal(event->position().toPoint()));
  event->acceptProposedAction();
}

// ---- CFBarWindow ----

CFBarWindow::CFBarWindow(kit::PaneIDT layoutId, kit::CommandT toggleCommand, QWidget* parent)
    : kit::FloatingWindow(layoutId, "", toggleCommand, parent) {}

template <class Change>
void CFBarWindow::Update(Change change) {
  CWindowSettings* settings = Settings();
  ToolBarPlacement entry;
  if (!settings || !settings->GetToolBarPlacement(barNumber_, &entry)) return;
  change(entry);
  settings->SetToolBarPlacement(barNumber_, entry);
}

void CFBarWindow::Link(int32_t barNumber, CDragToolBar* docked, CDropToolBar* dock,
                       CWindowSettings** settings) {
  barNumber_ = barNumber;
  docked_ = docked;
  dock_ = dock;
  settings_ = settings;
  // Links the docked bar back to this window with the same number and settings, so one call joins
  // the pair. A window without a docked bar is allowed.
  if (docked_) docked_->Link(barNumber, this, settings);
  kit::TitleStrip* strip = AddTitleStrip();
  strip->onDoubleClick = [this] {
    if (dock_ && docked_) dock_->DockBar(*this, docked_->pos());
  };
  strip->onControlDrag = [this](QPoint pressGlobal) {
    const QRect outline = frameGeometry().translated(0, -15);
    kit::RunDrag(this, BarDragData(kFloatingBarMime, barNumber_), outline, pressGlobal);
  };
  SetPlacementHook([this](const QRect& frame) {
    Update([&](ToolBarPlacement& entry) {
      entry.floatingLeft = frame.left();
      entry.floatingTop = frame.top();
    });
  });
}

void CFBarWindow::Show() {
  show();
  const QRect frame = geometry();
  Update([&](ToolBarPlacement& entry) {
    entry.floating = 1;
    entry.floatingLeft = frame.left();
    entry.floatingTop = frame.top();
  });
}

// Used for docking: it clears the floating flag, whereas closing the window leaves the flag set
// and marks the bar as hidden.
void CFBarWindow::Hide() {
  hide();
  Update([](ToolBarPlacement& entry) { entry.floating = 0; });
}

// Ignoring the event keeps Qt from closing the window, which is only hidden. Since the record
// still says floating, ToggleVisible later brings back the window and not the docked bar.
void CFBarWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();  // the floating flag stays
  Update([](ToolBarPlacement& entry) { entry.hidden = 1; });
}

// Puts the bar and its window back as recorded. With no settings or no record the bar is simply
// docked; a record not yet stored is first filled from the present positions.
void CFBarWindow::RestorePlacement(const kit::ScreenList& screens) {
  CWindowSettings* settings = Settings();
  ToolBarPlacement entry;
  if (!settings || !settings->GetToolBarPlacement(barNumber_, &entry)) {
    hide();
    if (docked_) docked_->show();
    return;
  }
  if (!entry.stored) {
    settings->SetToolBarPlacement(barNumber_, dock::FirstEntry(geometry().left(), geometry().top(),
                                                               docked_ ? docked_->x() : 0));
    hide();
    if (docked_) docked_->show();
    return;
  }
  // Covers the moves and shows below, which would otherwise reach the placement hook and change
  // the record being restored. The local copy in `entry` was read before and stays usable.
  const NothingRecorded quiet(settings_);
  const QPoint stored(entry.floatingLeft, entry.floatingTop);
  // A stored place that is on none of the screens, such as one on a monitor since removed, is
  // skipped and the window stays where it is.
  if (kit::IsOnAScreen(stored, screens)) move(stored);
  if (docked_) docked_->move(entry.dockedX, docked_->y());
  switch (dock::StateOf(entry)) {
    case dock::BarState::Hidden:
      hide();
      if (docked_) docked_->hide();
      break;
    case dock::BarState::Floating:
      show();
      raise();
      if (docked_) docked_->hide();
      break;
    case dock::BarState::Docked:
      hide();
      if (docked_) docked_->show();
      break;
  }
}

// Flips the hidden flag and shows whichever form the record names. A hidden bar with floating set
// returns as its window; one without it falls through to the docked bar. Lacking settings or a
// record, the call can only show the docked bar.
void CFBarWindow::ToggleVisible() {
  CWindowSettings* settings = Settings();
  ToolBarPlacement entry;
  if (settings && settings->GetToolBarPlacement(barNumber_, &entry)) {
    entry.hidden = entry.hidden ? 0 : 1;
    settings->SetToolBarPlacement(barNumber_, entry);
    if (entry.hidden) {
      hide();
      if (docked_) docked_->hide();
      return;
    }
    if (entry.floating) {
      show();
      raise();
      return;
    }
  }
  if (docked_) docked_->show();
  // The returning bar needs its room again, so the row is packed anew.
  if (dock_) dock_->ArrangeBars();
}

void RegisterToolBarDockClasses() {
  kit::Registrar::RegisterClass(kDropToolBarClass, [](const kit::PaneSpec& s, QWidget* parent) {
    return kit::MakeChild<CDropToolBar>(parent, s.id);
  });
  kit::Registrar::RegisterClass(kDragToolBarClass, [](const kit::PaneSpec& s, QWidget* parent) {
    return kit::MakeChild<CDragToolBar>(parent, s.id);
  });
  kit::Registrar::RegisterClass(kSeparatorDragClass, [](const kit::PaneSpec& s, QWidget* parent) {
    return kit::MakeChild<CSeparatorDrag>(parent, s.id);
  });
}

}  // namespace viewer
