/*
 * Works out the picture a workflow step shows and the icons it may choose from. Init ties a
 * manager to one step, looks its action up in the catalogue and fills the list of choices; until
 * it succeeds, GetIcon returns 0 and SetIcon refuses. GetIcon then tries the step's own icon, the
 * family default and the action's icon, in that order. SelectChoice goes through GetChoice and
 * SetIcon, which writes to the step or to the catalogue, as Init was told. Plain icon numbers are
 * kept inside; image ids appear only on the way in or out.
 */
#include "Common/JobTicket/WorkflowIcons.h"

#include "Common/Actions/WFAction.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"

namespace {

constexpr int kNoStep = -23010;
constexpr int kNoAction = qoerr::kInvalidArgument;

// Default icon by device family; 0 for a family that has none.
int32_t FamilyIcon(int32_t family, int32_t variant, bool synchronised) {
  // Families without a case, such as 50, yield 0, which sends GetIcon on to the action's icon.
  switch (family) {
    case 10:
      return 1;
    case 12:
      return 2;
    case 30:
    case 31:
      return 3;
    case 29:
      return 4;
    case 21:
      return 5;
    case 15:
    case 16:
      return 6;
    case 14:
      return 7;
    case 4:
    case 7:
    case 13:
    case 17:
      return 8;
    case 5:
    case 27:
      return 9;
    case 6:
    case 26:
      return 10;
    case 24:
      return 11;
    case 18:
    case 20:
    case 22:
      return 12;
    case 19:
    case 28:
      return 13;
    case 25:
      return 14;
    case 3:
    case 8:
    case 9:
      return 15;
    case 1:
      return 16;
    case 32:
      return 17;
    case 34:
      return 18;
    case 33:
      return 19;
    case 36:
      return 20;
    case 37:
      return 21;
    case 38:
      return 22;
    case 39:
      return 23;
    case 40:
      return 24;
    case 35:
      return 25;
    case 41:
      return 26;
    case 42:
      return 27;
    case 45:
      return 28;
    case 23:
      return 29;
    case 47:
      return 30;
    case 46:
      return 31;
    case 43:
    case 44:
      return 32;
    case 48:
    case 51:
    case 53:
      return variant == 9 ? 33 : 34;
    case 49:
      return 35;
    case 52:
      return synchronised ? 41 : 36;
    case 55:
      return 42;
    case 56:
      return 53;
    case 57:
      return 54;
    default:
      return 0;
  }
}

}  // namespace

int CWorkflowIconManager::Init(CWorkflowStep* step, int32_t family, int32_t variant,
                               bool storeInCatalogue) {
  step_ = step;
  family_ = family;
  variant_ = variant == 0 ? 1 : variant;
  storeInCatalogue_ = storeInCatalogue;
  choices_.clear();
  initialised_ = false;
  if (!step) return kNoStep;
  actionId_ = step->GetStepId();
  CModelLock lock;
  CWFActionDB* catalogue = CDbPointers::Instance().GetWFActionDB();
  if (!catalogue) return CWFActionDB::kUnknownAction;
  const CWFAction* action = catalogue->GetAction(actionId_);
  if (!action) {
    step_ = nullptr;
    return kNoAction;
  }
  // The icon number is copied while the lock is held, so no pointer into the catalogue is kept.
  actionIcon_ = action->GetIcon();
  BuildChoices();
  initialised_ = true;
  return 0;
}

bool CWorkflowIconManager::HasChoices() const {
  // The type is the upper half of the action id: 0x00150002 gives 21, so that action has choices.
  const uint32_t type = actionId_ >> 16;
  return type == 3 || type == 21 || type == 29;
}

void CWorkflowIconManager::BuildChoices() {
  choices_.clear();
  // 0, no icon of its own, stands at position 0 whatever the action type; IndexOfChoice falls back
  // on that position for an icon not in the list.
  AddChoice(0);
  if (!HasChoices()) return;
  for (int32_t icon = 1; icon <= kLastIcon; ++icon) {
    if (IsChoiceAllowed(icon)) AddChoice(icon);
  }
}

void CWorkflowIconManager::AddChoice(int32_t icon) {
  choices_.push_back(icon);
}

bool CWorkflowIconManager::IsChoiceAllowed(int32_t icon) const {
  // Variants 2 and 3 leave out 23, 24, 26 and 32, which makes 52 choices with the 0 in front.
  if (variant_ == 2 || variant_ == 3) {
    if (icon < 23 || icon > 32) return true;
    return icon == 25 || (icon >= 27 && icon <= 31);
  }
  if (variant_ == 5) return icon != 6 && icon != 7 && icon != 27 && icon != 32;
  return icon != 6 && icon != 7 && icon != 23 && icon != 24 && icon != 26 && icon != 27 &&
         icon != 32;
}

int32_t CWorkflowIconManager::GetChoice(int position, bool asImageId) const {
  if (position < 0 || position >= GetChoiceCount()) return 0;
  // Positions and icons drift apart where icons are left out: for variant 1 position 5 is icon 5,
  // but position 6 is icon 8.
  const int32_t icon = choices_[static_cast<size_t>(position)];
  return asImageId ? ToImageId(icon) : icon;
}

int32_t CWorkflowIconManager::DefaultIconForFamily(bool asImageId) const {
  const int32_t icon = FamilyIcon(family_, variant_, step_ && step_->IsSynchronized());
  return asImageId ? ToImageId(icon) : icon;
}

int32_t CWorkflowIconManager::GetIcon(bool asImageId) const {
  if (!initialised_) return 0;
  int32_t icon = step_->GetIconIndex();
  // The plain number is asked for, so that the image base is added once, at the end: own icon 0
  // and family 12 give 2, returned as 5002 for an image id.
  if (icon == 0) icon = DefaultIconForFamily(false);
  if (icon == 0) icon = actionIcon_;
  return asImageId ? ToImageId(icon) : icon;
}

int CWorkflowIconManager::SetIcon(int32_t value, bool valueIsImageId) {
  const int32_t icon = valueIsImageId ? FromImageId(value) : value;
  if (!initialised_) return kNotInitialised;
  if (!storeInCatalogue_) {
    step_->SetIconIndex(icon);
    return 0;
  }
  CWFActionDB* catalogue = CDbPointers::Instance().GetWFActionDB();
  if (!catalogue) return CWFActionDB::kUnknownAction;
  // The step's own icon and actionIcon_ stay as they were, so GetIcon on this manager still
  // answers with the values from before.
  return catalogue->SetActionIcon(actionId_, icon, false);
}

int CWorkflowIconManager::IndexOfChoice(int32_t icon) const {
  for (size_t i = 0; i < choices_.size(); ++i) {
    if (choices_[i] == icon) return static_cast<int>(i);
  }
  return 0;
}

int CWorkflowIconManager::SelectChoice(int position) {
  // A position outside the list reaches SetIcon as 0, which clears the choice just as position 0
  // does.
  return SetIcon(GetChoice(position, false), false);
}

int32_t CWorkflowIconManager::OutputIconOf(CWorkflowStep& step, bool asImageId, int32_t variant) {
  const CWorkflowIconManager manager(&step, step.GetDeviceFamily(), variant, false);
  return manager.GetIcon(asImageId);
}
