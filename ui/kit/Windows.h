#pragma once
// Windows: the main window (a QMainWindow with the real menu bar), palettes
// (QDockWidget: floating by default, dockable at the sides), floating
// tool-bar windows and dialogs. Each is a pane (its id is its layout
// number), a commander below the application and a listener that turns the
// messages of its controls into commands. Moves and resizes call the
// placement hook; placements are restored only onto a screen of the
// ScreenList, which tests replace.

#include <QDialog>
#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ui/kit/Application.h"
#include "ui/kit/Broadcaster.h"
#include "ui/kit/Commander.h"
#include "ui/kit/Control.h"
#include "ui/kit/Pane.h"

namespace kit {

class ScreenList {
 public:
  virtual ~ScreenList() = default;
  // The bounds of the active screens in global coordinates.
  virtual std::vector<QRect> Screens() const = 0;
  // The part of each of those screens that windows may take (without the
  // desktop's panels), in the same order.
  virtual std::vector<QRect> AvailableAreas() const { return Screens(); }
};

class SystemScreenList : public ScreenList {
 public:
  std::vector<QRect> Screens() const override;
  std::vector<QRect> AvailableAreas() const override;
};

class FixedScreenList : public ScreenList {
 public:
  explicit FixedScreenList(std::vector<QRect> screens, std::vector<QRect> areas = {})
      : screens_(std::move(screens)), areas_(areas.empty() ? screens_ : std::move(areas)) {}
  std::vector<QRect> Screens() const override { return screens_; }
  std::vector<QRect> AvailableAreas() const override { return areas_; }

 private:
  std::vector<QRect> screens_;
  std::vector<QRect> areas_;
};

// True when the point lies inside (edges included) one of the screens.
bool IsOnAScreen(QPoint point, const ScreenList& screens);

// True when the window is the active window, or when the active window is
// one of its own palettes or floating tool bars, which float above it and
// leave it in front.
bool IsInFront(const QWidget* window);

// Gives the front back to the program when one of its dialogs (a message
// box, a chooser, a modeless dialog, a notice that ends itself) closes while
// it has the front: to the program's window that had the front when the
// dialog came up, or to `home` when none had it (the dialog came up over
// another program) or that window has gone. The window system would give it
// to whichever window had it last, often another program's, although the
// operator has just answered this program. A dialog that closes while
// another window has the front takes nothing from it. Watches every window
// of the application while it lives.
class FrontAfterDialogs : public QObject {
 public:
  explicit FrontAfterDialogs(QWidget& home);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Opened(const QWidget& dialog);
  void Closed(const QWidget& dialog);
  QWidget& home_;
  // The window in front when each shown dialog came up (none: another
  // program's).
  std::map<const QWidget*, QPointer<QWidget>> openers_;
  const QWidget* closingInFront_ = nullptr;  // a dialog hidden while it had the front
};

// Told after the user moved or resized a window.
using PlacementHook = std::function<void(const QRect& frame)>;

// Marks the moves and resizes the program makes itself (restoring a place,
// keeping a window on its screen, fitting a palette to its content): while
// one lives, no window tells its placement hook. A window manager reports
// such a move again some time after the call; those reports are not told
// either, as the place they carry is one the program gave the window. The
// next place the window takes that the program did not give it (the user
// moves or resizes it) is told at once. Nested ones act as one.
class ProgramPlacing {
 public:
  ProgramPlacing();
  ~ProgramPlacing();
  ProgramPlacing(const ProgramPlacing&) = delete;
  ProgramPlacing& operator=(const ProgramPlacing&) = delete;
  static bool Active();
};

// The title strip of palettes and floating tool-bar windows, drawn by the
// program (the window manager's title bar may be missing, and it would not
// tell a double click or a Ctrl-drag): the title and a close box. A plain
// press and drag moves the window (by the system's move where offered); a
// double click and a Ctrl-press that moves before release go to the hooks.
// While the window is docked a plain press is left to the dock.
class TitleStrip : public QWidget {
 public:
  TitleStrip(QWidget* window, const QString& title);
  static constexpr int kHeight = 16;

  void SetTitle(const QString& title);
  // The dock lays its content out below the strip's hinted height.
  QSize sizeHint() const override { return {kHeight * 4, kHeight}; }
  QSize minimumSizeHint() const override { return sizeHint(); }
  std::function<void()> onDoubleClick;
  std::function<void()> onClose;
  // Empty: a Ctrl-press moves the window like a plain one. The point is the
  // global press position.
  std::function<void(QPoint pressGlobal)> onControlDrag;
  // True while the window sits in a dock, where the dock moves it.
  std::function<bool()> isDocked;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class Press { None, Move, ControlDrag };
  QWidget* window_;
  QString title_;
  QWidget* closeBox_ = nullptr;
  Press press_ = Press::None;
  QPoint pressGlobal_;
  QPoint grabOffset_;
};

class WindowBase : public Pane, public Commander, public Listener {
 public:
  explicit WindowBase(PaneIDT layoutId);

  // Moves and resizes of the shown window reach the hook (those of a hidden
  // one happen when it shows, not when the program made them), except the
  // program's own (ProgramPlacing); a program that moves a hidden window and
  // wants it recorded calls RecordPlacement.
  void SetPlacementHook(PlacementHook hook) { placementHook_ = std::move(hook); }
  void RecordPlacement();
  // Moves the window's top-left corner there when it lies on a screen.
  bool RestorePosition(QPoint topLeft, const ScreenList& screens);

  // Control messages become commands that start at this window.
  void ListenToMessage(MessageT message, void* param) override;

 protected:
  // The window's move and resize handlers report its user bounds here.
  void TellPlacement(const QRect& frame);

 private:
  friend class ProgramPlacing;
  // A place the program gave the window, which the window system's later
  // report of it does not tell as the user's.
  void NoteProgramPlace(const QRect& frame);

  PlacementHook placementHook_;
  // The places the program gave the window since the user last moved it:
  // a move and a resize made one after the other are reported one by one.
  std::vector<QRect> programPlaces_;
};

class MainWindow : public GuardedWidget<QMainWindow>, public WindowBase {
 public:
  explicit MainWindow(PaneIDT layoutId, const std::string& title = {});
  // The area that layouts build into.
  QWidget* Content() const { return centralWidget(); }
  // Commands sent when the window comes to the front and when it loses it
  // (0: none). One of its own palettes or tool-bar windows taking the
  // front from another window brings it to the front too (`IsInFront`).
  // From then on the program's dialogs give the front back when they close
  // in front, to this window when no other of the program's had it
  // (`FrontAfterDialogs`).
  void SetActivationCommands(CommandT activated, CommandT deactivated);
  // The program's window that the operator has in front, the one a Close
  // command acts on (from SetActivationCommands on): the active window, except
  // that the main window activated by the very press that opens one of its
  // menus (the window system activates a window clicked anywhere) leaves
  // in front the palette, tool bar or modeless dialog that had the front,
  // as a desktop's single menu bar would. The main window comes to the front with the
  // next press, wheel turn or key in it outside its menu bar. A hidden
  // window is not in front; null while none is.
  QWidget* FrontWindow() const;
  // Told when the window was maximised (true) or left that state. While
  // maximised or full screen, moves and resizes are not the user's bounds
  // and do not reach the placement hook.
  void SetZoomHook(std::function<void(bool zoomed)> hook) { zoomHook_ = std::move(hook); }

 protected:
  void closeEvent(QCloseEvent* event) override;  // sends Quit
  void changeEvent(QEvent* event) override;
  // Watches the activation of the other windows of the program.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Keys that no pane took go up the commander chain.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool InUserState() const;
  // Sends the activation command when the window came to the front since
  // the last one, and with `mayLeave` the deactivation command when it left.
  void FollowFront(bool mayLeave);
  // Keep the operator's front window (FrontWindow) through activations and
  // the window's own input.
  void NoteActivation();
  void NoteInput(const QEvent& event);
  CommandT activated_ = 0;
  CommandT deactivated_ = 0;
  bool front_ = false;        // the last command sent was the activation's
  QPointer<QWidget> active_;  // the active window when last looked (null: another program's)
  QPointer<QWidget> frontWindow_;
  // The palette or tool bar the window was activated from, until the
  // window's next input.
  QPointer<QWidget> activatedFrom_;
  std::unique_ptr<FrontAfterDialogs> frontAfterDialogs_;
  bool zoomed_ = false;
  std::function<void(bool)> zoomHook_;
};

// Keys that reach a window floating over another (a palette or a tool bar
// over the main window) unused by its panes go to that other window's
// keyboard target, the pane that would have them were that window in
// front, or else to the window itself: the floaters leave it the keyboard.
// False when `floater` floats over no shown window.
bool PassKeyToOwner(QWidget& floater, QKeyEvent& event);

// Where a palette placed anew may go (global frames).
struct PaletteRoom {
  QRect anchor;              // beside this window's frame (the main window's),
  int offset = 0;            // this far below its top
  std::vector<QRect> taken;  // covered by no place chosen, where one is free
  // Kept clear too where the screen has a place free of them (the shown
  // page). Where it has none, the palette goes over `area` (the page's
  // view), clear of `taken` there where it can be, else at the area's top
  // right (risen to keep its foot on the screen): over what the area
  // shows, never beside it.
  std::vector<QRect> spared;
  QRect area;
};

// Where a palette of `size` goes within the screen's available `room`:
// free of `taken` and `spared` beside the anchor or elsewhere
// (FreePlaceBeside), else over the area; without an area, beside the
// anchor on its right where the screen has room, else inside its right
// edge, `offset` pixels down.
QPoint PlaceForPalette(const PaletteRoom& placing, QSize size, const QRect& room);

// A palette: closing it (its close box or a double click on its title)
// sends its toggle command instead of closing it.
class PaletteWindow : public GuardedWidget<QDockWidget>, public WindowBase {
 public:
  PaletteWindow(PaneIDT layoutId, const std::string& title, CommandT toggleCommand,
                QWidget* parent = nullptr);
  // The area that layouts build into, below the title strip. It scrolls
  // where the palette is smaller than its layout.
  QWidget* Content() const { return content_; }
  CommandT ToggleCommand() const { return toggleCommand_; }
  TitleStrip& Strip() const { return *strip_; }

  // Sizes the palette to show its whole content (of the size the layout
  // gives it) below the title strip, within the room of the screen it is
  // on. A resizable palette grows and shrinks, its content following down
  // to that size; the others keep their size. A palette that grows past the
  // screen's edge moves back onto it. Neither is told as a placement.
  void FitToContent(QSize content, bool resizable);
  // Puts the floating palette beside `anchor` (a window's frame, global),
  // on its right where the screen has room, else inside its right edge,
  // `offset` pixels down, wholly within the screen's available area; where
  // `taken` (frames of windows shown already) leaves a free place from there
  // down, the palette goes to the first one instead (see FreePlaceBeside).
  void PlaceBeside(const QRect& anchor, int offset, const std::vector<QRect>& taken = {});
  // The same within the screen the anchor is on, as PlaceForPalette chooses.
  void PlaceBeside(const PaletteRoom& placing);
  // The size the palette needs for its whole content.
  QSize FullSize() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Floating, keys its panes leave go to the main window (PassKeyToOwner);
  // its scroll area takes none of them on the way.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CommandT toggleCommand_;
  TitleStrip* strip_ = nullptr;
  QScrollArea* scroller_ = nullptr;
  QWidget* content_ = nullptr;
  QSize contentSize_;
};

// The available area (without panels and menu bars) of the screen that
// holds the point, else of the primary screen.
QRect AvailableScreenArea(QPoint point);

// Where a window of `size` covers none of `taken` within `room`: beside
// `anchor` on its right, else on its left, else in columns from the room's
// right edge leftwards, else just beside a taken frame (so that a gap
// between two, narrower than a column's step, is found); in each column
// from the anchor's top down, just below a taken frame. Nothing when no
// such place exists.
std::optional<QPoint> FreePlaceBeside(const QRect& anchor, QSize size, const QRect& room,
                                      const std::vector<QRect>& taken);

// A small floating window holding a tool bar.
class FloatingWindow : public GuardedWidget<QWidget>, public WindowBase {
 public:
  FloatingWindow(PaneIDT layoutId, const std::string& title, CommandT toggleCommand,
                 QWidget* parent = nullptr);
  void ToggleVisible() { setVisible(!isVisible()); }
  // Gives the window the program's own title strip in place of the window
  // manager's: the window becomes frameless and its panes move down by the
  // strip's height. Null until then.
  TitleStrip* AddTitleStrip();
  TitleStrip* Strip() const { return strip_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Keys its panes leave go to the window it floats over (PassKeyToOwner).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CommandT toggleCommand_;
  TitleStrip* strip_ = nullptr;
};

// A dialog. Messages in its end set (OK 900 and Cancel 901 unless changed)
// end a modal run; negative messages go up as commands; Return and Enter
// press the default button, Escape the cancel button.
class Dialog : public GuardedWidget<QDialog>, public WindowBase {
 public:
  explicit Dialog(PaneIDT layoutId, const std::string& title = {}, QWidget* parent = nullptr);

  void SetEndMessages(std::vector<MessageT> messages) { endMessages_ = std::move(messages); }
  void SetDefaultButton(PaneIDT id) { defaultButton_ = id; }
  void SetCancelButton(PaneIDT id) { cancelButton_ = id; }

  void ListenToMessage(MessageT message, void* param) override;

  // The message that ended the last run (0 while none did).
  MessageT EndMessage() const { return endMessage_; }
  bool IsEnded() const { return endMessage_ != 0; }
  void End(MessageT message);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend MessageT RunModal(Dialog& dialog, const std::function<bool(MessageT)>& accept);
  std::vector<MessageT> endMessages_{kMsgOK, kMsgCancel};
  PaneIDT defaultButton_ = 0;
  PaneIDT cancelButton_ = 0;
  MessageT endMessage_ = 0;
  std::function<void()> onEnd_;
};

}  // namespace kit
