/*
 * Builds and runs the editor panels for an output step of a workflow in three layouts: media
 * saving options, copies with page range and image offset, and media size with margins and
 * centring. A builder function lays out the controls with tags or object names, awakeFromNib finds
 * them again by the same tags and names, configureTab fills them from the step, and processTab
 * stores the sender's value. The step holds the values: both methods look it up anew, leave their
 * own part undone when there is none, and often read it back after storing so that fields show
 * what was kept. Each lookup lives in an inner block that ends before the base class or the editor
 * host is called.
 */
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "Client/api/WorkflowRules.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Layouts.h"
#include "Client/panels/steps/PanelParts.h"
#include "Client/panels/steps/StepPanels.h"
#include "Client/panels/steps/logic/OutputPanelRules.h"
#include "Client/workflow/ImageManager.h"
// The model's headers name a member "slots".
#undef slots
#include "Common/JobTicket/WorkflowStep.h"
#include "platform/alert/Alert.h"

using namespace steppanel;

namespace {

// ---- Plain output ------------------------------------------------------------------------

constexpr int kMediaSavingTag = -400, kSingleRowsTag = -401, kRotateMediaTag = -402,
              kPlainUnitsTag = -403, kWidthTag = -404, kVerticalGapTag = -407;
constexpr int32_t kPrismFamily = 32;

// Both the notice for devices set up in the RIP step and the media saving controls are built here;
// configureTab decides which of them is visible, so nothing is created or removed when the step's
// device changes.
void BuildPlainOutput(QWidget* owner) {
  auto* form = new QFormLayout(owner);
  form->addRow(QObject::tr("Output device:"), ReadoutLabel(owner, "deviceName"));
  auto* prism = new QLabel(
      QObject::tr("This output device takes its settings from the RIP step above. There is "
                  "nothing to set here."),
      owner);
  prism->setObjectName("prismText");
  prism->setWordWrap(true);
  form->addRow(prism);
  form->addRow(CheckBox(owner, QObject::tr("Media saving"), kMediaSavingTag));
  // The option controls are children of this group rather than of the panel, so hiding or showing
  // the group in configureTab takes all of them along. The Media saving box itself stays outside,
  // as it must remain visible to switch the group on again.
  auto* options = new QGroupBox(QObject::tr("Media saving options"), owner);
  options->setObjectName("mediaOptions");
  auto* grid = new QFormLayout(options);
  grid->addRow(CheckBox(options, QObject::tr("Single rows"), kSingleRowsTag));
  grid->addRow(CheckBox(options, QObject::tr("Rotate media"), kRotateMediaTag));
  auto* units = PopUp(options, kPlainUnitsTag);
  units->AddItem(QObject::tr("Millimeters"), plainoutput::kMillimetreItem);
  units->AddItem(QObject::tr("Inches"), plainoutput::kInchItem);
  grid->addRow(QObject::tr("Units:"), units);
  // The order is shared with the tags and with lengths_: row i gets tag kWidthTag - i, so Width is
  // -404, Height -405, Horizontal gap -406 and Vertical gap -407. Moving a title means moving the
  // matching plainoutput::Length value too, because processTab turns the tag back into that index.
  const char* titles[] = {"Width:", "Height:", "Horizontal gap:", "Vertical gap:"};
  for (int i = 0; i < 4; ++i)
    grid->addRow(QObject::tr(titles[i]), NumberField(options, kWidthTag - i));
  form->addRow(options);
}

// ---- Hammerhead and M Series -----------------------------------------------------------------

constexpr int kCopiesTag = -420, kPageRangeTag = -421, kFromPageTag = -422, kToPageTag = -423,
              kReverseTag = -424, kCollectTag = -425, kPrintQualityTag = -426, kHOffsetTag = -427,
              kVOffsetTag = -428, kOffsetUnitsTag = -429, kHStepperTag = -430, kVStepperTag = -431,
              kCollateTag = -440;
// These cells tag the two radio buttons only. The step keeps a flag instead, so configureTab maps
// nonzero to kAllPagesCell and 0 to kRangeCell, and processTab maps the cell back to 1 or 0.
constexpr int kAllPagesCell = 1, kRangeCell = 2;
// One set of tags serves both OffsetControls::Build, which creates the controls, and
// offsets_.Find, which looks them up, so the two cannot drift apart.
constexpr OffsetTags kOffsetTags{kHOffsetTag, kVOffsetTag, kHStepperTag, kVStepperTag,
                                 kOffsetUnitsTag};

// The print quality names the M Series panel offers.
const char* const kPrintQualities[] = {"Draft", "Normal", "High", "Best"};

// Serves two panels. The M Series variant gets Collect and Print quality, the other one gets
// Collate; the controls of the other variant do not exist, so later code must test mSeries_ before
// it uses them.
void BuildOffsetOutput(QWidget* owner, bool mSeries) {
  auto* rows = new QVBoxLayout(owner);
  auto* form = new QFormLayout;
  form->addRow(QObject::tr("Output device:"), ReadoutLabel(owner, "deviceName"));
  // No range is set on this field here: typedCopies reads its text and refuses a bad count with an
  // alert, unlike the page fields below, which get validators.
  auto* copies = NumberField(owner, kCopiesTag);
  form->addRow(QObject::tr("Copies:"), copies);
  auto* range = new ckit::RadioGroup(Qt::Horizontal, owner);
  ckit::SetTag(range, kPageRangeTag);
  range->AddButton(QObject::tr("All pages"), kAllPagesCell);
  range->AddButton(QObject::tr("Pages"), kRangeCell);
  auto* pages = new QHBoxLayout;
  pages->addWidget(range);
  auto* from = NumberField(owner, kFromPageTag);
  auto* to = NumberField(owner, kToPageTag);
  // QLineEdit does not take ownership of a validator, so each one is made a child of its field and
  // is deleted with it.
  from->setValidator(new QIntValidator(0, 999999, from));
  to->setValidator(new QIntValidator(0, 999999, to));
  pages->addWidget(from);
  pages->addWidget(new QLabel(QObject::tr("to"), owner));
  pages->addWidget(to);
  pages->addStretch(1);
  form->addRow(QObject::tr("Page range:"), pages);
  form->addRow(CheckBox(owner, QObject::tr("Reverse page order"), kReverseTag));
  if (mSeries) {
    form->addRow(CheckBox(owner, QObject::tr("Collect"), kCollectTag));
    auto* quality = PopUp(owner, kPrintQualityTag);
    // The names are shown untranslated because the title is also the stored value: processTab
    // writes the selected title to the step and configureTab selects the item by that text. A
    // translated title would no longer match what a step holds.
    for (const char* name : kPrintQualities) quality->AddItem(QString::fromLatin1(name));
    form->addRow(QObject::tr("Print quality:"), quality);
  } else {
    form->addRow(CheckBox(owner, QObject::tr("Collate"), kCollateTag));
  }
  rows->addLayout(form);
  auto* offsets = OffsetControls::Build(owner, QObject::tr("Image offset"), kOffsetTags);
  rows->addWidget(offsets);
  rows->addStretch(1);
}

// ---- Glunz ------------------------------------------------------------------------------------

constexpr int kMediaWidthTag = -420, kMediaLengthTag = -421, kTopMarginTag = -422,
              kLeftMarginTag = -423, kCentreLengthTag = -424, kCentreWidthTag = -425,
              kMediaSizeTag = -426, kGlunzUnitsTag = -427;
// Key under which configureTab asks the step for its list of media sizes; the first and the next
// call must both be given it.
const char* const kMarkerMediaSize = "**++**MEDIASIZE**++**";

// Selects the media size the step holds (read back from its field, as the
// filling does); nothing is stored, and a name the menu lacks selects
// nothing else.
void ShowStoredMediaSize(ckit::PopUpButton* menu, CWorkflowStep& step) {
  // The choosing rule works on titles and tags, so the list is rebuilt from what the menu shows
  // now instead of being read from the step again.
  panelmenu::MenuItems items;
  for (int i = 0; i < menu->count(); ++i)
    items.push_back({ToModel(menu->itemText(i)), menu->ItemTag(i)});
  // storeFirst reports that the first item would have to be stored. This helper only displays, so
  // in that case, or with a negative index, the menu keeps its present selection. configureTab is
  // the place where the first size does get stored.
  const panelmenu::StoredChoice choice =
      panelmenu::ChooseByTitle(items, step.GetMediaSizeName(), CLayoutOutputParams::kMediaSizeName);
  if (!choice.storeFirst && choice.index >= 0) menu->SelectItemAtIndex(choice.index);
}

void BuildGlunz(QWidget* owner) {
  auto* rows = new QHBoxLayout(owner);
  auto* form = new QFormLayout;
  form->addRow(QObject::tr("Output device:"), ReadoutLabel(owner, "deviceName"));
  form->addRow(QObject::tr("Media size:"), PopUp(owner, kMediaSizeTag));
  form->addRow(QObject::tr("Media width:"), NumberField(owner, kMediaWidthTag));
  form->addRow(QObject::tr("Media length:"), NumberField(owner, kMediaLengthTag));
  form->addRow(QObject::tr("Top margin:"), NumberField(owner, kTopMarginTag));
  form->addRow(QObject::tr("Left margin:"), NumberField(owner, kLeftMarginTag));
  form->addRow(CheckBox(owner, QObject::tr("Center on media length"), kCentreLengthTag));
  form->addRow(CheckBox(owner, QObject::tr("Center on media width"), kCentreWidthTag));
  auto* units = PopUp(owner, kGlunzUnitsTag);
  units->AddItem(QObject::tr("Millimeters"), glunz::kMillimetres);
  units->AddItem(QObject::tr("Inches"), glunz::kInches);
  form->addRow(QObject::tr("Units:"), units);
  rows->addLayout(form);
  auto* right = new QFormLayout;
  auto* picture = new QLabel(owner);
  picture->setObjectName("layoutImageView");
  picture->setAlignment(Qt::AlignCenter);
  picture->setMinimumSize(96, 96);
  right->addRow(picture);
  right->addRow(QObject::tr("Top:"), ReadoutLabel(owner, "topMarginValue"));
  right->addRow(QObject::tr("Bottom:"), ReadoutLabel(owner, "bottomMarginValue"));
  right->addRow(QObject::tr("Left:"), ReadoutLabel(owner, "leftMarginValue"));
  right->addRow(QObject::tr("Right:"), ReadoutLabel(owner, "rightMarginValue"));
  right->addRow(QObject::tr("Job width:"), ReadoutLabel(owner, "jobWidth"));
  right->addRow(QObject::tr("Job length:"), ReadoutLabel(owner, "jobLength"));
  rows->addLayout(right);
}

}  // namespace

// ---- Plain output ------------------------------------------------------------------------

QVL_VAROOutputEditorPanelController::QVL_VAROOutputEditorPanelController()
    : QVL_StepPanel("EditorPanelVAROOutput", BuildPlainOutput) {}

// Relies on the builder having run, since the pointers are found by the tags and names it gave
// out. The base version is called last, when the pointers are already set. A tag or name changed
// in the builder must be changed here as well.
void QVL_VAROOutputEditorPanelController::awakeFromNib() {
  deviceName_ = findChild<QLabel*>("deviceName");
  prismText_ = findChild<QLabel*>("prismText");
  mediaSaving_ = ckit::FindByTagAs<QCheckBox>(this, kMediaSavingTag);
  mediaOptions_ = findChild<QWidget*>("mediaOptions");
  singleRows_ = ckit::FindByTagAs<QCheckBox>(this, kSingleRowsTag);
  rotateMedia_ = ckit::FindByTagAs<QCheckBox>(this, kRotateMediaTag);
  units_ = ckit::FindByTagAs<ckit::PopUpButton>(this, kPlainUnitsTag);
  for (int i = 0; i < 4; ++i)
    lengths_[static_cast<size_t>(i)] = ckit::FindByTagAs<QLineEdit>(this, kWidthTag - i);
  QVL_EditorPanelController::awakeFromNib();
}

int QVL_VAROOutputEditorPanelController::configureTab() {
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      CWorkflowStep& step = *found.step();
      deviceName_->setText(FromModel(step.GetDeviceDisplayName()));
      // For this device family only the notice is shown and the remaining controls are not filled.
      // The other branch sets the visibility of the same widgets the opposite way, so the panel is
      // right whichever kind of device it showed before.
      if (step.GetStoredDeviceFamily() == kPrismFamily) {
        mediaOptions_->hide();
        mediaSaving_->hide();
        prismText_->show();
      } else {
        prismText_->hide();
        const bool saving = step.GetOutputFlag(COutputStepParams::kMediaSaving, 0) != 0;
        mediaSaving_->show();
        mediaSaving_->setChecked(saving);
        mediaOptions_->setVisible(saving);
        singleRows_->setChecked(step.GetOutputFlag(COutputStepParams::kSingleRows, 0) != 0);
        rotateMedia_->setChecked(step.GetOutputFlag(COutputStepParams::kRotateMedia, 0) != 0);
        // The menu's tags are not the unit codes the step uses, so the code is translated to an
        // item here, and StoreUnitItem takes the item's tag on the way back.
        units_->SelectItemWithTag(plainoutput::ItemOfUnitCode(plainoutput::UnitCodeOf(step)));
        for (int i = 0; i < 4; ++i)
          lengths_[static_cast<size_t>(i)]->setText(
              Number(plainoutput::ShownLength(step, static_cast<plainoutput::Length>(i))));
      }
    }
  }
  return QVL_EditorPanelController::configureTab();
}

void QVL_VAROOutputEditorPanelController::processTab(QWidget* sender) {
  {
    const wfpanel::StepLookup found = lookUpStep();
    const int tag = ckit::TagOf(sender);
    // Tags are negative and count down, so the first tag is the upper bound: -400 to -407 belong
    // to this panel. A sender with another tag changes nothing here and goes to the base class
    // alone.
    if (found && tag <= kMediaSavingTag && tag >= kVerticalGapTag) {
      CWorkflowStep& step = *found.step();
      setIsModified(true);
      switch (tag) {
        case kMediaSavingTag:
          step.SetOutputSetting(COutputStepParams::kMediaSaving, mediaSaving_->isChecked());
          // The visibility of the options group is set only in configureTab, so the tab has to be
          // refreshed for the group to follow the check box.
          setNeedsRefreshTab(true);
          break;
        case kSingleRowsTag:
          step.SetOutputSetting(COutputStepParams::kSingleRows, singleRows_->isChecked());
          break;
        case kRotateMediaTag:
          step.SetOutputSetting(COutputStepParams::kRotateMedia, rotateMedia_->isChecked());
          break;
        case kPlainUnitsTag:
          plainoutput::StoreUnitItem(step, units_->SelectedTag());
          // The four lengths are shown as the step gives them after the unit is stored; the
          // refresh lets configureTab write them again.
          setNeedsRefreshTab(true);
          break;
        default: {
          // The field shows what the step holds once it is stored: a gap
          // past its limit is stored at the limit, and a text that is no
          // number stores nothing (it was stored as 0 while the field kept
          // the text).
          const auto length = static_cast<plainoutput::Length>(kWidthTag - tag);
          // The tag gives the index: for -406, kWidthTag - tag is -404 + 406 = 2, the Horizontal
          // gap field. Tags -404 to -407 reach this branch, so the index stays within 0 to 3.
          QLineEdit* field = lengths_[static_cast<size_t>(kWidthTag - tag)];
          // The test asks whether there is a number, not whether it differs from zero, so a
          // returned 0 is stored like any other value.
          if (const std::optional<double> typed = CheckedNumberOf(field)) {
            plainoutput::StoreTypedLength(step, length, *typed);
          } else {
            // Nothing was stored, so the mark set before the switch is taken back.
            setIsModified(false);
            Beep();
          }
          field->setText(Number(plainoutput::ShownLength(step, length)));
          break;
        }
      }
    }
  }
  QVL_EditorPanelController::processTab(sender);
}

// ---- Hammerhead and M Series -----------------------------------------------------------------

QVL_VAROOutputHammerheadEditorPanelController::QVL_VAROOutputHammerheadEditorPanelController()
    : QVL_VAROOutputHammerheadEditorPanelController("EditorPanelVAROOutputHammerhead", false) {}

// The builder captures the parameter and not mSeries_, because the base class is constructed
// before the member is initialised. It captures by value, so the builder stays usable after this
// constructor has returned.
QVL_VAROOutputHammerheadEditorPanelController::QVL_VAROOutputHammerheadEditorPanelController(
    const char* layout, bool mSeries)
    : QVL_StepPanel(layout, [mSeries](QWidget* owner) { BuildOffsetOutput(owner, mSeries); }),
      mSeries_(mSeries) {}

// Differs from its base only in the layout name and in the flag, which selects the extra controls
// and the code that handles them.
QVL_VAROOutputMSeriesEditorPanelController::QVL_VAROOutputMSeriesEditorPanelController()
    : QVL_VAROOutputHammerheadEditorPanelController("EditorPanelVAROOutputMSeries", true) {}

void QVL_VAROOutputHammerheadEditorPanelController::awakeFromNib() {
  deviceName_ = findChild<QLabel*>("deviceName");
  copies_ = ckit::FindByTagAs<QLineEdit>(this, kCopiesTag);
  pageRange_ = ckit::FindByTagAs<ckit::RadioGroup>(this, kPageRangeTag);
  fromPage_ = ckit::FindByTagAs<QLineEdit>(this, kFromPageTag);
  toPage_ = ckit::FindByTagAs<QLineEdit>(this, kToPageTag);
  reverse_ = ckit::FindByTagAs<QCheckBox>(this, kReverseTag);
  offsetGroup_ = findChild<QWidget*>("offsetGroup");
  // Uses the same tag set as the builder; from here on offsets_ answers for both fields, both
  // steppers and the unit menu.
  offsets_.Find(this, kOffsetTags);
  collate_ = ckit::FindByTagAs<QCheckBox>(this, kCollateTag);
  collect_ = ckit::FindByTagAs<QCheckBox>(this, kCollectTag);
  printQuality_ = ckit::FindByTagAs<ckit::PopUpButton>(this, kPrintQualityTag);
  QVL_EditorPanelController::awakeFromNib();
}

// The fields get the offsets converted to the unit now chosen, while SetMicrons gets the step's
// own values, which do not depend on that unit. Run it after each change of an offset or of the
// unit, so that both views agree with the step.
void QVL_VAROOutputHammerheadEditorPanelController::showOffsets(CWorkflowStep& step) {
  using offsetoutput::Axis;
  offsets_.Show(offsetoutput::ShownOffset(step, Axis::kHorizontal, offsets_.IsInches()),
                offsetoutput::ShownOffset(step, Axis::kVertical, offsets_.IsInches()));
  offsets_.SetMicrons(step.GetHorizontalOffset(), step.GetVerticalOffset());
}

int QVL_VAROOutputHammerheadEditorPanelController::configureTab() {
  // Carries the result out of the block below, so that the host is told only after the step lookup
  // has ended.
  bool copiesSettled = false;
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      CWorkflowStep& step = *found.step();
      step.LoadDeviceParams();
      const std::string device = step.GetDeviceDisplayName();
      // A step without a device name leaves the label as it is.
      if (!device.empty()) deviceName_->setText(FromModel(device));
      // A read-only editor shows the copies the workflow holds, as its
      // general tab does.
      copiesSettled = !fillsFromShownCopy() && offsetoutput::SettleCopies(step);
      copies_->setText(QString::number(step.GetCopies()));
      pageRange_->SelectTag(step.GetAllPages() != 0 ? kAllPagesCell : kRangeCell);
      // An empty end of the range leaves its field untouched, and a range reported as modified
      // marks the panel as modified, although the user typed nothing.
      const offsetoutput::PageRange range = offsetoutput::SettlePageRange(step);
      if (!range.from.empty()) fromPage_->setText(QString::fromStdString(range.from));
      if (!range.to.empty()) toPage_->setText(QString::fromStdString(range.to));
      if (range.modified) setIsModified(true);
      reverse_->setChecked(step.GetReversePageOrder() != 0);
      // collect_ and printQuality_ have controls only in the M Series layout and collate_ only in
      // the other, so each branch keeps to its own.
      if (mSeries_) {
        collect_->setChecked(step.GetMSeriesCollate());
        const std::string quality = step.GetRipText(CWorkflowStep::RipText::kPrintQuality);
        if (!quality.empty()) {
          printQuality_->SelectItemWithTitle(FromModel(quality));
        } else {
          // A step without a quality takes over the title the menu shows, so that display and step
          // agree; this counts as a change.
          step.SetRipText(CWorkflowStep::RipText::kPrintQuality,
                          ToModel(printQuality_->SelectedTitle()));
          setIsModified(true);
        }
      } else {
        collate_->setChecked(step.GetCollate(false) != 0);
      }
      // The limits come from the step and are set before showOffsets writes the values. They also
      // decide whether the offset group is shown at all.
      const offsetoutput::Ranges ranges = offsetoutput::RangesOf(step);
      offsets_.Reset(ranges.horizontal.low, ranges.horizontal.high, ranges.vertical.low,
                     ranges.vertical.high);
      offsetGroup_->setVisible(offsetoutput::ShowsOffsets(ranges));
      showOffsets(step);
    }
  }
  // The copies raised to 1 are the workflow's: the general tab shows them.
  if (copiesSettled)
    if (EditorPanelHost* editor = editorWindowController()) editor->showWorkflowCopies();
  return QVL_EditorPanelController::configureTab();
}

// Returns the count to store, or nothing when there is no step or the text is refused. The count
// held is read in a block of its own, so no lookup is alive while the alert is open. The alert can
// outlast this panel, hence the guarded pointer: members may be used afterwards only if it is
// still set.
std::optional<uint32_t> QVL_VAROOutputHammerheadEditorPanelController::typedCopies() {
  uint32_t held = 0;
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (!found) return std::nullopt;
    held = found.step()->GetCopies();
  }
  // The general tab's rule: one field, one range on every tab.
  const wfrules::TypedCopies typed = wfrules::ReadTypedCopies(copies_->text().toStdString(), held);
  if (typed.refusal.empty()) return typed.store;
  const QPointer<QWidget> self(this);
  platform::ShowAlert(typed.refusal, std::string(),
                      platform::LocalizedString("UNIVERSAL_OK", "OK"));
  if (self) showWorkflowCopies();
  return std::nullopt;
}

// Only the copies field is rewritten, so text in the panel's other fields is left alone. Without a
// step the field keeps its content.
void QVL_VAROOutputHammerheadEditorPanelController::showWorkflowCopies() {
  const wfpanel::StepLookup found = lookUpStep();
  if (found) copies_->setText(QString::number(found.step()->GetCopies()));
}

void QVL_VAROOutputHammerheadEditorPanelController::processTab(QWidget* sender) {
  using offsetoutput::Axis;
  const int tag = ckit::TagOf(sender);
  // A count out of the field's range is refused in words, never cut:
  // nothing is stored and the field shows the workflow's copies again (the
  // alert may have let the editor go with this panel). The count held
  // stores nothing: 3000000000 held, beyond the range, stays as it is.
  std::optional<uint32_t> copies;
  // Runs before the lookup below because it may open an alert. On refusal the method returns at
  // once, without touching a member or calling the base class, since the panel may be gone by
  // then.
  if (tag == kCopiesTag && !(copies = typedCopies())) return;
  bool copiesStored = false;
  {
    const wfpanel::StepLookup found = lookUpStep();
    // Accepts -420 to -431 and, apart from these, Collate at -440. Collect (-425) and Print
    // quality (-426) count only in the M Series panel and Collate only in the other, so the switch
    // never reads a control that this variant lacks.
    const bool own = (tag <= kCopiesTag && tag >= kVStepperTag &&
                      (mSeries_ || tag != kCollectTag) && (mSeries_ || tag != kPrintQualityTag)) ||
                     (tag == kCollateTag && !mSeries_);
    if (found && own) {
      CWorkflowStep& step = *found.step();
      setIsModified(true);
      switch (tag) {
        case kCopiesTag:
          // The optional holds a value here: for this tag the method has already returned if
          // typedCopies gave none.
          step.SetCopies(*copies, false);
          copiesStored = true;
          break;
        case kPageRangeTag:
          step.SetAllPages(pageRange_->SelectedTag() == kAllPagesCell ? 1 : 0);
          break;
        case kFromPageTag:
        case kToPageTag: {
          // The "from" text is handed over as a temporary, so only the "to" field is written back
          // after the call. Typing either page also moves the radio button to the range, as a page
          // number has no meaning with All pages.
          std::string to = toPage_->text().trimmed().toStdString();
          offsetoutput::StoreTypedPages(step, tag == kFromPageTag,
                                        fromPage_->text().trimmed().toStdString(), to);
          toPage_->setText(QString::fromStdString(to));
          pageRange_->SelectTag(kRangeCell);
          break;
        }
        case kReverseTag:
          step.SetReversePageOrder(reverse_->isChecked() ? 1 : 0);
          break;
        case kCollectTag:
          step.SetMSeriesCollate(collect_->isChecked());
          break;
        case kPrintQualityTag:
          step.SetRipText(CWorkflowStep::RipText::kPrintQuality,
                          ToModel(printQuality_->SelectedTitle()));
          setNeedsReconfigureAllTabs(true);
          break;
        case kHOffsetTag:
        case kVOffsetTag:
          // A typed offset is in the unit shown and is passed with it; the stepper case below
          // passes its value without a unit, because the steppers do not follow the display unit.
          offsetoutput::StoreTypedOffset(
              step, offsets_.IsHorizontal(tag) ? Axis::kHorizontal : Axis::kVertical,
              offsets_.Typed(tag), offsets_.IsInches());
          showOffsets(step);
          break;
        case kOffsetUnitsTag:
          offsets_.TakeUnit();
          showOffsets(step);
          // Changing the unit alters the display only and no offset is stored, so the mark set
          // before the switch is taken back.
          setIsModified(false);
          break;
        case kHStepperTag:
        case kVStepperTag:
          offsetoutput::StoreStepperOffset(
              step, offsets_.IsHorizontal(tag) ? Axis::kHorizontal : Axis::kVertical,
              offsets_.StepperValue(tag));
          showOffsets(step);
          break;
        case kCollateTag:
          step.SetCollate(collate_->isChecked());
          break;
        default:
          break;
      }
    }
  }
  // The copies are the workflow's: the general tab and every output panel
  // show the new number (this one too, as stored).
  if (copiesStored)
    if (EditorPanelHost* editor = editorWindowController()) editor->showWorkflowCopies();
  QVL_EditorPanelController::processTab(sender);
}

// ---- Glunz ------------------------------------------------------------------------------------

QVL_VAROOutputGlunzEditorPanelController::QVL_VAROOutputGlunzEditorPanelController()
    : QVL_StepPanel("EditorPanelVAROOutputGlunz", BuildGlunz) {}

void QVL_VAROOutputGlunzEditorPanelController::awakeFromNib() {
  deviceName_ = findChild<QLabel*>("deviceName");
  mediaSize_ = ckit::FindByTagAs<ckit::PopUpButton>(this, kMediaSizeTag);
  // Tags -420 to -423 fill indices 0 to 3: media width, media length, top margin, left margin. The
  // same order is repeated in the Length arrays further down and must stay the same there.
  for (int i = 0; i < 4; ++i)
    edits_[static_cast<size_t>(i)] = ckit::FindByTagAs<QLineEdit>(this, kMediaWidthTag - i);
  centreLength_ = ckit::FindByTagAs<QCheckBox>(this, kCentreLengthTag);
  centreWidth_ = ckit::FindByTagAs<QCheckBox>(this, kCentreWidthTag);
  units_ = ckit::FindByTagAs<ckit::PopUpButton>(this, kGlunzUnitsTag);
  const char* names[] = {"topMarginValue", "bottomMarginValue", "leftMarginValue",
                         "rightMarginValue"};
  for (size_t i = 0; i < 4; ++i) margins_[i] = findChild<QLabel*>(names[i]);
  jobWidth_ = findChild<QLabel*>("jobWidth");
  jobLength_ = findChild<QLabel*>("jobLength");
  layoutImage_ = findChild<QLabel*>("layoutImageView");
  QVL_EditorPanelController::awakeFromNib();
}

// Rewrites the unit menu, the four fields, the margin readouts and the picture from the step. The
// centring state is taken from the check boxes, not from the step, so a caller must have these set
// first.
void QVL_VAROOutputGlunzEditorPanelController::refreshMarginsFromStep(CWorkflowStep& step) {
  using glunz::Length;
  const int32_t unit = glunz::ShownUnit(step);
  units_->SelectItemWithTag(unit);
  const Length lengths[] = {Length::kMediaWidth, Length::kMediaLength, Length::kTopMargin,
                            Length::kLeftMargin};
  for (size_t i = 0; i < 4; ++i)
    edits_[i]->setText(Number(glunz::CurrentValue(step, lengths[i], unit)));
  const double margins[] = {step.GetTopMargin(unit), step.GetBottomMargin(unit),
                            step.GetLeftMargin(unit), step.GetRightMargin(unit)};
  for (size_t i = 0; i < 4; ++i) margins_[i]->setText(Number(margins[i]));
  // Centring on the width leaves no left margin to type, and centring on the length no top margin,
  // so that field is hidden; index 3 is the left margin and index 2 the top margin.
  edits_[3]->setVisible(!centreWidth_->isChecked());
  edits_[2]->setVisible(!centreLength_->isChecked());
  const int32_t picture =
      glunz::PlacementPicture(centreWidth_->isChecked(), centreLength_->isChecked());
  // The size matches the label's minimum size, and the label's pixel ratio is passed along so that
  // the picture suits the screen it is shown on.
  layoutImage_->setPixmap(QVLImageManager::SharedQVLImageManager().ImageFromID(picture).pixmap(
      QSize(96, 96), layoutImage_->devicePixelRatioF()));
}

int QVL_VAROOutputGlunzEditorPanelController::configureTab() {
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      CWorkflowStep& step = *found.step();
      const std::string device = step.GetDeviceDisplayName();
      if (!device.empty()) deviceName_->setText(FromModel(device));
      // The list of sizes is read and the menu filled only on a full refresh; otherwise the menu
      // keeps its items and its selection.
      if (doFullRefresh()) {
        panelmenu::MenuItems sizes;
        for (auto name = step.GetFirstListItem(kMarkerMediaSize); name;
             name = step.GetNextListItem(kMarkerMediaSize))
          sizes.push_back({*name, 0});
        // The last size carries the tag for a typed size and the others keep 0. The check is
        // needed because back() must not be called on an empty list.
        if (!sizes.empty()) sizes.back().tag = glunz::kTypedSizeTag;
        Fill(mediaSize_, sizes);
        if (SelectOrFirst(mediaSize_, sizes, step.GetMediaSizeName(),
                          CLayoutOutputParams::kMediaSizeName)) {
          // SelectOrFirst reported that the first size has to be stored, so the step takes it
          // over, and the other tabs are reconfigured because the step has changed.
          step.SetMediaSize(sizes.front().title);
          setIsModified(true);
          setNeedsReconfigureAllTabs(true);
        }
      }
      // Both boxes must be set before refreshMarginsFromStep, which reads them to hide margin
      // fields and to pick the picture.
      centreWidth_->setChecked(step.IsCentred(true));
      centreLength_->setChecked(step.IsCentred(false));
      refreshMarginsFromStep(step);
      // The dashes stay when the workflow is not that of a job, as there is then no job size to
      // ask for.
      std::string width = "--", length = "--";
      if (isJobWorkflow())
        step.GetJobSizeTexts(theWorkflowID(), glunz::ShownUnit(step), width, length);
      jobWidth_->setText(FromModel(width));
      jobLength_->setText(FromModel(length));
    }
  }
  return QVL_EditorPanelController::configureTab();
}

void QVL_VAROOutputGlunzEditorPanelController::processTab(QWidget* sender) {
  using glunz::Length;
  {
    const wfpanel::StepLookup found = lookUpStep();
    const int tag = ckit::TagOf(sender);
    if (found && tag <= kMediaWidthTag && tag >= kGlunzUnitsTag) {
      CWorkflowStep& step = *found.step();
      setIsModified(true);
      switch (tag) {
        case kGlunzUnitsTag:
          // The unit is stored first because refreshMarginsFromStep asks the step for the unit and
          // converts all its values to it.
          step.SetOutputUnits(units_->SelectedTag());
          refreshMarginsFromStep(step);
          break;
        case kMediaSizeTag:
          step.SetMediaSize(ToModel(mediaSize_->SelectedTitle()));
          setNeedsReconfigureAllTabs(true);
          break;
        case kCentreWidthTag:
        case kCentreLengthTag:
          // The first argument picks the direction, true for the width and false for the length,
          // as in the IsCentred calls of configureTab.
          step.SetCentred(tag == kCentreWidthTag,
                          (tag == kCentreWidthTag ? centreWidth_ : centreLength_)->isChecked(),
                          false);
          refreshMarginsFromStep(step);
          break;
        default: {
          const Length lengths[] = {Length::kMediaWidth, Length::kMediaLength, Length::kTopMargin,
                                    Length::kLeftMargin};
          // Tag -422, for example, gives -420 + 422 = 2, which selects kTopMargin and its field.
          // The cases above take the other tags, so only -420 to -423 arrive here.
          const auto index = static_cast<size_t>(kMediaWidthTag - tag);
          const glunz::Edit edit = glunz::EditLength(step, lengths[index], NumberOf(edits_[index]),
                                                     glunz::ShownUnit(step));
          if (!edit.stored) break;
          if (edit.beep) Beep();
          // The menu shows the size the step keeps: its last item, tagged
          // for a typed size, is a size of the list like the others.
          if (edit.showStoredSize) ShowStoredMediaSize(mediaSize_, step);
          // All fields are read back, not just the edited one, since a changed length can also
          // affect the margins shown beside it.
          refreshMarginsFromStep(step);
          break;
        }
      }
    }
  }
  QVL_EditorPanelController::processTab(sender);
}
