// What the RIP step panels share.

#include "Client/panels/rip/RipStepPanelBase.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/ModelObjects.h"
#include "Client/kit/Prompter.h"
#include "Client/panels/rip/ColorAdjustmentSheet.h"

// The model's headers name a member "slots".
#undef slots
#include "Common/Actions/WFAction.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/DbPointers.h"

using Setting = CWorkflowStep::RipText;
using Switch = CWorkflowStep::RipSwitch;

RipStepPanelBase::RipStepPanelBase(std::string layoutName)
    : QVL_EditorPanelController(std::move(layoutName)) {}

RipStepPanelBase::~RipStepPanelBase() = default;

// The list exists before the base class does its part, because fillColorAdjustments and
// swatchSheetDidEnd dereference the pointer without testing it.
void RipStepPanelBase::awakeFromNib() {
  colorAdjustments_ = std::make_shared<rippanel::ColorArray>();
  colorAdjustments_->reserve(5);
  if (auto* busy = named<QProgressBar>("refreshingPageSetups")) busy->hide();
  QVL_EditorPanelController::awakeFromNib();
}

// The order of the tests decides the handling. The two sheet buttons are picked out by tag first,
// line edits get the typed-only rule, and every other control falls through to the base class. A
// new button that opens a sheet needs its own branch before the last one.
void RipStepPanelBase::connectTaggedControl(QWidget* control) {
  const int tag = ckit::TagOf(control);
  auto* button = qobject_cast<QAbstractButton*>(control);
  if (button && tag == riptag::kColorAdjustment) {
    connect(button, &QAbstractButton::clicked, this, [this] {
      if (!isDetached()) performColorAdjustmet();
    });
  } else if (button && tag == riptag::kConfigureDevice) {
    connect(button, &QAbstractButton::clicked, this, [this] {
      if (!isDetached()) performConfigureDevice();
    });
  } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
      // editingFinished also comes when the field merely loses focus, so the modified flag, which
      // Qt sets on typing, tells a real edit from tabbing through. It is cleared before sending,
      // so that Return followed by a loss of focus stores the text once.
      if (!field->isModified()) return;
      field->setModified(false);
      sendAction(field);
    });
  } else {
    QVL_EditorPanelController::connectTaggedControl(control);
  }
}

QString RipStepPanelBase::fromModel(const std::string& text) {
  // fromStdString reads UTF-8, so text in the client encoding is converted first; otherwise
  // anything beyond ASCII would show wrongly.
  return QString::fromStdString(DIZEzuAPI::sharedDIZEzuAPI().FromClient(text));
}

std::string RipStepPanelBase::toModel(const QString& text) {
  return DIZEzuAPI::sharedDIZEzuAPI().ToClient(text.toStdString());
}

// Sheets attach to the editor's host window; without an editor, or when it has no window, the
// panel's own top-level window serves.
QWidget* RipStepPanelBase::sheetWindow() {
  EditorPanelHost* editor = editorWindowController();
  QWidget* host = editor ? editor->hostWindow() : nullptr;
  return host ? host : window();
}

// ---- Filling ----------------------------------------------------------------------------

void RipStepPanelBase::showMenu(ckit::PopUpButton* popUp, const rippanel::MenuFill& fill) {
  if (!popUp) return;
  popUp->RemoveAllItems();
  for (const std::string& title : fill.titles) popUp->AddItem(fromModel(title));
  popUp->SelectItemAtIndex(fill.selected);
  // The flag is only raised here. A fill that changed nothing leaves an earlier modification
  // standing.
  if (fill.Modified()) setIsModified(true);
}

void RipStepPanelBase::fillTiff(CWorkflowStep& step) {
  auto* tiff = tagged<QCheckBox>(riptag::kTiffMode);
  if (!tiff) return;
  tiff->setChecked(step.IsTIFFMode());
  // Filling can write to the step: where TIFF output is not allowed, the stored mode is cleared
  // along with the box, so an earlier TIFF choice does not outlive a change that rules it out.
  if (step.IsTIFFOutputAllowed()) {
    tiff->setEnabled(true);
  } else {
    tiff->setChecked(false);
    tiff->setEnabled(false);
    step.SetTIFFMode(false);
  }
}

// Each item carries its device ID as the item tag, and storeSharedTag reads the choice back
// through SelectedTag. The title alone is never used to find the device, so an item added without
// its tag could not be stored properly.
void RipStepPanelBase::fillDeviceMenu(CWorkflowStep& step) {
  auto* menu = tagged<ckit::PopUpButton>(riptag::kSystemDevice);
  if (!menu) return;
  std::vector<rippanel::DeviceItem> devices;
  for (const auto& device : DIZEzuAPI::sharedDIZEzuAPI().getDeviceArray())
    devices.push_back({device->deviceName, static_cast<int32_t>(device->deviceID)});
  const rippanel::DeviceMenuFill fill = rippanel::FillDeviceMenu(step, devices);
  menu->RemoveAllItems();
  for (const rippanel::DeviceItem& item : fill.items)
    menu->AddItem(QString::fromStdString(item.title), item.tag);
  menu->SelectItemAtIndex(fill.selected);
  if (fill.storedNone) setIsModified(true);
}

void RipStepPanelBase::fillPageSetupMenu(CWorkflowStep& step) {
  showMenu(tagged<ckit::PopUpButton>(riptag::kPageSetup), rippanel::FillPageSetupMenu(step));
}

void RipStepPanelBase::fillSettingMenu(CWorkflowStep& step, Setting setting, int tag) {
  if (auto* popUp = tagged<ckit::PopUpButton>(tag))
    showMenu(popUp, rippanel::FillRipTextMenu(step, setting));
}

// The menu itself is the source of the layout's titles: they are read back, converted to the
// model's encoding, completed with the step's value and written out again. Unlike showMenu, this
// never marks the panel modified.
void RipStepPanelBase::showHeldValue(CWorkflowStep& step, Setting setting, int tag) {
  auto* popUp = tagged<ckit::PopUpButton>(tag);
  if (!popUp) return;
  // The layout's items; one added for an earlier value goes again.
  std::vector<std::string> titles;
  for (int i = 0; i < popUp->count(); ++i)
    if (popUp->ItemTag(i) != rippanel::kHeldValueItemTag)
      titles.push_back(toModel(popUp->itemText(i)));
  // Counted before the vector is moved away. Titles at or past this count are the added ones: with
  // three layout titles and one added, indexes 0 to 2 get tag 0 and index 3 gets
  // kHeldValueItemTag, by which the next fill leaves it out.
  const size_t layoutItems = titles.size();
  const rippanel::MenuFill fill = rippanel::ShowHeldValue(
      std::move(titles), step.GetRipText(setting), CWorkflowStep::RipTextFieldOf(setting));
  popUp->RemoveAllItems();
  for (size_t i = 0; i < fill.titles.size(); ++i)
    popUp->AddItem(fromModel(fill.titles[i]), i < layoutItems ? 0 : rippanel::kHeldValueItemTag);
  popUp->SelectItemAtIndex(fill.selected);
}

void RipStepPanelBase::fillSharedFieldMenus(CWorkflowStep& step, Setting first, int firstTag,
                                            Setting second, int secondTag) {
  auto* firstMenu = tagged<ckit::PopUpButton>(firstTag);
  auto* secondMenu = tagged<ckit::PopUpButton>(secondTag);
  if (!firstMenu || !secondMenu) {
    fillSettingMenu(step, first, firstTag);
    fillSettingMenu(step, second, secondTag);
    return;
  }
  // One call computes both menus, since the two settings cannot be decided separately when they
  // share a field. Only disabling happens afterwards, so the enabled states of both menus must be
  // settled before this method runs; enabling them later would undo it.
  const rippanel::SharedFieldFill fill = rippanel::FillSharedFieldMenus(step, first, second);
  showMenu(firstMenu, fill.first);
  showMenu(secondMenu, fill.second);
  (fill.firstOn ? secondMenu : firstMenu)->setEnabled(false);
}

namespace {

// The menu that shares its stored field with the menu of `tag`; 0 for none.
int SharedFieldPartner(int tag) {
  // The pairs are listed in both directions, so a new pair needs two cases. Zero can stand for
  // none because the riptag values are all negative.
  switch (tag) {
    case riptag::kImposition:
      return riptag::kIntendedPress;
    case riptag::kIntendedPress:
      return riptag::kImposition;
    case riptag::kToneCurve:
      return riptag::kActualPress;
    case riptag::kActualPress:
      return riptag::kToneCurve;
    default:
      return 0;
  }
}

}  // namespace

// The partner loses its whole list and shows just the new title until the next fill. The title is
// already window text, so it is not converted again here. A tag without a partner, or a layout
// without that menu, changes nothing.
void RipStepPanelBase::showInSharedFieldPartner(int tag, const QString& title) {
  const int partnerTag = SharedFieldPartner(tag);
  auto* partner = partnerTag != 0 ? tagged<ckit::PopUpButton>(partnerTag) : nullptr;
  if (!partner) return;
  partner->RemoveAllItems();
  partner->AddItem(title);
  partner->SelectItemAtIndex(0);
}

void RipStepPanelBase::fillScalingAndSwitches(CWorkflowStep& step) {
  const std::pair<int, std::string> scaling[] = {{riptag::kScalingX, step.GetScalingXText()},
                                                 {riptag::kScalingY, step.GetScalingYText()}};
  for (const auto& [tag, text] : scaling) {
    auto* field = tagged<QLineEdit>(tag);
    // An empty text leaves the field as it is. setText also resets Qt's modified flag, so a value
    // put in by a fill is not sent back when the field loses focus.
    if (field && !text.empty()) field->setText(fromModel(text));
  }
  const std::pair<int, bool> switches[] = {
      {riptag::kNegative, step.GetRipSwitch(Switch::kNegative)},
      {riptag::kMirrorPrint, step.GetRipSwitch(Switch::kMirrorPrint)},
      {riptag::kFontError, step.GetRipSwitch(Switch::kFontError)},
      {riptag::kFontEmulation, step.GetRipSwitch(Switch::kFontEmulation)},
      {riptag::kBlackInk, step.IsBlackInk()},
  };
  for (const auto& [tag, on] : switches)
    if (auto* box = tagged<QCheckBox>(tag)) box->setChecked(on);
}

// Without print quality the entry gets an empty text, and the loop skips empty texts, so that
// field keeps what it shows. The same holds for any other value the step leaves empty.
void RipStepPanelBase::fillReadOnlyTexts(CWorkflowStep& step, bool withPrintQuality) {
  const std::pair<const char*, std::string> texts[] = {
      {"resolutionValue", step.GetResolution()},
      {"controlStripValue", step.GetControlStrip()},
      {"deviceName", step.GetDeviceName()},
      {"printQuality", withPrintQuality ? step.GetRipText(Setting::kPrintQuality) : std::string()},
  };
  for (const auto& [name, text] : texts) {
    auto* field = named<QLineEdit>(name);
    if (field && !text.empty()) field->setText(fromModel(text));
  }
}

void RipStepPanelBase::fillColorAdjustments(CWorkflowStep& step, bool withMonoFlag) {
  rippanel::ColorArray values = rippanel::ColorArrayFromStep(step, withMonoFlag);
  // The values go into the existing list instead of a new one, so whoever shares the pointer sees
  // them. When the step yields none, the present values stay.
  if (!values.empty()) *colorAdjustments_ = std::move(values);
}

void RipStepPanelBase::setDefaultEnabledStates(std::initializer_list<int> tags,
                                               std::initializer_list<const char*> names) {
  for (int tag : tags)
    if (QWidget* control = tagged(tag)) setDefaultEnabledState(control);
  for (const char* name : names)
    if (QWidget* control = named(name)) setDefaultEnabledState(control);
}

namespace {

// Can be null, so both callers test it before use.
CWFActionDB* Catalogue() {
  return CDbPointers::Instance().GetWFActionDB();
}

}  // namespace

void RipStepPanelBase::fillTargetRipMenu(CWorkflowStep& step) {
  auto* target = tagged<ckit::PopUpButton>(riptag::kTargetRip);
  CWFActionDB* catalogue = Catalogue();
  if (!target || !catalogue) return;
  std::vector<std::string> names;
  // Passing true starts the walk through the RIP actions and false continues it; an empty name
  // ends it. The names are collected first because the first one is also needed as the fallback
  // below.
  for (std::string name = catalogue->GetNextActionName(steptype::kVaroRip, true); !name.empty();
       name = catalogue->GetNextActionName(steptype::kVaroRip, false))
    names.push_back(name);
  target->RemoveAllItems();
  for (const std::string& name : names) target->AddItem(fromModel(name));
  const CWFAction* rip = step.GetRIPAction();
  if (rip) target->SelectItemWithTitle(fromModel(rip->GetStepName()));
  // Covers a step with no target and a target whose name is not in the menu, which leaves no item
  // selected. The first name is then shown and stored together, so that menu and step agree. With
  // an empty catalogue the step is left alone.
  if ((!rip || target->currentIndex() < 0) && !names.empty()) {
    target->SelectItemAtIndex(0);
    step.SetTargetRIPActionId(catalogue->FindActionId(steptype::kVaroRip, names.front()), true);
    setIsModified(true);
    // Only a step that had no RIP action at all refreshes the other tabs; replacing a target
    // missing from the menu just marks the panel modified.
    if (!rip) setNeedsRefreshAllTabs(true);
  }
}

bool RipStepPanelBase::storeTargetRip(CWorkflowStep& step, QWidget* sender) {
  auto* popUp = qobject_cast<ckit::PopUpButton*>(sender);
  CWFActionDB* catalogue = Catalogue();
  if (!popUp || !catalogue) return false;
  const std::string title = toModel(popUp->SelectedTitle());
  const CWFAction* current = catalogue->GetAction(step.GetTargetRIPActionId());
  // The menu items hold names, not IDs, so the comparison is by step name in the model's encoding.
  // Choosing the same RIP again stops here, which keeps its page setup from being reset and spares
  // the refreshes below.
  if (!current || current->GetStepName() == title) return false;
  step.SetTargetRIPActionId(catalogue->FindActionId(steptype::kVaroRip, title), true);
  setIsModified(true);
  setNeedsRefreshWorkflowView(true);
  setNeedsRefreshAllTabs(true);
  setDoFullRefresh(true);
  return true;
}

// ---- Storing ----------------------------------------------------------------------------

bool RipStepPanelBase::storeSharedTag(CWorkflowStep& step, QWidget* sender,
                                      uint32_t& refreshAction) {
  // These three helpers read the sender only when a case calls them. A control of another class
  // gives an empty text or false instead of a failed cast being dereferenced.
  auto title = [&] {
    auto* popUp = qobject_cast<ckit::PopUpButton*>(sender);
    return popUp ? toModel(popUp->SelectedTitle()) : std::string();
  };
  auto checked = [&] {
    auto* box = qobject_cast<QAbstractButton*>(sender);
    return box && box->isChecked();
  };
  auto text = [&] {
    auto* field = qobject_cast<QLineEdit*>(sender);
    return field ? toModel(field->text()) : std::string();
  };
  switch (ckit::TagOf(sender)) {
    case riptag::kSystemDevice:
      if (auto* popUp = qobject_cast<ckit::PopUpButton*>(sender))
        step.SetSystemDeviceId(popUp->SelectedTag());
      return true;
    case riptag::kActualPress:
      step.SetRipText(Setting::kActualPress, title());
      // Only the partner's items are replaced, not the sender's, so reading the title again gives
      // the value just stored.
      showInSharedFieldPartner(riptag::kActualPress, fromModel(title()));
      return true;
    case riptag::kIntendedPress:
      step.SetRipText(Setting::kIntendedPress, title());
      showInSharedFieldPartner(riptag::kIntendedPress, fromModel(title()));
      return true;
    case riptag::kColorAdjustment:
      // The button has no value of its own; the list is what gets stored. A click opens the sheet,
      // and this case is reached when swatchSheetDidEnd sends the button's action afterwards.
      rippanel::StoreColorArray(step, *colorAdjustments_);
      return true;
    case riptag::kBlackInk:
      step.SetBlackInk(checked());
      return true;
    case riptag::kFontEmulation:
      step.SetRipSwitch(Switch::kFontEmulation, checked(), false);
      return true;
    case riptag::kFontError:
      step.SetRipSwitch(Switch::kFontError, checked(), false);
      return true;
    // The field shows the scaling stored at once: 100 % for a text that is
    // no number or not above 0 (it kept the typed text until the panel was
    // filled again).
    case riptag::kScalingX:
      step.SetScalingX(text().c_str());
      if (auto* field = qobject_cast<QLineEdit*>(sender))
        field->setText(fromModel(step.GetScalingXText()));
      return true;
    case riptag::kScalingY:
      step.SetScalingY(text().c_str());
      if (auto* field = qobject_cast<QLineEdit*>(sender))
        field->setText(fromModel(step.GetScalingYText()));
      return true;
    case riptag::kRotation:
      step.SetRipText(Setting::kRotation, title());
      return true;
    case riptag::kMirrorPrint:
      step.SetRipSwitch(Switch::kMirrorPrint, checked(), false);
      return true;
    case riptag::kNegative:
      step.SetRipSwitch(Switch::kNegative, checked(), false);
      return true;
    case riptag::kPageFeature:
      step.SetRipText(Setting::kPageFeature, title());
      return true;
    case riptag::kImposition:
      step.SetRipText(Setting::kImposition, title());
      showInSharedFieldPartner(riptag::kImposition, fromModel(title()));
      return true;
    case riptag::kToneCurve:
      step.SetRipText(Setting::kToneCurve, title());
      showInSharedFieldPartner(riptag::kToneCurve, fromModel(title()));
      return true;
    case riptag::kCalibration:
      step.SetRipText(Setting::kCalibrationSet, title());
      return true;
    case riptag::kTrapping:
      step.SetRipText(Setting::kTrapping, title());
      return true;
    case riptag::kColorManagement:
      step.SetRipText(Setting::kColorManagement, title());
      return true;
    case riptag::kSeparations:
      step.SetRipText(Setting::kSeparations, title());
      return true;
    case riptag::kTiffMode:
      step.SetTIFFMode(checked());
      setNeedsRefreshWorkflowView(true);
      return true;
    case riptag::kRefreshPageSetups:
      // Nothing is stored and no refresh starts here; the action ID is only handed to the caller.
      // Without a RIP action the variable keeps its value, so the caller must set it beforehand to
      // something it can recognise as no request.
      if (CWFAction* action = step.GetRIPAction()) refreshAction = action->GetActionId();
      return true;
    case riptag::kPageSetup:
      step.SetPageSetup(title());
      setNeedsRefreshWorkflowView(true);
      setNeedsRefreshAllTabs(true);
      setDoFullRefresh(false);
      return true;
    default:
      // Tells the calling panel that the tag is not a shared one and that nothing was stored, so
      // it can handle its own tags.
      return false;
  }
}

// ---- The colour adjustment sheet -----------------------------------------------------

void RipStepPanelBase::performColorAdjustmet() {
  QWidget* host = sheetWindow();
  auto* sheet = new QVL_VARORIP_ColorAdjustment(host);
  sheet->setColorAdjustments(colorAdjustments_);
  sheet->windowDidLoad();
  ckit::CurrentPrompter().BeginSheet(
      host, sheet,
      [panel = QPointer<RipStepPanelBase>(this), sheet = QPointer<QDialog>(sheet)](int, int64_t) {
        if (sheet) sheet->deleteLater();
        if (panel) panel->swatchSheetDidEnd();
      });
}

// A filled list takes the same way as any control's action and ends in storeSharedTag. An empty
// one counts as no result: nothing is stored and the tab is filled again from the step.
void RipStepPanelBase::swatchSheetDidEnd() {
  if (!colorAdjustments_->empty())
    sendAction(tagged(riptag::kColorAdjustment));
  else
    configureTab();
}

// ---- The page-setup refresh ------------------------------------------------------------

void RipStepPanelBase::refreshPageSetups(uint32_t actionId,
                                         rippanel::PageSetupRefreshRun::HandBack handBack) {
  // One run at a time. A second request is dropped, since starting it would replace refresh_ and
  // destroy the run still in progress.
  if (isRefreshingPageSetups()) return;
  if (QWidget* button = tagged(riptag::kRefreshPageSetups)) button->hide();
  if (auto* busy = named<QProgressBar>("refreshingPageSetups")) {
    // Minimum and maximum both 0 make Qt show a moving busy bar instead of a percentage.
    busy->setRange(0, 0);
    busy->show();
  }
  refresh_ = std::make_unique<rippanel::PageSetupRefreshRun>();
  refresh_->Start(sheetWindow(), actionId, handBack,
                  [this](const rippanel::RefreshOutcome& outcome) {
                    // The button and tab are restored first, whatever the outcome, so the panel is
                    // usable again by the time an error is reported. A code of 0 means there is
                    // nothing to report.
                    refreshPageSetupsEnded();
                    // A refresh that did not read the page setups says so: the
                    // menu as it was looked like the RIP's answer.
                    if (const int code = rippanel::RefreshFailure(outcome))
                      DIZEzuAPI::sharedDIZEzuAPI().handleError(
                          code, 0, "The RIP's page setups were not read again.");
                  });
}

// Undoes what refreshPageSetups did to the button and the bar, then fills the tab again so that
// the page setup menu is built anew. An override has to keep these steps, or the refresh button
// stays hidden.
void RipStepPanelBase::refreshPageSetupsEnded() {
  if (QWidget* button = tagged(riptag::kRefreshPageSetups)) button->show();
  if (auto* busy = named<QProgressBar>("refreshingPageSetups")) busy->hide();
  configureTab();
}
