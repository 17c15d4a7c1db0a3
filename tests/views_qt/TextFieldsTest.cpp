// The Viewer's text fields offscreen: read-only typing and edit commands,
// number fields typed key by key, the partner swap and the template tags.
#include <QtTest>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/views_qt/ControlsTestSupport.h"
#include "ui/kit/StandardDialogs.h"
#include "ui/kit/Windows.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/TextFields.h"

using namespace controlstest;

namespace {

void Type(kit::EditField& field, std::initializer_list<uint8_t> keys) {
  for (uint8_t key : keys) field.TypeKey(kit::MakeKey(key));
}

// A window that counts the keys its fields pass up.
struct KeysHeard : QWidget, kit::Commander {
  int keys = 0;
  bool HandleKeyPress(const kit::KeyEvent&) override {
    ++keys;
    return true;
  }
};

}  // namespace

class TextFieldsTest : public QObject {
  Q_OBJECT
 private slots:
  void ReadOnlyMovesAndCopiesOnly() {
    Window w;
    kit::ScriptedStandardDialogs dialogs;
    auto* field = kit::MakeChild<CNoEditText>(&w.window, 1, 0, "abc");
    field->show();
    field->setFocus();
    field->setCursorPosition(3);
    Type(*field, {'x', '7', kit::keys::kBackspace, kit::keys::kDelete});
    QCOMPARE(field->text(), QString("abc"));
    QCOMPARE(dialogs.beeps, 0);
    Type(*field, {'-'});
    QCOMPARE(dialogs.beeps, 1);
    Type(*field, {kit::keys::kLeftArrow});
    QCOMPARE(field->cursorPosition(), 2);

    field->selectAll();
    QVERIFY(field->ProcessCommandStatus(kit::kCmdCopy).enabled);
    for (kit::CommandT command : {12, 14, 15})
      QVERIFY(!field->ProcessCommandStatus(command).enabled);
    // Letters beyond ASCII are typing as well: ignored, neither taken nor
    // passed up to the window (whose keys they are not), nor committed by an
    // input method. A control key still goes up.
    KeysHeard host;
    auto* held = kit::MakeChild<CNoEditText>(&host, 3, 0, "abc");
    held->TypeText("é日😀");
    QTest::sendKeyEvent(QTest::Click, held, Qt::Key_Eacute, QString::fromUtf8("é"), Qt::NoModifier);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("本語"));
    QApplication::sendEvent(held, &commit);
    QCOMPARE(held->text(), QString("abc"));
    QCOMPARE(host.keys, 0);
    QCOMPARE(dialogs.beeps, 1);
    kit::KeyEvent f5 = kit::MakeKey(kit::keys::kFunctionKey);
    f5.keyCode = kit::keys::kFunctionKeyCodes[4];
    held->TypeKey(f5);
    QCOMPARE(host.keys, 1);

    field->SetEditable(true);
    QVERIFY(field->ProcessCommandStatus(12).enabled);
    Type(*field, {'z'});
    QCOMPARE(field->text(), QString("z"));

    const std::string whole(300, 'w');
    CStyleEditText styled(&w.window, 2, 0, whole);
    QCOMPARE(styled.GetText(), whole);
  }

  // Letters beyond ASCII, typed on a keyboard (accents), sent by a key of a
  // Japanese layout (a text without a key code) or committed by an input
  // method, go into an editable field whole. A field with a byte limit
  // refuses with a beep a character that would not fit whole, so that it
  // shows what its record keeps.
  void TextBeyondAsciiIsTakenWholeWithinTheBytesItHolds() {
    Window w;
    kit::ScriptedStandardDialogs dialogs;
    auto* field = kit::MakeChild<CNoEditText>(&w.window, 1, 0, "");
    field->SetEditable(true);
    field->show();
    field->setFocus();
    QTest::keyClicks(field, "Caf");
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_Eacute, QString::fromUtf8("é"),
                        Qt::NoModifier);
    field->TypeText("日");
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("本語"));
    QApplication::sendEvent(field, &commit);
    QCOMPARE(field->GetText(), std::string("Café日本語"));
    QCOMPARE(dialogs.beeps, 0);

    field->SetMaxBytes(16);  // 14 bytes are used
    field->TypeText("é日");
    QCOMPARE(field->GetText(), std::string("Café日本語é"));
    QCOMPARE(dialogs.beeps, 1);
    QApplication::sendEvent(field, &commit);
    QCOMPARE(field->GetText(), std::string("Café日本語é"));
    QCOMPARE(dialogs.beeps, 2);
    Type(*field, {kit::keys::kBackspace, kit::keys::kBackspace});
    field->TypeText("x");
    QCOMPARE(field->GetText(), std::string("Café日本x"));
  }

  void NumberFieldsFilterReadAndWrite() {
    UsNumbers us;
    Window w;
    kit::ScriptedStandardDialogs dialogs;
    auto* field = kit::MakeChild<CEditText>(&w.window, 126, 1126);
    field->SetDecimalPlaces(1);
    field->show();
    field->setFocus();
    Type(*field, {'1', '2', '3', '4'});
    QCOMPARE(field->text(), QString("123"));
    QCOMPARE(dialogs.beeps, 1);
    Type(*field, {'.', '5', kit::keys::kLeftArrow, kit::keys::kLeftArrow, '4'});
    QCOMPARE(field->text(), QString("1234.5"));
    QCOMPARE(field->GetTenths(), 1234.5f);
    // Command keys go up, never into the field.
    field->TypeKey(kit::MakeKey('9', kit::Modifiers::Command));
    QCOMPARE(field->text(), QString("1234.5"));

    field->SetText("5");
    field->SetTenths(5);
    QCOMPARE(field->text(), QString("5"));
    field->SetTenths(6);
    QCOMPARE(field->text(), QString("6.0"));
    field->SetText("");
    QCOMPARE(field->GetTenths(), -1.0f);
    field->SetText("7");
    field->DontBeTarget();
    QCOMPARE(field->text(), QString("7.0"));

    auto* hundredths = kit::MakeChild<CEditText>(&w.window, 127, 0);
    hundredths->SetDecimalPlaces(2);
    hundredths->show();
    hundredths->setFocus();
    Type(*hundredths, {'0', '.', '2', '5', '5'});
    QCOMPARE(hundredths->text(), QString("0.25"));
    QCOMPARE(hundredths->GetHundredths(), 0.25f);
  }

  void PartnersSwapWithThePointer() {
    UsNumbers us;
    Window w;
    QVERIFY(w.Active());
    auto* other = kit::MakeChild<CEditText>(&w.window, 1, 0);
    auto* field = kit::MakeChild<CEditText>(&w.window, 100, 0);
    auto* label = kit::MakeChild<CStaticText>(&w.window, 300, "1.0");
    for (QWidget* widget : std::vector<QWidget*>{other, field, label}) {
      widget->setGeometry(QRect(40, other == widget ? 100 : 40, 60, 20));
      widget->show();
    }
    field->hide();
    field->SetLinkedText(label);
    label->SetLinkedPane(field);
    field->SetDecimalPlaces(1);

    label->MouseWithin();
    QVERIFY(label->isHidden());
    QVERIFY(field->isVisible());
    // Leaving with text: the static text is back, the field hidden.
    field->SetText("2.5");
    field->MouseLeave();
    QVERIFY(label->isVisible());
    QVERIFY(field->isHidden());
    // Leaving an empty field: it stays, disabled, the static text enabled.
    label->MouseWithin();
    field->SetText("");
    field->MouseLeave();
    QVERIFY(label->isVisible());
    QVERIFY(label->isEnabled());
    QVERIFY(!field->isEnabled());
    QVERIFY(!field->isHidden());

    // Target on hover: the field takes the keyboard and gives it back.
    auto* hover = kit::MakeChild<CEditText>(&w.window, 116, 0, "12");
    hover->setGeometry(200, 40, 60, 20);
    hover->show();
    hover->SetTargetOnHover(true);
    other->setFocus();
    TagRecorder tags;
    hover->MouseWithin();
    QVERIFY(hover->hasFocus());
    QCOMPARE(hover->selectedText(), QString("12"));
    QCOMPARE(tags.calls, std::vector<std::string>{"show Grid Size"});
    hover->MouseLeave();
    QVERIFY(other->hasFocus());
  }

  // The keyboard leaves a field while the pointer is still over the pair
  // (Tab, another window taking the keyboard): the static text showing
  // again under the pointer must not bring the field back half way, which
  // left both panes hidden and the number gone until the pair was shown
  // again.
  void APairLeftUnderThePointerKeepsItsNumberShown() {
    UsNumbers us;
    Window w;
    QVERIFY(w.Active());
    auto* other = w.Place(kit::MakeChild<CEditText>(&w.window, 1, 0));
    auto* field = kit::MakeChild<CEditText>(&w.window, 100, 0, "1.0");
    auto* label = kit::MakeChild<CStaticText>(&w.window, 300, "1.0");
    for (QWidget* pane : std::vector<QWidget*>{field, label}) pane->setGeometry(40, 100, 60, 20);
    label->show();
    field->SetLinkedText(label);
    label->SetLinkedPane(field);
    field->SetDecimalPlaces(1);
    const auto shown = [&]() -> std::string {
      if (label->isVisible() && field->isHidden()) return "text " + label->GetText();
      if (field->isVisible() && label->isHidden()) return "field " + field->GetText();
      return "text " + std::string(label->isVisible() ? "and" : "nor") + " field";
    };

    QCursor::setPos(w.window.mapToGlobal(QPoint(70, 110)));
    QTRY_COMPARE(shown(), std::string("field 1.0"));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QVERIFY2(shown() != "text nor field", shown().c_str());
    // Once the pointer has gone, the static text shows the number.
    QCursor::setPos(w.window.mapToGlobal(QPoint(300, 180)));
    QTRY_COMPARE(shown(), std::string("text 1.0"));

    // Left empty by the keyboard, the field stays in place but disabled, its
    // static text shown and enabled with it; the pointer coming back over
    // the pair brings the field out again, enabled.
    QCursor::setPos(w.window.mapToGlobal(QPoint(70, 110)));
    QTRY_COMPARE(shown(), std::string("field 1.0"));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    field->SetText("");
    QCursor::setPos(w.window.mapToGlobal(QPoint(300, 180)));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(shown(), std::string("text and field"));
    QVERIFY(!field->isEnabled());
    QVERIFY(label->isEnabled());
    QCursor::setPos(w.window.mapToGlobal(QPoint(70, 110)));
    QTRY_COMPARE(shown(), std::string("field "));
    QVERIFY(field->isEnabled());
  }

  // A field in a floating palette over an active main window: the pointer
  // over it brings the palette the keyboard, so typed keys (sent where the
  // system sends them, to the window with the keyboard) reach the field;
  // leaving gives the keyboard back to the field it came from. A click in
  // the field (one, not two) puts the cursor there and the typing after it
  // goes into the field, Return included, until the pointer leaves.
  void PaletteFieldTakesTypingOnHover() {
    Window w;
    QVERIFY(w.Active());
    auto* other = kit::MakeChild<CEditText>(&w.window, 1, 0);
    w.Place(other);
    other->setFocus();
    kit::PaletteWindow palette(18000, "Tools", 0, &w.window);
    auto* aperture = kit::MakeChild<CEditText>(palette.Content(), 9, 18009, "2");
    aperture->setGeometry(10, 10, 48, 22);
    aperture->SetTargetOnHover(true);
    palette.move(500, 0);
    palette.show();
    QVERIFY(QTest::qWaitForWindowExposed(&palette));
    // The main window keeps the keyboard, as it does when the pointer
    // merely crosses a palette.
    w.window.activateWindow();
    QTRY_VERIFY(w.window.isActiveWindow());
    QVERIFY(other->hasFocus());

    aperture->MouseWithin();
    QTRY_VERIFY(palette.isActiveWindow());
    QTest::keyClicks(nullptr, "57");
    QCOMPARE(aperture->GetText(), std::string("57"));
    QCOMPARE(other->GetText(), std::string());

    aperture->MouseLeave();
    QTRY_VERIFY(w.window.isActiveWindow());
    QVERIFY(other->hasFocus());
    QTest::keyClicks(nullptr, "3");
    QCOMPARE(other->GetText(), std::string("3"));
    QCOMPARE(aperture->GetText(), std::string("57"));

    aperture->MouseWithin();
    QTRY_VERIFY(aperture->hasFocus());
    // Windows take the keyboard in the order they ask for it: once a window
    // that asks after the click has it, whatever the click asked of the
    // windows has come through, and the main window must not have taken the
    // keyboard back on the way.
    std::vector<QWindow*> activated;
    const QMetaObject::Connection logged =
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged,
                         [&](QWindow* now) { activated.push_back(now); });
    QTest::mouseClick(aperture, Qt::LeftButton, {}, QPoint(aperture->width() - 4, 11));
    QWidget later;
    later.show();
    later.activateWindow();
    QTRY_VERIFY(later.isActiveWindow());
    QObject::disconnect(logged);
    QVERIFY(!activated.empty());
    QVERIFY(std::find(activated.begin(), activated.end(), w.window.windowHandle()) ==
            activated.end());
    later.close();
    palette.activateWindow();
    QTRY_VERIFY(palette.isActiveWindow());
    QVERIFY(aperture->hasFocus());
    QTest::keyClicks(nullptr, "5");
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    QCOMPARE(aperture->GetText(), std::string("575"));
    QCOMPARE(other->GetText(), std::string("3"));
    aperture->MouseLeave();
    QTRY_VERIFY(w.window.isActiveWindow());
    QVERIFY(other->hasFocus());
  }

  void TemplateTagFollowsThePointer() {
    Window w;
    QVERIFY(w.Active());
    TagRecorder tags;
    auto* field = kit::MakeChild<CHelpEditText>(&w.window, 1, 0, "%3n_%p.tif");
    field->setGeometry(10, 10, 300, 22);
    field->show();
    auto over = [&](int index) {
      return (field->CharacterLeft(index) + field->CharacterLeft(index + 1)) / 2;
    };
    QCOMPARE(field->CharacterAt(over(1)), 1);
    field->MouseAt(over(1));
    field->MouseAt(over(5));
    field->MouseAt(over(3));
    const std::vector<std::string> expected = {"show Job Number (3 digits)", "show Page Number",
                                               "hide"};
    QCOMPARE(tags.calls, expected);
    field->MouseAt(over(3));
    QCOMPARE(tags.calls.size(), size_t(3));  // nothing more to hide
  }
};

KIT_QTEST_MAIN(TextFieldsTest)
#include "TextFieldsTest.moc"
