// The operation dialog on the toolkit: each kind's layout carries the panes
// its logic uses, typed crop values are read when OK is pressed (a refusal
// keeps the dialog open), "To All" and Cancel, and the rotate page's
// picture. PREPRESS_SHOTS_DIR, when set, receives a grab of each layout.

#include <QPainter>
#include <QtTest>
#include <cmath>
#include <set>
#include <string>

#include "platform/core/Scripted.h"
#include "tests/support/GoldenImage.h"
#include "ui/OperationDialog.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Modal.h"
#include "ui/kit/testing/QtTestMain.h"

using namespace viewer;
namespace op = viewer::operation;
namespace sc = kit::script;

namespace {

// The numbers are chosen to convert simply: the crop is 720 pixels each way at a resolution of
// 720, so it shows as 25.4 in millimetres, and half of it, 360 pixels, as 12.7.
SOperationDetails Record(OperationKind kind) {
  SOperationDetails d;
  d.kind = kind;
  d.fileName = "Cyan.pgb";
  d.colorantName = "Cyan";
  d.jobName = "Brochure";
  d.oneJobName = 1;
  d.imageWidth = 1440;
  d.imageHeight = 720;
  d.cropWidth = 720;
  d.cropHeight = 720;
  d.xResolution = d.yResolution = 720;
  d.lengthUnit = 2;  // pixels
  d.rotateAngle = 90;
  return d;
}

std::string Text(kit::Pane& dialog, kit::PaneIDT id) {
  return dialog.FindPaneAs<kit::EditField>(id).GetText();
}

// Replaces a field's text as typing would: select all, then the keys.
kit::ModalStep Retype(kit::PaneIDT id, const std::string& text) {
  // The id and text are captured by copy because the step runs later, inside the dialog's modal
  // run, when Retype's arguments are gone.
  return sc::Do([id, text](kit::Dialog& d) {
    auto& field = d.FindPaneAs<kit::EditField>(id);
    // Without the selection the delete would leave the old text and the typed keys would be added
    // to it.
    field.selectAll();
    field.del();
    field.TypeText(text);
  });
}

}  // namespace

// Runs the operation dialog from queued scripts and checks the request record it was given. Most
// tests fill a record, queue the steps and call RunOperateDialog, which plays them and returns
// true for OK or To All and false for Cancel. The script must be queued before that call, since
// the call does not return until the dialog ends. The last test works on the dialog's panes
// directly, without a modal run.
class OperationDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    kit::Registrar::RegisterStandardClasses();
    RegisterOperationLayouts();
  }
  // QtTest calls this after each test function, failed ones included, so steps left over from one
  // test cannot play in the next.
  void cleanup() { kit::ClearModalScripts(); }

  void EveryKindFillsItsLayoutAndPassesUnchanged() {
    const char* shots = std::getenv("PREPRESS_SHOTS_DIR");
    for (int kind = 1; kind <= 6; ++kind) {
      // A new recorder for each kind, so a warning raised by one kind is not counted against the
      // next.
      CScriptedMessageBoxes boxes;
      SOperationDetails d = Record(OperationKind(kind));
      OperationDialog dialog(OperationKind(kind), {{"Bar code", 100, 50, 200, 100}});
      // The picture is taken inside the script because the dialog is on screen only during its
      // modal run. The captured locals outlive that run, so capturing by reference holds.
      kit::QueueModalScript({sc::Do([&](kit::Dialog& shown) {
                               if (shots != nullptr)
                                 shown.grab().save(QString("%1/operation-%2.png")
                                                       .arg(shots)
                                                       .arg(OperationLayout(OperationKind(kind))));
                             }),
                             sc::Press(22)});
      QVERIFY(RunOperateDialog(dialog, d));
      // The message has its own check for an empty list, so warnings[0] is read only when there is
      // one.
      QVERIFY2(boxes.warnings.empty(), boxes.warnings.empty() ? "" : boxes.warnings[0].c_str());
      QCOMPARE(d.fileName, std::string("Cyan.pgb"));
      QCOMPARE(d.applyToAll, uint8_t(0));
    }
  }

  void TypedCropIsReadOnOkAndARefusalKeepsTheDialogOpen() {
    CScriptedMessageBoxes boxes;
    SOperationDetails d = Record(OperationKind::kCrop);
    OperationDialog dialog(OperationKind::kCrop, {});
    std::string widthInMillimetres;
    // One script spans the refusal: the first press of 22 is refused for 1e30, and the later steps
    // then act on the dialog that is still open.
    kit::QueueModalScript(
        {sc::Choose(op::kUnitPopup, 3),  // millimetres
         sc::Do([&](kit::Dialog& shown) { widthInMillimetres = Text(shown, op::kLeftField + 2); }),
         Retype(op::kLeftField + 2, "1e30"), sc::Press(22), Retype(op::kLeftField + 2, "12.7"),
         sc::Press(22)});
    QVERIFY(RunOperateDialog(dialog, d));
    QCOMPARE(widthInMillimetres, std::string("25.4000"));
    QCOMPARE(boxes.warnings, std::vector<std::string>{"Please enter a valid value for Width."});
    // 12.7 mm is half of 25.4 mm, so half of the 720 pixels. The height was shown in millimetres
    // too but not retyped, and must come back as exactly 720.
    QCOMPARE(d.cropWidth, 360);
    QCOMPARE(d.cropHeight, 720);
  }

  void TypedCropCountsBeforeTheUnitChanges() {
    CScriptedMessageBoxes boxes;
    SOperationDetails d = Record(OperationKind::kCrop);
    OperationDialog dialog(OperationKind::kCrop, {});
    std::string height;
    kit::QueueModalScript(
        {Retype(op::kLeftField + 3, "360"),  // pixels, not read yet
         sc::Choose(op::kUnitPopup, 3),      // millimetres
         sc::Do([&](kit::Dialog& shown) { height = Text(shown, op::kLeftField + 3); }),
         sc::Press(22)});
    QVERIFY(RunOperateDialog(dialog, d));
    // 360 pixels at 720 are 12.7 mm. Had the unit change converted the stored height instead of
    // the typed one, this would read 25.4000.
    QCOMPARE(height, std::string("12.7000"));
    QCOMPARE(d.cropHeight, 360);
    QVERIFY(boxes.warnings.empty());
  }

  void ToAllAndCancel() {
    CScriptedMessageBoxes boxes;
    SOperationDetails d = Record(OperationKind::kMerge);
    {
      OperationDialog dialog(OperationKind::kMerge, {});
      // Type adds to the text already there, unlike Retype, so Cyan becomes CyanX.
      kit::QueueModalScript({sc::Type(op::kColorNameField, "X"), sc::Press(21)});
      QVERIFY(RunOperateDialog(dialog, d));
      QCOMPARE(d.applyToAll, uint8_t(1));
      QCOMPARE(d.colorantName, std::string("CyanX"));
    }
    {
      OperationDialog dialog(OperationKind::kMerge, {});
      // The record still holds the first dialog's result. The empty name is refused at 22, then 20
      // cancels, and neither the blank name nor Other.pgb may reach the record.
      kit::QueueModalScript({Retype(op::kColorNameField, ""), sc::Press(22),
                             Retype(op::kFileNameField, "Other.pgb"), sc::Press(20)});
      QVERIFY(!RunOperateDialog(dialog, d));
      QCOMPARE(boxes.warnings, std::vector<std::string>{"Please enter a Color Name."});
      QCOMPARE(d.fileName, std::string("Cyan.pgb"));
      QCOMPARE(d.colorantName, std::string("CyanX"));
    }
  }

  void TheTurnButtonTurnsThePicture() {
    SOperationDetails d = Record(OperationKind::kRotate);
    d.rotateAngle = 270;
    OperationDialog dialog(OperationKind::kRotate, {});
    dialog.SetRequest(d);
    auto& picture = dialog.FindPaneAs<kit::StaticText>(op::kOrientationIcon);
    QCOMPARE(picture.property("iconId").toInt(), 616);
    QVERIFY(!picture.pixmap().isNull());
    dialog.FindPaneAs<kit::PushButton>(6).click();
    // Both ids fit 610 + 2 * (popup item - 1) + mirror: 616 is item 4 unmirrored, and the click
    // moves on to item 1 mirrored, which is 611.
    QCOMPARE(picture.property("iconId").toInt(), 611);
    QCOMPARE(dialog.FindPaneAs<kit::PopupMenu>(op::kRotationPopup).GetValue(), 1);
    QCOMPARE(dialog.FindPaneAs<kit::CheckBox>(op::kMirrorBox).GetValue(), 1);

    // The eight pictures side by side, against a reviewed image: the
    // mirror box and the rotation popup set every orientation code.
    const qreal ratio = picture.devicePixelRatioF();
    // The image is sized in device pixels, 1024 by 128 at ratio 2. Setting the ratio on it lets
    // the painter place each picture in logical units of 64.
    QImage strip(int(8 * 64 * ratio), int(64 * ratio), QImage::Format_RGB32);
    strip.setDevicePixelRatio(ratio);
    QPainter painter(&strip);
    std::set<int> ids;
    for (int code = 0; code < 8; ++code) {
      // The code packs both controls: code 5 is mirrored with popup item 3. The message is sent by
      // hand once both are set, so the picture is grabbed for the finished pair.
      dialog.FindPaneAs<kit::CheckBox>(op::kMirrorBox).SetValueSilently(code % 2);
      dialog.FindPaneAs<kit::PopupMenu>(op::kRotationPopup).SetValueSilently(code / 2 + 1);
      dialog.ListenToMessage(op::kMsgMirror, nullptr);
      ids.insert(picture.property("iconId").toInt());
      painter.drawImage(code * 64, 0,
                        picture.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
    // Painting must end before the image is compared.
    painter.end();
    QCOMPARE(ids.size(), size_t(8));  // every orientation has its own picture
    QString report;
    const QString name = QString("orientation-pictures-x%1").arg(int(std::round(ratio)));
    QVERIFY2(kit::testing::MatchesGolden(strip, {}, "tests/ui/golden", name, report),
             qPrintable(report));
    dialog.hide();
  }
};

KIT_QTEST_MAIN(OperationDialogTest)
#include "OperationDialogTest.moc"
