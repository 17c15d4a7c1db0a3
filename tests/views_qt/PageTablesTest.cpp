// The page tables on the toolkit, offscreen: golden images of the three
// tables over a tiffsep-like job list (texts masked), a row's check box
// found by its row whatever the scroll, the icon table's thumbnail placed
// on its grey box, keys and drops delivered as the window system sends
// them, and the commands that reach the window's commander.
#include <QDragMoveEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QtTest>
#include <map>
#include <memory>

#include "foundation/Bitmap.h"
#include "tests/support/GoldenImage.h"
#include "tests/views/JobListFixture.h"
#include "ui/kit/Commander.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/PageTableClick.h"
#include "views/qt/PageTableViews.h"

using namespace pagetablestest;
using namespace pagetables;

namespace {

// The window the tables live in: it records the commands they send.
class Host : public QWidget, public kit::Commander {
 public:
  explicit Host(QSize size) { resize(size); }
  bool ObeyCommand(kit::CommandT command, void* param) override {
    Sent sent;
    sent.command = command;
    if (command == 32524) {
      const auto* cell = static_cast<const int32_t*>(param);
      sent.cell = {cell[0], cell[1], cell[2]};
    } else if (param && (command == 32504 || command == 32518)) {
      const auto* click = static_cast<const viewer::SPageTableClick*>(param);
      sent.cell = {click->job, click->page, click->separation};
      sent.outline = click->outline;
    }
    commands.push_back(sent);
    return true;
  }
  struct Sent {
    kit::CommandT command = 0;
    tables::PageListCell cell;
    bool outline = false;
  };
  std::vector<Sent> commands;
  int Count(kit::CommandT command) const {
    int n = 0;
    for (const Sent& s : commands) n += s.command == command;
    return n;
  }
};

QImage Grab(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What a window shows: the pixels it last painted, not a fresh drawing.
// Offscreen at a ratio above 1 the grab holds only the window's top left
// part, its logical size in device pixels: the points asked for lie there.
QRgb ShownPixel(QWidget& window, QPoint at) {
  const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
  const qreal ratio = window.devicePixelRatioF();
  return shown.pixel(int(at.x() * ratio), int(at.y() * ratio)) & 0xFFFFFF;
}

// The text of each row (or cell) of a grab, masked at the grab's ratio.
QRect Scaled(const QRect& r, qreal ratio) {
  return QRect(int(r.x() * ratio), int(r.y() * ratio), int(std::ceil(r.width() * ratio)),
               int(std::ceil(r.height() * ratio)));
}

void Show(Host& host) {
  host.show();
  host.activateWindow();
  QVERIFY(QTest::qWaitForWindowExposed(&host));
  QVERIFY(QTest::qWaitForWindowActive(&host));
}

bool Golden(QWidget& widget, const std::vector<QRect>& textRects, const QString& stem) {
  const qreal ratio = widget.devicePixelRatioF();
  std::vector<QRect> masks;
  for (const QRect& r : textRects) masks.push_back(Scaled(r, ratio));
  QString report;
  const QString name = QString("%1-x%2").arg(stem).arg(int(std::round(ratio)));
  const bool same =
      kit::testing::MatchesGolden(Grab(widget), masks, "tests/views_qt/golden", name, report);
  if (!same) qWarning("%s", qPrintable(report));
  return same;
}

// Sends a drag's move and drop as the window system would, in viewport
// coordinates.
void DropAt(CPageTableWidget& table, const char* flavour, const std::string& bytes, QPoint at,
            bool drop = true) {
  QMimeData data;
  data.setData(flavour, QByteArray(bytes.data(), qsizetype(bytes.size())));
  QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table.viewport(), &enter);
  QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table.viewport(), &move);
  if (!drop) return;
  QDropEvent dropped(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table.viewport(), &dropped);
}

std::string Item(const tables::PageListCell& cell) {
  return tables::EncodeDragItem(cell, QCoreApplication::applicationPid());
}

// A thumbnail of one colour.
std::unique_ptr<CBitmap> Thumbnail(int width, int height, uint32_t colour) {
  auto bitmap = std::make_unique<CBitmap>();
  bitmap->Allocate(width, height, 4);
  for (int i = 0; i < width * height; ++i) bitmap->Pixels()[i] = colour;
  return bitmap;
}

}  // namespace

class PageTablesTest : public QObject {
  Q_OBJECT
 private slots:
  void OutlineListGoldenWithTheDropLine() {
    auto jobs = SampleJobList();
    PageOf(*jobs, 0, 0).shown = 1;
    PageOf(*jobs, 1, 0).shown = 1;
    PageOf(*jobs, 0, 0).GetSeparation(1).selected = 1;
    PageOf(*jobs, 0, 0).GetSeparation(2).selected = 1;
    PageOf(*jobs, 1, 0).GetSeparation(3).separationMark = 1;
    jobs->GetJob(1)->status = kJobActiveInRIP;
    PageOf(*jobs, 1, 0).copiesSummary = kCopiesMixed;
    PageOf(*jobs, 1, 0).GetSeparation(0).copiesFlag = kCopiesAll;
    Host host({240, 190});
    CListPageListView list(&host, 321);
    list.setGeometry(0, 0, 240, 190);
    Show(host);
    list.Logic().FillFromJobManager(jobs.get(), true);
    QCOMPARE(list.Logic().CountRows(), 12);
    QCOMPARE(host.Count(32500), 3);  // two closed pages, then the fill

    // A dragged separation over the lower half of row 5: the line lies
    // under row 5, inverted across the list.
    DropAt(list, kPageListFlavour, Item({0, 0, 0}), QPoint(100, 5 * 15 - 3), false);
    QCOMPARE(list.Logic().InsertionRow(), 5);
    QCOMPARE(list.InsertionLineTop(), 74);
    std::vector<QRect> texts;
    for (int row = 1; row <= 12; ++row) {
      const int x = row == 1 || row == 6 || row == 7 || row == 12 ? 36 : 52;
      texts.push_back(QRect(x, (row - 1) * 15, 240 - x, 15));
    }
    QVERIFY(Golden(list, texts, "outline-list"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(list.viewport(), &leave);
    QCOMPARE(list.InsertionLineTop(), -1);
  }

  // A message box closed leaves the application without an active window
  // until the window system hands it back to the main window; rows drawn
  // meanwhile look inactive (the selection framed, the swatches pale) and
  // are drawn again as soon as a window is active.
  void OutlineListDrawnInactiveIsDrawnAgainOnceActive() {
    auto jobs = SampleJobList();
    PageOf(*jobs, 0, 0).shown = 1;
    PageOf(*jobs, 0, 0).GetSeparation(1).selected = 1;  // Magenta, row 3
    Host host({240, 120});
    CListPageListView list(&host, 321);
    list.setGeometry(0, 0, 240, 120);
    Show(host);
    list.Logic().FillFromJobManager(jobs.get(), true);
    const QPoint highlight(50, 2 * 15 + 7), swatch(40, 2 * 15 + 7);
    QTRY_COMPARE(ShownPixel(host, highlight), 0x000000u);
    QCOMPARE(ShownPixel(host, swatch), 0xEC008Cu);

    QWidget box;
    box.resize(100, 50);
    box.show();
    box.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    box.hide();
    QTRY_VERIFY(QApplication::activeWindow() == nullptr);
    list.Logic().UpdateRows();
    QTRY_COMPARE(ShownPixel(host, highlight), 0xFFFFFFu);
    QCOMPARE(ShownPixel(host, swatch), 0xF67FC6u);  // halfway to white

    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    QTRY_COMPARE(ShownPixel(host, highlight), 0x000000u);
    QCOMPARE(ShownPixel(host, swatch), 0xEC008Cu);
    QVERIFY(list.Logic().Selector().CellIsSelected({3, 1}));
    QCOMPARE(PageOf(*jobs, 0, 0).GetSeparation(1).selected, uint8_t(1));
  }

  void OutlineListKeysAndMenusReachTheWindow() {
    auto jobs = SampleJobList();
    PageOf(*jobs, 0, 0).shown = 1;
    Host host({240, 120});
    CListPageListView list(&host, 321);
    list.setGeometry(0, 0, 240, 120);
    Show(host);
    list.Logic().FillFromJobManager(jobs.get(), true);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 22));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 52));
    QTest::keyClick(&list, Qt::Key_Down);
    QCOMPARE(list.Logic().Selector().GetFirstSelectedCell().row, 3);
    QCOMPARE(list.Logic().Selector().GetLastSelectedCell().row, 5);
    QTest::keyClick(&list, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(list.Logic().Selector().GetFirstSelectedCell().row, 2);
    // A secondary-button click on a separation opens its menu.
    host.commands.clear();
    QTest::mouseClick(list.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(100, 37));
    QVERIFY(!host.commands.empty());
    QCOMPARE(host.commands.back().command, 32504);
    QCOMPARE(host.commands.back().cell, (tables::PageListCell{0, 0, 1}));
    QVERIFY(host.commands.back().outline);
    // The disclosure triangle of page 2 opens it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 5 * 15 + 7));
    QVERIFY(list.Logic().IsExpanded(6));
    QCOMPARE(PageOf(*jobs, 0, 1).shown, uint8_t(1));
    // A row dragged in from another process is refused.
    const auto before = Order(*jobs, 0, 0);
    DropAt(list, kPageListFlavour, tables::EncodeDragItem({0, 0, 3}, 1), QPoint(100, 16));
    QCOMPARE(Order(*jobs, 0, 0), before);
    DropAt(list, kPageListFlavour, Item({0, 0, 3}), QPoint(100, 16));
    QCOMPARE(Order(*jobs, 0, 0), (std::vector<std::string>{"Black", "Cyan", "Magenta", "Yellow"}));
    QCOMPARE(host.Count(32525), 1);
  }

  void SeparationsTableGoldenAndCheckBoxesByRow() {
    auto jobs = SampleJobList();
    PageOf(*jobs, 0, 0).shown = 1;
    PageOf(*jobs, 1, 0).shown = 1;
    PageOf(*jobs, 0, 0).GetSeparation(1).selected = 1;
    PageOf(*jobs, 1, 0).GetSeparation(2).separationMark = 1;
    Host host({220, 140});
    CSepsTableView table(&host, 22);
    table.setGeometry(0, 0, 220, 140);
    table.Logic().SetColumnAreas(24, 24);
    Show(host);
    table.Logic().SetJobManager(jobs.get());
    QCOMPARE(table.Logic().CountRows(), 8);
    DropAt(table, kSeparationFlavour, Item({0, 0, 0}), QPoint(100, 5 * 16 + 2), false);
    QCOMPARE(table.Logic().InsertionRow(), 5);
    std::vector<QRect> texts;
    for (int row = 1; row <= 8; ++row) texts.push_back(QRect(52, (row - 1) * 16, 168, 16));
    QVERIFY(Golden(table, texts, "separations-table"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(table.viewport(), &leave);

    // Scrolled by two rows, the box shown third is row 5's.
    table.resize(220, 48);
    table.verticalScrollBar()->setValue(32);
    host.commands.clear();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 2 * 16 + 8));
    QCOMPARE(host.commands.size(), size_t(1));
    QCOMPARE(host.commands[0].command, 32524);
    QCOMPARE(host.commands[0].cell, (tables::PageListCell{1, 0, 0}));
    QVERIFY(table.Logic().IsChecked(5));
    QVERIFY(!table.Logic().Selector().CellIsSelected({5, 1}));
  }

  void SeparationsTableDropsWithinThePage() {
    auto jobs = SampleJobList();
    PageOf(*jobs, 1, 0).shown = 1;
    Host host({220, 80});
    CSepsTableView table(&host, 22);
    table.setGeometry(0, 0, 220, 80);
    Show(host);
    table.Logic().SetJobManager(jobs.get());
    host.commands.clear();
    // Magenta onto its own lower boundary (row 2's lower half): nothing.
    DropAt(table, kSeparationFlavour, Item({1, 0, 1}), QPoint(100, 16 + 12));
    QCOMPARE(host.Count(32525), 0);
    // Onto the top half of row 4: before Black.
    DropAt(table, kSeparationFlavour, Item({1, 0, 1}), QPoint(100, 3 * 16 + 3));
    QCOMPARE(Order(*jobs, 1, 0), (std::vector<std::string>{"Cyan", "Yellow", "Magenta", "Black"}));
    QCOMPARE(host.Count(32525), 1);
    QCOMPARE(table.Logic().CellOfRow(3), (tables::PageListCell{1, 0, 2}));
  }

  void IconTableGoldenAndThumbnailPlacement() {
    auto jobs = SampleJobList();
    PageOf(*jobs, 0, 1).shown = 1;
    SJobEntry& brochure = *jobs->GetJob(0);
    brochure.referenceGeometrySet = 1;
    brochure.referenceWidth = brochure.referenceHeight = 72;
    PageOf(*jobs, 2, 0).rotation = 90;
    jobs->GetJob(2)->referenceGeometrySet = 1;
    jobs->GetJob(2)->referenceWidth = jobs->GetJob(2)->referenceHeight = 72;
    std::map<std::pair<int, int>, std::unique_ptr<CBitmap>> thumbnails;
    thumbnails[{0, 0}] = Thumbnail(64, 40, 0x00C03030);
    thumbnails[{0, 1}] = Thumbnail(40, 64, 0x003060C0);
    thumbnails[{1, 0}] = Thumbnail(64, 64, 0x0030A040);
    Host host({240, 170});
    CIconPageListView icons(&host, 328);
    icons.setGeometry(0, 0, 240, 170);
    icons.SetThumbnailSource([&](int32_t job, int32_t page) -> const CBitmap* {
      const auto found = thumbnails.find({job, page});
      return found == thumbnails.end() ? nullptr : found->second.get();
    });
    Show(host);
    icons.Logic().FillFromJobManager(jobs.get(), nullptr, nullptr);
    QCOMPARE(icons.Logic().CountRows(), 2);
    QVERIFY(icons.Logic().Selector().CellIsSelected({1, 2}));
    std::vector<QRect> texts;
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 2; ++col)
        texts.push_back(QRect(col * 120 + 21, row * 83 + 71, 99, 12));
    QVERIFY(Golden(icons, texts, "icon-table"));

    // Cell (1, 1): box at (0 + 120 - 64) / 2 + 1 = 29, 4; the 64 x 40
    // picture 12 pixels down, grey above and below it.
    const QImage port = Grab(icons).scaled(icons.size());
    QCOMPARE(port.pixel(60, 4 + 6) & 0xFFFFFF, 0xE0E0E0u);
    QCOMPARE(port.pixel(60, 4 + 12 + 20) & 0xFFFFFF, 0xC03030u);
    QCOMPARE(port.pixel(60, 4 + 12 + 45) & 0xFFFFFF, 0xE0E0E0u);
    QCOMPARE(port.pixel(60, 4 + 11) & 0xFFFFFF, 0xE0E0E0u);
    QCOMPARE(port.pixel(60, 4 + 12) & 0xFFFFFF, 0x000000u);  // the picture's frame
  }
};

KIT_QTEST_MAIN(PageTablesTest)

#include "PageTablesTest.moc"
