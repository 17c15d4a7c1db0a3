// The preferences dialog over a temporary application folder: OK keeps an
// untouched record byte for byte, a refused record keeps the dialog open,
// the zoom menus switch with the magnification steps, a four-panel layout
// leaves the scanning fields alone, and the display profile popup lists what
// the colour subsystem finds.

#include <lcms2.h>
#include <stdlib.h>

#include <QtTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "colour/ColorTransform.h"
#include "foundation/DataBase.h"
#include "foundation/Folders.h"
#include "foundation/Options.h"
#include "foundation/Text.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "ui/Preferences.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Modal.h"
#include "ui/kit/Panels.h"
#include "ui/kit/StandardDialogs.h"
#include "ui/kit/testing/QtTestMain.h"

using namespace viewer;

namespace {

// The folder may be absent; DisplayRGBDescriptions then returns an empty list and the expected
// item count shrinks with it.
constexpr const char* kColordFolder = "/usr/share/color/icc/colord";

std::array<uint8_t, kOptionsStoredSize> Bytes(const SOptionsFields& record) {
  // Zeroed first, so any byte ToRecord does not write is equal in two copies and cannot upset a
  // comparison.
  std::array<uint8_t, kOptionsStoredSize> bytes{};
  record.ToRecord(bytes);
  return bytes;
}

template <class T>
T& Pane(kit::Pane& window, kit::PaneIDT id) {
  return window.FindPaneAs<T>(id);
}

bool Enabled(kit::Pane& window, kit::PaneIDT id) {
  // Qt also reports a widget as disabled when one of its parents is, so this covers a control
  // switched off through its group.
  return window.FindPane(id).Widget()->isEnabled();
}

// An sRGB-based profile of the given class and description, or a grey one.
void MakeProfile(const std::filesystem::path& file, const char* description,
                 cmsProfileClassSignature cls, bool grey = false) {
  cmsHPROFILE profile = nullptr;
  if (grey) {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    // The profile holds its own copy of the curve, so the curve is freed here.
    cmsFreeToneCurve(gamma);
  } else {
    profile = cmsCreate_sRGBProfile();
  }
  // Both creators give a display profile. Only the class in the header is changed; the colour data
  // stays, so the fixtures differ in just what the popup filters on.
  cmsSetDeviceClass(profile, cls);
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", description);
  // This replaces the description Little CMS put in, and the tag is copied on writing, so the text
  // object can be freed at once.
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
  QVERIFY(cmsSaveProfileToFile(profile, file.c_str()));
  cmsCloseProfile(profile);
}

// The descriptions of the display RGB profiles of a folder, read with
// Little CMS directly.
std::vector<std::string> DisplayRGBDescriptions(const char* folder) {
  std::vector<std::string> names;
  // With an error code the iterator does not throw for a folder that cannot be opened; it equals
  // the end and the loop is skipped.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    cmsHPROFILE profile = cmsOpenProfileFromFile(entry.path().c_str(), "r");
    // Little CMS returns null for a file it cannot open as a profile, so other files in the folder
    // are passed over.
    if (profile == nullptr) continue;
    char text[256] = {};
    // A display profile alone is not enough: a grey one has the right class but the wrong colour
    // space. Profiles without a readable description are left out too.
    if (cmsGetDeviceClass(profile) == cmsSigDisplayClass &&
        cmsGetColorSpace(profile) == cmsSigRgbData &&
        cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof(text)) > 0)
      names.push_back(text);
    cmsCloseProfile(profile);
  }
  return names;
}

std::vector<std::string> Items(kit::PopupMenu& popup) {
  std::vector<std::string> items;
  // Menu items count from 1, so item n lands at index n - 1 of the list; the value 0 means that
  // nothing is selected.
  for (int item = 1; item <= popup.CountItems(); ++item) items.push_back(popup.GetItemText(item));
  return items;
}

bool Has(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

// Drives the preferences dialog against a database on a scratch volume and compares the option
// record before and after. Tests that end with OK or Cancel queue a script and call
// RunPreferencesDialog; the others fill a dialog with ShowSettings and operate its controls
// directly. The tests share the volume, the database, the registered layouts and the list of
// profile folders, so a test that changes the layouts or the folders puts them back before it
// ends.
class PreferencesDialogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<platform::ScratchVolume> vol_;
  // Declared after the volume, so it is destroyed first, while the folder it works in still
  // exists.
  std::unique_ptr<CDataBase> db_;
  std::vector<std::string> savedProfileFolders_;

  // The stored record with a reserve the scratch volume can hold.
  COptionsRecord Record() {
    COptionsRecord record;
    // Attaches the record to the test database, where the OK test reads the saved bytes back.
    record.Attach(db_.get(), nullptr);
    record.reservedSpaceMiB = 1;
    return record;
  }

 private slots:
  void initTestCase() {
    vol_ = std::make_unique<platform::ScratchVolume>("PrefUI");
    // The variable must be set before the application folder is asked for. The next check confirms
    // that the folder lies on the scratch volume, so the real preferences are not touched.
    setenv("VIEWER_HOME", vol_->Posix("App").c_str(), 1);
    QCOMPARE(std::string(GetApplicationFolder(0)), std::string("PrefUI:App:"));
    db_ = std::make_unique<CDataBase>("PrefUI:App:Data:");
    kit::Registrar::RegisterStandardClasses();
    RegisterPreferencesLayouts();
    savedProfileFolders_ = GetDisplayProfileFolders();
    // With no folders the popup does not depend on the profiles installed on the machine. The old
    // list is saved first, for cleanupTestCase.
    SetDisplayProfileFolders({});
  }

  void cleanupTestCase() {
    SetDisplayProfileFolders(savedProfileFolders_);
    unsetenv("VIEWER_HOME");
  }

  // A test that stops early can leave steps queued; they would otherwise run in the next test's
  // dialog.
  void cleanup() { kit::ClearModalScripts(); }

  void OKWithoutChangesKeepsTheRecordByteForByte() {
    CScriptedMessageBoxes boxes;
    COptionsRecord record = Record();
    record.colorMode = 6;  // set by remote control: no item
    record.pageUnits = 3;
    record.defaultView = 3;
    record.zoomLevel = 9;
    // 4 << 20 KiB is 4,194,304 KiB, or 4 GiB.
    record.physicalMemoryKiB = 4 << 20;
    CopyTextBounded(record.profileName, sizeof(record.profileName), "Studio");
    // Taken after the last assignment, so any difference later comes from the dialog.
    const auto before = Bytes(record);
    kit::QueueModalScript({kit::script::Press(prefpane::kOK)});
    QVERIFY(RunPreferencesDialog(record, nullptr));
    QVERIFY(boxes.warnings.empty());
    QVERIFY(Bytes(record) == before);
    // What was saved is the same record.
    std::array<uint8_t, kOptionsStoredSize> stored{};
    // Reads the database itself, because the record in memory would look right even if OK had
    // saved nothing.
    QVERIFY(db_->ReadOptions(stored));
    COptionsRecord reloaded;
    reloaded.FromRecord(stored);
    // Value 6 has no menu item to select, so it survives only if OK leaves a field alone when its
    // popup shows no choice.
    QCOMPARE(reloaded.colorMode, 6);
    QCOMPARE(reloaded.zoomLevel, 9);
  }

  // The refusal is said over the dialog, which stays shown where it was
  // (hidden under its alert, a window manager put it back elsewhere).
  void AMissingFolderIsRefusedAndTheDialogStaysOpen() {
    struct Boxes : CScriptedMessageBoxes {
      bool ShowWarning(const char* text) override {
        // ShowWarning is given only the text, so the dialog is looked up among the application's
        // top-level windows at the moment of the warning.
        for (QWidget* widget : QApplication::topLevelWidgets())
          if (auto* prefs = dynamic_cast<PreferencesDialog*>(widget))
            shownUnder.push_back(prefs->isVisible());
        // The base class still records the text, which the test compares at the end.
        return CScriptedMessageBoxes::ShowWarning(text);
      }
      std::vector<bool> shownUnder;
    } boxes;
    COptionsRecord record = Record();
    const auto before = Bytes(record);
    // Longer than any short buffer would keep.
    const std::string missing = "PrefUI:" + std::string(200, 'n') + ":Nowhere:";
    bool secondRun = false;
    QPoint placed;
    struct HideCounter : QObject {
      bool eventFilter(QObject*, QEvent* event) override {
        hides += event->type() == QEvent::Hide ? 1 : 0;
        // Returning false lets the event go on to the dialog; the filter only counts.
        return false;
      }
      int hides = 0;
    } counter;
    // The filter goes in once the dialog is already shown, and the position is noted before OK is
    // pressed, so both describe the dialog as it was before the refusal.
    kit::QueueModalScript({kit::script::Do([&](kit::Dialog& dialog) {
                             Pane<kit::EditField>(dialog, 104).SetText(missing);
                             placed = dialog.pos();
                             dialog.installEventFilter(&counter);
                           }),
                           kit::script::Press(prefpane::kOK)});
    // The refused OK starts a second round of the same dialog, which takes this script. The flag
    // stays false if that round never comes.
    kit::QueueModalScript({kit::script::Do([&](kit::Dialog& dialog) {
                             // The operator's entry is still there, in the same place.
                             secondRun = Pane<kit::EditField>(dialog, 104).GetText() == missing &&
                                         dialog.isVisible() && dialog.pos() == placed;
                           }),
                           kit::script::Press(prefpane::kCancel)});
    QVERIFY(!RunPreferencesDialog(record, nullptr));
    QVERIFY(secondRun);
    // A single entry that is true: one warning, with one preferences dialog present and visible
    // under it.
    QCOMPARE(boxes.shownUnder, std::vector<bool>{true});
    QCOMPARE(counter.hides, 1);  // once, at Cancel
    QCOMPARE(boxes.warnings,
             std::vector<std::string>{"WorkSpace Folder doesn't exist: " + missing});
    // The refused OK must not have written any of the fields it had read before Cancel.
    QVERIFY(Bytes(record) == before);
  }

  // The page-unit popup names the unit the record holds; at the first start
  // that is the inch, which the rulers and readouts use.
  void TheUnitPopupShowsTheUnitInUse() {
    struct Case {
      int32_t unit;
      const char* item;
    };
    const Case cases[] = {
        {0, "Inches"}, {1, "Centimetres"}, {2, "Pixels"}, {3, "Millimetres"}, {4, "Points"}};
    {
      // A default record, never attached to a database, stands for the first start.
      const COptionsRecord first;
      PreferencesDialog dialog;
      dialog.ShowSettings(first);
      auto& units = Pane<kit::PopupMenu>(dialog, 501);
      // The selected item is compared by its text, so the check holds whatever the order of the
      // menu.
      QCOMPARE(units.GetItemText(units.GetValue()), std::string("Inches"));
    }
    for (const Case& c : cases) {
      COptionsRecord record = Record();
      record.pageUnits = c.unit;
      PreferencesDialog dialog;
      dialog.ShowSettings(record);
      auto& units = Pane<kit::PopupMenu>(dialog, 501);
      QCOMPARE(units.GetItemText(units.GetValue()), std::string(c.item));
    }
  }

  void TheStepsSwitchTheZoomMenus() {
    COptionsRecord record = Record();
    record.zoomOption = 0;
    // With the coarse steps the stored value is the item number less one.
    record.zoomLevel = 3;  // item 4
    record.zoomValue = 2;  // item 3
    PreferencesDialog dialog;
    dialog.ShowSettings(record);
    auto& zoom = Pane<kit::PopupMenu>(dialog, 304);
    auto& level = Pane<kit::PopupMenu>(dialog, 310);
    QCOMPARE(zoom.CountItems(), 11);
    QCOMPARE(zoom.GetValue(), 4);
    QCOMPARE(level.GetValue(), 3);
    Pane<kit::CheckBox>(dialog, 311).SimulateClick();
    // The other step size has longer menus with their own numbering, so the selection is carried
    // across: item 4 of 11 becomes item 6 of 29, and in the second menu item 3 becomes item 12.
    QCOMPARE(zoom.CountItems(), 29);
    QCOMPARE(level.CountItems(), 20);
    QCOMPARE(zoom.GetValue(), 6);
    QCOMPARE(level.GetValue(), 12);
    Pane<kit::CheckBox>(dialog, 311).SimulateClick();
    QCOMPARE(zoom.CountItems(), 11);
    // Switching back must return to the very items it began with, so a user who only tries the box
    // loses nothing.
    QCOMPARE(zoom.GetValue(), 4);
    QCOMPARE(level.GetValue(), 3);
  }

  void SwitchesEnableTheirDependentControls() {
    COptionsRecord record = Record();
    // These values start one control of each pair off and the other on: 202 and 304 disabled, 207
    // and 310 enabled. The clicks below then turn them over.
    record.autoRefresh = 0;
    record.oldJobAlert = 1;
    record.defaultView = 1;
    record.downSampleOption = 6;
    PreferencesDialog dialog;
    dialog.ShowSettings(record);
    QVERIFY(!Enabled(dialog, 202));
    QVERIFY(Enabled(dialog, 207));
    QVERIFY(!Enabled(dialog, 304));
    QVERIFY(Enabled(dialog, 310));
    Pane<kit::CheckBox>(dialog, 201).SimulateClick();
    QVERIFY(Enabled(dialog, 202));
    Pane<kit::RadioButton>(dialog, 303).SimulateClick();
    QVERIFY(Enabled(dialog, 304));
    // Choosing 303 must also release 301, the button that was on at the start, as the buttons form
    // one group.
    QCOMPARE(Pane<kit::RadioButton>(dialog, 301).GetValue(), 0);
    Pane<kit::RadioButton>(dialog, 302).SimulateClick();
    QVERIFY(!Enabled(dialog, 304));
    Pane<kit::RadioButton>(dialog, 306).SimulateClick();
    QVERIFY(!Enabled(dialog, 310));

    // A tab focuses its panel's first shown and enabled field: 202 is
    // disabled again, so 207.
    Pane<kit::CheckBox>(dialog, 201).SimulateClick();
    Pane<kit::TabsControl>(dialog, prefpane::kTabs).ChooseTab(2);
    // This asks the dialog for the focus it remembers, which Qt keeps even for a window that is
    // not active; the application's focus widget would need an active one.
    QCOMPARE(dialog.focusWidget(), Pane<kit::EditField>(dialog, 207).Widget());
    Pane<kit::TabsControl>(dialog, prefpane::kTabs).ChooseTab(1);
    QCOMPARE(dialog.focusWidget(), Pane<kit::EditField>(dialog, 104).Widget());
    // The fourth panel has no edit field that can take the focus, and the call reports that with
    // false.
    QVERIFY(!dialog.FocusFirstEditField(Pane<kit::MultiPanelView>(dialog, 1).GetPanel(4)));
  }

  void NumberFieldsTakeDigitsAndATextWithoutANumberIsKept() {
    CScriptedMessageBoxes boxes;
    COptionsRecord record = Record();
    record.autoRefresh = 1;  // 202 enabled
    record.refreshInterval = 60;
    record.oldJobMinutes = 30;
    // It is not passed to anything: being in scope is enough for it to receive the beeps counted
    // below.
    kit::ScriptedStandardDialogs standard;
    kit::QueueModalScript({kit::script::Do([](kit::Dialog& dialog) {
                             auto& field = Pane<kit::EditField>(dialog, 202);
                             field.SetText("");
                             // The keys go through the digit check one by one: 9 is taken, x is
                             // refused with a beep, 0 is taken, which leaves 90.
                             field.TypeText("9x0");
                             // Pasted text is not typed.
                             Pane<kit::EditField>(dialog, 207).SetText("soon");
                           }),
                           kit::script::Press(prefpane::kOK)});
    QVERIFY(RunPreferencesDialog(record, nullptr));
    QCOMPARE(standard.beeps, 1);
    QCOMPARE(record.refreshInterval, 90);
    // SetText went round the key check, so the text reaches OK. It holds no number, and the old
    // value 30 is kept without a warning.
    QCOMPARE(record.oldJobMinutes, 30);
  }

  void TheFolderChooserPutsAnHFSFolderPath() {
    COptionsRecord record = Record();
    PreferencesDialog dialog;
    dialog.ShowSettings(record);
    std::filesystem::create_directories(vol_->Posix("Chosen"));
    kit::ScriptedStandardDialogs standard;
    // Only one answer is queued. The first click uses it up, and the second finds none, which
    // counts as cancelling the chooser.
    standard.paths.push_back(vol_->Posix("Chosen"));
    Pane<kit::PushButton>(dialog, 105).SimulateClick();
    // The chooser answers with a slash path; the field gets the volume name, colons and a closing
    // colon.
    QCOMPARE(Pane<kit::EditField>(dialog, 104).GetText(), std::string("PrefUI:Chosen:"));
    // Cancelled: the field stays.
    Pane<kit::PushButton>(dialog, 105).SimulateClick();
    QCOMPARE(Pane<kit::EditField>(dialog, 104).GetText(), std::string("PrefUI:Chosen:"));
  }

  void AFourPanelLayoutLeavesTheScanningFieldsAlone() {
    // Registering again replaces the layouts, so dialogs built from here on have no scanning
    // panel.
    RegisterPreferencesLayouts(false);
    CScriptedMessageBoxes boxes;
    COptionsRecord record = Record();
    record.autoRefresh = 1;
    record.refreshInterval = 45;
    record.oldJobMinutes = 17;
    record.idleDownSample = 0;
    record.idleLimited = 1;
    record.refreshOption = 1;
    const auto before = Bytes(record);
    bool checked = false;
    kit::QueueModalScript({kit::script::Do([&](kit::Dialog& dialog) {
                             // The lookup that may return null is needed here, since these panes
                             // are expected to be missing.
                             auto& prefs = dynamic_cast<PreferencesDialog&>(dialog);
                             checked = !prefs.HasScanningPanel() &&
                                       dialog.FindPaneOrNull(201) == nullptr &&
                                       dialog.FindPaneOrNull(209) == nullptr;
                           }),
                           kit::script::Press(prefpane::kOK)});
    const bool ok = RunPreferencesDialog(record, nullptr);
    // The five-panel layouts are restored before the first check. A failing QVERIFY leaves the
    // function at once and would hand the short layout to the later tests.
    RegisterPreferencesLayouts(true);
    QVERIFY(ok);
    QVERIFY(checked);
    QVERIFY(Bytes(record) == before);
  }

  void TheProfilePopupListsDisplayRGBProfiles() {
    const std::filesystem::path fixtures = vol_->Posix("Profiles");
    std::filesystem::create_directories(fixtures);
    // Of these four only the first is both a display profile and RGB; each of the others breaks
    // one of the two conditions.
    MakeProfile(fixtures / "display.icc", "Fixture Display", cmsSigDisplayClass);
    MakeProfile(fixtures / "printer.icc", "Fixture Printer", cmsSigOutputClass);
    MakeProfile(fixtures / "scanner.icc", "Fixture Scanner", cmsSigInputClass);
    MakeProfile(fixtures / "grey.icc", "Fixture Grey Display", cmsSigDisplayClass, true);
    SetDisplayProfileFolders({fixtures.string(), kColordFolder});

    CScriptedMessageBoxes boxes;
    COptionsRecord record = Record();
    CopyTextBounded(record.profileName, sizeof(record.profileName), "Fixture Display");
    {
      PreferencesDialog dialog;
      dialog.ShowSettings(record);
      auto& popup = Pane<kit::PopupMenu>(dialog, 402);
      const std::vector<std::string> items = Items(popup);
      QVERIFY(Has(items, "Fixture Display"));
      for (const char* other : {"Fixture Printer", "Fixture Scanner", "Fixture Grey Display"})
        QVERIFY2(!Has(items, other), other);
      const std::vector<std::string> colord = DisplayRGBDescriptions(kColordFolder);
      for (const std::string& name : colord) QVERIFY2(Has(items, name), name.c_str());
      // The fixture's display profile, colord's and the built-in sRGB.
      QVERIFY(Has(items, "sRGB built-in"));
      // The two extra items are the fixture and the built-in profile, so with no colord profiles
      // the menu has exactly 2. The count also catches an item that no name check above looks for.
      QCOMPARE(items.size(), colord.size() + 2);
      QCOMPARE(popup.GetItemText(popup.GetValue()), std::string("Fixture Display"));
    }

    // An unknown name selects none, and OK keeps it.
    CopyTextBounded(record.profileName, sizeof(record.profileName), "Gone");
    bool none = false;
    kit::QueueModalScript({kit::script::Do([&](kit::Dialog& dialog) {
                             // Zero means no item is selected. OK must then leave the name as it
                             // is and not fall back to the first profile.
                             none = Pane<kit::PopupMenu>(dialog, 402).GetValue() == 0;
                           }),
                           kit::script::Press(prefpane::kOK)});
    QVERIFY(RunPreferencesDialog(record, nullptr));
    QVERIFY(none);
    QCOMPARE(std::string(record.profileName), std::string("Gone"));

    // Choosing one stores its name.
    kit::QueueModalScript(
        {kit::script::Do([&](kit::Dialog& dialog) {
           auto& popup = Pane<kit::PopupMenu>(dialog, 402);
           const auto items = Items(popup);
           // The search gives an index from 0 and the menu counts from 1, hence the added 1. Whole
           // names are compared, so the built-in sRGB entry does not match.
           popup.ChooseItem(int(std::find(items.begin(), items.end(), "sRGB") - items.begin()) + 1);
         }),
         kit::script::Press(prefpane::kOK)});
    QVERIFY(RunPreferencesDialog(record, nullptr));
    QCOMPARE(std::string(record.profileName), std::string("sRGB"));

    // Without any display profile OK keeps the stored name.
    SetDisplayProfileFolders({});
    kit::QueueModalScript({kit::script::Press(prefpane::kOK)});
    QVERIFY(RunPreferencesDialog(record, nullptr));
    QCOMPARE(std::string(record.profileName), std::string("sRGB"));
    QVERIFY(boxes.warnings.empty());
  }

  // Pictures of the five panels for the documentation, on request.
  void Screenshots() {
    // Skipped unless the variable is set, so an ordinary run writes no pictures.
    if (!qEnvironmentVariableIsSet("PREPRESS_SHOTS_DIR")) QSKIP("PREPRESS_SHOTS_DIR not set");
    COptionsRecord record = Record();
    SetDisplayProfileFolders({kColordFolder});
    CopyTextBounded(record.profileName, sizeof(record.profileName), "sRGB");
    PreferencesDialog dialog;
    dialog.ShowSettings(record);
    const QString folder = QString::fromLocal8Bit(qgetenv("PREPRESS_SHOTS_DIR"));
    for (int panel = 1; panel <= 5; ++panel) {
      Pane<kit::TabsControl>(dialog, prefpane::kTabs).ChooseTab(panel);
      QVERIFY(dialog.grab().save(QString("%1/preferences-%2-x%3.png")
                                     .arg(folder)
                                     .arg(4000 + 100 * panel)
                                     .arg(int(std::round(dialog.devicePixelRatioF())))));
    }
    SetDisplayProfileFolders({});
  }
};

// The test class is defined in a source file, so its generated moc code is included below; without
// it the slots would not be found and the program would not link.
KIT_QTEST_MAIN(PreferencesDialogTest)
#include "PreferencesDialogTest.moc"
