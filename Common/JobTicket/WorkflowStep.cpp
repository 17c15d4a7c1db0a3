/*
 * Builds, copies, compares and names the nodes of a workflow's step tree, keeps their files in
 * page order and passes settings between synchronised siblings. A step holds its children directly
 * but finds its parent by handle through its owner, so parent-based answers need the owner, handle
 * and parent handle to be set first. Settings live in one parameter area whose layout follows the
 * action type, the upper half of the step id. Catalogue actions are shared between steps, so an
 * action's page setup is parsed and read under one model lock. Output steps hold no page setup
 * choice of their own and take model, family and page setup name from their parent.
 */
#include "Common/JobTicket/WorkflowStep.h"

#include <cstring>

#include "Common/Actions/WFAction.h"
#include "Common/Devices/SystemDevice.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/JobTicket/DeviceFamily.h"
#include "Common/JobTicket/WorkflowDirectory.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "Common/QoRPC/Rpc.h"

namespace {

bool IsRipOrDirect(uint16_t type) {
  return type == steptype::kVaroRip || type == steptype::kDirectOutput;
}

// Everything from the last "." on is cut when there is one.
std::string WithoutExtension(const std::string& text) {
  // Only the last dot counts: "job.v2.js" becomes "job.v2", and ".js" becomes empty.
  const size_t dot = FindLastClientCharacter(text, '.');
  return dot == std::string::npos ? text : text.substr(0, dot);
}

std::string WorkflowName(int32_t id) {
  const CWorkflowDirectory* directory = CWorkflowDirectory::Registered();
  return directory ? directory->NameOfWorkflow(id) : std::string();
}

// The files of a step in page order: before the first file of a later page
// (unsigned), or of the same page with a name that sorts after it. Files
// without a page number (0) come last, in the order they came. The file
// number is the server's and orders nothing: a server may give every file
// of a step the one number, and page 10 then came before page 2 by name.
int KeyedPosition(const CFileList& files, const CFileObject& file) {
  // With pages 1, 2 "b", 5 and 0 in the list, a new page 2 "a" goes to index 1, page 2 "c" to
  // index 2 and page 0 to index 4. A file with the same page and name as a present one goes after
  // it. The result is right only while the list itself is in this order, which unordered adds do
  // not ensure.
  if (file.pageNumber == 0) return files.GetCount();
  for (int i = 0; i < files.GetCount(); ++i) {
    const CFileObject* f = files.GetAt(i);
    if (f->pageNumber == 0 || f->pageNumber > file.pageNumber) return i;
    if (f->pageNumber == file.pageNumber && std::strcmp(f->name.c_str(), file.name.c_str()) > 0)
      return i;
  }
  return files.GetCount();
}

// Not owned: the registered object must stay alive until another one, or null, is registered in
// its place. While this is null, every workflow name looked up here is empty.
CWorkflowDirectory* g_workflowDirectory = nullptr;

}  // namespace

CWorkflowDirectory* CWorkflowDirectory::Registered() {
  return g_workflowDirectory;
}

void CWorkflowDirectory::Register(CWorkflowDirectory* directory) {
  g_workflowDirectory = directory;
}

// ---- Construction and copies ---------------------------------------------------

CWorkflowStep::CWorkflowStep(CStepTree* owner) : owner_(owner) {
  ResetArea();
}

CWorkflowStep::CWorkflowStep(const std::string& name, uint32_t handle, int32_t kind,
                             uint32_t stepId, CStepTree* owner)
    : handle_(handle), owner_(owner), name_(name), kind_(kind), stepId_(stepId) {
  // The type comes from the step id, which the initialiser list has already stored: id 0x001E0001
  // has type 30, imposition, and so starts with pause after on.
  pauseAfter = GetType() == steptype::kImpose;
  ResetArea();
}

// The header words go in after the fill, which would otherwise wipe them. A zero elsewhere reads
// as "not set" in several settings, such as the target RIP action and the copy step's workflow.
void CWorkflowStep::ResetArea() {
  area_.fill(0);
  ResetHeaderWords();
}

void CWorkflowStep::ResetHeaderWords() {
  rpc::Put16(area_.data(), kAreaSizeWord);
  rpc::Put16(area_.data() + 2, kAreaVersionWord);
}

// Overwrites the size and version words as well, so the caller's bytes decide them from here on.
// The source must hold the whole first part, as no length is checked.
void CWorkflowStep::SetParamHeaderPart(const uint8_t* bytes) {
  std::memcpy(area_.data(), bytes, stepparams::kSecondPart);
}

void CWorkflowStep::SetParamExtPart(const uint8_t* bytes) {
  std::memcpy(area_.data() + stepparams::kSecondPart, bytes,
              stepparams::kAreaSize - stepparams::kSecondPart);
}

// Goes through the whole subtree, because each step looks up its parent through its own owner
// pointer; a child left behind would search the old tree.
void CWorkflowStep::SetOwner(CStepTree* owner) {
  owner_ = owner;
  for (auto& s : subSteps_) s->SetOwner(owner);
}

// Handles are copied unchanged, so the copy finds its parent by looking up the same numbers in the
// new owner. A copy placed in a tree that already uses these handles needs new ones.
std::unique_ptr<CWorkflowStep> CWorkflowStep::Clone(CStepTree* owner) const {
  auto copy = std::make_unique<CWorkflowStep>(owner);
  copy->CopyFrom(*this, owner);
  return copy;
}

// A member added to the class must be added here too, or clones lose it silently. The state, the
// model cache and the second file list are left at their defaults on purpose of the Clone
// contract.
void CWorkflowStep::CopyFrom(const CWorkflowStep& other, CStepTree* owner) {
  name_ = other.name_;
  displayName_ = other.displayName_;
  handle_ = other.handle_;
  parentHandle_ = other.parentHandle_;
  kind_ = other.kind_;
  stepId_ = other.stepId_;
  files_.RemoveAll();
  files_ = other.files_;
  inputMask = other.inputMask;
  outputMask = other.outputMask;
  pauseAfter = other.pauseAfter;
  iconIndex_ = other.iconIndex_;
  synchronized_ = other.synchronized_;
  area_ = other.area_;
  deviceSettings_ = other.deviceSettings_;
  subSteps_.clear();
  // Each child is cloned for the new owner, not for the source's, so that no step of the copy
  // refers back to the source tree.
  for (const auto& s : other.subSteps_) subSteps_.push_back(s->Clone(owner));
}

// The two step counts are compared first, so trees of different size are told apart before any
// area is looked at. Handles and input and output masks do not count, so a clone given new handles
// still compares equal. Children are compared by position: the same steps in another order are
// different.
bool CWorkflowStep::IsEqual(CWorkflowStep& other) {
  if (CountSteps() != other.CountSteps()) return false;
  if (stepId_ != other.stepId_ || area_ != other.area_ || pauseAfter != other.pauseAfter ||
      iconIndex_ != other.iconIndex_ || synchronized_ != other.synchronized_ ||
      name_ != other.name_ || kind_ != other.kind_ || deviceSettings_ != other.deviceSettings_)
    return false;
  if (GetDisplayName() != other.GetDisplayName()) return false;
  if (subSteps_.size() != other.subSteps_.size()) return false;
  for (size_t i = 0; i < subSteps_.size(); ++i) {
    if (!subSteps_[i]->IsEqual(*other.subSteps_[i])) return false;
  }
  return true;
}

int CWorkflowStep::CountSteps() const {
  int n = 1;
  for (const auto& s : subSteps_) n += s->CountSteps();
  return n;
}

CWorkflowStep* CWorkflowStep::GetParent() const {
  // Handle 0 counts as a step not yet placed in a tree, so it has no parent even when an owner is
  // set.
  return owner_ && handle_ != 0 ? owner_->StepFromHandle(parentHandle_) : nullptr;
}

// ---- Catalogue and devices ----------------------------------------------------------

CWFAction* CWorkflowStep::GetAction() const {
  CWFActionDB* catalogue = CDbPointers::Instance().GetWFActionDB();
  return catalogue ? catalogue->GetAction(stepId_) : nullptr;
}

CWFAction* CWorkflowStep::GetRIPAction() const {
  if (GetType() == steptype::kVaroRip) return GetAction();
  if (GetType() != steptype::kDirectOutput) return nullptr;
  const uint32_t id = GetTargetRIPActionId();
  CWFActionDB* catalogue = CDbPointers::Instance().GetWFActionDB();
  // Target id 0 means that no RIP action has been chosen, so the catalogue is not asked for it.
  return id != 0 && catalogue ? catalogue->GetAction(id) : nullptr;
}

uint32_t CWorkflowStep::GetTargetRIPActionId() const {
  if (GetType() != steptype::kDirectOutput) return 0;
  // The cast is there only because the view takes a writable pointer; the area is just read.
  return static_cast<uint32_t>(
      CStepParams(const_cast<uint8_t*>(area_.data())).Get(CRIPStepParams::kDirectOutputAction));
}

int CWorkflowStep::SetTargetRIPActionId(uint32_t id, bool reset) {
  if (GetType() != steptype::kDirectOutput) return 0;
  CRIPStepParams view(area_);
  const int err = view.Set(CRIPStepParams::kDirectOutputAction, static_cast<int32_t>(id));
  // A page setup name is parsed by the RIP action it was chosen for, so it is dropped when the
  // target changes, but only once the new id has been stored.
  if (err == 0 && reset) view.Set(CRIPStepParams::kPageSetupName, "");
  return err;
}

int32_t CWorkflowStep::GetSystemDeviceId() const {
  const CStepParams view(const_cast<uint8_t*>(area_.data()));
  // The device number has one place in the RIP and direct-output layout and another in the rest,
  // so the type must be checked before the area is read.
  return view.Get(IsRipOrDirect(GetType()) ? CRIPStepParams::kOutputDeviceId : kOtherDeviceId);
}

std::string CWorkflowStep::GetDeviceDisplayName() const {
  if (GetType() == steptype::kOutput) {
    const CWorkflowStep* parent = GetParent();
    return parent ? parent->GetDeviceDisplayName() : std::string();
  }
  if (!IsRipOrDirect(GetType())) return {};
  CModelLock lock;
  CWFAction* rip = GetRIPAction();
  const std::string pageSetup = GetPageSetupName();
  if (!rip || pageSetup.empty()) return {};
  // The parse fills fields that belong to the action, not to this step, and another step's parse
  // replaces them. The lock must therefore cover both the parse and the read that follows.
  rip->Params().ParsePageSetup(pageSetup);
  return rip->Params().Fields().pageSetup[11];
}

int32_t CWorkflowStep::GetReadiness() const {
  CModelLock lock;
  // The first obstacle found decides: the step's own action, then the RIP action, then the device.
  // With both actions at 0 and the device offline the answer is 3. A step without an action gives
  // 1, while a negative or unknown device number does not hold the step back and gives 0.
  const CWFAction* action = GetAction();
  if (!action) return 1;
  if (action->GetState() != 0) return action->GetState();
  if (IsRipOrDirect(GetType())) {
    if (const CWFAction* rip = GetRIPAction(); rip && rip->GetState() != 0) return rip->GetState();
    const int32_t device = GetSystemDeviceId();
    CSystemDeviceDB* devices = CDbPointers::Instance().GetRegisteredSystemDeviceDB();
    if (device >= 0 && devices) {
      if (const CSystemDevice* d = devices->FindDevice(static_cast<uint32_t>(device)))
        return d->IsOnline() ? 0 : 3;
    }
  }
  return 0;
}

void CWorkflowStep::ResetState() {
  state_ = kInitialState;
  for (auto& s : subSteps_) s->ResetState();
}

// ---- Files ----------------------------------------------------------------------------

void CWorkflowStep::AddFile(std::unique_ptr<CFileObject> file, bool ordered) {
  if (!file) return;
  if (!ordered) {
    files_.AddTail(std::move(file));
    return;
  }
  // The position is worked out in a statement of its own, because the file is read for it and must
  // not have been moved from yet.
  const int at = KeyedPosition(files_, *file);
  files_.InsertAt(at, std::move(file));
}

void CWorkflowStep::ReplaceFile(std::unique_ptr<CFileObject> file) {
  if (!file) return;
  // Runs from the tail, so that removing an entry does not shift those still to be looked at.
  // Every entry of that name goes, not just the first.
  for (int i = files_.GetCount(); i-- > 0;) {
    if (SameClientTextNoCase(files_.GetAt(i)->name, file->name)) files_.RemoveAt(i);
  }
  AddFile(std::move(file), true);
}

void CWorkflowStep::AddSecondListFile(std::unique_ptr<CFileObject> file) {
  secondFiles_.AddTail(std::move(file));
}

void CWorkflowStep::CopyFlaggedFiles(const CFileList& list) {
  for (int i = 0; i < list.GetCount(); ++i) {
    if (list.GetAt(i)->flags & 1)
      secondFiles_.AddTail(std::make_unique<CFileObject>(*list.GetAt(i)));
  }
}

void CWorkflowStep::AppendFiles(const CFileList& list) {
  // The list must not be this step's own file list: the count is read again on each pass and would
  // grow with every append.
  for (int i = 0; i < list.GetCount(); ++i)
    files_.AddTail(std::make_unique<CFileObject>(*list.GetAt(i)));
}

void CWorkflowStep::ClearFiles(bool clearPauseAfter) {
  files_.RemoveAll();
  secondFiles_.RemoveAll();
  if (clearPauseAfter) pauseAfter = false;
  for (auto& s : subSteps_) s->ClearFiles(clearPauseAfter);
}

int CWorkflowStep::CountFiles() const {
  // The second list is not counted, although ClearFiles empties both.
  int n = files_.GetCount();
  for (const auto& s : subSteps_) n += s->CountFiles();
  return n;
}

// ---- Synchronisation ---------------------------------------------------------------

void CWorkflowStep::SetSynchronized(bool on, bool propagate) {
  // Without propagation only this step's switch changes. When switching on, the siblings' switches
  // are set first, then this step's own, and only then are the settings handed over, so the owner
  // finds all switches on during the copy. Switching off copies nothing, and each sibling keeps
  // the settings it has.
  if (propagate && owner_) {
    owner_->SetSiblingsSynchronized(handle_, on);
    if (on) {
      synchronized_ = true;
      owner_->CopyToSynchronizedSiblings(handle_, false);
    }
  }
  synchronized_ = on;
}

// More than a question: when the answer is false, the switches of this step and all its siblings
// are turned off. It needs at least two steps under the parent and a RIP, Varo RIP or
// direct-output type.
bool CWorkflowStep::CanBeSynchronized() {
  const uint16_t type = GetType();
  const CWorkflowStep* parent = GetParent();
  const bool hasSiblings = parent && parent->GetSubSteps().size() > 1;
  if (hasSiblings && (type == steptype::kRip || IsRipOrDirect(type))) return true;
  if (parent) {
    for (const auto& s : parent->GetSubSteps()) s->synchronized_ = false;
  }
  synchronized_ = false;
  return false;
}

// Compares this step with each sibling, but not the siblings with one another. A single mismatch
// turns the switch off for the whole group, so calling this can change the tree.
bool CWorkflowStep::CanShareWithSiblings() {
  const CWorkflowStep* parent = GetParent();
  if (!parent) return true;
  bool compatible = true;
  for (const auto& s : parent->GetSubSteps()) {
    if (s.get() != this && !IsCompatibleWith(*s)) compatible = false;
  }
  if (!compatible) {
    for (const auto& s : parent->GetSubSteps()) s->synchronized_ = false;
    synchronized_ = false;
  }
  return compatible;
}

bool CWorkflowStep::IsCompatibleWith(const CWorkflowStep& other) const {
  const uint16_t type = GetType();
  if (!IsRipOrDirect(type)) return true;
  // A direct-output step pairs only with a step that, like itself, has no steps below it.
  if ((type == steptype::kDirectOutput || other.GetType() == steptype::kDirectOutput) &&
      (!subSteps_.empty() || !other.subSteps_.empty()))
    return false;
  CModelLock lock;
  const CWFAction* mine = GetRIPAction();
  const CWFAction* theirs = other.GetRIPAction();
  // A missing action gives nothing to compare and counts as compatible; the same action needs no
  // comparison. Two different actions must agree in interface mode and then in their parameters.
  if (!mine || !theirs || mine == theirs) return true;
  if (mine->GetInterfaceMode() != theirs->GetInterfaceMode()) return false;
  const std::vector<uint8_t> blob = theirs->Params().BlobCopy();
  return mine->Params().CompareParams(blob.data(), blob.size()) == 0;
}

void CWorkflowStep::CopySettingsFrom(const CWorkflowStep& source) {
  if (&source == this) return;
  const bool direct = GetType() == steptype::kDirectOutput;
  // Read before the area is overwritten. A direct-output step with target A that copies from a
  // sibling with target B takes over the page setup and all else in the area, but has A put back
  // afterwards.
  const uint32_t target = GetTargetRIPActionId();
  area_ = source.area_;
  deviceSettings_ = source.deviceSettings_;
  if (direct)
    CStepParams(area_).Set(CRIPStepParams::kDirectOutputAction, static_cast<int32_t>(target));
  synchronized_ = true;
}

void CWorkflowStep::SyncFromFirstSibling(bool force) {
  // Forcing does two things: it runs the copy even when this step's switch is off, and it tells
  // the owner to take the settings from the first sibling.
  if (owner_ && (force || synchronized_)) owner_->CopyToSynchronizedSiblings(handle_, force);
}

bool CWorkflowStep::IsDefaultEnabled() const {
  if (!synchronized_) return true;
  const CWorkflowStep* parent = GetParent();
  if (!parent || parent->GetSubSteps().size() < 2) return true;
  // Of several siblings, a synchronised one answers true only when it comes first; a step alone
  // under its parent always does.
  return parent->GetSubSteps().front().get() == this;
}

// ---- Names ------------------------------------------------------------------------------

const std::string& CWorkflowStep::GetDisplayName() {
  CStepParams view(area_);
  std::string name;
  switch (GetType()) {
    case steptype::kHotFolder: {
      const CHotFolderParams hot(area_);
      // Scripting wins over grouping when both are on; with neither, the name stays empty.
      if (hot.IsScriptingOn())
        name = WithoutExtension(hot.GetScriptName());
      else if (hot.IsGroupingOn())
        name = WithoutExtension(hot.GetGroupingName());
      break;
    }
    case steptype::kRip:
    case steptype::kVaroRip:
      name = view.Get(CRIPStepParams::kPageSetupName);
      break;
    case 4:
    case 8:
    case 25:
    case 15:
    case 16:
    case 18:
    case 28:
      name = WithoutExtension(view.Get(stepparams::Text{4, 128}));
      break;
    case steptype::kPrintJob:
      name = view.Get(CPrintJobParams::kPrinterConfiguration);
      if (name.empty()) name = view.Get(CPrintJobParams::kPrinterName);
      break;
    case steptype::kTargetWorkflow:
      name = WorkflowName(view.Get(CType9Params::kWorkflow));
      break;
    case steptype::kExport: {
      // Separators standing as characters: in Shift JIS the second byte of
      // ソ or 表 is a backslash too.
      const std::string text = CExportPathParam(area_).GetText(false);
      // "C:\out\jobs\" is trimmed to "C:\out\jobs" and shown as "jobs". The path is a view into
      // the text, which must stay alive until the name has been taken.
      const std::string_view path = ClientTextTrimmedRight(text, "\\");
      const size_t slash = FindLastClientCharacter(path, '\\');
      name = slash == std::string::npos ? path : path.substr(slash + 1);
      break;
    }
    case steptype::kPageFilter: {
      const int32_t workflow = view.Get(CPageFilterParams::kTargetWorkflow);
      // Workflow number 0 means no target here, and the name of the step's device is shown
      // instead.
      if (workflow != 0) {
        name = WorkflowName(workflow);
      } else {
        CModelLock lock;
        CSystemDeviceDB* devices = CDbPointers::Instance().GetRegisteredSystemDeviceDB();
        const CSystemDevice* d =
            devices ? devices->FindDevice(static_cast<uint32_t>(GetSystemDeviceId())) : nullptr;
        if (d) name = d->GetName();
      }
      break;
    }
    case steptype::kCopy: {
      const int32_t plusOne = view.Get(CCopyStepParams::kTargetWorkflowPlusOne);
      // The number is stored plus one, so that a zeroed area means "none" and workflow 0 can still
      // be named: 13 stands for workflow 12, 1 for workflow 0. Without a number, the stored name
      // is shown only if the directory knows a workflow of that name.
      if (plusOne != 0) {
        name = WorkflowName(plusOne - 1);
      } else {
        const std::string stored = view.Get(CCopyStepParams::kTargetWorkflowName);
        const CWorkflowDirectory* directory = CWorkflowDirectory::Registered();
        if (directory && !stored.empty() && directory->HasWorkflowNamed(stored)) name = stored;
      }
      break;
    }
    case steptype::kNamedByText:
      name = view.Get(CType22Params::kText1);
      break;
    case steptype::kInkRemap:
      name = view.Get(CInkRemapParams::kAdjustmentSetName);
      if (SameClientTextNoCase(name, "(none)")) name.clear();
      break;
    case steptype::kDirectOutput:
      name = GetDeviceDisplayName();
      break;
    case steptype::kImpose:
      name = WorkflowName(view.Get(CImposeStepParams::kBookletWorkflow));
      break;
    default:
      break;
  }
  // The caller gets a reference to this member, and the next call on the same step rewrites it;
  // copy the text if it must last.
  displayName_ = name;
  return displayName_;
}

// Unlike the display name, this falls back to the step's own name: an imposition with layout
// "book.xml" shows "book", one without a layout its step name.
std::string CWorkflowStep::GetCaption() {
  if (GetType() == steptype::kOutput) return GetDeviceDisplayName();
  if (GetType() == steptype::kImpose) {
    const std::string file =
        WithoutExtension(CStepParams(area_).Get(CImposeStepParams::kLayoutName));
    return file.empty() ? name_ : file;
  }
  return name_;
}

// ---- Device family ------------------------------------------------------------------

std::string CWorkflowStep::GetPageSetupName() const {
  const uint16_t type = GetType();
  if (IsRipOrDirect(type))
    return CStepParams(const_cast<uint8_t*>(area_.data())).Get(CRIPStepParams::kPageSetupName);
  if (type == steptype::kOutput) {
    // Goes by way of the parent handle, so an output step outside a tree gives an empty name.
    const CWorkflowStep* parent = GetParent();
    return parent ? parent->GetPageSetupName() : std::string();
  }
  return {};
}

int32_t CWorkflowStep::GetDeviceFamily() {
  const uint16_t type = GetType();
  if (type == steptype::kOutput) {
    CWorkflowStep* parent = GetParent();
    return parent ? parent->GetDeviceFamily() : 0;
  }
  if (!IsRipOrDirect(type)) return 0;
  std::string model;
  {
    // The lock covers the parse and the copy of the model name; the family lookup below works on
    // that copy after the lock is released.
    CModelLock lock;
    CWFAction* rip = GetRIPAction();
    if (!rip) return 0;
    // The step's own page setup is parsed first, so that the family never
    // depends on which step's page setup was looked at last.
    const std::string pageSetup = GetPageSetupName();
    if (pageSetup.empty()) return 0;
    rip->Params().ParsePageSetup(pageSetup);
    model = rip->Params().Fields().pageSetup[11];
  }
  // The page setup is parsed on every call, and the cache spares only the lookup. Keying it by
  // model means a changed page setup needs no explicit reset. The flag is needed because the
  // cached model starts empty and would otherwise match an empty model name.
  if (familyCached_ && model == cachedModel_) return cachedFamily_;
  cachedModel_ = model;
  cachedFamily_ = devicefamily::Lookup(model);
  familyCached_ = true;
  return cachedFamily_;
}

int32_t CWorkflowStep::GetStoredDeviceFamily() const {
  const std::string text =
      CStepParams(const_cast<uint8_t*>(area_.data())).Get(COutputCommonParams::kFamilyCode);
  // Read as decimal: "55" gives 55, and a text without leading digits, such as an empty one, gives
  // 0.
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

int CWorkflowStep::UpdateDeviceParams(bool recurse) {
  if (GetType() == steptype::kOutput) {
    const int32_t family = GetDeviceFamily();
    COutputCommonParams view(area_);
    if (devicefamily::HasDeviceParams(family)) {
      // An unchanged family leaves the area alone, so the user's output settings survive repeated
      // calls. On a change the reset comes first, since it clears the area and would wipe the
      // family code and media saving written after it.
      if (family != GetStoredDeviceFamily()) {
        ResetOutputParams();
        view.SetFamilyCode(family);
        view.Set(COutputCommonParams::kMediaSaving, 1);
      }
    } else {
      // A family without device parameters is reset on every call, whether it changed or not, and
      // loses pause after as well.
      ResetOutputParams();
      view.SetFamilyCode(family);
      view.Set(COutputCommonParams::kMediaSaving, 0);
      pauseAfter = false;
    }
    // The layout output keeps its media size name, reserved texts and
    // override bits in these bytes; its editor reads the page setup name
    // from the parent step.
    if (family != devicefamily::kLayout) {
      const std::string name = GetPageSetupName();
      view.SetParentPageSetupName(name.empty() ? nullptr : name.c_str());
    }
  }
  if (recurse) {
    // This step is finished before those below it.
    for (auto& s : subSteps_) s->UpdateDeviceParams(true);
  }
  return 0;
}
