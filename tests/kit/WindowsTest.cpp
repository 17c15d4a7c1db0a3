// Windows, tables and the small services: palettes send their toggle
// command instead of closing, moves reach the placement hook, placements
// are restored only onto a screen, keys a field leaves go to the main
// window from floaters alone, a press on the main window's menu bar leaves
// a floater in front, table rows move by dropping our MIME data,
// cells have their own help tags, the PDF printer writes a file and the
// clipboard carries images.

#include <QCloseEvent>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "KitSupport.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Menus.h"
#include "ui/kit/Modal.h"
#include "ui/kit/Services.h"
#include "ui/kit/StandardDialogs.h"
#include "ui/kit/Table.h"
#include "ui/kit/ToolBars.h"
#include "ui/kit/Windows.h"
#include "ui/kit/testing/QtTestMain.h"

using namespace kit;
using kittest::Obeyed;

namespace {

// Records the keys that reach a widget.
class ReachedKeys : public QObject {
 public:
  ReachedKeys(QWidget& widget, std::vector<int>& keys) : keys_(keys) {
    widget.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) keys_.push_back(static_cast<QKeyEvent*>(event)->key());
    return false;
  }

 private:
  std::vector<int>& keys_;
};

// The main window with its activation commands (in front 32502, behind
// 32501), a palette and a tool bar floating over it, and a window of
// another program: where the front goes among them.
struct MainWindowAndFloaters {
  MainWindow main{1000, "Viewer"};
  PaletteWindow* palette = nullptr;
  FloatingWindow* bar = nullptr;
  QWidget other;

  MainWindowAndFloaters() {
    main.SetActivationCommands(32502, 32501);
    palette = MakeChild<PaletteWindow>(18000, "Tools", 32515, &main);
    bar = MakeChild<FloatingWindow>(2000, "Tools", 191, &main);
  }
  // Shows all four; false when the main window is not exposed.
  bool Show() {
    main.show();
    palette->show();
    bar->show();
    other.show();
    return QTest::qWaitForWindowExposed(&main);
  }
};

}  // namespace

class WindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void PalettesToggleInsteadOfClosing() {
    kittest::RecordingApplication app;
    app.valueParams = false;
    MainWindow main(1000, "Viewer");
    auto* palette = MakeChild<PaletteWindow>(10300, "Overview", 32508, &main);
    FloatingWindow bar(2000, "Tools", 191);
    main.show();
    palette->show();
    bar.show();
    QVERIFY(palette->isFloating());
    QVERIFY(palette->close() == false);
    QVERIFY(bar.close() == false);
    QVERIFY(main.close() == false);
    QCOMPARE(app.obeyed, (std::vector<Obeyed>{{32508, 0}, {191, 0}, {kCmdQuit, 0}}));
    QVERIFY(palette->isVisible() && bar.isVisible());
  }

  void BoundPanesFollowTheirEnclosingPane() {
    // A window of 400 x 300: a growing area with a view that follows its
    // right edge, a bar along the bottom, a fixed corner and a panel of a
    // multi-panel view whose content grows with the view.
    const Layout layout{
        .layoutId = 4711,
        .title = {},
        .size = QSize(400, 300),
        .panes =
            {
                {.classId = classid::kView,
                 .id = 1,
                 .frame = QRect(0, 0, 300, 260),
                 .children = {{.classId = classid::kView,
                               .id = 11,
                               .frame = QRect(250, 10, 40, 20),
                               .bindings = binding::kRight},
                              {.classId = classid::kView,
                               .id = 12,
                               .frame = QRect(10, 40, 280, 200),
                               .bindings = binding::kAll}},
                 .bindings = binding::kAll},
                {.classId = classid::kView,
                 .id = 2,
                 .frame = QRect(0, 260, 400, 40),
                 .bindings = binding::kBottomWidth},
                {.classId = classid::kView, .id = 3, .frame = QRect(300, 0, 100, 20)},
                {.classId = classid::kMultiPanel,
                 .id = 4,
                 .frame = QRect(300, 20, 100, 240),
                 .children = {{.children = {{.classId = classid::kView,
                                             .id = 41,
                                             .frame = QRect(0, 200, 100, 40),
                                             .bindings = binding::kBottomWidth}}}},
                 .bindings = binding::kRightHeight},
            },
        .listenTo = {}};
    Registrar::RegisterStandardClasses();
    Registrar::RegisterLayout(4711, [layout] { return layout; });
    QWidget window;
    BuildLayout(4711, &window, nullptr);
    auto frame = [&window](PaneIDT id) {
      return FindPaneIn(&window, id, kErrAssert).Widget()->geometry();
    };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const std::map<PaneIDT, QRect> start = {{1, frame(1)},  {11, frame(11)}, {12, frame(12)},
                                            {2, frame(2)},  {3, frame(3)},   {4, frame(4)},
                                            {41, frame(41)}};
    window.resize(600, 380);
    QTRY_COMPARE(frame(1), QRect(0, 0, 500, 340));
    QCOMPARE(frame(11), QRect(450, 10, 40, 20));
    QCOMPARE(frame(12), QRect(10, 40, 480, 280));
    QCOMPARE(frame(2), QRect(0, 340, 600, 40));
    QCOMPARE(frame(3), start.at(3));
    QCOMPARE(frame(4), QRect(500, 20, 100, 320));
    QCOMPARE(frame(41), QRect(0, 280, 100, 40));
    // Back to the first size: every pane where the layout put it.
    window.resize(400, 300);
    for (const auto& [id, rect] : start) QTRY_COMPARE(frame(id), rect);
    // Made smaller than its panes (they shrink to nothing) and back again:
    // the same, where the panes came back wider and taller than the window.
    window.resize(120, 90);
    QTRY_COMPARE(window.size(), QSize(120, 90));
    window.resize(400, 300);
    for (const auto& [id, rect] : start) QTRY_COMPARE(frame(id), rect);
    // A container that has not got the layout's size when the panes are
    // built (a palette's content, sized by its scroll area) places them for
    // the size it has: grown to the layout's size, each pane is where the
    // layout put it, where they grew by the difference again.
    QWidget held;
    held.setMaximumSize(300, 200);
    BuildLayout(4711, &held, nullptr);
    QCOMPARE(held.size(), QSize(300, 200));
    held.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    held.resize(400, 300);
    held.show();
    QVERIFY(QTest::qWaitForWindowExposed(&held));
    for (const auto& [id, rect] : start)
      QTRY_COMPARE(FindPaneIn(&held, id, kErrAssert).Widget()->geometry(), rect);
    // The arithmetic of one edge pair: a pane never gets a negative size.
    QCOMPARE(BoundFrame(QRect(10, 10, 20, 20), binding::kAll, -50, 5), QRect(10, 10, 0, 25));
    QCOMPARE(BoundFrame(QRect(10, 10, 20, 20), FrameBinding{false, false, false, false}, 30, 30),
             QRect(10, 10, 20, 20));
  }

  void ADialogNeverGetsSmallerThanItsLayout() {
    // A dialog's panes are placed for its layout's size: the window grows,
    // but a smaller one would cut off the fields and buttons along its
    // right and bottom edges. A plain window built from a layout keeps no
    // such limit.
    const Layout layout{.layoutId = 4713,
                        .title = {},
                        .size = QSize(320, 200),
                        .panes = {{.classId = classid::kPushButton,
                                   .id = 900,
                                   .frame = QRect(230, 160, 80, 24),
                                   .text = "OK",
                                   .message = 900,
                                   .bindings = binding::kRight}},
                        .listenTo = {}};
    Registrar::RegisterStandardClasses();
    Registrar::RegisterLayout(4713, [layout] { return layout; });
    Dialog dialog(4713, "Preferences");
    BuildLayout(4713, &dialog, &dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.minimumSize(), QSize(320, 200));
    dialog.resize(150, 90);
    QTRY_COMPARE(dialog.size(), QSize(320, 200));
    const QRect button = FindPaneIn(&dialog, 900, kErrAssert).Widget()->geometry();
    QVERIFY(dialog.rect().contains(button));
    dialog.resize(420, 260);
    QTRY_COMPARE(FindPaneIn(&dialog, 900, kErrAssert).Widget()->geometry(),
                 QRect(330, 160, 80, 24));
    QWidget plain;
    BuildLayout(4713, &plain, nullptr);
    QCOMPARE(plain.minimumSize(), QSize(0, 0));
  }

  void ElidedTextsShowWholeInTheirTooltip() {
    // Value texts of 100 pixels, elided or not; the window then grows and
    // the elided one has room for its whole text again.
    const std::string longText = "GPL Ghostscript 10.00.0 with a long device name";
    const Layout layout{.layoutId = 4712,
                        .title = {},
                        .size = QSize(120, 60),
                        .panes = {{.classId = classid::kStaticText,
                                   .id = 1,
                                   .frame = QRect(10, 5, 100, 18),
                                   .flags = paneflag::kElided,
                                   .bindings = binding::kWidth},
                                  {.classId = classid::kStaticText,
                                   .id = 2,
                                   .frame = QRect(10, 30, 100, 18),
                                   .bindings = binding::kWidth}},
                        .listenTo = {}};
    Registrar::RegisterStandardClasses();
    Registrar::RegisterLayout(4712, [layout] { return layout; });
    QWidget window;
    BuildLayout(4712, &window, nullptr);
    auto text = [&window](PaneIDT id) -> StaticText& {
      return dynamic_cast<StaticText&>(FindPaneIn(&window, id, kErrAssert));
    };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    struct Case {
      const char* what;
      PaneIDT id;
      std::string shown;
      int windowWidth;
      bool elided;
    };
    const Case cases[] = {{"a short text", 1, "150 dpi", 120, false},
                          {"a long text", 1, longText, 120, true},
                          {"a long text with room", 1, longText, 600, false},
                          {"a long text, not elided", 2, longText, 120, false}};
    for (const Case& c : cases) {
      window.resize(c.windowWidth, 60);
      text(c.id).SetText(c.shown);
      text(c.id).repaint();
      QVERIFY2(text(c.id).IsElidedNow() == c.elided, c.what);
      const QString tip = c.elided ? QString::fromStdString(c.shown) : QString();
      QVERIFY2(text(c.id).toolTip() == tip, c.what);
      QCOMPARE(text(c.id).GetText(), c.shown);  // the text itself stays whole
    }
  }

  void NewPalettesCoverNoneShownBefore() {
    // A 1600 x 1000 screen; palettes of 200 x 300 beside a window, or with
    // the window maximised.
    const QRect room(0, 0, 1600, 1000);
    const QSize size(200, 300);
    const QRect window(100, 100, 800, 600);
    const QRect maximised(0, 38, 1600, 962);
    struct Case {
      const char* what;
      QRect anchor;
      std::vector<QRect> taken;
      std::optional<QPoint> place;
    };
    const Case cases[] = {
        {"beside the window at its top", window, {}, QPoint(904, 100)},
        {"below one shown there", window, {QRect(904, 100, 200, 300)}, QPoint(904, 404)},
        {"left of the window when the right is full",
         QRect(300, 100, 1200, 600),
         {},
         QPoint(96, 100)},
        {"inside the right edge of a maximised window", maximised, {}, QPoint(1400, 38)},
        {"below the palettes there",
         maximised,
         {QRect(1400, 38, 200, 216), QRect(1395, 258, 205, 100)},
         QPoint(1400, 362)},
        {"in the next column when that one is full",
         maximised,
         {QRect(1400, 38, 200, 800)},
         QPoint(1196, 38)},
        {"nowhere when the screen is full", maximised, {room}, std::nullopt},
    };
    for (const Case& c : cases)
      QVERIFY2(FreePlaceBeside(c.anchor, size, room, c.taken) == c.place, c.what);
    // One taller than the room below the window's top rises to fit beside
    // it, clear of the window's side panel; one taller than the screen has
    // no place.
    const QRect lowWindow(576, 271, 1024, 729);
    const std::vector<QRect> sidePanel = {QRect(1100, 300, 500, 700)};
    QCOMPARE(FreePlaceBeside(lowWindow, QSize(332, 838), room, sidePanel),
             std::optional<QPoint>(QPoint(240, 162)));
    QCOMPARE(FreePlaceBeside(lowWindow, QSize(332, 1001), room, sidePanel),
             std::optional<QPoint>());
  }

  // A main window that fills the screen leaves no room beside it: a new
  // palette goes over the free part of its roam area (beside the page),
  // else over the roam area from its top right, clear of the palettes
  // there; never over the side panel or the tool bars beside it.
  void NewPalettesGoOverTheRoamAreaWhereThereIsNoRoom() {
    const QSize size(362, 690);  // the tone curve's
    struct Screen {
      QRect room, window, bars, area, side;
    };
    // 1920 x 1200 with the main window nearly as large; 1024 x 768 filled.
    static const Screen large{QRect(0, 0, 1920, 1200), QRect(0, 0, 1904, 1150),
                              QRect(2, 45, 1900, 64), QRect(2, 109, 1660, 1000),
                              QRect(1662, 109, 240, 1000)};
    static const Screen xga{QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768), QRect(0, 45, 1024, 64),
                            QRect(0, 109, 784, 600), QRect(784, 109, 240, 600)};
    struct Case {
      const char* what;
      const Screen* screen;
      QRect page;
      QRect palette;  // one shown already, if any
      bool withArea;
      QPoint place;
    };
    static const Case cases[] = {
        {"beside the page, left of the side panel", &large, QRect(20, 125, 1256, 983), QRect(),
         true, QPoint(1296, 113)},
        {"over the page at the area's top right", &large, QRect(20, 125, 1640, 983), QRect(), true,
         QPoint(1300, 109)},
        {"over the page clear of a palette there", &large, QRect(20, 125, 1640, 983),
         QRect(1300, 109, 362, 690), true, QPoint(934, 109)},
        {"taller than the area: its top right, all of it on the screen", &xga,
         QRect(16, 125, 768, 583), QRect(), true, QPoint(422, 78)},
        {"without an area, inside the window's right edge", &large, QRect(20, 125, 1640, 983),
         QRect(), false, QPoint(1537, 45)},
    };
    for (const Case& c : cases) {
      PaletteRoom placing{.anchor = c.screen->window.adjusted(0, 45, 0, 0),
                          .taken = {c.screen->bars, c.screen->side},
                          .spared = {c.page},
                          .area = c.withArea ? c.screen->area : QRect()};
      if (c.palette.isValid()) placing.taken.push_back(c.palette);
      const QPoint place = PlaceForPalette(placing, size, c.screen->room);
      QVERIFY2(place == c.place,
               qPrintable(QString("%1: %2,%3").arg(c.what).arg(place.x()).arg(place.y())));
      if (c.withArea) QVERIFY2(!QRect(place, size).intersects(c.screen->side), c.what);
    }
  }

  void PalettesShowTheirContentBelowTheStrip() {
    MainWindow main(1000, "Viewer");
    auto* palette = MakeChild<PaletteWindow>(6600, "Tone Curve", 32521, &main);
    palette->FitToContent(QSize(150, 100), false);
    palette->PlaceBeside(QRect(0, 0, 120, 90), 20);
    palette->show();
    QVERIFY(QTest::qWaitForWindowExposed(palette));
    const QPoint top = palette->Content()->mapTo(palette, QPoint(0, 0));
    QVERIFY(top.y() >= TitleStrip::kHeight);
    QCOMPARE(palette->Content()->size(), QSize(150, 100));
    QCOMPARE(palette->size(), palette->FullSize());
    // On the right of the window it was placed beside, below its top.
    QVERIFY(palette->x() > 120);
    QCOMPARE(palette->y(), 20);
  }

  // Taller than the screen, a palette scrolls down with all of its width in
  // sight: no bar across hides the right-hand controls, at any scale.
  void APaletteTallerThanTheScreenKeepsItsWholeWidth() {
    MainWindow main(1000, "Viewer");
    auto* palette = MakeChild<PaletteWindow>(6600, "Tone Curve", 32521, &main);
    const QRect room = AvailableScreenArea(QPoint());
    const QSize content(std::min(360, room.width() / 2), room.height() * 2);
    palette->FitToContent(content, false);
    palette->show();
    QVERIFY(QTest::qWaitForWindowExposed(palette));
    auto* scroller = palette->findChild<QScrollArea*>();
    QVERIFY(scroller);
    QTRY_VERIFY(scroller->verticalScrollBar()->isVisible());
    QVERIFY(!scroller->horizontalScrollBar()->isVisible());
    QVERIFY(scroller->viewport()->width() >= content.width());
    QVERIFY(palette->height() <= room.height());

    // One at the screen's right edge that comes to scroll (a panel opened)
    // moves left by the bar's room, staying on the screen.
    const QSize low(content.width(), room.height() / 4);
    palette->FitToContent(low, false);
    palette->move(room.right() + 1 - palette->frameGeometry().width(), room.top());
    QTRY_COMPARE(palette->frameGeometry().right(), room.right());
    palette->FitToContent(content, false);
    QTRY_VERIFY(room.contains(palette->frameGeometry()));
    QTRY_VERIFY(!scroller->horizontalScrollBar()->isVisible());
  }

  void MovesReachThePlacementHookAndRestoresNeedAScreen() {
    FloatingWindow window(6100, "Magnifier", 32517);
    std::vector<QRect> placements;
    window.SetPlacementHook([&](const QRect& frame) { placements.push_back(frame); });
    window.resize(100, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const FixedScreenList screens({QRect(0, 0, 1920, 1200), QRect(1920, 0, 1280, 1024)});
    // What the hook reports is what a restore puts back.
    placements.clear();
    QVERIFY(window.RestorePosition({40, 50}, screens));
    QTRY_VERIFY(!placements.empty());
    QCOMPARE(placements.back().topLeft(), QPoint(40, 50));

    struct Case {
      QPoint point;
      bool restored;
    };
    const Case cases[] = {{{1919, 1199}, true}, {{1920, 0}, true},     {{3199, 1023}, true},
                          {{3200, 10}, false},  {{2000, 1100}, false}, {{-1, 5}, false}};
    for (const Case& c : cases) QCOMPARE(window.RestorePosition(c.point, screens), c.restored);
  }

  // The program's own moves reach no hook, neither while they run nor when
  // a window manager reports the place again afterwards; the user's next
  // move or resize does, at once, also back to a place the program chose.
  void TheProgramsOwnMovesReachNoHook() {
    MainWindow window(1000, "Viewer");
    std::vector<QRect> placements;
    window.SetPlacementHook([&](const QRect& frame) { placements.push_back(frame); });
    window.setGeometry(100, 100, 320, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(20);
    placements.clear();
    // A resize and a move, each reported on its own.
    const QRect programs(60, 40, 350, 260);
    {
      const ProgramPlacing outer;
      const ProgramPlacing inner;
      window.resize(programs.size());
      window.setGeometry(programs);
    }
    QTRY_COMPARE(window.geometry(), programs);
    // The window manager's report, after the call.
    QMoveEvent report(programs.topLeft(), programs.topLeft());
    QApplication::sendEvent(&window, &report);
    QTest::qWait(20);
    QVERIFY(placements.empty());

    const QRect users(200, 150, 350, 260);
    window.setGeometry(users);
    QTRY_VERIFY(!placements.empty());
    QCOMPARE(placements.back(), users);
    window.setGeometry(programs);
    QTRY_COMPARE(placements.back(), programs);
    const QRect sized(programs.topLeft(), QSize(370, 280));
    window.resize(sized.size());
    QTRY_COMPARE(placements.back(), sized);
  }

  void TableRowsMoveByDroppingOurData() {
    TableView table(nullptr, 20, 32504);
    table.resize(200, 120);
    table.SetTableSize(6, 2);
    std::vector<int> moved;
    int before = 0;
    table.SetRowDrag("application/x-viewer-separations",
                     [&](const std::vector<int>& rows, int row) { moved = rows, before = row; });
    table.SetHelpTags([](const TableCell& cell) {
      return cell.col == 2 ? "row " + std::to_string(cell.row) : std::string();
    });
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // Drags are sent as events: a drag's own loop is unreliable headless.
    std::unique_ptr<QMimeData> data = table.MakeRowData({2, 5});
    const QPoint target = table.GetCellFrame({4, 1}).topLeft() + QPoint(3, 2);
    QDragEnterEvent enter(target, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(target, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &drop);
    QCOMPARE(moved, (std::vector<int>{2, 5}));
    QCOMPARE(before, 4);
    // Data of another type is refused.
    QMimeData foreign;
    foreign.setText("2 5");
    QDragEnterEvent other(target, Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    other.setAccepted(false);
    QApplication::sendEvent(table.viewport(), &other);
    QVERIFY(!other.isAccepted());

    const QPoint inCell = table.GetCellFrame({3, 2}).center();
    QHelpEvent help(QEvent::ToolTip, inCell, table.viewport()->mapToGlobal(inCell));
    QApplication::sendEvent(table.viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QString("row 3"));

    // Page keys scroll; arrows are left to the key handler.
    table.SetTableSize(40, 2);
    std::vector<int> handled;
    table.SetKeyHandler([&](const KeyEvent& key) {
      if (key.charCode != keys::kDownArrow) return false;
      handled.push_back(key.charCode);
      return true;
    });
    QScrollBar* bar = table.verticalScrollBar();
    QTest::keyClick(&table, Qt::Key_PageDown);
    QCOMPARE(bar->value(), bar->pageStep());
    QTest::keyClick(&table, Qt::Key_End);
    QCOMPARE(bar->value(), 40 * 18 - table.viewport()->height());
    QTest::keyClick(&table, Qt::Key_Down);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(handled, std::vector<int>{keys::kDownArrow});
    QTest::keyClick(&table, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
  }

  // A key a field leaves unused (up, down, the page keys) goes to the main
  // window from a palette or tool bar floating over it, which leave it the
  // keyboard; in a docked palette or in a dialog over the main window the
  // field keeps it, neither the scroll area around it nor a window behind
  // taking it.
  void KeysAFieldLeavesGoToTheMainWindowFromFloatersAlone() {
    kittest::RecordingApplication app;
    MainWindow main(1000, "Viewer");
    main.resize(400, 300);
    auto* page = MakeChild<QWidget>(&main);
    page->setFocusPolicy(Qt::StrongFocus);
    main.setCentralWidget(page);
    std::vector<int> reached;
    ReachedKeys spy(*page, reached);
    auto* floating = MakeChild<PaletteWindow>(6600, "Tone Curve", 32521, &main);
    auto* docked = MakeChild<PaletteWindow>(6700, "Dot Gain", 32522, &main);
    auto* bar = MakeChild<FloatingWindow>(2000, "Tools", 191, &main);
    auto* dialog = MakeChild<Dialog>(3000, "Users", &main);
    dialog->setModal(false);
    for (PaletteWindow* palette : {floating, docked}) palette->FitToContent({150, 900}, false);
    main.addDockWidget(Qt::RightDockWidgetArea, docked);
    docked->setFloating(false);
    main.show();
    for (QWidget* window : std::initializer_list<QWidget*>{floating, bar, dialog}) window->show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    page->setFocus();
    QCOMPARE(main.focusWidget(), page);
    struct Case {
      const char* where;
      QWidget* content;
      bool passed;
    };
    const Case cases[] = {{"floating palette", floating->Content(), true},
                          {"tool bar", bar, true},
                          {"docked palette", docked->Content(), false},
                          {"dialog", dialog, false}};
    for (const Case& c : cases) {
      auto* field = MakeChild<EditField>(c.content, 1, 0, "12");
      field->setGeometry(0, 0, 60, 20);
      field->show();
      reached.clear();
      for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown}) QTest::keyClick(field, key);
      QVERIFY2(reached.size() == (c.passed ? 3u : 0u),
               qPrintable(QString("%1: %2 keys").arg(c.where).arg(reached.size())));
      QCOMPARE(field->GetText(), std::string("12"));
    }
    auto* scroller = docked->findChild<QScrollArea*>();
    QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
    QCOMPARE(scroller->verticalScrollBar()->value(), 0);
  }

  // One of the main window's floaters reached straight from another window
  // (another program, a message box) brings the main window to the front,
  // as the main window itself does; the floaters never take it away (one
  // closed while active leaves no window active for a moment).
  void TheMainWindowComesToTheFrontWithItsFloaters() {
    kittest::RecordingApplication app;
    MainWindowAndFloaters windows;
    QVERIFY(windows.Show());
    MainWindow& main = windows.main;
    PaletteWindow* palette = windows.palette;
    FloatingWindow* bar = windows.bar;
    QWidget& other = windows.other;
    QApplication::setActiveWindow(&main);
    QTRY_VERIFY(main.isActiveWindow());
    struct Step {
      const char* what;
      QWidget* front;
      std::vector<Obeyed> sent;
    };
    const Step steps[] = {
        {"main to its palette", palette, {}},
        {"palette to its main window", &main, {}},
        {"main to another window", &other, {{32501, 0}}},
        {"another window to the palette", palette, {{32502, 0}}},
        {"palette to none", nullptr, {}},
        {"none to the main window", &main, {}},
        {"main to none", nullptr, {{32501, 0}}},
        {"none to a tool bar", bar, {{32502, 0}}},
        {"tool bar to another window", &other, {}},
    };
    for (const Step& step : steps) {
      app.obeyed.clear();
      QApplication::setActiveWindow(step.front);
      QTRY_COMPARE(QApplication::activeWindow(), step.front);
      QTest::qWait(20);
      QVERIFY2(app.obeyed == step.sent,
               qPrintable(QString("%1: %2 commands").arg(step.what).arg(app.obeyed.size())));
    }
  }

  // A dialog of the program that closes while it has the front gives it
  // back to the window that had it when the dialog came up, and to the main
  // window when another program had it, however the dialog ends; the main
  // window's activation command follows. One that ends while another
  // program has the front leaves the front there.
  void TheFrontComesBackFromTheProgramsDialogs() {
    kittest::RecordingApplication app;
    MainWindow main(1000, "Viewer");
    main.SetActivationCommands(32502, 32501);
    auto* palette = MakeChild<PaletteWindow>(18000, "Tools", 32515, &main);
    main.show();
    palette->show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QWidget* none = nullptr;  // another program has the front

    const auto runBox = [](std::vector<ModalStep> steps) {
      Dialog box(32000, "Viewer");
      MakeChild<PushButton>(&box, 2, kMsgOK, "OK")->AddListener(&box);
      QueueModalScript(std::move(steps));
      RunModal(box);
    };
    // A dialog comes to the front as it shows, a moment later.
    const auto inFront = [](Dialog& dialog) {
      return QTest::qWaitFor([&] { return dialog.isActiveWindow(); }, 1000);
    };
    const ModalStep settle = script::Do([&](Dialog& box) { (void)inFront(box); });
    const ModalStep answer = script::Press(2);
    const ModalStep goElsewhere =
        script::Do([](Dialog&) { QApplication::setActiveWindow(nullptr); });
    bool outerBack = false;  // the outer dialog had the front back after the inner box
    struct Case {
      const char* what;
      QWidget* before;
      std::function<void()> run;
      QWidget* after;
    };
    const Case cases[] = {
        {"a box answered over the main window", &main,
         [&] {
           runBox({settle, answer});
         },
         &main},
        {"a box answered over a palette", palette,
         [&] {
           runBox({settle, answer});
         },
         palette},
        {"a box answered over another program", none,
         [&] {
           runBox({settle, answer});
         },
         &main},
        {"a box that ends while another program has the front", &main,
         [&] {
           runBox({settle, goElsewhere, answer});
         },
         none},
        {"a box over a dialog, then the dialog", &main,
         [&] {
           runBox({settle, script::Do([&](Dialog&) {
                     runBox({settle, answer});
                   }),
                   script::Do([&](Dialog& outer) { outerBack = inFront(outer); }), answer});
         },
         &main},
        {"a modeless dialog closed", &main,
         [&] {
           Dialog log(5000, "Log", &main);
           log.show();
           QTRY_VERIFY(log.isActiveWindow());
           log.close();
         },
         &main},
        {"a notice that ends itself while another program has the front", &main,
         [&] {
           Dialog notice(3000, "", &main);
           notice.show();
           QTRY_VERIFY(notice.isActiveWindow());
           QApplication::setActiveWindow(nullptr);
           QTRY_VERIFY(!notice.isActiveWindow());
           notice.hide();
         },
         none},
        {"a system alert answered", &main,
         [&] {
           QTimer::singleShot(0, [] {
             auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
             if (!box) return;
             (void)QTest::qWaitFor([box] { return box->isActiveWindow(); }, 1000);
             box->defaultButton()->click();
           });
           GetStandardDialogs().Alert({.message = "Scanned new jobs on Refresh."});
         },
         &main},
    };
    for (const Case& c : cases) {
      QApplication::setActiveWindow(c.before);
      QTRY_COMPARE(QApplication::activeWindow(), c.before);
      c.run();
      QTest::qWait(50);
      const char* front = QApplication::activeWindow() == &main     ? "the main window"
                          : QApplication::activeWindow() == palette ? "the palette"
                          : QApplication::activeWindow()            ? "another window"
                                                                    : "none";
      QVERIFY2(QApplication::activeWindow() == c.after,
               qPrintable(QString("%1: %2 in front").arg(c.what, front)));
      // The main window's last word is that it is in front, or that it is not.
      std::vector<Obeyed> frontCommands;
      for (const Obeyed& obeyed : app.obeyed)
        if (obeyed.command == 32501 || obeyed.command == 32502) frontCommands.push_back(obeyed);
      QVERIFY2(!frontCommands.empty() && frontCommands.back().command == (c.after ? 32502 : 32501),
               c.what);
    }
    QVERIFY2(outerBack, "a box over a dialog: the dialog in front after the box");
  }

  // The window in front for File > Close: the press that opens a menu of
  // the main window's menu bar makes the main window active first (as a
  // window system activates a window clicked anywhere) and leaves the
  // palette or tool bar that had the front in front; a press, wheel turn or
  // key elsewhere in the main window brings the main window to the front.
  // Activated by other means (the pointer moved in it first) or from
  // another program's window, the main window is in front at once, and a
  // floater hidden since is no longer.
  void APressOnTheMenuBarLeavesTheFloaterInFront() {
    kittest::RecordingApplication app;
    MainWindowAndFloaters windows;
    MainWindow& main = windows.main;
    main.menuBar()->addMenu("File");
    main.Content()->setMinimumSize(400, 300);
    QVERIFY(windows.Show());
    PaletteWindow* palette = windows.palette;
    FloatingWindow* bar = windows.bar;
    QWidget& other = windows.other;
    QWindow* window = main.windowHandle();
    // Past the menu titles, where a press opens no menu.
    const QPoint onMenuBar = main.menuBar()->geometry().center() + QPoint(150, 0);
    const QPoint inContent = main.Content()->geometry().center();
    const auto activate = [](QWidget* front) {
      QApplication::setActiveWindow(front);
      QTRY_COMPARE(QApplication::activeWindow(), front);
    };
    const auto click = [&](QPoint at) {
      QTest::mousePress(window, Qt::LeftButton, {}, at);
      QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    };
    // The pointer rests there before the press, as it does over a menu
    // title that is about to be clicked.
    const auto pressMenuBar = [&](QWidget* from) {
      QTest::mouseMove(window, onMenuBar);
      activate(from);
      activate(&main);
      click(onMenuBar);
    };
    struct Step {
      const char* what;
      std::function<void()> act;
      QWidget* front;
    };
    const Step steps[] = {
        {"the palette clicked", [&] { activate(palette); }, palette},
        {"then the menu bar", [&] { pressMenuBar(palette); }, palette},
        {"then the page", [&] { click(inContent); }, &main},
        {"the menu bar from the tool bar", [&] { pressMenuBar(bar); }, bar},
        {"a wheel turn",
         [&] {
           QWheelEvent wheel(inContent, window->mapToGlobal(inContent), {}, QPoint(0, 120),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
           QApplication::sendEvent(window, &wheel);
         },
         &main},
        {"the menu bar after the pointer moved",
         [&] {
           QTest::mouseMove(window, onMenuBar);
           activate(palette);
           activate(&main);
           QTest::mouseMove(window, onMenuBar + QPoint(5, 0));
           click(onMenuBar);
         },
         &main},
        {"the menu bar after a key",
         [&] {
           QTest::mouseMove(window, onMenuBar);
           activate(palette);
           activate(&main);
           QTest::keyClick(window, Qt::Key_A);
           click(onMenuBar);
         },
         &main},
        {"the menu bar from another window", [&] { pressMenuBar(&other); }, &main},
        {"the tool bar hidden after the menu bar",
         [&] {
           pressMenuBar(bar);
           bar->hide();
         },
         &main},
    };
    for (const Step& step : steps) {
      step.act();
      QVERIFY2(main.FrontWindow() == step.front, step.what);
    }
  }

  // A modeless dialog in front whose commands are all off but About (the
  // colour library window): a press on the main window's menu bar, which
  // makes the main window active, leaves the dialog the menus' target, so
  // that its items stay off and none runs; once the main window is clicked
  // the menus are its own again.
  void AModelessDialogInFrontKeepsTheMenusOff() {
    kittest::RecordingApplication app;
    CommandStatus on;
    on.enabled = true;
    app.statuses = {{161, on}, {kCmdAbout, on}};
    MainWindowAndFloaters windows;
    MainWindow& main = windows.main;
    MenuBar menus(main.menuBar());
    menus.Build({{"File", {Item("Import", 161), Item("About", kCmdAbout)}}});
    main.Content()->setMinimumSize(400, 300);
    QVERIFY(windows.Show());
    struct OnlyAbout : Dialog {
      using Dialog::Dialog;
      void FindCommandStatus(CommandT command, CommandStatus& status) override {
        status.enabled = command == kCmdAbout;
      }
    };
    auto* dialog = MakeChild<OnlyAbout>(12000, "Colours", &main);
    dialog->setModal(false);
    dialog->show();
    QWindow* window = main.windowHandle();
    const QPoint onMenuBar = main.menuBar()->geometry().center() + QPoint(150, 0);
    QTest::mouseMove(window, onMenuBar);
    QApplication::setActiveWindow(dialog);
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog));
    QApplication::setActiveWindow(&main);
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&main));
    QTest::mousePress(window, Qt::LeftButton, {}, onMenuBar);
    QTest::mouseRelease(window, Qt::LeftButton, {}, onMenuBar);
    QVERIFY(main.FrontWindow() == dialog);
    menus.UpdateMenus();
    QVERIFY(!menus.FindAction(161)->isEnabled());
    QVERIFY(menus.FindAction(kCmdAbout)->isEnabled());
    const auto imports = [&] {
      return std::count_if(app.obeyed.begin(), app.obeyed.end(),
                           [](const Obeyed& o) { return o.command == 161; });
    };
    QVERIFY(!menus.Choose(161));
    QCOMPARE(imports(), 0);
    // A click in the main window makes the menus its own.
    const QPoint inContent = main.Content()->geometry().center();
    QTest::mousePress(window, Qt::LeftButton, {}, inContent);
    QTest::mouseRelease(window, Qt::LeftButton, {}, inContent);
    menus.UpdateMenus();
    QVERIFY(menus.FindAction(161)->isEnabled());
    QVERIFY(menus.Choose(161));
    QCOMPARE(imports(), 1);
  }

  void ToolBarButtonsFollowTheCommandState() {
    DockStrip strip(nullptr, 3);
    FloatingWindow floating(2000, "Tools", 191);
    auto* bar = MakeChild<ToolBar>(&strip, 2);
    auto* rulers = MakeChild<BevelButton>(bar, 1114, 1114, BevelButton::Behaviour::Toggle);
    auto* zoom = MakeChild<BevelButton>(bar, 1110, 1110, BevelButton::Behaviour::Push);
    rulers->setGeometry(0, 0, 24, 24);
    zoom->setGeometry(24, 0, 24, 24);
    bar->UpdateButtons([](CommandT command) {
      CommandStatus status;
      status.enabled = command == 1114;
      status.usesMark = true;
      status.mark = command == 1114 ? MenuMark::Check : MenuMark::None;
      return status;
    });
    QVERIFY(rulers->isEnabled() && rulers->isChecked() && rulers->GetValue() == 1);
    QVERIFY(!zoom->isEnabled());
    QCOMPARE(bar->NeededWidth(), 48);
    strip.Dock(bar, 120);
    QCOMPARE(strip.OffsetOf(bar), 120);
    QCOMPARE(bar->pos(), QPoint(120, 0));
    strip.Undock(bar, &floating);
    QVERIFY(!strip.IsDocked(bar));
    QCOMPARE(bar->parentWidget(), &floating);
  }

  void PdfPrinterAndClipboard() {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/page.pdf").toStdString();
    std::unique_ptr<Printer> printer = MakePdfPrinter(path);
    QVERIFY(printer->BeginJob("Page 1"));
    QVERIFY(printer->PageRect().width() > 500);  // A4 in points
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    printer->DrawImage({72, 72, 144, 144}, image);
    QVERIFY(printer->NewPage());
    QVERIFY(printer->EndJob());
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(5) == "%PDF-");

    CopyImageToClipboard(image);
    QCOMPARE(ImageFromClipboard().convertToFormat(QImage::Format_RGB32), image);
  }
};

KIT_QTEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
