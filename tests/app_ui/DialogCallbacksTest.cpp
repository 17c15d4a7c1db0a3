// The call-backs that run the operation, multi-selection, folder and about
// dialogs, over the application object: what each dialog is filled with
// from the core and what its answer hands back.

#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "RecordingViewer.h"
#include "foundation/SelectionSets.h"
#include "inputs/PageOperation.h"
#include "platform/core/Scripted.h"
#include "ui/OperationDialog.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Modal.h"

namespace {

RecordingViewer* gViewer = nullptr;
namespace op = viewer::operation;
namespace sc = kit::script;

}  // namespace

class DialogCallbacksTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { kit::ClearModalScripts(); }

  void TheOperationDialogOffersTheSelectionSetsForACrop() {
    // A set drawn at 72 dpi; the page is at 144.
    CSelectionList& sets = *gViewer->GetSelectionSets();
    SSelectionSet set;
    QVERIFY(set.SetName("Bar code"));
    set.horizontalResolution = set.verticalResolution = 72;
    set.selection.count = 1;
    set.selection.current = 0;
    set.selection.rects[0] = {10, 20, 60, 45};
    const int32_t count = sets.GetCount();
    QVERIFY(sets.InsertSet(count, set));

    SOperationDetails d;
    d.kind = OperationKind::kCrop;
    d.fileName = "Cyan.tif";
    d.imageWidth = d.imageHeight = 400;
    d.cropWidth = d.cropHeight = 400;
    d.xResolution = d.yResolution = 144;
    d.lengthUnit = 2;
    std::vector<std::string> items;
    kit::QueueModalScript({sc::Do([&](kit::Dialog& shown) {
                             auto& popup =
                                 shown.FindPaneAs<kit::PopupMenu>(op::kCropSelectionPopup);
                             for (int i = 1; i <= popup.CountItems(); ++i)
                               items.push_back(popup.GetItemText(i));
                             popup.ChooseItem(popup.CountItems());
                           }),
                           sc::Press(21)});
    QVERIFY(gViewer->RunOperationDialog(d));
    QVERIFY(sets.RemoveSet(count));
    QCOMPARE(items.front(), std::string("None"));
    QCOMPARE(items.back(), std::string("Bar code"));
    QCOMPARE(d.applyToAll, uint8_t(1));  // "To All"
    QCOMPARE(d.cropLeft, 20);
    QCOMPARE(d.cropTop, 40);
    QCOMPARE(d.cropWidth, 100);
    QCOMPARE(d.cropHeight, 50);
    QCOMPARE(d.cropPreset, int32_t(items.size()) - 1);

    // Cancel answers false; a record of no kind has no dialog.
    d.kind = OperationKind::kClean;
    kit::QueueModalScript({sc::Press(20)});
    QVERIFY(!gViewer->RunOperationDialog(d));
    d.kind = OperationKind::kNone;
    QVERIFY(!gViewer->RunOperationDialog(d));
  }
};

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("VIEWER_HOME", home.path().toUtf8());
  RecordingViewer app(argc, argv);
  if (!app.Initialise()) return 1;
  app.Initialize();
  gViewer = &app;
  DialogCallbacksTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DialogCallbacksTest.moc"
