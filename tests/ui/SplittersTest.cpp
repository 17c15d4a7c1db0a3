// The separator between two stacked views, dragged with the mouse: it stops
// where the upper view reaches its image height, the lower view takes what
// the upper one gave, a separator without both neighbours does nothing, and
// the window's minimum height grows by the distance moved (never past the
// largest screen). The tab group: Tab from a plain field never reaches a
// linked one; from a linked one it goes to the other, hiding its static text.

#include <QApplication>
#include <QtTest>

#include "ui/Splitters.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Windows.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/TextFields.h"

namespace {

// A window with views A (0..200) and B (204..400) around a separator.
struct Stack {
  QWidget window;
  viewer::CNSView* above;
  viewer::CNSView* below;
  viewer::CSeparatorMove* separator;
  Stack() {
    window.resize(300, 400);
    above = kit::MakeChild<viewer::CNSView>(&window, 1);
    above->setGeometry(0, 0, 300, 200);
    above->setMinimumHeight(120);  // its image height
    separator = kit::MakeChild<viewer::CSeparatorMove>(&window, 2);
    separator->setGeometry(0, 200, 300, 4);
    below = kit::MakeChild<viewer::CNSView>(&window, 3);
    below->setGeometry(0, 204, 300, 196);
    below->setMinimumHeight(50);
    window.setMinimumHeight(300);
    window.show();
  }
  // Presses the separator, moves the mouse by each step, releases.
  void Drag(std::initializer_list<int> steps) {
    QPoint global = separator->mapToGlobal(QPoint(150, 2));
    QTest::mousePress(separator, Qt::LeftButton, {}, QPoint(150, 2));
    for (int step : steps) {
      global += QPoint(0, step);
      const QPointF local = separator->mapFromGlobal(QPointF(global));
      QMouseEvent move(QEvent::MouseMove, local, QPointF(global), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(separator, &move);
    }
    QTest::mouseRelease(separator, Qt::LeftButton, {}, separator->mapFromGlobal(global));
  }
};

}  // namespace

class SplittersTest : public QObject {
  Q_OBJECT
 private slots:
  void SeparatorMovesTheBoundaryWithinTheImages() {
    {
      Stack s;
      s.Drag({-30, -30, -30, -30});  // far past the upper view's image height
      QCOMPARE(s.above->height(), 120);
      QCOMPARE(s.separator->y(), 120);
      QCOMPARE(s.below->y(), 124);
      QCOMPARE(s.below->height(), 196 + 80);
      QCOMPARE(s.window.minimumHeight(), 300 - 80);
    }
    {
      Stack s;
      s.Drag({10, 30});
      QCOMPARE(s.above->height(), 240);
      QCOMPARE(s.below->height(), 156);
      QCOMPARE(s.window.minimumHeight(), 340);
    }
    {
      Stack s;
      const kit::FixedScreenList small({QRect(0, 0, 800, 320)});
      s.separator->SetScreens(&small);
      s.Drag({40});
      QCOMPARE(s.window.minimumHeight(), 320);  // the largest screen
    }
    {
      Stack s;
      s.below->move(0, 210);  // no view right below
      s.Drag({20});
      QCOMPARE(s.above->height(), 200);
      QCOMPARE(s.separator->y(), 200);
      QCOMPARE(s.window.minimumHeight(), 300);
    }
  }

  void LinkedFieldsTabAmongThemselves() {
    QWidget window;
    auto* group = kit::MakeChild<viewer::CTabGroup>(&window, 1);
    group->resize(300, 200);
    auto* plain = kit::MakeChild<CEditText>(group, 10, 0);
    plain->setGeometry(10, 10, 80, 20);
    CEditText* fields[2];
    CStaticText* labels[2];
    for (int i = 0; i < 2; ++i) {
      fields[i] = kit::MakeChild<CEditText>(group, 20 + i, 0);
      labels[i] = kit::MakeChild<CStaticText>(group, 30 + i, "1.0");
      fields[i]->setGeometry(10, 40 + 30 * i, 80, 20);
      labels[i]->setGeometry(10, 40 + 30 * i, 80, 20);
      fields[i]->SetLinkedText(labels[i]);
      labels[i]->SetLinkedPane(fields[i]);
    }
    auto* last = kit::MakeChild<CEditText>(group, 11, 0);
    last->setGeometry(10, 110, 80, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    fields[1]->hide();  // its static text stands in for it
    QApplication::setActiveWindow(&window);
    plain->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(plain));
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus == plain || focus == last);
    }
    fields[0]->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(fields[0]));
    QTest::keyClick(fields[0], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(fields[1]));
    QVERIFY(fields[1]->isVisible());
    QVERIFY(labels[1]->isHidden());
    QTest::keyClick(fields[1], Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(fields[0]));
  }
};

KIT_QTEST_MAIN(SplittersTest)
#include "SplittersTest.moc"
