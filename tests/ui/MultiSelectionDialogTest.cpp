// The multi-selection dialog over Ghostscript jobs of two page formats:
// the two lists, clicks that keep one list selected at a time, the add and
// remove buttons, and the run's answer. PREPRESS_SHOTS_DIR, when set,
// receives a grab.

#include <QtTest>
#include <string>
#include <vector>

#include "tests/ui_logic/GhostscriptJobs.h"
#include "ui/AdminTables.h"
#include "ui/MultiSelectionDialog.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Modal.h"
#include "ui/kit/testing/QtTestMain.h"

using namespace viewer;
namespace ms = viewer::multiselection;

namespace {

// Rows count from 1, as the tables' own selections do. A plain click replaces the selection; with
// ControlModifier the row joins it. The click goes to the viewport, the widget that receives an
// item view's mouse events.
void ClickRow(kit::TableView& table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::mouseClick(table.viewport(), Qt::LeftButton, modifiers,
                    table.GetCellFrame({row, 1}).center());
}

bool Enabled(kit::Pane& dialog, kit::PaneIDT id) {
  return dialog.FindPane(id).Widget()->isEnabled();
}

// Keeps the dialog's own order, so comparing the names also checks how each list is sorted or
// filled.
std::vector<std::string> Rows(const MultiSelectionDialog& dialog, bool chosen) {
  std::vector<std::string> names;
  for (int32_t job : chosen ? dialog.Chosen() : dialog.Available())
    names.push_back(dialog.JobName(job));
  return names;
}

using Strings = std::vector<std::string>;

}  // namespace

class MultiSelectionDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    kit::Registrar::RegisterStandardClasses();
    RegisterMultiSelectionLayout();
  }

  void AddAndRemoveWithOneListSelectedAtATime() {
    // Poster is the one job made with 144 instead of 72, and it must appear in neither list of a
    // dialog set up for Card.
    GhostscriptJobs gs({{"Brochure", 72}, {"Card", 72}, {"Flyer", 72}, {"Poster", 144}});
    QVERIFY(gs.ok);
    gs.Open({"Card"});
    MultiSelectionDialog dialog;
    // The dialog gets a plain pointer to the jobs; `gs` is declared first and so is destroyed
    // after the dialog.
    dialog.SetJobManager(gs.jobs.get(), gs.Job("Card"));
    dialog.SetJobList();
    QVERIFY(dialog.isVisible());
    QCOMPARE(Rows(dialog, true), Strings{"Card"});
    QCOMPARE(Rows(dialog, false), (Strings{"Brochure", "Flyer"}));
    QCOMPARE(dialog.AvailableTable().CountRows(), 2);
    QVERIFY(!Enabled(dialog, ms::kAddButton));
    QVERIFY(!Enabled(dialog, ms::kRemoveButton));

    // Row 1 of the chosen list is the current job: it cannot be removed.
    ClickRow(dialog.ChosenTable(), 1);
    QVERIFY(!Enabled(dialog, ms::kRemoveButton));
    ClickRow(dialog.AvailableTable(), 2);
    // Row 2 is clicked before row 1, yet the jobs arrive below as Brochure, Flyer: the list's
    // order counts, not that of the clicks.
    ClickRow(dialog.AvailableTable(), 1, Qt::ControlModifier);
    QVERIFY(Enabled(dialog, ms::kAddButton));
    QVERIFY(!dialog.ChosenTable().Selector().GetFirstSelectedCell().IsValid());
    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR"))
      dialog.grab().save(QString("%1/multi-selection-28000.png").arg(shots));

    dialog.FindPaneAs<kit::PushButton>(ms::kAddButton).click();
    QCOMPARE(Rows(dialog, true), (Strings{"Card", "Brochure", "Flyer"}));
    QCOMPARE(dialog.ChosenTable().CountRows(), 3);
    QCOMPARE(dialog.AvailableTable().CountRows(), 0);
    // Moved jobs arrive selected: Card keeps row 1 and the two new ones are rows 2 and 3. That
    // enables Remove without another click, while the emptied list leaves Add disabled.
    QCOMPARE(dialog.ChosenTable().SelectedRows(), (std::vector<int32_t>{2, 3}));
    QVERIFY(!Enabled(dialog, ms::kAddButton));
    QVERIFY(Enabled(dialog, ms::kRemoveButton));

    ClickRow(dialog.ChosenTable(), 1, Qt::ControlModifier);  // with the current job's row
    // The selection is now rows 1, 2 and 3; the current job among them is enough to block removing
    // the others.
    QVERIFY(!Enabled(dialog, ms::kRemoveButton));
    // A plain click narrows the selection to Flyer, so Brochure stays chosen when Remove is
    // pressed.
    ClickRow(dialog.ChosenTable(), 3);
    dialog.FindPaneAs<kit::PushButton>(ms::kRemoveButton).click();
    QCOMPARE(Rows(dialog, false), Strings{"Flyer"});
    QCOMPARE(dialog.AvailableTable().SelectedRows(), std::vector<int32_t>{1});
    QVERIFY(dialog.IsChosen(gs.Job("Brochure")));
    QVERIFY(!dialog.IsChosen(gs.Job("Flyer")));
    dialog.hide();
  }

  void TheRunEndsWithOkOrCancel() {
    // With one job of each format, nothing else matches Poster and the available list is empty.
    GhostscriptJobs gs({{"Brochure", 72}, {"Poster", 144}});
    QVERIFY(gs.ok);
    gs.Open({"Poster"});
    for (kit::PaneIDT button : {2, 3}) {
      MultiSelectionDialog dialog;
      dialog.SetJobManager(gs.jobs.get(), gs.Job("Poster"));
      dialog.SetJobList();
      QCOMPARE(Rows(dialog, true), Strings{"Poster"});
      QVERIFY(Rows(dialog, false).empty());
      // The press is queued first because RunModal returns only when the dialog ends. Here button
      // 3 gives kOK and button 2 kCancel, the reverse of the message boxes, where 2 is the
      // positive answer.
      kit::QueueModalScript({kit::script::Press(button)});
      QCOMPARE(kit::RunModal(dialog), button == 3 ? ms::kOK : ms::kCancel);
    }
  }
};

KIT_QTEST_MAIN(MultiSelectionDialogTest)
#include "MultiSelectionDialogTest.moc"
