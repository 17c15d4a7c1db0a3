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
#include "platform/files/Volumes.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/AboutBox.h"
#include "ui/FolderChooser.h"
#include "ui/OperationDialog.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Modal.h"
#include "ui/kit/StandardDialogs.h"

namespace {

// Drives the application's modal dialogs without a user and checks what passes through them in
// both directions. Each test queues a script or installs scripted answers first, then makes the
// blocking call. The scripted steps run while the dialog is up and copy what it shows into locals,
// which are compared after the call returns. The tests share one application object, so whatever a
// test adds to it has to be taken out again.
RecordingViewer* gViewer = nullptr;
namespace op = viewer::operation;
namespace sc = kit::script;

}  // namespace

class DialogCallbacksTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this after each test function, even a failed one, so steps left in the queue
  // cannot answer the next test's dialog.
  void cleanup() { kit::ClearModalScripts(); }

  void TheOperationDialogOffersTheSelectionSetsForACrop() {
    // A set drawn at 72 dpi; the page is at 144.
    CSelectionList& sets = *gViewer->GetSelectionSets();
    SSelectionSet set;
    QVERIFY(set.SetName("Bar code"));
    set.horizontalResolution = set.verticalResolution = 72;
    set.selection.count = 1;
    set.selection.current = 0;
    // Doubled from 72 to 144 dpi, this becomes left 20, top 40, width (60 - 10) * 2 = 100 and
    // height (45 - 20) * 2 = 50.
    set.selection.rects[0] = {10, 20, 60, 45};
    const int32_t count = sets.GetCount();
    // Inserting at the count appends, so the same number later names the set to remove.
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
    // Comes before the comparisons because a failing QCOMPARE returns at once and would leave the
    // set in the shared list.
    QVERIFY(sets.RemoveSet(count));
    QCOMPARE(items.front(), std::string("None"));
    QCOMPARE(items.back(), std::string("Bar code"));
    QCOMPARE(d.applyToAll, uint8_t(1));  // "To All"
    QCOMPARE(d.cropLeft, 20);
    QCOMPARE(d.cropTop, 40);
    QCOMPARE(d.cropWidth, 100);
    QCOMPARE(d.cropHeight, 50);
    // Popup items count from 1 and the preset from 0, with "None" as 0, so the last item gives
    // size - 1.
    QCOMPARE(d.cropPreset, int32_t(items.size()) - 1);

    // Cancel answers false; a record of no kind has no dialog.
    d.kind = OperationKind::kClean;
    kit::QueueModalScript({sc::Press(20)});
    QVERIFY(!gViewer->RunOperationDialog(d));
    // No script is queued here: the call has to return false without opening anything.
    d.kind = OperationKind::kNone;
    QVERIFY(!gViewer->RunOperationDialog(d));
  }

  void TheFilterChoiceIsKeptOnlyWithAFolder() {
    CFilterList filters;
    filters.Init(nullptr);  // the seven default filters
    QVERIFY(filters.GetCount() >= 3);
    filters.SetLastChosen(1);
    QTemporaryDir dir;
    kit::ScriptedStandardDialogs dialogs;
    std::vector<std::string> shown;
    int32_t value = 0;
    // Runs for both requests below, the cancelled one included. A failing QVERIFY in here leaves
    // only the lambda, not the test.
    dialogs.onFolderRequest = [&](const kit::FolderRequest& request) {
      QVERIFY(request.customArea != nullptr);
      auto& popup = dynamic_cast<kit::PopupMenu&>(kit::FindPaneIn(
          request.customArea, viewer::filterarea::kFilterPopup, kit::kErrNilPointer));
      shown.clear();
      for (int i = 1; i <= popup.CountItems(); ++i) shown.push_back(popup.GetItemText(i));
      value = popup.GetValue();
      // Item 3 is filter index 2. The cancelled run picks it too, yet the last choice must stay 1.
      popup.ChooseItem(3);
    };
    dialogs.paths = {std::nullopt, dir.path().toStdString()};
    std::string path = "unchanged";
    QVERIFY(!gViewer->RunFilterDialog(&filters, path));  // cancelled
    QCOMPARE(path, std::string("unchanged"));
    QCOMPARE(filters.GetLastChosen(), 1);
    // Index 1 shows as popup value 2.
    QCOMPARE(value, 2);
    QCOMPARE(int(shown.size()), filters.GetCount());
    QCOMPARE(shown[0], std::string(filters.GetFilter(0).name));
    QVERIFY(gViewer->RunFilterDialog(&filters, path));
    QCOMPARE(filters.GetLastChosen(), 2);
    QCOMPARE(path, platform::PosixToHfs(dir.path().toStdString() + "/").value_or("?"));
    QVERIFY(path.back() == ':');
  }

  void TheAboutBoxPausesIdling() {
    const char* texts[4] = {"Version", nullptr, nullptr, nullptr};
    // These start opposite to the expected results, so a script that never ran fails the test.
    bool idling = true;
    bool captionHidden = false;
    QString title;
    kit::QueueModalScript({sc::Do([&](kit::Dialog& box) {
                             idling = gViewer->IsIdling();
                             captionHidden =
                                 box.FindPane(viewer::about::kCaption).Widget()->isHidden();
                             title = box.windowTitle();
                           }),
                           sc::Press(2)});
    QVERIFY(gViewer->IsIdling());
    gViewer->ShowAboutBox(
        SAboutTexts{.title = "About", .texts = {texts[0], texts[1], texts[2], texts[3]}});
    QVERIFY(!idling);
    QVERIFY(captionHidden);
    QCOMPARE(title, QString("About"));
    QVERIFY(gViewer->IsIdling());
  }
};

int main(int argc, char** argv) {
  // The tests use gViewer without a null check, so it must be set before the first one runs.
  return viewertest::RunViewerTest<DialogCallbacksTest>(argc, argv, gViewer);
}

#include "DialogCallbacksTest.moc"
