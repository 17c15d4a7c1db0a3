// Workflows whose steps carry no settings (tools/everore-standin/fixtures/
// unset-steps.json), opened in the real workflow editor with every panel
// class the program registers and closed again without a change. A panel
// that stores nothing while it fills leaves the window unmarked, and the
// close sends the server nothing but the lock's release. A panel that
// replaces a missing choice with the first one offered stores it and marks
// the window, and the close saves it. The overlay stores its top edge
// without marking the window; the close still saves it, since the workflow
// then differs from the one the lock began with.

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Prompter.h"
#include "Client/workflow/EditorPanel.h"
#include "Client/workflow/WorkflowEditor.h"
#include "Client/workflow/WorkflowViewController.h"
#include "tests/client_panels_steps/StepPanelsStandin.h"
#include "tests/client_rip/DeviceBlocksSession.h"
#include "tests/client_rip/EveryPanelClass.h"
#include "tests/support/ClientQtTestMain.h"

using Editor = QVLWorkflowEditorController;
using stepparams::Area;

class UnsetStepsEditorTest : public QObject, StandinFixture {
  Q_OBJECT

  // What the close sent between the lock and its release: the saved step
  // areas by handle, or none when nothing was saved.
  struct Closing {
    bool saved = false;
    std::map<uint32_t, Area> areas;
  };
  Closing ReadClosing(int32_t id) {
    Closing closing;
    const std::string release = "WORKFLOWLOCK 1 " + std::to_string(id) + " 0";
    for (std::string line = server->Line(); !line.empty() && line != release;
         line = server->Line()) {
      if (line.rfind("SAVED", 0) == 0) closing.saved = true;
      if (const auto area = StepAreaOf(line)) closing.areas[area->first] = area->second;
    }
    return closing;
  }

 private Q_SLOTS:
  void initTestCase() {
    UseBuiltClient();
    RegisterEveryPanelClass();
    server = LogInOnStandin(api, config, "unset-steps.json");
    QVERIFY(server);
    QTRY_VERIFY_WITH_TIMEOUT(WorkflowIdByName(api, "RIP") >= 0, 8000);
  }
  void cleanupTestCase() { EndStandinSession(api, server); }

  void eachWorkflowOpensAndClosesWithoutAChange() {
    using Stored = std::function<std::string(const Area&)>;
    const auto text = [](const stepparams::Text& field) {
      return Stored([field](const Area& a) { return TextAt(a, field.offset); });
    };
    const auto number = [](const stepparams::Int32& field) {
      return Stored([field](const Area& a) {
        Area copy = a;
        return std::to_string(CStepParams(copy).Get(field));
      });
    };
    struct Case {
      QString workflow;
      bool marked;
      Stored stored;  // what step 1 holds once saved; none: nothing is saved
      std::string expected;
    };
    const Case cases[] = {
        // Nothing to choose while filling: nothing stored, nothing marked.
        {"Pause", false, {}, {}},
        {"Press Coordinator", false, {}, {}},
        {"Export", false, {}, {}},
        {"Job Ticket", false, {}, {}},
        // A RIP step whose page setup, lists and device are all offered,
        // with an output step below it that carries no settings.
        {"Plain output", false, {}, {}},
        // The first other workflow, by name and by id plus one ("Export" is
        // 2).
        {"Copy", true,
         [](const Area& a) {
           Area copy = a;
           return TextAt(a, CCopyStepParams::kTargetWorkflowName.offset) + " " +
                  std::to_string(CStepParams(copy).Get(CCopyStepParams::kTargetWorkflowPlusOne));
         },
         "Export 3"},
        {"RIP", true, text(CRIPStepParams::kPageSetupName), "Plates"},
        {"Ink Keys", true, text(CInkKeyParams::kLayoutName), "Layout A"},
        // The layout, and the first other workflow as the booklet's ("Copy",
        // 1).
        {"Imposition", true,
         [&](const Area& a) {
           return text(CImposeStepParams::kLayoutName)(a) + " " +
                  number(CImposeStepParams::kBookletWorkflow)(a);
         },
         "Booklet 4up 1"},
        // The top edge, stored without marking the window.
        {"Overlay", false, number(COverlayParams::kPosition), "2"},
    };
    for (const Case& c : cases) {
      const QByteArray utf8 = c.workflow.toUtf8();
      const char* name = utf8.constData();
      const int32_t id = WorkflowIdByName(api, name);
      QVERIFY2(id >= 0, name);
      QPointer<Editor> editor = Editor::showWorkflowEditorWindow(id, false, false);
      QVERIFY2(editor, name);
      QCOMPARE(NextStandinLine(*server, "WORKFLOWLOCK"), QString("%1 1").arg(id));
      // Every step's panel shown in turn, as the operator looks through them.
      for (uint32_t step = 0; QVL_EditorPanelController* panel = editor->panelForStep(step);
           ++step) {
        editor->workflowViewController()->selectStepWithID(step);
        QTRY_VERIFY2(panel->view()->isVisible(), name);
      }
      // The title's "[*]" shows as "*" only while the window is modified.
      QVERIFY2(editor->windowTitle().endsWith(c.workflow + "[*]"), name);
      QVERIFY2(editor->isWindowModified() == c.marked, name);
      editor->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QTRY_VERIFY2(!editor, name);
      const Closing closing = ReadClosing(id);
      QVERIFY2(closing.saved == static_cast<bool>(c.stored), name);
      if (c.stored) {
        QVERIFY2(closing.areas.count(1), name);
        QCOMPARE(c.stored(closing.areas.at(1)), c.expected);
      }
    }
    QVERIFY(prompter.AlertTitles().empty());
  }
};

CLIENT_QTEST_MAIN(UnsetStepsEditorTest)
#include "UnsetStepsEditorTest.moc"
