#pragma once
// The preferences dialog (layout 4000): the workspace options record in five
// panels switched by tabs (4100 memory and workspace, 4200 scanning and
// old jobs, optional, 4300 default view and down-sampling, 4400 colour
// display, 4500 units). What each control shows and writes is the form's
// (ui/logic/PreferencesForm.h); the dialog fills the controls from it and
// reads them back. The dialog keeps no pointer to the record.

#include <QWidget>
#include <string>

#include "ui/kit/Controls.h"
#include "ui/kit/Windows.h"
#include "ui/logic/PreferencesForm.h"

class COptionsRecord;

namespace kit {
class MultiPanelView;
}

namespace viewer {

namespace layout {
inline constexpr kit::PaneIDT kPreferences = 4000;
}  // namespace layout

namespace prefpane {
inline constexpr kit::PaneIDT kPanels = 1;
inline constexpr kit::PaneIDT kTabs = 2;
inline constexpr kit::PaneIDT kOK = 3;
inline constexpr kit::PaneIDT kCancel = 4;
inline constexpr kit::MessageT kTabsMessage = kit::FourChar("TABS");
}  // namespace prefpane

// Registers layout 4000 and the panel layouts 4100 to 4500; without
// `withScanning` layout 4000 holds four panels (no 4200).
void RegisterPreferencesLayouts(bool withScanning = true);

class PreferencesDialog : public kit::Dialog {
 public:
  explicit PreferencesDialog(QWidget* parent = nullptr);

  // Fills every control from the record, then listens and shows the dialog.
  void ShowSettings(const COptionsRecord& record);
  // Writes the controls into the record and answers COptionsRecord::Apply's
  // verdict; a refused record is put back as it was (the controls keep the
  // operator's entries).
  bool ReadSettings(COptionsRecord& record);
  // Switches the menus of the zoom and down-sample popups and carries their
  // selections over.
  void SwitchZoomMenus(bool steps);
  // Makes the first shown and enabled edit field inside view the keyboard
  // target; false when there is none.
  bool FocusFirstEditField(QWidget* view);

  bool HasScanningPanel() const;
  const prefs::SZoomMenus& Menus() const { return menus_; }

  void ListenToMessage(kit::MessageT message, void* param) override;

 private:
  // The controls' current state as the form sees it.
  prefs::SPreferenceControls Capture() const;
  void Apply(const prefs::SPreferenceControls& shown);
  void EnableDependent(kit::PaneIDT pane, bool enabled);
  void UpdateRadioDependents();
  void ChooseFolder();

  kit::MultiPanelView* panels_;
  kit::RadioGroup viewGroup_;
  kit::RadioGroup levelGroup_;
  prefs::CPreferencesForm form_;
  prefs::SZoomMenus menus_;
  bool listening_ = false;
};

// Runs the dialog modally on the record until OK is accepted (true) or the
// operator cancels (false).
bool RunPreferencesDialog(COptionsRecord& record, QWidget* parent);

}  // namespace viewer
