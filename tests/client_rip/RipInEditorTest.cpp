// The RIP panels as the running program reaches them: the real workflow
// editor opened on each kind of RIP step of the stand-in's device fixture
// (standard and digital RIP, plain RIP, standard and digital direct output)
// chooses the panel class, shows it when the step is selected, and an edit in
// it reaches the server with the save on closing; read-only, the panels show
// their corrections and the local workflow keeps its bytes.

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/panels/rip/RipPanels.h"
#include "Client/panels/rip/RipStepPanelBase.h"
#include "Client/workflow/EditorPanel.h"
#include "Client/workflow/WorkflowEditor.h"
#include "Client/workflow/WorkflowViewController.h"
#include "tests/client_rip/DeviceBlocksSession.h"
#include "tests/support/ClientQtTestMain.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/JobTicket/Workflow.h"
#include "Common/JobTicket/WorkflowRecord.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/ModelLock.h"
#include "Common/StepParams/StepParams.h"
#include "Common/Workflows/WorkflowDB.h"

using Editor = QVLWorkflowEditorController;

namespace {

constexpr uint32_t kPlateRip = 20u << 16 | 2;

// The bytes of a step area as the server printed it ("STEPAREA handle hex").
stepparams::Area AreaOf(const std::string& line) {
  stepparams::Area area{};
  const size_t hex = line.rfind(' ') + 1;
  for (size_t i = 0; i < area.size() && hex + 2 * i + 1 < line.size(); ++i)
    area[i] = static_cast<uint8_t>(std::stoi(line.substr(hex + 2 * i, 2), nullptr, 16));
  return area;
}

// The panel a tab of the editor shows.
QWidget* TabPanel(const Editor& editor, int index) {
  auto* scroll = qobject_cast<QScrollArea*>(editor.tabView()->widget(index));
  return scroll ? scroll->widget() : nullptr;
}

}  // namespace

class RipInEditorTest : public QObject, StandinFixture {
  Q_OBJECT

  int32_t WorkflowId(const char* name) { return WorkflowIdByName(api, name); }
  // The editor on the step of a workflow, the step's panel shown.
  QPointer<Editor> OpenOnStep(int32_t id, uint32_t step) {
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(id, false, false);
    if (editor) editor->workflowViewController()->selectStepWithID(step);
    return editor;
  }
  void CloseEditor(QPointer<Editor>& editor) {
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!editor);
  }

 private Q_SLOTS:
  void initTestCase() {
    UseBuiltClient();
    RegisterRipPanels();
  }
  void init() {
    server = LogInOnDeviceBlocks(api, config);
    QVERIFY(server);
  }
  void cleanup() { EndStandinSession(api, server); }

  // One row per kind; each row on a fresh server, so that a row's save
  // leaves the next row's workflow alone.
  void eachRipStepKindGetsItsPanelAndItsEditIsSaved_data() {
    QTest::addColumn<QString>("workflow");
    QTest::addColumn<uint32_t>("step");
    QTest::addColumn<uint32_t>("targetRip");  // set before opening when not 0
    QTest::addColumn<QString>("panelClass");
    QTest::addColumn<int>("editTag");  // scaling X takes "87.5", the page setup menu "Fine"
    QTest::addColumn<QString>("shot");
    // Whether opening leaves the editor unmarked: the fixture's plain RIP
    // step stores no page setup and its direct-output steps hold choices
    // their menus do not offer, so their panels store the first offered
    // item and rightly mark the editor.
    QTest::addColumn<bool>("opensUnmarked");
    QTest::newRow("standard RIP") << "Plates" << 1u << 0u << "QVL_VARORIPEditorPanelController"
                                  << riptag::kScalingX << "rip2-standard" << true;
    QTest::newRow("digital RIP") << "M Series" << 1u << 0u
                                 << "QVL_VARORIPDigitalEditorPanelController" << riptag::kScalingX
                                 << "rip2-digital" << true;
    QTest::newRow("plain RIP") << "Plain" << 1u << 0u << "QVL_RIPEditorPanelController"
                               << riptag::kPageSetup << "" << false;
    QTest::newRow("digital direct output")
        << "Multi" << 1u << 0u << "QVL_DirectOutputDigitalEditorPanelController"
        << riptag::kScalingX << "" << false;
    QTest::newRow("standard direct output")
        << "Multi" << 1u << kPlateRip << "QVL_DirectOutputEditorPanelController"
        << riptag::kScalingX << "" << false;
  }
  void eachRipStepKindGetsItsPanelAndItsEditIsSaved() {
    QFETCH(QString, workflow);
    QFETCH(uint32_t, step);
    QFETCH(uint32_t, targetRip);
    QFETCH(QString, panelClass);
    QFETCH(int, editTag);
    QFETCH(QString, shot);
    QFETCH(bool, opensUnmarked);
    const int32_t id = WorkflowId(workflow.toUtf8().constData());
    {
      CModelLock lock;
      CWorkflowStep* target = api.impl()->workflows->GetWorkflow(id)->StepFromHandle(step);
      // The fixture's steps name no device the server lists: the panel would
      // store "(none)" and rightly mark the editor. Stored as "(none)" here.
      target->SetSystemDeviceId(-1);
      if (targetRip) QCOMPARE(target->SetTargetRIPActionId(targetRip, true), 0);
    }
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(id, false, false);
    QVERIFY(editor);
    editor->resize(980, 720);
    QVL_EditorPanelController* panel = editor->panelForStep(step);
    QVERIFY(panel);
    QCOMPARE(QString(panel->metaObject()->className()), panelClass);

    // Selecting the step in the view shows its panel.
    editor->workflowViewController()->selectStepWithID(step);
    QCOMPARE(TabPanel(*editor, editor->tabView()->currentIndex()), panel->view());
    QTRY_VERIFY(panel->view()->isVisible());
    if (!shot.isEmpty()) ShootWindow(editor, shot);

    // Opening a step whose stored choices are all offered changes nothing:
    // the editor is not marked. An edit, saved when the editor closes,
    // marks it.
    QCOMPARE(editor->isWindowModified(), !opensUnmarked);
    editor->setWindowModified(false);
    if (editTag == riptag::kScalingX) {
      auto* field = ckit::FindByTagAs<QLineEdit>(panel, riptag::kScalingX);
      QVERIFY(field && field->isEnabled());
      field->setText("87.5");
      field->setModified(true);  // as typing does
      emit field->editingFinished();
    } else {
      auto* menu = ckit::FindByTagAs<ckit::PopUpButton>(panel, riptag::kPageSetup);
      QVERIFY(menu);
      const int index = menu->findText("Fine");
      QVERIFY(index >= 0);
      menu->setCurrentIndex(index);
      emit menu->activated(index);
    }
    QVERIFY(editor->isWindowModified());
    editor->close();
    QVERIFY(!server->LineStartingWith("SAVED ").empty());
    stepparams::Area saved =
        AreaOf(server->LineStartingWith("STEPAREA " + std::to_string(step) + " "));
    const CRIPStepParams params(saved);
    if (editTag == riptag::kScalingX)
      QCOMPARE(params.Get(CRIPStepParams::kHorizontalScaling), 87500);
    else
      QCOMPARE(params.GetPageSetupName(), std::string("Fine"));
    if (targetRip) QCOMPARE(params.Get(CRIPStepParams::kDirectOutputAction), int32_t(targetRip));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!editor);
  }

  // The standard RIP panel's Black ink box is off: a standard RIP reads no
  // black ink, and its step holds the trapping set's ninth character in
  // that byte. A trapping name of any length reaches the server whole and
  // shows so when the editor opens again, unmarked; the byte the server
  // keeps reserved comes back as it was sent.
  void standardPanelsBlackInkIsOffBesideAnyTrappingName_data() {
    QTest::addColumn<QString>("trapping");
    for (const char* name : {"Spreads", "Hairline", "Heavy spread for uncoated stock"})
      QTest::addRow("%d characters", int(std::strlen(name))) << QString(name);
  }
  void standardPanelsBlackInkIsOffBesideAnyTrappingName() {
    QFETCH(QString, trapping);
    const int32_t id = WorkflowId("Plates");
    {
      CModelLock lock;
      CWorkflowStep* rip = api.impl()->workflows->GetWorkflow(id)->StepFromHandle(1);
      rip->SetSystemDeviceId(-1);  // as the panel stores the fixture's unknown device
      rip->Area()[235] = 0x5A;
    }
    QPointer<Editor> editor = OpenOnStep(id, 1);
    QVERIFY(editor);
    QVL_EditorPanelController* panel = editor->panelForStep(1);
    QVERIFY(panel);
    auto* menu = ckit::FindByTagAs<ckit::PopUpButton>(panel, riptag::kTrapping);
    auto* box = ckit::FindByTagAs<QCheckBox>(panel, riptag::kBlackInk);
    QVERIFY(menu && box);
    QVERIFY(!box->isEnabled());
    QVERIFY(!box->isChecked());
    QVERIFY(!editor->isWindowModified());
    const int index = menu->findText(trapping);
    QVERIFY(index >= 0);
    menu->setCurrentIndex(index);
    emit menu->activated(index);
    QVERIFY(editor->isWindowModified());
    CloseEditor(editor);
    QVERIFY(!server->LineStartingWith("SAVED ").empty());
    stepparams::Area saved = AreaOf(server->LineStartingWith("STEPAREA 1 "));
    QCOMPARE(QString::fromStdString(CRIPStepParams(saved).Get(CRIPStepParams::kTrappingSet)),
             trapping);
    QCOMPARE(int(saved[235]), 0x5A);

    // Opened again: the name as chosen, the box off, nothing to store.
    editor = OpenOnStep(id, 1);
    QVERIFY(editor);
    panel = editor->panelForStep(1);
    QVERIFY(panel);
    QCOMPARE(ckit::FindByTagAs<ckit::PopUpButton>(panel, riptag::kTrapping)->currentText(),
             trapping);
    box = ckit::FindByTagAs<QCheckBox>(panel, riptag::kBlackInk);
    QVERIFY(!box->isEnabled() && !box->isChecked());
    QVERIFY(!editor->isWindowModified());
    CloseEditor(editor);
  }

  // The digital RIP's Black ink is byte 172: a step stored with it on shows
  // it ticked; unticking and ticking again reach the server there; a
  // page-setup change turns it off (1), as the RIP reads it.
  void digitalPanelsBlackInkIsByte172() {
    const int32_t id = WorkflowId("M Series");
    {
      CModelLock lock;
      CWorkflowStep* rip = api.impl()->workflows->GetWorkflow(id)->StepFromHandle(1);
      rip->SetSystemDeviceId(-1);
      rip->Area()[172] = CStepParams::kOn;  // as the server sent it
      rip->Area()[235] = 0x5A;
    }
    struct Edit {
      const char* what;
      bool shownBefore;
      uint8_t saved;
    };
    const Edit edits[] = {{"untick", true, CStepParams::kOff},
                          {"tick", false, CStepParams::kOn},
                          {"page setup", true, CStepParams::kOff}};
    for (const Edit& edit : edits) {
      QPointer<Editor> editor = OpenOnStep(id, 1);
      QVERIFY(editor);
      QVL_EditorPanelController* panel = editor->panelForStep(1);
      QVERIFY(panel);
      auto* box = ckit::FindByTagAs<QCheckBox>(panel, riptag::kBlackInk);
      QVERIFY(box && box->isEnabled());
      QVERIFY2(box->isChecked() == edit.shownBefore, edit.what);
      QVERIFY(!editor->isWindowModified());
      if (std::strcmp(edit.what, "page setup") == 0) {
        auto* menu = ckit::FindByTagAs<ckit::PopUpButton>(panel, riptag::kPageSetup);
        const int index = menu->findText("Aspen");
        QVERIFY(index >= 0);
        menu->setCurrentIndex(index);
        emit menu->activated(index);
      } else {
        box->click();
      }
      QVERIFY(editor->isWindowModified());
      CloseEditor(editor);
      QVERIFY(!server->LineStartingWith("SAVED ").empty());
      const stepparams::Area saved = AreaOf(server->LineStartingWith("STEPAREA 1 "));
      QVERIFY2(saved[172] == edit.saved, edit.what);
      QVERIFY2(saved[235] == 0x5A, edit.what);
    }
  }

  void aReadOnlyEditorShowsItsCorrectionsWithoutStoringThem() {
    // Another client edits "Plates": the editor opens read-only. Its RIP step
    // holds the TIFF mode, which a RIP step above an output step cannot
    // have, and a device the server does not list.
    const int32_t id = WorkflowId("Plates");
    server->Control("workflow lock " + std::to_string(id) + " 7");
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          CModelLock lock;
          return api.impl()->workflows->GetWorkflow(id)->editCount != 0;
        }(),
        5000);
    {
      CModelLock lock;
      api.impl()->workflows->GetWorkflow(id)->StepFromHandle(1)->SetTIFFMode(true);
    }
    auto localBytes = [&] {
      CModelLock lock;
      std::vector<uint8_t> record;
      workflowrecord::WriteWorkflow(*api.impl()->workflows->GetWorkflow(id), record);
      return record;
    };
    const std::vector<uint8_t> before = localBytes();
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(id, false, false);
    QVERIFY(editor && editor->isReadOnly());
    QVL_EditorPanelController* panel = editor->panelForStep(1);
    QVERIFY(panel);
    auto* tiff = ckit::FindByTagAs<QCheckBox>(panel, riptag::kTiffMode);
    QVERIFY(tiff && !tiff->isChecked());  // the correction shows
    QVERIFY(localBytes() == before);
    // Filled again (as a server change does), still nothing stored.
    editor->configureAllTabs();
    QVERIFY(localBytes() == before);
    QVERIFY(!editor->isWindowModified());
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!editor);
    QVERIFY(localBytes() == before);
  }
};

CLIENT_QTEST_MAIN(RipInEditorTest)
#include "RipInEditorTest.moc"
