// Push buttons' pictures: a button's title (or else its end message) names
// its role, a button in a button box takes its standard button's or role's
// picture, every shown dialog's push buttons get theirs, and a role without
// a theme or style picture takes the program's own.

#include <QDialog>
#include <QDialogButtonBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "ui/kit/ButtonPictures.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"
#include "ui/kit/testing/QtTestMain.h"

using namespace kit;

namespace {

QImage Pixels(const QIcon& icon, int side) {
  return icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool SamePicture(const QIcon& a, const QIcon& b) {
  return !a.isNull() && !b.isNull() && Pixels(a, 16) == Pixels(b, 16) &&
         Pixels(a, 32) == Pixels(b, 32);
}

// A picture of the program's own: a filled square of one colour.
QIcon Square(QColor colour) {
  QIcon icon;
  for (const int side : {16, 32}) {
    QPixmap pixmap(side, side);
    pixmap.fill(colour);
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

class ButtonPicturesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    Registrar::RegisterStandardClasses();
    for (int role = 1; role < int(ButtonRole::Count); ++role)
      RegisterIcon(ButtonPictureId(ButtonRole(role)), Square(QColor::fromHsv(role * 13, 200, 200)));
  }

  void TitlesAndEndMessagesNameTheRole() {
    struct Case {
      const char* title;
      MessageT message;
      ButtonRole role;
    };
    const Case cases[] = {
        {"OK", 0, ButtonRole::OK},
        {"Import...", 0, ButtonRole::Open},
        {"&Options >>", 0, ButtonRole::More},
        {"&Pick Screen Color", 0, ButtonRole::Pick},
        {"log in", 0, ButtonRole::LogIn},
        {"  Delete ", 0, ButtonRole::Delete},
        {"Choose\u2026", 0, ButtonRole::Choose},
        {"Save", kMsgCancel, ButtonRole::Save},  // the title says more than the message
        {"Go Ahead", kMsgOK, ButtonRole::OK},
        {"Go Back", kMsgCancel, ButtonRole::Cancel},
        {"Fish && Chips", 0, ButtonRole::None},
        {"Okay then", 0, ButtonRole::None},
        {"", 0, ButtonRole::None},
    };
    for (const Case& c : cases) {
      QPushButton button(QString::fromUtf8(c.title));
      const bool given = GiveButtonPicture(button, c.message, c.title);
      QCOMPARE(given, c.role != ButtonRole::None);
      if (c.role == ButtonRole::None)
        QVERIFY2(button.icon().isNull(), c.title);
      else
        QVERIFY2(SamePicture(button.icon(), ButtonPicture(c.role)), c.title);
    }
  }

  void PicturesAreCrispAndOwnOnesStandInForMissingOnes() {
    // Each drawn for 1 and 2 device pixels per point: asked for 32 pixels,
    // none answers a picture of 16 (an icon answers at most the size asked).
    for (int r = 1; r < int(ButtonRole::Count); ++r) {
      const QIcon icon = ButtonPicture(ButtonRole(r));
      for (const int side : {16, 32}) {
        const QSize actual = icon.actualSize(QSize(side, side));
        QVERIFY2(actual.width() * 4 >= side * 3 && actual.height() * 4 >= side * 3,
                 qPrintable(QString("role %1 at %2: %3").arg(r).arg(side).arg(actual.width())));
      }
    }
    // The style draws dialog answers; nobody draws a picture for "Add" or
    // "Log In" but the program.
    QVERIFY(
        !SamePicture(ButtonPicture(ButtonRole::OK), IconForId(ButtonPictureId(ButtonRole::OK))));
    for (const ButtonRole own : {ButtonRole::LogIn, ButtonRole::ToAll, ButtonRole::Sites})
      QVERIFY(SamePicture(ButtonPicture(own), IconForId(ButtonPictureId(own))));
    QVERIFY(ButtonPicture(ButtonRole::None).isNull());
  }

  void ShownDialogsGivePushButtonsTheirPictures() {
    QDialog dialog;
    auto* box =
        MakeChild<QDialogButtonBox>(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* zap = box->addButton("Zap", QDialogButtonBox::ApplyRole);
    QPushButton* print = box->addButton("&Print", QDialogButtonBox::AcceptRole);
    auto* loose = MakeChild<QPushButton>("Frobnicate", &dialog);
    auto* pictured = MakeChild<QPushButton>("Help", &dialog);
    const QIcon own = Square(Qt::red);
    pictured->setIcon(own);
    auto* layout = MakeChild<QVBoxLayout>(&dialog);
    layout->addWidget(loose);
    layout->addWidget(pictured);
    layout->addWidget(box);
    dialog.show();
    QVERIFY(SamePicture(box->button(QDialogButtonBox::Ok)->icon(), ButtonPicture(ButtonRole::OK)));
    QVERIFY(SamePicture(box->button(QDialogButtonBox::Cancel)->icon(),
                        ButtonPicture(ButtonRole::Cancel)));
    QVERIFY(SamePicture(zap->icon(), ButtonPicture(ButtonRole::Apply)));
    QVERIFY(SamePicture(print->icon(), ButtonPicture(ButtonRole::Print)));
    QVERIFY(loose->icon().isNull());  // no role: nothing made up
    QVERIFY(SamePicture(pictured->icon(), own));
  }

  void LayoutPushButtonsTakeTheirPictureFromTheirUntranslatedTitle() {
    SetTextTranslator(
        [](const std::string& text) { return text == "Delete" ? "Supprimer" : text; });
    RegisterIcon(7777, Square(Qt::blue));
    QWidget host;
    BuildPanes(
        {{.classId = classid::kPushButton, .id = 1, .text = "Delete", .message = 3},
         {.classId = classid::kPushButton, .id = 2, .text = "Einverstanden", .message = kMsgOK},
         {.classId = classid::kPushButton, .id = 3, .text = "OK", .resourceId = 7777}},
        &host);
    SetTextTranslator({});
    const auto buttons = host.findChildren<PushButton*>();
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons[0]->text(), QString("Supprimer"));
    QVERIFY(SamePicture(buttons[0]->icon(), ButtonPicture(ButtonRole::Delete)));
    QVERIFY(SamePicture(buttons[1]->icon(), ButtonPicture(ButtonRole::OK)));
    QVERIFY(SamePicture(buttons[2]->icon(), Square(Qt::blue)));
  }
};

KIT_QTEST_MAIN(ButtonPicturesTest)
#include "ButtonPicturesTest.moc"
