// The user-interface call-backs on the main window: busy display, rulers,
// side panel, information tabs, job popup, log-in dialogs, the timed
// notice, tool-bar buttons from the command state, the display controls from
// the stored settings, the file chooser's path limit.

#include <QAccessible>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "RecordingViewer.h"
#include "app/ui/ViewerLayouts.h"
#include "foundation/StatusRecords.h"
#include "inputs/JobManager.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/MainWindowLayout.h"
#include "ui/ViewerDialogs.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Modal.h"
#include "ui/kit/StandardDialogs.h"
#include "views/qt/RoamScroller.h"

namespace {

// Records what the interface sends to the core. A test clears calls, acts, and reads Operations():
// an empty list shows that a display update was not taken for a user's action.
RecordingViewer* gViewer = nullptr;
namespace mp = viewer::mainpane;

// The tests ask these widgets for isHidden and not for isVisible, because isHidden tells a
// widget's own state even when a parent isn't showing.
QWidget* PaneWidget(kit::PaneIDT id) {
  return gViewer->GetMainWindow().FindPane(id).Widget();
}

kit::PopupMenu& JobPopup() {
  return gViewer->GetMainWindow().FindPaneAs<kit::PopupMenu>(mp::kJobPopup);
}

}  // namespace

// The slots run in the order declared on one viewer, so what one leaves behind is what the next
// one finds. Several therefore set a known state first or put the display back at their end.
class CallbacksTest : public QObject {
  Q_OBJECT
 private slots:
  // The two flags are separate reasons to be busy. The first swaps the status text (420) for the
  // progress bar (440) and disables the side panel (300); the second leaves those alone. The
  // arrows (450) turn for either one, and ending one must not stop them while the other lasts.
  void BusyDisplay() {
    gViewer->BeginBusy(true, false);
    QVERIFY(PaneWidget(420)->isHidden());
    QVERIFY(!PaneWidget(440)->isHidden());
    QVERIFY(!PaneWidget(450)->isHidden());
    QVERIFY(!PaneWidget(300)->isEnabled());
    QVERIFY(gViewer->IsBusy());
    // A text-only end keeps the arrows while the progress bar shows.
    gViewer->EndBusy(false, true);
    QVERIFY(!PaneWidget(450)->isHidden());
    gViewer->EndBusy(true, false);
    QVERIFY(!PaneWidget(420)->isHidden());
    QVERIFY(PaneWidget(440)->isHidden());
    QVERIFY(PaneWidget(450)->isHidden());
    QVERIFY(PaneWidget(300)->isEnabled());
    QVERIFY(!gViewer->IsBusy());
    // Text only: the status text stays, the arrows turn.
    gViewer->BeginBusy(false, true);
    QVERIFY(!PaneWidget(420)->isHidden());
    QVERIFY(!PaneWidget(450)->isHidden());
    gViewer->EndBusy(false, true);
    QVERIFY(PaneWidget(450)->isHidden());
    // Progress over 32 bits.
    gViewer->ShowProgress(false, int64_t(3) << 33, int64_t(6) << 33);
    auto& bar = gViewer->GetMainWindow().FindPaneAs<kit::ProgressBar>(440);
    // The amounts are 25,769,803,776 of 51,539,607,552, both multiples of 2^32, so either would
    // become 0 if cut to 32 bits. The bar itself counts in int and must hold scaled values, which
    // is why the test compares the proportion, one half, and not the numbers.
    QCOMPARE(bar.value() * 2, bar.maximum());
  }

  void RulersAndSidePanelMoveTheirNeighboursOnce() {
    // The session's start may have shown the rulers.
    gViewer->ShowRulers(false);
    // Taken with the rulers hidden; the geometry must come back to exactly this when they are
    // hidden again.
    const QRect scroller = PaneWidget(240)->geometry();
    const QSize corner = PaneWidget(210)->size();
    gViewer->ShowRulers(true);
    gViewer->ShowRulers(true);
    // Only the top left corner moves, by the size of the corner pane where the rulers meet; the
    // right and bottom edges stay. With a corner of 16 by 16, the scroller would start 16 further
    // right and down and be 16 smaller each way. A second shift from the repeated call would make
    // it 32.
    QCOMPARE(PaneWidget(240)->geometry(), scroller.adjusted(corner.width(), corner.height(), 0, 0));
    QVERIFY(!PaneWidget(220)->isHidden());
    // The roam view and the scroll bars fill the scroller.
    auto& scrollerPane = gViewer->GetMainWindow().FindPaneAs<CRoamScroller>(240);
    QCOMPARE(PaneWidget(241)->size() +
                 QSize(scrollerPane.VerticalBar().width(), scrollerPane.HorizontalBar().height()),
             PaneWidget(240)->size());
    gViewer->ShowRulers(false);
    QCOMPARE(PaneWidget(240)->geometry(), scroller);

    // The roam area with the side panel open. Collapsing the panel must add the panel's width to
    // it once, and opening the panel must give back this same rectangle.
    const QRect roam = PaneWidget(200)->geometry();
    auto& toggle = gViewer->GetMainWindow().FindPaneAs<kit::Control>(mp::kSidePanelToggle);
    gViewer->CollapseSidePanel(true);
    QVERIFY(PaneWidget(300)->isHidden());
    QCOMPARE(PaneWidget(200)->width(), roam.width() + PaneWidget(300)->width());
    QCOMPARE(toggle.GetValue(), 1);
    // Collapsing again changes nothing, the toggle included.
    toggle.SetValueSilently(0);
    // The toggle was set to 0 by hand while the panel stayed collapsed. The call must correct the
    // toggle even though there is nothing to move, and must not widen the roam area again.
    gViewer->CollapseSidePanel(true);
    QCOMPARE(PaneWidget(200)->width(), roam.width() + PaneWidget(300)->width());
    QCOMPARE(toggle.GetValue(), 1);
    gViewer->CollapseSidePanel(false);
    QCOMPARE(PaneWidget(200)->geometry(), roam);
    QCOMPARE(toggle.GetValue(), 0);
  }

  void InformationTabs() {
    auto& info = gViewer->GetMainWindow().FindPaneAs<kit::MultiPanelView>(mp::kInfoPanel);
    // Kept as a pointer, so the later checks show that this very widget moves between panels 3 and
    // 2 and is not replaced by another.
    QWidget* overview = info.GetPanel(3);
    // Without the tabs, 333 shows in place of 331 and the overview has a window of its own; with
    // them, that window is hidden.
    gViewer->ShowInfoTabs(false);
    QVERIFY(PaneWidget(331)->isHidden());
    QVERIFY(!PaneWidget(333)->isHidden());
    QVERIFY(!gViewer->FindWindow(viewer::layout::kOverviewWindow)->Widget()->isHidden());
    gViewer->ShowInfoTabs(true);
    QVERIFY(!PaneWidget(331)->isHidden());
    QVERIFY(gViewer->FindWindow(viewer::layout::kOverviewWindow)->Widget()->isHidden());
    // The second layout has the overview on the second tab.
    gViewer->EnableInfoTabs(true);
    QVERIFY(!PaneWidget(332)->isHidden());
    QVERIFY(PaneWidget(331)->isHidden());
    QCOMPARE(info.GetPanel(2), overview);
    // Changing to the layout in use must do nothing. A plain swap of the panels would carry the
    // overview back to panel 3.
    gViewer->EnableInfoTabs(true);
    QCOMPARE(info.GetPanel(2), overview);
    // The tabs that show switch the panels.
    gViewer->GetMainWindow().FindPaneAs<kit::TabsControl>(332).ChooseTab(2);
    QCOMPARE(info.GetCurrentPanel(), 2);
    gViewer->EnableInfoTabs(false);
    QCOMPARE(info.GetPanel(3), overview);
    QVERIFY(!PaneWidget(331)->isHidden());
  }

  void JobPopupEdgeCases() {
    // An empty list: no items; the value is set silently within the
    // popup's range (no item), nothing sent.
    gViewer->calls.clear();
    SJobPopupFill fill;
    fill.selected = 2;
    // Leaves the popup as a longer list would, at item 4 of 5, so that the fill has an old value
    // to clear. The selection of 2 in the fill has no job behind it either, and the popup must end
    // at 0.
    JobPopup().SetMaxValue(5);
    JobPopup().SetValueSilently(4);
    gViewer->FillJobPopup(fill);
    QCOMPARE(JobPopup().CountItems(), 0);
    QCOMPARE(JobPopup().GetValue(), 0);
    QVERIFY(gViewer->Operations().empty());

    // A job list filled by hand, with no input behind it. Each job has one trait of its own: job 0
    // is marked new, job 1 is held and job 2 is open.
    CNULLJobManager jobs(nullptr);
    for (int i = 0; i < 3; ++i) {
      SJobEntry job;
      job.SetDisplayName(("Job " + std::to_string(i)).c_str());
      job.status = i == 1 ? kJobHeld : kJobInInputFolder;
      job.open = i == 2;
      job.newMark = i == 0;
      QVERIFY(jobs.InsertJob(i, job));
    }
    fill.jobs = &jobs;
    fill.selected = 1;
    fill.firstHighlight = true;
    gViewer->FillJobPopup(fill);
    QCOMPARE(JobPopup().CountItems(), 3);
    QCOMPARE(JobPopup().GetItemText(2), std::string("Job 1"));
    // Jobs count from 0 and popup items from 1, so selected job 1 is item 2.
    QCOMPARE(JobPopup().GetValue(), 2);
    // The open job, index 2, has the diamond on item 3. The new mark of job 0 gives its item none,
    // until MarkJobInPopup sets one by job index.
    QCOMPARE(JobPopup().GetItemMark(3), kit::MenuMark::Diamond);
    QCOMPARE(JobPopup().GetItemMark(1), kit::MenuMark::None);
    gViewer->MarkJobInPopup(0, true);
    QCOMPARE(JobPopup().GetItemMark(1), kit::MenuMark::Diamond);
    // The job shown already: nothing sent, nothing changed.
    gViewer->calls.clear();
    gViewer->SelectJobInPopup(1);
    QCOMPARE(JobPopup().GetValue(), 2);
    // A selection made by the program moves the popup without sending anything, whereas ChooseItem
    // below acts as the user and sends the job's index, 0 for item 1.
    gViewer->SelectJobInPopup(2);
    QCOMPARE(JobPopup().GetValue(), 3);
    QVERIFY(gViewer->Operations().empty());
    // The user's choice goes to the core.
    JobPopup().ChooseItem(1);
    QCOMPARE(gViewer->Operations().at(0).operation, CoreOperation::SelectJob);
    QCOMPARE(gViewer->Operations().at(0).value, 0);
    // The job list is local to this test, so the popup is emptied before the list goes.
    gViewer->FillJobPopup(SJobPopupFill{});
  }

  // Jobs named from their files show in the popup as they are named, and
  // each can be chosen: "R&D" was "RD" with the D underlined, and "-" a
  // separator no one could choose, which left the popup's title blank.
  void JobNamesShowAsTheyAre() {
    // Each name breaks in its own way if handed to the menu as it is: "a&&b" would show as "a&b",
    // since Qt reads a doubled ampersand as one, and "&amp;" would show whether anything decodes
    // it as markup.
    const std::string names[] = {"-", "R&D", "&amp;", "P&L Proof", "a&&b"};
    CNULLJobManager jobs(nullptr);
    for (int i = 0; i < int(std::size(names)); ++i) {
      SJobEntry job;
      job.SetDisplayName(names[i].c_str());
      job.status = kJobInInputFolder;
      QVERIFY(jobs.InsertJob(i, job));
    }
    SJobPopupFill fill;
    fill.jobs = &jobs;
    fill.selected = 0;
    gViewer->FillJobPopup(fill);
    QCOMPARE(JobPopup().CountItems(), int(std::size(names)));
    QCOMPARE(JobPopup().GetDescriptor(), names[0]);
    for (int i = 0; i < int(std::size(names)); ++i) {
      // Cleared on each pass so that at(0) is the choice just made. On the first pass the item
      // chosen is the one already selected, and the choice must be sent all the same.
      gViewer->calls.clear();
      QVERIFY2(JobPopup().ChooseItem(i + 1), names[i].c_str());
      QCOMPARE(gViewer->Operations().at(0).operation, CoreOperation::SelectJob);
      QCOMPARE(gViewer->Operations().at(0).value, i);
      QCOMPARE(JobPopup().GetItemText(i + 1), names[i]);
      // As the screen shows the item and the popup's title.
      QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(JobPopup().menu());
      // The accessible name leaves out the ampersand that marks a shortcut, so an unescaped "R&D"
      // would read "RD" here even though GetItemText gives the right name.
      QCOMPARE(menu->child(i)->text(QAccessible::Name).toStdString(), names[i]);
      QCOMPARE(
          QAccessible::queryAccessibleInterface(&JobPopup())->text(QAccessible::Name).toStdString(),
          names[i]);
      // A single ampersand before a letter would make an Alt shortcut of it; an empty result shows
      // that the title has none.
      QVERIFY(QKeySequence::mnemonic(JobPopup().text()).isEmpty());
    }
    gViewer->FillJobPopup(SJobPopupFill{});
  }

  void LoginDialogsHandBackWhatWasTyped() {
    namespace vd = viewer::dialog;
    std::string user = "old";
    std::string password;
    // The dialog call returns only once the dialog has closed, so the answers are queued before
    // it.
    kit::QueueModalScript({kit::script::Do([](kit::Dialog& d) {
                             d.FindPaneAs<kit::EditField>(vd::kUserField).SetText("admin");
                             d.FindPaneAs<kit::EditField>(vd::kPasswordField).SetText("secret");
                           }),
                           kit::script::Press(4)});
    // This button makes the call return false, yet both typed texts are handed back. A caller
    // can't take false to mean that its strings are unchanged.
    QVERIFY(!gViewer->AskUserAndPassword(user, password));
    QCOMPARE(user, std::string("admin"));
    QCOMPARE(password, std::string("secret"));
    // 200 bytes of two-byte characters come back as 126 bytes: at most 127,
    // never half a character.
    std::string longName;
    for (int i = 0; i < 100; ++i) longName += "\xC3\xA9";
    kit::QueueModalScript({kit::script::Do([&](kit::Dialog& d) {
                             d.FindPaneAs<kit::EditField>(vd::kPasswordField).SetText(longName);
                           }),
                           kit::script::Press(3)});
    QVERIFY(gViewer->AskPassword(password));
    // Each character takes two bytes. 63 of them make 126, and a 64th would end at byte 128, past
    // the limit of 127, so it is left out whole.
    QCOMPARE(password, longName.substr(0, 126));
    int32_t choice = -1;
    kit::QueueModalScript({kit::script::Press(2)});
    // The choice starts at -1, so a 0 can only come from the dialog: button 2 gives 0 and button 3
    // gives 1.
    gViewer->AskLoginChoice(choice);
    QCOMPARE(choice, 0);
    kit::QueueModalScript({kit::script::Press(3)});
    gViewer->AskLoginChoice(choice);
    QCOMPARE(choice, 1);
    std::string text = "Set";
    uint8_t option = 0;
    // The first press turns the option on, from 0 to 1, and the second closes the dialog with
    // true.
    kit::QueueModalScript({kit::script::Press(vd::kOptionBox), kit::script::Press(2)});
    QVERIFY(gViewer->AskTextAndOption(text, option));
    QCOMPARE(option, uint8_t(1));
  }

  // Even with a time of 0 the notice must make one pass, not none and not an endless wait.
  void TimedNoticeOfNoTimeRunsOnce() {
    const int before = gViewer->TimedDialogPasses();
    gViewer->ShowTimedDialog(0);
    QCOMPARE(gViewer->TimedDialogPasses(), before + 1);
  }

  void ToolBarButtonsFollowTheCommandState() {
    // The index is a command's flag and in general not a button's id: flag 9 enables button 133
    // and flag 10 button 143, ids beyond the end of this array. Being enabled and being on are
    // separate flags, as 10 and 91 are for Tone Curve.
    std::array<uint8_t, 128> flags{};
    flags[9] = 1;               // Dot Gain enabled, off
    flags[10] = flags[91] = 1;  // Tone Curve enabled, on
    flags[25] = 1;              // Zoom In enabled
    flags[120] = 1;             // zoom-out tool chosen
    gViewer->ApplyToolBarState(flags, 2, 3);
    kit::Pane& bar5 = gViewer->GetMainWindow().FindPane(196);
    auto& dotGain = bar5.FindPaneAs<kit::BevelButton>(133);
    auto& toneCurve = bar5.FindPaneAs<kit::BevelButton>(143);
    QVERIFY(dotGain.isEnabled());
    QCOMPARE(dotGain.GetValue(), 0);
    // The graphic is a base for the state plus the button's id: 4000 + 133 when enabled and off,
    // and 7000 + 143 for Tone Curve, which is on.
    QCOMPARE(gViewer->ButtonGraphic(133), 4133);
    QCOMPARE(toneCurve.GetValue(), 1);
    QCOMPARE(gViewer->ButtonGraphic(143), 7143);
    // Flag 120 marks the tool as chosen but doesn't enable its button, so the button stays
    // disabled while its graphic still becomes 6000 + 120.
    QVERIFY(!bar5.FindPane(120).Widget()->isEnabled());
    QCOMPARE(gViewer->ButtonGraphic(120), 6120);
    QCOMPARE(gViewer->ButtonGraphic(110), 1110);
    QCOMPARE(gViewer->ButtonGraphic(112), 3112);
    // Button 106 is drawn with the number 107: 4107 for this call and 7107 after the next one.
    QCOMPARE(gViewer->ButtonGraphic(106), 4107);
    QCOMPARE(gViewer->ButtonGraphic(140), 21102);
    QCOMPARE(gViewer->ButtonGraphic(130), 613);
    QVERIFY(gViewer->GetMainWindow().FindPane(195).FindPane(140).Widget()->isEnabled());
    // Nothing was sent back.
    gViewer->calls.clear();
    // With no flag set, Tone Curve goes from 1 back to 0. That change of value must be made
    // silently, or it would reach the core as if the user had pressed the button.
    gViewer->ApplyToolBarState(std::array<uint8_t, 128>{}, 0, -1);
    QVERIFY(gViewer->Operations().empty());
    QCOMPARE(gViewer->ButtonGraphic(106), 7107);
    QCOMPARE(toneCurve.GetValue(), 0);
  }

  void DisplayControlsShowTheStoredValuesInBothCopies() {
    CStatusRecord& status = *gViewer->GetStatus();
    QVERIFY(status.SetInkLimit1(250));
    QVERIFY(status.SetInkLimit2(5));
    QVERIFY(status.SetGridSpacing(0.25f));
    QVERIFY(status.SetColor(kStatusInkLimit1Color, SStatusColor::Make(1.0f, 0.0f, 0.5f)));
    QVERIFY(status.SetColor(kStatusInkLimit2Color, SStatusColor::Make(0.0f, 1.0f, 0.0f)));
    QVERIFY(status.SetColor(kStatusPaperColor, SStatusColor::Make(1.0f, 0.6f, 0.8f)));
    QVERIFY(status.SetAperture(7));
    // Cleared after the settings are stored, so the check at the end covers the display updates
    // alone.
    gViewer->calls.clear();
    gViewer->UpdateDisplayControls();
    // The tools palette's aperture field too (a log-in brings another
    // user's aperture after the palette was made).
    QCOMPARE(gViewer->FindWindow(viewer::layout::kToolsPalette)
                 ->FindPaneAs<kit::EditField>(viewer::kApertureField)
                 .GetText(),
             std::string("7"));
    for (kit::Pane* holder : {static_cast<kit::Pane*>(&gViewer->GetMainWindow()),
                              static_cast<kit::Pane*>(gViewer->FindWindow(2500)),
                              static_cast<kit::Pane*>(gViewer->FindWindow(2300))}) {
      // Not every window has these fields, so a window without them is passed over; one that has
      // the upper ink field must have the lower one and both swatches too.
      if (auto* field = dynamic_cast<kit::EditField*>(holder->FindPaneOrNull(mp::kMaxInkField))) {
        QCOMPARE(field->GetText(), std::string("250"));
        QCOMPARE(holder->FindPaneAs<kit::EditField>(mp::kMinInkField).GetText(), std::string("5"));
        // The stored parts from 0 to 1 become 16-bit values: 0.5 of 65535 is 32767.5, rounded up
        // to 32768.
        QCOMPARE(holder->FindPaneAs<kit::ColorSwatch>(mp::kMaxInkSwatch).GetColor(),
                 (kit::RGBColor{65535, 0, 32768}));
        QCOMPARE(holder->FindPaneAs<kit::ColorSwatch>(mp::kMinInkSwatch).GetColor(),
                 (kit::RGBColor{0, 65535, 0}));
      }
      if (auto* grid = dynamic_cast<kit::EditField*>(holder->FindPaneOrNull(mp::kGridField)))
        QCOMPARE(grid->GetText(), std::string("0.25"));
    }
    // The paper-colour button shows the colour.
    const QImage icon = gViewer->GetMainWindow()
                            .FindPaneAs<kit::BevelButton>(mp::kPaperColorButton)
                            .icon()
                            .pixmap(18, 18)
                            .toImage();
    // The middle pixel of the 18 by 18 icon, in 8 bits: 0.6 of 255 is 153 and 0.8 of 255 is 204.
    QCOMPARE(QColor(icon.pixel(9, 9)), QColor(255, 153, 204));
    // A new graphic from the command state (another setting) keeps it.
    const int32_t graphic = gViewer->ButtonGraphic(mp::kPaperColorButton);
    gViewer->ApplyToolBarState(std::array<uint8_t, 128>{}, 0, 1);
    // Shows that the graphic really was changed; otherwise finding the colour still there would
    // prove nothing about keeping it.
    QVERIFY(gViewer->ButtonGraphic(mp::kPaperColorButton) != graphic);
    const QImage kept = gViewer->GetMainWindow()
                            .FindPaneAs<kit::BevelButton>(mp::kPaperColorButton)
                            .icon()
                            .pixmap(18, 18)
                            .toImage();
    QCOMPARE(QColor(kept.pixel(9, 9)), QColor(255, 153, 204));
    // Nothing was sent back.
    QVERIFY(gViewer->Operations().empty());
  }

  void AChosenPathTooLongForTheCallerIsRefusedWhole() {
    kit::ScriptedStandardDialogs dialogs;
    const std::string folder = QDir::tempPath().toStdString() + "/";
    // The dialogs hand out these paths in turn, and the third call finds none left, which counts
    // as cancelled. The first file name has 300 + 4 characters: it must be refused and not cut
    // short, since a shortened path would name another file.
    dialogs.paths = {folder + std::string(300, 'a') + ".tif", folder + "page.tif"};
    std::string path = "unchanged";
    QVERIFY(!gViewer->ChooseFileToOpen(path));
    QCOMPARE(path, std::string("unchanged"));
    QVERIFY(gViewer->ChooseFileToOpen(path));
    // The chosen path is given with slashes and comes back with colons, so the file name follows a
    // colon.
    QVERIFY2(path.ends_with(":page.tif"), path.c_str());
    // Cancelled: false, the path as it was.
    QVERIFY(!gViewer->ChooseFileToOpen(path));
    QVERIFY(path.ends_with(":page.tif"));
  }
};

int main(int argc, char** argv) {
  return viewertest::RunViewerTest<CallbacksTest>(argc, argv, gViewer);
}

#include "CallbacksTest.moc"
