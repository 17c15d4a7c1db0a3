// A window built from a registered layout by class ids: scripted clicks and
// keys give the expected messages and commands, and its image matches a
// reviewed golden PNG exactly, outside the rectangles that hold text, at the
// device pixel ratio of the run (the test runs at 1 and 2).
//
// PREPRESS_UPDATE_GOLDENS=1 rewrites the golden images for review; a failed
// comparison writes the actual image and a difference image (differing
// pixels red) to golden-failures/ in the build folder.

#include <QDir>
#include <QPainter>
#include <QtTest>

#include "KitSupport.h"
#include "tests/support/GoldenImage.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Panels.h"
#include "ui/kit/PixelPort.h"
#include "ui/kit/StandardDialogs.h"
#include "ui/kit/Table.h"
#include "ui/kit/Windows.h"
#include "ui/kit/testing/QtTestMain.h"

using namespace kit;

namespace {

constexpr PaneIDT kLayout = 5000;
constexpr FourCharCode kTestPortClass = FourChar("tprt");

// Red rises with x and green with y in steps of 32, so no two pixels are alike and a shifted or
// swapped pixel shows in the image. Pixel (3, 2) is 0x604080. The top byte stays zero.
std::vector<uint32_t> GradientTile() {
  std::vector<uint32_t> tile(64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      tile[size_t(y * 8 + x)] = uint32_t((x * 32) << 16 | (y * 32) << 8 | 0x80);
  return tile;
}

// The custom-drawn pane: XOR dashes and ants, a circle, text and a tile at
// factors 1, 2 and 5.
class TestPort : public PixelPort {
 public:
  TestPort(QWidget* parent, PaneIDT id) : PixelPort(parent, id), tile_(GradientTile()) {}
  // Set by each DrawSelf, in the port's own coordinates. It is empty until the port has drawn
  // once, so the test reads it for its mask only after updating the port.
  QRect textRect;

 protected:
  void DrawSelf(PixelPortStore& port, const QRect& area) override {
    port.SetForeColor(0xF0F0E0);
    port.PaintRect(area);
    port.PenNormal();
    port.FrameOval({10, 10, 41, 41});
    const TileView tile{tile_.data(), 8, 8, 8};
    // The enlarged tiles are 8, 16 and 40 pixels wide and cover x 60 to 67, 72 to 87 and 92 to
    // 131, so none overlaps the next.
    port.DrawTile(tile, {60, 10}, 1);
    port.DrawTile(tile, {72, 10}, 2);
    port.DrawTile(tile, {92, 10}, 5);
    port.SetPenMode(PenMode::Xor);
    // Dashes start at a multiple of 6 so that partial redraws continue them.
    port.SetPattern(kDashPattern, {6, 54});
    port.SetPenSize(2, 2);
    port.FrameRect({6, 54, 80, 40});
    port.SetPattern(AntsPattern(3), {90, 54});
    port.SetPenSize(1, 1);
    port.FrameRect({90, 54, 60, 40});
    port.PaintRect({100, 64, 20, 20});
    port.PenNormal();
    port.MoveTo(10, 120);
    port.DrawString("Ab 12");
    const FontMetricsInfo info = port.GetFontInfo();
    // The text stands on the baseline y = 120, so its box begins one ascent above it. Position and
    // string must match the MoveTo and DrawString above, or the mask misses part of the text.
    textRect = QRect(10, 120 - info.ascent, port.StringWidth("Ab 12"), info.ascent + info.descent);
  }

 private:
  std::vector<uint32_t> tile_;
};

// Selects whole rows; Command adds or removes a row.
class RowSelector : public TableSelector {
 public:
  explicit RowSelector(TableView& table) : table_(table) {}
  // The column is ignored: every cell of a selected row counts as selected.
  bool CellIsSelected(const TableCell& cell) const override {
    return std::find(rows_.begin(), rows_.end(), cell.row) != rows_.end();
  }
  // A plain click empties the list first, so the test below fails and the clicked row is added as
  // the only one. With Command the list is kept: a row in it is removed, another is appended.
  void ClickSelect(const TableCell& cell, const MouseEvent& event) override {
    if (!Has(event.modifiers, Modifiers::Command)) rows_.clear();
    if (CellIsSelected(cell))
      std::erase(rows_, cell.row);
    else
      rows_.push_back(cell.row);
  }
  void SelectCell(const TableCell& cell) override { rows_ = {cell.row}; }
  void UnselectAllCells() override { rows_.clear(); }
  // Gives the topmost selected row, whatever the order of the clicks: rows {3, 1} give row 1. With
  // nothing selected the result is a default TableCell.
  TableCell GetFirstSelectedCell() const override {
    return rows_.empty() ? TableCell{}
                         : TableCell{*std::min_element(rows_.begin(), rows_.end()), 1};
  }
  // Kept in the order of the clicks and public, because the test compares it directly.
  std::vector<int> rows_;

 private:
  [[maybe_unused]] TableView& table_;
};

Layout TestLayout() {
  using namespace classid;
  Layout layout;
  layout.layoutId = kLayout;
  layout.size = QSize(360, 250);
  PaneSpec button{
      .classId = kPushButton, .id = 1, .frame = {10, 10, 80, 26}, .text = "Apply", .message = 1001};
  PaneSpec popup{.classId = kPopup,
                 .id = 2,
                 .frame = {100, 10, 120, 26},
                 .message = 1002,
                 .items = {"Actual Pixels", "Fit", "-", "200 %"},
                 .flags = paneflag::kBold};
  PaneSpec field{
      .classId = kEditField, .id = 3, .frame = {230, 10, 60, 24}, .text = "", .message = 1003};
  PaneSpec tabs{.classId = kTabs,
                .id = 4,
                .frame = {10, 44, 150, 24},
                .message = 1004,
                .items = {"Table", "Note"}};
  PaneSpec table{
      .classId = kTable, .id = 6, .frame = {0, 0, 150, 96}, .message = 1006, .rows = 4, .cols = 2};
  PaneSpec note{.classId = kStaticText,
                .id = 8,
                .frame = {4, 4, 140, 20},
                .text = "Nothing here",
                .flags = paneflag::kDimmed};
  PaneSpec panels{.classId = kMultiPanel, .id = 5, .frame = {10, 70, 150, 100}};
  // Each child without a class id stands for one panel and holds that panel's panes: the table is
  // on panel 1, the dimmed note on panel 2.
  panels.children = {PaneSpec{.children = {table}}, PaneSpec{.children = {note}}};
  PaneSpec port{.classId = kTestPortClass, .id = 7, .frame = {170, 44, 180, 196}};
  layout.panes = {button, popup, field, tabs, panels, port};
  // These are pane ids, not messages. The window hears the button, popup, field, tabs and table;
  // the multi-panel view, the note and the port are left out.
  layout.listenTo = {1, 2, 3, 4, 6};
  return layout;
}

struct Heard {
  MessageT message;
  std::string what;
  bool operator==(const Heard&) const = default;
};

class TestWindow : public FloatingWindow {
 public:
  TestWindow() : FloatingWindow(kLayout, "Layout", 0) {}
  std::vector<Heard> heard;
  // The message number alone tells what param points to: the field for 1003, the table for 1006,
  // an int32_t value for the others. The casts check nothing, so a pane whose message carries
  // something else needs its own branch here.
  void ListenToMessage(MessageT message, void* param) override {
    std::string what;
    if (message == 1003)
      what = static_cast<EditField*>(param)->GetText();
    else if (message == 1006)
      what = "row " +
             std::to_string(static_cast<TableView*>(param)->Selector().GetFirstSelectedCell().row);
    else
      what = std::to_string(*static_cast<int32_t*>(param));
    heard.push_back({message, what});
    FloatingWindow::ListenToMessage(message, param);
  }
};

}  // namespace

class LayoutGoldenTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this once before the test functions. The classes and the layout must be
  // registered before BuildLayout asks for them by id.
  void initTestCase() {
    Registrar::RegisterStandardClasses();
    Registrar::RegisterClass(
        kTestPortClass, [](const PaneSpec& s, QWidget* p) { return MakeChild<TestPort>(p, s.id); });
    Registrar::RegisterLayout(kLayout, TestLayout);
  }

  void ScriptedInputAndImage() {
    kittest::RecordingApplication app;
    app.valueParams = false;
    TestWindow window;
    BuildLayout(kLayout, &window, &window);
    auto& field = window.FindPaneAs<EditField>(3);
    // Only digits get in. Typing "1x2" therefore gives two messages, "1" and "12", and none for
    // the x.
    field.SetKeyFilter([](const KeyEvent& key) {
      return (key.charCode >= '0' && key.charCode <= '9') ? KeyStatus::Input : KeyStatus::Reject;
    });
    auto& tabs = window.FindPaneAs<TabsControl>(4);
    auto& panels = window.FindPaneAs<MultiPanelView>(5);
    // The layout connects panes to the window only; this connection makes a click on a tab switch
    // the panel as well.
    tabs.AddListener(&panels);
    auto& table = window.FindPaneAs<TableView>(6);
    table.SetColWidth(1, 90);
    auto selector = std::make_unique<RowSelector>(table);
    // The table takes over the selector below; this plain pointer stays usable for as long as the
    // table keeps it.
    RowSelector* rows = selector.get();
    table.SetSelector(std::move(selector));
    // Draws fills and lines but no text, so the table is compared without a mask. The selection
    // colour takes precedence over the stripes of white odd and grey even rows.
    table.SetCellDrawer([](QPainter& painter, const TableCell& cell, const QRect& frame,
                           bool selected) {
      painter.fillRect(frame, selected ? QColor(0x30, 0x60, 0xC0)
                                       : ((cell.row % 2) ? Qt::white : QColor(0xE8, 0xE8, 0xE8)));
      painter.setPen(Qt::gray);
      painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    });
    auto& port = window.FindPaneAs<TestPort>(7);
    ScriptedStandardDialogsGuard quiet;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(window.FindPaneAs<PushButton>(1).Widget(), Qt::LeftButton);
    // Items count from 1 and the separator counts too, so item 4 is "200 %".
    QVERIFY(window.FindPaneAs<PopupMenu>(2).ChooseItem(4));
    QTest::keyClicks(&field, "1x2");
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(1).center());
    QCOMPARE(panels.GetCurrentPanel(), 2);
    // Back to the first panel, since the table clicked next is on it.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(0).center());
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.GetCellFrame({3, 2}).center());
    // Qt's control modifier reaches the selector as Command, so row 1 joins row 3 instead of
    // replacing it.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table.GetCellFrame({1, 1}).center());
    QCOMPARE(rows->rows_, (std::vector<int>{3, 1}));

    // In the order of the script. The last entry says row 1 although row 3 is still selected,
    // because the window asks for the topmost selected row.
    const std::vector<Heard> expected = {
        {1001, "0"}, {1002, "4"}, {1003, "1"},     {1003, "12"},
        {1004, "2"}, {1004, "1"}, {1006, "row 3"}, {1006, "row 1"},
    };
    QCOMPARE(window.heard, expected);
    std::vector<kittest::Obeyed> commands;
    for (const Heard& h : expected) commands.push_back({h.message, 0});
    QCOMPARE(app.obeyed, commands);  // each message went up as its command

    // The edges of the field lie outside its mask, so the focus is put in a fixed place before the
    // image is taken.
    field.clearFocus();
    table.setFocus();
    port.UpdatePort();
    QTest::qWait(20);
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = window.devicePixelRatioF();
    // Turns window coordinates into device pixels, the unit of the grabbed image. At ratio 2 the
    // button's mask (14, 14, 72 x 18) becomes (28, 28, 144 x 36).
    auto scaled = [ratio](const QRect& r) {
      return QRect(int(r.x() * ratio), int(r.y() * ratio), int(std::ceil(r.width() * ratio)),
                   int(std::ceil(r.height() * ratio)));
    };
    // Text may render differently from one font library to the next: the
    // inner parts of text-bearing controls and the port's text are masked.
    std::vector<QRect> masks;
    for (PaneIDT id : {1, 2, 3})
      masks.push_back(scaled(window.FindPane(id).Widget()->geometry().adjusted(4, 4, -4, -4)));
    masks.push_back(scaled(tabs.geometry().adjusted(2, 3, -2, -3)));
    // The port's text box is moved by the port's position into window coordinates and widened by
    // one pixel on each side.
    masks.push_back(scaled(port.textRect.translated(port.pos()).adjusted(-1, -1, 1, 1)));
    QString report;
    const QString name = QString("layout-x%1").arg(int(std::round(ratio)));
    QVERIFY2(kit::testing::MatchesGolden(image, masks, "tests/kit/golden", name, report),
             qPrintable(report));
    // Reached only after a match, as QVERIFY2 leaves the function on failure; a report here is a
    // note, not an error.
    if (!report.isEmpty()) qInfo("%s", qPrintable(report));
  }

 private:
  // Beeps of rejected keys go to a scripted recorder, not the speaker.
  struct ScriptedStandardDialogsGuard {
    ScriptedStandardDialogs dialogs;
  };
};

KIT_QTEST_MAIN(LayoutGoldenTest)
#include "LayoutGoldenTest.moc"
