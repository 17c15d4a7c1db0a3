/*
 * Keeps a table of platforms and their instances, each instance pairing a RIP action with a
 * direct-output action whose step names end in the same numbers. Refresh rebuilds the table from
 * the action catalogue and marks the instances that the steps beside the chosen one already use.
 * Callers then switch instances on, and ApplySelection replaces the chosen step with one step for
 * each enabled instance, then refreshes again. Platforms and instances are numbered from 1 and
 * stored at number minus one, so the lists are filled without gaps.
 */
#include "Common/Workflows/MultiRIPActionManager.h"

#include <optional>

#include "Common/Actions/WFAction.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/JobTicket/JobTicket.h"
#include "Common/JobTicket/Workflow.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"

namespace {

constexpr int kMostPlatforms = 29;

// A step name that takes part: a prefix up to its last underscore, then
// the platform number (every digit but the last, 1 to 29) and the instance
// (the last digit, 1 to 9).
struct StepNumbers {
  std::string prefix;
  int platform = 0;
  int instance = 0;
};

// Varo_123 gives the prefix "Varo_", platform 12 and instance 3; Varo_11 gives platform 1 and
// instance 1. Names of another shape give nothing, and callers pass over them.
std::optional<StepNumbers> NumbersOf(const std::string& name) {
  // The last underscore standing as a character: in Shift JIS the second
  // byte of ダ is an underscore too.
  const size_t underscore = FindLastClientCharacter(name, '_');
  if (underscore == std::string::npos) return std::nullopt;
  const std::string digits = name.substr(underscore + 1);
  // Two or three digits leave one or two for the platform, so the stoi below always has a short,
  // valid number.
  if (digits.size() < 2 || digits.size() > 3) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  StepNumbers n;
  n.prefix = name.substr(0, underscore + 1);
  n.instance = digits.back() - '0';
  n.platform = std::stoi(digits.substr(0, digits.size() - 1));
  if (n.instance < 1 || n.platform < 1 || n.platform > kMostPlatforms) return std::nullopt;
  return n;
}

// A text up to and including its last underscore (the whole text without
// one).
std::string PrefixOf(const std::string& text) {
  const size_t underscore = FindLastClientCharacter(text, '_');
  return underscore == std::string::npos ? text : text.substr(0, underscore + 1);
}

}  // namespace

// Workflow id -1 and step handle 0 mean no workflow: the table is still filled from the catalogue,
// but nothing is marked in use and CanApply says no.
CMultiRIPActionManager::CMultiRIPActionManager() : CMultiRIPActionManager(-1, 0) {}

CMultiRIPActionManager::CMultiRIPActionManager(int32_t workflowId, uint32_t stepHandle,
                                               bool jobWorkflow)
    : catalogue_(CDbPointers::Instance().GetWFActionDB()),
      workflowId_(workflowId),
      stepHandle_(stepHandle),
      jobWorkflow_(jobWorkflow) {
  Refresh();
}

// The pointer belongs to the job or the workflow database. Callers here take the model lock first
// and look it up anew each time instead of keeping it.
CWorkflow* CMultiRIPActionManager::Workflow() const {
  if (workflowId_ == -1) return nullptr;
  if (jobWorkflow_) {
    // A job's own copy: the id is the job's number.
    CJobsDB_Batch* jobs = CDbPointers::Instance().GetJobsDB();
    CJobTicket* ticket = jobs ? jobs->FindJob(workflowId_) : nullptr;
    return ticket ? &ticket->workflow : nullptr;
  }
  CWorkflowDB* workflows = CDbPointers::Instance().GetWorkflowDB();
  return workflows ? workflows->GetWorkflow(workflowId_) : nullptr;
}

void CMultiRIPActionManager::Refresh() {
  // Clearing also drops every enabled flag, so a selection made before a refresh has to be made
  // again. Pointers from Find end here too.
  platforms_.clear();
  if (!catalogue_) return;
  CModelLock lock;
  // In catalogue order, as the step names are enumerated; the catalogue's
  // shared enumeration position is left to the editors.
  for (const auto& a : catalogue_->GetActionList()) {
    if (a->GetType() == steptype::kVaroRip) AddRipAction(a->GetActionId(), a->GetStepName());
  }
  for (const auto& a : catalogue_->GetActionList()) {
    if (a->GetType() == steptype::kDirectOutput)
      PairDirectAction(a->GetActionId(), a->GetStepName());
  }
  CWorkflow* workflow = Workflow();
  CWorkflowStep* step = workflow && stepHandle_ ? workflow->StepFromHandle(stepHandle_) : nullptr;
  CWorkflowStep* parent = step ? step->GetParent() : nullptr;
  if (!parent) return;
  // The siblings include the chosen step itself. They are matched by platform and instance number
  // alone, and none is marked while any instance in the table lacks one of its two actions.
  for (const auto& sibling : parent->GetSubSteps()) {
    const std::optional<StepNumbers> n = NumbersOf(sibling->GetName());
    if (!n || !IsComplete(n->instance, n->platform)) continue;
    if (Instance* instance = Find(n->platform, n->instance)) instance->inUse = true;
  }
}

void CMultiRIPActionManager::AddRipAction(uint32_t id, const std::string& stepName) {
  const std::optional<StepNumbers> n = NumbersOf(stepName);
  if (!n) return;
  // Platforms are made in number order until the action's exists; all share
  // the prefix of the first.
  while (static_cast<int>(platforms_.size()) < n->platform) {
    // The first RIP action accepted sets the prefix for the whole table; an action with another
    // prefix is left out before any platform is added for it.
    if (!platforms_.empty() && PrefixOf(platforms_.front().baseName) != n->prefix) return;
    Platform p;
    p.number = static_cast<int32_t>(platforms_.size()) + 1;
    // For a first action Varo_31 this makes Varo_1, Varo_2 and Varo_3. The first two stay without
    // instances unless actions of their own turn up.
    p.baseName = n->prefix + std::to_string(p.number);
    platforms_.push_back(std::move(p));
  }
  Platform& platform = platforms_[static_cast<size_t>(n->platform - 1)];
  // Needed again for a platform that already existed, where the loop above did not run and so
  // tested nothing.
  if (PrefixOf(platform.baseName) != n->prefix) return;
  auto& instances = platform.instances;
  // Lower instance numbers are filled with empty entries whose action ids are 0. Until their own
  // actions arrive, these make IsComplete answer false.
  while (static_cast<int>(instances.size()) < n->instance) {
    Instance empty;
    empty.number = static_cast<int32_t>(instances.size()) + 1;
    instances.push_back(std::move(empty));
  }
  Instance& instance = instances[static_cast<size_t>(n->instance - 1)];
  // A second RIP action with the same numbers overwrites the first.
  instance.ripActionId = id;
  instance.ripStepName = stepName;
  instance.enabled = false;
  instance.inUse = false;
}

void CMultiRIPActionManager::PairDirectAction(uint32_t id, const std::string& stepName) {
  const std::optional<StepNumbers> n = NumbersOf(stepName);
  if (!n) return;
  Instance* instance = Find(n->platform, n->instance);
  if (!instance) return;
  // The direct action's prefix may differ from the RIP action's and is the one shown from now on;
  // GetPlatformName falls back to the base name while there is none. With several direct actions
  // the last one's prefix stays.
  platforms_[static_cast<size_t>(n->platform - 1)].displayName = n->prefix;
  instance->directActionId = id;
  instance->directStepName = stepName;
}

// Takes numbers counted from 1 and gives null outside the table. The pointer leads into a vector,
// so it must not be kept across Refresh.
CMultiRIPActionManager::Instance* CMultiRIPActionManager::Find(int platform, int instance) {
  if (platform < 1 || platform > GetPlatformCount()) return nullptr;
  auto& instances = platforms_[static_cast<size_t>(platform - 1)].instances;
  if (instance < 1 || instance > static_cast<int>(instances.size())) return nullptr;
  return &instances[static_cast<size_t>(instance - 1)];
}

std::string CMultiRIPActionManager::GetPlatformName(int platform, bool prefixOnly) const {
  if (platform < 1 || platform > GetPlatformCount()) return {};
  const Platform& p = platforms_[static_cast<size_t>(platform - 1)];
  const std::string& name = p.displayName.empty() ? p.baseName : p.displayName;
  if (name.empty()) return {};
  // The base name already ends in the number: the number goes after the
  // prefix, never after the name.
  const std::string prefix = PrefixOf(name);
  // Base name Varo_3 without a display name gives Varo_3 again, or "Varo_" with prefixOnly; a
  // display prefix "Out_" gives Out_3.
  return prefixOnly ? prefix : prefix + std::to_string(p.number);
}

CMultiRIPActionManager::Instance CMultiRIPActionManager::GetInstance(int platform,
                                                                     int instance) const {
  // The cast only lets this const method share Find's range checks; the instance is handed out as
  // a copy, and an unknown one as a default-made Instance.
  const Instance* found = const_cast<CMultiRIPActionManager*>(this)->Find(platform, instance);
  return found ? *found : Instance{};
}

int CMultiRIPActionManager::PlatformOfAction(uint32_t actionId) const {
  // Empty or unpaired instances hold the id 0, so a search for 0 would find one of them.
  if (actionId == 0) return 0;
  for (const Platform& p : platforms_) {
    for (const Instance& i : p.instances) {
      if (i.ripActionId == actionId || i.directActionId == actionId) return p.number;
    }
  }
  return 0;
}

bool CMultiRIPActionManager::HasInstanceInUse(int platform) const {
  if (platform < 1 || platform > GetPlatformCount()) return false;
  for (const Instance& i : platforms_[static_cast<size_t>(platform - 1)].instances) {
    if (i.inUse) return true;
  }
  return false;
}

// The instance comes before the platform here, unlike in Find and SetEnabled. The two numbers are
// only checked against the table, with 0 skipping the check; the answer itself covers every
// instance of every platform. Platforms without instances do not count against it.
bool CMultiRIPActionManager::IsComplete(int instance, int platform) const {
  if (platform != 0) {
    if (platform < 1 || platform > GetPlatformCount()) return false;
    const auto& instances = platforms_[static_cast<size_t>(platform - 1)].instances;
    if (instance != 0 && instance > static_cast<int>(instances.size())) return false;
  }
  for (const Platform& p : platforms_) {
    for (const Instance& i : p.instances) {
      if (i.ripActionId == 0 || i.directActionId == 0) return false;
    }
  }
  return true;
}

// Changes only the table; the workflow stays as it is until ApplySelection.
int CMultiRIPActionManager::SetEnabled(int platform, int instance, bool on) {
  Instance* found = Find(platform, instance);
  if (!found) return kNoSuchInstance;
  found->enabled = on;
  return 0;
}

int CMultiRIPActionManager::SetEnabledByName(const std::string& stepName, bool on) {
  const std::optional<StepNumbers> n = NumbersOf(stepName);
  return n ? SetEnabled(n->platform, n->instance, on) : kNoSuchInstance;
}

// The workflow must be open for editing and the step must have a parent, since the new steps are
// added under that parent. A sibling with steps of its own, the chosen step included, rules it
// out.
bool CMultiRIPActionManager::CanApply() const {
  if (workflowId_ == -1 || stepHandle_ == 0) return false;
  CModelLock lock;
  CWorkflow* workflow = Workflow();
  if (!workflow || !workflow->IsEditing()) return false;
  const CWorkflowStep* step = workflow->StepFromHandle(stepHandle_);
  const CWorkflowStep* parent = step ? step->GetParent() : nullptr;
  if (!parent) return false;
  for (const auto& sibling : parent->GetSubSteps()) {
    if (!sibling->GetSubSteps().empty()) return false;
  }
  return true;
}

int CMultiRIPActionManager::ApplySelection(bool useRipActions) {
  if (!CanApply()) return kCannotApply;
  // CanApply has released its own lock by now, so the workflow, step and parent are looked up and
  // tested again under this one. Refresh locks once more while it is held, so the lock has to
  // nest.
  CModelLock lock;
  CWorkflow* workflow = Workflow();
  if (!workflow) return kNoWorkflow;
  CWorkflowStep* step = workflow->StepFromHandle(stepHandle_);
  CWorkflowStep* parent = step ? step->GetParent() : nullptr;
  if (!parent) return kNoSuchInstance;
  // Read before the step is dissolved, as its pointer is not used afterwards. The parent is
  // remembered by handle for the same reason and looked up again once the steps have changed.
  const std::string pageSetup = step->GetPageSetupName();
  const int32_t device = step->GetSystemDeviceId();
  const uint32_t parentHandle = parent->GetHandle();
  workflow->DissolveStep(step, true);

  int result = 0;
  for (const Platform& p : platforms_) {
    for (const Instance& i : p.instances) {
      const uint32_t id = useRipActions ? i.ripActionId : i.directActionId;
      // An instance that is off, or has no action of the wanted kind, is passed over. Without a
      // catalogue the table is empty, so this line is not reached with a null one.
      const CWFAction* action = i.enabled && id != 0 ? catalogue_->GetAction(id) : nullptr;
      if (!action) continue;
      uint32_t handle = 0;
      result = workflow->AddStepFromAction(*action, parentHandle, INT32_MAX, handle, false);
      CWorkflowStep* added = result == 0 ? workflow->StepFromHandle(handle) : nullptr;
      // A direct-output step is told which RIP action it belongs to, taken from the same
      // instance's pair.
      if (added && added->GetType() == steptype::kDirectOutput)
        added->SetTargetRIPActionId(i.ripActionId, true);
    }
  }

  parent = workflow->StepFromHandle(parentHandle);
  if (parent && !parent->GetSubSteps().empty()) {
    CWorkflowStep* first = parent->GetSubSteps().front().get();
    // The old step's handle is replaced by that of the parent's first step, which also takes over
    // the saved page setup and device. With no steps left the handle becomes 0, and CanApply
    // refuses from then on.
    stepHandle_ = first->GetHandle();
    first->SetSynchronized(true, true);
    first->SetPageSetup(pageSetup);
    first->SetSystemDeviceId(device);
  } else {
    stepHandle_ = 0;
  }
  // Runs after stepHandle_ is set, because the in-use marks are found through that step's parent.
  Refresh();
  return result;
}
