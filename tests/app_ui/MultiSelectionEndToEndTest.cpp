// The multi-selection call-back over the sample input, whose two
// Ghostscript jobs differ in resolution: the current job is chosen alone,
// OK reports it, Cancel reports nothing, and no open mark changes.

#include <QtTest>
#include <string>
#include <vector>

#include "SampleViewer.h"
#include "app/ui/VeltraneUI.h"
#include "inputs/JobManager.h"
#include "ui/AdminTables.h"
#include "ui/MultiSelectionDialog.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Modal.h"

namespace {

// Runs the multi-selection dialog twice, ending it once with button 3 and once with button 2, and
// inspects it from a queued script. The script has to be queued before RunMultiSelectionDialog,
// which runs it, and it writes its findings to locals that are checked after the call.
CVeltraneUI* gViewer = nullptr;
namespace ms = viewer::multiselection;

// Copies the marks out as plain values, so the list taken before the dialogs stays a fixed
// reference when the jobs are read again.
std::vector<int> OpenMarks(const CJobManager& jobs) {
  std::vector<int> marks;
  for (int32_t j = 0; j < jobs.GetJobCount(); ++j) marks.push_back(jobs.GetJob(j)->open);
  return marks;
}

}  // namespace

class MultiSelectionEndToEndTest : public QObject {
  Q_OBJECT
 private slots:
  void TheCurrentJobAloneWhenTheOthersDiffer() {
    QVERIFY(WaitForSampleJobs(*gViewer));
    CJobManager& jobs = *gViewer->GetCurrentJobs();
    // The popup counts from 1 and the jobs from 0: value 1 is job 0, and a value of 0 gives -1,
    // which the next check rejects.
    const int32_t current = gViewer->GetMainWindow()
                                .FindPaneAs<kit::PopupMenu>(viewer::mainpane::kJobPopup)
                                .GetValue() -
                            1;
    QVERIFY(current >= 0);
    const std::vector<int> marks = OpenMarks(jobs);
    QCOMPARE(marks[size_t(current)], 1);
    for (kit::PaneIDT button : {3, 2}) {
      std::vector<std::string> chosen;
      // Both start at values the checks reject, so a script that never ran cannot pass.
      int available = -1;
      bool removable = true;
      kit::QueueModalScript({kit::script::Do([&](kit::Dialog& shown) {
                               auto& dialog = dynamic_cast<viewer::MultiSelectionDialog&>(shown);
                               for (int32_t job : dialog.Chosen())
                                 chosen.push_back(dialog.JobName(job));
                               available = int(dialog.Available().size());
                               dialog.ChosenTable().Selector().SelectCell({1, 1});
                               // The message is sent by hand after the cell is selected, so that
                               // the dialog has handled the selection before the Remove button is
                               // read.
                               dialog.ListenToMessage(ms::kSelectionChanged, &dialog.ChosenTable());
                               removable = dialog.FindPane(ms::kRemoveButton).Widget()->isEnabled();
                             }),
                             kit::script::Press(button)});
      QCOMPARE(gViewer->RunMultiSelectionDialog(&jobs), button == 3);
      QCOMPARE(chosen, std::vector<std::string>{jobs.GetJob(current)->displayName});
      QCOMPARE(available, 0);
      QVERIFY(!removable);
      QCOMPARE(OpenMarks(jobs), marks);
    }
  }
};

int main(int argc, char** argv) {
  return ExecOverSampleInput<MultiSelectionEndToEndTest>(argc, argv, gViewer);
}

#include "MultiSelectionEndToEndTest.moc"
