/*
 * Builds and runs two editor panels: one sets the order and platform of the press heads, the other
 * the position and offsets of an overlay. Each Build function creates the widgets with object
 * names and tags, awakeFromNib finds them again by those, configureTab fills them from the
 * looked-up workflow step, and processTab writes an edit back to the step. The tags and names must
 * therefore agree between the builder, the lookup and the range tests in processTab. The press
 * panel also keeps per-head state between configureTab and processTab, so its arrays must be
 * filled before an edit is stored.
 */
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "Client/kit/Controls.h"
#include "Client/kit/Layouts.h"
#include "Client/panels/steps/PanelParts.h"
#include "Client/panels/steps/StepPanels.h"
#include "Client/panels/steps/logic/OverlayRules.h"
#include "Client/panels/steps/logic/PressCoordinatorRules.h"
#include "Client/workflow/ImageManager.h"
// The model's headers name a member "slots".
#undef slots
#include "Common/Devices/SettingDevices.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Workflows/MultiRIPActionManager.h"

using namespace steppanel;

namespace {

// ---- Press coordinator ---------------------------------------------------------------------

// Head buttons -500 to -505, platform menus -506 to -511.
constexpr int kFirstHeadTag = -500, kFirstPlatformTag = -506, kLastPlatformTag = -511;
constexpr int kPrintEngineType = 2;
constexpr int kHeadIconSize = 40;
// The paper roll: the left piece, the centre piece and the right piece
// where the layout places it.
constexpr int kPaperHeight = 36, kLeftWidth = 200, kCentreWidth = 360, kRightWidth = 200;

// Pieces are placed by hand because the roll has no layout, which lets setupPaperRoll move the
// right one later. The background is filled explicitly, as a child label would otherwise leave its
// palette's window colour unpainted.
QLabel* PaperPiece(QWidget* owner, const char* name, int x, int width) {
  auto* piece = new QLabel(owner);
  piece->setObjectName(QString::fromLatin1(name));
  piece->setFrameShape(QFrame::Box);
  piece->setAutoFillBackground(true);
  QPalette palette = piece->palette();
  palette.setColor(QPalette::Window, QColor(0xF4, 0xF1, 0xE8));
  piece->setPalette(palette);
  piece->setGeometry(x, 0, width, kPaperHeight);
  return piece;
}

// Tags run downward with the position: position 0 gets platform menu -506 and head button -500,
// position 5 gets -511 and -505. Object names count from 1 instead, so position 0 has the mark
// "x1Image". awakeFromNib uses the same arithmetic to find them.
void BuildPressCoordinator(QWidget* owner) {
  auto* rows = new QVBoxLayout(owner);
  auto* heads = new QGridLayout;
  for (int p = 0; p < 6; ++p) {
    auto* menu = PopUp(owner, kFirstPlatformTag - p);
    menu->setObjectName(QStringLiteral("platformMenu%1").arg(p + 1));
    heads->addWidget(menu, 0, p, Qt::AlignHCenter);
    auto* button = new QToolButton(owner);
    ckit::SetTag(button, kFirstHeadTag - p);
    button->setObjectName(QStringLiteral("head%1Button").arg(p + 1));
    button->setIconSize(QSize(kHeadIconSize, kHeadIconSize));
    button->setIcon(
        QVLImageManager::SharedQVLImageManager().ImageFromID(presscoord::kFirstHeadPicture));
    button->setToolTip(QObject::tr("Head position %1: click the heads in their order").arg(p + 1));
    heads->addWidget(button, 1, p, Qt::AlignHCenter);
    auto* mark = new QLabel(QStringLiteral("\u25BC"), owner);
    mark->setObjectName(QStringLiteral("x%1Image").arg(p + 1));
    mark->setAlignment(Qt::AlignCenter);
    heads->addWidget(mark, 2, p, Qt::AlignHCenter);
  }
  rows->addLayout(heads);
  auto* roll = new QWidget(owner);
  roll->setObjectName("paperRoll");
  // Without a layout the roll reports no size of its own, so the room for the three pieces, 200 +
  // 360 + 200 = 760 wide, must be reserved here.
  roll->setMinimumSize(kLeftWidth + kCentreWidth + kRightWidth, kPaperHeight);
  PaperPiece(roll, "paperLeft", 0, kLeftWidth);
  PaperPiece(roll, "paperCenter", kLeftWidth, kCentreWidth);
  // Raised so that it is drawn over the centre piece wherever a shift makes the two overlap.
  PaperPiece(roll, "paperRight", kLeftWidth + kCentreWidth, kRightWidth)->raise();
  rows->addWidget(roll, 0, Qt::AlignHCenter);
  auto* none = new QHBoxLayout;
  auto* picture = new QLabel(owner);
  picture->setObjectName("noDevice");
  picture->setPixmap(owner->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  auto* message =
      new QLabel(QObject::tr("No press coordination device is known to the server."), owner);
  message->setObjectName("noDeviceMessage");
  message->setWordWrap(true);
  none->addWidget(picture);
  none->addWidget(message, 1);
  rows->addLayout(none);
  rows->addStretch(1);
}

// ---- Overlay ---------------------------------------------------------------------------------

constexpr int kOverlayHOffsetTag = -380, kOverlayVOffsetTag = -381, kOverlayHStepperTag = -382,
              kOverlayVStepperTag = -383, kUnitsTag = -384, kTopTag = -385, kRightTag = -388,
              kPositionTag = -389;
// The same tag set goes to OffsetControls::Build and to Find in awakeFromNib, which keeps the
// built controls and the lookup in step.
constexpr OffsetTags kOverlayOffsetTags{kOverlayHOffsetTag, kOverlayVOffsetTag, kOverlayHStepperTag,
                                        kOverlayVStepperTag, kUnitsTag};

QLabel* Barcode(QWidget* owner, const char* name, bool horizontal) {
  auto* bar = new QLabel(owner);
  bar->setObjectName(QString::fromLatin1(name));
  QPixmap pixmap(horizontal ? QSize(120, 14) : QSize(14, 120));
  pixmap.fill(Qt::white);
  {
    // The painter lives in its own block so that it has finished with the pixmap before the label
    // takes it.
    QPainter painter(&pixmap);
    for (int i = 0; i < 120; i += 4)
      painter.fillRect(horizontal ? QRect(i, 0, 1 + i % 3, 14) : QRect(0, i, 14, 1 + i % 3),
                       Qt::black);
  }
  bar->setPixmap(pixmap);
  bar->setAlignment(Qt::AlignCenter);
  return bar;
}

void BuildOverlay(QWidget* owner) {
  auto* rows = new QVBoxLayout(owner);
  auto* form = new QFormLayout;
  auto* position = PopUp(owner, kPositionTag);
  const char* names[] = {"None", "Left", "Top", "Bottom", "Right"};
  // The index in this list is the position code stored in the step and is also the item's tag: 0
  // none, 1 left, 2 top, 3 bottom, 4 right. Reordering the names would change what stored codes
  // mean.
  for (int p = 0; p < 5; ++p) position->AddItem(QObject::tr(names[p]), p);
  form->addRow(QObject::tr("Position:"), position);
  rows->addLayout(form);
  auto* page = new QGridLayout;
  auto* sheet = new QLabel(QObject::tr("Page"), owner);
  sheet->setFrameShape(QFrame::Box);
  sheet->setAlignment(Qt::AlignCenter);
  sheet->setMinimumSize(120, 90);
  page->addWidget(sheet, 1, 1);
  struct Edge {
    int tag;
    const char* picture;
    const char* title;
    QStyle::StandardPixmap icon;
    int row, column;
    bool horizontal;
  };
  const Edge edges[] = {{-387, "leftBarcode", "Left", QStyle::SP_ArrowLeft, 1, 0, false},
                        {-385, "topBarcode", "Top", QStyle::SP_ArrowUp, 0, 1, true},
                        {-386, "bottomBarcode", "Bottom", QStyle::SP_ArrowDown, 2, 1, true},
                        {-388, "rightBarcode", "Right", QStyle::SP_ArrowRight, 1, 2, false}};
  // The picture and the button of an edge share one grid cell around the page. adjustUserInterface
  // decides which of them is seen for the current position.
  for (const Edge& e : edges) {
    page->addWidget(Barcode(owner, e.picture, e.horizontal), e.row, e.column, Qt::AlignCenter);
    page->addWidget(Button(owner, QObject::tr(e.title), e.tag, e.icon), e.row, e.column,
                    Qt::AlignCenter);
  }
  auto* centred = new QHBoxLayout;
  centred->addStretch(1);
  centred->addLayout(page);
  centred->addStretch(1);
  rows->addLayout(centred);
  auto* offsets = OffsetControls::Build(owner, QObject::tr("Offset"), kOverlayOffsetTags);
  rows->addWidget(offsets);
  rows->addStretch(1);
}

}  // namespace

// ---- Press coordinator ---------------------------------------------------------------------

QVL_PressCoordinatorEditorPanelController::QVL_PressCoordinatorEditorPanelController()
    : QVL_StepPanel("EditorPanelPressCoordinator", BuildPressCoordinator) {}

// Fills the control arrays by position from 0, the index that the other methods use for menus,
// buttons and marks. Those methods use the pointers without a null test, so a renamed object or
// changed tag in the builder must be changed here too.
void QVL_PressCoordinatorEditorPanelController::awakeFromNib() {
  for (int p = 0; p < 6; ++p) {
    const auto i = static_cast<size_t>(p);
    platformMenus_[i] = ckit::FindByTagAs<ckit::PopUpButton>(this, kFirstPlatformTag - p);
    headButtons_[i] = ckit::FindByTag(this, kFirstHeadTag - p);
    marks_[i] = findChild<QLabel*>(QStringLiteral("x%1Image").arg(p + 1));
  }
  paperLeft_ = findChild<QLabel*>("paperLeft");
  paperCenter_ = findChild<QLabel*>("paperCenter");
  paperRight_ = findChild<QLabel*>("paperRight");
  noDevice_ = findChild<QLabel*>("noDevice");
  noDeviceMessage_ = findChild<QLabel*>("noDeviceMessage");
  QVL_EditorPanelController::awakeFromNib();
}

// Code 0 is the reset: it hides the heads and the no-device notice and puts the right piece back
// at x = 560. Another code only applies its differences, moving the right piece when the rule asks
// for it, so the reset has to run first or an earlier shift would remain.
void QVL_PressCoordinatorEditorPanelController::setupPaperRoll(int layoutCode) {
  const QRect frame(kLeftWidth + kCentreWidth, 0, kRightWidth, kPaperHeight);
  if (layoutCode == 0) {
    for (size_t i = 0; i < 6; ++i) {
      platformMenus_[i]->hide();
      headButtons_[i]->hide();
      marks_[i]->hide();
    }
    noDevice_->hide();
    noDeviceMessage_->hide();
    paperLeft_->show();
    paperCenter_->show();
    paperRight_->show();
    paperRight_->move(frame.x(), paperRight_->y());
    return;
  }
  const presscoord::PaperRoll roll = presscoord::PaperRollFor(layoutCode);
  if (roll.moveRight) paperRight_->move(frame.x() + roll.rightShift, paperLeft_->y());
  paperCenter_->setVisible(roll.centreShown);
  paperLeft_->show();
  paperRight_->show();
}

// Starts from the reset state with no heads and no duplex, so a missing device database, a missing
// device or one of another class all give the layout code for zero heads. The rules then name the
// positions to show, and whether the no-device notice appears.
void QVL_PressCoordinatorEditorPanelController::setupHeads() {
  setupPaperRoll(0);
  headCount_ = 0;
  duplex_ = false;
  if (CSystemDeviceDB* devices = CDbPointers::Instance().GetSystemDeviceDB()) {
    if (auto* engine =
            dynamic_cast<CSystemDeviceAspen*>(devices->FindDeviceOfType(kPrintEngineType))) {
      headCount_ = engine->GetHeadCount();
      duplex_ = engine->GetDuplex() != 0;
    }
  }
  layoutCode_ = presscoord::LayoutCode(headCount_, duplex_);
  setupPaperRoll(layoutCode_);
  for (int position : presscoord::PositionsShown(layoutCode_)) {
    // The rule lists positions from 1, while the control arrays count from 0.
    const auto i = static_cast<size_t>(position - 1);
    platformMenus_[i]->show();
    headButtons_[i]->show();
    marks_[i]->show();
  }
  noDevice_->setVisible(presscoord::ShowsNoDevice(layoutCode_));
  noDeviceMessage_->setVisible(presscoord::ShowsNoDevice(layoutCode_));
}

int QVL_PressCoordinatorEditorPanelController::configureTab() {
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      CWorkflowStep& step = *found.step();
      // Must come first: the head count and duplex flag it reads decide which head stands at each
      // position below.
      setupHeads();
      for (int p = 0; p < 6; ++p) {
        const int head = presscoord::HeadAtPosition(p, true, headCount_, duplex_);
        if (head < 0) continue;
        const int32_t order =
            presscoord::ShownOrder(presscoord::StoredOrderOfHead(step, head), headCount_);
        // State is kept by head, whereas the widgets are kept by position; HeadAtPosition
        // translates between the two. A negative result means no head at that position, which is
        // skipped.
        buttonState_[static_cast<size_t>(head)] = order;
        // The cast relies on BuildPressCoordinator having made these controls as QToolButton.
        // Pictures are numbered consecutively by order, so order 0 gives the first picture and
        // order 2 the one two after it.
        static_cast<QToolButton*>(headButtons_[static_cast<size_t>(p)])
            ->setIcon(QVLImageManager::SharedQVLImageManager().ImageFromID(
                presscoord::kFirstHeadPicture + order));
      }
      for (ckit::PopUpButton* menu : platformMenus_) {
        menu->RemoveAllItems();
        menu->AddItem(QStringLiteral("-"), 0);
      }
      // The platforms are read through the first sub-step. With none, the menus keep just the "-"
      // item and are turned off.
      if (step.GetSubSteps().empty()) {
        for (ckit::PopUpButton* menu : platformMenus_) menu->setEnabled(false);
      } else {
        const CMultiRIPActionManager manager(
            theWorkflowID(), step.GetSubSteps().front()->GetHandle(), isJobWorkflow());
        for (int k = 1; k <= manager.GetPlatformCount(); ++k) {
          // Platforms count from 1 and those without an instance in use are left out, so a row
          // number is not a platform number. With 1 and 3 in use the rows are "-", 1 and 3, with
          // the tags 0, 1 and 3; selections must go by tag.
          if (!manager.HasInstanceInUse(k)) continue;
          const QString title = FromModel(manager.GetPlatformName(k, false));
          for (ckit::PopUpButton* menu : platformMenus_) menu->AddItem(title, k);
        }
        for (int p = 0; p < 6; ++p) {
          const auto i = static_cast<size_t>(p);
          const int head = presscoord::HeadAtPosition(p, true, headCount_, duplex_);
          // A platform can be chosen only for a head that has a place in the order; a head with
          // order 0 has its menu turned off.
          platformMenus_[i]->setEnabled(head >= 0 && buttonState_[static_cast<size_t>(head)] > 0);
          // isHidden tells whether the menu itself was hidden by setupHeads. Testing isVisible
          // instead would also skip menus whose panel is not on screen yet.
          if (head < 0 || (p != 0 && platformMenus_[i]->isHidden())) continue;
          // The platform of the first slot that holds an action: slot 0 is
          // empty when the platform's first instance is not used.
          const int platform =
              manager.PlatformOfAction(static_cast<uint32_t>(presscoord::ActionOfHead(step, head)));
          menuPlatform_[static_cast<size_t>(head)] = platform;
          platformMenus_[i]->SelectItemWithTag(platform);
        }
      }
    }
  }
  return QVL_EditorPanelController::configureTab();
}

// Takes an edit from a head button or a platform menu, updates the per-head arrays and then writes
// all heads to the step in one go. Tags outside -500 to -511 go straight to the base class.
void QVL_PressCoordinatorEditorPanelController::processTab(QWidget* sender) {
  {
    const wfpanel::StepLookup found = lookUpStep();
    const int tag = ckit::TagOf(sender);
    if (found && tag <= kFirstHeadTag && tag >= kLastPlatformTag) {
      CWorkflowStep& step = *found.step();
      setIsModified(true);
      if (!step.GetSubSteps().empty()) {
        const CMultiRIPActionManager manager(
            theWorkflowID(), step.GetSubSteps().front()->GetHandle(), isJobWorkflow());
        if (tag <= kFirstPlatformTag) {
          // Menu tags give a position from 0: -508 becomes -506 + 508 = 2. The chosen platform is
          // then filed under the head at that position.
          const int position = kFirstPlatformTag - tag;
          const int head = presscoord::HeadAtPosition(position, true, headCount_, duplex_);
          if (head >= 0)
            menuPlatform_[static_cast<size_t>(head)] =
                platformMenus_[static_cast<size_t>(position)]->SelectedTag();
        } else {
          // Here the position counts from 1, as the false argument goes with: tag -503 gives -500
          // + 503 + 1 = 4. PressHead then updates the order held in buttonState_.
          const int head =
              presscoord::HeadAtPosition(kFirstHeadTag - tag + 1, false, headCount_, duplex_);
          if (head > 0) presscoord::PressHead(buttonState_, headCount_, head);
        }
        // The callback turns a platform and instance into the action id to store, with 0 standing
        // for an instance that is not in use.
        presscoord::WriteHeads(step, headCount_, buttonState_, menuPlatform_,
                               [&manager](int platform, int instance) -> int32_t {
                                 const CMultiRIPActionManager::Instance record =
                                     manager.GetInstance(platform, instance);
                                 return record.inUse ? static_cast<int32_t>(record.directActionId)
                                                     : 0;
                               });
        // Icons and menu states are not touched in this method, so a refresh is requested to show
        // the new order.
        setNeedsRefreshTab(true);
      }
    }
  }
  QVL_EditorPanelController::processTab(sender);
}

// ---- Overlay ---------------------------------------------------------------------------------

QVL_OverlayEditorPanelController::QVL_OverlayEditorPanelController()
    : QVL_StepPanel("EditorPanelOverlay", BuildOverlay) {}

// Both lists are in position-code order, so edgePictures_ and edgeButtons_ can be indexed by the
// stored code. Entry 0, no position, has no widgets and stays null, which is why loops over them
// start at 1.
void QVL_OverlayEditorPanelController::awakeFromNib() {
  offsets_.Find(this, kOverlayOffsetTags);
  position_ = ckit::FindByTagAs<ckit::PopUpButton>(this, kPositionTag);
  const char* pictures[] = {nullptr, "leftBarcode", "topBarcode", "bottomBarcode", "rightBarcode"};
  const int buttons[] = {0, -387, -385, -386, -388};
  for (size_t p = 1; p < 5; ++p) {
    edgePictures_[p] = findChild<QLabel*>(pictures[p]);
    edgeButtons_[p] = ckit::FindByTag(this, buttons[p]);
  }
  QVL_EditorPanelController::awakeFromNib();
}

// Brings the menu and the edge widgets in line with a position code. When the rules have no view
// for the code, the edges keep their present state.
void QVL_OverlayEditorPanelController::adjustUserInterface(int32_t position) {
  position_->SelectItemWithTag(position);
  const overlay::EdgeView view = overlay::EdgeViewFor(position);
  if (!view.applies) return;
  for (size_t p = 1; p < 5; ++p) {
    edgePictures_[p]->setVisible(view.pictureShown[p]);
    edgeButtons_[p]->setVisible(view.buttonShown[p]);
  }
}

void QVL_OverlayEditorPanelController::showOffsets(CWorkflowStep& step) {
  using overlay::Axis;
  // The fields get values converted to the chosen unit, while SetMicrons receives the step's own
  // offsets unconverted. Changing the unit thus never alters what the steppers hold.
  offsets_.Show(overlay::ShownOffset(step, Axis::kHorizontal, offsets_.IsInches()),
                overlay::ShownOffset(step, Axis::kVertical, offsets_.IsInches()));
  offsets_.SetMicrons(step.GetHorizontalOffset(), step.GetVerticalOffset());
}

int QVL_OverlayEditorPanelController::configureTab() {
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      CWorkflowStep& step = *found.step();
      // Both axes get the same limits, set before the step's offsets are shown.
      offsets_.Reset(overlay::kLeastOffset, overlay::kMostOffset, overlay::kLeastOffset,
                     overlay::kMostOffset);
      showOffsets(step);
      adjustUserInterface(overlay::SettlePosition(step));
    }
  }
  return QVL_EditorPanelController::configureTab();
}

// Handles tags -380 to -389 and marks the step modified up front; cases that change nothing in the
// step take the mark back. Offsets are shown again after storing, so that field and stepper both
// reflect what the step now holds.
void QVL_OverlayEditorPanelController::processTab(QWidget* sender) {
  using overlay::Axis;
  {
    const wfpanel::StepLookup found = lookUpStep();
    const int tag = ckit::TagOf(sender);
    if (found && tag <= kOverlayHOffsetTag && tag >= kPositionTag) {
      CWorkflowStep& step = *found.step();
      setIsModified(true);
      switch (tag) {
        case kPositionTag:
          step.SetOverlayPosition(position_->SelectedTag());
          adjustUserInterface(position_->SelectedTag());
          break;
        case kUnitsTag:
          // A new unit only changes how the stored offsets are displayed, so the step does not
          // count as edited.
          offsets_.TakeUnit();
          showOffsets(step);
          setIsModified(false);
          break;
        case kOverlayHStepperTag:
        case kOverlayVStepperTag:
          // A stepper value is stored without regard to the unit, whereas typed text below must be
          // read as inches or not.
          overlay::StoreStepperOffset(
              step, offsets_.IsHorizontal(tag) ? Axis::kHorizontal : Axis::kVertical,
              offsets_.StepperValue(tag));
          showOffsets(step);
          break;
        case kOverlayHOffsetTag:
        case kOverlayVOffsetTag:
          overlay::StoreTypedOffset(
              step, offsets_.IsHorizontal(tag) ? Axis::kHorizontal : Axis::kVertical,
              offsets_.Typed(tag), offsets_.IsInches());
          showOffsets(step);
          break;
        default:
          // The edge buttons, tags -385 to -388, do the same as choosing the position in the menu;
          // adjustUserInterface then makes the menu follow.
          if (tag <= kTopTag && tag >= kRightTag) {
            const int32_t position = overlay::PositionOfButton(tag);
            step.SetOverlayPosition(position);
            adjustUserInterface(position);
          } else {
            setIsModified(false);
          }
          break;
      }
    }
  }
  QVL_EditorPanelController::processTab(sender);
}
