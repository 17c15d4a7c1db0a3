// Layouts of the preferences dialog: 4000 with its tabs and multi-panel view,
// whose panels are the layouts 4100 to 4500 (each panel's spec names its
// layout in resourceId, so the dialog finds the controls it listens to).
// Every control sends 4000 + its pane id.

#include "colour/ColourMethods.h"
#include "ui/Preferences.h"
#include "ui/kit/Layout.h"
#include "ui/logic/PreferencesForm.h"

namespace viewer {
namespace {

using kit::PaneSpec;
namespace cls = kit::classid;
using prefs::kMessageBase;

// Carries neither an id nor a message, so a label can't be looked up by id or listened to. It is
// for wording that stays as written here.
PaneSpec PrefsLabel(QRect frame, const char* text) {
  return {.classId = cls::kStaticText, .frame = frame, .text = text};
}

PaneSpec PrefsText(kit::PaneIDT id, QRect frame) {
  // Has an id but no wording: the text is filled in once the dialog exists. It sets no message, so
  // Panel does not list it among the controls to listen to.
  return {.classId = cls::kStaticText, .id = id, .frame = frame};
}

PaneSpec PrefsField(kit::PaneIDT id, QRect frame) {
  // The message follows from the id, so the receiver can tell the control from the message alone:
  // field 104 sends 4104.
  return {.classId = cls::kEditField, .id = id, .frame = frame, .message = kMessageBase + id};
}

PaneSpec PrefsBox(kit::PaneIDT id, QRect frame, const char* title) {
  return {.classId = cls::kCheckBox,
          .id = id,
          .frame = frame,
          .text = title,
          .message = kMessageBase + id};
}

// At most one radio of a group is given value 1 in PrefsView (301 for the view, 308 for the
// level); the others keep the default 0.
PaneSpec Radio(kit::PaneIDT id, QRect frame, const char* title, int32_t value = 0) {
  return {.classId = cls::kRadioButton,
          .id = id,
          .frame = frame,
          .text = title,
          .message = kMessageBase + id,
          .value = value};
}

PaneSpec PrefsPopup(kit::PaneIDT id, QRect frame, std::vector<std::string> items) {
  return {.classId = cls::kPopup,
          .id = id,
          .frame = frame,
          .message = kMessageBase + id,
          .items = std::move(items)};
}

// Takes its message from the caller instead of deriving it from the id, because OK and Cancel must
// send the kit's own messages while "Choose..." follows the panel controls' scheme with 4105.
PaneSpec PrefsButton(kit::PaneIDT id, QRect frame, const char* title, kit::MessageT message) {
  return {.classId = cls::kPushButton, .id = id, .frame = frame, .text = title, .message = message};
}

// Builds one panel's layout and works out its listening list from the panes: a pane that sends a
// message is listened to. A new control therefore needs only a message, with no second list to
// keep in step.
kit::Layout Panel(kit::PaneIDT id, std::vector<PaneSpec> panes) {
  kit::Layout layout;
  layout.layoutId = id;
  // This has to run before the move below, which takes the specs out of `panes`. For Memory it
  // collects 104, 105 and 107, the two fields and the button.
  for (const PaneSpec& spec : panes)
    if (spec.message != 0) layout.listenTo.push_back(spec.id);
  layout.panes = std::move(panes);
  return layout;
}

// Ids 108 and 109 stand in the second column beside 102 and 103, so the ids do not follow the
// reading order.
kit::Layout Memory() {
  // The Viewer's budget (three quarters of the memory, less what it holds)
  // beside the system's own figures.
  return Panel(
      4100,
      {PrefsLabel(QRect(16, 16, 150, 20), "Physical memory:"),
       PrefsText(101, QRect(170, 16, 130, 20)),
       PrefsLabel(QRect(170, 40, 130, 20), "Viewer's budget"),
       PrefsLabel(QRect(310, 40, 130, 20), "System"),
       PrefsLabel(QRect(16, 60, 150, 20), "Memory in use:"),
       PrefsText(102, QRect(170, 60, 130, 20)), PrefsText(108, QRect(310, 60, 130, 20)),
       PrefsLabel(QRect(16, 80, 150, 20), "Available memory:"),
       PrefsText(103, QRect(170, 80, 130, 20)), PrefsText(109, QRect(310, 80, 130, 20)),
       PrefsLabel(QRect(16, 100, 150, 20), "WorkSpace Folder:"),
       PrefsField(104, QRect(16, 122, 332, 24)),
       PrefsButton(105, QRect(356, 120, 88, 26), "Choose...", kMessageBase + 105),
       PrefsLabel(QRect(16, 158, 150, 20), "Free space:"), PrefsText(106, QRect(170, 158, 150, 20)),
       PrefsLabel(QRect(16, 186, 150, 20), "WorkSpace size (MB):"),
       PrefsField(107, QRect(170, 184, 100, 24))});
}

kit::Layout Scanning() {
  // Three check boxes share a row with the control that holds their value: 201 with field 202, 206
  // with field 207 and 208 with popup 209. The box's title serves as the label of the pair, so
  // both must be moved together.
  return Panel(4200, {PrefsBox(201, QRect(16, 16, 210, 22), "Refresh every (seconds):"),
                      PrefsField(202, QRect(230, 15, 80, 24)),
                      PrefsBox(203, QRect(16, 46, 300, 22), "Show a notice for new jobs"),
                      PrefsBox(204, QRect(16, 72, 300, 22), "Scan on Refresh"),
                      PrefsBox(205, QRect(16, 98, 300, 22), "Lock the information tabs"),
                      PrefsBox(206, QRect(16, 128, 210, 22), "Old job alert after (minutes):"),
                      PrefsField(207, QRect(230, 127, 80, 24)),
                      PrefsBox(208, QRect(16, 160, 210, 22), "Down-sample when idle:"),
                      PrefsPopup(209, QRect(230, 158, 160, 26), {"All levels", "Limited levels"})});
}

kit::Layout PrefsView() {
  using prefs::MenuItems;
  namespace menu = prefs::menu;
  // The radios form two sets, 301 to 303 for the view and 305 to 309 for the level; 303 and 309
  // each have a popup beside them (304 and 310) for the exact choice. Ids do not follow the titles
  // here: "Level 4" is 305, while "Level 1" to "Level 3" are 306 to 308. Both popups start with
  // the short menus.
  return Panel(4300, {PrefsLabel(QRect(16, 10, 200, 20), "Default view:"),
                      // Default view 1 opens a page at its own pixels, 2 fits it.
                      Radio(301, QRect(16, 32, 200, 22), "Actual Pixels", 1),
                      Radio(302, QRect(16, 56, 200, 22), "Fit in Window"),
                      Radio(303, QRect(16, 80, 120, 22), "Zoom level:"),
                      PrefsPopup(304, QRect(140, 78, 110, 26), MenuItems(menu::kZoomShort)),
                      PrefsLabel(QRect(16, 114, 200, 20), "Down-sampling:"),
                      Radio(306, QRect(16, 136, 100, 22), "Level 1"),
                      Radio(307, QRect(120, 136, 100, 22), "Level 2"),
                      Radio(308, QRect(224, 136, 100, 22), "Level 3", 1),
                      Radio(305, QRect(16, 160, 100, 22), "Level 4"),
                      Radio(309, QRect(120, 160, 100, 22), "Levels:"),
                      PrefsPopup(310, QRect(224, 158, 90, 26), MenuItems(menu::kLevelShort)),
                      PrefsBox(311, QRect(16, 196, 300, 22), "Magnification steps")});
}

// Names are added in the order of the method numbers from 0, so an item's position in popup 401 is
// its method number. Sorting or filtering the list would break that match.
std::vector<std::string> ColourMethodNames() {
  std::vector<std::string> names;
  for (int32_t m = 0; m < kColourMethodCount; ++m) names.emplace_back(ColourMethodName(m));
  return names;
}

// Popup 402 is laid out without items, so the display profiles it offers have to be added after
// the control is built.
kit::Layout Colour() {
  return Panel(4400, {PrefsLabel(QRect(16, 18, 130, 20), "Color method:"),
                      PrefsPopup(401, QRect(150, 14, 240, 26), ColourMethodNames()),
                      PrefsLabel(QRect(16, 52, 130, 20), "Display profile:"),
                      PrefsPopup(402, QRect(150, 48, 240, 26), {}),
                      PrefsLabel(QRect(16, 86, 130, 20), "Rendering intent:"),
                      PrefsPopup(403, QRect(150, 82, 240, 26),
                                 {"Relative Colorimetric", "Absolute Colorimetric"}),
                      PrefsLabel(QRect(16, 120, 130, 20), "Observer:"),
                      PrefsPopup(404, QRect(150, 116, 240, 26), {"2 degrees", "10 degrees"})});
}

// As in the other panels, the hundreds of a message tell the panel: popup 501 sends 4501, just as
// Colour's 401 sends 4401.
kit::Layout Units() {
  return Panel(4500, {PrefsLabel(QRect(16, 18, 150, 20), "Page units:"),
                      PrefsPopup(501, QRect(170, 14, 160, 26),
                                 {"Inches", "Points", "Centimetres", "Millimetres", "Pixels"}),
                      PrefsLabel(QRect(16, 52, 150, 20), "Resolution units:"),
                      PrefsPopup(502, QRect(170, 48, 160, 26), {"dpi", "dpcm", "dpmm"}),
                      PrefsLabel(QRect(16, 86, 150, 20), "Screen units:"),
                      PrefsPopup(503, QRect(170, 82, 160, 26), {"lpi", "lpcm", "lpmm"}),
                      PrefsLabel(QRect(16, 120, 150, 20), "Color/Density units:"),
                      PrefsPopup(504, QRect(170, 116, 160, 26), {"Percent", "Levels 0-255"})});
}

// Copies the panel's panes in as children but not its listening list. That list is reached through
// resourceId, so a panel's layout must also be registered under the same id.
PaneSpec PanelSpec(const kit::Layout& panel) {
  return {.classId = cls::kView, .resourceId = panel.layoutId, .children = panel.panes};
}

// Titles and panels are parallel lists: the tab at a position belongs to the panel at the same
// position. An added or reordered panel must change both.
kit::Layout Preferences(bool withScanning) {
  std::vector<std::string> titles = {"Memory", "Scanning", "View", "Color", "Units"};
  std::vector<PaneSpec> panels = {PanelSpec(Memory()), PanelSpec(Scanning()),
                                  PanelSpec(PrefsView()), PanelSpec(Colour()), PanelSpec(Units())};
  // Scanning is at index 1 in both lists. Removing it from only one would pair "View" and the tabs
  // after it with the wrong panels; removing it from both leaves Memory, View, Color, Units.
  if (!withScanning) {
    titles.erase(titles.begin() + 1);
    panels.erase(panels.begin() + 1);
  }
  kit::Layout layout;
  layout.layoutId = layout::kPreferences;
  layout.title = "Preferences";
  layout.size = QSize(480, 340);
  // The frames fit together by hand: the tabs end at 8 + 28 = 36, where the panels begin; the
  // panels end at 36 + 250 = 286, and the buttons take 300 to 326 of the 340 high dialog. A taller
  // panel means moving the buttons and the size too.
  layout.panes = {
      {.classId = cls::kTabs,
       .id = prefpane::kTabs,
       .frame = QRect(12, 8, 456, 28),
       .message = prefpane::kTabsMessage,
       .items = titles},
      {.classId = cls::kMultiPanel,
       .id = prefpane::kPanels,
       .frame = QRect(12, 36, 456, 250),
       .children = panels},
      PrefsButton(prefpane::kCancel, QRect(288, 300, 80, 26), "Cancel", kit::kMsgCancel),
      PrefsButton(prefpane::kOK, QRect(380, 300, 80, 26), "OK", kit::kMsgOK)};
  // Names only the dialog's own panes; the controls inside the panels are in their layouts' lists.
  layout.listenTo = {prefpane::kTabs, prefpane::kCancel, prefpane::kOK};
  return layout;
}

}  // namespace

void RegisterPreferencesLayouts(bool withScanning) {
  using kit::Registrar;
  // The flag is captured by value, because the function's parameter is gone once registration
  // returns.
  Registrar::RegisterLayout(layout::kPreferences,
                            [withScanning] { return Preferences(withScanning); });
  Registrar::RegisterLayout(4100, Memory);
  // Registered whatever the flag says; without scanning, layout 4000 simply has no panel that
  // refers to it.
  Registrar::RegisterLayout(4200, Scanning);
  Registrar::RegisterLayout(4300, PrefsView);
  Registrar::RegisterLayout(4400, Colour);
  Registrar::RegisterLayout(4500, Units);
}

}  // namespace viewer
