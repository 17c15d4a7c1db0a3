// A selection set drawn on a turned page survives a restart of the whole
// Viewer: the test runs itself twice over one application folder. The first
// run views the sample page, turns it a quarter (orientation 2), makes a
// set named with accents and Japanese typed in its name dialog, draws two
// rectangles in the roam view and quits as a user does; the second run views
// the page again and finds the set current under its name, in the set popup
// too, the page turned and the rectangles where they were drawn.

#include <QtTest>

#include "SampleViewer.h"
#include "app/ui/DataSetLayouts.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/SelectionSets.h"
#include "inputs/JobManager.h"
#include "roam/RoamManager.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Modal.h"
#include "views/ViewSelectionStore.h"
#include "views/qt/RoamView.h"

namespace {

CVeltraneUI* gViewer = nullptr;
bool gSecondRun = false;
namespace mp = viewer::mainpane;

// 25 of the record's 31 bytes.
constexpr const char kTypedName[] = "Gedrehté 回転セット";

constexpr SelectionRectList::Rect kDrawn[2] = {{12, 34, 56, 78}, {40, 5, 90, 25}};

}  // namespace

class SelectionSetRestartTest : public QObject {
  Q_OBJECT
 private slots:
  void ViewTheSamplePage() {
    QVERIFY(QTest::qWaitFor(
        [] {
          return !gViewer->GetPendingJobs() && gViewer->GetCurrentJobs() &&
                 gViewer->GetCurrentJobs()->GetJobCount() == 2;
        },
        60000));
    gViewer->GetMainWindow().FindPaneAs<kit::PopupMenu>(mp::kJobPopup).ChooseItem(2);
    gViewer->GetMainWindow().FindPaneAs<kit::Control>(mp::kViewPageButton).SimulateClick();
    QVERIFY(gViewer->IsPageShown());
  }

  void DrawOrFindTheSet() {
    CRoamView& view = gViewer->RoamView();
    CSelectionList& sets = *gViewer->GetSelectionSets();
    if (!gSecondRun) {
      gViewer->RotateRight();
      QCOMPARE(gViewer->GetRoamManager()->GetOrientation(), 2);
      // "<New...>", the popup's last item, asks the name.
      kit::QueueModalScript(
          {kit::script::Do([](kit::Dialog& dialog) {
             dialog.FindPaneAs<kit::EditField>(viewer::dataset::kNameField).clear();
           }),
           kit::script::Type(viewer::dataset::kNameField, kTypedName), kit::script::Press(2)});
      gViewer->SelectSelectionSetIndex(sets.GetCount() - 1);
      QCOMPARE(gViewer->GetSelectedSelectionSet(), 1);
      SelectionRectList& s = view.Selection();
      s.count = 2;
      s.rects[0] = kDrawn[0];
      s.rects[1] = kDrawn[1];
      s.current = 1;
      StoreViewSelection();
      QCOMPARE(sets.GetSet(1).selection.count, 2);
      // Ready to quit, as the Quit command makes the core: the page
      // closes and everything is saved.
      QVERIFY(gViewer->PrepareQuit());
      return;
    }
    QCOMPARE(gViewer->GetSelectedSelectionSet(), 1);
    QCOMPARE(std::string(sets.GetSet(1).name), std::string(kTypedName));
    auto& popup = gViewer->FindWindow(viewer::layout::kSelectionSetWindow)
                      ->FindPaneAs<kit::PopupMenu>(viewer::dataset::kSetPopup);
    QCOMPARE(popup.GetItemText(popup.GetValue()), std::string(kTypedName));
    QCOMPARE(gViewer->GetRoamManager()->GetOrientation(), 2);
    const SelectionRectList& s = view.GetSelection();
    QCOMPARE(s.count, 2);
    QCOMPARE(s.current, 1);
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(s.rects[i].left, kDrawn[i].left);
      QCOMPARE(s.rects[i].top, kDrawn[i].top);
      QCOMPARE(s.rects[i].right, kDrawn[i].right);
      QCOMPARE(s.rects[i].bottom, kDrawn[i].bottom);
    }
  }
};

int main(int argc, char** argv) {
  return ExecTwiceOverSampleInput<SelectionSetRestartTest>(argc, argv, gViewer, gSecondRun);
}

#include "SelectionSetRestartTest.moc"
