// The step panels against the stand-in server (fixture step-panels.json):
// the press engine's heads from its settings record at log-in, the panels
// that ask for their action's current lists first, and changes made in the
// panels that reach the server in the saved workflow's step areas.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/panels/steps/StepPanels.h"
#include "tests/client_panels_steps/StepPanelsStandin.h"
#include "tests/support/ClientQtTestMain.h"
// After the model's headers (StepPanelsStandin.h).
#include "platform/files/ServerVolumes.h"

namespace {

// Drives the step panels through a minimal host window and compares both what they show and what
// the server receives. One log-in serves both tests; each opens panels with Host::Open and finds
// their controls by numeric tag. The editing test locks the workflow, changes four steps through
// their panels, unlocks it, and only then decodes the STEPAREA lines read from the server.
constexpr int32_t kPressWorkflow = 7, kStepsWorkflow = 8;
// Step handles in the fixture's workflow; the saved areas are looked up by the same numbers.
constexpr uint32_t kOverlay = 1, kPreflight = 4, kInkKeys = 7, kExport = 11;

class Host : public QWidget, public EditorPanelHost {
 public:
  void refreshEverything() override {}
  void reconfigureAllTabs() override {
    if (panel) panel->configureTab();
  }
  void refreshWorkflowView() override {}
  void setDocumentEdited(bool on) override { edited = on; }
  QWidget* hostWindow() override { return this; }

  // The host owns the panel, and the next Open destroys it, so control pointers taken from an
  // earlier panel must not be used afterwards. The IDs and the host are set before view() is
  // called.
  QVL_EditorPanelController* Open(int32_t workflow, uint32_t step) {
    const StepTabData data = DIZEzuAPI::sharedDIZEzuAPI().tabDataForWorkflow(workflow, step, false);
    panel = QVL_EditorPanelController::panelForTabType(data.panelType, data.interfaceMode);
    panel->setTheWorkflowID(workflow);
    panel->setTheStepID(step);
    panel->setEditorWindowController(this);
    panel->view();
    return panel.get();
  }

  std::unique_ptr<QVL_EditorPanelController> panel;
  bool edited = false;
};

// Reads four bytes, lowest first: 70 C6 00 00 (hex) gives 50800. The top byte is widened to
// unsigned before the shift, as a value of 0x80 or more would not fit a signed int. The caller
// keeps offset + 3 inside the area.
int32_t WordAt(const stepparams::Area& area, size_t offset) {
  return static_cast<int32_t>(area[offset] | area[offset + 1] << 8 | area[offset + 2] << 16 |
                              static_cast<uint32_t>(area[offset + 3]) << 24);
}

}  // namespace

// The section below needs Q_SLOTS, because StepPanelsStandin.h undefines the lower-case macro.
class StandinPanelsTest : public QObject, StandinFixture {
  Q_OBJECT

  Host host;

 private Q_SLOTS:
  void initTestCase() {
    prompter.Install();
    server = LogInForStepPanels(api, config);
    QVERIFY(server);
  }

  void cleanupTestCase() {
    host.panel.reset();
    EndStandinSession(api, server);
  }

  void pressEngineHeadsFromTheServer() {
    QWidget* panel = host.Open(kPressWorkflow, 1);
    auto* coordinator = static_cast<QVL_PressCoordinatorEditorPanelController*>(host.panel.get());
    QCOMPARE(coordinator->headCount(), 3);
    // Positions 1 to 6 carry tags -500 to -505; three heads show positions 1, 3 and 5.
    for (int p = 1; p <= 6; ++p)
      QCOMPARE(ckit::FindByTag(panel, -499 - p)->isVisibleTo(panel), p % 2 == 1);
    // Platforms 1 and 2 both have an instance used below the step.
    QCOMPARE(ckit::FindByTagAs<ckit::PopUpButton>(panel, -506)->count(), 3);
  }

  void changesReachTheSavedWorkflow() {
    CWorkflowDB& workflows = *api.impl()->workflows;
    QCOMPARE(workflows.LockForEdit(kStepsWorkflow, -1), 0);
    // The ink-key panel asks for its action's current lists first.
    QWidget* panel = host.Open(kStepsWorkflow, kInkKeys);
    const std::string asked = server->LineStartingWith("PARAMS");
    // The search starts at the last digit of the number before the final " 1", so the substring
    // holds the last two fields: 4 << 16 | 1 is 262145, giving " 262145 1".
    QCOMPARE(asked.substr(asked.rfind(' ', asked.size() - 3)),
             " " + std::to_string(4u << 16 | 1) + " 1");
    auto* layouts = ckit::FindByTagAs<ckit::PopUpButton>(panel, -620);
    QCOMPARE(layouts->count(), 2);
    layouts->setCurrentIndex(1);
    emit layouts->Chosen(1);
    // The overlay: 2 inches.
    panel = host.Open(kStepsWorkflow, kOverlay);
    auto* offset = ckit::FindByTagAs<QLineEdit>(panel, -380);
    offset->setText("2");
    // setText does not emit editingFinished, so the test sends it itself.
    emit offset->editingFinished();
    // The preflight step's third action list.
    panel = host.Open(kStepsWorkflow, kPreflight);
    auto* third = ckit::FindByTagAs<ckit::PopUpButton>(panel, -603);
    third->setCurrentIndex(2);
    emit third->Chosen(2);
    // The export folder inside a mounted share.
    const std::filesystem::path root(config.path().toStdString());
    std::filesystem::create_directories(root / "out" / "dir");
    // The lambda copies root, so it does not depend on this function's local variable.
    platform::SetServerVolumeSource([root] {
      return std::vector<platform::ServerVolume>{{"/", "/", ""},
                                                 {"out", (root / "out").string(), "host"}};
    });
    panel = host.Open(kStepsWorkflow, kExport);
    // Queued before the click, which asks for the folder at once.
    prompter.QueueChoice({(root / "out" / "dir").string()});
    static_cast<QPushButton*>(ckit::FindByTag(panel, -740))->click();
    platform::SetServerVolumeSource({});
    host.panel.reset();

    QCOMPARE(workflows.UnlockWorkflow(kStepsWorkflow, true, true, -1), 0);
    std::map<uint32_t, stepparams::Area> areas;
    // Reads at most 13 lines and stops at the first that does not parse as a step area.
    for (int i = 0; i < 13; ++i) {
      const auto area = StepAreaOf(server->LineStartingWith("STEPAREA"));
      if (!area) break;
      areas.insert(*area);
    }
    // A step whose area never arrived gets an empty entry from operator[], so its comparison
    // fails.
    QCOMPARE(TextAt(areas[kInkKeys], 4), std::string("Layout B"));
    QCOMPARE(WordAt(areas[kOverlay], 4), 2);
    // 2 inches at 25400 micrometres each.
    QCOMPARE(WordAt(areas[kOverlay], 8), 50800);
    QCOMPARE(TextAt(areas[kPreflight], 180), std::string("List 3"));
    QCOMPARE(TextAt(areas[kExport], 4), std::string("\\\\host\\out\\dir"));
  }
};

CLIENT_QTEST_MAIN(StandinPanelsTest)
#include "StandinPanelsTest.moc"
