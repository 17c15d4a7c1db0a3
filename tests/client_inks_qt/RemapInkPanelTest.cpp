// The ink remap step's panel in the workflow editor against the stand-in
// server: the set menu ("(none)", then the sets by name), the step's set and
// its description, the magic release box that follows pause after, a stale
// set name reset to "(none)", and what the server receives when the editor
// saves on closing.

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "Client/api/DIZEzuAPI.h"
#include "Client/inks/RemapInkPanel.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/workflow/WorkflowEditor.h"
#include "tests/client_windows/StandinSession.h"
#include "tests/support/ClientQtTestMain.h"
#include "tests/support/StandinProcess.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"

using Editor = QVLWorkflowEditorController;
using Panel = QVL_RemapInkEditorPanelController;

namespace {

constexpr int32_t kPlates = 1, kStale = 2;
constexpr uint32_t kRemapStep = 2;
constexpr int kWarm = 21, kCool = 22;

void Choose(ckit::PopUpButton* popUp, int tag) {
  const int index = popUp->IndexOfItemWithTag(tag);
  popUp->setCurrentIndex(index);
  emit popUp->Chosen(index);
}

// The set name and release byte of a step's area sent as hex.
struct SentStep {
  std::string setName;
  int release = -1;
};
SentStep Decode(const std::string& hex) {
  SentStep sent;
  auto byteAt = [&hex](size_t i) { return std::stoi(hex.substr(2 * i, 2), nullptr, 16); };
  if (hex.size() < 2 * 69) return sent;
  for (size_t i = 4; i < 68 && byteAt(i) != 0; ++i) sent.setName += static_cast<char>(byteAt(i));
  sent.release = byteAt(68);
  return sent;
}

}  // namespace

class RemapInkPanelTest : public QObject, StandinFixture {
  Q_OBJECT

  QString Next(const std::string& prefix) { return NextStandinLine(*server, prefix); }
  // The hex of the step's area in the server's next saved workflow.
  std::string SentArea(uint32_t step) {
    const std::string prefix = "STEPAREA " + std::to_string(step) + " ";
    const std::string line = server->LineStartingWith(prefix);
    return line.empty() ? std::string() : line.substr(prefix.size());
  }
  // The step's stored magic release switch in the client's copy.
  int32_t StoredMagicRelease(int32_t workflow, uint32_t step) {
    CModelLock lock;
    CWorkflow* w = api.impl()->workflows->GetWorkflow(workflow);
    const CWorkflowStep* s = w ? w->StepFromHandle(step) : nullptr;
    return s ? s->GetMagicRelease() : -1;
  }
  Panel* Open(int32_t workflow, QPointer<Editor>& editor) {
    editor = Editor::showWorkflowEditorWindow(workflow, false, false);
    if (!editor) return nullptr;
    return dynamic_cast<Panel*>(editor->panelForStep(kRemapStep));
  }

 private Q_SLOTS:
  void initTestCase() {
    UseBuiltClient();
    RegisterRemapInkPanel();
  }
  void init() {
    server = LogInOnStandin(api, config, "ink-remap-step.json");
    QVERIFY(server);
    QTRY_VERIFY_WITH_TIMEOUT(
        api.workflowNameForID(kStale).has_value() &&
            [this] {
              CModelLock lock;
              return api.impl()->sets->FindSet(kCool) != nullptr;
            }(),
        8000);
  }
  void cleanup() { EndStandinSession(api, server); }

  void editsTheStepAndTheEditorSavesIt() {
    QPointer<Editor> editor;
    Panel* panel = Open(kPlates, editor);
    QVERIFY(panel);
    QCOMPARE(Next("WORKFLOWLOCK"), QString("1 1"));
    ckit::PopUpButton* sets = panel->adjustmentSets();
    QCOMPARE(sets->count(), 3);
    QCOMPARE((QStringList{sets->itemText(0), sets->itemText(1), sets->itemText(2)}),
             (QStringList{"(none)", "Cool", "Warm"}));
    QCOMPARE((QList<int>{sets->ItemTag(0), sets->ItemTag(1), sets->ItemTag(2)}),
             (QList<int>{-1, kCool, kWarm}));
    // As stored: Warm with its description, pausing, magic release on.
    QCOMPARE(sets->SelectedTag(), kWarm);
    QVERIFY(!panel->descriptionField()->isHidden());
    QCOMPARE(panel->descriptionField()->text(), QString("coated stock"));
    QVERIFY(panel->magicReleaseCheck()->isEnabled() && panel->magicReleaseCheck()->isChecked());
    QVERIFY(!editor->isWindowModified());

    // Pause after off: the box goes off and disabled, the step keeps its
    // switch; on again: enabled and unchecked.
    panel->pauseAfter()->click();
    QVERIFY(!panel->magicReleaseCheck()->isEnabled());
    QVERIFY(!panel->magicReleaseCheck()->isChecked());
    QCOMPARE(StoredMagicRelease(kPlates, kRemapStep), 1);
    panel->pauseAfter()->click();
    QVERIFY(panel->magicReleaseCheck()->isEnabled());
    QVERIFY(!panel->magicReleaseCheck()->isChecked());
    // The box itself stores.
    panel->magicReleaseCheck()->click();
    panel->magicReleaseCheck()->click();
    QCOMPARE(StoredMagicRelease(kPlates, kRemapStep), 0);

    Choose(sets, -1);
    QVERIFY(panel->descriptionField()->isHidden());
    Choose(sets, kCool);
    QCOMPARE(panel->descriptionField()->text(), QString("uncoated"));
    QVERIFY(!panel->descriptionField()->isHidden());
    QVERIFY(editor->isWindowModified());

    editor->close();
    QVERIFY(Next("SAVED").startsWith("1 4"));
    QCOMPARE(Next("PAUSEAFTER"), QString("1 2"));
    const SentStep sent = Decode(SentArea(kRemapStep));
    QCOMPARE(sent.setName, std::string("Cool"));
    QCOMPARE(sent.release, 0);
    QCOMPARE(Next("WORKFLOWLOCK"), QString("1 0"));
  }

  // A step naming a set the client does not hold (here by letter case) is
  // reset to "(none)" and the editor marked; closing saves the reset.
  void aStaleSetNameBecomesNone() {
    QPointer<Editor> editor;
    Panel* panel = Open(kStale, editor);
    QVERIFY(panel);
    QCOMPARE(panel->adjustmentSets()->SelectedTag(), -1);
    QVERIFY(panel->descriptionField()->isHidden());
    // No pause after: the stored switch stays, the box shows it off.
    QVERIFY(!panel->magicReleaseCheck()->isEnabled() && !panel->magicReleaseCheck()->isChecked());
    QCOMPARE(StoredMagicRelease(kStale, kRemapStep), 1);
    QVERIFY(editor->isWindowModified());
    editor->close();
    QVERIFY(Next("SAVED").startsWith("2 3"));
    const SentStep sent = Decode(SentArea(kRemapStep));
    QCOMPARE(sent.setName, std::string("(none)"));
    QCOMPARE(sent.release, 1);
  }

  // Controls inside the window as it resizes; with PREPRESS_SHOTS_DIR set
  // the editor on the panel's tab is saved there.
  void layout() {
    QPointer<Editor> editor;
    Panel* panel = Open(kPlates, editor);
    QVERIFY(panel);
    QTabWidget* tabs = editor->tabView();
    QScrollArea* page = nullptr;
    for (int i = 0; i < tabs->count() && !page; ++i) {
      auto* scroll = qobject_cast<QScrollArea*>(tabs->widget(i));
      if (scroll && scroll->widget() == panel) page = scroll;
    }
    QVERIFY(page);
    tabs->setCurrentWidget(page);
    editor->show();
    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR")) {
      editor->resize(700, 520);
      QCoreApplication::processEvents();
      editor->grab().save(QString("%1/ink2-remap-panel-x%2.png")
                              .arg(shots)
                              .arg(qRound(editor->devicePixelRatioF())));
    }
    for (const QSize size : {QSize(620, 480), QSize(900, 640)}) {
      editor->resize(size);
      QCoreApplication::processEvents();
      for (QWidget* control : {static_cast<QWidget*>(panel->adjustmentSets()),
                               static_cast<QWidget*>(panel->descriptionField()),
                               static_cast<QWidget*>(panel->magicReleaseCheck()),
                               static_cast<QWidget*>(panel->pauseAfter())}) {
        const QRect shown(control->mapTo(page->viewport(), QPoint(0, 0)), control->size());
        QVERIFY2(page->viewport()->rect().contains(shown), qPrintable(control->objectName()));
        QVERIFY2(control->width() >= control->minimumSizeHint().width(),
                 qPrintable(QString("%1 %2 < %3")
                                .arg(control->objectName())
                                .arg(control->width())
                                .arg(control->minimumSizeHint().width())));
      }
    }
    QVERIFY(!panel->adjustmentSets()->toolTip().isEmpty());
    QVERIFY(!panel->magicReleaseCheck()->toolTip().isEmpty());
    editor->close();
  }
};

CLIENT_QTEST_MAIN(RemapInkPanelTest)
#include "RemapInkPanelTest.moc"
