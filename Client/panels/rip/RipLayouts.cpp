// The RIP panels' layouts: group boxes on grids that grow with the panel.

#include "Client/panels/rip/RipLayouts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Client/kit/Controls.h"
#include "Client/kit/Icons.h"
#include "Client/kit/Layouts.h"
#include "Client/panels/rip/RipStepPanelBase.h"
#include "Client/panels/rip/SheetButtons.h"
#include "Client/panels/rip/logic/DigitalOutput.h"

namespace rippanel {
namespace {

// Creates the widgets of the RIP panels and registers one builder per layout name. Small helpers
// make single controls, PageSetupRow and ImageGroup make parts that several forms share, and the
// Build functions arrange them into the standard, digital and plain forms. Controls that the user
// operates mostly carry a tag, while read-only fields and whole group boxes carry an object name;
// panel code can reach them only through these. The builders connect no signals and read no step,
// and many menus stay empty here.
ckit::PopUpButton* PopUp(QWidget* owner, int tag) {
  auto* popUp = new ckit::PopUpButton(owner);
  ckit::SetTag(popUp, tag);
  // The width follows a minimum of 12 characters instead of the longest entry, so a long page
  // setup name cannot push the panel wider. The expanding policy then takes up the free room.
  popUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  popUp->setMinimumContentsLength(12);
  popUp->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return popUp;
}

QCheckBox* Check(QWidget* owner, const QString& title, int tag) {
  auto* box = new QCheckBox(title, owner);
  ckit::SetTag(box, tag);
  return box;
}

QLineEdit* Field(QWidget* owner, int tag) {
  auto* field = new QLineEdit(owner);
  ckit::SetTag(field, tag);
  return field;
}

// Takes an object name instead of a tag, since the field only shows a value. Without a frame it
// looks like a label, yet its text can still be selected and copied.
QLineEdit* ReadOnly(QWidget* owner, const char* name) {
  auto* field = new QLineEdit(owner);
  field->setObjectName(QString::fromLatin1(name));
  field->setReadOnly(true);
  field->setFrame(false);
  return field;
}

// The page setup row: the menu, the refresh button and the busy bar.
QHBoxLayout* PageSetupRow(QWidget* owner) {
  // Created without a parent; the form that receives the row takes it over. The widgets belong to
  // the owner from the start.
  auto* row = new QHBoxLayout;
  row->addWidget(PopUp(owner, riptag::kPageSetup), 1);
  auto* refresh =
      new QPushButton(ckit::IconFor(ckit::CommandIcon::kRefresh), QObject::tr("Refresh"), owner);
  refresh->setToolTip(QObject::tr("Read the page setups of the RIP again"));
  ckit::SetTag(refresh, riptag::kRefreshPageSetups);
  auto* busy = new QProgressBar(owner);
  busy->setObjectName("refreshingPageSetups");
  // An empty range turns the bar into a moving busy indicator, as the refresh has no known length.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setMaximumWidth(120);
  // Hidden until a refresh shows it; while hidden it takes no room, and the menu with its stretch
  // of 1 gets the width.
  busy->hide();
  row->addWidget(refresh);
  row->addWidget(busy);
  return row;
}

// The defaults describe the standard RIP panel, so an empty initializer gives that form: no target
// RIP, all optional rows.
struct StandardOptions {
  bool targetRip = false;  // the direct-output panel
  bool optional = true;    // tone curve, imposition, presses and media
};

// Scaling, the image switches and the colour adjustments, alike in the
// standard and the digital RIP panels.
QGroupBox* ImageGroup(QWidget* owner) {
  auto* image = new QGroupBox(QObject::tr("Image"), owner);
  auto* grid = new QGridLayout(image);
  grid->addWidget(new QLabel(QObject::tr("Scaling X (%):"), image), 0, 0);
  grid->addWidget(Field(image, riptag::kScalingX), 0, 1);
  grid->addWidget(new QLabel(QObject::tr("Scaling Y (%):"), image), 1, 0);
  grid->addWidget(Field(image, riptag::kScalingY), 1, 1);
  grid->addWidget(Check(image, QObject::tr("Negative"), riptag::kNegative), 2, 0);
  grid->addWidget(Check(image, QObject::tr("Mirror print"), riptag::kMirrorPrint), 2, 1);
  grid->addWidget(Check(image, QObject::tr("Stop on font error"), riptag::kFontError), 3, 0);
  grid->addWidget(Check(image, QObject::tr("Font emulation"), riptag::kFontEmulation), 3, 1);
  grid->addWidget(Check(image, QObject::tr("Black ink"), riptag::kBlackInk), 4, 0);
  auto* colour = new QPushButton(ckit::ThemedIcon("preferences-color", QStyle::SP_DesktopIcon),
                                 QObject::tr("Color Adjustments..."), image);
  ckit::SetTag(colour, riptag::kColorAdjustment);
  grid->addWidget(colour, 4, 1);
  // Only the second column grows, so the scaling fields gain width and the labels keep theirs.
  grid->setColumnStretch(1, 1);
  return image;
}

// Lays out two columns of equal stretch. The options only decide which rows and groups are
// created; a control that is left out does not exist at all, so a search for its tag or name finds
// nothing in that form.
void BuildStandardRip(QWidget* owner, StandardOptions options) {
  auto* columns = new QHBoxLayout(owner);
  columns->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);

  auto* output = new QGroupBox(QObject::tr("Output"), owner);
  auto* outputForm = new QFormLayout(output);
  if (options.targetRip)
    outputForm->addRow(QObject::tr("Target RIP:"), PopUp(output, riptag::kTargetRip));
  outputForm->addRow(QObject::tr("Page setup:"), PageSetupRow(output));
  outputForm->addRow(QObject::tr("Output device:"), PopUp(output, riptag::kSystemDevice));
  outputForm->addRow(QObject::tr("Device:"), ReadOnly(output, "deviceName"));
  outputForm->addRow(QObject::tr("Resolution:"), ReadOnly(output, "resolutionValue"));
  outputForm->addRow(QObject::tr("Control strip:"), ReadOnly(output, "controlStripValue"));
  outputForm->addRow(QObject::tr("Print quality:"), ReadOnly(output, "printQuality"));
  // The empty label keeps the check box in the field column, in line with the menus above it.
  outputForm->addRow(QString(), Check(output, QObject::tr("TIFF output"), riptag::kTiffMode));
  left->addWidget(output);

  auto* settings = new QGroupBox(QObject::tr("Settings"), owner);
  auto* settingsForm = new QFormLayout(settings);
  settingsForm->addRow(QObject::tr("Separations:"), PopUp(settings, riptag::kSeparations));
  settingsForm->addRow(QObject::tr("Color management:"), PopUp(settings, riptag::kColorManagement));
  settingsForm->addRow(QObject::tr("Trapping:"), PopUp(settings, riptag::kTrapping));
  settingsForm->addRow(QObject::tr("Calibration:"), PopUp(settings, riptag::kCalibration));
  if (options.optional) {
    settingsForm->addRow(QObject::tr("Tone curve:"), PopUp(settings, riptag::kToneCurve));
    settingsForm->addRow(QObject::tr("Imposition:"), PopUp(settings, riptag::kImposition));
  }
  settingsForm->addRow(QObject::tr("Page feature:"), PopUp(settings, riptag::kPageFeature));
  settingsForm->addRow(QObject::tr("Rotation:"), PopUp(settings, riptag::kRotation));
  if (options.optional) {
    settingsForm->addRow(QObject::tr("Intended press:"), PopUp(settings, riptag::kIntendedPress));
    settingsForm->addRow(QObject::tr("Actual press:"), PopUp(settings, riptag::kActualPress));
  }
  right->addWidget(settings);

  left->addWidget(ImageGroup(owner));

  if (options.optional) {
    auto* media = new QGroupBox(QObject::tr("Media"), owner);
    auto* mediaForm = new QFormLayout(media);
    mediaForm->addRow(QObject::tr("Size:"), ReadOnly(media, "mediaSize"));
    mediaForm->addRow(QObject::tr("Width:"), ReadOnly(media, "mediaWidth"));
    mediaForm->addRow(QObject::tr("Length:"), ReadOnly(media, "mediaLength"));
    right->addWidget(media);
  }
  // The closing stretch takes the spare height of each column, so the groups stay together at the
  // top when one column is shorter.
  left->addStretch(1);
  right->addStretch(1);
}

// The digital RIP panel's controls; the direct-output form adds the target
// RIP (or the Select RIPs button), the destination, the output options, the
// print quality menu and the position of the image.
void BuildDigitalRip(QWidget* owner, bool directOutput) {
  auto* columns = new QHBoxLayout(owner);
  columns->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);

  auto* output = new QGroupBox(QObject::tr("Output"), owner);
  auto* outputForm = new QFormLayout(output);
  if (directOutput) {
    auto* targetRow = new QHBoxLayout;
    // The menu and the button share the row with equal stretch. When one of them is hidden the
    // layout gives its room to the other, so the row suits a single target as well as a choice of
    // several RIPs.
    targetRow->addWidget(PopUp(output, riptag::kTargetRip), 1);
    auto* selectRips =
        new QPushButton(ckit::ThemedIcon("view-list-details", QStyle::SP_FileDialogListView),
                        QObject::tr("Select RIPs..."), output);
    // Has a name and no tag, so it must be looked up and connected separately from the tagged
    // controls.
    selectRips->setObjectName("selectRIPs");
    targetRow->addWidget(selectRips, 1);
    outputForm->addRow(QObject::tr("Target RIP:"), targetRow);
  }
  outputForm->addRow(QObject::tr("Page setup:"), PageSetupRow(output));
  outputForm->addRow(QObject::tr("Output device:"), PopUp(output, riptag::kSystemDevice));
  outputForm->addRow(QObject::tr("Device:"), ReadOnly(output, "deviceName"));
  outputForm->addRow(QObject::tr("Resolution:"), ReadOnly(output, "resolutionValue"));
  outputForm->addRow(QObject::tr("Control strip:"), ReadOnly(output, "controlStripValue"));
  auto* checks = new QHBoxLayout;
  checks->addWidget(Check(output, QObject::tr("TIFF output"), riptag::kTiffMode));
  checks->addStretch(1);
  auto* configure =
      new QPushButton(ckit::ThemedIcon("document-properties", QStyle::SP_FileDialogDetailedView),
                      QObject::tr("Printer Settings..."), output);
  ckit::SetTag(configure, riptag::kConfigureDevice);
  checks->addWidget(configure);
  // A row added without a label spans both columns of the form, which lets the stretch push the
  // settings button to the right edge.
  outputForm->addRow(checks);
  left->addWidget(output);

  auto* quality = new QGroupBox(QObject::tr("Print quality"), owner);
  // Naming the box allows the whole group, title included, to be shown or hidden at once. The
  // other named boxes below work the same way.
  quality->setObjectName("printQualityBox");
  auto* qualityForm = new QFormLayout(quality);
  if (directOutput) {
    // The entries are fixed here, so their order sets the index: Draft is 0, Normal 1 and High 2.
    // Inserting an entry would shift those after it.
    auto* menu = PopUp(quality, digitaltag::kPrintQualityMenu);
    for (const char* item : {"Draft", "Normal", "High"}) menu->AddItem(QString::fromLatin1(item));
    qualityForm->addRow(QObject::tr("Quality:"), menu);
  } else {
    // Uses the same object name as the field in the standard form, so code that fills the field by
    // name works for both. The direct-output form has the menu instead and no field of this name.
    qualityForm->addRow(QObject::tr("Quality:"), ReadOnly(quality, "printQuality"));
  }
  left->addWidget(quality);

  if (directOutput) {
    auto* options = new QGroupBox(QObject::tr("Output options"), owner);
    options->setObjectName("outputOptionsBox");
    auto* optionsRow = new QHBoxLayout(options);
    optionsRow->addWidget(Check(options, QObject::tr("Reverse order"), digitaltag::kReverse));
    optionsRow->addWidget(Check(options, QObject::tr("Collate"), digitaltag::kCollate));
    optionsRow->addStretch(1);
    left->addWidget(options);

    auto* destination = new QGroupBox(QObject::tr("Destination"), owner);
    destination->setObjectName("destinationWorkflowBox");
    auto* destinationForm = new QFormLayout(destination);
    destinationForm->addRow(QObject::tr("Workflow:"),
                            PopUp(destination, digitaltag::kDestinationWorkflow));
    left->addWidget(destination);
  }

  auto* settings = new QGroupBox(QObject::tr("Settings"), owner);
  auto* settingsForm = new QFormLayout(settings);
  settingsForm->addRow(QObject::tr("Color management:"), PopUp(settings, riptag::kColorManagement));
  // Unlike in the standard form, where this menu starts empty, the digital form gives calibration,
  // tone curve and page feature fixed entries. Linear, for instance, is index 1 of the calibration
  // menu.
  auto* calibration = PopUp(settings, riptag::kCalibration);
  for (const char* item : {"Default", "Linear", "Gamma 1.8"}) calibration->AddItem(item);
  settingsForm->addRow(QObject::tr("Calibration:"), calibration);
  auto* tone = PopUp(settings, riptag::kToneCurve);
  for (const char* item : {"Default", "Soft", "Hard"}) tone->AddItem(item);
  settingsForm->addRow(QObject::tr("Tone curve:"), tone);
  settingsForm->addRow(QObject::tr("Imposition:"), PopUp(settings, riptag::kImposition));
  auto* feature = PopUp(settings, riptag::kPageFeature);
  for (const char* item : {"None", "Crop marks", "Registration marks"}) feature->AddItem(item);
  settingsForm->addRow(QObject::tr("Page feature:"), feature);
  settingsForm->addRow(QObject::tr("Rotation:"), PopUp(settings, riptag::kRotation));
  right->addWidget(settings);

  right->addWidget(ImageGroup(owner));

  if (directOutput) {
    auto* position = new QGroupBox(QObject::tr("Position"), owner);
    position->setObjectName("positionAdjustmentBox");
    auto* positionGrid = new QGridLayout(position);
    auto* units = PopUp(position, digitaltag::kUnits);
    // Each unit carries a tag of its own, so the choice can be recognised without its translated
    // title or its position.
    units->AddItem(QObject::tr("Inches"), rippanel::kInchesTag);
    units->AddItem(QObject::tr("Millimeters"), rippanel::kMillimetresTag);
    positionGrid->addWidget(new QLabel(QObject::tr("Units:"), position), 0, 0);
    positionGrid->addWidget(units, 0, 1, 1, 2);
    const struct {
      const char* title;
      int field, stepper;
    } rows[] = {{"Horizontal:", digitaltag::kHorizontalOffset, digitaltag::kHorizontalStepper},
                {"Vertical:", digitaltag::kVerticalOffset, digitaltag::kVerticalStepper}};
    // Grid row 0 holds the units, hence the i + 1: the horizontal offset lands in row 1 and the
    // vertical one in row 2, each as label, field and stepper.
    for (int i = 0; i < 2; ++i) {
      positionGrid->addWidget(new QLabel(QObject::tr(rows[i].title), position), i + 1, 0);
      positionGrid->addWidget(Field(position, rows[i].field), i + 1, 1);
      auto* stepper = new ckit::Stepper(position);
      ckit::SetTag(stepper, rows[i].stepper);
      // The stepper counts in micrometres, a whole-number unit fine enough for both choices in the
      // units menu: one inch is 25400 of them and one millimetre 1000.
      stepper->setSuffix(QStringLiteral(" \u00b5m"));
      positionGrid->addWidget(stepper, i + 1, 2);
    }
    // The nudge pad: up, right, down, left around a centre that beeps.
    auto* pad = new QGridLayout;
    // Row and column are places in a 3 by 3 grid whose corners stay empty. The entry for kNudge2
    // with 1, 2 is the middle row at the right edge, matching its right arrow. The tags run
    // clockwise from the top, so a button that moves must keep its tag with its direction.
    const struct {
      int tag, row, column;
      const char* icon;
      QStyle::StandardPixmap fallback;
    } nudges[] = {
        {digitaltag::kNudge1, 0, 1, "go-up", QStyle::SP_ArrowUp},
        {digitaltag::kNudge2, 1, 2, "go-next", QStyle::SP_ArrowRight},
        {digitaltag::kNudge3, 2, 1, "go-down", QStyle::SP_ArrowDown},
        {digitaltag::kNudge4, 1, 0, "go-previous", QStyle::SP_ArrowLeft},
        {digitaltag::kNudgeCentre, 1, 1, "go-home", QStyle::SP_DialogResetButton},
    };
    for (const auto& n : nudges) {
      auto* button = new QToolButton(position);
      button->setIcon(ckit::ThemedIcon(n.icon, n.fallback));
      ckit::SetTag(button, n.tag);
      pad->addWidget(button, n.row, n.column);
    }
    // The pad stands in column 3 and spans rows 0 to 2, beside the units and both offsets, so it
    // adds no rows of its own.
    positionGrid->addLayout(pad, 0, 3, 3, 1);
    // Column 1 holds the offset fields; they take the extra width, while the steppers and the pad
    // stay compact.
    positionGrid->setColumnStretch(1, 1);
    right->addWidget(position);
  }
  left->addStretch(1);
  right->addStretch(1);
}

// The smallest form: just the shared page setup row, with the same tags and busy bar as in the
// larger forms, so the refresh finds its controls here too.
void BuildPlainRip(QWidget* owner) {
  auto* rows = new QVBoxLayout(owner);
  rows->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout;
  form->addRow(QObject::tr("Page setup:"), PageSetupRow(owner));
  rows->addLayout(form);
  rows->addStretch(1);
}

}  // namespace

void RegisterRipLayouts() {
  // The names are the keys under which panels ask for their layout, so they must match the layout
  // names the panel classes use. The lambdas fix the arguments, letting one function serve two
  // panels: BuildDigitalRip gets false for the RIP step and true for direct output.
  const std::pair<const char*, ckit::LayoutBuilder> layouts[] = {
      {"EditorPanelVARORIP", [](QWidget* owner) { BuildStandardRip(owner, {}); }},
      {"EditorPanelDirectOutput",
       [](QWidget* owner) { BuildStandardRip(owner, {.targetRip = true, .optional = false}); }},
      {"EditorPanelRIP", BuildPlainRip},
      {"EditorPanelVARORIPDigital", [](QWidget* owner) { BuildDigitalRip(owner, false); }},
      {"EditorPanelDirectOutputDigital", [](QWidget* owner) { BuildDigitalRip(owner, true); }},
  };
  // A name that is already registered is left alone, so calling this again changes nothing and an
  // earlier registration under the same name stays in force.
  for (const auto& [name, builder] : layouts)
    if (!ckit::LayoutRegistry::Has(name)) ckit::LayoutRegistry::Register(name, builder);
}

}  // namespace rippanel
