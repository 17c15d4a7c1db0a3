/*
 * Shows an options record in the preferences controls and reads it back when the user confirms.
 * RunPreferencesDialog is the way in: ShowSettings passes the record and the captured controls to
 * the form and applies its answer, and ReadSettings goes the other way on OK. Capture and Apply
 * translate between the panes and a plain set of values, so the form needs no widgets. The flag
 * listening_ keeps the dialog deaf while it fills its own controls, and menus_ remembers which
 * zoom and level menus the popups hold.
 */
#include "ui/Preferences.h"

#include <algorithm>

#include "colour/ColorTransform.h"
#include "foundation/Options.h"
#include "foundation/Translate.h"
#include "platform/files/Volumes.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Modal.h"
#include "ui/kit/Panels.h"
#include "ui/kit/StandardDialogs.h"

namespace viewer {
namespace {

namespace pp = prefs::pane;
using prefs::ControlKind;

// The layouts of the panels of layout 4000, in panel order.
std::vector<kit::PaneIDT> PanelLayouts() {
  std::vector<kit::PaneIDT> ids;
  for (const kit::PaneSpec& spec : kit::Registrar::GetLayout(layout::kPreferences).panes)
    if (spec.id == prefpane::kPanels)
      for (const kit::PaneSpec& panel : spec.children) ids.push_back(panel.resourceId);
  return ids;
}

// The display profiles' names as the colour subsystem finds them.
std::vector<std::string> DisplayProfileNames() {
  std::vector<std::string> names;
  for (const DisplayProfileInfo& profile : ListDisplayProfiles()) names.push_back(profile.name);
  return names;
}

// Number fields take digits and the editing keys; other characters beep.
kit::KeyStatus DigitsOnly(const kit::KeyEvent& key) {
  // The order of the tests matters. Command comes first, so that Command with a digit is not typed
  // as a digit. The delete and arrow keys come before the test for codes below 32, which would
  // otherwise pass up those that lie in that range. A minus sign (45) reaches the end and is
  // rejected.
  if (kit::Has(key.modifiers, kit::Modifiers::Command)) return kit::KeyStatus::ExtraEdit;
  if (key.charCode >= '0' && key.charCode <= '9') return kit::KeyStatus::Input;
  if (key.charCode == kit::keys::kBackspace || key.charCode == kit::keys::kDelete)
    return kit::KeyStatus::Delete;
  if (key.charCode >= kit::keys::kLeftArrow && key.charCode <= kit::keys::kDownArrow)
    return kit::KeyStatus::Cursor;
  if (key.charCode < 32) return kit::KeyStatus::PassUp;
  return kit::KeyStatus::Reject;
}

}  // namespace

PreferencesDialog::PreferencesDialog(QWidget* parent)
    : kit::Dialog(layout::kPreferences, "", parent) {
  // No listener is given here; the dialog is added further down, after the panel view and the
  // radio groups.
  kit::BuildLayout(layout::kPreferences, this, nullptr);
  setWindowTitle(QString::fromUtf8(
      TranslateText(kit::Registrar::GetLayout(layout::kPreferences).title.c_str())));
  SetDefaultButton(prefpane::kOK);
  SetCancelButton(prefpane::kCancel);

  panels_ = &FindPaneAs<kit::MultiPanelView>(prefpane::kPanels);
  // The panel switches before the dialog hears of the tab.
  auto& tabs = FindPaneAs<kit::TabsControl>(prefpane::kTabs);
  tabs.AddListener(panels_);
  auto& folder = FindPaneAs<kit::EditField>(pp::kFolder, kit::kErrAssert);
  // One byte less than the record's array, so that the longest folder still leaves a byte free.
  folder.SetMaxBytes(sizeof COptionsRecord::workSpaceFolder - 1);
  folder.setFocus();
  // The fields are looked up without insisting on them, since those of panel 2 are missing when
  // there is no scanning panel.
  for (const prefs::SPreferenceControl& control : prefs::PreferenceControls())
    if (control.kind == ControlKind::Number)
      if (auto* field = dynamic_cast<kit::EditField*>(FindPaneOrNull(control.pane)))
        field->SetKeyFilter(DigitsOnly);

  // The radio groups hear their buttons before the dialog does.
  for (kit::PaneIDT id : {301, 302, 303})
    viewGroup_.AddRadio(&FindPaneAs<kit::RadioButton>(id, kit::kErrAssert));
  for (kit::PaneIDT id : {305, 306, 307, 308, 309})
    levelGroup_.AddRadio(&FindPaneAs<kit::RadioButton>(id, kit::kErrAssert));

  // The pane is cast as a reference, so a listed pane that cannot broadcast throws instead of
  // being skipped.
  for (kit::PaneIDT id : kit::Registrar::GetLayout(layout::kPreferences).listenTo)
    dynamic_cast<kit::Broadcaster&>(FindPane(id)).AddListener(this);
  const std::vector<kit::PaneIDT> panelLayouts = PanelLayouts();
  for (int panel = 1; panel <= panels_->CountPanels(); ++panel) {
    QWidget* view = panels_->GetPanel(panel);
    // Panels count from 1 and their layouts from 0; the size test protects the index used below.
    kit::ThrowIfNot(view != nullptr && size_t(panel) <= panelLayouts.size(), kit::kErrNilPointer,
                    "preferences panel missing");
    for (kit::PaneIDT id : kit::Registrar::GetLayout(panelLayouts[size_t(panel - 1)]).listenTo)
      dynamic_cast<kit::Broadcaster&>(kit::FindPaneIn(view, id, kit::kErrNilPointer))
          .AddListener(this);
  }
  menus_ = Capture().menus;
}

bool PreferencesDialog::HasScanningPanel() const {
  return panels_->CountPanels() == 5;
}

// Collects the state of the controls without changing them; the cast is there because the lookups
// are not const. Controls of panel 2 are skipped when that panel is absent, as looking them up
// would fail.
prefs::SPreferenceControls PreferencesDialog::Capture() const {
  auto& self = const_cast<PreferencesDialog&>(*this);
  prefs::SPreferenceControls controls;
  controls.menus = menus_;
  for (const prefs::SPreferenceControl& control : prefs::PreferenceControls()) {
    if (control.panel == 2 && !HasScanningPanel()) continue;
    if (control.kind == ControlKind::Number) {
      // A field that holds no number (a pasted text) is left out: its field
      // keeps its value.
      double number = 0;
      auto& field = self.FindPaneAs<kit::EditField>(control.pane, kit::kErrAssert);
      // Clamped before the conversion, because a double outside the range of int32_t has no
      // defined result: 3000000000 becomes 2147483647.
      if (field.GetNumber(number))
        controls.values[control.pane] = int32_t(std::clamp<double>(number, INT32_MIN, INT32_MAX));
    } else {
      controls.values[control.pane] =
          self.FindPaneAs<kit::Control>(control.pane, kit::kErrAssert).GetValue();
    }
  }
  controls.folder = self.FindPaneAs<kit::EditField>(pp::kFolder, kit::kErrAssert).GetText();
  auto& profile = self.FindPaneAs<kit::PopupMenu>(pp::kProfile, kit::kErrAssert);
  // Value 0 means that no profile is chosen, and the name is then not set.
  if (profile.GetValue() >= 1 && profile.GetValue() <= profile.CountItems())
    controls.profile = profile.GetItemText(profile.GetValue());
  return controls;
}

void PreferencesDialog::Apply(const prefs::SPreferenceControls& shown) {
  for (const auto& [id, text] : shown.texts)
    FindPaneAs<kit::StaticText>(id, kit::kErrAssert).SetText(text);
  FindPaneAs<kit::EditField>(pp::kFolder, kit::kErrAssert).SetText(shown.folder);
  // Comes before the values, because switching replaces the popups' items and sets their values;
  // the loop below then puts the shown items into the right menus.
  SwitchZoomMenus(shown.menus.zoomMenu == prefs::menu::kZoomLong);
  for (const auto& [id, value] : shown.values) {
    if (auto* field = dynamic_cast<kit::EditField*>(&FindPane(id, kit::kErrAssert)))
      field->SetNumber(value);
    else
      FindPaneAs<kit::Control>(id, kit::kErrAssert).SetValueSilently(value);
  }
  for (const auto& [id, enabled] : shown.enabled) EnableDependent(id, enabled);

  auto& profile = FindPaneAs<kit::PopupMenu>(pp::kProfile, kit::kErrAssert);
  profile.SetNames(shown.profiles);
  // The names count from 1, with 0 for no choice. The third profile is found at distance 2 and
  // gets the value 3; an empty or unknown name gives 0.
  profile.SetMinValue(0);
  profile.SetMaxValue(int32_t(shown.profiles.size()));
  const auto match = std::find(shown.profiles.begin(), shown.profiles.end(), shown.profile);
  profile.SetValueSilently(shown.profile.empty() || match == shown.profiles.end()
                               ? 0
                               : int32_t(match - shown.profiles.begin()) + 1);
}

void PreferencesDialog::ShowSettings(const COptionsRecord& record) {
  // Filling the controls may send messages, which would otherwise reach the form as changes made
  // by the user.
  listening_ = false;
  form_.Show(record, HasScanningPanel(), DisplayProfileNames(), Capture());
  Apply(form_.Shown());
  listening_ = true;
  show();
}

// Reads the controls into the record and has the options applied. When they are refused the record
// gets its earlier contents back, so the caller never keeps half-accepted settings.
bool PreferencesDialog::ReadSettings(COptionsRecord& record) {
  const COptionsRecord before = record;
  form_.Read(Capture(), record);
  if (COptionsRecord::Apply(record, before)) return true;
  record = before;
  return false;
}

// Exchanges the zoom and level popups' menus and carries the chosen items over. The popups are
// asked for their items first, since the user may have changed them since menus_ was stored.
void PreferencesDialog::SwitchZoomMenus(bool steps) {
  prefs::SZoomMenus current = menus_;
  current.zoomItem = FindPaneAs<kit::PopupMenu>(pp::kZoomPopup, kit::kErrAssert).GetValue();
  current.levelItem = FindPaneAs<kit::PopupMenu>(pp::kLevelPopup, kit::kErrAssert).GetValue();
  const prefs::SZoomMenus next = prefs::SwitchZoomMenus(steps, current);
  auto& zoom = FindPaneAs<kit::PopupMenu>(pp::kZoomPopup, kit::kErrAssert);
  auto& level = FindPaneAs<kit::PopupMenu>(pp::kLevelPopup, kit::kErrAssert);
  // Items are replaced only where the menu differs, and before the values, which refer to the new
  // items. menus_ is still the old state here and must be updated last.
  if (next.levelMenu != menus_.levelMenu) level.SetItems(prefs::MenuItems(next.levelMenu));
  if (next.zoomMenu != menus_.zoomMenu) zoom.SetItems(prefs::MenuItems(next.zoomMenu));
  zoom.SetValueSilently(next.zoomItem);
  level.SetValueSilently(next.levelItem);
  menus_ = next;
}

// Searches depth first in the order of the children, which need not be their order on the screen.
// A hidden or disabled widget is skipped with all it contains. isHidden is used rather than
// isVisible because a panel whose window is not shown yet would count as not visible.
bool PreferencesDialog::FocusFirstEditField(QWidget* view) {
  if (view == nullptr) return false;
  for (QObject* child : view->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr || widget->isHidden() || !widget->isEnabled()) continue;
    if (auto* field = dynamic_cast<kit::EditField*>(widget)) {
      field->setFocus();
      field->selectAll();
      return true;
    }
    if (FocusFirstEditField(widget)) return true;
  }
  return false;
}

void PreferencesDialog::EnableDependent(kit::PaneIDT pane, bool enabled) {
  FindPane(pane, kit::kErrAssert).Widget()->setEnabled(enabled);
}

// Each popup can be used only while the radio button it belongs to is on.
void PreferencesDialog::UpdateRadioDependents() {
  EnableDependent(pp::kZoomPopup,
                  FindPaneAs<kit::Control>(pp::kZoomView, kit::kErrAssert).GetValue() != 0);
  EnableDependent(pp::kLevelPopup,
                  FindPaneAs<kit::Control>(pp::kChosenLevel, kit::kErrAssert).GetValue() != 0);
}

void PreferencesDialog::ChooseFolder() {
  std::string chosen;
  if (!kit::GetStandardDialogs().ChooseFolder(TranslateText("Choose the WorkSpace Folder"), chosen))
    return;
  // The record's folder is a colon-separated path ending in a colon: "Disk:Jobs" becomes
  // "Disk:Jobs:". A path that cannot be converted leaves the field as it was.
  std::optional<std::string> hfs = platform::PosixToHfs(chosen);
  if (!hfs) return;
  if (hfs->empty() || hfs->back() != ':') hfs->push_back(':');
  // Tested after the colon is added, since that one byte can take a path over the limit.
  if (hfs->size() > platform::kMaxHfsPath) return;
  FindPaneAs<kit::EditField>(pp::kFolder, kit::kErrAssert).SetText(*hfs);
}

void PreferencesDialog::ListenToMessage(kit::MessageT message, void* param) {
  if (!listening_) return;
  const kit::PaneIDT pane = prefs::PaneOfMessage(message);
  form_.Touch(pane);
  // The param is read as a number only for panes that send one. The number fields and the folder
  // are kept out of the cast and count as 0 here, which their branches do not use.
  const int32_t value = param != nullptr && pane != pp::kFolder && pane != 107 &&
                                pane != pp::kRefreshInterval && pane != pp::kOldJobMinutes
                            ? *static_cast<const int32_t*>(param)
                            : 0;
  switch (pane) {
    case pp::kChooseFolder:
      ChooseFolder();
      return;
    case pp::kAutoRefresh:
    case pp::kOldJobAlert:
    case pp::kIdleDownSample:
      EnableDependent(prefs::CPreferencesForm::DependentOf(pane), value != 0);
      return;
    case 301:
    case 302:
    case 303:
    case 305:
    case 306:
    case 307:
    case 308:
    case 309:
      UpdateRadioDependents();
      return;
    case pp::kSteps:
      SwitchZoomMenus(value != 0);
      return;
    default:
      break;
  }
  kit::Dialog::ListenToMessage(message, param);
  // The panel view heard of the tab before the dialog did, so the current widget is already the
  // new panel.
  if (message == prefpane::kTabsMessage) FocusFirstEditField(panels_->currentWidget());
}

bool RunPreferencesDialog(COptionsRecord& record, QWidget* parent) {
  PreferencesDialog dialog(parent);
  dialog.ShowSettings(record);
  // A refused OK is said over the dialog, which stays where it is, open.
  return kit::RunModal(dialog, [&](kit::MessageT message) {
           return message != kit::kMsgOK || dialog.ReadSettings(record);
         }) == kit::kMsgOK;
}

}  // namespace viewer
