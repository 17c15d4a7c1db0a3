// The standard RIP, direct-output and plain RIP panels against the stand-in
// server (fixtures/device-blocks.json): golden menus, stale choices stored
// and marked, a chosen separation in the saved workflow, a page setup change
// rebuilding every tab, the TIFF box, scaling, the colour adjustment sheet,
// the page-setup refresh with a slow, a silent and a vanishing server and a
// panel that goes while it runs (a refresh that read nothing said), the target RIP of a
// direct-output step, and the layouts at both pixel ratios.

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/panels/rip/ColorAdjustmentSheet.h"
#include "Client/panels/rip/DigitalRipPanel.h"
#include "Client/panels/rip/RipPanels.h"
#include "Client/panels/rip/VaroRipPanel.h"
#include "Client/workflow/WorkflowEditor.h"
#include "platform/alert/Alert.h"
#include "platform/clock/Ticks.h"
#include "tests/client_rip/DeviceBlocksSession.h"
#include "tests/client_rip/PanelHost.h"
#include "tests/support/ClientQtTestMain.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Actions/WFAction.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"

namespace {

// Drives the RIP step panels through their widgets and checks the result on both sides, in the
// client's model and in what the server prints. For each test a new server process and a fake
// editor are set up, and Show puts a panel for one workflow step into that editor. The helpers
// then act as the operator on tagged controls, read the step back under the model lock, or steer
// the server with control lines. The editor's edited flag and refresh count tell what the panel
// reported. The id below is 20 in the upper sixteen bits and 2 in the lower, 1310722 in decimal.
constexpr uint32_t kPlateRip = 20u << 16 | 2;

// A null menu gives an empty list, so a control that is not there fails the caller's comparison
// instead of crashing the test.
QStringList Items(ckit::PopUpButton* popUp) {
  QStringList items;
  for (int i = 0; popUp && i < popUp->count(); ++i) items << popUp->itemText(i);
  return items;
}

// The text field of a step area as the server printed it ("STEPAREA handle hex").
std::string AreaText(const std::string& line, size_t offset, size_t size) {
  // The hex digits begin after the last space, two to a byte, so byte 132 of the area starts 264
  // digits further on.
  const size_t hex = line.rfind(' ') + 1;
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    const char c =
        static_cast<char>(std::stoi(line.substr(hex + 2 * (offset + i), 2), nullptr, 16));
    // The first zero byte ends the text; a field filled to its last byte has none and gives all
    // size characters.
    if (c == 0) break;
    text += c;
  }
  return text;
}

}  // namespace

// Qt Test runs the private slots as tests, apart from initTestCase, init and cleanup, which it
// calls around them. They are declared with Q_SLOTS because the slots keyword is undefined above,
// before the Common headers are included.
class RipPanelTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  // One directory serves all tests of the run, while the server and the editor are made anew for
  // each.
  QTemporaryDir config_;
  std::unique_ptr<StandinProcess> server_;
  std::unique_ptr<FakeEditor> editor_;

  int32_t WorkflowId(const char* name) { return WorkflowIdByName(api, name); }
  // Hands the live step to read while the model lock is held. The auto return type copies the
  // result, so no reference to the step leaves the lock; read must not return a pointer into the
  // step either. The workflow and the handle must exist, since neither lookup is checked.
  template <class Read>
  auto OnStep(const char* workflow, uint32_t handle, Read read) {
    CModelLock lock;
    CWorkflowStep* step =
        api.impl()->workflows->FindWorkflowByName(workflow)->StepFromHandle(handle);
    return read(*step);
  }
  // Gives null where the panel has no such control, which directOutputTargetRip uses to prove that
  // one is absent.
  template <class W = QWidget>
  W* Tagged(QWidget* panel, int tag) {
    return ckit::FindByTagAs<W>(panel, tag);
  }
  // Picks an entry as an operator would. A failed check in here returns from this helper only, so
  // the calling test is marked as failed but runs on.
  void Choose(QWidget* panel, int tag, const QString& title) {
    auto* popUp = Tagged<ckit::PopUpButton>(panel, tag);
    QVERIFY(popUp);
    const int index = popUp->findText(title);
    QVERIFY2(index >= 0, qPrintable(title));
    popUp->setCurrentIndex(index);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so it is sent by hand.
    // It also goes out when the entry was already the current one.
    emit popUp->activated(index);
  }
  // Selecting everything first makes the typed keys replace the old text. The field would send
  // editingFinished only on Return or when it loses the focus, so it is sent by hand.
  void Type(QWidget* panel, int tag, const QString& text) {
    auto* field = Tagged<QLineEdit>(panel, tag);
    QVERIFY(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    emit field->editingFinished();
  }
  // Sends a command to the server and requires its CONTROL line before the test goes on.
  void Control(const std::string& line) {
    server_->Control(line);
    QVERIFY(!server_->LineStartingWith("CONTROL").empty());
  }
  bool Refreshing(RipStepPanelBase* panel) { return panel->isRefreshingPageSetups(); }
  // The titles of the alerts shown while `run` runs.
  template <class Run>
  std::vector<std::string> AlertsDuring(Run run) {
    std::vector<std::string> alerts;
    platform::SetAlertHandler([&](const platform::AlertText& a) { alerts.push_back(a.title); });
    run();
    // The handler refers to the local list, so it has to be taken off before this function
    // returns. A failed QVERIFY inside run leaves only the lambda, so this line is still reached.
    platform::SetAlertHandler(nullptr);
    return alerts;
  }
  // Exactly one alert must have come, and only the end of its title is compared; what stands
  // before that sentence is left open.
  static bool SaysNotRead(const std::vector<std::string>& alerts) {
    return alerts.size() == 1 && alerts[0].ends_with(" The RIP's page setups were not read again.");
  }

 private Q_SLOTS:
  void initTestCase() {
    qputenv("CLIENT_HOME", QByteArray(PREPRESS_BINARY_DIR) + "/Client/app");
    RegisterRipPanels();
  }

  void init() {
    server_ = LogInOnDeviceBlocks(api, config_);
    QVERIFY(server_);
    editor_ = std::make_unique<FakeEditor>();
    editor_->resize(820, 560);
  }
  // The editor goes first, before the session that its panels work on is ended.
  void cleanup() {
    editor_.reset();
    EndStandinSession(api, server_);
  }

  // Looks the classes up by their string names, and a failure prints the one that is missing. The
  // two digital panels are checked for registration only; no test here opens them.
  void registeredUnderTheirClassNames() {
    for (const char* name :
         {"QVL_VARORIPEditorPanelController", "QVL_DirectOutputEditorPanelController",
          "QVL_RIPEditorPanelController", "QVL_VARORIPDigitalEditorPanelController",
          "QVL_DirectOutputDigitalEditorPanelController"})
      QVERIFY2(QVL_EditorPanelController::isPanelClassRegistered(name), name);
  }

  void goldenMenusAndAStaleSeparation() {
    // The stale name has to be in the step before the panel is shown, because showing it fills the
    // menus and settles the choice.
    OnStep("Plates", 1, [](CWorkflowStep& s) {
      return s.SetRipText(CWorkflowStep::RipText::kSeparations, "Gone");
    });
    auto* panel = editor_->Show<QVL_VARORIPEditorPanelController>(WorkflowId("Plates"), 1);
    QCOMPARE(Items(Tagged<ckit::PopUpButton>(panel, riptag::kPageSetup)),
             QStringList({"Plates", "Tiff"}));
    QCOMPARE(Items(Tagged<ckit::PopUpButton>(panel, riptag::kSeparations)),
             QStringList({"Composite", "CMYK", "Separated"}));
    // "Gone" is not in the list, so the first entry takes its place, in the menu and, as checked
    // further down, in the step.
    QCOMPARE(Tagged<ckit::PopUpButton>(panel, riptag::kSeparations)->currentText(),
             QString("Composite"));
    QCOMPARE(Tagged<ckit::PopUpButton>(panel, riptag::kColorManagement)->currentText(),
             QString("ICC"));
    QCOMPARE(Tagged<ckit::PopUpButton>(panel, riptag::kRotation)->currentText(), QString("0"));
    // Tone curve and actual press are one field: the tone curve's list is
    // on, the actual press off; with nothing stored each shows its page
    // setup's value, which the RIP uses.
    auto* toneCurve = Tagged<ckit::PopUpButton>(panel, riptag::kToneCurve);
    auto* actualPress = Tagged<ckit::PopUpButton>(panel, riptag::kActualPress);
    QCOMPARE(Items(toneCurve), QStringList({"Curve", "Flat"}));
    QVERIFY(toneCurve->isEnabled() && !actualPress->isEnabled());
    QCOMPARE(toneCurve->currentText(), QString("Curve"));
    QCOMPARE(Items(actualPress), QStringList({"Actual"}));
    // No device of the client has the step's id: "(none)", stored as -1.
    auto* devices = Tagged<ckit::PopUpButton>(panel, riptag::kSystemDevice);
    QCOMPARE(devices->currentText(), QString("(none)"));
    QVERIFY(!Items(devices).contains("!!!"));
    QCOMPARE(OnStep("Plates", 1, [](CWorkflowStep& s) { return s.GetSystemDeviceId(); }), -1);
    QCOMPARE(
        OnStep("Plates", 1,
               [](CWorkflowStep& s) { return s.GetRipText(CWorkflowStep::RipText::kSeparations); }),
        std::string("Composite"));
    // Replacing a stale choice while filling counts as a change, although nobody touched a
    // control.
    QVERIFY(editor_->edited);
  }

  void aChosenSeparationReachesTheSavedWorkflow() {
    const int32_t id = WorkflowId("Plates");
    // The workflow is locked before the panel opens, as the edit ends with unlocking and saving
    // it.
    QCOMPARE(api.lockWorkflowForEdit(id, false), 0);
    auto* panel = editor_->Show<QVL_VARORIPEditorPanelController>(id, 1);
    // Filling the panel may already have set the mark; clearing it makes the later check prove
    // that the choice itself set it.
    editor_->edited = false;
    Choose(panel, riptag::kSeparations, "Separated");
    QVERIFY(editor_->edited);
    QCOMPARE(api.unlockAndSaveWorkflow(id, false, false), 0);
    const std::string area = server_->LineStartingWith("STEPAREA 1 ");
    QVERIFY(!area.empty());
    // The name field takes 32 bytes from byte 132 on. "Separated" fills nine of them and a zero
    // byte ends it.
    QCOMPARE(AreaText(area, 132, 32), std::string("Separated"));
  }

  void aPageSetupChangeRebuildsEveryTab() {
    auto* panel = editor_->Show<QVL_VARORIPEditorPanelController>(WorkflowId("Plates"), 1);
    Choose(panel, riptag::kSeparations, "Separated");
    Choose(panel, riptag::kPageSetup, "Tiff");
    // Two choices were made but only one refresh is counted: a new separation leaves the tabs
    // alone, a new page setup rebuilds them.
    QCOMPARE(editor_->refreshes, 1);
    QCOMPARE(OnStep("Plates", 1, [](CWorkflowStep& s) { return s.GetPageSetupName(); }),
             std::string("Tiff"));
    // The separation chosen under "Plates" does not survive the change; under "Tiff" the step
    // holds "CMYK".
    QCOMPARE(
        OnStep("Plates", 1,
               [](CWorkflowStep& s) { return s.GetRipText(CWorkflowStep::RipText::kSeparations); }),
        std::string("CMYK"));
  }

  void tiffBoxFollowsTheDevice() {
    auto* plates = editor_->Show<QVL_VARORIPEditorPanelController>(WorkflowId("Plates"), 1);
    auto* box = Tagged<QCheckBox>(plates, riptag::kTiffMode);
    QVERIFY(!box->isEnabled() && !box->isChecked());
    // The first panel is deleted before the same editor shows another one.
    delete plates;
    auto* tiff = editor_->Show<QVL_VARORIPEditorPanelController>(WorkflowId("TIFF"), 1);
    QVERIFY(Tagged<QCheckBox>(tiff, riptag::kTiffMode)->isEnabled());
  }

  void scalingIsStoredInThousandths() {
    auto* panel = editor_->Show<QVL_VARORIPEditorPanelController>(WorkflowId("Plates"), 1);
    // A percentage is kept times 1000, so 87.5 becomes 87500. Zero, a negative number and text
    // that is no number all fall back to 100 percent. 99999999 would need 99999999000, more than
    // 32 bits hold, and stops at 2147483647, shown as 2147483.647.
    const struct {
      const char* typed;
      int32_t stored;
      const char* shown;
    } cases[] = {{"87.5", 87500, "87.500"},
                 {"0", 100000, "100.000"},
                 {"-3", 100000, "100.000"},
                 {"abc", 100000, "100.000"},
                 {"99999999", 2147483647, "2147483.647"}};
    // The order matters: "-3" and "abc" are typed when the step already holds 100 percent, so the
    // field must be put right even though the stored value stays the same.
    for (const auto& c : cases) {
      Type(panel, riptag::kScalingX, c.typed);
      QCOMPARE(OnStep("Plates", 1, [](CWorkflowStep& s) { return s.GetScalingXText(); }),
               std::string(c.shown));
      // Shown at once, not only once the panel is filled again.
      QCOMPARE(Tagged<QLineEdit>(panel, riptag::kScalingX)->text(), QString(c.shown));
      // Filling the panel again takes the text from the step, which shows that field and step
      // agree.
      panel->configureTab();
      QCOMPARE(Tagged<QLineEdit>(panel, riptag::kScalingX)->text(), QString(c.shown));
    }
  }

  void colourSheetCancelStoresNothingOkStoresFive() {
    auto* panel = editor_->Show<QVL_VARORIPEditorPanelController>(WorkflowId("Plates"), 1);
    editor_->edited = false;
    Tagged<QPushButton>(panel, riptag::kColorAdjustment)->click();
    QCOMPARE(ckit::CurrentPrompter().OpenSheets().size(), size_t{1});
    auto* sheet =
        qobject_cast<QVL_VARORIP_ColorAdjustment*>(ckit::CurrentPrompter().OpenSheets()[0]);
    QVERIFY(sheet && !sheet->isMono());
    QVERIFY(sheet->CMYKChannels()->isVisibleTo(sheet));
    // While the sheet is open it holds the values and the panel's list is empty.
    QVERIFY(panel->colorAdjustments()->empty());
    sheet->channel(rippanel::Channel::kCyan)->ButtonWithTag(7)->click();
    sheet->findChild<QPushButton*>("cancelButton")->click();
    QVERIFY(!editor_->edited);
    // The 7 clicked for cyan is gone after Cancel, and the list holds the five middle values
    // again.
    QCOMPARE(*panel->colorAdjustments(), rippanel::ColorArray({4, 4, 4, 4, 4}));

    Tagged<QPushButton>(panel, riptag::kColorAdjustment)->click();
    // The pointer is fetched again because it has to be the sheet that is open now, not the
    // cancelled one.
    sheet = qobject_cast<QVL_VARORIP_ColorAdjustment*>(ckit::CurrentPrompter().OpenSheets()[0]);
    sheet->channel(rippanel::Channel::kCyan)->ButtonWithTag(6)->click();
    sheet->channel(rippanel::Channel::kBlack)->ButtonWithTag(2)->click();
    // Pictures are written only when the variable names a directory; they are not compared with
    // anything.
    if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR"))
      sheet->grab().save(
          QString("%1/rip-colour-sheet-x%2.png").arg(shots).arg(sheet->devicePixelRatio()));
    sheet->findChild<QPushButton*>("okButton")->click();
    QVERIFY(editor_->edited);
    // The step hands out into a buffer of six bytes, of which the first five are compared. Cyan is
    // the second and black the fifth, so the clicks on 6 and 2 give 4, 6, 4, 4, 2.
    const std::vector<int> stored = OnStep("Plates", 1, [](CWorkflowStep& s) {
      uint8_t v[6] = {};
      s.GetColorAdjustments(v);
      return std::vector<int>(v, v + 5);
    });
    QCOMPARE(stored, std::vector<int>({4, 6, 4, 4, 2}));
  }

  // ---- The page-setup refresh ------------------------------------------------------

  void aSlowRefreshKeepsTheEditorOpenUntilItLands() {
    auto* panel = editor_->Show<QVL_VARORIPEditorPanelController>(WorkflowId("Plates"), 1);
    // The RIP's page setups change on the server; the panel shows them once
    // it has refreshed.
    Control("action params " + std::to_string(kPlateRip) + " Plates Tiff Proof");
    // The change reaches the client's model some time after the command. Each poll takes the model
    // lock and gives it back, so the update can get in between. The names are read by stepping
    // through the list, so these calls must stay in this order.
    QTRY_VERIFY([&] {
      CModelLock lock;
      CWFAction* action = api.impl()->actions->GetAction(kPlateRip);
      return action && action->Params().GetFirstString(1) == "Plates" &&
             action->Params().GetNextString(1) == "Tiff" &&
             action->Params().GetNextString(1) == "Proof";
    }());
    // The model already has three page setups, but the open panel still shows two, so the third
    // one seen later comes from the refresh.
    QCOMPARE(Items(Tagged<ckit::PopUpButton>(panel, riptag::kPageSetup)),
             QStringList({"Plates", "Tiff"}));
    // The delay keeps the refresh running long enough to check the button, the progress bar and
    // the refused close.
    Control("refreshdelay 400");
    const std::vector<std::string> alerts = AlertsDuring([&] {
      Tagged<QPushButton>(panel, riptag::kRefreshPageSetups)->click();
      QVERIFY(Refreshing(panel));
      QVERIFY(!Tagged(panel, riptag::kRefreshPageSetups)->isVisibleTo(panel));
      QVERIFY(panel->findChild<QProgressBar*>("refreshingPageSetups")->isVisibleTo(panel));
      QVERIFY(!editor_->close());
      QTRY_VERIFY_WITH_TIMEOUT(!Refreshing(panel), 8000);
    });
    // A refresh that succeeds shows no alert.
    QVERIFY(alerts.empty());
    QVERIFY(Tagged(panel, riptag::kRefreshPageSetups)->isVisibleTo(panel));
    QVERIFY(!panel->findChild<QProgressBar*>("refreshingPageSetups")->isVisibleTo(panel));
    QCOMPARE(Items(Tagged<ckit::PopUpButton>(panel, riptag::kPageSetup)),
             QStringList({"Plates", "Tiff", "Proof"}));
    QVERIFY(editor_->close());
  }

  void aSilentServerEndsTheRefreshAtTheLimit() {
    auto* panel = editor_->Show<QVL_VARORIPEditorPanelController>(WorkflowId("Plates"), 1);
    Control("refreshdelay 600000");
    // The manual clock must be in place before the click, so that the refresh measures its limit
    // on it from the start.
    platform::ManualTicks ticks;
    Tagged<QPushButton>(panel, riptag::kRefreshPageSetups)->click();
    // Real time passes here but the manual clock stands still, so the refresh must not give up
    // yet.
    QTest::qWait(300);
    QVERIFY(Refreshing(panel));
    QVERIFY(!editor_->close());
    const std::vector<std::string> alerts = AlertsDuring([&] {
      // Moves the clock by the whole limit at once, so the test need not sit it out.
      ticks.Advance(rippanel::kPageSetupRefreshLimitTicks);
      QTRY_VERIFY_WITH_TIMEOUT(!Refreshing(panel), 5000);
    });
    // The list is checked before its first title is used for the message, as it may be empty.
    QVERIFY2(SaysNotRead(alerts), alerts.empty() ? "no alert" : alerts[0].c_str());
    QVERIFY(Tagged(panel, riptag::kRefreshPageSetups)->isVisibleTo(panel));
    QVERIFY(editor_->close());
  }

  void anActionRemovedDuringTheRefreshEndsIt() {
    auto* panel = editor_->Show<QVL_VARORIPEditorPanelController>(WorkflowId("Plates"), 1);
    // With a delay this long the server's answer cannot be what ends the refresh within the five
    // seconds allowed below.
    Control("refreshdelay 600000");
    Tagged<QPushButton>(panel, riptag::kRefreshPageSetups)->click();
    QVERIFY(Refreshing(panel));
    Control("action removed " + std::to_string(kPlateRip));
    QTRY_VERIFY_WITH_TIMEOUT(!Refreshing(panel), 5000);
    QVERIFY(editor_->close());
  }

  void aPanelThatGoesDuringTheRefreshLetsTheEditorClose() {
    // The QPointer turns null when the panel is destroyed, which is how the test notices it.
    QPointer<QVL_VARORIPEditorPanelController> panel =
        editor_->Show<QVL_VARORIPEditorPanelController>(WorkflowId("Plates"), 1);
    Control("refreshdelay 300");
    Tagged<QPushButton>(panel, riptag::kRefreshPageSetups)->click();
    QVERIFY(!editor_->close());
    // A rebuild of the tabs destroys the panel while the worker polls.
    panel->detachFromEditor();
    // The editor must drop its pointer too, or it would ask a destroyed panel whether it may
    // close.
    editor_->panel = nullptr;
    // The panel is destroyed only when the event loop runs, which the wait on the next line sees
    // to.
    panel->deleteLater();
    QTRY_VERIFY(panel.isNull());
    QVERIFY(editor_->close());
    // The worker ends by itself; its hand-back finds nothing to do.
    QTest::qWait(500);
  }

  // ---- The direct-output and plain RIP panels -------------------------------------------

  void directOutputTargetRip() {
    auto* panel = editor_->Show<QVL_DirectOutputEditorPanelController>(WorkflowId("Multi"), 1);
    auto* target = Tagged<ckit::PopUpButton>(panel, riptag::kTargetRip);
    QCOMPARE(Items(target), QStringList({"Digital RIP", "Plate RIP", "Multi RIP_11", "Multi RIP_12",
                                         "Multi RIP_21"}));
    QCOMPARE(target->currentText(), QString("Multi RIP_11"));
    QVERIFY(!Tagged(panel, riptag::kToneCurve) && !panel->findChild<QLineEdit*>("mediaSize"));
    // The RIP that is already the target changes nothing.
    Choose(panel, riptag::kTargetRip, "Multi RIP_11");
    QCOMPARE(editor_->refreshes, 0);
    Choose(panel, riptag::kTargetRip, "Plate RIP");
    QCOMPARE(editor_->refreshes, 1);
    QCOMPARE(OnStep("Multi", 1, [](CWorkflowStep& s) { return s.GetTargetRIPActionId(); }),
             kPlateRip);
  }

  void plainRipPanelListsItsOwnPageSetups() {
    auto* panel = editor_->Show<QVL_RIPEditorPanelController>(WorkflowId("Plain"), 1);
    auto* menu = Tagged<ckit::PopUpButton>(panel, riptag::kPageSetup);
    QCOMPARE(Items(menu), QStringList({"Standard", "Fine"}));
    QCOMPARE(menu->currentText(), QString("Standard"));
    QVERIFY2(editor_->edited, "the stored name was not offered");
    // Filling the panel asks for the parameters once. The count is two at the end, so choosing
    // "Fine" asks for nothing and the refresh asks once more.
    QCOMPARE(panel->parameterRequests(), 1);
    Choose(panel, riptag::kPageSetup, "Fine");
    QCOMPARE(OnStep("Plain", 1,
                    [](CWorkflowStep& s) { return CRIPStepParams(s.Area()).GetPageSetupName(); }),
             std::string("Fine"));
    // The refresh waits for the panel to be filled again.
    Control("refreshdelay 200");
    Tagged<QPushButton>(panel, riptag::kRefreshPageSetups)->click();
    QVERIFY(!editor_->close());
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isRefreshingPageSetups(), 5000);
    QCOMPARE(panel->parameterRequests(), 2);
    QVERIFY(editor_->close());
  }

  // ---- Layouts -------------------------------------------------------------------------

  void layoutsResizeWithNothingCut() {
    struct Shown {
      const char* name;
      const char* workflow;
      // A function rather than a finished panel, so that each panel is made only when its turn
      // comes and the one before it is gone.
      std::function<QWidget*()> show;
    };
    const Shown panels[] = {
        {"rip-standard", "Plates",
         [&] { return editor_->Show<QVL_VARORIPEditorPanelController>(WorkflowId("Plates"), 1); }},
        {"rip-direct-output", "Multi",
         [&] {
           return editor_->Show<QVL_DirectOutputEditorPanelController>(WorkflowId("Multi"), 1);
         }},
        {"rip-plain", "Plain",
         [&] { return editor_->Show<QVL_RIPEditorPanelController>(WorkflowId("Plain"), 1); }},
    };
    for (const Shown& shown : panels) {
      QWidget* panel = shown.show();
      // The smallest size the editor allows is where a control would be cut first; the short wait
      // lets the layout settle.
      editor_->resize(editor_->minimumSizeHint());
      QTest::qWait(10);
      for (QWidget* w : panel->findChildren<QWidget*>()) {
        // Hidden controls have no settled size, so they are passed over, and so is the progress
        // bar.
        if (!w->isVisibleTo(panel) || qobject_cast<QProgressBar*>(w)) continue;
        // A widget without a minimum size hint reports a width of -1 and passes.
        QVERIFY2(w->width() >= w->minimumSizeHint().width() || w->minimumSizeHint().width() <= 0,
                 qPrintable(QString("%1 %2").arg(shown.name, w->metaObject()->className())));
      }
      for (QPushButton* button : panel->findChildren<QPushButton*>())
        QVERIFY2(!button->icon().isNull(), qPrintable(button->text()));
      if (const char* shots = std::getenv("PREPRESS_SHOTS_DIR")) {
        // The pictures are taken at the preferred size, but at least 760 by 300.
        editor_->resize(editor_->sizeHint().expandedTo(QSize(760, 300)));
        QTest::qWait(10);
        editor_->grab().save(
            QString("%1/%2-x%3.png").arg(shots, shown.name).arg(editor_->devicePixelRatio()));
      }
      // Each panel goes before the next one is shown in the same editor.
      delete panel;
    }
  }
};

// The test class is defined in this source file, so the code moc generates for it has to be
// included after it.
CLIENT_QTEST_MAIN(RipPanelTest)
#include "RipPanelTest.moc"
