// Windows, tables and the small services: palettes send their toggle
// command instead of closing, moves reach the placement hook, placements
// are restored only onto a screen, table rows move by dropping our MIME
// data, cells have their own help tags, the PDF printer writes a file and
// the clipboard carries images.

#include <QCloseEvent>
#include <QFile>
#include <QHelpEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include "KitSupport.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Services.h"
#include "ui/kit/Table.h"
#include "ui/kit/ToolBars.h"
#include "ui/kit/Windows.h"
#include "ui/kit/testing/QtTestMain.h"

using namespace kit;
using kittest::Obeyed;

// Each private slot is a test function that Qt Test calls by itself. The class has no members, and
// each slot builds its own windows on the stack, so no slot depends on what an earlier one left
// behind.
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
    // QWidget::close returns false when the close event was refused. The window stays open and its
    // command goes out instead, which the list of obeyed commands shows afterwards.
    QVERIFY(palette->close() == false);
    QVERIFY(bar.close() == false);
    QVERIFY(main.close() == false);
    // Commands arrive in the order of the three close calls: the palette's and the bar's own
    // numbers from their constructors, then quit for the main window.
    QCOMPARE(app.obeyed, (std::vector<Obeyed>{{32508, 0}, {191, 0}, {kCmdQuit, 0}}));
    QVERIFY(palette->isVisible() && bar.isVisible());
  }

  void MovesReachThePlacementHookAndRestoresNeedAScreen() {
    FloatingWindow window(6100, "Magnifier", 32517);
    std::vector<QRect> placements;
    window.SetPlacementHook([&](const QRect& frame) { placements.push_back(frame); });
    window.resize(100, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The second screen lies right of the first and is shorter: x runs from 1920 to 3199 and y
    // from 0 to 1023. Points below it are on no screen, although their y would be valid on the
    // first.
    const FixedScreenList screens({QRect(0, 0, 1920, 1200), QRect(1920, 0, 1280, 1024)});
    // What the hook reports is what a restore puts back.
    placements.clear();
    QVERIFY(window.RestorePosition({40, 50}, screens));
    // A move may be reported only once the event loop has run, so this waits for it. The last
    // report is compared, because a restore may cause more than one.
    QTRY_VERIFY(!placements.empty());
    QCOMPARE(placements.back().topLeft(), QPoint(40, 50));

    struct Case {
      QPoint point;
      bool restored;
    };
    // The points sit on the edges: (1919, 1199) and (3199, 1023) are the last pixels of their
    // screens, while x = 3200 is one past. (2000, 1100) is within the first screen's height but
    // below the second, so it is refused.
    const Case cases[] = {{{1919, 1199}, true}, {{1920, 0}, true},     {{3199, 1023}, true},
                          {{3200, 10}, false},  {{2000, 1100}, false}, {{-1, 5}, false}};
    for (const Case& c : cases) QCOMPARE(window.RestorePosition(c.point, screens), c.restored);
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
    // The point lies two pixels below the top of row 4, so the drop is expected to report row 4
    // along with the dragged rows 2 and 5.
    const QPoint target = table.GetCellFrame({4, 1}).topLeft() + QPoint(3, 2);
    QDragEnterEvent enter(target, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // Events go to the viewport, since that is the widget of a scroll area that receives drags.
    // They hold only a pointer to the data, so the data must outlive both events.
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
    // With the flag cleared first, an accepted event could only be the table's doing.
    other.setAccepted(false);
    QApplication::sendEvent(table.viewport(), &other);
    QVERIFY(!other.isAccepted());

    const QPoint inCell = table.GetCellFrame({3, 2}).center();
    // The cell is named row first, so {3, 2} is row 3 in column 2, the column for which the help
    // callback returns text.
    QHelpEvent help(QEvent::ToolTip, inCell, table.viewport()->mapToGlobal(inCell));
    QApplication::sendEvent(table.viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QString("row 3"));

    // Page keys scroll; arrows are left to the key handler.
    table.SetTableSize(40, 2);
    std::vector<int> handled;
    // Returning false leaves a key to the table's own scrolling. Only the down arrow is recorded
    // and claimed, so the list ends with a single entry after four key presses.
    table.SetKeyHandler([&](const KeyEvent& key) {
      if (key.charCode != keys::kDownArrow) return false;
      handled.push_back(key.charCode);
      return true;
    });
    QScrollBar* bar = table.verticalScrollBar();
    QTest::keyClick(&table, Qt::Key_PageDown);
    QCOMPARE(bar->value(), bar->pageStep());
    QTest::keyClick(&table, Qt::Key_End);
    // Forty rows of 18 pixels make 720, and the furthest scroll position is that less the visible
    // height.
    QCOMPARE(bar->value(), 40 * 18 - table.viewport()->height());
    QTest::keyClick(&table, Qt::Key_Down);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(handled, std::vector<int>{keys::kDownArrow});
    QTest::keyClick(&table, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
  }

  void ToolBarButtonsFollowTheCommandState() {
    DockStrip strip(nullptr, 3);
    FloatingWindow floating(2000, "Tools", 191);
    auto* bar = MakeChild<ToolBar>(&strip, 2);
    auto* rulers = MakeChild<BevelButton>(bar, 1114, 1114, BevelButton::Behaviour::Toggle);
    auto* zoom = MakeChild<BevelButton>(bar, 1110, 1110, BevelButton::Behaviour::Push);
    rulers->setGeometry(0, 0, 24, 24);
    zoom->setGeometry(24, 0, 24, 24);
    // The callback stands in for the application's command state: 1114 is enabled and checked,
    // every other command is disabled and unmarked.
    bar->UpdateButtons([](CommandT command) {
      CommandStatus status;
      status.enabled = command == 1114;
      status.usesMark = true;
      status.mark = command == 1114 ? MenuMark::Check : MenuMark::None;
      return status;
    });
    QVERIFY(rulers->isEnabled() && rulers->isChecked() && rulers->GetValue() == 1);
    QVERIFY(!zoom->isEnabled());
    // The buttons stand side by side, 0 to 24 and 24 to 48, so the width needed is the right edge
    // of the last one.
    QCOMPARE(bar->NeededWidth(), 48);
    strip.Dock(bar, 120);
    QCOMPARE(strip.OffsetOf(bar), 120);
    QCOMPARE(bar->pos(), QPoint(120, 0));
    // Undocking hands the bar to the floating window as its new Qt parent, which from then on
    // deletes it.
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
    // The job has to be ended before the file is read, since a PDF is complete only once its
    // writer has finished.
    QVERIFY(printer->EndJob());
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(5) == "%PDF-");

    CopyImageToClipboard(image);
    // The clipboard may return the picture in another pixel format, and QImage compares unequal
    // when formats differ, so it is converted first.
    QCOMPARE(ImageFromClipboard().convertToFormat(QImage::Format_RGB32), image);
  }
};

// The class is declared in a source file, so the code moc generates for Q_OBJECT has to be
// included below it.
KIT_QTEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
