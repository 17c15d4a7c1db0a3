// What every Client window does alike: Escape and Ctrl+W close a registered
// window through its close handling (one that has something to confirm may
// refuse, as it does for the close box; Escape clicks a window's Cancel
// where one is given), while a pop-up of the window is open Escape closes
// the pop-up alone, Return presses the default button of a window that is
// no dialog, frames are fitted inside the screen's area, and a list cell
// whose text is cut shows the whole text as its tool tip.

#include <QCloseEvent>
#include <QCompleter>
#include <QDateEdit>
#include <QDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include "Client/kit/Controls.h"
#include "Client/kit/DefaultButton.h"
#include "Client/kit/WindowConventions.h"
#include "Client/kit/WindowRegistry.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/PopUpKeys.h"

namespace {

// A window that asks before it closes: it refuses while it holds changes.
class Confirming : public QWidget {
 public:
  bool changed = false;
  int asked = 0;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++asked;
    if (changed)
      event->ignore();
    else
      event->accept();
  }
};

}  // namespace

class WindowConventionsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void escapeAndCtrlWCloseThroughTheCloseHandling() {
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
      auto* window = new Confirming;
      ckit::WindowRegistry::Register(window, "Conventions", 1);
      // Registered twice (a window found again): the keys still work.
      ckit::WindowRegistry::Register(window, "Conventions", 1);
      auto* field = new QLineEdit(window);
      window->show();
      QVERIFY(QTest::qWaitForWindowExposed(window));
      field->setFocus();
      QPointer<Confirming> alive(window);

      window->changed = true;
      QTest::keySequence(window, keys);
      QCOMPARE(window->asked, 1);
      QVERIFY(window->isVisible());

      window->changed = false;
      QTest::keySequence(field, keys);
      QCOMPARE(window->asked, 2);
      QTRY_VERIFY(alive.isNull());  // released on close
    }
  }

  // A window whose Cancel differs from its close box: Escape clicks Cancel
  // (whether the window was registered before or after), not while Cancel
  // is off, and Ctrl+W still closes through the close handling.
  void escapeClicksTheCancelButtonWhereOneIsGiven() {
    for (const bool registeredFirst : {true, false}) {
      auto* window = new Confirming;
      auto* cancel = new QPushButton("Cancel", window);
      auto* field = new QLineEdit(window);
      field->move(0, 40);
      int clicks = 0;
      connect(cancel, &QPushButton::clicked, [&clicks] { ++clicks; });
      if (registeredFirst) ckit::WindowRegistry::Register(window, "Conventions", 3);
      ckit::EscapeClicks(window, cancel);
      if (!registeredFirst) ckit::WindowRegistry::Register(window, "Conventions", 3);
      window->show();
      QVERIFY(QTest::qWaitForWindowActive(window));
      field->setFocus();
      QPointer<Confirming> alive(window);

      QTest::keyClick(field, Qt::Key_Escape);
      QCOMPARE(clicks, 1);
      QCOMPARE(window->asked, 0);
      cancel->setEnabled(false);
      QTest::keyClick(field, Qt::Key_Escape);
      QCOMPARE(clicks, 1);
      QCOMPARE(window->asked, 0);
      QTest::keySequence(field, QKeySequence(Qt::CTRL | Qt::Key_W));
      QCOMPARE(window->asked, 1);
      QTRY_VERIFY(alive.isNull());
    }
  }

  // Escape pressed while a pop-up of the window is open, as the window
  // system delivers it (to the window that has the keyboard, and Qt hands
  // it to the open pop-up): the pop-up closes, the window is not asked to
  // close; the next Escape closes the window. In a sheet (a dialog on the
  // window, which rejects on an Escape it is handed) the pop-up closes and
  // the sheet stays; the next Escape ends the sheet alone. Some pop-ups run
  // their own loop, so the keys are pressed from inside it.
  void escapeClosesAnOpenPopUpAlone_data() {
    QTest::addColumn<QString>("popUp");
    QTest::addColumn<bool>("inSheet");
    for (const bool inSheet : {false, true}) {
      for (const char* kind : {"pop-up button", "editable combo's completion", "tool button's menu",
                               "context menu", "date field's calendar"}) {
        const QString row = QString(kind) + (inSheet ? " in a sheet" : "");
        QTest::newRow(qPrintable(row)) << kind << inSheet;
      }
    }
  }
  void escapeClosesAnOpenPopUpAlone() {
    QFETCH(QString, popUp);
    QFETCH(bool, inSheet);
    auto* window = new Confirming;
    ckit::WindowRegistry::Register(window, "Conventions", 2);
    QDialog* sheet = inSheet ? new QDialog(window) : nullptr;
    QWidget* host = inSheet ? static_cast<QWidget*>(sheet) : window;
    auto* layout = new QVBoxLayout(host);
    auto* field = new QLineEdit;
    auto* list = new ckit::PopUpButton;
    list->AddItem("Low", 1);
    list->AddItem("High", 5);
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->addItems({"Letter", "Legal"});
    combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
    auto* tool = new QToolButton;
    tool->setPopupMode(QToolButton::InstantPopup);
    tool->setMenu(new QMenu(tool));
    tool->menu()->addAction("Add Step");
    auto* date = new QDateEdit;
    date->setCalendarPopup(true);
    for (QWidget* w : std::initializer_list<QWidget*>{field, list, combo, tool, date})
      layout->addWidget(w);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    if (sheet) {
      sheet->show();
      QVERIFY(QTest::qWaitForWindowActive(sheet));
    }
    QPointer<Confirming> alive(window);

    QPointer<QWidget> shown;
    QTimer press;
    connect(&press, &QTimer::timeout, [&shown, &press, host] {
      shown = QApplication::activePopupWidget();
      if (!shown) return;
      press.stop();
      QTest::keyClick(host->windowHandle(), Qt::Key_Escape);
    });
    press.start(10);
    if (popUp == "pop-up button") {
      list->showPopup();
    } else if (popUp == "editable combo's completion") {
      combo->setFocus();
      combo->setEditText("Le");
      combo->completer()->setCompletionPrefix("Le");
      combo->completer()->complete();
    } else if (popUp == "tool button's menu") {
      tool->showMenu();
    } else if (popUp == "context menu") {
      auto* menu = new QMenu(field);
      menu->addAction("Copy");
      menu->exec(field->mapToGlobal(QPoint(4, 4)));
    } else {
      const QPoint arrow(date->width() - 4, date->height() / 2);
      QTest::mouseClick(date, Qt::LeftButton, Qt::NoModifier, arrow);
    }
    QTRY_VERIFY2(shown, "the pop-up never opened, or went with its window");
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(!shown->isVisible());
    QCOMPARE(window->asked, 0);
    QVERIFY(alive && window->isVisible());
    QVERIFY(!sheet || sheet->isVisible());

    QVERIFY(popupkeys::EscapeInWindow(host));
    if (sheet) {
      QTRY_VERIFY(!sheet->isVisible());
      QCOMPARE(sheet->result(), int(QDialog::Rejected));
      QCOMPARE(window->asked, 0);
      QVERIFY(alive && window->isVisible());
      QVERIFY(popupkeys::EscapeInWindow(window));
    }
    QTRY_VERIFY(alive.isNull());
  }

  void returnPressesTheDefaultButtonWhileItIsEnabled() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    auto* button = new QPushButton("Log In");
    layout->addWidget(field);
    layout->addWidget(button);
    int pressed = 0;
    connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
    ckit::MakeDefaultButton(button);
    ckit::MakeDefaultButton(button);  // once only: the keys still work
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter);
    QCOMPARE(pressed, 2);
    button->setEnabled(false);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(pressed, 2);
  }

  void framesFitInsideTheArea() {
    const QRect area(0, 30, 800, 470);
    struct Case {
      QRect frame;
      QRect fitted;
    };
    const Case cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},  // inside: unchanged
        {{100, 100, 2000, 1400}, {0, 30, 800, 470}},   // larger: the whole area
        {{600, 400, 400, 300}, {400, 200, 400, 300}},  // past the bottom right
        {{-50, 0, 400, 300}, {0, 30, 400, 300}},       // past the top left
        {{700, 10, 900, 200}, {0, 30, 800, 200}},      // wider only
    };
    for (const Case& c : cases) QCOMPARE(ckit::FitInside(c.frame, area), c.fitted);

    QWidget window;
    window.resize(5000, 4000);
    ckit::PlaceInsideScreen(&window);
    const QRect screen = window.screen()->availableGeometry();
    QVERIFY2(screen.contains(window.frameGeometry()),
             qPrintable(QString("%1x%2").arg(window.width()).arg(window.height())));
  }

  void cutCellsShowTheirWholeTextAsToolTip() {
    QStandardItemModel model(2, 1);
    const QString longText = "A job name far too long for the narrow column it is shown in";
    model.setItem(0, 0, new QStandardItem(longText));
    model.setItem(1, 0, new QStandardItem("Short"));
    QTableView view;
    view.setModel(&model);
    view.setColumnWidth(0, 120);
    ckit::ShowCutTextsAsToolTips(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const auto hover = [&view](int row) {
      // A tip hides after a short delay.
      QToolTip::hideText();
      (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000);
      const QPoint at = view.visualRect(view.model()->index(row, 0)).center();
      QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
      QApplication::sendEvent(view.viewport(), &event);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(hover(0), longText);
    QCOMPARE(hover(1), QString());
    view.setColumnWidth(0, view.fontMetrics().horizontalAdvance(longText) + 60);
    QCOMPARE(hover(0), QString());
  }
};

CLIENT_QTEST_MAIN(WindowConventionsTest)
#include "WindowConventionsTest.moc"
