// The demonstration server's workflows (tools/everore-standin/demo.json, as
// scripts/run.sh serves it) open in the real workflow editor with every panel
// class the program registers, and no panel replaces a stored choice: the
// editor is not marked changed before the operator edits anything, and the
// RIP tab's popups that share their bytes show one value.

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Prompter.h"
#include "Client/panels/rip/RipStepPanelBase.h"
#include "Client/workflow/EditorPanel.h"
#include "Client/workflow/WorkflowEditor.h"
#include "Client/workflow/WorkflowViewController.h"
#include "tests/client_rip/DeviceBlocksSession.h"
#include "tests/client_rip/EveryPanelClass.h"
#include "tests/support/ClientQtTestMain.h"

#undef slots
#include "Common/JobTicket/Workflow.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/StepParams/StepParams.h"

using Editor = QVLWorkflowEditorController;

class DemoEditorTest : public QObject, StandinFixture {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    UseBuiltClient();
    RegisterEveryPanelClass();
    server = LogInOnStandin(api, config, "../demo.json");
    QVERIFY(server);
  }
  void cleanupTestCase() { EndStandinSession(api, server); }

  void eachWorkflowOpensUnmarkedWithEveryStepShown_data() {
    QTest::addColumn<QString>("workflow");
    QTest::addColumn<int>("steps");  // below the hot-folder root
    QTest::newRow("Plates") << "Plates" << 2;
    QTest::newRow("Proof") << "Proof" << 1;
  }
  void eachWorkflowOpensUnmarkedWithEveryStepShown() {
    QFETCH(QString, workflow);
    QFETCH(int, steps);
    const QByteArray name = workflow.toUtf8();
    QTRY_VERIFY_WITH_TIMEOUT(WorkflowIdByName(api, name.constData()) >= 0, 8000);
    QPointer<Editor> editor =
        Editor::showWorkflowEditorWindow(WorkflowIdByName(api, name.constData()), false, false);
    QVERIFY(editor);
    editor->resize(980, 720);
    // The hot-folder root's panel (handle 0) and each step's, shown in turn.
    for (uint32_t step = 0; step <= static_cast<uint32_t>(steps); ++step) {
      QVL_EditorPanelController* panel = editor->panelForStep(step);
      QVERIFY2(panel, qPrintable(QString("no panel for step %1").arg(step)));
      editor->workflowViewController()->selectStepWithID(step);
      QTRY_VERIFY(panel->view()->isVisible());
    }
    QVERIFY(!editor->isWindowModified());
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!editor);
  }

  // Imposition and Intended press share bytes 68 to 99, Tone curve and
  // Actual press 276 to 307: of each pair only the popup whose list holds
  // the stored value is on, its partner off and showing the same value (with
  // nothing stored, each shows its own page-setup value, which the RIP uses:
  // the partners showed "Imp" and "Curve" where the RIP uses "Press" and
  // "Actual"), a choice in one shows in the other at once, and the editor
  // opens again unmarked with what the server holds. Row by row the choices
  // are made in the popups the earlier rows left on.
  void popUpsOfOneFieldShowOneValue_data() {
    QTest::addColumn<QString>("storedAt68");  // put in the step before opening
    QTest::addColumn<QString>("storedAt276");
    QTest::addColumn<int>("chosenAt68");  // the popup that is on
    QTest::addColumn<QString>("choice68");
    QTest::addColumn<int>("chosenAt276");
    QTest::addColumn<QString>("choice276");
    QTest::newRow("imposition and tone curve")
        << ""
        << "" << riptag::kImposition << "2-up" << riptag::kToneCurve << "Linear";
    QTest::newRow("intended and actual press")
        << "Sheet-fed"
        << "Web press" << riptag::kIntendedPress << "Press" << riptag::kActualPress << "Actual";
  }
  void popUpsOfOneFieldShowOneValue() {
    QFETCH(QString, storedAt68);
    QFETCH(QString, storedAt276);
    QFETCH(int, chosenAt68);
    QFETCH(QString, choice68);
    QFETCH(int, chosenAt276);
    QFETCH(QString, choice276);
    const int32_t id = WorkflowIdByName(api, "Plates");
    QVERIFY(id >= 0);
    {
      CModelLock lock;
      CWorkflowStep* rip = api.impl()->workflows->GetWorkflow(id)->StepFromHandle(1);
      CStepParams area(rip->Area());
      area.Set(CRIPStepParams::kImposition, storedAt68.toUtf8().constData());
      area.Set(CRIPStepParams::kToneCurve, storedAt276.toUtf8().constData());
    }
    const auto partnerOf = [](int tag) {
      return tag == riptag::kImposition      ? riptag::kIntendedPress
             : tag == riptag::kIntendedPress ? riptag::kImposition
             : tag == riptag::kToneCurve     ? riptag::kActualPress
                                             : riptag::kToneCurve;
    };
    const auto open = [&]() -> QPointer<Editor> {
      QPointer<Editor> editor = Editor::showWorkflowEditorWindow(id, false, false);
      if (editor) editor->workflowViewController()->selectStepWithID(1);
      return editor;
    };
    // Both pairs show `value68` and `value276` in the popups that are on and
    // in their partners, which are off (`partner68`, `partner276` when
    // given).
    const auto shows = [&](QWidget* panel, const QString& value68, const QString& value276,
                           const QString& partner68 = {}, const QString& partner276 = {}) {
      for (const auto& [on, value, partnerValue] :
           {std::tuple{chosenAt68, value68, partner68}, {chosenAt276, value276, partner276}}) {
        auto* menu = ckit::FindByTagAs<ckit::PopUpButton>(panel, on);
        auto* partner = ckit::FindByTagAs<ckit::PopUpButton>(panel, partnerOf(on));
        if (!menu || !partner || !menu->isEnabled() || partner->isEnabled() ||
            menu->currentText() != value ||
            partner->currentText() != (partnerValue.isEmpty() ? value : partnerValue))
          return false;
      }
      return true;
    };
    QPointer<Editor> editor = open();
    QVERIFY(editor);
    QVL_EditorPanelController* panel = editor->panelForStep(1);
    QVERIFY(panel);
    QVERIFY(!editor->isWindowModified());
    if (storedAt68.isEmpty())
      QVERIFY(shows(panel, "Imp", "Curve", "Press", "Actual"));
    else
      QVERIFY(shows(panel, storedAt68, storedAt276));
    for (const auto& [tag, choice] : {std::pair{chosenAt68, choice68}, {chosenAt276, choice276}}) {
      auto* menu = ckit::FindByTagAs<ckit::PopUpButton>(panel, tag);
      const int index = menu->findText(choice);
      QVERIFY(index >= 0);
      menu->setCurrentIndex(index);
      emit menu->activated(index);
    }
    QVERIFY(shows(panel, choice68, choice276));
    QVERIFY(editor->isWindowModified());
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!editor);
    const std::string line = server->LineStartingWith("STEPAREA 1 ");
    QVERIFY(!line.empty());
    stepparams::Area saved{};
    const size_t hex = line.rfind(' ') + 1;
    for (size_t i = 0; i < saved.size(); ++i)
      saved[i] = static_cast<uint8_t>(std::stoi(line.substr(hex + 2 * i, 2), nullptr, 16));
    QCOMPARE(QString::fromStdString(CRIPStepParams(saved).Get(CRIPStepParams::kImposition)),
             choice68);
    QCOMPARE(QString::fromStdString(CRIPStepParams(saved).Get(CRIPStepParams::kToneCurve)),
             choice276);

    editor = open();
    QVERIFY(editor);
    panel = editor->panelForStep(1);
    QVERIFY(panel);
    QVERIFY(shows(panel, choice68, choice276));
    QVERIFY(!editor->isWindowModified());
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!editor);
  }
};

CLIENT_QTEST_MAIN(DemoEditorTest)
#include "DemoEditorTest.moc"
