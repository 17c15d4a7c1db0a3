// The step panels in an editor stand-in, over workflows put into the
// facade's databases: what each fills from its step and stores for a
// change, and the two mended faults (a press coordinator head whose slot 0
// is empty keeps its platform; family 50 hides the Hammerhead offsets), and
// the press coordinator on a job's own copy of a workflow.
// With STEP_PANEL_SHOTS set, each panel is saved there as a PNG.

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/panels/steps/StepPanels.h"
#include "tests/support/ClientQtTestMain.h"
// The model's headers name a member "slots".
#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Devices/SettingDevices.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"
#include "platform/files/ServerVolumes.h"
#include "tests/Common/WorkflowFixtures.h"

using namespace wftest;

namespace {

constexpr int32_t kOutputs = 101, kPress = 102, kSteps = 103;
// A job whose own workflow copies "Press".
constexpr int32_t kPressJob = 7001;

// The editor window as a list of panels, one per step; a rebuild makes
// them anew.
class Host : public QWidget, public EditorPanelHost {
 public:
  void refreshEverything() override { ++rebuilds; }
  void reconfigureAllTabs() override {
    ++reconfigurations;
    if (panel) panel->configureTab();
  }
  void refreshWorkflowView() override { ++viewRefreshes; }
  void setDocumentEdited(bool on) override { edited = on; }
  QWidget* hostWindow() override { return this; }

  // The panel the editor makes for the step.
  // With `jobWorkflow`, `workflow` is the number of a job whose own copy
  // holds the step.
  QVL_EditorPanelController* Open(int32_t workflow, uint32_t step, bool jobWorkflow = false) {
    const StepTabData data =
        DIZEzuAPI::sharedDIZEzuAPI().tabDataForWorkflow(workflow, step, jobWorkflow);
    panel = QVL_EditorPanelController::panelForTabType(data.panelType, data.interfaceMode);
    panel->setTheWorkflowID(workflow);
    panel->setIsJobWorkflow(jobWorkflow);
    panel->setTheStepID(step);
    panel->setEditorWindowController(this);
    panel->view();
    panel->resize(panel->sizeHint().expandedTo(QSize(420, 200)));
    edited = false;
    return panel.get();
  }

  std::unique_ptr<QVL_EditorPanelController> panel;
  bool edited = false;
  int rebuilds = 0;
  int reconfigurations = 0;
  int viewRefreshes = 0;
};

std::vector<std::string> PageSetup(const std::string& model) {
  return {"CMYK", "ICC",  "Trap",  "(None)", "Imp",    "720",   "100",
          "100",  "true", "false", model,    "0",      "x",     "PF",
          "true", "Off",  "Curve", "Press",  "Actual", "false", "true"};
}

CWorkflowStep* Step(int32_t workflow, uint32_t handle) {
  CWorkflow* w = DIZEzuAPI::sharedDIZEzuAPI().impl()->workflows->GetWorkflow(workflow);
  return w ? w->StepFromHandle(handle) : nullptr;
}

template <class W>
W* Tagged(QWidget* panel, int tag) {
  return ckit::FindByTagAs<W>(panel, tag);
}

// Types the text and ends the editing as the user does.
void Type(QLineEdit* field, const QString& text) {
  field->setText(text);
  emit field->editingFinished();
}

void Choose(ckit::PopUpButton* popUp, int index) {
  popUp->setCurrentIndex(index);
  emit popUp->Chosen(index);
}

void Shoot(QWidget* panel, const char* name) {
  const QByteArray dir = qgetenv("STEP_PANEL_SHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  panel->show();
  QCoreApplication::processEvents();
  const QString file = QStringLiteral("%1/%2-x%3.png")
                           .arg(QString::fromLocal8Bit(dir), QString::fromLatin1(name))
                           .arg(panel->devicePixelRatioF());
  panel->grab().save(file);
  // Nothing is cut off: the panel is at least as large as its layout wants.
  QVERIFY(panel->width() >= panel->minimumSizeHint().width());
  QVERIFY(panel->height() >= panel->minimumSizeHint().height());
}

}  // namespace

class StepPanelsTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  Host host;
  ckit::ScriptedPrompter prompter;
  uint32_t plainOut = 0, prismOut = 0, mSeriesOut = 0, hammerOut = 0, glunzOut = 0;
  uint32_t press = 0;
  uint32_t overlay = 0, copy = 0, filter = 0, preflight = 0, checker = 0, stabilizer = 0,
           inkKey = 0, impose = 0, proof = 0, printJob = 0, exportStep = 0, ticket = 0;
  std::filesystem::path root;

 private Q_SLOTS:
  void initTestCase() {
    // The pictures drawn into the build's resources.
    qputenv("CLIENT_HOME", QByteArray(PREPRESS_BINARY_DIR) + "/Client/app");
    api.Restart();
    prompter.Install();
    RegisterStepPanels();
    CModelLock lock;
    CWFActionDB& catalogue = *api.impl()->actions;
    CWorkflowDB& workflows = *api.impl()->workflows;
    // A RIP action whose page setups name one device of each family.
    CWFAction* rip = AddAction(catalogue, 20, 1, "RIP");
    const std::vector<Block> blocks = {
        {params::kPageSetupMarker, "Proof", PageSetup("M Series Printer")},
        {params::kMSeriesMarker, "Proof", {"0", "0", "High", "true", "Inches"}},
        {params::kPageSetupMarker, "Plain", PageSetup("TIFF")},
        {params::kPageSetupMarker, "Oki", PageSetup("OKI C941")},
        {params::kPageSetupMarker, "Odd", PageSetup("No Such Model")},
        {params::kPageSetupMarker, "Plates", PageSetup("PlateWriter")},
        {params::kLayoutMarker,
         "Plates",
         {"B1", "40", "30", "10", "12", "5", "6", "false", "false"}},
        // A list ends at an empty item: last.
        {"**++**MEDIASIZE**++**",
         "Plates",
         {"B1", "Plate Heidelberg SM74", "335x485mm (13 3/16 x 19 1/16 in)",
          "459x525mm (18 1/16 x20 11/16 in)"}},
    };
    const std::vector<uint8_t> blob = BlobOf({"Proof", "Plain", "Oki", "Odd", "Plates"}, blocks);
    rip->Params().SetParamBlob(blob.data(), blob.size());
    AddAction(catalogue, 21, 1, "Output", 2);
    auto outputs = std::make_unique<CWorkflow>("Outputs", kOutputs, 0, false, 0, 0);
    auto addOutput = [&](const char* pageSetup) {
      const uint32_t r = AddStep(*outputs, catalogue, Id(20, 1), 0);
      const uint32_t o = AddStep(*outputs, catalogue, Id(21, 1), r);
      outputs->StepFromHandle(r)->SetPageSetup(pageSetup);
      return o;
    };
    mSeriesOut = addOutput("Proof");
    plainOut = addOutput("Plain");
    prismOut = addOutput("Oki");
    hammerOut = addOutput("Odd");
    COutputCommonParams(outputs->StepFromHandle(hammerOut)->Area()).SetFamilyCode(50);
    glunzOut = addOutput("Plates");
    workflows.AddWorkflow(std::move(outputs));

    // The press: RIP platforms 1 and 2; instances 1.2 and 2.1 used below
    // the press coordinator step.
    const char* platforms[] = {"11", "12", "21"};
    for (uint16_t i = 0; i < 3; ++i) {
      AddAction(catalogue, 20, i + 2, std::string("Press RIP_") + platforms[i]);
      AddAction(catalogue, 29, i + 1, std::string("Press Direct_") + platforms[i]);
    }
    AddAction(catalogue, 12, 1, "Press Coordinator");
    auto pressFlow = std::make_unique<CWorkflow>("Press", kPress, 0, false, 0, 0);
    press = AddStep(*pressFlow, catalogue, Id(12, 1), 0);
    AddStep(*pressFlow, catalogue, Id(20, 3), press);
    AddStep(*pressFlow, catalogue, Id(20, 4), press);
    auto pressJob = std::make_unique<CJobTicket>(kPressJob, "Press job", "", false);
    pressJob->workflow = *pressFlow;
    api.impl()->jobs->AddJob(std::move(pressJob));
    workflows.AddWorkflow(std::move(pressFlow));
    CSystemDevice* engine = CDbPointers::Instance().GetSystemDeviceDB()->FindOrCreateDevice(2, 77);
    auto* aspen = dynamic_cast<CSystemDeviceAspen*>(engine);
    QVERIFY(aspen);
    aspen->SetHeadCount(3);
    aspen->SetDuplex(1);

    // One step of each other kind.
    auto records = [&](uint16_t type, const std::vector<std::vector<std::string>>& r,
                       uint32_t flags = 0) {
      CWFAction* a = AddAction(catalogue, type, 1, "Step " + std::to_string(type));
      a->flags = flags;
      if (r.empty()) return;
      const std::vector<uint8_t> b = RecordsBlob(type, r);
      a->Params().SetParamBlob(b.data(), b.size());
    };
    records(11, {});
    records(19, {});
    records(14, {{"1", "x", "1"}});
    records(16, {{"Profile A", "Profile B"}, {"List 1", "List 2", "List 3"}});
    records(18, {{"Old"}, {"Unused"}, {"Check 1", "Check 2"}});
    records(15, {{"Job options 1", "Job options 2"}, {"PDF/X-1a", "PDF/X-4"}});
    records(4, {{"Layout A", "Layout B"}}, 1u << 19);
    records(30, {{"Booklet 4up", "Booklet 8up"}});
    records(28, {{"Config 1", "Config 2"}, {"Recognition on", "Recognition off"}});
    records(7, {{"Printer A", "Printer B", "Printer C"}, {"A plain", "A glossy"}, {"B plain"}});
    records(13, {{"\\\\srv\\out\\Default"}});
    records(23, {});
    auto steps = std::make_unique<CWorkflow>("Steps", kSteps, 0, false, 0, 0);
    uint32_t* handles[] = {&overlay, &copy,   &filter, &preflight, &checker,    &stabilizer,
                           &inkKey,  &impose, &proof,  &printJob,  &exportStep, &ticket};
    const uint16_t types[] = {11, 19, 14, 16, 18, 15, 4, 30, 28, 7, 13, 23};
    for (size_t i = 0; i < 12; ++i) *handles[i] = AddStep(*steps, catalogue, Id(types[i], 1), 0);
    workflows.AddWorkflow(std::move(steps));
    workflows.AddWorkflow(std::make_unique<CWorkflow>("Archive", 104, 0, false, 0, 0));
    workflows.AddWorkflow(std::make_unique<CWorkflow>("Rejects", 105, 0, false, 0, 0));
  }

  void plainOutputPanel() {
    QWidget* panel = host.Open(kOutputs, plainOut);
    auto* saving = Tagged<QCheckBox>(panel, -400);
    QVERIFY(saving->isVisibleTo(panel));
    QVERIFY(!panel->findChild<QWidget*>("mediaOptions")->isVisibleTo(panel));
    saving->click();
    QVERIFY(panel->findChild<QWidget*>("mediaOptions")->isVisibleTo(panel));
    QVERIFY(host.edited);
    // Inches stores unit code 2; a gap of 13 inches stops at 12.
    Choose(Tagged<ckit::PopUpButton>(panel, -403), 1);
    Type(Tagged<QLineEdit>(panel, -406), "13");
    {
      CModelLock lock;
      QCOMPARE(int(CStepParams(Step(kOutputs, plainOut)->Area()).Get(COutputStepParams::kUnits)),
               2);
      QCOMPARE(CStepParams(Step(kOutputs, plainOut)->Area()).Get(COutputStepParams::kHorizontalGap),
               304800);
    }
    // The field shows the limited gap at once (it kept 13 until the panel
    // was filled again); a text that is no number stores nothing and shows
    // the stored length again with a beep (it was stored as 0 and shown as
    // typed); a comma is read as the decimal point.
    QCOMPARE(Tagged<QLineEdit>(panel, -406)->text(), QStringLiteral("12"));
    const int beeps = prompter.BeepCount();
    Type(Tagged<QLineEdit>(panel, -404), "4,5");
    for (const char* typed : {"\u00e9-5", "", "1e"}) {
      host.edited = false;
      Type(Tagged<QLineEdit>(panel, -404), typed);
      QVERIFY(!host.edited);
      QCOMPARE(Tagged<QLineEdit>(panel, -404)->text(), QStringLiteral("4.5"));
    }
    QCOMPARE(prompter.BeepCount(), beeps + 3);
    {
      CModelLock lock;
      QCOMPARE(CStepParams(Step(kOutputs, plainOut)->Area()).Get(COutputStepParams::kWidth),
               114300);
    }
    host.panel->configureTab();
    QCOMPARE(Tagged<QLineEdit>(panel, -406)->text(), QStringLiteral("12"));
    Shoot(panel, "EditorPanelVAROOutput");
    // Family 32: only the information text.
    panel = host.Open(kOutputs, prismOut);
    QVERIFY(!Tagged<QCheckBox>(panel, -400)->isVisibleTo(panel));
    QVERIFY(panel->findChild<QLabel*>("prismText")->isVisibleTo(panel));
  }

  void mSeriesAndHammerheadPanels() {
    QWidget* panel = host.Open(kOutputs, mSeriesOut);
    QCOMPARE(host.panel->layoutName(), std::string("EditorPanelVAROOutputMSeries"));
    QVERIFY(panel->findChild<QWidget*>("offsetGroup")->isVisibleTo(panel));
    // Family 48: 1 inch stops at 15700 micrometres, shown again in inches.
    Type(Tagged<QLineEdit>(panel, -427), "1");
    {
      CModelLock lock;
      QCOMPARE(Step(kOutputs, mSeriesOut)->GetHorizontalOffset(), 15700);
    }
    QCOMPARE(Tagged<ckit::Stepper>(panel, -430)->Value(), 15700);
    QCOMPARE(Tagged<QLineEdit>(panel, -427)->text(), QStringLiteral("0.618"));
    // A unit change alone leaves the editor unmarked.
    host.edited = false;
    Choose(Tagged<ckit::PopUpButton>(panel, -429), 1);
    QCOMPARE(Tagged<QLineEdit>(panel, -427)->text(), QStringLiteral("15.7"));
    QVERIFY(!host.edited);
    Shoot(panel, "EditorPanelVAROOutputMSeries");
    // Family 50: no offset limits, so no offsets to set.
    panel = host.Open(kOutputs, hammerOut);
    QCOMPARE(host.panel->layoutName(), std::string("EditorPanelVAROOutputHammerhead"));
    QVERIFY(!panel->findChild<QWidget*>("offsetGroup")->isVisibleTo(panel));
    QVERIFY(Tagged<QCheckBox>(panel, -440));
    Shoot(panel, "EditorPanelVAROOutputHammerhead");
  }

  void glunzPanel() {
    QWidget* panel = host.Open(kOutputs, glunzOut);
    QCOMPARE(host.panel->layoutName(), std::string("EditorPanelVAROOutputGlunz"));
    // Millimetres; a width of 300000 is stored at the limit with a beep.
    Choose(Tagged<ckit::PopUpButton>(panel, -427), 0);
    const int beeps = prompter.BeepCount();
    Type(Tagged<QLineEdit>(panel, -420), "300000");
    QCOMPARE(prompter.BeepCount(), beeps + 1);
    {
      CModelLock lock;
      QVERIFY(std::abs(Step(kOutputs, glunzOut)->GetMediaWidthMicrons(false) - 253999746) <= 1);
    }
    // The limit itself, 9999.99 inches, not a micrometre short of it.
    QCOMPARE(Tagged<QLineEdit>(panel, -420)->text(), QStringLiteral("253999.746"));
    QCOMPARE(panel->findChild<QLabel*>("jobWidth")->text(), QStringLiteral("--"));
    // A comma is read as the decimal point, as in the plain output panel
    // (the width was read as 0).
    Type(Tagged<QLineEdit>(panel, -420), "210,5");
    {
      CModelLock lock;
      QCOMPARE(Step(kOutputs, glunzOut)->GetMediaWidthMicrons(false), 210500);
    }
    Shoot(panel, "EditorPanelVAROOutputGlunz");
  }

  // A media size whose name is longer than the step keeps (32 characters)
  // is chosen, and the panel opened again: the step stays as it was (the
  // panel did not find the cut name and stored the first size instead).
  void glunzMediaSizeSurvivesReopening() {
    for (int chosen : {2, 3, 1}) {
      QWidget* panel = host.Open(kOutputs, glunzOut);
      auto* sizes = Tagged<ckit::PopUpButton>(panel, -426);
      QCOMPARE(sizes->count(), 4);
      Choose(sizes, chosen);
      const QString title = sizes->itemText(chosen);
      stepparams::Area stored{};
      {
        CModelLock lock;
        stored = Step(kOutputs, glunzOut)->Area();
        QCOMPARE(Step(kOutputs, glunzOut)->GetMediaWidthMicrons(false), chosen == 2   ? 335000
                                                                        : chosen == 3 ? 459000
                                                                                      : 605000);
      }
      panel = host.Open(kOutputs, glunzOut);
      QCOMPARE(Tagged<ckit::PopUpButton>(panel, -426)->SelectedTitle(), title);
      CModelLock lock;
      QVERIFY(Step(kOutputs, glunzOut)->Area() == stored);
    }
  }

  void pressCoordinatorPanel() {
    QWidget* panel = host.Open(kPress, press);
    auto* coordinator = static_cast<QVL_PressCoordinatorEditorPanelController*>(host.panel.get());
    QCOMPARE(coordinator->headCount(), 3);
    for (int p = 1; p <= 6; ++p)
      QCOMPARE(ckit::FindByTag(panel, -499 - p)->isVisibleTo(panel), p % 2 == 1);
    // Positions 5, 1, 3 clicked in turn number the heads 1, 2, 3.
    for (int p : {5, 1, 3}) static_cast<QToolButton*>(ckit::FindByTag(panel, -499 - p))->click();
    QCOMPARE(coordinator->buttonState(), (std::array<int32_t, 6>{2, 3, 1, 0, 0, 0}));
    // Platform 1 (only its instance 2 is used) for the head at position 1:
    // slot 0 stays empty, slot 1 holds the direct-output action.
    auto* menu = Tagged<ckit::PopUpButton>(panel, -506);
    QVERIFY(menu->isEnabled());
    QCOMPARE(menu->count(), 3);
    Choose(menu, menu->IndexOfItemWithTag(1));
    {
      CModelLock lock;
      uint8_t order = 0, flag = 0;
      int32_t value = 0;
      Step(kPress, press)->GetPressHeadSetup(0, 0, order, flag, value);
      QCOMPARE(value, 0);
      Step(kPress, press)->GetPressHeadSetup(0, 1, order, flag, value);
      QCOMPARE(value, static_cast<int32_t>(Id(29, 2)));
      QCOMPARE(int(order), 2);
    }
    // Filled again, the head keeps its platform, and a click keeps it too.
    host.panel->configureTab();
    QCOMPARE(menu->SelectedTag(), 1);
    static_cast<QToolButton*>(ckit::FindByTag(panel, -504))->click();
    // All three are numbered: the click on position 5 starts over.
    QCOMPARE(coordinator->buttonState(), (std::array<int32_t, 6>{0, 0, 1, 0, 0, 0}));
    QCOMPARE(coordinator->menuPlatform()[0], 1);
    Shoot(panel, "EditorPanelPressCoordinator");
  }

  void pressCoordinatorOnAJobsOwnWorkflow() {
    // The job's copy offers the platforms the stored workflow offers.
    QWidget* panel = host.Open(kPress, press);
    QStringList stored;
    auto* menu = Tagged<ckit::PopUpButton>(panel, -506);
    for (int i = 0; i < menu->count(); ++i) stored << menu->itemText(i);
    QCOMPARE(stored, QStringList({"-", "Press Direct_1", "Press Direct_2"}));
    panel = host.Open(kPressJob, press, true);
    for (int p : {5, 1, 3}) static_cast<QToolButton*>(ckit::FindByTag(panel, -499 - p))->click();
    menu = Tagged<ckit::PopUpButton>(panel, -506);
    QStringList offered;
    for (int i = 0; i < menu->count(); ++i) offered << menu->itemText(i);
    QCOMPARE(offered, stored);
    Choose(menu, menu->IndexOfItemWithTag(1));
    auto headAction = [this](int32_t job) {
      CModelLock lock;
      CJobTicket* ticket = DIZEzuAPI::sharedDIZEzuAPI().impl()->jobs->FindJob(job);
      uint8_t order = 0, flag = 0;
      int32_t value = 0;
      ticket->workflow.StepFromHandle(press)->GetPressHeadSetup(0, 1, order, flag, value);
      return value;
    };
    QCOMPARE(headAction(kPressJob), static_cast<int32_t>(Id(29, 2)));
    QVERIFY(host.edited);
    // Filled again the head keeps its platform; a click on another head
    // keeps its action (it stored 0 over it).
    host.panel->configureTab();
    QCOMPARE(menu->SelectedTag(), 1);
    static_cast<QToolButton*>(ckit::FindByTag(panel, -504))->click();
    QCOMPARE(headAction(kPressJob), static_cast<int32_t>(Id(29, 2)));
  }

  void overlayPanel() {
    QWidget* panel = host.Open(kSteps, overlay);
    {
      CModelLock lock;
      QCOMPARE(Step(kSteps, overlay)->GetOverlayPosition(), 2);
    }
    QVERIFY(!ckit::FindByTag(panel, -385)->isVisibleTo(panel));
    QVERIFY(panel->findChild<QLabel*>("topBarcode")->isVisibleTo(panel));
    static_cast<QPushButton*>(ckit::FindByTag(panel, -387))->click();
    QVERIFY(!ckit::FindByTag(panel, -387)->isVisibleTo(panel));
    QVERIFY(ckit::FindByTag(panel, -385)->isVisibleTo(panel));
    Type(Tagged<QLineEdit>(panel, -380), "2");
    QCOMPARE(Tagged<ckit::Stepper>(panel, -382)->Value(), 50800);
    host.edited = false;
    Choose(Tagged<ckit::PopUpButton>(panel, -384), 1);
    QCOMPARE(Tagged<QLineEdit>(panel, -380)->text(), QStringLiteral("50.8"));
    QVERIFY(!host.edited);
    {
      CModelLock lock;
      QCOMPARE(Step(kSteps, overlay)->GetOverlayPosition(), 1);
      QCOMPARE(Step(kSteps, overlay)->GetHorizontalOffset(), 50800);
    }
    Shoot(panel, "EditorPanelOverlay");
  }

  void copyAndPageFilterPanels() {
    QWidget* panel = host.Open(kSteps, copy);
    auto* menu = Tagged<ckit::PopUpButton>(panel, -750);
    QCOMPARE(menu->count(), 4);  // every workflow but "Steps"
    QVERIFY(menu->IndexOfItemWithTag(kSteps) < 0);
    {
      CModelLock lock;
      QCOMPARE(Step(kSteps, copy)->GetCopyTargetWorkflowName(), std::string("Archive"));
      QVERIFY(Step(kSteps, copy)->GetExpandGroupFile());
    }
    Shoot(panel, "EditorPanelCopy");
    panel = host.Open(kSteps, filter);
    QVERIFY(!Tagged<QLineEdit>(panel, -532)->isEnabled());
    Tagged<QCheckBox>(panel, -530)->click();
    QVERIFY(Tagged<QLineEdit>(panel, -532)->isEnabled());
    Type(Tagged<QLineEdit>(panel, -533), "4");
    Type(Tagged<QLineEdit>(panel, -532), "7");
    QCOMPARE(Tagged<QLineEdit>(panel, -533)->text(), QStringLiteral("7"));
    {
      CModelLock lock;
      QCOMPARE(Step(kSteps, filter)->GetPageFilterRangeEnd(), 7);
    }
    Shoot(panel, "EditorPanelPFA");
  }

  void preflightAndActionListPanels() {
    QWidget* panel = host.Open(kSteps, preflight);
    QCOMPARE(Tagged<ckit::PopUpButton>(panel, -603)->count(), 3);
    Choose(Tagged<ckit::PopUpButton>(panel, -603), 2);
    {
      CModelLock lock;
      CWorkflowStep* s = Step(kSteps, preflight);
      QCOMPARE(s->GetActionList(2), std::string("List 3"));
      QCOMPARE(s->GetActionList(0), std::string("List 1"));
      QCOMPARE(s->GetPreflightFailWorkflow(), std::string("Archive"));
    }
    Shoot(panel, "EditorPanelPreflight");
    struct Case {
      uint32_t* step;
      const char* layout;
      int tag;
      int items;
    };
    const Case cases[] = {{&checker, "EditorPanelPDFChecker", -720, 2},
                          {&stabilizer, "EditorPanelStabilizer", -711, 2},
                          {&inkKey, "EditorPanelZuzudiruv", -620, 2},
                          {&impose, "EditorPanelVevavuImpose", -641, 4},
                          {&proof, "EditorPanelQuillmark", -681, 2},
                          {&printJob, "EditorPanelPrintJob", -661, 2}};
    for (const Case& c : cases) {
      panel = host.Open(kSteps, *c.step);
      QCOMPARE(host.panel->layoutName(), std::string(c.layout));
      QCOMPARE(Tagged<ckit::PopUpButton>(panel, c.tag)->count(), c.items);
      Shoot(panel, c.layout);
    }
    // The ink-key switch is offered for flag bit 19.
    panel = host.Open(kSteps, inkKey);
    QVERIFY(Tagged<QCheckBox>(panel, -621)->isVisibleTo(panel));
  }

  // The configuration menu follows the printer at once, and the step never
  // keeps a configuration its printer does not offer: Printer B was stored
  // with "A glossy" (the menu still offered A's), and the next filling put
  // "B plain" in its place, marking the window edited.
  void printJobConfigurationsFollowThePrinter() {
    QWidget* panel = host.Open(kSteps, printJob);
    auto* printers = Tagged<ckit::PopUpButton>(panel, -660);
    auto* configurations = Tagged<ckit::PopUpButton>(panel, -661);
    const auto titles = [configurations] {
      QStringList all;
      for (int i = 0; i < configurations->count(); ++i) all << configurations->itemText(i);
      return all.join(',');
    };
    const auto stored = [this] {
      CModelLock lock;
      const CWorkflowStep* s = Step(kSteps, printJob);
      return QString::fromStdString(s->GetPrinterName() + "/" + s->GetPrinterConfig());
    };
    Choose(printers, 0);
    Choose(configurations, 1);
    QCOMPARE(stored(), QString("Printer A/A glossy"));
    const struct {
      int printer;
      const char* offered;
      const char* stored;
    } cases[] = {
        {1, "B plain", "Printer B/B plain"},
        {0, "A plain,A glossy", "Printer A/A plain"},
        // No configuration record for C: none offered, none kept.
        {2, "", "Printer C/"},
    };
    for (const auto& c : cases) {
      host.edited = false;
      Choose(printers, c.printer);
      QCOMPARE(titles(), QString(c.offered));
      QCOMPARE(configurations->isEnabled(), *c.offered != 0);
      QCOMPARE(stored(), QString(c.stored));
      QVERIFY(host.edited);
    }
    // Filling the panel again stops with -20012 for C and changes nothing.
    QCOMPARE(host.panel->configureTab(), -20012);
    QCOMPARE(stored(), QString("Printer C/"));
    // Filled again on B, the stored pair stands: nothing to replace.
    Choose(printers, 1);
    host.edited = false;
    QCOMPARE(host.panel->configureTab(), 0);
    QCOMPARE(stored(), QString("Printer B/B plain"));
    QVERIFY(!host.edited);
  }

  // Filled for a printer the action lists no configurations for, the panel
  // keeps none, as when that printer is chosen: the step held another
  // printer's (every later save sent it), the menu showed it. The menu is
  // emptied and off, the configuration cleared, the window marked, and the
  // filling ends as every filling does (the pause-after box shows the
  // step's switch). A record for the printer that names no configuration
  // is the same as none (the held one stayed there), but not a missing one.
  void printJobFilledForAPrinterWithoutConfigurations() {
    QWidget* panel = host.Open(kSteps, printJob);
    auto* printers = Tagged<ckit::PopUpButton>(panel, -660);
    auto* configurations = Tagged<ckit::PopUpButton>(panel, -661);
    const auto listRecordForC = [&](bool listed) {
      std::vector<std::vector<std::string>> records = {
          {"Printer A", "Printer B", "Printer C"}, {"A plain", "A glossy"}, {"B plain"}};
      if (listed) records.push_back({});
      const std::vector<uint8_t> b = RecordsBlob(7, records);
      CModelLock lock;
      Step(kSteps, printJob)->GetAction()->Params().SetParamBlob(b.data(), b.size());
    };
    const struct {
      bool emptyRecord;
      bool chosen;  // Printer C chosen from the menu, else the panel filled
      const char* held;
      bool marked;
    } cases[] = {
        {false, false, "A glossy", true}, {false, false, "", false},
        {true, false, "A glossy", true},  {true, false, "", false},
        {true, true, "A glossy", true},
    };
    for (const auto& c : cases) {
      const QString where = QStringLiteral("%1 record, %2, \"%3\" held")
                                .arg(c.emptyRecord ? "empty" : "no")
                                .arg(c.chosen ? "chosen" : "filled")
                                .arg(c.held);
      listRecordForC(c.emptyRecord);
      {
        CModelLock lock;
        CWorkflowStep* s = Step(kSteps, printJob);
        s->SetPrinterName(c.chosen ? "Printer A" : "Printer C");
        s->SetPrinterConfig(c.held);
        s->pauseAfter = true;
      }
      host.panel->pauseAfter()->setChecked(false);
      host.edited = false;
      if (c.chosen) {
        QCOMPARE(host.panel->configureTab(), 0);
        QVERIFY2(configurations->count() == 2, qPrintable(where));
        host.edited = false;
        Choose(printers, 2);
      } else {
        QVERIFY2(host.panel->configureTab() == (c.emptyRecord ? 0 : -20012), qPrintable(where));
      }
      QVERIFY2(configurations->count() == 0, qPrintable(where));
      QVERIFY2(!configurations->isEnabled(), qPrintable(where));
      QVERIFY(host.panel->pauseAfter()->isChecked());
      QVERIFY2(host.edited == c.marked, qPrintable(where));
      CModelLock lock;
      QVERIFY2(Step(kSteps, printJob)->GetPrinterConfig().empty(), qPrintable(where));
    }
    listRecordForC(false);
    CModelLock lock;
    Step(kSteps, printJob)->pauseAfter = false;
  }

  void exportAndTicketPanels() {
    QWidget* panel = host.Open(kSteps, exportStep);
    QCOMPARE(panel->findChild<QLineEdit*>("exportPath")->text(),
             QStringLiteral("\\\\srv\\out\\Default"));
    QVERIFY(!ckit::FindByTag(panel, -741)->isEnabled());
    root = std::filesystem::path(QDir::tempPath().toStdString()) /
           ("step-panels-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(root / "share" / "dir");
    std::filesystem::create_directories(root / "local");
    const std::string japanese = "\u65e5\u672c";
    std::string kanji;  // 62 characters, 186 bytes in UTF-8, 124 in Shift JIS
    for (int i = 0; i < 31; ++i) kanji += japanese;
    std::string accents;  // 85 characters, 170 bytes in UTF-8, 85 in Latin 1
    for (int i = 0; i < 85; ++i) accents += "\u00e9";
    // "\\host\share\" is 13 bytes; the server's path field holds 259.
    const std::filesystem::path wide = root / "share" / std::string(160, 'x');
    const std::filesystem::path fits = wide / accents;  // 259 bytes in Latin 1
    struct Refusal {
      std::filesystem::path folder;
      ClientTextEncoding encoding;
      const char* code;
    };
    const Refusal refusals[] = {
        {root / "local", ClientTextEncoding::kISOLatin1, "-25003"},
        {root / "share" / japanese, ClientTextEncoding::kISOLatin1, "-25006"},
        // More than the step keeps (it was stored cut: another folder).
        {wide / std::string(160, 'y'), ClientTextEncoding::kISOLatin1, "-25007"},
        // 260 bytes, one past the server's field.
        {wide / std::string(86, 'z'), ClientTextEncoding::kISOLatin1, "-25007"},
        // 138 characters but 262 bytes in Shift JIS.
        {root / "share" / kanji / kanji, ClientTextEncoding::kShiftJIS, "-25007"},
        // 194 characters but 274 bytes in UTF-8.
        {root / "share" / std::string(100, 'x') / accents.substr(0, 160), ClientTextEncoding::kUTF8,
         "-25007"}};
    for (const Refusal& r : refusals) std::filesystem::create_directories(r.folder);
    std::filesystem::create_directories(fits);
    platform::SetServerVolumeSource([this] {
      return std::vector<platform::ServerVolume>{{"/", "/", ""},
                                                 {"share", (root / "share").string(), "host"}};
    });
    // A folder the step cannot hold stores nothing and says why with its
    // code: a local folder, one the client encoding cannot name, one longer
    // than the step or the server's path field keeps, counted in the client
    // encoding's bytes (a long one was said to be on no server volume, and
    // characters were counted in place of bytes).
    const ClientTextEncoding encoding = api.clientEncoding();
    for (const Refusal& r : refusals) {
      api.setServerTextEncoding(r.encoding);
      prompter.ClearRecords();
      prompter.QueueChoice({r.folder.string()});
      static_cast<QPushButton*>(ckit::FindByTag(panel, -740))->click();
      CModelLock lock;
      QCOMPARE(
          QString::fromStdString(CExportPathParam(Step(kSteps, exportStep)->Area()).GetText(false)),
          QString());
      QCOMPARE(prompter.AlertTitles().size(), size_t{1});
      QVERIFY2(prompter.AlertTitles()[0].ends_with("The export folder was not changed."),
               prompter.AlertTitles()[0].c_str());
      QCOMPARE(QString::fromStdString(prompter.Records().back().message), QString(r.code));
    }
    // 259 bytes in Latin 1 fit, stored in the client encoding.
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    prompter.ClearRecords();
    prompter.QueueChoice({fits.string()});
    static_cast<QPushButton*>(ckit::FindByTag(panel, -740))->click();
    QVERIFY(prompter.AlertTitles().empty());
    {
      CModelLock lock;
      const std::string stored = CExportPathParam(Step(kSteps, exportStep)->Area()).GetText(false);
      QCOMPARE(stored.size(), size_t{259});
      QCOMPARE(stored.substr(0, 14), std::string("\\\\host\\share\\x"));
      QCOMPARE(stored.back(), '\xe9');
    }
    api.setServerTextEncoding(encoding);
    prompter.QueueChoice({(root / "share" / "dir").string()});
    static_cast<QPushButton*>(ckit::FindByTag(panel, -740))->click();
    {
      CModelLock lock;
      QCOMPARE(CExportPathParam(Step(kSteps, exportStep)->Area()).GetText(false),
               std::string("\\\\host\\share\\dir"));
    }
    QVERIFY(ckit::FindByTag(panel, -741)->isEnabled());
    QVERIFY(host.edited);
    Shoot(panel, "EditorPanelExport");
    static_cast<QPushButton*>(ckit::FindByTag(panel, -741))->click();
    QCOMPARE(panel->findChild<QLineEdit*>("exportPath")->text(),
             QStringLiteral("\\\\srv\\out\\Default"));
    platform::SetServerVolumeSource({});
    std::filesystem::remove_all(root);

    panel = host.Open(kSteps, ticket);
    auto* notes = Tagged<QPlainTextEdit>(panel, -731);
    QTest::keyClicks(notes, "line 1");
    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, "line 2");
    {
      CModelLock lock;
      QCOMPARE(CTicketNotesParam(Step(kSteps, ticket)->Area()).GetText(false),
               std::string("line 1\nline 2"));
    }
    // Notes the step cannot keep are taken back, the stored text shown
    // again: characters the client encoding cannot hold (they were stored
    // as their UTF-8 bytes) with the alert of such texts, a character past
    // the longest notes with a beep (the stored notes were cut short of
    // what was shown).
    // The cursor stays where the operator typed (it went to the end).
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    prompter.ClearRecords();
    const auto typeAt = [notes](int position, const char* text) {
      QTextCursor cursor = notes->textCursor();
      cursor.setPosition(position);
      notes->setTextCursor(cursor);
      notes->insertPlainText(QString::fromUtf8(text));
    };
    typeAt(4, " \u65e5\u672c");
    QCOMPARE(notes->toPlainText(), QString("line 1\nline 2"));
    QCOMPARE(notes->textCursor().position(), 4);
    QCOMPARE(prompter.AlertTitles().size(), size_t{1});
    const std::string full(CTicketNotesParam::kLongest, 'n');
    notes->setPlainText(QString::fromStdString(full));
    const int beeps = prompter.BeepCount();
    typeAt(100, "\u00e9");
    QCOMPARE(prompter.BeepCount(), beeps + 1);
    QCOMPARE(notes->toPlainText(), QString::fromStdString(full));
    QCOMPARE(notes->textCursor().position(), 100);
    typeAt(static_cast<int>(full.size()), "x");
    QCOMPARE(notes->textCursor().position(), static_cast<int>(full.size()));
    notes->setPlainText(QString("caf\u00e9 line"));
    api.setServerTextEncoding(encoding);
    {
      CModelLock lock;
      QCOMPARE(CTicketNotesParam(Step(kSteps, ticket)->Area()).GetText(false),
               std::string("caf\xe9 line"));
    }
    Tagged<QCheckBox>(panel, -730)->click();
    QVERIFY(!notes->isVisibleTo(panel));
    Shoot(panel, "EditorPanelPJTicket");
  }

  // Ticking "Full page proof" hides the notes and the box stays where it
  // was clicked (it was centred in the panel, about 110 pixels lower, so a
  // second click in the same place missed it); unticked, it stays too.
  void theFullPageProofBoxStaysWhereItWasClicked() {
    QWidget* panel = host.Open(kSteps, ticket);
    panel->resize(420, 300);
    panel->show();
    auto* box = Tagged<QCheckBox>(panel, -730);
    auto* notes = Tagged<QPlainTextEdit>(panel, -731);
    if (box->isChecked()) box->click();
    QTRY_VERIFY(notes->isVisible());
    // On the box's square, where the operator clicks.
    const QPoint square(8, box->height() / 2);
    const QPoint clicked = box->mapTo(panel, square);
    for (const bool hidden : {true, false}) {
      QWidget* under = panel->childAt(clicked);
      QCOMPARE(under, static_cast<QWidget*>(box));
      QTest::mouseClick(under, Qt::LeftButton, {}, square);
      QTRY_COMPARE(notes->isVisible(), !hidden);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QCOMPARE(box->isChecked(), hidden);
      QCOMPARE(box->mapTo(panel, square), clicked);
    }
    panel->hide();
  }

  void smartExportPanel() {
    auto panel = std::make_unique<QVL_SmartExportEditorPanelController>();
    panel->setTheWorkflowID(kOutputs);
    {
      CModelLock lock;
      panel->setTheStepID(Step(kOutputs, plainOut)->GetParentHandle());
    }
    panel->view();
    // The RIP action's first record: its first two names.
    QCOMPARE(panel->findChild<QLineEdit*>("exportPath1")->text(), QStringLiteral("Page setups"));
    QVERIFY(!panel->findChild<QPushButton*>("browseButton1")->isEnabled());
    Shoot(panel.get(), "EditorPanelSmartExport");
  }
};

CLIENT_QTEST_MAIN(StepPanelsTest)
#include "StepPanelsTest.moc"
