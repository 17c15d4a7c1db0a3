// The jobs outline's view over the kit's tree model and sort proxy, with
// more rows than it shows: a change to a row off screen is passed over (no
// repaint, and the tree view does not look the row up among every row),
// while a row on screen, also one scrolled into view since, is redrawn as it
// changes; a row off screen that gains its first child shows its arrow and
// opens when scrolled to, and one that loses its last shows none.

#include <QPaintEvent>
#include <QtTest>
#include <memory>
#include <string>

#include "Client/kit/ObjectModels.h"
#include "Client/windows/JobsTableOutlineView.h"
#include "tests/support/ClientQtTestMain.h"

namespace {

class NamedRow : public ckit::BoundObject {
 public:
  explicit NamedRow(std::string name) : name_(std::move(name)) {}
  ckit::CellValue ValueForKey(const std::string&) const override {
    return ckit::CellValue::Text(name_);
  }
  void Rename(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

// The viewport's paints since the last Reset, and what they covered.
class PaintWatch : public QObject {
 public:
  int paints = 0;
  QRegion painted;
  void Reset() {
    paints = 0;
    painted = {};
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      painted += static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
};

constexpr int kRows = 2000;

std::string RowName(int row) {
  std::string digits = std::to_string(row);
  return "row " + std::string(4 - digits.size(), '0') + digits;
}

}  // namespace

class JobsTableOutlineViewTest : public QObject {
  Q_OBJECT

  // A list of rows named in their order, sorted by name, of which the view
  // shows the first dozen or so.
  struct Outline {
    ckit::ObjectNode root;
    ckit::TreeModel model{&root, {{.key = "name", .title = "Name"}}};
    ckit::SortProxy proxy;
    JobsTableOutlineView view;
    PaintWatch watch;

    Outline() {
      for (int row = 0; row < kRows; ++row)
        root.InsertChild(std::make_shared<NamedRow>(RowName(row)));
      proxy.setSourceModel(&model);
      view.setModel(&proxy);
      view.sortByColumn(0, Qt::AscendingOrder);
      view.resize(320, 240);
      view.show();
      view.viewport()->installEventFilter(&watch);
    }
    QModelIndex Shown(int row) const { return proxy.index(row, 0); }
    // Renames the row (its place in the order stays) and tells the views.
    void Rename(int row, const std::string& name) {
      static_cast<NamedRow*>(root.Child(size_t(row))->Object())->Rename(name);
      model.NodeChanged(root.Child(size_t(row)));
    }
    bool RedrawnAfter(int row, const std::string& name) {
      QCoreApplication::processEvents();
      watch.Reset();
      Rename(row, name);
      QCoreApplication::processEvents();
      return watch.painted.intersects(view.visualRect(Shown(row)));
    }
  };

 private Q_SLOTS:
  void rowsOffScreenAreNotRedrawnAndRowsOnScreenAre() {
    Outline outline;
    QVERIFY(QTest::qWaitForWindowExposed(&outline.view));
    QVERIFY(outline.view.visualRect(outline.Shown(2)).intersects(outline.view.viewport()->rect()));
    QVERIFY(
        outline.view.visualRect(outline.Shown(1500)).isNull() ||
        !outline.view.visualRect(outline.Shown(1500)).intersects(outline.view.viewport()->rect()));

    QVERIFY(outline.RedrawnAfter(2, RowName(2) + " renamed"));
    QVERIFY(!outline.RedrawnAfter(1500, RowName(1500) + " renamed"));
    QCOMPARE(outline.watch.paints, 0);

    // Scrolled into view, the row shows its name and is redrawn as it changes.
    outline.view.scrollTo(outline.Shown(1500), QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    QCOMPARE(outline.view.indexAt(outline.view.visualRect(outline.Shown(1500)).center()),
             outline.Shown(1500));
    QCOMPARE(outline.Shown(1500).data().toString(), QString("row 1500 renamed"));
    QVERIFY(outline.RedrawnAfter(1500, RowName(1500) + " again"));
    // And the row scrolled away from is passed over.
    QVERIFY(!outline.RedrawnAfter(2, RowName(2) + " again"));

    // A change while the rows are laid out again is drawn: after a layout
    // no row counts as off screen until the viewport is painted whole.
    outline.view.doItemsLayout();
    QVERIFY(outline.RedrawnAfter(1500, RowName(1500) + " after the layout"));
  }

  void aRowOffScreenShowsAnArrowWhileItHasChildren() {
    Outline outline;
    // Row 1600 has a child from the start, whose order the proxy never kept
    // (so it does not pass the child's removal on).
    outline.model.ResetTree(
        [&] { outline.root.Child(1600)->InsertChild(std::make_shared<NamedRow>("first")); });
    QVERIFY(QTest::qWaitForWindowExposed(&outline.view));
    outline.model.InsertNode(outline.root.Child(1500), std::make_shared<NamedRow>("added"));
    outline.model.RemoveNode(outline.root.Child(1600)->Child(0));
    QVERIFY(outline.proxy.hasChildren(outline.Shown(1500)));
    QVERIFY(!outline.proxy.hasChildren(outline.Shown(1600)));
    // A click on the arrow opens the row; with no arrow there is nothing to
    // open.
    for (const auto& [row, opens] : {std::pair{1500, true}, std::pair{1600, false}}) {
      outline.view.scrollTo(outline.Shown(row), QAbstractItemView::PositionAtCenter);
      QCoreApplication::processEvents();
      const QRect cell = outline.view.visualRect(outline.Shown(row));
      const QPoint arrow(cell.left() - outline.view.indentation() / 2, cell.center().y());
      QTest::mouseClick(outline.view.viewport(), Qt::LeftButton, {}, arrow);
      QCOMPARE(outline.view.isExpanded(outline.Shown(row)), opens);
    }
  }
};

CLIENT_QTEST_MAIN(JobsTableOutlineViewTest)
#include "JobsTableOutlineViewTest.moc"
