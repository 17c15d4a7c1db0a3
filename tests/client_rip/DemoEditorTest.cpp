// The demonstration server's workflows (tools/everore-standin/demo.json, as
// scripts/run.sh serves it) open in the real workflow editor with every panel
// class the program registers, and no panel replaces a stored choice: the
// editor is not marked changed before the operator edits anything.

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Prompter.h"
#include "Client/workflow/EditorPanel.h"
#include "Client/workflow/WorkflowEditor.h"
#include "Client/workflow/WorkflowViewController.h"
#include "tests/client_rip/DeviceBlocksSession.h"
#include "tests/client_rip/EveryPanelClass.h"
#include "tests/support/ClientQtTestMain.h"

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
};

CLIENT_QTEST_MAIN(DemoEditorTest)
#include "DemoEditorTest.moc"
