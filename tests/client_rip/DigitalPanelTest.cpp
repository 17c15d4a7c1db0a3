// The digital RIP and digital direct-output panels against the stand-in
// server (fixtures/device-blocks.json): the printer settings button and
// sheet of an OKI step, the print quality box by family, the mono colour
// sheet of a print-head controller, the Select RIPs sheet of a synchronised
// group (stored, and a job's own copy), the calibration, tone curve and page
// feature menus showing the step's values, and the direct-output panel's
// groups, limits, offsets, units, nudges, destination and output options;
// the layouts at both pixel ratios.

#include <cjson/cJSON.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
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
#include "Client/panels/rip/OkiDeviceSettingsSheet.h"
#include "Client/panels/rip/RipPanels.h"
#include "Client/panels/rip/SelectRipsSheet.h"
#include "tests/client_rip/DeviceBlocksSession.h"
#include "tests/client_rip/PanelHost.h"
#include "tests/support/ClientQtTestMain.h"

#undef slots
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Actions/WFAction.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"
#include "platform/alert/Alert.h"

using Digital = QVL_VARORIPDigitalEditorPanelController;
using DirectDigital = QVL_DirectOutputDigitalEditorPanelController;

namespace {

// A null popup gives an empty list, so a menu that is not found shows up as a failed comparison.
QStringList Items(ckit::PopUpButton* popUp) {
  QStringList items;
  for (int i = 0; popUp && i < popUp->count(); ++i) items << popUp->itemText(i);
  return items;
}

}  // namespace

// Each test runs against a server of its own: init starts it and cleanup ends it, so what one test
// stores in a workflow does not reach the next. The tests work a panel's or sheet's controls as an
// operator would, then read the result from the step in the client's model through OnStep.
class DigitalPanelTest : public QObject {
  Q_OBJECT

  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  // One directory for the life of the test object, handed to each log-in; it is removed with the
  // object.
  QTemporaryDir config_;
  std::unique_ptr<StandinProcess> server_;
  std::unique_ptr<FakeEditor> editor_;

  int32_t WorkflowId(const char* name) { return WorkflowIdByName(api, name); }
  // Runs read on the step with the model locked. The plain auto return type makes the result a
  // copy, so it can be used after the lock is released; read must not hand out pointers into the
  // step. The workflow and the handle have to exist, since neither lookup is checked.
  template <class Read>
  auto OnStep(const char* workflow, uint32_t handle, Read read) {
    CModelLock lock;
    CWorkflowStep* step =
        api.impl()->workflows->FindWorkflowByName(workflow)->StepFromHandle(handle);
    return read(*step);
  }
  template <class W = QWidget>
  W* Tagged(QWidget* panel, int tag) {
    return ckit::FindByTagAs<W>(panel, tag);
  }
  // Null unless exactly one sheet is open and it has the asked type, so a sheet left open by an
  // earlier step makes the next lookup fail.
  template <class Sheet>
  Sheet* OpenSheet() {
    const std::vector<QDialog*> sheets = ckit::CurrentPrompter().OpenSheets();
    return sheets.size() == 1 ? qobject_cast<Sheet*>(sheets[0]) : nullptr;
  }
  // Picks an item as an operator would. Setting the index from code does not emit activated, which
  // Qt keeps for the user's own choice, so the signal is sent by hand. A failed QVERIFY leaves
  // just this helper: the test is marked failed, but the calling function runs on.
  void Choose(QWidget* panel, int tag, const QString& title) {
    auto* popUp = Tagged<ckit::PopUpButton>(panel, tag);
    QVERIFY(popUp);
    const int index = popUp->findText(title);
    QVERIFY2(index >= 0, qPrintable(title));
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
  }
  // Selecting the old text first makes the typed text replace it. A line edit reports
  // editingFinished on Return or when it loses the focus; neither happens here, so the signal is
  // emitted by hand.
  void Type(QWidget* panel, int tag, const QString& text) {
    auto* field = Tagged<QLineEdit>(panel, tag);
    QVERIFY(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    emit field->editingFinished();
  }
  // Reads a key from the parameter block of the step with handle 1. A key that is absent or does
  // not hold a JSON string gives "(missing)", which keeps it apart from a stored empty string. It
  // also means that the "false" expected for OkiDuplex is a string and not a JSON boolean.
  std::string DeviceJson(const char* workflow, const char* key) {
    const std::string json =
        OnStep(workflow, 1, [](CWorkflowStep& s) { return s.GetParamBlockJson(); });
    cJSON* root = cJSON_Parse(json.c_str());
    const cJSON* item = cJSON_GetObjectItem(root, key);
    // Copied into a std::string before the tree that owns the characters is deleted.
    std::string value = cJSON_IsString(item) ? item->valuestring : "(missing)";
    cJSON_Delete(root);
    return value;
  }

 private Q_SLOTS:
  // Run once before the first test, so that the panel classes are registered by the time a test
  // shows one.
  void initTestCase() { RegisterRipPanels(); }

  void init() {
    server_ = LogInOnDeviceBlocks(api, config_);
    QVERIFY(server_);
    editor_ = std::make_unique<FakeEditor>();
    editor_->resize(900, 640);
  }
  // Qt Test calls this after a failed test too. The editor goes first, while the session its
  // panels work on is still there.
  void cleanup() {
    editor_.reset();
    EndStandinSession(api, server_);
  }

  void deviceButtonAndPrintQualityByFamily() {
    const struct {
      const char* workflow;
      bool configure;
      bool quality;
    } cases[] = {{"OKI", true, false},
                 {"M Series", false, true},
                 {"NxM", false, false},
                 {"Aspen", false, false}};
    for (const auto& c : cases) {
      auto* panel = editor_->Show<Digital>(WorkflowId(c.workflow), 1);
      // isVisibleTo asks whether the widget would show if the panel did, so the answer does not
      // depend on the window being on screen.
      QCOMPARE(Tagged(panel, riptag::kConfigureDevice)->isVisibleTo(panel), c.configure);
      QCOMPARE(panel->findChild<QGroupBox*>("printQualityBox")->isVisibleTo(panel), c.quality);
      if (c.quality)
        QCOMPARE(panel->findChild<QLineEdit*>("printQuality")->text(), QString("High"));
      if (c.configure) ShootWindow(editor_.get(), "rip-digital");
      // Removed before the next row builds its own panel in the same editor.
      delete panel;
    }
  }

  void printerSettingsSheet() {
    auto* panel = editor_->Show<Digital>(WorkflowId("OKI"), 1);
    // Cleared after the panel is built, so that what follows tests the sheet alone.
    editor_->edited = false;
    const std::string before =
        OnStep("OKI", 1, [](CWorkflowStep& s) { return s.GetParamBlockJson(); });
    // Cancel: nothing stored, the editor stays unmarked.
    Tagged<QPushButton>(panel, riptag::kConfigureDevice)->click();
    auto* sheet = OpenSheet<QVL_VARORIP_OKIC9DeviceSettings>();
    QVERIFY(sheet);
    QCOMPARE(Items(sheet->popUp(0)), QStringList({"A4", "A3", "SRA3"}));
    QCOMPARE(sheet->popUp(0)->currentText(), QString("A3"));
    QVERIFY(sheet->check(rippanel::kOkiDuplexSwitch)->isChecked());
    // The step holds duplex on, so one click turns it off, and the edge menu goes off with it.
    sheet->check(rippanel::kOkiDuplexSwitch)->click();
    QVERIFY(!sheet->popUp(rippanel::kOkiDuplexEdgeMenu)->isEnabled());
    sheet->findChild<QPushButton*>("cancelButton")->click();
    QVERIFY(!editor_->edited);
    // The whole parameter block is compared, so a change to any of its settings by the cancelled
    // sheet would be noticed.
    QCOMPARE(OnStep("OKI", 1, [](CWorkflowStep& s) { return s.GetParamBlockJson(); }), before);

    // OK with duplex off and the spot colour "Clear".
    Tagged<QPushButton>(panel, riptag::kConfigureDevice)->click();
    sheet = OpenSheet<QVL_VARORIP_OKIC9DeviceSettings>();
    QVERIFY(sheet);
    // The cancelled click was not stored, so the new sheet starts with duplex on again and a
    // single click turns it off.
    sheet->check(rippanel::kOkiDuplexSwitch)->click();
    auto* spot = sheet->popUp(rippanel::kOkiSpotColorMenu);
    spot->setCurrentIndex(spot->findText("Clear"));
    emit spot->activated(spot->currentIndex());
    // Choosing "Clear" sets the order of superposition by itself and locks its menu; the test
    // never touches that menu, yet the value is among those stored on OK.
    QCOMPARE(sheet->popUp(rippanel::kOkiSuperpositionMenu)->currentText(),
             QString(rippanel::kTonerOnColor));
    QVERIFY(!sheet->popUp(rippanel::kOkiSuperpositionMenu)->isEnabled());
    sheet->resize(sheet->sizeHint());
    ShootWindow(sheet, "rip-printer-settings");
    sheet->findChild<QPushButton*>("okButton")->click();
    QVERIFY(editor_->edited);
    QCOMPARE(DeviceJson("OKI", "OkiDuplex"), std::string("false"));
    QCOMPARE(DeviceJson("OKI", "OkiSpotColor"), std::string("Clear"));
    QCOMPARE(DeviceJson("OKI", "OkiOrderOfSuperposition"), std::string(rippanel::kTonerOnColor));
    QCOMPARE(DeviceJson("OKI", "OkiMediaSize"), std::string(""));
  }

  // Calibration, tone curve and page feature show the value the step holds,
  // an item of its own where the layout has none, and opening the panel
  // stores nothing: they showed "Default" and "None" whatever was stored.
  void layoutMenusShowTheStepsValues() {
    using Setting = CWorkflowStep::RipText;
    const int32_t id = WorkflowId("M Series");
    // OnStep returns the area by value, so a result kept in a variable is a snapshot that later
    // changes to the step leave alone.
    const auto area = [this] {
      return OnStep("M Series", 1, [](CWorkflowStep& s) { return s.Area(); });
    };
    const auto held = [this](Setting setting) {
      return QString::fromStdString(
          OnStep("M Series", 1, [setting](CWorkflowStep& s) { return s.GetRipText(setting); }));
    };
    auto* panel = editor_->Show<Digital>(id, 1);
    // These two values are in the menus and can be chosen there. "Contone" is not in the tone
    // curve menu, so it is written straight into the step below.
    Choose(panel, riptag::kCalibration, "Linear");
    Choose(panel, riptag::kPageFeature, "Crop marks");
    OnStep("M Series", 1,
           [](CWorkflowStep& s) { return s.SetRipText(Setting::kToneCurve, "Contone"); });
    QCOMPARE(held(Setting::kCalibrationSet), QString("Linear"));
    QCOMPARE(held(Setting::kPageFeature), QString("Crop marks"));
    // The panel is built anew below, so that its menus are filled from the stored values and not
    // left over from the choices just made.
    delete panel;

    const auto before = area();
    editor_->edited = false;
    panel = editor_->Show<Digital>(id, 1);
    // The first and last menus keep their own three items, because the stored value is among them.
    // The tone curve menu has "Default", "Soft" and "Hard" and gets "Contone" added at the end.
    const struct {
      int tag;
      const char* shown;
      QStringList items;
    } cases[] = {
        {riptag::kCalibration, "Linear", {"Default", "Linear", "Gamma 1.8"}},
        {riptag::kToneCurve, "Contone", {"Default", "Soft", "Hard", "Contone"}},
        {riptag::kPageFeature, "Crop marks", {"None", "Crop marks", "Registration marks"}},
    };
    for (const auto& c : cases) {
      auto* menu = Tagged<ckit::PopUpButton>(panel, c.tag);
      QCOMPARE(menu->currentText(), QString(c.shown));
      QCOMPARE(Items(menu), c.items);
    }
    QVERIFY(!editor_->edited);
    // The mark alone would miss a value written without marking the editor, so the bytes are
    // compared as well.
    QVERIFY(area() == before);
    // Another choice: the item added for the earlier value goes.
    Choose(panel, riptag::kToneCurve, "Soft");
    QCOMPARE(held(Setting::kToneCurve), QString("Soft"));
    // Fills the menus from the step again. The step now holds "Soft", which the menu has, so no
    // item is added and three are left.
    panel->configureTab();
    QCOMPARE(Items(Tagged<ckit::PopUpButton>(panel, riptag::kToneCurve)),
             QStringList({"Default", "Soft", "Hard"}));
    QCOMPARE(Tagged<ckit::PopUpButton>(panel, riptag::kToneCurve)->currentText(), QString("Soft"));
  }

  void monoColourSheetOfAPrintHeadController() {
    OnStep("Meteor", 1, [](CWorkflowStep& s) {
      const uint8_t values[6] = {4, 3, 5, 2, 6, 0};
      return s.SetColorAdjustments(values);
    });
    auto* panel = editor_->Show<Digital>(WorkflowId("Meteor"), 1);
    // The sixth value was stored as 0 and reads as 1 in the panel; the other five come through as
    // stored.
    QCOMPARE(*panel->colorAdjustments(), rippanel::ColorArray({4, 3, 5, 2, 6, 1}));
    Tagged<QPushButton>(panel, riptag::kColorAdjustment)->click();
    auto* sheet = OpenSheet<QVL_VARORIP_ColorAdjustment>();
    QVERIFY(sheet && sheet->isMono());
    // The single mono channel shows the fifth value, 6, and not the first, 4.
    QCOMPARE(sheet->channel(rippanel::Channel::kAll)->SelectedTag(), 6);
    QVERIFY(!sheet->CMYKChannels()->isVisibleTo(sheet));
    QVERIFY(!sheet->colorWheel()->isVisibleTo(sheet));
    ShootWindow(sheet, "rip-colour-sheet-mono");
    sheet->findChild<QPushButton*>("okButton")->click();
    const std::vector<int> stored = OnStep("Meteor", 1, [](CWorkflowStep& s) {
      uint8_t v[6] = {};
      s.GetColorAdjustments(v);
      return std::vector<int>(v, v + 5);
    });
    // OK writes the mono channel's 6 to the first value as well: 4, 3, 5, 2, 6 becomes 6, 3, 5, 2,
    // 6, with the three between untouched. The sixth value is left out of the comparison.
    QCOMPARE(stored, std::vector<int>({6, 3, 5, 2, 6}));
  }

  void selectRipsOfASynchronisedGroup() {
    const int32_t id = WorkflowId("Multi");
    // Applying the ticks needs the edit lock; the test of a job's own workflow shows the refusal
    // without it.
    QCOMPARE(api.lockWorkflowForEdit(id, false), 0);
    auto* panel = editor_->Show<DirectDigital>(id, 1);
    // A synchronised step has the Select RIPs button in place of the target menu; the
    // unsynchronised steps further down show the menu.
    QVERIFY(!Tagged(panel, riptag::kTargetRip)->isVisibleTo(panel));
    auto* select = panel->findChild<QPushButton*>("selectRIPs");
    QVERIFY(select->isVisibleTo(panel));
    // Cancel changes nothing.
    select->click();
    auto* sheet = OpenSheet<QVL_VARORIP_SelectRIPs>();
    QVERIFY(sheet);
    QCOMPARE(sheet->platformTable()->rowCount(), 3);
    QVERIFY(!sheet->enableAllCheckbox()->isChecked());
    QCOMPARE(sheet->platformTable()->selectionMode(), QAbstractItemView::NoSelection);
    sheet->findChild<QPushButton*>("cancelButton")->click();
    // The refresh count tells whether the tabs were rebuilt, which a cancelled sheet must not
    // cause.
    QCOMPARE(editor_->refreshes, 0);

    // OK without changes still applies the ticks and rebuilds every tab.
    editor_->edited = false;
    select->click();
    sheet = OpenSheet<QVL_VARORIP_SelectRIPs>();
    // Ticks all three rows. Taking the tick off row 1 then clears the box again, since it stands
    // for all rows being ticked.
    sheet->enableAllCheckbox()->click();
    QVERIFY(sheet->platformTable()->item(2, 0)->checkState() == Qt::Checked);
    sheet->platformTable()->item(1, 0)->setCheckState(Qt::Unchecked);
    QVERIFY(!sheet->enableAllCheckbox()->isChecked());
    sheet->resize(sheet->sizeHint().expandedTo(QSize(480, 260)));
    ShootWindow(sheet, "rip-select-rips");
    sheet->findChild<QPushButton*>("okButton")->click();
    QCOMPARE(editor_->refreshes, 1);
    QVERIFY(editor_->edited);
    // Locked from here on, because the loop walks the model's own list of sub-steps.
    CModelLock lock;
    std::vector<std::string> names;
    for (const auto& s : api.impl()->workflows->GetWorkflow(id)->StepFromHandle(0)->GetSubSteps())
      names.push_back(s->GetName());
    // Rows 0 and 2 were left ticked, and the root step (handle 0) now has one sub-step for each of
    // them.
    QCOMPARE(names, std::vector<std::string>({"Multi DrO_11", "Multi DrO_21"}));
  }

  void selectRipsOnAJobsOwnWorkflow() {
    // Job 4001's workflow copies "Multi": the sheet ticks what the stored
    // workflow's sheet ticks.
    constexpr int32_t kJob = 4001;
    // The job may arrive after the log-in has returned. The lock is taken anew for each try and
    // released between tries, so the wait itself does not hold the model.
    QVERIFY(QTest::qWaitFor(
        [&] {
          CModelLock lock;
          return api.impl()->jobs->FindJob(kJob) != nullptr;
        },
        8000));
    // Opens the sheet, notes the ticks and cancels, so that nothing is stored and no sheet stays
    // open to confuse the next OpenSheet. If the sheet does not open, the list is empty and the
    // comparison fails.
    auto ticksOf = [&](int32_t number, bool jobWorkflow) {
      auto* panel = editor_->Show<DirectDigital>(number, 1, jobWorkflow);
      panel->findChild<QPushButton*>("selectRIPs")->click();
      auto* sheet = OpenSheet<QVL_VARORIP_SelectRIPs>();
      std::vector<bool> ticks;
      for (int row = 0; sheet && row < sheet->platformTable()->rowCount(); ++row)
        ticks.push_back(sheet->platformTable()->item(row, 0)->checkState() == Qt::Checked);
      if (sheet) sheet->findChild<QPushButton*>("cancelButton")->click();
      return ticks;
    };
    const std::vector<bool> stored = ticksOf(WorkflowId("Multi"), false);
    QCOMPARE(stored, std::vector<bool>({true, true, false}));
    QCOMPARE(ticksOf(kJob, true), stored);

    // Reads the workflow held inside the job, not the stored one it was copied from.
    auto namesOfJob = [&] {
      CModelLock lock;
      std::vector<std::string> names;
      for (const auto& s :
           api.impl()->jobs->FindJob(kJob)->workflow.StepFromHandle(0)->GetSubSteps())
        names.push_back(s->GetName());
      return names;
    };
    std::vector<platform::AlertText> alerts;
    // The handler keeps a reference to the local list, so it is taken off again as soon as the
    // refused attempt is over.
    platform::SetAlertHandler([&](const platform::AlertText& a) { alerts.push_back(a); });
    // Moves the tick from row 1 to row 2: ticks on, on, off become on, off, on. A failed QVERIFY
    // in here leaves just the lambda, so the caller still gets to remove the alert handler.
    auto okWithRow2Ticked = [&] {
      auto* panel = editor_->Show<DirectDigital>(kJob, 1, true);
      panel->findChild<QPushButton*>("selectRIPs")->click();
      auto* sheet = OpenSheet<QVL_VARORIP_SelectRIPs>();
      QVERIFY(sheet);
      sheet->platformTable()->item(1, 0)->setCheckState(Qt::Unchecked);
      sheet->platformTable()->item(2, 0)->setCheckState(Qt::Checked);
      sheet->findChild<QPushButton*>("okButton")->click();
    };
    // Not locked for editing: the apply is refused, said so, and nothing
    // changes: the editor unmarked, no tab rebuilt.
    editor_->edited = false;
    editor_->refreshes = 0;
    okWithRow2Ticked();
    platform::SetAlertHandler({});
    QCOMPARE(alerts.size(), size_t(1));
    QCOMPARE(alerts[0].message, std::string("-23032"));
    QVERIFY(!editor_->edited);
    QCOMPARE(editor_->refreshes, 0);
    // Still the sub-steps of rows 0 and 1, as before the refused attempt.
    QCOMPARE(namesOfJob(), std::vector<std::string>({"Multi DrO_11", "Multi DrO_12"}));
    // Locked: the job's copy takes the ticks, the stored workflow keeps its.
    QCOMPARE(api.lockWorkflowForEdit(kJob, true), 0);
    okWithRow2Ticked();
    QVERIFY(editor_->edited);
    QCOMPARE(editor_->refreshes, 1);
    QCOMPARE(namesOfJob(), std::vector<std::string>({"Multi DrO_11", "Multi DrO_21"}));
    // Opened on the stored workflow once more, the sheet ticks what it did at the start, so the
    // job's change stayed in the job.
    QCOMPARE(ticksOf(WorkflowId("Multi"), false), stored);
  }

  void directOutputGroupsAndLimitsByFamily() {
    // The group's first step, unsynchronised, aimed at each page setup of
    // the digital RIP.
    const uint32_t digitalRip = 20u << 16 | 1;
    const struct {
      const char* pageSetup;
      bool output, position, quality, destination;
      // The largest value the vertical stepper should allow, in thousandths of a millimetre: 15700
      // is 15.7 mm.
      int vertical;
    } cases[] = {
        {"M Series", true, true, true, false, 15700},
        {"Aspen", true, false, false, false, 2540000},
        // Offsets limited to 0: the position group is hidden; print quality
        // as the digital RIP panel left it, the destination as laid out.
        {"NxM", false, false, false, true, 0},
        {"OKI", false, false, false, true, 0},
    };
    for (const auto& c : cases) {
      // The rows share one workflow, so the step is set up again for each, before the panel that
      // reads it is built. It has to be unsynchronised for the target menu to show.
      OnStep("Multi", 1, [&](CWorkflowStep& s) {
        s.SetSynchronized(false, false);
        s.SetTargetRIPActionId(digitalRip, false);
        return s.SetPageSetup(c.pageSetup);
      });
      auto* panel = editor_->Show<DirectDigital>(WorkflowId("Multi"), 1);
      QVERIFY(Tagged(panel, riptag::kTargetRip)->isVisibleTo(panel));
      QCOMPARE(Tagged<ckit::PopUpButton>(panel, riptag::kTargetRip)->currentText(),
               QString("Digital RIP"));
      QCOMPARE(panel->findChild<QGroupBox*>("outputOptionsBox")->isVisibleTo(panel), c.output);
      QCOMPARE(panel->findChild<QGroupBox*>("positionAdjustmentBox")->isVisibleTo(panel),
               c.position);
      QCOMPARE(panel->findChild<QGroupBox*>("printQualityBox")->isVisibleTo(panel), c.quality);
      QCOMPARE(panel->findChild<QGroupBox*>("destinationWorkflowBox")->isVisibleTo(panel),
               c.destination);
      QCOMPARE(Tagged<ckit::Stepper>(panel, digitaltag::kVerticalStepper)->maximum(), c.vertical);
      // A workflow is not offered as its own destination.
      QVERIFY(!Items(Tagged<ckit::PopUpButton>(panel, digitaltag::kDestinationWorkflow))
                   .contains("Multi"));
      if (c.position) ShootWindow(editor_.get(), "rip-direct-output-digital");
      delete panel;
    }
  }

  void offsetsUnitsAndNudges() {
    OnStep("Multi", 1, [](CWorkflowStep& s) {
      s.SetSynchronized(false, false);
      s.SetTargetRIPActionId(20u << 16 | 1, false);
      s.SetPageSetup("M Series");
      return s.SetRipText(CWorkflowStep::RipText::kRotation, "90");
    });
    auto* panel = editor_->Show<DirectDigital>(WorkflowId("Multi"), 1);
    QVERIFY(panel->isUnitInches());
    editor_->edited = false;
    Type(panel, digitaltag::kHorizontalOffset, "0.5");
    // Offsets are stored in thousandths of a millimetre whatever unit is shown: 0.5 in * 25.4 =
    // 12.7 mm, stored as 12700.
    QCOMPARE(OnStep("Multi", 1, [](CWorkflowStep& s) { return s.GetHorizontalOffset(); }), 12700);
    QCOMPARE(Tagged<ckit::Stepper>(panel, digitaltag::kHorizontalStepper)->value(), 12700);
    QVERIFY(editor_->edited);
    editor_->edited = false;
    // Changing the unit converts the text in the field, from 0.5 to 12.7, and leaves the stored
    // offset alone, so the editor must stay unmarked.
    Choose(panel, digitaltag::kUnits, "Millimeters");
    QCOMPARE(Tagged<QLineEdit>(panel, digitaltag::kHorizontalOffset)->text(), QString("12.7"));
    QVERIFY(!editor_->edited);
    // Rotated by 90 degrees, the nudge of direction 1 moves right.
    Tagged<QAbstractButton>(panel, digitaltag::kNudge1)->click();
    // One nudge adds 1000, a millimetre: 12700 becomes 13700, shown as 13.7.
    QCOMPARE(OnStep("Multi", 1, [](CWorkflowStep& s) { return s.GetHorizontalOffset(); }), 13700);
    QCOMPARE(Tagged<QLineEdit>(panel, digitaltag::kHorizontalOffset)->text(), QString("13.7"));
    // A typed offset beyond the limit is kept within it by the stepper.
    Type(panel, digitaltag::kVerticalOffset, "99");
    // The field is in millimetres by now, so 99 would be 99000; the M Series limit cuts it to
    // 15700.
    QCOMPARE(OnStep("Multi", 1, [](CWorkflowStep& s) { return s.GetVerticalOffset(); }), 15700);
    // Reverse order and collate belong to the workflow's output options.
    Tagged<QCheckBox>(panel, digitaltag::kReverse)->click();
    // The box is clicked in the panel of step 1, and step 2 must report the same value.
    QCOMPARE(OnStep("Multi", 1, [](CWorkflowStep& s) { return s.GetReversePageOrder(); }), 1);
    QCOMPARE(OnStep("Multi", 2, [](CWorkflowStep& s) { return s.GetReversePageOrder(); }), 1);
    // The centre of the pad only beeps.
    const int beeps = ckit::CurrentPrompter().BeepCount();
    Tagged<QAbstractButton>(panel, digitaltag::kNudgeCentre)->click();
    QCOMPARE(ckit::CurrentPrompter().BeepCount(), beeps + 1);
  }

  void buttonsHaveIcons() {
    // Both panels are built before the loop starts. Check boxes and radio buttons are passed over,
    // since they are abstract buttons too but carry no icon here.
    for (auto* panel :
         std::initializer_list<QWidget*>{editor_->Show<Digital>(WorkflowId("OKI"), 1),
                                         editor_->Show<DirectDigital>(WorkflowId("Multi"), 1)}) {
      for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
        if (!qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button))
          QVERIFY2(!button->icon().isNull(), qPrintable(button->text()));
      delete panel;
    }
  }
};

// A class with Q_OBJECT declared in a source file needs its moc output included after the class,
// as the next line does.
CLIENT_QTEST_MAIN(DigitalPanelTest)
#include "DigitalPanelTest.moc"
