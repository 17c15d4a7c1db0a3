// The print quality of an M Series output step below a standard RIP step,
// as the running program shows it: the real workflow editor on the
// stand-in's "M Series out" workflow (fixtures/step-panels.json: a
// standard RIP step whose page setup drives an M Series printer, whose
// device block gives "High", and an output step below it). The choice made
// on the output step's tab shows on the RIP step's tab at once, reaches the
// server, and both tabs show it in the editor opened again.

#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/workflow/EditorPanel.h"
#include "Client/workflow/WorkflowEditor.h"
#include "Client/workflow/WorkflowViewController.h"
#include "tests/client_panels_steps/StepPanelsStandin.h"
#include "tests/client_rip/DeviceBlocksSession.h"
#include "tests/client_rip/EveryPanelClass.h"
#include "tests/support/ClientQtTestMain.h"

using Editor = QVLWorkflowEditorController;

namespace {

constexpr uint32_t kRipStep = 1, kOutputStep = 2;
constexpr int kPrintQualityMenu = -426;

}  // namespace

class PrintQualityEditorTest : public QObject, StandinFixture {
  Q_OBJECT

  QPointer<Editor> Open(int32_t id) {
    QPointer<Editor> editor = Editor::showWorkflowEditorWindow(id, false, false);
    if (editor) editor->workflowViewController()->selectStepWithID(kOutputStep);
    return editor;
  }
  // The print quality the RIP step's tab shows and the one the output
  // step's menu shows, "/" between them.
  static QString Shown(Editor& editor) {
    QVL_EditorPanelController* rip = editor.panelForStep(kRipStep);
    QVL_EditorPanelController* output = editor.panelForStep(kOutputStep);
    auto* field = rip ? rip->findChild<QLineEdit*>("printQuality") : nullptr;
    auto* menu = output ? ckit::FindByTagAs<ckit::PopUpButton>(output, kPrintQualityMenu) : nullptr;
    if (!field || !menu) return "(no field or menu)";
    return field->text() + "/" + menu->currentText();
  }

 private Q_SLOTS:
  void initTestCase() {
    UseBuiltClient();
    server = LogInForStepPanels(api, config);
    QVERIFY(server);
    RegisterEveryPanelClass();
  }
  void cleanupTestCase() { EndStandinSession(api, server); }

  void theRipTabShowsTheOutputStepsChoice() {
    const int32_t id = WorkflowIdByName(api, "M Series out");
    QVERIFY(id >= 0);
    for (const QString chosen : {"Best", "Draft"}) {
      QPointer<Editor> editor = Open(id);
      QVERIFY(editor && !editor->isReadOnly());
      auto* menu = ckit::FindByTagAs<ckit::PopUpButton>(editor->panelForStep(kOutputStep),
                                                        kPrintQualityMenu);
      QVERIFY(menu);
      const int index = menu->findText(chosen);
      QVERIFY(index >= 0);
      menu->setCurrentIndex(index);
      emit menu->Chosen(index);
      QCOMPARE(Shown(*editor), chosen + "/" + chosen);
      editor->workflowViewController()->selectStepWithID(kRipStep);
      QCOMPARE(Shown(*editor), chosen + "/" + chosen);
      editor->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QTRY_VERIFY(!editor);
      // The server holds it in the output step's area.
      std::optional<std::pair<uint32_t, stepparams::Area>> area;
      do {
        area = StepAreaOf(server->LineStartingWith("STEPAREA "));
      } while (area && area->first != kOutputStep);
      QVERIFY(area);
      QCOMPARE(
          QString::fromStdString(TextAt(area->second, CMSeriesOutputParams::kPrintQuality.offset)),
          chosen);

      editor = Open(id);
      QVERIFY(editor);
      QCOMPARE(Shown(*editor), chosen + "/" + chosen);
      QVERIFY(!editor->isWindowModified());
      editor->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QTRY_VERIFY(!editor);
    }
  }
};

CLIENT_QTEST_MAIN(PrintQualityEditorTest)
#include "PrintQualityEditorTest.moc"
